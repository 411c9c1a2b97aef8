#include "testasset.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace apptest {

namespace {

std::string base64(const std::vector<uint8_t>& data) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        for (int k = 3; k >= 0; --k) out += abc[(v >> (6 * k)) & 63];
    }
    if (size_t rest = data.size() - i) {
        uint32_t v = uint32_t(data[i]) << 16 | (rest > 1 ? uint32_t(data[i + 1]) << 8 : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += rest > 1 ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

struct Buffer {
    std::vector<uint8_t> bytes;
    template <class T> size_t put(const std::vector<T>& v) {
        while (bytes.size() % 4) bytes.push_back(0);
        size_t at = bytes.size();
        bytes.resize(at + v.size() * sizeof(T));
        std::memcpy(bytes.data() + at, v.data(), v.size() * sizeof(T));
        return at;
    }
};

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

} // namespace

void tubeVertex(int i, float& x, float& y, float& z) {
    int ring = i / SEGMENTS, seg = i % SEGMENTS;
    float a = 2.0f * 3.14159265f * float(seg) / float(SEGMENTS);
    x = TUBE_RADIUS * std::cos(a);
    y = TUBE_BOTTOM + (TUBE_TOP - TUBE_BOTTOM) * float(ring) / float(RINGS - 1);
    z = TUBE_RADIUS * std::sin(a);
}

void writeRiggedGltf(const std::string& path) {
    const int nv = RINGS * SEGMENTS;
    std::vector<float> pos;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (int i = 0; i < nv; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        pos.insert(pos.end(), {x, y, z});
        // The segment of the chain the vertex sits on: below J1 J0, below J2 J1, above J2 J2.
        float h = y - TUBE_BOTTOM;
        uint16_t j = h < 1.0f ? 0 : h < 2.0f ? 1 : 2;
        joints.insert(joints.end(), {j, 0, 0, 0});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    std::vector<uint32_t> index;
    for (int r = 0; r + 1 < RINGS; ++r)
        for (int s = 0; s < SEGMENTS; ++s) {
            uint32_t a = uint32_t(r * SEGMENTS + s),
                     b = uint32_t(r * SEGMENTS + (s + 1) % SEGMENTS);
            uint32_t c = a + SEGMENTS, d = b + SEGMENTS;
            index.insert(index.end(), {a, d, b, a, c, d});
        }
    // Inverse bind matrices (column-major): translations by minus the joints' bind positions.
    std::vector<float> ibm;
    for (int j = 0; j < 3; ++j) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -(TUBE_BOTTOM + float(j)), 0, 1};
        ibm.insert(ibm.end(), m, m + 16);
    }
    std::vector<float> times = {0.0f, 1.0f, 2.0f};
    std::vector<float> rot;
    for (float deg : BEND_DEGREES) {
        float h = deg * 3.14159265f / 360.0f;
        rot.insert(rot.end(), {0.0f, 0.0f, std::sin(h), std::cos(h)});
    }
    Buffer buf;
    size_t oPos = buf.put(pos), oJ = buf.put(joints), oW = buf.put(weights), oI = buf.put(index),
           oIbm = buf.put(ibm), oT = buf.put(times), oR = buf.put(rot);
    auto view = [&](size_t off, size_t len) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(off) +
               ",\"byteLength\":" + std::to_string(len) + "}";
    };
    std::string views = "[" + view(oPos, pos.size() * 4) + "," + view(oJ, joints.size() * 2) + "," +
                        view(oW, weights.size() * 4) + "," + view(oI, index.size() * 4) + "," +
                        view(oIbm, ibm.size() * 4) + "," + view(oT, times.size() * 4) + "," +
                        view(oR, rot.size() * 4) + "]";
    std::string n = std::to_string(nv);
    std::string accessors =
        "[{\"bufferView\":0,\"componentType\":5126,\"count\":" + n +
        ",\"type\":\"VEC3\",\"min\":[" + num(-TUBE_RADIUS) + "," + num(TUBE_BOTTOM) + "," +
        num(-TUBE_RADIUS) + "],\"max\":[" + num(TUBE_RADIUS) + "," + num(TUBE_TOP) + "," +
        num(TUBE_RADIUS) + "]}," + "{\"bufferView\":1,\"componentType\":5123,\"count\":" + n +
        ",\"type\":\"VEC4\"}," + "{\"bufferView\":2,\"componentType\":5126,\"count\":" + n +
        ",\"type\":\"VEC4\"}," +
        "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(index.size()) +
        ",\"type\":\"SCALAR\"}," +
        "{\"bufferView\":4,\"componentType\":5126,\"count\":3,\"type\":\"MAT4\"}," +
        "{\"bufferView\":5,\"componentType\":5126,\"count\":3,\"type\":\"SCALAR\",\"min\":[0],"
        "\"max\":[2]}," +
        "{\"bufferView\":6,\"componentType\":5126,\"count\":3,\"type\":\"VEC4\"}]";
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tendral app tests\"},"
        "\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
        "\"nodes\":["
        "{\"name\":\"Armature\",\"translation\":[0," +
        num(TUBE_BOTTOM) +
        ",0],\"children\":[2]},"
        "{\"name\":\"Tube\",\"mesh\":0,\"skin\":0},"
        "{\"name\":\"J0\",\"children\":[3]},"
        "{\"name\":\"J1\",\"translation\":[0,1,0],\"children\":[4]},"
        "{\"name\":\"J2\",\"translation\":[0,1,0]}],"
        "\"meshes\":[{\"name\":\"Tube\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
        "\"JOINTS_0\":1,\"WEIGHTS_0\":2},\"indices\":3}]}],"
        "\"skins\":[{\"joints\":[2,3,4],\"inverseBindMatrices\":4,\"skeleton\":2}],"
        "\"animations\":[{\"name\":\"Bend\",\"channels\":[{\"sampler\":0,\"target\":{\"node\":3,"
        "\"path\":\"rotation\"}}],\"samplers\":[{\"input\":5,\"output\":6,\"interpolation\":"
        "\"LINEAR\"}]}],"
        "\"accessors\":" +
        accessors + ",\"bufferViews\":" + views +
        ",\"buffers\":[{\"byteLength\":" + std::to_string(buf.bytes.size()) +
        ",\"uri\":\"data:application/octet-stream;base64," + base64(buf.bytes) + "\"}]}";
    writeText(path, json);
}

void writeMeshlessGltf(const std::string& path) {
    writeText(path, "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                    "\"nodes\":[{\"name\":\"Empty\",\"translation\":[1,2,3]}]}");
}

void writePlainObj(const std::string& path) {
    writeText(path, "o Triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace apptest

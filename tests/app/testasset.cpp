#include "testasset.h"

#include <algorithm>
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

void writeSkinnedGltf(const std::string& path, const SkinnedGltf& a) {
    const size_t nv = a.positions.size() / 3, nj = a.names.size();
    // Inverse bind matrices (column-major): translations by minus the joints' rest positions.
    std::vector<float> ibm;
    std::array<float, 3> at = a.armature ? a.armatureAt : std::array<float, 3>{0, 0, 0};
    for (size_t j = 0; j < nj; ++j) {
        for (int i = 0; i < 3; ++i) at[size_t(i)] += a.chain[j][size_t(i)];
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -at[0], -at[1], -at[2], 1};
        ibm.insert(ibm.end(), m, m + 16);
    }
    std::vector<float> rot;
    for (const auto& q : a.rotations) rot.insert(rot.end(), q.begin(), q.end());
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t v = 0; v < nv; ++v)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], a.positions[v * 3 + size_t(i)]);
            hi[i] = std::max(hi[i], a.positions[v * 3 + size_t(i)]);
        }
    Buffer buf;
    size_t oPos = buf.put(a.positions), oJ = buf.put(a.joints), oW = buf.put(a.weights),
           oI = buf.put(a.triangles), oIbm = buf.put(ibm), oT = buf.put(a.times), oR = buf.put(rot);
    auto view = [&](size_t off, size_t len) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(off) +
               ",\"byteLength\":" + std::to_string(len) + "}";
    };
    std::string views = "[" + view(oPos, a.positions.size() * 4) + "," +
                        view(oJ, a.joints.size() * 2) + "," + view(oW, a.weights.size() * 4) + "," +
                        view(oI, a.triangles.size() * 4) + "," + view(oIbm, ibm.size() * 4) + "," +
                        view(oT, a.times.size() * 4) + "," + view(oR, rot.size() * 4) + "]";
    const std::string n = std::to_string(nv);
    float tMax = a.times.empty() ? 0.0f : a.times.back();
    std::string accessors =
        "[{\"bufferView\":0,\"componentType\":5126,\"count\":" + n +
        ",\"type\":\"VEC3\",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) +
        "],\"max\":[" + num(hi[0]) + "," + num(hi[1]) + "," + num(hi[2]) + "]}," +
        "{\"bufferView\":1,\"componentType\":5123,\"count\":" + n + ",\"type\":\"VEC4\"}," +
        "{\"bufferView\":2,\"componentType\":5126,\"count\":" + n + ",\"type\":\"VEC4\"}," +
        "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(a.triangles.size()) +
        ",\"type\":\"SCALAR\"}," +
        "{\"bufferView\":4,\"componentType\":5126,\"count\":" + std::to_string(nj) +
        ",\"type\":\"MAT4\"}," +
        "{\"bufferView\":5,\"componentType\":5126,\"count\":" + std::to_string(a.times.size()) +
        ",\"type\":\"SCALAR\",\"min\":[" + num(a.times.empty() ? 0.0f : a.times.front()) +
        "],\"max\":[" + num(tMax) + "]}," +
        "{\"bufferView\":6,\"componentType\":5126,\"count\":" + std::to_string(a.rotations.size()) +
        ",\"type\":\"VEC4\"}]";
    // Nodes: the armature when there is one, the mesh, then the joints.
    const size_t firstJoint = a.armature ? 2 : 1;
    const std::string meshNode = "{\"name\":\"" + a.meshName + "\",\"mesh\":0,\"skin\":0}";
    std::string nodes = meshNode;
    if (a.armature)
        nodes = "{\"name\":\"Armature\",\"translation\":[" + num(a.armatureAt[0]) + "," +
                num(a.armatureAt[1]) + "," + num(a.armatureAt[2]) + "],\"children\":[" +
                std::to_string(firstJoint) + "]}," + meshNode;
    std::string jointList;
    for (size_t j = 0; j < nj; ++j) {
        nodes += ",{\"name\":\"" + a.names[j] + "\"";
        const auto& c = a.chain[j];
        if (c[0] != 0 || c[1] != 0 || c[2] != 0)
            nodes += ",\"translation\":[" + num(c[0]) + "," + num(c[1]) + "," + num(c[2]) + "]";
        if (j + 1 < nj) nodes += ",\"children\":[" + std::to_string(firstJoint + j + 1) + "]";
        nodes += "}";
        jointList += (j ? "," : "") + std::to_string(firstJoint + j);
    }
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tendral app tests\"},"
        "\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[" +
        nodes + "],\"meshes\":[{\"name\":\"" + a.meshName +
        "\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
        "\"JOINTS_0\":1,\"WEIGHTS_0\":2},\"indices\":3}]}],"
        "\"skins\":[{\"joints\":[" +
        jointList + "],\"inverseBindMatrices\":4,\"skeleton\":" + std::to_string(firstJoint) +
        "}],\"animations\":[{\"name\":\"Bend\",\"channels\":[{\"sampler\":0,\"target\":{"
        "\"node\":" +
        std::to_string(firstJoint + size_t(a.animatedJoint)) +
        ",\"path\":\"rotation\"}}],\"samplers\":[{\"input\":5,\"output\":6,"
        "\"interpolation\":\"LINEAR\"}]}],\"accessors\":" +
        accessors + ",\"bufferViews\":" + views +
        ",\"buffers\":[{\"byteLength\":" + std::to_string(buf.bytes.size()) +
        ",\"uri\":\"data:application/octet-stream;base64," + base64(buf.bytes) + "\"}]}";
    writeText(path, json);
}

void writeRiggedGltf(const std::string& path) {
    SkinnedGltf a;
    const int nv = RINGS * SEGMENTS;
    for (int i = 0; i < nv; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        a.positions.insert(a.positions.end(), {x, y, z});
        // The segment of the chain the vertex sits on: below J1 J0, below J2 J1, above J2 J2.
        float h = y - TUBE_BOTTOM;
        uint16_t j = h < 1.0f ? 0 : h < 2.0f ? 1 : 2;
        a.joints.insert(a.joints.end(), {j, 0, 0, 0});
        a.weights.insert(a.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    for (int r = 0; r + 1 < RINGS; ++r)
        for (int s = 0; s < SEGMENTS; ++s) {
            uint32_t p = uint32_t(r * SEGMENTS + s),
                     q = uint32_t(r * SEGMENTS + (s + 1) % SEGMENTS);
            a.triangles.insert(a.triangles.end(),
                               {p, q + SEGMENTS, q, p, p + SEGMENTS, q + SEGMENTS});
        }
    a.names = {"J0", "J1", "J2"};
    a.chain = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    a.armature = true;
    a.armatureAt = {0, TUBE_BOTTOM, 0};
    a.meshName = "Tube";
    a.animatedJoint = 1;
    a.times = {0.0f, 1.0f, 2.0f};
    for (float deg : BEND_DEGREES) {
        float h = deg * 3.14159265f / 360.0f;
        a.rotations.push_back({0.0f, 0.0f, std::sin(h), std::cos(h)});
    }
    writeSkinnedGltf(path, a);
}

SkinnedGltf twoJointStrip() {
    SkinnedGltf a;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c) {
            a.positions.insert(a.positions.end(), {c ? 0.5f : -0.5f, 0.5f * float(r), 0.0f});
            a.joints.insert(a.joints.end(), {0, 1, 0, 0});
            a.weights.insert(a.weights.end(), {1.0f - 0.25f * float(r), 0.25f * float(r), 0, 0});
        }
    for (uint32_t r = 0; r < 4; ++r) {
        uint32_t p = r * 2;
        a.triangles.insert(a.triangles.end(), {p, p + 1, p + 3, p, p + 3, p + 2});
    }
    a.names = {"Root", "Top"};
    a.chain = {{0, 0, 0}, {0, 1, 0}};
    a.meshName = "Strip";
    a.animatedJoint = 1;
    a.times = {0.0f, 1.0f, 2.0f};
    for (float deg : STRIP_DEGREES) {
        float h = deg * 3.14159265f / 360.0f;
        a.rotations.push_back({0.0f, 0.0f, std::sin(h), std::cos(h)});
    }
    return a;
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

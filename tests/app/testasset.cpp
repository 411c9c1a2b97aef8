/*
 * Builds small 3D assets for tests and writes them as glTF or OBJ text. The shape builders fill a
 * SkinnedGltf that a test may still alter; writeSkinnedGltf then cuts it into parts, packs their
 * arrays into one byte buffer and joins the JSON by hand, with that buffer embedded as base64.
 * Nodes, accessors and buffer views are referred to by position, so the order in which they are
 * appended has to agree with the indices worked out separately for them. Output goes through
 * writeText, which throws when the stream has failed.
 */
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

// Three bytes become four characters of six bits; a tail of one byte gives two characters and
// "==", a tail of two gives three and "=". The single byte 77 has top bits 19 and then 16, so it
// becomes "TQ==". Empty data gives an empty string.
std::string base64(const std::vector<uint8_t>& data) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i instead of subtracting from the unsigned size keeps inputs of fewer than two
    // bytes from wrapping round.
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
    // Pads up to a multiple of four before appending, since glTF wants data aligned to its
    // component size. The returned offset comes after the padding, so the padding belongs to no
    // view.
    template <class T> size_t put(const std::vector<T>& v) {
        while (bytes.size() % 4) bytes.push_back(0);
        size_t at = bytes.size();
        bytes.resize(at + v.size() * sizeof(T));
        std::memcpy(bytes.data() + at, v.data(), v.size() * sizeof(T));
        return at;
    }
};

// Nine significant digits are enough for a float to read back as the same value; 0.1f prints as
// 0.100000001.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

} // namespace

// Vertices are numbered ring by ring from the bottom, so i must lie in 0 to RINGS * SEGMENTS - 1.
// Vertex 27 is segment 3 of ring 2: a quarter turn, giving about (0, 1.0, 0.3).
void tubeVertex(int i, float& x, float& y, float& z) {
    int ring = i / SEGMENTS, seg = i % SEGMENTS;
    float a = 2.0f * 3.14159265f * float(seg) / float(SEGMENTS);
    x = TUBE_RADIUS * std::cos(a);
    // Dividing by RINGS - 1 puts the last ring exactly at the top, with rings 0.25 apart.
    y = TUBE_BOTTOM + (TUBE_TOP - TUBE_BOTTOM) * float(ring) / float(RINGS - 1);
    z = TUBE_RADIUS * std::sin(a);
}

namespace {

// One piece of the mesh with its own copies of the vertices it uses.
struct Part {
    std::string name;
    // Translation for the mesh's node only; the positions are not shifted to make up for it.
    std::array<float, 3> at{0, 0, 0};
    std::vector<float> pos, weights;
    std::vector<uint16_t> joints;
    // Indices into this part's own pos, not into the whole mesh.
    std::vector<uint32_t> triangles;
};

// Inverse bind matrices (column-major): each joint's rest transform, a scale and a
// translation, undone.
std::vector<float> inverseBinds(const SkinnedGltf& a) {
    const size_t nj = a.names.size();
    std::vector<float> ibm;
    // The walk starts at the armature only when the vertices are in world space. With inArmature
    // they are in the armature's space, so its translation must stay out.
    std::array<float, 3> at =
        a.armature && !a.inArmature ? a.armatureAt : std::array<float, 3>{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    for (size_t j = 0; j < nj; ++j) {
        // A joint's offset is stretched by the scales of the joints above it, so its own scale is
        // multiplied in only afterwards.
        for (int i = 0; i < 3; ++i) at[size_t(i)] += scale[size_t(i)] * a.chain[j][size_t(i)];
        if (j < a.scales.size())
            for (int i = 0; i < 3; ++i) scale[size_t(i)] *= a.scales[j][size_t(i)];
        // A rest transform takes p to scale * p + at, so its inverse is p / scale - at / scale,
        // and no scale may be zero. For the tube's J2, at.y is 0.5 + 1 + 1 = 2.5 and the last
        // column holds -2.5.
        float m[16] = {1 / scale[0],
                       0,
                       0,
                       0,
                       0,
                       1 / scale[1],
                       0,
                       0,
                       0,
                       0,
                       1 / scale[2],
                       0,
                       -at[0] / scale[0],
                       -at[1] / scale[1],
                       -at[2] / scale[2],
                       1};
        ibm.insert(ibm.end(), m, m + 16);
    }
    return ibm;
}

// The pieces, each with its own copies of the vertices it uses (the whole mesh when there
// are none).
std::vector<Part> splitParts(const SkinnedGltf& a) {
    std::vector<Part> parts;
    std::vector<SkinnedGltf::Piece> pieces = a.pieces;
    // The whole mesh becomes a single piece with no translation, so the loop below serves both
    // cases.
    if (pieces.empty()) pieces.push_back({a.meshName, a.triangles});
    for (const SkinnedGltf::Piece& piece : pieces) {
        Part part;
        part.name = piece.name;
        part.at = piece.at;
        // The vertices the piece uses, in their order (all of them for the one mesh).
        std::vector<int> local(a.positions.size() / 3, a.pieces.empty() ? 0 : -1);
        // Marking comes first and numbering second, so the copies keep the mesh's vertex order
        // whatever order the triangles use. With five vertices and the one triangle 4, 1, 2,
        // vertices 1, 2 and 4 are copied and the triangle becomes 2, 0, 1.
        for (uint32_t v : piece.triangles) local[v] = 0;
        for (size_t v = 0; v < local.size(); ++v) {
            if (local[v] < 0) continue;
            // Taken before the push, so it is the number of vertices copied so far.
            local[v] = int(part.pos.size() / 3);
            for (int i = 0; i < 3; ++i) part.pos.push_back(a.positions[v * 3 + size_t(i)]);
            for (int i = 0; i < 4; ++i) {
                part.joints.push_back(a.joints[v * 4 + size_t(i)]);
                part.weights.push_back(a.weights[v * 4 + size_t(i)]);
            }
        }
        for (uint32_t v : piece.triangles) part.triangles.push_back(uint32_t(local[v]));
        parts.push_back(std::move(part));
    }
    return parts;
}

// The nodes (the armature when there is one, the meshes, then the chain of joints), the
// scene's roots and the skin's joints.
void nodesJson(const SkinnedGltf& a, const std::vector<Part>& parts, size_t firstJoint,
               std::string& nodes, std::string& roots, std::string& jointList) {
    const size_t nj = a.names.size();
    // Node numbers follow the order of appending below: armature, meshes, joints. The caller's
    // firstJoint must equal this plus the number of parts. The tube has armature 0, mesh 1 and
    // joints 2 to 4, with roots "0,1".
    const size_t firstMesh = a.armature ? 1 : 0;
    std::string meshNodes;
    for (size_t k = 0; k < parts.size(); ++k)
        meshNodes += std::string(k ? "," : "") + std::to_string(firstMesh + k);
    if (a.armature) {
        const auto& q = a.armatureTurn;
        nodes = "{\"name\":\"Armature\",\"translation\":[" + num(a.armatureAt[0]) + "," +
                num(a.armatureAt[1]) + "," + num(a.armatureAt[2]) + "]" +
                (a.inArmature ? ",\"rotation\":[" + num(q[0]) + "," + num(q[1]) + "," + num(q[2]) +
                                    "," + num(q[3]) + "]"
                              : "") +
                ",\"children\":[" + std::to_string(firstJoint) +
                (a.inArmature ? "," + meshNodes : "") + "]}";
        roots = "0";
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        const auto& at = parts[k].at;
        nodes += std::string(nodes.empty() ? "" : ",") + "{\"name\":\"" + parts[k].name +
                 "\",\"mesh\":" + std::to_string(k) + ",\"skin\":0";
        if (at[0] != 0 || at[1] != 0 || at[2] != 0)
            nodes += ",\"translation\":[" + num(at[0]) + "," + num(at[1]) + "," + num(at[2]) + "]";
        nodes += "}";
    }
    // Meshes outside the armature are roots beside it; with inArmature they are already listed
    // among its children.
    if (!a.inArmature) roots += std::string(roots.empty() ? "" : ",") + meshNodes;
    // Without an armature nothing else is the parent of the chain, so its first joint has to be a
    // root.
    if (!a.armature) roots += "," + std::to_string(firstJoint);
    for (size_t j = 0; j < nj; ++j) {
        nodes += ",{\"name\":\"" + a.names[j] + "\"";
        const auto& c = a.chain[j];
        if (c[0] != 0 || c[1] != 0 || c[2] != 0)
            nodes += ",\"translation\":[" + num(c[0]) + "," + num(c[1]) + "," + num(c[2]) + "]";
        if (j < a.scales.size())
            nodes += ",\"scale\":[" + num(a.scales[j][0]) + "," + num(a.scales[j][1]) + "," +
                     num(a.scales[j][2]) + "]";
        // Only the node gets this rotation; inverseBinds never reads it, which is what sets the
        // rest pose apart from the bind pose.
        if (j < a.posed.size())
            nodes += ",\"rotation\":[" + num(a.posed[j][0]) + "," + num(a.posed[j][1]) + "," +
                     num(a.posed[j][2]) + "," + num(a.posed[j][3]) + "]";
        if (j + 1 < nj) nodes += ",\"children\":[" + std::to_string(firstJoint + j + 1) + "]";
        nodes += "}";
        // Entry j of the skin is joint j of the chain, so the vertices' joint indices can be
        // written without remapping.
        jointList += (j ? "," : "") + std::to_string(firstJoint + j);
    }
}

} // namespace

void writeSkinnedGltf(const std::string& path, const SkinnedGltf& a) {
    const size_t nj = a.names.size();
    const std::vector<float> ibm =
        a.inverseBindMatrices.empty() ? inverseBinds(a) : a.inverseBindMatrices;
    std::vector<float> rot;
    for (const auto& q : a.rotations) rot.insert(rot.end(), q.begin(), q.end());
    const std::vector<Part> parts = splitParts(a);
    Buffer buf;
    std::vector<std::pair<size_t, size_t>> views; // offset, length
    // Every array gets its own view, and every view below gets one accessor in the same order, so
    // a view's index is also its accessor's index.
    auto put = [&](const auto& v) {
        views.push_back({buf.put(v), v.size() * sizeof(v[0])});
        return views.size() - 1;
    };
    std::string accessors;
    auto accessor = [&](size_t view, int type, size_t count, const char* kind,
                        const std::string& extra) {
        accessors +=
            std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" + std::to_string(view) +
            ",\"componentType\":" + std::to_string(type) + ",\"count\":" + std::to_string(count) +
            ",\"type\":\"" + kind + "\"" + extra + "}";
    };
    // These three must go in first and in this order: the skin names accessor 0, and the animation
    // sampler names 1 as input and 2 as output.
    const size_t vIbm = put(ibm), vT = put(a.times), vR = put(rot);
    accessor(vIbm, 5126, ibm.size() / 16, "MAT4", "");
    // The first and last times serve as minimum and maximum, so the times must be in ascending
    // order.
    accessor(vT, 5126, a.times.size(), "SCALAR",
             ",\"min\":[" + num(a.times.empty() ? 0.0f : a.times.front()) + "],\"max\":[" +
                 num(a.times.empty() ? 0.0f : a.times.back()) + "]");
    accessor(vR, 5126, a.rotations.size(), "VEC4", "");
    std::string meshes;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Part& part = parts[k];
        const size_t nv = part.pos.size() / 3;
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (size_t v = 0; v < nv; ++v)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], part.pos[v * 3 + size_t(i)]);
                hi[i] = std::max(hi[i], part.pos[v * 3 + size_t(i)]);
            }
        // Three shared accessors come first, then four per part: positions, joints, weights,
        // indices. Part 1 therefore owns 7 to 10, and the puts below must keep that order.
        const size_t first = 3 + k * 4;
        accessor(put(part.pos), 5126, nv, "VEC3",
                 ",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) + "],\"max\":[" +
                     num(hi[0]) + "," + num(hi[1]) + "," + num(hi[2]) + "]");
        accessor(put(part.joints), 5123, nv, "VEC4", "");
        accessor(put(part.weights), 5126, nv, "VEC4", "");
        accessor(put(part.triangles), 5125, part.triangles.size(), "SCALAR", "");
        meshes += std::string(k ? "," : "") + "{\"name\":\"" + part.name +
                  "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(first) +
                  ",\"JOINTS_0\":" + std::to_string(first + 1) +
                  ",\"WEIGHTS_0\":" + std::to_string(first + 2) +
                  "},\"indices\":" + std::to_string(first + 3) + "}]}";
    }
    std::string viewText;
    for (const auto& [off, len] : views)
        viewText += std::string(viewText.empty() ? "" : ",") +
                    "{\"buffer\":0,\"byteOffset\":" + std::to_string(off) +
                    ",\"byteLength\":" + std::to_string(len) + "}";
    const size_t firstJoint = (a.armature ? 1 : 0) + parts.size();
    std::string nodes, roots, jointList;
    nodesJson(a, parts, firstJoint, nodes, roots, jointList);
    // Wrappers are numbered after the joints so that no earlier index shifts. The last one takes
    // over the scene's roots, which is why roots is replaced only after the loop. Two wrappers on
    // the tube are nodes 5 and 6: 5 holds 6, 6 holds 0 and 1, and the scene lists only 5.
    for (int k = 0; k < a.wrappers; ++k) {
        const size_t next = firstJoint + nj + size_t(k) + 1;
        nodes += ",{\"name\":\"Wrap" + std::to_string(k) + "\",\"children\":[" +
                 (k + 1 < a.wrappers ? std::to_string(next) : roots) + "]}";
    }
    if (a.wrappers > 0) roots = std::to_string(firstJoint + nj);
    // Names are pasted in unescaped, so they must hold no quotes or backslashes. The buffer's
    // byteLength counts the raw bytes, not the longer base64 text.
    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tendral app tests\"},"
        "\"scene\":0,\"scenes\":[{\"nodes\":[" +
        roots + "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes +
        "],\"skins\":[{\"joints\":[" + jointList +
        "],\"inverseBindMatrices\":0,\"skeleton\":" + std::to_string(firstJoint) +
        "}],\"animations\":[{\"name\":\"Bend\",\"channels\":[{\"sampler\":0,\"target\":{"
        "\"node\":" +
        std::to_string(firstJoint + size_t(a.animatedJoint)) +
        ",\"path\":\"rotation\"}}],\"samplers\":[{\"input\":1,\"output\":2,"
        "\"interpolation\":\"LINEAR\"}]}],\"accessors\":[" +
        accessors + "],\"bufferViews\":[" + viewText +
        "],\"buffers\":[{\"byteLength\":" + std::to_string(buf.bytes.size()) +
        ",\"uri\":\"data:application/octet-stream;base64," + base64(buf.bytes) + "\"}]}";
    writeText(path, json);
}

SkinnedGltf riggedTube() {
    SkinnedGltf a;
    const int nv = RINGS * SEGMENTS;
    for (int i = 0; i < nv; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        a.positions.insert(a.positions.end(), {x, y, z});
        // The segment of the chain the vertex sits on: below J1 J0, below J2 J1, above J2 J2.
        float h = y - TUBE_BOTTOM;
        // Each vertex follows one joint with full weight. A ring level with a joint goes to the
        // upper one: rings 0 to 3 follow J0, 4 to 7 J1 and 8 to 12 J2.
        uint16_t j = h < 1.0f ? 0 : h < 2.0f ? 1 : 2;
        a.joints.insert(a.joints.end(), {j, 0, 0, 0});
        a.weights.insert(a.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    for (int r = 0; r + 1 < RINGS; ++r)
        for (int s = 0; s < SEGMENTS; ++s) {
            // The modulo closes the seam: at s = 11, q is the ring's first vertex. Both triangles
            // run counter-clockwise seen from outside, and the tube's ends stay open.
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
        // A quaternion takes half the angle, hence 360 and not 180. For 60 degrees, h is about
        // 0.524 and the rotation is (0, 0, 0.5, 0.866).
        float h = deg * 3.14159265f / 360.0f;
        a.rotations.push_back({0.0f, 0.0f, std::sin(h), std::cos(h)});
    }
    return a;
}

void writeRiggedGltf(const std::string& path) {
    writeSkinnedGltf(path, riggedTube());
}

SkinnedGltf twoJointStrip() {
    SkinnedGltf a;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c) {
            a.positions.insert(a.positions.end(), {c ? 0.5f : -0.5f, 0.5f * float(r), 0.0f});
            a.joints.insert(a.joints.end(), {0, 1, 0, 0});
            // The two weights add up to 1 in each row, from all Root at the bottom to all Top at
            // the fifth row.
            a.weights.insert(a.weights.end(), {1.0f - 0.25f * float(r), 0.25f * float(r), 0, 0});
        }
    for (uint32_t r = 0; r < 4; ++r) {
        // Vertices are numbered row by row, two to a row, so the first cell gives triangles 0, 1,
        // 3 and 0, 3, 2.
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

// Written out by hand because writeSkinnedGltf puts in at least one mesh, even for an empty asset.
void writeMeshlessGltf(const std::string& path) {
    writeText(path, "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                    "\"nodes\":[{\"name\":\"Empty\",\"translation\":[1,2,3]}]}");
}

void writePlainObj(const std::string& path) {
    writeText(path, "o Triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

void writeText(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends as given on every platform. An existing file is replaced, and a
    // path that cannot be opened ends in the throw below.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace apptest

// The glTF writer. Everything goes into one binary buffer (the GLB's BIN chunk), one buffer
// view per accessor; floats are written as float32, transforms are worked out in double.
#include "gltfout.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace tendral {
namespace gltf {

// The sixteen numbers run column by column: element (row, col) is at col * 4 + row. The
// translation is therefore at 12, 13 and 14, and the bottom row at 3, 7, 11 and 15.
Affine identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product applies b first and then a, so a parent's world transform goes on the left of a
// local one.
Affine multiply(const Affine& a, const Affine& b) {
    Affine r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
            r[size_t(c * 4 + row)] = s;
        }
    return r;
}

// Takes the bottom row to be 0 0 0 1 and does not read it.
Affine inverse(const Affine& a) {
    // The 3x3 part by its adjugate, then the translation.
    auto m = [&](int row, int col) { return a[size_t(col * 4 + row)]; };
    // The cofactors of the first row serve twice, for the determinant here and as the first column
    // of the inverse.
    const double c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const double c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const double c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const double det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    // A singular matrix, such as one with a zero scale, gives the identity instead of infinities;
    // the negated test sends a NaN determinant the same way.
    if (!(std::fabs(det) > 1e-300)) return identity();
    const double inv[3][3] = {{c00 / det, (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) / det,
                               (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) / det},
                              {c01 / det, (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) / det,
                               (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) / det},
                              {c02 / det, (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) / det,
                               (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) / det}};
    Affine r = identity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) r[size_t(col * 4 + row)] = inv[row][col];
        // The inverse translation is the old one taken through the inverted 3x3 part and negated:
        // scale 2 with translation 6 becomes scale 0.5 with translation -3.
        r[size_t(12 + row)] =
            -(inv[row][0] * m(0, 3) + inv[row][1] * m(1, 3) + inv[row][2] * m(2, 3));
    }
    return r;
}

// Treats p as a point, so the translation is added; a direction would need it left out.
std::array<double, 3> apply(const Affine& a, const std::array<double, 3>& p) {
    std::array<double, 3> r{};
    for (int row = 0; row < 3; ++row)
        r[size_t(row)] = a[size_t(row)] * p[0] + a[size_t(4 + row)] * p[1] +
                         a[size_t(8 + row)] * p[2] + a[size_t(12 + row)];
    return r;
}

// Splits a transform into translation, rotation and scale, with the lengths of the three columns
// as the scale. Shear has no place in a Trs and is not kept.
Trs decompose(const Affine& a) {
    Trs t;
    t.translation = {a[12], a[13], a[14]};
    double axes[3][3];
    for (int c = 0; c < 3; ++c) {
        const double len = std::sqrt(a[size_t(c * 4)] * a[size_t(c * 4)] +
                                     a[size_t(c * 4 + 1)] * a[size_t(c * 4 + 1)] +
                                     a[size_t(c * 4 + 2)] * a[size_t(c * 4 + 2)]);
        // A column of zero length keeps scale 0 and gets the matching unit axis, which avoids a
        // division by zero.
        t.scale[size_t(c)] = len;
        for (int r = 0; r < 3; ++r)
            axes[c][r] = len > 1e-300 ? a[size_t(c * 4 + r)] / len : (r == c ? 1.0 : 0.0);
    }
    const double det = axes[0][0] * (axes[1][1] * axes[2][2] - axes[2][1] * axes[1][2]) -
                       axes[1][0] * (axes[0][1] * axes[2][2] - axes[2][1] * axes[0][2]) +
                       axes[2][0] * (axes[0][1] * axes[1][2] - axes[1][1] * axes[0][2]);
    // A mirrored transform has no quaternion, so the mirroring moves into the x scale. Scale (1,
    // 1, -1) comes out as (-1, 1, 1) with a half turn about y, which multiplies back to the same
    // matrix.
    if (det < 0) {
        t.scale[0] = -t.scale[0];
        for (double& v : axes[0]) v = -v;
    }
    // Rotation matrix R(row, col) = axes[col][row] to a quaternion.
    auto R = [&](int r, int c) { return axes[c][r]; };
    const double trace = R(0, 0) + R(1, 1) + R(2, 2);
    double x, y, z, w;
    // The four cases exist to keep the divisor well away from zero: the trace is used when
    // positive, otherwise the largest diagonal element. For a half turn about y the trace is -1
    // and R(1, 1) is 1, so s is 4, y is 1 and w is 0.
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1.0);
        w = 0.25 / s;
        x = (R(2, 1) - R(1, 2)) * s;
        y = (R(0, 2) - R(2, 0)) * s;
        z = (R(1, 0) - R(0, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2));
        w = (R(2, 1) - R(1, 2)) / s;
        x = 0.25 * s;
        y = (R(0, 1) + R(1, 0)) / s;
        z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2));
        w = (R(0, 2) - R(2, 0)) / s;
        x = (R(0, 1) + R(1, 0)) / s;
        y = 0.25 * s;
        z = (R(1, 2) + R(2, 1)) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1));
        w = (R(1, 0) - R(0, 1)) / s;
        x = (R(0, 2) + R(2, 0)) / s;
        y = (R(1, 2) + R(2, 1)) / s;
        z = 0.25 * s;
    }
    // The columns of a sheared matrix are not at right angles, and the quaternion from them need
    // not have length 1, which glTF asks of a rotation.
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n > 0) t.rotation = {x / n, y / n, z / n, w / n};
    return t;
}

// Keeps the up to four largest weights of a vertex that lie above threshold, heaviest first,
// scaled to sum to 1, and returns how many it kept. Weights 0.1, 0.4, 0.1, 0.3, 0.2 give bones 1,
// 3, 4, 0 with 0.4, 0.3, 0.2, 0.1: bone 2 ties with bone 0, stands behind it and is pushed out by
// bone 4.
int fourLargestWeights(const float* row, int nb, float threshold, VertexWeights& out) {
    out = VertexWeights();
    int bones[4];
    float w[4];
    int k = 0;
    for (int b = 0; b < nb; ++b) {
        const float v = row[b];
        // The negated comparison drops NaN as well.
        if (!(v > threshold)) continue;
        // Insert by descending weight; an equal weight goes after the earlier bone.
        int at = k;
        while (at > 0 && w[at - 1] < v) --at;
        // Four weights at least as large are already held.
        if (at >= 4) continue;
        // Moves the smaller entries down one place; with four held, the last is overwritten.
        for (int i = std::min(k, 3); i > at; --i) {
            bones[i] = bones[i - 1];
            w[i] = w[i - 1];
        }
        bones[at] = b;
        w[at] = v;
        k = std::min(k + 1, 4);
    }
    // No weight passed the threshold, and out stays at its defaults; the sum below would be zero.
    if (k == 0) return 0;
    float sum = 0;
    for (int i = 0; i < k; ++i) sum += w[i];
    float rest = 0;
    for (int i = 1; i < k; ++i) {
        out.weights[size_t(i)] = w[i] / sum;
        rest += out.weights[size_t(i)];
    }
    // The largest weight takes what the others leave, so the rounding of the divisions lands where
    // it matters least.
    out.weights[0] = 1.0f - rest;
    for (int i = 0; i < k; ++i) out.joints[size_t(i)] = uint16_t(bones[i]);
    return k;
}

// Gives each vertex the normalized sum of the normals of its triangles. The cross products are
// summed at full length, twice the triangle's area, so large triangles count for more than small
// ones.
std::vector<float> vertexNormals(const std::vector<float>& p, const std::vector<uint32_t>& idx) {
    const size_t n = p.size() / 3;
    std::vector<double> acc(3 * n, 0.0);
    for (size_t f = 0; f + 2 < idx.size(); f += 3) {
        const size_t a = idx[f], b = idx[f + 1], c = idx[f + 2];
        // A triangle with an index out of range adds nothing; addMesh has refused such meshes
        // before it calls this.
        if (a >= n || b >= n || c >= n) continue;
        const double e1[3] = {p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1],
                              p[3 * b + 2] - p[3 * a + 2]};
        const double e2[3] = {p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1],
                              p[3 * c + 2] - p[3 * a + 2]};
        const double nx = e1[1] * e2[2] - e1[2] * e2[1];
        const double ny = e1[2] * e2[0] - e1[0] * e2[2];
        const double nz = e1[0] * e2[1] - e1[1] * e2[0];
        for (size_t v : {a, b, c}) {
            acc[3 * v] += nx;
            acc[3 * v + 1] += ny;
            acc[3 * v + 2] += nz;
        }
    }
    std::vector<float> out(3 * n);
    for (size_t v = 0; v < n; ++v) {
        const double len = std::sqrt(acc[3 * v] * acc[3 * v] + acc[3 * v + 1] * acc[3 * v + 1] +
                                     acc[3 * v + 2] * acc[3 * v + 2]);
        if (len > 1e-30) {
            out[3 * v] = float(acc[3 * v] / len);
            out[3 * v + 1] = float(acc[3 * v + 1] / len);
            out[3 * v + 2] = float(acc[3 * v + 2] / len);
        } else {
            // A vertex in no triangle, or only in ones without area, gets +z, because glTF wants
            // normals of length 1.
            out[3 * v] = out[3 * v + 1] = 0.0f;
            out[3 * v + 2] = 1.0f;
        }
    }
    return out;
}

namespace {

// Appends accessors and their buffer views to the model's one buffer.
class Packer {
public:
    // Creates the one buffer that the calls to add then fill. The model is held by reference and
    // has to outlive the packer.
    explicit Packer(tinygltf::Model& m) : model(m) { model.buffers.resize(1); }
    // An accessor over count elements of the given type (TINYGLTF_TYPE_*) and component type.
    int add(const void* data, size_t bytes, size_t count, int type, int componentType,
            int target = 0, std::vector<double> min = {}, std::vector<double> max = {}) {
        // Padding goes in before the view, so that every view starts at a multiple of 4 as glTF
        // asks of vertex data and floats: after 6 bytes of indices, 2 zero bytes follow. The
        // padding is in no view's byteLength.
        std::vector<unsigned char>& buf = model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buf.size();
        view.byteLength = bytes;
        // A target of 0 means none, as for inverse bind matrices and animation data, which are not
        // vertex or index data.
        view.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        buf.insert(buf.end(), p, p + bytes);
        model.bufferViews.push_back(view);
        tinygltf::Accessor a;
        a.bufferView = int(model.bufferViews.size()) - 1;
        a.byteOffset = 0;
        a.componentType = componentType;
        a.count = count;
        a.type = type;
        a.minValues = std::move(min);
        a.maxValues = std::move(max);
        model.accessors.push_back(a);
        return int(model.accessors.size()) - 1;
    }
    int floats(const std::vector<float>& v, int type, int components, bool bounds = false,
               int target = 0) {
        // With bounds set, the least and greatest value of each component go into the accessor,
        // which glTF demands for POSITION.
        std::vector<double> lo, hi;
        if (bounds && !v.empty()) {
            // The starting values lie beyond the range of float, so the first finite value of each
            // component replaces them.
            lo.assign(size_t(components), 1e300);
            hi.assign(size_t(components), -1e300);
            for (size_t i = 0; i < v.size(); ++i) {
                const size_t c = i % size_t(components);
                lo[c] = std::min(lo[c], double(v[i]));
                hi[c] = std::max(hi[c], double(v[i]));
            }
        }
        return add(v.data(), v.size() * sizeof(float), v.size() / size_t(components), type,
                   TINYGLTF_COMPONENT_TYPE_FLOAT, target, lo, hi);
    }

private:
    tinygltf::Model& model;
};

std::vector<double> asVector(const std::array<double, 3>& a) {
    return {a[0], a[1], a[2]};
}

// Local transform of node i from world transforms of it and its parent.
Affine localOf(const std::vector<Node>& nodes, int i, const Affine& world,
               const Affine* parentWorld) {
    // A world transform is the parent's times the local one, so the inverse of the parent's on the
    // left leaves the local part. Both have to be of the same moment.
    return nodes[size_t(i)].parent < 0 || !parentWorld ? world
                                                       : multiply(inverse(*parentWorld), world);
}

// Compares the quaternions number by number, so q and -q count as different though they are the
// same rotation; addAnimation aligns the signs before it asks.
bool nearlyEqual(const Trs& a, const Trs& b) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a.translation[size_t(k)] - b.translation[size_t(k)]) > 1e-9 ||
            std::fabs(a.scale[size_t(k)] - b.scale[size_t(k)]) > 1e-9)
            return false;
    for (int k = 0; k < 4; ++k)
        if (std::fabs(a.rotation[size_t(k)] - b.rotation[size_t(k)]) > 1e-9) return false;
    return true;
}

// Nodes that come after their parents, samples for every time, times that increase from 0.
bool checkScene(const Scene& scene, std::string& why) {
    const size_t nn = scene.nodes.size(), ns = scene.sampleTimes.size();
    for (size_t i = 0; i < nn; ++i) {
        const Node& n = scene.nodes[i];
        // With each parent at a smaller index than its child, the hierarchy can have no cycle, and
        // the parent's index is valid wherever it is used later.
        if (n.parent >= int(i) || n.parent < -1) {
            why = "node '" + n.name + "' comes before its parent";
            return false;
        }
        // An empty list is allowed and means that the node has no samples of its own.
        if (!n.sampledWorld.empty() && n.sampledWorld.size() != ns) {
            why = "node '" + n.name + "' has " + std::to_string(n.sampledWorld.size()) +
                  " samples for " + std::to_string(ns) + " times";
            return false;
        }
    }
    for (size_t i = 1; i < ns; ++i)
        if (!(scene.sampleTimes[i] > scene.sampleTimes[i - 1]) || scene.sampleTimes[0] < 0) {
            why = "the sample times do not increase from 0 or later";
            return false;
        }
    return true;
}

// Nodes at the bind pose, children listed under their parents.
void addNodes(const Scene& scene, tinygltf::Model& model, tinygltf::Scene& gscene) {
    const size_t nn = scene.nodes.size();
    // Node i of the scene becomes node i of the model. The joints of the skins and the targets of
    // the animation use these numbers unchanged, so nothing may be inserted before them.
    model.nodes.resize(nn);
    for (size_t i = 0; i < nn; ++i) {
        const Node& n = scene.nodes[i];
        tinygltf::Node& g = model.nodes[i];
        g.name = n.name;
        const Affine* parent = n.parent >= 0 ? &scene.nodes[size_t(n.parent)].bindWorld : nullptr;
        const Trs t = decompose(localOf(scene.nodes, int(i), n.bindWorld, parent));
        // Values equal to glTF's defaults are left out of the node, which a reader takes as the
        // same.
        if (t.translation != std::array<double, 3>{0, 0, 0})
            g.translation = asVector(t.translation);
        if (t.rotation != std::array<double, 4>{0, 0, 0, 1})
            g.rotation = {t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]};
        if (t.scale != std::array<double, 3>{1, 1, 1}) g.scale = asVector(t.scale);
        if (n.parent >= 0)
            model.nodes[size_t(n.parent)].children.push_back(int(i));
        else
            gscene.nodes.push_back(int(i));
    }
}

// Each skin with its joints' inverse bind matrices.
bool addSkins(const Scene& scene, tinygltf::Model& model, Packer& pack, std::string& why) {
    const size_t nn = scene.nodes.size();
    for (size_t s = 0; s < scene.skins.size(); ++s) {
        const Skin& skin = scene.skins[s];
        if (skin.joints.empty()) {
            why = "skin '" + skin.name + "' has no joints";
            return false;
        }
        std::vector<float> ibm;
        // The order of the joints is kept, since the JOINTS_0 values of a mesh are positions in
        // this list, not node numbers.
        for (int j : skin.joints) {
            if (j < 0 || size_t(j) >= nn) {
                why = "skin '" + skin.name + "' names a node that does not exist";
                return false;
            }
            // This matrix takes a point from world space at the bind pose to the joint's space. At
            // the bind pose the joint's own transform cancels it, so mesh positions are expected
            // in world space.
            const Affine inv = inverse(scene.nodes[size_t(j)].bindWorld);
            for (int k = 0; k < 16; ++k) ibm.push_back(float(inv[size_t(k)]));
            // Exactly affine, as glTF requires.
            for (int k : {3, 7, 11}) ibm[ibm.size() - 16 + size_t(k)] = 0.0f;
            // Together with the line before, this sets the bottom row to 0 0 0 1.
            ibm.back() = 1.0f;
        }
        tinygltf::Skin g;
        g.name = skin.name;
        g.joints = skin.joints;
        g.inverseBindMatrices = pack.floats(ibm, TINYGLTF_TYPE_MAT4, 16);
        model.skins.push_back(g);
    }
    return true;
}

// A mesh with its normals, weights and indices, and its node at the root.
bool addMesh(const Scene& scene, const Mesh& m, tinygltf::Model& model, Packer& pack,
             tinygltf::Scene& gscene, std::string& why) {
    const size_t nv = m.positions.size() / 3;
    if (nv == 0 || m.indices.size() < 3 || m.indices.size() % 3 != 0) {
        why = "mesh '" + m.name + "' has no triangles";
        return false;
    }
    // The range is checked here, before the normals and the index accessor are made from the
    // indices.
    for (uint32_t i : m.indices)
        if (i >= nv) {
            why = "mesh '" + m.name + "' has a face index out of range";
            return false;
        }
    tinygltf::Primitive prim;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.attributes["POSITION"] =
        pack.floats(m.positions, TINYGLTF_TYPE_VEC3, 3, true, TINYGLTF_TARGET_ARRAY_BUFFER);
    prim.attributes["NORMAL"] =
        pack.floats(vertexNormals(m.positions, m.indices), TINYGLTF_TYPE_VEC3, 3, false,
                    TINYGLTF_TARGET_ARRAY_BUFFER);
    // A negative skin means a mesh without one, which gets neither joints nor weights.
    if (m.skin >= 0) {
        if (size_t(m.skin) >= scene.skins.size() || m.weights.size() != nv) {
            why = "mesh '" + m.name + "' has no weights for its skin";
            return false;
        }
        const size_t joints = scene.skins[size_t(m.skin)].joints.size();
        std::vector<uint16_t> j16;
        std::vector<float> w;
        for (const VertexWeights& vw : m.weights)
            for (int k = 0; k < 4; ++k) {
                // All four slots are checked, those of weight 0 included, because glTF wants each
                // joint value within the skin.
                if (vw.joints[size_t(k)] >= joints) {
                    why = "mesh '" + m.name + "' names a joint its skin does not have";
                    return false;
                }
                j16.push_back(vw.joints[size_t(k)]);
                w.push_back(vw.weights[size_t(k)]);
            }
        prim.attributes["JOINTS_0"] =
            pack.add(j16.data(), j16.size() * 2, nv, TINYGLTF_TYPE_VEC4,
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TARGET_ARRAY_BUFFER);
        prim.attributes["WEIGHTS_0"] =
            pack.floats(w, TINYGLTF_TYPE_VEC4, 4, false, TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    // Index 65535 is reserved in 16-bit glTF indices for restarting a primitive. A mesh of 65535
    // vertices has 65534 as its highest possible index and fits in 16 bits; one that uses index
    // 65535 gets 32 bits.
    const uint32_t most = *std::max_element(m.indices.begin(), m.indices.end());
    if (most < 65535) {
        std::vector<uint16_t> i16(m.indices.begin(), m.indices.end());
        prim.indices =
            pack.add(i16.data(), i16.size() * 2, i16.size(), TINYGLTF_TYPE_SCALAR,
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    } else {
        prim.indices =
            pack.add(m.indices.data(), m.indices.size() * 4, m.indices.size(), TINYGLTF_TYPE_SCALAR,
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }
    tinygltf::Mesh gm;
    gm.name = m.name;
    gm.primitives.push_back(prim);
    model.meshes.push_back(gm);
    // A skinned mesh's node sits at the root without a transform of its own: glTF places
    // skinned vertices by the joints alone.
    tinygltf::Node node;
    node.name = m.name;
    node.mesh = int(model.meshes.size()) - 1;
    node.skin = m.skin;
    // Mesh nodes go behind all nodes of the scene, which leaves the numbers given by addNodes as
    // they were.
    model.nodes.push_back(node);
    gscene.nodes.push_back(int(model.nodes.size()) - 1);
    return true;
}

// The animation: every node whose local transform moves, at every sample.
void addAnimation(const Scene& scene, tinygltf::Model& model, Packer& pack) {
    const size_t nn = scene.nodes.size(), ns = scene.sampleTimes.size();
    if (ns == 0) return;
    tinygltf::Animation anim;
    anim.name = scene.animationName;
    std::vector<float> times(scene.sampleTimes.begin(), scene.sampleTimes.end());
    // The accessor of the times is made at the first node that moves and shared by all samplers;
    // when nothing moves, none is written.
    int input = -1;
    for (size_t i = 0; i < nn; ++i) {
        const Node& n = scene.nodes[i];
        if (n.sampledWorld.empty()) continue;
        const Node* parent = n.parent >= 0 ? &scene.nodes[size_t(n.parent)] : nullptr;
        std::vector<Trs> trs(ns);
        bool moves = false;
        // The same local transform that addNodes wrote. A node that stands still away from its
        // bind pose therefore counts as moving and gets its channels.
        const Trs rest = decompose(
            localOf(scene.nodes, int(i), n.bindWorld, parent ? &parent->bindWorld : nullptr));
        for (size_t k = 0; k < ns; ++k) {
            const Affine* pw = nullptr;
            // The parent's transform is taken at the same sample, or at the bind pose when it has
            // no samples.
            if (parent)
                pw = parent->sampledWorld.empty() ? &parent->bindWorld : &parent->sampledWorld[k];
            trs[k] = decompose(localOf(scene.nodes, int(i), n.sampledWorld[k], pw));
            // The shorter way round from the previous sample, for the interpolation.
            const std::array<double, 4>& q0 = k > 0 ? trs[k - 1].rotation : rest.rotation;
            std::array<double, 4>& q = trs[k].rotation;
            // q and -q are the same rotation, so negating all four numbers changes the path
            // between samples but not the pose. The first sample is aligned with the rest pose,
            // without which an unmoved node could look as if it moved.
            if (q0[0] * q[0] + q0[1] * q[1] + q0[2] * q[2] + q0[3] * q[3] < 0)
                for (double& c : q) c = -c;
            moves = moves || !nearlyEqual(trs[k], rest);
        }
        if (!moves) continue;
        // glTF requires min and max on the times; as they increase, these are the first and the
        // last.
        if (input < 0)
            input = pack.add(times.data(), times.size() * 4, times.size(), TINYGLTF_TYPE_SCALAR,
                             TINYGLTF_COMPONENT_TYPE_FLOAT, 0, {double(times.front())},
                             {double(times.back())});
        std::vector<float> tv, rv, sv;
        for (const Trs& t : trs) {
            for (double c : t.translation) tv.push_back(float(c));
            for (double c : t.rotation) rv.push_back(float(c));
            for (double c : t.scale) sv.push_back(float(c));
        }
        // The elements of a braced list are evaluated in order, so the accessors are laid out as
        // translation, rotation, scale. All three are written even when only one of them changes.
        const struct {
            const char* path;
            int output;
        } channels[] = {{"translation", pack.floats(tv, TINYGLTF_TYPE_VEC3, 3)},
                        {"rotation", pack.floats(rv, TINYGLTF_TYPE_VEC4, 4)},
                        {"scale", pack.floats(sv, TINYGLTF_TYPE_VEC3, 3)}};
        for (const auto& c : channels) {
            tinygltf::AnimationSampler sampler;
            sampler.input = input;
            sampler.output = c.output;
            sampler.interpolation = "LINEAR";
            anim.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = int(anim.samplers.size()) - 1;
            channel.target_node = int(i);
            channel.target_path = c.path;
            anim.channels.push_back(channel);
        }
    }
    // glTF does not allow an animation without channels.
    if (!anim.channels.empty()) model.animations.push_back(anim);
}

} // namespace

// Builds the whole model in memory and then writes it as a binary glTF. On failure it returns
// false with the reason in why and leaves bytes untouched.
bool glbBytes(const Scene& scene, std::string& bytes, std::string& why) {
    // This comes first because the steps after it index parents and samples without checking them
    // again.
    if (!checkScene(scene, why)) return false;
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = scene.generator;
    Packer pack(model);
    tinygltf::Scene gscene;
    // The scene's nodes go in before the meshes add theirs, which keeps their numbers equal to
    // those in scene.nodes.
    addNodes(scene, model, gscene);
    if (!addSkins(scene, model, pack, why)) return false;
    for (const Mesh& m : scene.meshes)
        if (!addMesh(scene, m, model, pack, gscene, why)) return false;
    addAnimation(scene, model, pack);
    // The scene is copied into the model, so this has to wait until addMesh has listed the last
    // root node.
    model.scenes.push_back(gscene);
    model.defaultScene = 0;
    // A glTF buffer may not be empty, so a scene without data has no buffer at all.
    if (model.buffers[0].data.empty()) model.buffers.clear();
    // The binary chunk has to end at a multiple of 4: data of 42 bytes gets 2 zero bytes.
    while (!model.buffers.empty() && model.buffers[0].data.size() % 4)
        model.buffers[0].data.push_back(0);

    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    // The last two arguments choose compact JSON and the binary container.
    if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
        why = "tinygltf could not write the file";
        return false;
    }
    bytes = out.str();
    return true;
}

} // namespace gltf
} // namespace tendral

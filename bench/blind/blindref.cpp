// The yardstick of the blind-binding measurements (bench/blind/run.sh): a rig's bare mesh, its
// own skinning at given frames, and the distance of a run's frames from that skinning. The rig
// is read as `tendral skin` reads it (readAsset), so meshes and vertices come in the same order.
//
//   blindref bare RIG OUT.glb         the bind-pose mesh alone (no skin), in world space
//   blindref frames RIG DIR FROM:TO[:STEP]
//                                     the rig's own skinning as DIR/frame_NNNN.obj
//   blindref compare RIG DIR [ANIMATION]
//                                     DIR/frame_NNNN.obj against the rig's own skinning (by its
//                                     first animation, or the one named)
//   blindref convert RIG OUT.glb [ANIMATION]
//                                     the rig as a glb, with its first animation, the one named,
//                                     or "all": every animation's channels played as one
//
// `bare` also says how far the rig's rest pose (its nodes' own transforms) lies from the bind
// pose its inverse bind matrices give, and which program wrote the file when it says so.
// `compare` prints "median p95 max frames vertices": each vertex's distance as a percentage of
// its frame's bounding-box diagonal (the rig's own frame, every mesh together), all frames
// pooled.
#include "objfile.h"
#include "referenceskin.h"

#include "apperror.h"
#include "importer.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tendral;

double secondsOf(int frame) {
    return double(frame) * GetTicksPerFrame() / double(TIME_TICKSPERSEC);
}

// A node's world transform with every node at rest.
aiMatrix4x4 restWorld(const aiNode* n) {
    aiMatrix4x4 m = n->mTransformation;
    for (const aiNode* p = n->mParent; p; p = p->mParent) m = p->mTransformation * m;
    return m;
}

// The mesh as the program binds it: every vertex where its node's rest transform puts it (the
// joints' bind pose moves with the skinned mesh's node, glTF's included), so that a bare mesh
// lies on the skeleton as the rig's own does.
std::vector<aiVector3D> bindVertices(const aiScene& as, const ReferenceMesh& rm) {
    std::vector<aiVector3D> out;
    const aiMatrix4x4 rigid = restWorld(rm.node);
    for (unsigned index : rm.meshes) {
        const aiMesh* mesh = as.mMeshes[index];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) out.push_back(rigid * mesh->mVertices[v]);
    }
    return out;
}

// --- glb files: the bare mesh (one node a rig mesh node, by its name, one primitive an assimp
// mesh) and the whole rig (nodes, a skin a mesh node, the animation).

// The binary chunk and the JSON of its views and accessors.
struct Blob {
    std::string bytes;
    std::string views;
    std::string accessors;
    int count = 0;

    // components: 1, 2, 3, 4 or 16; type: a glTF component type; target: 0 for none.
    int add(const void* data, size_t size, int components, int type, size_t n, int target,
            const std::string& extra = "") {
        while (bytes.size() % 4) bytes.push_back('\0');
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu",
                      count ? "," : "", bytes.size(), size);
        views += buf + (target ? ",\"target\":" + std::to_string(target) : std::string()) + "}";
        bytes.append(static_cast<const char*>(data), size);
        const char* name = components == 16 ? "MAT4"
                           : components == 1
                               ? "SCALAR"
                               : (components == 2 ? "VEC2" : (components == 3 ? "VEC3" : "VEC4"));
        std::snprintf(buf, sizeof buf,
                      "%s{\"bufferView\":%d,\"componentType\":%d,\"count\":%zu,\"type\":\"%s\"",
                      count ? "," : "", count, type, n, name);
        accessors += buf + extra + "}";
        return count++;
    }
    int floats(const std::vector<float>& v, int components, int target = 34962,
               const std::string& extra = "") {
        return add(v.data(), v.size() * 4, components, 5126, v.size() / size_t(components), target,
                   extra);
    }
};

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string boundsOf(const std::vector<float>& v, int components) {
    std::vector<float> lo(v.begin(), v.begin() + components), hi = lo;
    for (size_t i = 0; i < v.size(); ++i) {
        lo[i % size_t(components)] = std::min(lo[i % size_t(components)], v[i]);
        hi[i % size_t(components)] = std::max(hi[i % size_t(components)], v[i]);
    }
    auto list = [](const std::vector<float>& x) {
        std::string out;
        for (float f : x) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%.9g", out.empty() ? "" : ",", f);
            out += buf;
        }
        return "[" + out + "]";
    };
    return ",\"min\":" + list(lo) + ",\"max\":" + list(hi);
}

// A vertex's influences in a skin: joint indices into the skin and weights summing to 1.
using Influences = std::vector<std::pair<int, float>>;

// JOINTS_n and WEIGHTS_n, four influences a set, the largest first.
std::string influenceSets(Blob& blob, std::vector<Influences> of) {
    size_t sets = 1;
    for (Influences& in : of) {
        std::sort(in.begin(), in.end(), [](auto& x, auto& y) { return x.second > y.second; });
        float sum = 0;
        for (auto& [j, w] : in) sum += w;
        for (auto& [j, w] : in) w /= sum;
        sets = std::max(sets, (in.size() + 3) / 4);
    }
    std::string attrs;
    for (size_t set = 0; set < sets; ++set) {
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        for (const Influences& in : of)
            for (size_t k = set * 4; k < set * 4 + 4; ++k) {
                joints.push_back(k < in.size() ? uint16_t(in[k].first) : 0);
                weights.push_back(k < in.size() ? in[k].second : 0.0f);
            }
        attrs +=
            ",\"JOINTS_" + std::to_string(set) + "\":" +
            std::to_string(blob.add(joints.data(), joints.size() * 2, 4, 5123, of.size(), 34962));
        attrs +=
            ",\"WEIGHTS_" + std::to_string(set) + "\":" + std::to_string(blob.floats(weights, 4));
    }
    return attrs;
}

// One primitive: the positions given, the normals and first texture coordinates the rig has (so
// that reading it back joins no vertices the rig keeps apart), with `ids` a further set of
// texture coordinates numbering the vertices (for rigs whose vertices differ in their weights
// alone), and the influences when given.
std::string primitive(Blob& blob, const aiMesh* mesh, const aiVector3D* at, bool ids,
                      const std::vector<Influences>* influences) {
    const unsigned n = mesh->mNumVertices;
    std::vector<float> xyz;
    for (unsigned v = 0; v < n; ++v) xyz.insert(xyz.end(), {at[v].x, at[v].y, at[v].z});
    std::string attrs =
        "\"POSITION\":" + std::to_string(blob.floats(xyz, 3, 34962, boundsOf(xyz, 3)));
    if (mesh->HasNormals()) {
        std::vector<float> nrm;
        for (unsigned v = 0; v < n; ++v) {
            aiVector3D d = mesh->mNormals[v];
            d.Normalize();
            nrm.insert(nrm.end(), {d.x, d.y, d.z});
        }
        attrs += ",\"NORMAL\":" + std::to_string(blob.floats(nrm, 3));
    }
    int uvSets = 0;
    if (mesh->HasTextureCoords(0)) {
        std::vector<float> uv;
        for (unsigned v = 0; v < n; ++v)
            uv.insert(uv.end(), {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
        attrs += ",\"TEXCOORD_0\":" + std::to_string(blob.floats(uv, 2));
        ++uvSets;
    }
    if (ids) {
        std::vector<float> uv;
        for (unsigned v = 0; v < n; ++v) uv.insert(uv.end(), {float(v), 0.0f});
        attrs +=
            ",\"TEXCOORD_" + std::to_string(uvSets) + "\":" + std::to_string(blob.floats(uv, 2));
    }
    if (influences) attrs += influenceSets(blob, *influences);
    std::vector<uint32_t> idx;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        if (mesh->mFaces[f].mNumIndices == 3)
            idx.insert(idx.end(), mesh->mFaces[f].mIndices, mesh->mFaces[f].mIndices + 3);
    const int indices = blob.add(idx.data(), idx.size() * 4, 1, 5125, idx.size(), 34963);
    return "{\"attributes\":{" + attrs + "},\"indices\":" + std::to_string(indices) +
           ",\"mode\":4}";
}

void writeGlb(const std::string& path, const std::string& json, const std::string& bin) {
    std::string j = json;
    while (j.size() % 4) j += ' ';
    std::string b = bin;
    while (b.size() % 4) b.push_back('\0');
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string out = "glTF";
    u32(out, 2);
    u32(out, uint32_t(12 + 8 + j.size() + 8 + b.size()));
    u32(out, uint32_t(j.size()));
    out += "JSON" + j;
    u32(out, uint32_t(b.size()));
    out += std::string("BIN\0", 4) + b;
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f.flush()) throw AppError("'" + path + "' cannot be written");
}

std::string glbJson(const std::string& body, const Blob& blob) {
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"blindref\"},\"scene\":0," + body +
           ",\"accessors\":[" + blob.accessors + "],\"bufferViews\":[" + blob.views +
           "],\"buffers\":[{\"byteLength\":" + std::to_string(blob.bytes.size()) + "}]}";
}

void writeBare(const aiScene& as, const ReferenceSkin& ref, const std::string& path, bool ids) {
    Blob blob;
    std::string nodes, meshes, roots;
    for (size_t k = 0; k < ref.meshes().size(); ++k) {
        const ReferenceMesh& rm = ref.meshes()[k];
        const std::vector<aiVector3D> bind = bindVertices(as, rm);
        std::string prims;
        size_t base = 0;
        for (unsigned index : rm.meshes) {
            prims += (prims.empty() ? "" : ",") +
                     primitive(blob, as.mMeshes[index], bind.data() + base, ids, nullptr);
            base += as.mMeshes[index]->mNumVertices;
        }
        const std::string sep = k ? "," : "";
        nodes += sep + "{\"name\":" + jsonString(rm.name) + ",\"mesh\":" + std::to_string(k) + "}";
        meshes += sep + "{\"name\":" + jsonString(rm.name) + ",\"primitives\":[" + prims + "]}";
        roots += sep + std::to_string(k);
    }
    writeGlb(path,
             glbJson("\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes +
                         "],\"meshes\":[" + meshes + "]",
                     blob),
             blob.bytes);
}

// The rig as it is read: every node with its rest transform (as translation, rotation, scale,
// which the animation can target), a skin for each mesh node whose meshes have bones (a
// vertex no bone weights rides on the mesh node itself, with an identity inverse bind
// matrix), and the first animation with every key.
struct RigWriter {
    const aiScene& as;
    Blob blob;
    std::map<const aiNode*, int> index;
    std::vector<const aiNode*> order;
    std::string meshes, skins;
    int meshCount = 0, skinCount = 0;

    explicit RigWriter(const aiScene& scene) : as(scene) {
        std::vector<const aiNode*> stack{as.mRootNode};
        while (!stack.empty()) {
            const aiNode* n = stack.back();
            stack.pop_back();
            index[n] = int(order.size());
            order.push_back(n);
            for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
        }
    }

    static std::string numbers(std::initializer_list<float> v) {
        std::string out;
        for (float f : v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%.9g", out.empty() ? "" : ",", f);
            out += buf;
        }
        return "[" + out + "]";
    }

    // The mesh of node n and its skin; -1 each when n has none.
    std::pair<int, int> mesh(const aiNode* n) {
        if (n->mNumMeshes == 0) return {-1, -1};
        std::vector<int> joints; // node indices
        std::vector<aiMatrix4x4> offsets;
        auto jointOf = [&](const aiNode* node, const aiMatrix4x4& offset) {
            const int ni = index.at(node);
            for (size_t j = 0; j < joints.size(); ++j)
                if (joints[j] == ni) return int(j);
            joints.push_back(ni);
            offsets.push_back(offset);
            return int(joints.size() - 1);
        };
        std::string prims;
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = as.mMeshes[n->mMeshes[k]];
            std::vector<Influences> in(m->mNumVertices);
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const aiBone* bone = m->mBones[b];
                const aiNode* node = namedJoint(as.mRootNode, bone->mName.C_Str());
                if (!node || bone->mNumWeights == 0) continue;
                const int j = jointOf(node, bone->mOffsetMatrix);
                for (unsigned w = 0; w < bone->mNumWeights; ++w)
                    if (bone->mWeights[w].mVertexId < m->mNumVertices &&
                        bone->mWeights[w].mWeight > 0)
                        in[bone->mWeights[w].mVertexId].push_back({j, bone->mWeights[w].mWeight});
            }
            const bool skinned = !joints.empty();
            for (Influences& v : in)
                if (skinned && v.empty()) v.push_back({jointOf(n, aiMatrix4x4()), 1.0f});
            prims += (prims.empty() ? "" : ",") +
                     primitive(blob, m, m->mVertices, false, skinned ? &in : nullptr);
        }
        meshes += std::string(meshCount ? "," : "") + "{\"name\":" + jsonString(n->mName.C_Str()) +
                  ",\"primitives\":[" + prims + "]}";
        if (joints.empty()) return {meshCount++, -1};
        std::vector<float> ibm;
        for (const aiMatrix4x4& o : offsets)
            // glTF wants the affine row exact; assimp's inverses leave it a rounding off.
            ibm.insert(ibm.end(), {o.a1, o.b1, o.c1, 0, o.a2, o.b2, o.c2, 0, o.a3, o.b3, o.c3, 0,
                                   o.a4, o.b4, o.c4, 1});
        std::string list;
        for (int j : joints) list += (list.empty() ? "" : ",") + std::to_string(j);
        skins += std::string(skinCount ? "," : "") +
                 "{\"inverseBindMatrices\":" + std::to_string(blob.floats(ibm, 16, 0)) +
                 ",\"joints\":[" + list + "]}";
        return {meshCount++, skinCount++};
    }

    std::string node(const aiNode* n) {
        aiVector3D s, p;
        aiQuaternion q;
        n->mTransformation.Decompose(s, q, p);
        std::string out = "{\"name\":" + jsonString(n->mName.C_Str()) +
                          ",\"translation\":" + numbers({p.x, p.y, p.z}) +
                          ",\"rotation\":" + numbers({q.x, q.y, q.z, q.w}) +
                          ",\"scale\":" + numbers({s.x, s.y, s.z});
        const auto [m, skin] = mesh(n);
        if (m >= 0) out += ",\"mesh\":" + std::to_string(m);
        if (skin >= 0) out += ",\"skin\":" + std::to_string(skin);
        std::string children;
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            children += (children.empty() ? "" : ",") + std::to_string(index.at(n->mChildren[i]));
        if (!children.empty()) out += ",\"children\":[" + children + "]";
        return out + "}";
    }

    // One animation of every channel of the animations given (files that keep each joint's
    // motion in an animation of its own play them together).
    std::string animation(const std::vector<const aiAnimation*>& list) {
        std::string samplers, channels;
        auto add = [&](int node, const char* path, std::vector<float> times,
                       const std::vector<float>& values, int components) {
            if (times.empty()) return;
            // Two keys at one time (a step) are read as the later from that time on; glTF wants
            // the times increasing, so the earlier goes a float's width before.
            for (size_t k = times.size() - 1; k > 0; --k)
                if (times[k - 1] >= times[k])
                    times[k - 1] =
                        std::nextafter(times[k], -std::numeric_limits<float>::infinity());
            const int in = blob.floats(times, 1, 0, boundsOf(times, 1));
            const int out = blob.floats(values, components, 0);
            const std::string sep = samplers.empty() ? "" : ",";
            const int s = int(std::count(samplers.begin(), samplers.end(), '{'));
            samplers += sep + "{\"input\":" + std::to_string(in) +
                        ",\"output\":" + std::to_string(out) + ",\"interpolation\":\"LINEAR\"}";
            channels += sep + "{\"sampler\":" + std::to_string(s) +
                        ",\"target\":{\"node\":" + std::to_string(node) + ",\"path\":\"" + path +
                        "\"}}";
        };
        for (const aiAnimation* a : list)
            for (unsigned c = 0; c < a->mNumChannels; ++c) {
                const double tps =
                    a->mTicksPerSecond > 0 ? a->mTicksPerSecond : DEFAULT_TICKS_PER_SECOND;
                const aiNodeAnim* ch = a->mChannels[c];
                const aiNode* n = namedJoint(as.mRootNode, ch->mNodeName.C_Str());
                if (!n) continue;
                std::vector<float> t, v;
                for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
                    const aiVectorKey& key = ch->mPositionKeys[k];
                    t.push_back(float(key.mTime / tps));
                    v.insert(v.end(), {key.mValue.x, key.mValue.y, key.mValue.z});
                }
                add(index.at(n), "translation", t, v, 3);
                t.clear(), v.clear();
                for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
                    const aiQuatKey& key = ch->mRotationKeys[k];
                    t.push_back(float(key.mTime / tps));
                    v.insert(v.end(), {key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w});
                }
                add(index.at(n), "rotation", t, v, 4);
                t.clear(), v.clear();
                for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
                    const aiVectorKey& key = ch->mScalingKeys[k];
                    t.push_back(float(key.mTime / tps));
                    v.insert(v.end(), {key.mValue.x, key.mValue.y, key.mValue.z});
                }
                add(index.at(n), "scale", t, v, 3);
            }
        return "{\"name\":" + jsonString(list.size() == 1 ? list[0]->mName.C_Str() : "all") +
               ",\"samplers\":[" + samplers + "],\"channels\":[" + channels + "]}";
    }

    void write(const std::string& path, const std::vector<const aiAnimation*>& anims) {
        std::string nodes;
        for (const aiNode* n : order) nodes += (nodes.empty() ? "" : ",") + node(n);
        std::string body =
            "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "]";
        if (skinCount) body += ",\"skins\":[" + skins + "]";
        if (!anims.empty()) body += ",\"animations\":[" + animation(anims) + "]";
        writeGlb(path, glbJson(body, blob), blob.bytes);
    }
};

size_t vertexCount(const ReferenceSkin& ref) {
    size_t n = 0;
    for (const ReferenceMesh& rm : ref.meshes()) n += rm.vertexCount;
    return n;
}

// The weighted vertices of the rig skinned with every joint at rest (its nodes' own transforms),
// each placed by `place` (the joint, its rest world transform, its inverse bind matrix),
// against their bind pose, as shares of the bind pose's diagonal.
template <class Place> Deviation restAgainstBind(const aiScene& as, Place place) {
    std::vector<Point3> posed, bind;
    const ReferenceSkin ref(as);
    for (const ReferenceMesh& rm : ref.meshes()) {
        if (!rm.weighted) continue;
        const std::vector<aiVector3D> b = bindVertices(as, rm);
        size_t base = 0;
        for (unsigned index : rm.meshes) {
            const aiMesh* mesh = as.mMeshes[index];
            std::vector<aiVector3D> sum(mesh->mNumVertices);
            std::vector<float> weight(mesh->mNumVertices, 0.0f);
            for (unsigned k = 0; k < mesh->mNumBones; ++k) {
                const aiBone* bone = mesh->mBones[k];
                const aiNode* joint = namedJoint(as.mRootNode, bone->mName.C_Str());
                if (!joint) continue;
                const aiMatrix4x4 skin = place(mesh, joint, bone->mOffsetMatrix);
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVertexWeight& vw = bone->mWeights[w];
                    if (vw.mVertexId >= mesh->mNumVertices || !(vw.mWeight > 0.0f)) continue;
                    sum[vw.mVertexId] += (skin * mesh->mVertices[vw.mVertexId]) * vw.mWeight;
                    weight[vw.mVertexId] += vw.mWeight;
                }
            }
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                if (weight[v] > 0) {
                    const aiVector3D p = sum[v] / weight[v];
                    posed.emplace_back(p.x, p.y, p.z);
                    bind.emplace_back(b[base + v].x, b[base + v].y, b[base + v].z);
                }
            base += mesh->mNumVertices;
        }
    }
    return compareVertices(posed, bind, boxDiagonal(bind));
}

// The rest pose against the bind pose: as the nodes stand, and with each skeleton's top joint
// (a bone of the mesh with no bone of the mesh above it) moved to its bind place, so that what is
// left is the joints' pose, not where the whole skeleton stands.
std::pair<Deviation, Deviation> restFromBind(const aiScene& as) {
    const Deviation whole =
        restAgainstBind(as, [](const aiMesh*, const aiNode* joint, const aiMatrix4x4& offset) {
            return restWorld(joint) * offset;
        });
    const Deviation joints = restAgainstBind(
        as, [&](const aiMesh* mesh, const aiNode* joint, const aiMatrix4x4& offset) {
            auto boneOf = [&](const aiNode* n) -> const aiBone* {
                for (unsigned k = 0; n && k < mesh->mNumBones; ++k)
                    if (namedJoint(as.mRootNode, mesh->mBones[k]->mName.C_Str()) == n)
                        return mesh->mBones[k];
                return nullptr;
            };
            const aiNode* top = joint;
            aiMatrix4x4 topOffset = offset;
            for (const aiNode* p = joint->mParent; p; p = p->mParent)
                if (const aiBone* b = boneOf(p)) {
                    top = p;
                    topOffset = b->mOffsetMatrix;
                }
            aiMatrix4x4 topBind = topOffset;
            topBind.Inverse();
            aiMatrix4x4 topRest = restWorld(top);
            topRest.Inverse();
            return topBind * topRest * restWorld(joint) * offset;
        });
    return {whole, joints};
}

int bare(const std::string& rig, const std::string& out) {
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    const aiScene& as = readAsset(importer, rig, warnings);
    const ReferenceSkin ref(as);
    if (!ref.weighted()) throw AppError("'" + rig + "' has no skin");
    bool ids = false;
    for (;;) {
        writeBare(as, ref, out, ids);
        Assimp::Importer again;
        const ReferenceSkin back(readAsset(again, out, warnings));
        bool same = back.meshes().size() == ref.meshes().size();
        for (size_t k = 0; same && k < ref.meshes().size(); ++k)
            same = back.meshes()[k].vertexCount == ref.meshes()[k].vertexCount;
        if (same) break;
        if (ids) throw AppError("'" + out + "' does not read back with the rig's vertices");
        ids = true;
    }
    std::printf("meshes %zu vertices %zu bones", ref.meshes().size(), vertexCount(ref));
    size_t bones = 0;
    for (unsigned m = 0; m < as.mNumMeshes; ++m) bones += as.mMeshes[m]->mNumBones;
    std::printf(" %zu%s\n", bones, ids ? " (vertex ids added as texture coordinates)" : "");
    const auto [whole, joints] = restFromBind(as);
    std::printf("rest pose from bind pose: median %.2f %% max %.2f %%; with the top joint at its "
                "bind place: median %.2f %% max %.2f %%\n",
                whole.median * 100, whole.max * 100, joints.median * 100, joints.max * 100);
    aiString generator;
    if (as.mMetaData && as.mMetaData->Get("SourceAsset_Generator", generator))
        std::printf("generator: %s\n", generator.C_Str());
    return 0;
}

int frames(const std::string& rig, const std::string& dir, const std::string& range) {
    int from = 0, to = 0, step = 1;
    if (std::sscanf(range.c_str(), "%d:%d:%d", &from, &to, &step) < 2 || step < 1 || to < from)
        throw AppError("bad frame range '" + range + "' (FROM:TO[:STEP])");
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    const aiScene& as = readAsset(importer, rig, warnings);
    const ReferenceSkin ref(as);
    for (int f = from; f <= to; f += step) {
        std::vector<ObjMesh> meshes;
        for (size_t k = 0; k < ref.meshes().size(); ++k) {
            const ReferenceMesh& rm = ref.meshes()[k];
            ObjMesh m;
            m.name = rm.name;
            m.verts = ref.skinned(k, secondsOf(f));
            int base = 0; // the node's meshes' vertices follow one another
            for (unsigned index : rm.meshes) {
                const aiMesh* mesh = as.mMeshes[index];
                for (unsigned i = 0; i < mesh->mNumFaces; ++i)
                    if (mesh->mFaces[i].mNumIndices == 3)
                        m.faces.push_back({base + int(mesh->mFaces[i].mIndices[0]),
                                           base + int(mesh->mFaces[i].mIndices[1]),
                                           base + int(mesh->mFaces[i].mIndices[2])});
                base += int(mesh->mNumVertices);
            }
            meshes.push_back(std::move(m));
        }
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%04d.obj", f);
        std::ofstream out(dir + name);
        out << objText(meshes, {"the rig's own skinning, frame " + std::to_string(f)});
        if (!out.flush()) throw AppError("'" + dir + name + "' cannot be written");
    }
    return 0;
}

std::map<int, std::string> frameFiles(const std::string& dir) {
    std::map<int, std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) throw AppError("'" + dir + "' cannot be read");
    while (const dirent* e = readdir(d)) {
        int f = 0;
        char tail[8] = "";
        if (std::sscanf(e->d_name, "frame_%d.%4s", &f, tail) == 2 && std::strcmp(tail, "obj") == 0)
            out[f] = dir + "/" + e->d_name;
    }
    closedir(d);
    return out;
}

// A frame's blocks joined into the rig's meshes: `tendral` writes a block for each mesh of the
// file, the rig's skinning one for each node; a node's meshes come one after the other, so a run
// of as many blocks as a node has meshes, adding up to its vertices, is that node.
std::vector<ObjMesh> nodeBlocks(const std::vector<ObjMesh>& blocks, const ReferenceSkin& ref) {
    std::vector<ObjMesh> out;
    for (size_t i = 0; i < blocks.size();) {
        size_t take = 1;
        for (const ReferenceMesh& rm : ref.meshes()) {
            const size_t n = rm.meshes.size();
            size_t count = 0;
            for (size_t k = i; k < i + n && k < blocks.size(); ++k) count += blocks[k].verts.size();
            if (n > 1 && i + n <= blocks.size() && count == rm.vertexCount) take = n;
        }
        ObjMesh joined = blocks[i];
        for (size_t k = i + 1; k < i + take; ++k) {
            const int base = int(joined.verts.size());
            joined.verts.insert(joined.verts.end(), blocks[k].verts.begin(), blocks[k].verts.end());
            for (const auto& f : blocks[k].faces)
                joined.faces.push_back({base + f[0], base + f[1], base + f[2]});
        }
        out.push_back(std::move(joined));
        i += take;
    }
    return out;
}

// The frame's meshes in the rig's mesh order: each block is matched to the first rig mesh of
// its name not yet used, else of its vertex count.
std::vector<Point3> framePoints(const std::vector<ObjMesh>& blocks, const ReferenceSkin& ref,
                                const std::string& path) {
    std::vector<const ObjMesh*> of(ref.meshes().size(), nullptr);
    auto place = [&](const ObjMesh& b, bool byName) {
        for (size_t k = 0; k < of.size(); ++k)
            if (!of[k] && b.verts.size() == ref.meshes()[k].vertexCount &&
                (!byName || b.name == ref.meshes()[k].name)) {
                of[k] = &b;
                return true;
            }
        return false;
    };
    for (const ObjMesh& b : blocks)
        if (!place(b, true) && !place(b, false))
            throw AppError("'" + path + "': mesh '" + b.name + "' of " +
                           std::to_string(b.verts.size()) + " vertices is none of the rig's");
    std::vector<Point3> all;
    for (size_t k = 0; k < of.size(); ++k) {
        if (of[k]) all.insert(all.end(), of[k]->verts.begin(), of[k]->verts.end());
    }
    return all;
}

// The rig's own frame restricted to the meshes the run wrote.
std::vector<Point3> referencePoints(const std::vector<ObjMesh>& blocks, const ReferenceSkin& ref,
                                    int frame) {
    std::vector<bool> used(ref.meshes().size(), false);
    for (const ObjMesh& b : blocks) {
        size_t pick = used.size();
        for (size_t k = 0; k < used.size() && pick == used.size(); ++k)
            if (!used[k] && b.verts.size() == ref.meshes()[k].vertexCount &&
                b.name == ref.meshes()[k].name)
                pick = k;
        for (size_t k = 0; k < used.size() && pick == used.size(); ++k)
            if (!used[k] && b.verts.size() == ref.meshes()[k].vertexCount) pick = k;
        if (pick < used.size()) used[pick] = true;
    }
    std::vector<Point3> all;
    for (size_t k = 0; k < used.size(); ++k)
        if (used[k]) {
            const std::vector<Point3> p = ref.skinned(k, secondsOf(frame));
            all.insert(all.end(), p.begin(), p.end());
        }
    return all;
}

// The index of the animation named; the first when none is.
unsigned animationIndex(const aiScene& as, const std::string& name, const std::string& rig) {
    if (name.empty()) return 0;
    for (unsigned a = 0; a < as.mNumAnimations; ++a)
        if (name == as.mAnimations[a]->mName.C_Str()) return a;
    throw AppError("'" + rig + "' has no animation '" + name + "'");
}

int compare(const std::string& rig, const std::string& dir, const std::string& animation) {
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    const aiScene& as = readAsset(importer, rig, warnings);
    const ReferenceSkin ref(as, animationIndex(as, animation, rig));
    const std::map<int, std::string> files = frameFiles(dir);
    if (files.empty()) throw AppError("'" + dir + "' holds no frame_NNNN.obj");
    std::vector<double> shares;
    size_t vertices = 0;
    for (const auto& [frame, path] : files) {
        std::vector<ObjMesh> blocks;
        std::string why;
        if (!readObj(path, blocks, why)) throw AppError(why);
        blocks = nodeBlocks(blocks, ref);
        const std::vector<Point3> ours = framePoints(blocks, ref, path);
        const std::vector<Point3> theirs = referencePoints(blocks, ref, frame);
        const double diagonal = boxDiagonal(theirs);
        if (ours.size() != theirs.size() || !(diagonal > 0))
            throw AppError("'" + path + "' does not match the rig's meshes");
        vertices = ours.size();
        for (size_t i = 0; i < ours.size(); ++i)
            shares.push_back(Length(ours[i] - theirs[i]) / diagonal);
    }
    std::sort(shares.begin(), shares.end());
    auto rank = [&](double q) {
        const size_t r = size_t(std::ceil(q * double(shares.size())));
        return shares[std::min(shares.size(), std::max<size_t>(r, 1)) - 1] * 100;
    };
    std::printf("%.2f %.2f %.2f %zu %zu\n", rank(0.5), rank(0.95), shares.back() * 100,
                files.size(), vertices);
    return 0;
}

// The rig as a glb for programs that read no other format, in the vertex order `tendral` reads
// the rig in, with one animation: the one named, else the first (the one `tendral` plays), or
// with "all" every animation's channels as one.
int convert(const std::string& rig, const std::string& out, const std::string& animation) {
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    const aiScene& as = readAsset(importer, rig, warnings);
    std::vector<const aiAnimation*> anims;
    if (animation == "all") {
        anims.assign(as.mAnimations, as.mAnimations + as.mNumAnimations);
    } else {
        const unsigned a = animationIndex(as, animation, rig);
        if (a < as.mNumAnimations) anims.push_back(as.mAnimations[a]);
    }
    RigWriter(as).write(out, anims);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: blindref bare RIG OUT.glb\n"
                         "       blindref frames RIG DIR FROM:TO[:STEP]\n"
                         "       blindref compare RIG DIR [ANIMATION]\n"
                         "       blindref convert RIG OUT.glb [ANIMATION]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 3 && a[0] == "bare") return bare(a[1], a[2]);
        if (a.size() == 4 && a[0] == "frames") return frames(a[1], a[2], a[3]);
        if ((a.size() == 3 || a.size() == 4) && a[0] == "compare")
            return compare(a[1], a[2], a.size() == 4 ? a[3] : "");
        if ((a.size() == 3 || a.size() == 4) && a[0] == "convert")
            return convert(a[1], a[2], a.size() == 4 ? a[3] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blindref: %s\n", e.what());
        return 1;
    }
    return usage();
}

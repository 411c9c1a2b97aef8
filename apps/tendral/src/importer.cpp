// Asset import: assimp reads the file; the scene is then rebuilt in the host node by node,
// parents first, so that every node's world transform can be set from its parent's.
#include "importer.h"

#include "cli.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>

namespace tendral {

namespace {

// assimp's matrices act on column vectors; the host's on row vectors: rows are columns.
Matrix3 toHost(const aiMatrix4x4& m) {
    // Each host row is a column of m, so the translation in a4, b4, c4 becomes the fourth row. The
    // bottom row of m is dropped.
    Matrix3 r(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
              Point3(m.a4, m.b4, m.c4));
    r.ValidateFlags();
    return r;
}

std::string oneLine(std::string s) {
    // Breaks become spaces first, so a message ending in a newline loses it in the trimming below.
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isIdentity(const aiMatrix4x4& m) {
    return m.IsIdentity();
}

// World transform of an assimp node in the rest pose.
aiMatrix4x4 globalTransform(const aiNode* n) {
    aiMatrix4x4 m = n->mTransformation;
    // With column vectors the parent goes on the left, so climbing to the root builds root * ... *
    // parent * node.
    for (const aiNode* p = n->mParent; p; p = p->mParent) m = p->mTransformation * m;
    return m;
}

// The extension is compared in lower case with its dot, so exts must be written that way:
// "Rig.GLB" matches ".glb".
bool hasExtension(const std::string& path, std::initializer_list<const char*> exts) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : exts)
        if (ext == e) return true;
    return false;
}

// Keys of one node sampled at every key time of its channel.
struct Sampler {
    // Borrowed from the assimp scene, so a Sampler must not outlive the importer that owns it.
    const aiNodeAnim* ch;
    aiVector3D restScale, restPos;
    aiQuaternion restRot;

    // Needs keys in ascending time. Times outside the keys hold the nearest end value, and a
    // channel with no keys of this kind gives the rest value. Keys of 2 at time 0 and 6 at time 10
    // give 3 at time 2.5.
    template <class K, class V> static V lerpKeys(const K* keys, unsigned n, double time, V rest) {
        if (n == 0) return rest;
        if (time <= keys[0].mTime) return keys[0].mValue;
        if (time >= keys[n - 1].mTime) return keys[n - 1].mValue;
        // Ends on the last key not after time. The checks above ensure that time lies before the
        // final key, so i + 1 stays in range.
        unsigned i = 0;
        while (i + 1 < n && keys[i + 1].mTime <= time) ++i;
        double span = keys[i + 1].mTime - keys[i].mTime;
        float f = span > 0 ? float((time - keys[i].mTime) / span) : 0.0f;
        return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
    }
    aiQuaternion rotation(double time) const {
        unsigned n = ch->mNumRotationKeys;
        const aiQuatKey* k = ch->mRotationKeys;
        if (n == 0) return restRot;
        if (time <= k[0].mTime) return k[0].mValue;
        if (time >= k[n - 1].mTime) return k[n - 1].mValue;
        unsigned i = 0;
        while (i + 1 < n && k[i + 1].mTime <= time) ++i;
        double span = k[i + 1].mTime - k[i].mTime;
        float f = span > 0 ? float((time - k[i].mTime) / span) : 0.0f;
        aiQuaternion out;
        aiQuaternion::Interpolate(out, k[i].mValue, k[i + 1].mValue, f);
        // The matrix built in local expects a unit quaternion; another length would distort the
        // node.
        out.Normalize();
        return out;
    }
    aiMatrix4x4 local(double time) const {
        aiVector3D s = lerpKeys(ch->mScalingKeys, ch->mNumScalingKeys, time, restScale);
        aiVector3D p = lerpKeys(ch->mPositionKeys, ch->mNumPositionKeys, time, restPos);
        return aiMatrix4x4(s, rotation(time), p);
    }
};

// Sets a node's world transform at t as a key (animate mode on for the call).
void keyWorld(INode* node, TimeValue t, Matrix3 world) {
    // Animate mode is switched off again only if this call switched it on, so a caller already
    // animating stays so.
    bool wasAnimating = Animating() != 0;
    if (!wasAnimating) AnimateOn();
    node->SetNodeTM(t, world);
    if (!wasAnimating) AnimateOff();
}

Matrix3 parentWorld(INode* node, TimeValue t) {
    INode* p = node->GetParentNode();
    // Nodes at the top have no parent transform to add, so the identity stands in for it.
    if (!p || p->IsRootNode()) return Matrix3();
    return p->GetNodeTM(t);
}

INode* makeNode(Interface& ip, Object* obj, const std::string& wanted, const char* fallback) {
    INode* node = ip.CreateObjectNode(obj);
    // The name given can differ from the one wanted when another node already has it, so callers
    // read it back with GetName.
    TSTR name = wanted.empty() ? TSTR(fallback) : TSTR(wanted);
    if (ip.GetINodeByName(name.c_str()) && ip.GetINodeByName(name.c_str()) != node)
        ip.MakeNameUnique(name);
    node->SetName(name.c_str());
    return node;
}

std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// An animation whose keys run past its stated duration (some exporters give the duration as
// the last key's time minus one) gets the last key's time as its duration: the keys are fine,
// only the total is off.
void mendHarmlessQuirks(aiScene& as, std::vector<std::string>& warnings) {
    for (unsigned a = 0; a < as.mNumAnimations; ++a) {
        aiAnimation* anim = as.mAnimations[a];
        // This runs before validation, so null animations, channels and key arrays are stepped
        // over here.
        if (!anim) continue;
        double last = 0.0;
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* ch = anim->mChannels[c];
            if (!ch) continue;
            // Generic because the three kinds of key differ in type but all have mTime. Non-finite
            // times are ignored, or one infinite key would become the duration.
            auto lastOf = [&](auto* keys, unsigned n) {
                for (unsigned i = 0; keys && i < n; ++i)
                    if (std::isfinite(keys[i].mTime)) last = std::max(last, keys[i].mTime);
            };
            lastOf(ch->mPositionKeys, ch->mNumPositionKeys);
            lastOf(ch->mRotationKeys, ch->mNumRotationKeys);
            lastOf(ch->mScalingKeys, ch->mNumScalingKeys);
        }
        // Keys up to 30 with a duration of 29 make it 30. A duration longer than the keys is left
        // alone.
        if (std::isfinite(anim->mDuration) && last > anim->mDuration) {
            std::string name = anim->mName.length ? anim->mName.C_Str() : std::to_string(a);
            warnings.push_back("animation '" + name + "': its keys run to " + shortNumber(last) +
                               " ticks, past its duration of " + shortNumber(anim->mDuration) +
                               "; the duration is taken as " + shortNumber(last));
            anim->mDuration = last;
        }
    }
}

} // namespace

// Rounds down where lastFrame rounds up, so the whole frames enclose every key. At 160 ticks per
// frame, keys from 200 to 500 give frames 1 to 4. The division is done in double because an
// integer one would round negative times towards zero.
int ImportedScene::firstFrame() const {
    if (!animated) return 0;
    int tpf = GetTicksPerFrame();
    return int(std::floor(double(animStart) / tpf));
}

int ImportedScene::lastFrame() const {
    if (!animated) return 0;
    int tpf = GetTicksPerFrame();
    return int(std::ceil(double(animEnd) / tpf));
}

// Finds joints by host node, giving -1 for nodes that are not joints. Joints are only appended, so
// an index stays valid as the list grows.
int ImportedScene::jointIndex(const INode* node) const {
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].node == node) return int(i);
    return -1;
}

// Reads and checks the file, gathers the joints, builds the host nodes, ties joints to meshes and
// keys the first animation, in that order. The refusals thrown here all come before the first host
// node is made. The assimp scene dies with the local importer, so what the result keeps must be
// copied values or host nodes.
ImportedScene importAsset(Interface& ip, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw AppError("'" + path + "' does not exist");
    if (!S_ISREG(st.st_mode)) throw AppError("'" + path + "' is not a file");

    Assimp::Importer importer;
    // FBX pivots would otherwise come as extra "$AssimpFbx$" nodes between the joints.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Works with aiProcess_SortByPType below: that step splits meshes by primitive type and drops
    // the types named here.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Read without post-processing, mend what real exporters commonly get slightly wrong while
    // the data stays usable, then run assimp's validation (it goes first) and the other steps:
    // a file that is still broken is refused with the validator's reason.
    ImportedScene scene;
    scene.path = path;
    const aiScene* as = importer.ReadFile(path, 0);
    if (as) {
        // The scene belongs to the importer, which hands it out as const. Mending it in place is
        // what lets ApplyPostProcessing see the corrected durations.
        mendHarmlessQuirks(const_cast<aiScene&>(*as), scene.warnings);
        as = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                          aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    }
    // Failed reading and failed validation both give a null scene, so one test covers them.
    if (!as || !as->mRootNode) {
        std::string why = oneLine(importer.GetErrorString());
        throw AppError("'" + path + "' cannot be read" + (why.empty() ? "" : ": " + why));
    }

    // Joints: every node a bone names, then every node between two joints.
    std::set<const aiNode*> jointSet;
    std::map<const aiNode*, std::pair<const aiBone*, const aiNode*>>
        bindOf;                       // joint -> bone, mesh node
    std::vector<const aiNode*> order; // pre-order
    {
        std::vector<const aiNode*> stack{as->mRootNode};
        while (!stack.empty()) {
            const aiNode* n = stack.back();
            stack.pop_back();
            order.push_back(n);
            // Children are pushed last to first so that they pop in file order. A parent enters
            // order before its children, and the node, joint and animation loops below depend on
            // that.
            for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
        }
    }
    for (const aiNode* n : order)
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = as->mMeshes[n->mMeshes[k]];
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                // Bones are tied to nodes by name alone; a bone whose name matches no node is left
                // out.
                const aiNode* j = as->mRootNode->FindNode(m->mBones[b]->mName);
                if (!j) continue;
                jointSet.insert(j);
                // emplace keeps the first entry, so a joint shared by several meshes takes its
                // offset matrix from the first of them in pre-order.
                bindOf.emplace(j, std::make_pair(m->mBones[b], n));
            }
        }
    // Loops over a copy, since jointSet grows inside. For hip, helper, knee with bones on hip and
    // knee, the climb from knee collects helper, meets hip and adds helper. If no joint lies
    // above, the collected nodes are dropped.
    for (const aiNode* j : std::vector<const aiNode*>(jointSet.begin(), jointSet.end())) {
        std::vector<const aiNode*> path;
        for (const aiNode* p = j->mParent; p; p = p->mParent) {
            if (jointSet.count(p)) {
                jointSet.insert(path.begin(), path.end());
                break;
            }
            path.push_back(p);
        }
    }

    // Where a skinned mesh stands in the bind pose. glTF and Collada define skinned vertices
    // by the joints alone (the mesh node's own transform does not count): glTF's are in the
    // world, Collada's in the space of the scene's root (which carries assimp's change of up
    // axis). assimp's other formats give bone offsets from the mesh node's space.
    const bool gltf = hasExtension(path, {".gltf", ".glb"});
    const bool collada = hasExtension(path, {".dae"});
    auto skinnedMeshWorld = [&](const aiNode* n) {
        if (gltf) return Matrix3();
        if (collada) return toHost(as->mRootNode->mTransformation);
        return toHost(globalTransform(n));
    };
    auto skinnedNode = [&](const aiNode* n) {
        // One mesh with bones makes the whole node skinned, because its meshes are merged into one
        // object below.
        for (unsigned k = 0; k < n->mNumMeshes; ++k)
            if (as->mMeshes[n->mMeshes[k]]->mNumBones > 0) return true;
        return false;
    };

    // Nodes, parents first.
    std::map<const aiNode*, INode*> hostOf;
    std::map<const aiNode*, size_t> meshIndexOf;
    // The root is left out only when nothing is lost by it: no mesh, no transform and no joint. It
    // then has no entry in hostOf, so its children stay at the top of the host scene.
    const aiNode* skipped = nullptr;
    if (as->mRootNode->mNumMeshes == 0 && isIdentity(as->mRootNode->mTransformation) &&
        !jointSet.count(as->mRootNode))
        skipped = as->mRootNode;
    for (const aiNode* n : order) {
        if (n == skipped) continue;
        const std::string srcName = n->mName.C_Str();
        INode* node = nullptr;
        if (n->mNumMeshes > 0) {
            TriObject* tri = CreateNewTriObject();
            Mesh& mesh = tri->GetMesh();
            // All meshes of a node go into one host mesh, so the totals are counted before the
            // arrays are sized.
            int nv = 0, nf = 0;
            for (unsigned k = 0; k < n->mNumMeshes; ++k) {
                const aiMesh* m = as->mMeshes[n->mMeshes[k]];
                nv += int(m->mNumVertices);
                for (unsigned f = 0; f < m->mNumFaces; ++f) nf += m->mFaces[f].mNumIndices == 3;
            }
            mesh.setNumVerts(nv);
            mesh.setNumFaces(nf);
            int vi = 0, fi = 0;
            for (unsigned k = 0; k < n->mNumMeshes; ++k) {
                const aiMesh* m = as->mMeshes[n->mMeshes[k]];
                // Face indices count from the start of their own mesh: if 100 vertices came
                // before, index 2 becomes 102.
                const int base = vi;
                for (unsigned v = 0; v < m->mNumVertices; ++v, ++vi) {
                    const aiVector3D& p = m->mVertices[v];
                    mesh.setVert(vi, p.x, p.y, p.z);
                }
                for (unsigned f = 0; f < m->mNumFaces; ++f) {
                    const aiFace& face = m->mFaces[f];
                    // Must skip the same faces as the count above, or fi would run past the faces
                    // allotted.
                    if (face.mNumIndices != 3) continue;
                    Face& hf = mesh.faces[fi++];
                    hf.setVerts(base + int(face.mIndices[0]), base + int(face.mIndices[1]),
                                base + int(face.mIndices[2]));
                    hf.setMatID(MtlID(m->mMaterialIndex));
                    // One group for all faces makes the whole mesh shade smoothly.
                    hf.setSmGroup(1);
                    hf.setEdgeVisFlags(1, 1, 1);
                }
            }
            mesh.InvalidateGeomCache();
            node = makeNode(ip, tri, srcName, "Mesh");
            ImportedMesh im;
            im.node = node;
            im.name = node->GetName();
            im.vertexCount = nv;
            im.faceCount = nf;
            // An index is kept rather than a pointer, because scene.meshes may move its elements
            // as it grows.
            meshIndexOf[n] = scene.meshes.size();
            scene.meshes.push_back(im);
        } else if (jointSet.count(n)) {
            node = makeNode(ip, new BoneObject(), srcName, "Bone");
        } else {
            node = makeNode(ip, new DummyObject(), srcName, "Dummy");
        }
        hostOf[n] = node;
        scene.nodes.push_back(node);
        if (skinnedNode(n)) {
            // The skin alone moves a skinned mesh: its node stays at the top, unanimated,
            // where the skeleton's bind pose places the mesh.
            Matrix3 world = skinnedMeshWorld(n);
            node->SetNodeTM(0, world);
        } else {
            // Attached before the transform is worked out, because parentWorld reads the host
            // parent. That parent was placed earlier in this loop.
            if (n->mParent && hostOf.count(n->mParent)) hostOf[n->mParent]->AttachChild(node, 0);
            Matrix3 world = toHost(n->mTransformation) * parentWorld(node, 0);
            node->SetNodeTM(0, world);
        }

        // A joint node that carries a mesh became a mesh object above and gets no entry in
        // scene.joints.
        if (jointSet.count(n) && n->mNumMeshes == 0) {
            ImportedJoint j;
            j.node = node;
            j.name = node->GetName();
            j.sourceName = srcName;
            for (const aiNode* p = n->mParent; p; p = p->mParent)
                if (hostOf.count(p)) {
                    // Parents come first in order, so a parent joint is already in the list and
                    // has a lower index than its child. An ancestor that is no joint gives -1.
                    j.parent = scene.jointIndex(hostOf[p]);
                    break;
                }
            if (j.parent >= 0 && scene.joints[size_t(j.parent)].node != node->GetParentNode())
                j.parent = -1;
            auto b = bindOf.find(n);
            // Nodes that are joints only because they lie between two others have no offset
            // matrix; keyBindPose derives their bind pose from the parent.
            if (b != bindOf.end()) {
                j.hasInverseBind = true;
                j.inverseBind = toHost(b->second.first->mOffsetMatrix);
                // bindMesh is set below, once every mesh exists.
            }
            scene.joints.push_back(j);
        }
    }
    // Which joints weight which mesh, and the mesh each inverse bind matrix belongs to.
    for (const aiNode* n : order) {
        auto mi = meshIndexOf.find(n);
        if (mi == meshIndexOf.end()) continue;
        ImportedMesh& im = scene.meshes[mi->second];
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* m = as->mMeshes[n->mMeshes[k]];
            for (unsigned b = 0; b < m->mNumBones; ++b) {
                const aiNode* jn = as->mRootNode->FindNode(m->mBones[b]->mName);
                if (!jn || !hostOf.count(jn)) continue;
                int ji = scene.jointIndex(hostOf[jn]);
                if (ji < 0) continue;
                // Several meshes of one node can name the same joint, which is listed once.
                if (std::find(im.joints.begin(), im.joints.end(), ji) == im.joints.end())
                    im.joints.push_back(ji);
                ImportedJoint& joint = scene.joints[size_t(ji)];
                // Only the mesh whose bone supplied the offset matrix counts, since the matrix
                // starts from that mesh's space.
                if (bindOf[jn].second == n) joint.bindMesh = int(mi->second);
                // The first mesh in which the joint leads at some vertex supplies the centre;
                // later ones are tried only while none has.
                if (joint.weightMesh >= 0) continue;
                // Vertices this joint weights most.
                std::vector<float> best(m->mNumVertices, 0.0f);
                // best holds each vertex's largest weight over all bones of the mesh. With weights
                // 0.3 and 0.7 the vertex counts for the second joint alone; at 0.5 and 0.5 it
                // counts for both.
                for (unsigned o = 0; o < m->mNumBones; ++o)
                    for (unsigned w = 0; w < m->mBones[o]->mNumWeights; ++w) {
                        const aiVertexWeight& vw = m->mBones[o]->mWeights[w];
                        if (vw.mVertexId < m->mNumVertices)
                            best[vw.mVertexId] = std::max(best[vw.mVertexId], vw.mWeight);
                    }
                Point3 sum(0, 0, 0);
                int count = 0;
                const aiBone* bone = m->mBones[b];
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVertexWeight& vw = bone->mWeights[w];
                    if (vw.mVertexId >= m->mNumVertices || vw.mWeight <= 0.0f ||
                        vw.mWeight < best[vw.mVertexId])
                        continue;
                    const aiVector3D& p = m->mVertices[vw.mVertexId];
                    sum += Point3(p.x, p.y, p.z);
                    ++count;
                }
                if (count > 0) {
                    // The centre stays in the mesh's own space; keyBindPose takes it to the world
                    // through the mesh node.
                    joint.weightMesh = int(mi->second);
                    joint.weightedCentre = sum / float(count);
                }
            }
        }
    }

    // The first animation.
    scene.animationCount = int(as->mNumAnimations);
    if (as->mNumAnimations > 0) {
        const aiAnimation* anim = as->mAnimations[0];
        scene.animationName = anim->mName.C_Str();
        // Files may leave the rate at 0, and 25 ticks per second is used then.
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
        std::map<const aiNode*, const aiNodeAnim*> channelOf;
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            // Channels for unknown nodes or for the root left out above are dropped, and the first
            // channel for a node wins.
            const aiNode* n = as->mRootNode->FindNode(anim->mChannels[c]->mNodeName);
            // A skinned mesh is moved by its skin alone.
            if (n && hostOf.count(n) && !skinnedNode(n)) channelOf.emplace(n, anim->mChannels[c]);
        }
        bool any = false;
        // Parents must have all their keys before a child is keyed, because each world key is
        // built on the parent's transform at that time.
        for (const aiNode* n : order) {
            auto it = channelOf.find(n);
            if (it == channelOf.end()) continue;
            const aiNodeAnim* ch = it->second;
            std::set<TimeValue> times;
            // The three kinds of key share one set, so equal times merge. At 25 ticks per second
            // and 4800 host ticks per second, a key at tick 50 lands on 9600.
            auto addTimes = [&](auto* keys, unsigned count) {
                for (unsigned i = 0; i < count; ++i)
                    times.insert(TimeValue(std::lround(keys[i].mTime / tps * TIME_TICKSPERSEC)));
            };
            addTimes(ch->mPositionKeys, ch->mNumPositionKeys);
            addTimes(ch->mRotationKeys, ch->mNumRotationKeys);
            addTimes(ch->mScalingKeys, ch->mNumScalingKeys);
            if (times.empty()) continue;
            Sampler s{ch, {}, {}, {}};
            // Kinds of key the channel lacks fall back to these parts of the node's own transform.
            n->mTransformation.Decompose(s.restScale, s.restRot, s.restPos);
            INode* node = hostOf[n];
            for (TimeValue t : times) {
                // The host time is turned back into the file's ticks before sampling. Every kind
                // is sampled at each time of the set, which gives one complete transform per key.
                Matrix3 local = toHost(s.local(double(t) * tps / TIME_TICKSPERSEC));
                keyWorld(node, t, local * parentWorld(node, t));
            }
            // The first animated node sets both ends outright; later ones can only widen the
            // range.
            if (!any || *times.begin() < scene.animStart) scene.animStart = *times.begin();
            if (!any || *times.rbegin() > scene.animEnd) scene.animEnd = *times.rbegin();
            any = true;
        }
        scene.animated = any;
        if (any)
            ip.SetAnimRange(Interval(scene.firstFrame() * GetTicksPerFrame(),
                                     scene.lastFrame() * GetTicksPerFrame()));
    }
    return scene;
}

// Works in two passes: first each joint gets a key at the start and one at bindTime, then leaf
// joints get tips placed from the finished bind pose. It needs the joints in importAsset's order,
// parents first.
void keyBindPose(Interface& ip, ImportedScene& scene, TimeValue bindTime) {
    // The first frame holds the first keys (its time can lie before them when the keys are
    // not on frames): keyed as such, it is not drawn towards the bind key.
    const TimeValue start = scene.firstFrame() * GetTicksPerFrame();
    // Taken before tips are added, so neither loop visits them.
    const size_t count = scene.joints.size();
    for (size_t i = 0; i < count; ++i) {
        ImportedJoint& j = scene.joints[i];
        // Read and keyed before the bind key is set, or that key could already have bent the pose
        // found here.
        keyWorld(j.node, start, j.node->GetNodeTM(start));
        Matrix3 world;
        if (j.hasInverseBind) {
            Matrix3 meshWorld;
            if (j.bindMesh >= 0)
                meshWorld = scene.meshes[size_t(j.bindMesh)].node->GetNodeTM(bindTime);
            // inverseBind takes mesh space to joint space, so its inverse followed by the mesh's
            // world transform is the joint's world transform. With the mesh at the origin, an
            // offset of (0, -5, 0) puts the joint at (0, 5, 0).
            world = Inverse(j.inverseBind) * meshWorld;
        } else {
            // Without an offset matrix the joint keeps its local pose of the first frame under its
            // parent's bind pose, which an earlier turn of this loop has keyed.
            world = j.node->GetLocalTM(start) * parentWorld(j.node, bindTime);
        }
        keyWorld(j.node, bindTime, world);
    }
    // Tips at the ends of leaf joints, one link further along.
    for (size_t i = 0; i < count; ++i) {
        ImportedJoint& leaf = scene.joints[i];
        if (leaf.parent < 0) continue;
        bool hasChild = false;
        for (size_t k = 0; k < count && !hasChild; ++k) hasChild = scene.joints[k].parent == int(i);
        if (hasChild) continue;
        Matrix3 leafWorld = leaf.node->GetNodeTM(bindTime);
        Point3 a = scene.joints[size_t(leaf.parent)].node->GetNodeTM(bindTime).GetTrans();
        Point3 b = leafWorld.GetTrans();
        // A leaf lying on its parent gives no direction to extend, so it gets no tip.
        if ((b - a).LengthSquared() < 1e-12f) continue;
        INode* tip = makeNode(ip, new BoneObject(), leaf.name + "_tip", "Bone");
        leaf.node->AttachChild(tip, 0);
        // By default the tip repeats the last link: parent at height 0 and leaf at 4 put it at 8.
        Point3 end = b + (b - a);
        if (leaf.weightMesh >= 0) {
            Point3 centre = leaf.weightedCentre *
                            scene.meshes[size_t(leaf.weightMesh)].node->GetNodeTM(bindTime);
            // With a weighted centre at height 5 the tip goes to 6 instead, so the centre lies
            // halfway along the last link.
            if ((centre - b).LengthSquared() > 1e-12f) end = b + (centre - b) * 2.0f;
        }
        // Only the position changes; the tip keeps the leaf's orientation.
        Matrix3 tipWorld = leafWorld;
        tipWorld.SetTrans(end);
        tip->SetNodeTM(bindTime, tipWorld); // no keys: it rides on the leaf at every time
        ImportedJoint tj;
        tj.node = tip;
        tj.name = tip->GetName();
        tj.parent = int(i);
        tj.tip = true;
        // This may move the joints in memory, so the reference leaf must not be used after it.
        scene.joints.push_back(tj);
        scene.nodes.push_back(tip);
    }
}

// A bone needs a parent to start from, so joints without one are refused, as are indices out of
// range.
bool canBeBone(const ImportedScene& scene, int joint) {
    return joint >= 0 && size_t(joint) < scene.joints.size() &&
           scene.joints[size_t(joint)].parent >= 0;
}

// A joint qualifies when it or its parent weights the mesh. In the chain 0, 1, 2 with weights on 1
// alone, the result is 1 and 2. Once keyBindPose has run, a weighted leaf's tip is found the same
// way.
std::vector<int> boneCandidates(const ImportedScene& scene, const ImportedMesh& mesh) {
    std::vector<int> out;
    auto weights = [&](int j) {
        return j >= 0 && std::find(mesh.joints.begin(), mesh.joints.end(), j) != mesh.joints.end();
    };
    for (int j = 0; j < int(scene.joints.size()); ++j)
        if (canBeBone(scene, j) && (weights(j) || weights(scene.joints[size_t(j)].parent)))
            out.push_back(j);
    return out;
}

} // namespace tendral

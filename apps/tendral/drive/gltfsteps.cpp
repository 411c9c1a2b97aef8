#include "gltfsteps.h"

#include "demoscene.h"
#include "objfile.h"
#include "outputs.h"

#include "host/hostuser.h"
#include "skincontract/contract.h"
#include "skinres/resource.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tendral {

namespace {

// The skin's property interface, as a program in the host calls it: a 340-byte record whose
// first two words are the arguments.
using QueryRecord = skincontract::SkinQueryRecord;
constexpr ULONG PROP_BONE_COUNT = skincontract::SKINPROP_BONE_COUNT;
constexpr ULONG PROP_INFLUENCE_TABLE = skincontract::SKINPROP_INFLUENCE_TABLE;
constexpr ULONG PROP_BONE_BOX = skincontract::SKINPROP_BONE_BOX;
constexpr int32_t PROP_BIND_TIME = skincontract::SKINPROP_BIND_TIME;

// The skin's default "Tolerance, %" (1), which the program never changes: the deformation skips
// weights at or below it.
constexpr float WEIGHT_THRESHOLD = 0.01f;
constexpr int MAX_JOINTS = 4;
const char* const UNWEIGHTED_JOINT = "tendral_unweighted";

// The skin's weight table (rows of bone weights per vertex), read through the interface.
struct Weights {
    int bones = 0;
    int vertices = 0;
    const float* rows = nullptr;
    const float* row(int v) const { return rows + size_t(v) * size_t(bones); }
};

Weights readWeights(Modifier* mod, const std::string& mesh) {
    QueryRecord r{};
    if (mod->SetProperty(PROP_INFLUENCE_TABLE, &r) != 1)
        throw AppError("the skin of '" + mesh + "' gives no weights");
    const void* address = nullptr;
    std::memcpy(&address, &r, sizeof address);
    const auto* header = static_cast<const int32_t*>(address);
    Weights w;
    w.bones = header[0];
    w.vertices = header[1];
    w.rows = reinterpret_cast<const float*>(header + 2);
    if (w.bones != mod->SetProperty(PROP_BONE_COUNT, nullptr))
        throw AppError("the weights of the skin of '" + mesh + "' do not fit its bones");
    return w;
}

int verticesOverFour(const Weights& w) {
    int n = 0;
    for (int v = 0; v < w.vertices; ++v) {
        const float* row = w.row(v);
        int k = 0;
        for (int b = 0; b < w.bones; ++b) k += row[b] > 0.0f;
        n += k > MAX_JOINTS;
    }
    return n;
}

gltf::Affine fromMatrix3(const Matrix3& m) {
    gltf::Affine a = gltf::identity();
    for (int r = 0; r < 4; ++r) {
        const Point3 p = m.GetRow(r);
        a[size_t(r * 4)] = p.x;
        a[size_t(r * 4 + 1)] = p.y;
        a[size_t(r * 4 + 2)] = p.z;
    }
    return a;
}

struct Box {
    gltf::Affine frame; // unit axes and centre
    float half[3];
};

Box boneBox(Modifier* mod, int bone, int32_t time, const std::string& mesh) {
    QueryRecord r{};
    r.first = time;
    r.second = bone;
    if (mod->SetProperty(PROP_BONE_BOX, &r) != 1)
        throw AppError("the skin of '" + mesh + "' gives no box for bone " + std::to_string(bone));
    Box b;
    b.frame = gltf::identity();
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k) b.frame[size_t(row * 4 + k)] = r.boxMatrix[row * 3 + k];
    for (int k = 0; k < 3; ++k) b.half[k] = r.boxHalfSize[k];
    return b;
}

// The joint's world transform at a time: the box frame with its axes stretched as the box
// grew since binding.
gltf::Affine jointWorld(const Box& now, const Box& bind) {
    gltf::Affine a = now.frame;
    for (int c = 0; c < 3; ++c) {
        const double s = bind.half[c] > 0 ? double(now.half[c]) / double(bind.half[c]) : 1.0;
        for (int r = 0; r < 3; ++r) a[size_t(c * 4 + r)] *= s;
    }
    return a;
}

bool carriesQuivra(INode* node) {
    Object* obj = node ? node->GetObjectRef() : nullptr;
    auto* stack = obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID
                      ? static_cast<IDerivedObject*>(obj)
                      : nullptr;
    for (int i = 0; stack && i < stack->NumModifiers(); ++i)
        if (stack->GetModifier(i)->ClassID() == QUIVRA_CLASS_ID) return true;
    return false;
}

bool jiggleOn(Modifier* mod, TimeValue t) {
    auto* pb = mod->NumSubs() > 0 ? dynamic_cast<IParamBlock*>(mod->SubAnim(0)) : nullptr;
    if (!pb) return false;
    return pb->GetInt(0, t) != 0 || pb->GetInt(1, t) != 0; // "Inertia", "Oscillation"
}

} // namespace

int limitBonesToFour(Interface& ip, INode* mesh) {
    const std::string name = mesh->GetName();
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + name + "' has no \"Tendral 2 WSM\"");
    const int over = verticesOverFour(readWeights(mod, name));
    if (over == 0) return 0;
    ip.SelectNode(mesh, 1);
    StepUser person;
    std::string why;
    {
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND main = findRollup(ip, "Tendral 2", IDC_VERTEX_LEVEL);
        if (!main || !person::click(main, IDC_VERTEX_LEVEL))
            throw AppError("cannot switch to the Vertex level of the skin of '" + name + "'");
        HWND vertices = findRollup(ip, "Vertices", IDC_EFFECTS);
        if (!vertices)
            throw AppError("the panel of the skin of '" + name +
                           "' shows no \"Effects\" at the Vertex level");
        BatchUser& batch = person.batch();
        const int boxesBefore = batch.messageBoxCount();
        bool shown = false;
        batch.queueMenuChoice("Bones Limit");
        batch.queueDialog(IDD_BONES_LIMIT)
            .run([&](HWND) { shown = true; })
            .type(IDC_LIMIT_EDIT, std::to_string(MAX_JOINTS))
            .click(IDOK);
        if (!person::click(vertices, IDC_EFFECTS))
            why = "cannot press \"Effects\": " + person::lastError();
        else if (!shown)
            why = "its dialog did not open" + (person.said().empty() ? "" : ": " + person.said());
        else if (batch.messageBoxCount() != boxesBefore || !person.said().empty())
            why = person.said();
    }
    ip.ClearNodeSelection(FALSE);
    if (!why.empty())
        throw AppError("\"Bones Limit\" on the skin of '" + name + "' failed: " + why);
    const int left = verticesOverFour(readWeights(mod, name));
    if (left != 0)
        throw AppError("\"Bones Limit\" 4 on the skin of '" + name + "' left " +
                       std::to_string(left) + " vertices with more than four bones");
    return over;
}

namespace {

// A skin of the glTF file: one per bone list (meshes bound to the same bones share it).
struct SkinOf {
    std::vector<INode*> bones;
    Modifier* mod = nullptr; // the first mesh's: it gives the boxes
    std::string mesh;
    int index = -1;
};

// The frames' times in ticks; the scene's sample times in seconds, moved up to start at 0 or
// later as glTF wants.
std::vector<TimeValue> sampleTimes(const FrameRange& frames, gltf::Scene& scene) {
    const int tpf = GetTicksPerFrame();
    std::vector<TimeValue> times;
    for (int f = frames.from; f <= frames.to; f += frames.step) {
        times.push_back(f * tpf);
        scene.sampleTimes.push_back(double(f) * tpf / 4800.0);
    }
    if (!scene.sampleTimes.empty() && scene.sampleTimes[0] < 0) {
        const double shift = -scene.sampleTimes[0];
        for (double& t : scene.sampleTimes) t += shift;
    }
    return times;
}

// Skins, one per bone list; skinOfTarget gets each target's skin.
std::vector<SkinOf> collectSkins(const std::vector<SkinTarget>& targets, TimeValue bindTime,
                                 std::vector<int>& skinOfTarget, GltfSummary& summary) {
    std::vector<SkinOf> skins;
    for (const SkinTarget& t : targets) {
        Modifier* mod = findSkinModifier(t.mesh);
        if (!mod) throw AppError(std::string("'") + t.mesh->GetName() + "' has no skin");
        const std::vector<INode*> bones = bonesOf(mod);
        int k = -1;
        for (size_t i = 0; i < skins.size(); ++i)
            if (skins[i].bones == bones) k = int(i);
        if (k < 0) {
            skins.push_back({bones, mod, t.mesh->GetName(), int(skins.size())});
            k = int(skins.size()) - 1;
        }
        skinOfTarget.push_back(k);
        if (jiggleOn(mod, bindTime))
            for (INode* b : bones)
                summary.jiggleLeftOut = summary.jiggleLeftOut || carriesQuivra(b);
    }
    return skins;
}

// Nodes: the bones and their ancestors, parents first; a bone moves as its box, any other node
// as its transform. Then each skin's joints.
void addSkinNodes(const std::vector<SkinOf>& skins, const std::vector<TimeValue>& times,
                  TimeValue bindTime, gltf::Scene& scene) {
    std::map<INode*, int> nodeIndex;
    std::map<INode*, std::pair<Modifier*, int>> boneOf; // node -> skin modifier, bone index
    for (const SkinOf& s : skins)
        for (size_t b = 0; b < s.bones.size(); ++b)
            boneOf.emplace(s.bones[b], std::make_pair(s.mod, int(b)));
    auto addOne = [&](INode* n, int parentIndex) {
        gltf::Node g;
        g.name = n->GetName();
        g.parent = parentIndex;
        auto bone = boneOf.find(n);
        if (bone != boneOf.end()) {
            Modifier* mod = bone->second.first;
            const int b = bone->second.second;
            const Box bind = boneBox(mod, b, PROP_BIND_TIME, g.name);
            g.bindWorld = jointWorld(bind, bind);
            for (TimeValue t : times)
                g.sampledWorld.push_back(jointWorld(boneBox(mod, b, t, g.name), bind));
        } else {
            g.bindWorld = fromMatrix3(n->GetNodeTM(bindTime));
            for (TimeValue t : times) g.sampledWorld.push_back(fromMatrix3(n->GetNodeTM(t)));
        }
        scene.nodes.push_back(std::move(g));
        return nodeIndex[n] = int(scene.nodes.size()) - 1;
    };
    // Up to the first ancestor added already (or the root), then down adding each: a loop, so
    // that no depth of nesting runs out of stack.
    auto add = [&](INode* n) {
        std::vector<INode*> chain;
        for (INode* p = n; p && !p->IsRootNode() && !nodeIndex.count(p); p = p->GetParentNode())
            chain.push_back(p);
        int index = nodeIndex.count(n) ? nodeIndex[n] : -1;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            INode* parent = (*it)->GetParentNode();
            index = addOne(*it, parent && !parent->IsRootNode() ? nodeIndex[parent] : -1);
        }
        return index;
    };
    for (const SkinOf& s : skins) {
        gltf::Skin g;
        g.name = s.mesh + " skin";
        for (INode* b : s.bones) g.joints.push_back(add(b));
        scene.skins.push_back(g);
    }
}

// The joint that holds a skin's unweighted vertices (made once a skin, in unweightedNodes). It
// hangs under the skin's top joint, since a skin's joints need one common root, and undoes that
// joint's motion, so that it never moves.
int stillJoint(gltf::Scene& scene, int skinIndex, std::map<int, int>& unweightedNodes) {
    auto found = unweightedNodes.find(skinIndex);
    if (found != unweightedNodes.end()) return found->second;
    const gltf::Skin& skin = scene.skins[size_t(skinIndex)];
    int top = skin.joints.empty() ? -1 : skin.joints[0];
    while (top >= 0 && scene.nodes[size_t(top)].parent >= 0) top = scene.nodes[size_t(top)].parent;
    gltf::Node still;
    still.name = UNWEIGHTED_JOINT;
    still.parent = top;
    if (top >= 0) still.sampledWorld.assign(scene.sampleTimes.size(), still.bindWorld);
    scene.nodes.push_back(still);
    return unweightedNodes[skinIndex] = int(scene.nodes.size()) - 1;
}

// The mesh of one target at the bind time with its four largest weights a vertex. A vertex the
// skin leaves unweighted is held by a joint that never moves (see stillJoint).
void addMesh(Interface& ip, INode* node, int skinIndex, TimeValue bindTime, gltf::Scene& scene,
             std::map<int, int>& unweightedNodes, GltfSummary& summary) {
    const std::string name = node->GetName();
    summary.limited += limitBonesToFour(ip, node);
    ObjMesh bind;
    std::string why;
    if (!evaluateWorldMesh(node, bindTime, bind, why)) throw AppError(why);
    const Weights w = readWeights(findSkinModifier(node), name);
    if (w.vertices != int(bind.verts.size()))
        throw AppError("the skin of '" + name + "' weights " + std::to_string(w.vertices) +
                       " vertices of " + std::to_string(bind.verts.size()));
    gltf::Mesh m;
    m.name = name;
    m.skin = skinIndex;
    for (const Point3& p : bind.verts) m.positions.insert(m.positions.end(), {p.x, p.y, p.z});
    for (const auto& f : bind.faces)
        for (int c : f) m.indices.push_back(uint32_t(c));
    m.weights.resize(size_t(w.vertices));
    gltf::Skin& skin = scene.skins[size_t(m.skin)];
    for (int v = 0; v < w.vertices; ++v) {
        gltf::VertexWeights& vw = m.weights[size_t(v)];
        if (gltf::fourLargestWeights(w.row(v), w.bones, WEIGHT_THRESHOLD, vw) > 0) continue;
        const int still = stillJoint(scene, skinIndex, unweightedNodes);
        auto at = std::find(skin.joints.begin(), skin.joints.end(), still);
        if (at == skin.joints.end()) {
            skin.joints.push_back(still);
            at = skin.joints.end() - 1;
        }
        vw.joints[0] = uint16_t(at - skin.joints.begin());
        vw.weights[0] = 1.0f;
    }
    summary.vertices += w.vertices;
    scene.meshes.push_back(std::move(m));
}

} // namespace

gltf::Scene buildGltfScene(Interface& ip, const std::vector<SkinTarget>& targets,
                           TimeValue bindTime, const FrameRange& frames, GltfSummary& summary) {
    summary = GltfSummary();
    gltf::Scene scene;
    scene.generator = "tendral";
    scene.animationName = "tendral";
    const std::vector<TimeValue> times = sampleTimes(frames, scene);
    std::vector<int> skinOfTarget;
    const std::vector<SkinOf> skins = collectSkins(targets, bindTime, skinOfTarget, summary);
    addSkinNodes(skins, times, bindTime, scene);
    summary.skins = int(scene.skins.size());
    for (const gltf::Skin& s : scene.skins) summary.joints += int(s.joints.size());
    std::map<int, int> unweightedNodes;
    for (size_t i = 0; i < targets.size(); ++i)
        addMesh(ip, targets[i].mesh, skinOfTarget[i], bindTime, scene, unweightedNodes, summary);
    summary.meshes = int(scene.meshes.size());
    return scene;
}

GltfSummary writeSkinnedGltf(Interface& ip, const std::vector<SkinTarget>& targets,
                             TimeValue bindTime, const FrameRange& frames,
                             const std::string& path) {
    GltfSummary summary;
    const gltf::Scene scene = buildGltfScene(ip, targets, bindTime, frames, summary);
    std::string bytes, why;
    if (!gltf::glbBytes(scene, bytes, why)) throw AppError("cannot write '" + path + "': " + why);
    if (!writeFileAtomically(path, bytes, why)) throw AppError(why);
    return summary;
}

std::string gltfReportLines(const std::string& name, const GltfSummary& s) {
    std::string r = "gltf: " + name + " (" + std::to_string(s.meshes) + " mesh" +
                    (s.meshes == 1 ? "" : "es") + ", " + std::to_string(s.skins) + " skin" +
                    (s.skins == 1 ? "" : "s") + ", " + std::to_string(s.joints) + " joints, " +
                    std::to_string(s.vertices) + " vertices)\n";
    if (s.limited > 0)
        r += "gltf: \"Bones Limit\" 4 applied to the skin: " + std::to_string(s.limited) +
             " vertices had more than four bones\n";
    if (s.jiggleLeftOut)
        r += "gltf: jiggle left out (inertia and oscillation move only the OBJ frames; the "
             "glTF skin follows the bones alone)\n";
    return r;
}

} // namespace tendral

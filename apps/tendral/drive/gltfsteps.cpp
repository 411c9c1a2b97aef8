#include "gltfsteps.h"

#include "demoscene.h"
#include "objfile.h"
#include "outputs.h"

#include "host/hostuser.h"
#include "skincontract/contract.h"
#include "skinres/resource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// The times the file samples, in ticks: the frames' range at `rate` a second (`onGrid`) and
// every key of the asset within it; the scene's sample times in seconds, moved up to start at 0
// or later as glTF wants.
std::vector<TimeValue> sampleTimes(const FrameRange& frames, const GltfAnimation& a,
                                   gltf::Scene& scene, std::vector<bool>& onGrid) {
    const int tpf = GetTicksPerFrame();
    const TimeValue from = frames.from * tpf, to = frames.to * tpf;
    std::set<TimeValue> grid{from, to};
    const double step = TIME_TICKSPERSEC / a.rate;
    for (int k = 1; from + k * step < to; ++k) grid.insert(from + TimeValue(std::lround(k * step)));
    std::set<TimeValue> all = grid;
    for (const auto& [node, keys] : a.keyTimes)
        for (TimeValue t : keys)
            if (t > from && t < to) all.insert(t);
    std::vector<TimeValue> times(all.begin(), all.end());
    for (TimeValue t : times) {
        onGrid.push_back(grid.count(t) > 0);
        scene.sampleTimes.push_back(double(t) / TIME_TICKSPERSEC);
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

// What moves a skin's bones in the file: a node of the scene that the boxes of some of its
// bones follow rigidly (their weights add up on it, each box's offset from it folding into its
// inverse bind matrix: box(t) box(bind)^-1 = node(t) node(bind)^-1), or a node of its own for a
// box that moves apart from every joint.
struct Column {
    INode* node = nullptr; // the scene's node; none: the box of `bone`, a node of its own
    int bone = -1;
    std::vector<gltf::Affine> boxWorld; // the box at every sample (own nodes)
    gltf::Affine boxBind = gltf::identity();
};

struct SkinColumns {
    std::vector<Column> columns;
    std::vector<int> ofBone; // column of each bone of the skin
};

gltf::Affine nodeWorld(INode* n, TimeValue t) {
    return fromMatrix3(n->GetNodeTM(t));
}

bool nearlyEqual(const gltf::Affine& a, const gltf::Affine& b) {
    for (size_t k = 0; k < 16; ++k)
        if (std::fabs(a[k] - b[k]) > 1e-4 * (1.0 + std::fabs(b[k]))) return false;
    return true;
}

// A node a bone's box may follow rigidly (its parent joint, or the bone itself), and whether it
// keeps the box's place on it (its offset at binding) at every sample.
struct Carrier {
    INode* node = nullptr;
    gltf::Affine offset = gltf::identity();
    bool follows = true;
};

// Each bone's column: the joint its box hangs from (its parent), else the bone's own node,
// whichever the box follows rigidly; else the box itself. Time by time over the bones, not bone
// by bone over the times, so that the host makes each node's world transform once a time.
SkinColumns skinColumns(const SkinOf& skin, const std::vector<TimeValue>& times,
                        TimeValue bindTime) {
    const size_t count = skin.bones.size();
    std::vector<Box> bind;
    std::vector<Column> columns(count);
    std::vector<std::array<Carrier, 2>> carriers(count);
    for (size_t b = 0; b < count; ++b) {
        bind.push_back(boneBox(skin.mod, int(b), PROP_BIND_TIME, skin.mesh));
        columns[b].bone = int(b);
        columns[b].boxBind = jointWorld(bind[b], bind[b]);
        INode* bone = skin.bones[b];
        INode* parent = bone->GetParentNode();
        carriers[b][0].node = parent && !parent->IsRootNode() ? parent : nullptr;
        carriers[b][1].node = bone;
        for (Carrier& c : carriers[b])
            if (c.node)
                c.offset =
                    gltf::multiply(gltf::inverse(nodeWorld(c.node, bindTime)), columns[b].boxBind);
    }
    for (size_t k = 0; k < times.size(); ++k)
        for (size_t b = 0; b < count; ++b) {
            Column& c = columns[b];
            c.boxWorld.push_back(
                jointWorld(boneBox(skin.mod, int(b), times[k], skin.mesh), bind[b]));
            for (Carrier& n : carriers[b])
                n.follows = n.follows && n.node &&
                            nearlyEqual(gltf::multiply(gltf::inverse(nodeWorld(n.node, times[k])),
                                                       c.boxWorld[k]),
                                        n.offset);
        }
    SkinColumns out;
    std::map<INode*, int> columnOf;
    for (size_t b = 0; b < count; ++b) {
        Column& c = columns[b];
        for (const Carrier& n : carriers[b])
            if (n.node && !c.node && n.follows) c.node = n.node;
        auto found = c.node ? columnOf.find(c.node) : columnOf.end();
        if (found != columnOf.end()) {
            out.ofBone.push_back(found->second);
            continue;
        }
        if (c.node) {
            c.boxWorld.clear();
            columnOf[c.node] = int(out.columns.size());
        }
        out.ofBone.push_back(int(out.columns.size()));
        out.columns.push_back(std::move(c));
    }
    return out;
}

// A row of bone weights summed per column (weights at or below the skin's tolerance count for
// nothing, as in the skin), and how many columns it uses.
int columnRow(const Weights& w, int v, const SkinColumns& cols, std::vector<float>& row) {
    row.assign(cols.columns.size(), 0.0f);
    const float* r = w.row(v);
    for (int b = 0; b < w.bones; ++b)
        if (r[b] > WEIGHT_THRESHOLD) row[size_t(cols.ofBone[size_t(b)])] += r[b];
    int used = 0;
    for (float x : row) used += x > 0.0f;
    return used;
}

// The file's nodes and skins: the scene's nodes the columns name and their ancestors, with their
// transforms; a column's own box under the node its bone hangs from, named after it. Nodes
// with keys of the asset keep the samples at those keys, others those on the rate's grid.
class NodeBuilder {
public:
    NodeBuilder(gltf::Scene& s, const std::vector<TimeValue>& t, const std::vector<bool>& grid,
                const GltfAnimation& a, TimeValue bind)
        : scene(s), times(t), onGrid(grid), animation(a), bindTime(bind) {}

    // Up to the first ancestor added already (or the root), then down adding each: a loop, so
    // that no depth of nesting runs out of stack.
    int add(INode* n) {
        std::vector<INode*> chain;
        for (INode* p = n; p && !p->IsRootNode() && !index.count(p); p = p->GetParentNode())
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) addOne(*it);
        return index.at(n);
    }

    // Named after its joint: the one a box bone hangs from, or the joint that is the bone.
    int addBox(const SkinOf& skin, const Column& c) {
        INode* bone = skin.bones[size_t(c.bone)];
        INode* parent = bone->GetParentNode();
        const bool under = parent && !parent->IsRootNode();
        Object* obj = bone->GetObjectRef();
        const bool boxBone = obj && obj->ClassID() == boxObjectClassID;
        gltf::Node g;
        g.parent = under ? add(parent) : -1;
        g.name = uniqueName(std::string(boxBone && under ? parent->GetName() : bone->GetName()) +
                            "_box");
        g.bindWorld = c.boxBind;
        g.sampledWorld = c.boxWorld;
        g.keep = keep(nullptr);
        return push(std::move(g), false);
    }
    int keyed = 0, sampled = 0; // nodes that move, by their own keys or on the grid
    const std::map<INode*, int>& written() const { return index; }

private:
    // Node n, its parent added already.
    void addOne(INode* n) {
        INode* parent = n->GetParentNode();
        gltf::Node g;
        g.parent = parent && !parent->IsRootNode() ? index.at(parent) : -1;
        g.name = n->GetName();
        g.bindWorld = nodeWorld(n, bindTime);
        for (TimeValue t : times) g.sampledWorld.push_back(nodeWorld(n, t));
        auto keys = animation.keyTimes.find(n);
        const bool own = keys != animation.keyTimes.end();
        g.keep = keep(own ? &keys->second : nullptr);
        index[n] = push(std::move(g), own);
    }
    std::vector<int> keep(const std::vector<TimeValue>* keys) {
        std::vector<int> out;
        for (size_t k = 0; k < times.size(); ++k)
            if (keys ? k == 0 || k + 1 == times.size() ||
                           std::binary_search(keys->begin(), keys->end(), times[k])
                     : bool(onGrid[k]))
                out.push_back(int(k));
        return out;
    }
    int push(gltf::Node g, bool ownKeys) {
        bool moves = false;
        for (const gltf::Affine& w : g.sampledWorld)
            moves = moves || !nearlyEqual(w, g.sampledWorld[0]);
        if (moves) ++(ownKeys ? keyed : sampled);
        scene.nodes.push_back(std::move(g));
        return int(scene.nodes.size()) - 1;
    }
    std::string uniqueName(const std::string& wanted) {
        // The names of the scene's nodes, those added since the last call too (also by others).
        for (; named < scene.nodes.size(); ++named) taken.insert(scene.nodes[named].name);
        std::string name = wanted;
        for (int k = 2; taken.count(name); ++k) name = wanted + "_" + std::to_string(k);
        return name;
    }
    gltf::Scene& scene;
    const std::vector<TimeValue>& times;
    const std::vector<bool>& onGrid;
    const GltfAnimation& animation;
    TimeValue bindTime;
    std::map<INode*, int> index;
    std::set<std::string> taken;
    size_t named = 0; // nodes of the scene whose names are in taken
};

// The joint that holds a skin's unweighted vertices (made once a skin, in unweightedNodes). It
// hangs under the skin's root, since a skin's joints need one common root, and undoes that
// joint's motion, so that it never moves.
int stillJoint(gltf::Scene& scene, int skinIndex, std::map<int, int>& unweightedNodes) {
    auto found = unweightedNodes.find(skinIndex);
    if (found != unweightedNodes.end()) return found->second;
    const gltf::Skin& skin = scene.skins[size_t(skinIndex)];
    gltf::Node still;
    still.name = UNWEIGHTED_JOINT;
    still.parent = skin.skeleton;
    if (still.parent >= 0) still.sampledWorld.assign(scene.sampleTimes.size(), still.bindWorld);
    scene.nodes.push_back(still);
    return unweightedNodes[skinIndex] = int(scene.nodes.size()) - 1;
}

// The material's index in the scene, added when no material there is the same.
int materialIndex(const SurfaceMaterial& s, gltf::Scene& scene) {
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const gltf::Material& m = scene.materials[i];
        if (m.name == s.name && m.image == s.image && (m.uri.empty() == s.texture.empty()))
            return int(i);
    }
    gltf::Material m;
    m.name = s.name;
    for (int k = 0; k < 4; ++k) m.baseColor[size_t(k)] = s.baseColor[size_t(k)];
    m.image = s.image;
    m.mimeType = s.mimeType;
    if (s.image.empty() && !s.texture.empty())
        m.uri = s.texture.substr(s.texture.find_last_of("/\\") + 1);
    scene.materials.push_back(m);
    return int(scene.materials.size()) - 1;
}

// The target's texture coordinates, colours and materials, its faces in runs of its parts (a
// face goes with the part of its first corner).
void addSurface(const SkinTarget& target, const ObjMesh& bind, gltf::Scene& scene, gltf::Mesh& m) {
    const MeshSurface* surface = target.surface.get();
    const size_t nv = bind.verts.size();
    if (surface) {
        for (const std::vector<float>& uv : surface->uvSets)
            if (uv.size() == nv * 2) m.texcoords.push_back(uv);
        if (surface->colors.size() == nv * 4) m.colors = surface->colors;
    }
    std::vector<std::vector<uint32_t>> runs(std::max<size_t>(target.parts.size(), 1));
    for (const auto& f : bind.faces) {
        size_t k = 0;
        while (k + 1 < target.parts.size() && f[0] >= target.parts[k + 1].first) ++k;
        for (int c : f) runs[k].push_back(uint32_t(c));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        gltf::Mesh::Part part;
        part.firstIndex = m.indices.size();
        part.indexCount = runs[k].size();
        if (surface && k < surface->materials.size())
            part.material = materialIndex(surface->materials[k], scene);
        m.indices.insert(m.indices.end(), runs[k].begin(), runs[k].end());
        m.parts.push_back(part);
    }
}

// The mesh of one target at the bind time with its four largest column weights a vertex (the
// joints are column numbers until the skin's joints are known). "Bones Limit" 4 goes first where
// a vertex would have more than four.
gltf::Mesh targetMesh(Interface& ip, const SkinTarget& target, int skinIndex,
                      const SkinColumns& cols, TimeValue bindTime, gltf::Scene& scene,
                      GltfSummary& summary) {
    INode* node = target.mesh;
    const std::string name = node->GetName();
    Modifier* mod = findSkinModifier(node);
    std::vector<float> row;
    Weights w = readWeights(mod, name);
    bool over = false;
    for (int v = 0; v < w.vertices && !over; ++v) over = columnRow(w, v, cols, row) > MAX_JOINTS;
    if (over) {
        summary.limited += limitBonesToFour(ip, node);
        w = readWeights(mod, name);
    }
    ObjMesh bind;
    std::string why;
    if (!evaluateWorldMesh(node, bindTime, bind, why)) throw AppError(why);
    if (w.vertices != int(bind.verts.size()))
        throw AppError("the skin of '" + name + "' weights " + std::to_string(w.vertices) +
                       " vertices of " + std::to_string(bind.verts.size()));
    gltf::Mesh m;
    // Named after the input's mesh when it holds one.
    m.name = target.parts.size() == 1 ? target.parts[0].name : name;
    m.skin = skinIndex;
    for (const Point3& p : bind.verts) m.positions.insert(m.positions.end(), {p.x, p.y, p.z});
    addSurface(target, bind, scene, m);
    m.weights.resize(size_t(w.vertices));
    for (int v = 0; v < w.vertices; ++v) {
        columnRow(w, v, cols, row);
        gltf::fourLargestWeights(row.data(), int(row.size()), 0.0f, m.weights[size_t(v)]);
    }
    summary.vertices += w.vertices;
    return m;
}

// A skin's joints: the nodes of the columns its meshes use and every node above them, parents
// first, under one root (the skeleton) when they have one; the meshes' joint numbers from
// columns to those joints.
void addSkin(const SkinOf& s, const SkinColumns& cols, std::vector<gltf::Mesh*> meshes,
             NodeBuilder& nodes, gltf::Scene& scene) {
    std::vector<bool> used(cols.columns.size(), false);
    for (const gltf::Mesh* m : meshes)
        for (const gltf::VertexWeights& vw : m->weights)
            for (int k = 0; k < MAX_JOINTS; ++k)
                if (vw.weights[size_t(k)] > 0.0f) used[vw.joints[size_t(k)]] = true;
    std::vector<int> nodeOf(cols.columns.size(), -1);
    std::set<int> joints;
    for (size_t c = 0; c < cols.columns.size(); ++c) {
        if (!used[c]) continue;
        const Column& col = cols.columns[c];
        nodeOf[c] = col.node ? nodes.add(col.node) : nodes.addBox(s, col);
        for (int n = nodeOf[c]; n >= 0; n = scene.nodes[size_t(n)].parent) joints.insert(n);
    }
    gltf::Skin g;
    g.name = s.mesh + " skin";
    g.joints.assign(joints.begin(), joints.end());
    std::set<int> roots;
    for (int j : g.joints)
        if (scene.nodes[size_t(j)].parent < 0) roots.insert(j);
    if (roots.size() == 1) g.skeleton = *roots.begin();
    for (gltf::Mesh* m : meshes)
        for (gltf::VertexWeights& vw : m->weights)
            for (int k = 0; k < MAX_JOINTS; ++k) {
                const int n = vw.weights[size_t(k)] > 0.0f ? nodeOf[vw.joints[size_t(k)]] : -1;
                vw.joints[size_t(k)] = uint16_t(
                    n < 0 ? 0 : std::find(g.joints.begin(), g.joints.end(), n) - g.joints.begin());
            }
    scene.skins.push_back(g);
}

// A vertex without weights (which the skin leaves where it is) goes to a joint that never
// moves.
void holdUnweighted(gltf::Scene& scene, std::map<int, int>& unweightedNodes) {
    for (gltf::Mesh& m : scene.meshes)
        for (gltf::VertexWeights& vw : m.weights) {
            if (vw.weights[0] > 0.0f) continue;
            const int still = stillJoint(scene, m.skin, unweightedNodes);
            std::vector<int>& joints = scene.skins[size_t(m.skin)].joints;
            auto at = std::find(joints.begin(), joints.end(), still);
            if (at == joints.end()) at = joints.insert(joints.end(), still);
            vw.joints[0] = uint16_t(at - joints.begin());
            vw.weights[0] = 1.0f;
        }
}

// The asset's other animations on the nodes written: their tracks, and each node they leave
// alone at the asset's own transform; times from 0.
void addOtherAnimations(const GltfAnimation& a, const std::map<INode*, int>& written,
                        gltf::Scene& scene) {
    for (const ImportedScene::OtherAnimation& other : a.otherAnimations) {
        gltf::KeyedAnimation k;
        k.name = other.name;
        std::set<INode*> tracked;
        double first = 0;
        for (const ImportedScene::Track& t : other.tracks) {
            auto it = written.find(t.node);
            if (it == written.end() || t.seconds.empty()) continue;
            gltf::KeyedAnimation::Track g;
            g.node = it->second;
            g.times = t.seconds;
            for (const Matrix3& m : t.local) g.local.push_back(fromMatrix3(m));
            first = std::min(first, g.times[0]);
            k.tracks.push_back(std::move(g));
            tracked.insert(t.node);
        }
        if (k.tracks.empty()) continue;
        for (gltf::KeyedAnimation::Track& g : k.tracks)
            for (double& t : g.times) t -= first;
        for (const auto& [node, at] : written) {
            auto rest = a.restLocal.find(node);
            if (!tracked.count(node) && rest != a.restLocal.end())
                k.tracks.push_back({at, {0.0}, {fromMatrix3(rest->second)}});
        }
        std::sort(k.tracks.begin(), k.tracks.end(),
                  [](const auto& x, const auto& y) { return x.node < y.node; });
        scene.moreAnimations.push_back(std::move(k));
    }
}

} // namespace

gltf::Scene buildGltfScene(Interface& ip, const std::vector<SkinTarget>& targets,
                           TimeValue bindTime, const FrameRange& frames,
                           const GltfAnimation& animation, GltfSummary& summary) {
    summary = GltfSummary();
    gltf::Scene scene;
    scene.generator = "tendral";
    scene.animationName = animation.name.empty() ? "animation" : animation.name;
    std::vector<bool> onGrid;
    const std::vector<TimeValue> times = sampleTimes(frames, animation, scene, onGrid);
    std::vector<int> skinOfTarget;
    const std::vector<SkinOf> skins = collectSkins(targets, bindTime, skinOfTarget, summary);
    std::vector<SkinColumns> columns;
    for (const SkinOf& s : skins) columns.push_back(skinColumns(s, times, bindTime));
    for (size_t i = 0; i < targets.size(); ++i) {
        const int k = skinOfTarget[i];
        scene.meshes.push_back(
            targetMesh(ip, targets[i], k, columns[size_t(k)], bindTime, scene, summary));
    }
    NodeBuilder nodes(scene, times, onGrid, animation, bindTime);
    for (size_t k = 0; k < skins.size(); ++k) {
        std::vector<gltf::Mesh*> meshes;
        for (size_t i = 0; i < targets.size(); ++i)
            if (skinOfTarget[i] == int(k)) meshes.push_back(&scene.meshes[i]);
        addSkin(skins[k], columns[k], meshes, nodes, scene);
    }
    addOtherAnimations(animation, nodes.written(), scene);
    std::map<int, int> unweightedNodes;
    holdUnweighted(scene, unweightedNodes);
    summary.skins = int(scene.skins.size());
    for (const gltf::Skin& s : scene.skins) summary.joints += int(s.joints.size());
    summary.meshes = int(scene.meshes.size());
    summary.keyedNodes = nodes.keyed;
    summary.sampledNodes = nodes.sampled;
    summary.animation = scene.animationName;
    summary.rate = animation.rate;
    summary.rateSays = animation.rateSays;
    for (const gltf::KeyedAnimation& k : scene.moreAnimations)
        summary.moreAnimations.push_back(k.name);
    return scene;
}

GltfSummary writeSkinnedGltf(Interface& ip, const std::vector<SkinTarget>& targets,
                             TimeValue bindTime, const FrameRange& frames,
                             const GltfAnimation& animation, const std::string& path) {
    GltfSummary summary;
    const gltf::Scene scene = buildGltfScene(ip, targets, bindTime, frames, animation, summary);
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
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", s.rate);
    r += "gltf: animation '" + s.animation + "': " + std::to_string(s.keyedNodes) +
         " joints at the asset's own keys, " + std::to_string(s.sampledNodes) +
         " nodes sampled at " + rate + " a second (" + s.rateSays + ")\n";
    for (const std::string& more : s.moreAnimations)
        r += "gltf: animation '" + more + "': the asset's own keys\n";
    if (s.limited > 0)
        r += "gltf: \"Bones Limit\" 4 applied to the skin: " + std::to_string(s.limited) +
             " vertices had more than four bones\n";
    if (s.jiggleLeftOut)
        r += "gltf: jiggle left out (inertia and oscillation move only the OBJ frames; the "
             "glTF skin follows the bones alone)\n";
    return r;
}

} // namespace tendral

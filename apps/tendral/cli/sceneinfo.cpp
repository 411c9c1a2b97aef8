/*
 * Walks a loaded scene and reports it as text: the indented node tree first, then the meshes, the
 * bones and the frames. A node's chain of derived objects is followed down to the base object,
 * which tells its kind, and also yields the modifiers on the way; the references of a skin
 * modifier tell its bones. When an ImportedScene is given, it supplies the weighting joints and
 * the frame range, which otherwise comes from the host. isSceneFile stands apart and looks only at
 * a file's first bytes.
 */
#include "sceneinfo.h"

#include "skinsteps.h"

#include "host/scenefile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace tendral {

namespace {

// Modifiers wrap a node's object in derived objects, so the class can only be judged after peeling
// these off; a bone with a modifier on it still counts as a bone.
bool isBoneObject(INode* n) {
    Object* o = n->GetObjectRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
        o = static_cast<IDerivedObject*>(o)->GetObjRef();
    return o && o->ClassID() == boneObjectClassID;
}

// Returns null when the node carries no object, which callers have to check. It starts from
// GetObjectRef, below the world-space modifiers that modifiersOf reaches through GetObjOrWSMRef.
Object* baseObject(INode* n) {
    Object* o = n->GetObjectRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
        o = static_cast<IDerivedObject*>(o)->GetObjRef();
    return o;
}

// The modifiers of a node, top of the world-space stack first.
std::vector<Modifier*> modifiersOf(INode* n) {
    std::vector<Modifier*> out;
    Object* o = n->GetObjOrWSMRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
        auto* d = static_cast<IDerivedObject*>(o);
        for (int i = 0; i < d->NumModifiers(); ++i) out.push_back(d->GetModifier(i));
        o = d->GetObjRef();
    }
    return out;
}

std::string kindOf(INode* n) {
    Object* o = baseObject(n);
    if (!o) return "no object";
    TSTR cls;
    o->GetClassName(cls);
    std::string s;
    if (o->ClassID() == triObjectClassID) {
        Mesh& m = static_cast<TriObject*>(o)->GetMesh();
        s = "mesh, " + std::to_string(m.getNumVerts()) + " vertices, " +
            std::to_string(m.getNumFaces()) + " faces";
    } else if (o->ClassID() == boneObjectClassID) {
        s = "bone";
    } else if (o->ClassID() == boxObjectClassID) {
        s = "box";
    } else if (o->ClassID() == dummyObjectClassID) {
        s = "dummy";
    } else {
        TSTR missing;
        // For a class the host has not loaded, IsMissingClassObject fills in the name of that
        // class, which is shown in quotes; otherwise the object's own class name is used.
        s = IsMissingClassObject(o, &missing) ? "\"" + missing + "\", not loaded" : cls;
    }
    // Modifiers are appended top of the stack first, so the text reads from the last one applied
    // down towards the base object.
    for (Modifier* m : modifiersOf(n)) {
        TSTR mc;
        if (IsMissingClassObject(m, &mc))
            mc += " (not loaded)";
        else
            m->GetClassName(mc);
        s += ", " + mc;
    }
    return s;
}

// The nodes under root, each indented under its parent; a loop, so that no nesting runs out of
// stack.
void tree(INode* root, std::string& out) {
    std::vector<std::pair<INode*, size_t>> todo; // node, depth
    // Pushed last to first, because the list is popped from its end: child 0 is then handled first
    // and the siblings keep their order.
    for (int i = root->NumberOfChildren(); i-- > 0;) todo.emplace_back(root->GetChildNode(i), 0);
    while (!todo.empty()) {
        // A copy, not a reference, since pop_back destroys the entry and the loop below may
        // reallocate the vector.
        const auto [n, depth] = todo.back();
        todo.pop_back();
        out += std::string(2 + 2 * depth, ' ') + printableName(n->GetName()) + " (" + kindOf(n) +
               ")\n";
        // Children land on top of the waiting siblings, so a node's whole subtree is written
        // before the next sibling. A child of a depth 0 node is indented by 2 + 2 * 1 = 4 spaces.
        for (int i = n->NumberOfChildren(); i-- > 0;)
            todo.emplace_back(n->GetChildNode(i), depth + 1);
    }
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + printableName(n);
    return s.empty() ? "none" : s;
}

} // namespace

std::string describeScene(Interface& ip, const ImportedScene* asset) {
    INodeTab all;
    ip.GetAllNodes(all);
    std::string s = "nodes: " + std::to_string(all.Count()) + "\n";
    tree(ip.GetRootNode(), s);

    // Bones: the host's bone objects and every node a skin has as a bone.
    std::vector<std::string> meshLines, bones;
    // Collected over the whole scene before the next loop, because a bone may come earlier in the
    // node list than the mesh whose skin refers to it. Duplicates do no harm: the list is only
    // searched.
    std::vector<INode*> skinBones;
    for (int i = 0; i < all.Count(); ++i)
        for (Modifier* mod : modifiersOf(all[i]))
            if (mod->ClassID() == SKIN_CLASS_ID)
                for (int r = 1; r < mod->NumRefs(); ++r) {
                    // Reference 0 is passed over, and of the others only nodes count; an empty
                    // slot or another kind of target is skipped.
                    ReferenceTarget* t = mod->GetReference(r);
                    if (t && t->SuperClassID() == BASENODE_CLASS_ID)
                        skinBones.push_back(static_cast<INode*>(t));
                }
    for (int i = 0; i < all.Count(); ++i) {
        INode* n = all[i];
        Object* o = baseObject(n);
        // One test per node, so a bone shared by several skins is listed once. It stands before
        // the mesh test because a node can be both a bone and a mesh, and a bone need not be a
        // mesh.
        if (isBoneObject(n) || std::find(skinBones.begin(), skinBones.end(), n) != skinBones.end())
            bones.push_back(n->GetName());
        if (!o || o->ClassID() != triObjectClassID) continue;
        Mesh& m = static_cast<TriObject*>(o)->GetMesh();
        std::string line = std::string("  ") + n->GetName() + ": " +
                           std::to_string(m.getNumVerts()) + " vertices, " +
                           std::to_string(m.getNumFaces()) + " faces";
        // This is the weighting that came with the imported asset, separate from a skin modifier
        // on the node; a mesh with both gets both parts on its line. im.joints holds indices into
        // asset->joints.
        if (asset)
            for (const ImportedMesh& im : asset->meshes)
                if (im.node == n && im.skinned()) {
                    std::vector<std::string> names;
                    for (int j : im.joints) names.push_back(asset->joints[size_t(j)].name);
                    line += ", weighted by " + joinNames(names);
                }
        for (Modifier* mod : modifiersOf(n)) {
            if (mod->ClassID() != SKIN_CLASS_ID) continue;
            std::vector<std::string> names;
            for (int r = 1; r < mod->NumRefs(); ++r) {
                ReferenceTarget* t = mod->GetReference(r);
                if (t && t->SuperClassID() == BASENODE_CLASS_ID)
                    names.push_back(static_cast<INode*>(t)->GetName());
            }
            line += ", skinned to " + joinNames(names);
        }
        meshLines.push_back(line);
    }
    s += "meshes: " + std::to_string(meshLines.size()) + "\n";
    for (const std::string& l : meshLines) s += l + "\n";
    s += "bones: " + std::to_string(bones.size()) +
         (bones.empty() ? "" : " (" + joinNames(bones) + ")") + "\n";
    if (asset) {
        std::vector<std::string> can;
        // Lists the joints that qualify as bones, whether or not a skin uses them yet, unlike the
        // bones line above.
        for (int j = 0; j < int(asset->joints.size()); ++j)
            if (canBeBone(*asset, j)) can.push_back(asset->joints[size_t(j)].name);
        s += "joints that can be bones: " + joinNames(can) + "\n";
        if (asset->animated)
            s += "frames: " + std::to_string(asset->firstFrame()) + " to " +
                 std::to_string(asset->lastFrame()) + " (animation \"" + asset->animationName +
                 "\", 1 of " + std::to_string(asset->animationCount) + ")\n";
        else
            s += "frames: none (no animation)\n";
    } else {
        Interval r = ip.GetAnimRange();
        // The host's range is in ticks, so it is divided down to frames: at 160 ticks a frame, an
        // end of 16000 reads as frame 100.
        int tpf = GetTicksPerFrame();
        s += "frames: " + std::to_string(r.Start() / tpf) + " to " + std::to_string(r.End() / tpf) +
             " (animation range)\n";
    }
    return s;
}

// A file that cannot be opened or is shorter than the 20 bytes read counts as no scene file;
// neither case is reported as an error.
bool isSceneFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Has to hold two chunk headers and the eight bytes of the magic; with a CHUNK_HEADER_SIZE
    // above 6 the comparison below would run past its end.
    unsigned char head[20] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The scene chunk's header, the header chunk's, then the magic.
    return n == sizeof head && std::memcmp(head + 2 * CHUNK_HEADER_SIZE, "TNDSCENE", 8) == 0;
}

} // namespace tendral

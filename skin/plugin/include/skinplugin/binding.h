// Setting up a skin: assigning the picked nodes as bones (keeping the settings of bones that
// are assigned again) and binding the mesh to them at the current time.
#pragma once

#include "host/tab.h"
#include "skinplugin/skinmod.h"

class ObjectState;

namespace skinplugin {

// The select-by-name dialog's procedure of "Assign": the picked nodes, in the dialog's order,
// become the bone list. Over a bound skin the person is asked first; returns false when the
// bones were left as they were (nothing picked, the question declined, no memory).
bool assignBones(SkinModifier& mod, const INodeTab& nodes);
// The dialog's filter: nodes that can be bones (not the bound node, a bone kind other than
// none).
bool canAssignAsBone(const SkinModifier& mod, INode* node);
// The dialog's highlight: nodes that are bones already.
bool isAssignedBone(const SkinModifier& mod, INode* node);

// Captures the binding at the host's current time: the bound node's mesh in world space, every
// bone's box and transform, the node's transforms. 1 on success; 0 with a message and an
// unbound skin on failure.
int bindMesh(SkinModifier& mod);
// Binds again from scratch, then touches and redraws. Returns 1.
int rebind(SkinModifier& mod);
// The transform that takes the bound mesh's points to world space at binding: the node's
// object transform when its object transform after world-space modifiers is not the
// identity, else the object state's own transform, else the identity.
Matrix3 boundObjectTransform(INode* node, TimeValue t, const ObjectState& os);

// The render mesh of a node's evaluated object when that is deformable geometry (none
// otherwise), deleted when it goes or is released if the object said so.
class NodeRenderMesh {
public:
    NodeRenderMesh(INode* node, TimeValue t, const ObjectState& os);
    ~NodeRenderMesh() { release(); }
    NodeRenderMesh(const NodeRenderMesh&) = delete;
    NodeRenderMesh& operator=(const NodeRenderMesh&) = delete;

    Mesh* get() const { return mesh; }
    void release();

private:
    Mesh* mesh = nullptr;
    BOOL needDelete = FALSE;
};

} // namespace skinplugin

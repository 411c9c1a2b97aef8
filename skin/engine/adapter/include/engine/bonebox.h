// Bone boxes from scene nodes (the engine's adapter to the host's nodes). A geometric object or
// a biped part spans the bounding box of its points in its own scaled axes, centred on that box
// (or, with the "old" method, on the centre of its world-aligned box); the host's bone object
// spans the link to its parent bone, as wide as the minimum width.
#pragma once

#include "engine/hostgeometry.h"
#include "engine/skindata.h"

class INode;
class Object;

namespace engine {

// The kind of box a node gives: none without a node or object; biped for a biped part; geometry
// for a geometric object; link for the host's bone object whose parent (not the scene root)
// carries a bone object too; none otherwise. Modifier stacks are looked through to their base
// object.
BoneKind classifyBone(INode* node);

// The object a node's modifier stacks start from (none without an object).
Object* baseObject(INode* node);

// The object transform used for a node's box: the node's object transform at t when its object
// transform after world-space modifiers is not the identity, otherwise the inverse of its
// object transform before world-space modifiers.
Matrix3 objectTransform(INode* node, TimeValue t);

// The box of a geometric or biped node at t; false (out untouched) when the node has no
// evaluated object.
bool boundingBoxFrame(INode* node, TimeValue t, float minimumWidth, bool old, foundation::Box& out);
// The box along the link from the node's parent to the node at t; false (out untouched)
// without a parent.
bool linkFrame(INode* node, TimeValue t, float minimumWidth, foundation::Box& out);

// The box of the bone's node at t by its kind, written into the bind block when toBind is
// set, else into the current block; nothing is written without a node or for kind none.
void computeBoneBox(BoneRecord& bone, TimeValue t, float minimumWidth, bool toBind,
                    bool oldBoundingBox, bool oldBoundingBoxBiped);

// Whether a and b are the same node or one is an ancestor of the other; false when either is
// none.
bool isLinked(INode* a, INode* b);

} // namespace engine

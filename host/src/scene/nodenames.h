// The scene's index of node names, told of every rename.
#pragma once

#include "host/node.h"

// Called by INode::SetName once the name is `node`'s: the interface finds nodes by name in
// its index, without walking the scene.
void NodeRenamed(INode* node, const TSTR& before);

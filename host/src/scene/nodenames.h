// The scene's indexes of node names and handles, told of every change.
#pragma once

#include "host/node.h"

// Called by INode::SetName once the name is `node`'s: the interface finds nodes by name in
// its index, without walking the scene.
void NodeRenamed(INode* node, const TSTR& before);
// Called by INode::SetHandle once the handle is `node`'s.
void NodeRehandled(INode* node, ULONG before);

// The Blend modifier as other programs in the host see it: its class and its parameter block.
#pragma once

#include "host/hostmath.h"
#include "host/wintypes.h"

namespace blendcontract {

const Class_ID BLEND_CLASS_ID(0x74747147, 0x22422595);

// Parameters of the block, by index.
constexpr int PB_TENSION = 0;         // float, animatable: passes (whole part) and last strength
constexpr int PB_CONCAVE_ONLY = 1;    // 0/1: concave-zone smoothing, else neighbour averaging
constexpr int PB_FREEZE_BOUNDARY = 2; // 0/1: the open border keeps its place
constexpr int PB_FLIP_NORMALS = 3;    // 0/1: smooth as if the faces were turned around
constexpr int PB_SELECTED_ONLY = 4;   // 0/1: only vertices of the mesh's vertex selection move
constexpr int BLEND_PARAM_COUNT = 5;
constexpr DWORD BLEND_PB_VERSION = 1;

} // namespace blendcontract

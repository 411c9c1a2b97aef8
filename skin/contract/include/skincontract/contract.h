// The skin modifier as other programs in the host see it: its class, the indices of its
// parameter block, and the property interface (SetProperty with a code and a SkinQueryRecord).
#pragma once

#include "host/hostmath.h"
#include "host/wintypes.h"

#include <cstddef>
#include <cstdint>

namespace skincontract {

const Class_ID SKIN_CLASS_ID(0x37e26e45, 0x543b6a2a);

// Parameter block: indices and IDs of the three integer parameters (version 4).
constexpr int PB_INERTIA = 0;
constexpr int PB_OSCILLATION = 1;
constexpr int PB_USESTACK = 2;
constexpr int PB_ID_INERTIA = 14;
constexpr int PB_ID_OSCILLATION = 15;
constexpr int PB_ID_USESTACK = 20;
constexpr int SKIN_PBLOCK_VERSION = 4;

// The record of the property interface: 340 bytes, little-endian, no padding. Its two pointer
// places are 4 bytes wide: code 0x10100 writes the table's 8-byte address over `first` and
// `second`, and `boneNode` holds the node's 32-bit host handle (Interface::GetINodeByHandle).
// The state-byte codes use the first 16 bytes as four int32: bone index, vertex index,
// inclusion, forced weight.
struct SkinQueryRecord {
    int32_t first;  // time, vertex index, mode or bone index, by code
    int32_t second; // bone index, vertex selection state or vertex index, by code
    char boneName[256];
    uint32_t boneNode;   // host handle of the bone node, 0 for none
    float boxMatrix[12]; // four rows of three: X axis, Y axis, Z axis, centre
    float boxHalfSize[3];
    float falloffPercent; // falloff x 100
    float strength;
    int32_t boneSelected; // 0x80000000 when selected; as input, non-zero selects
};
static_assert(sizeof(SkinQueryRecord) == 340);
static_assert(offsetof(SkinQueryRecord, first) == 0);
static_assert(offsetof(SkinQueryRecord, second) == 4);
static_assert(offsetof(SkinQueryRecord, boneName) == 8);
static_assert(offsetof(SkinQueryRecord, boneNode) == 264);
static_assert(offsetof(SkinQueryRecord, boxMatrix) == 268);
static_assert(offsetof(SkinQueryRecord, boxHalfSize) == 316);
static_assert(offsetof(SkinQueryRecord, falloffPercent) == 328);
static_assert(offsetof(SkinQueryRecord, strength) == 332);
static_assert(offsetof(SkinQueryRecord, boneSelected) == 336);

// The same 340 bytes as the state-byte codes (0x1010C, 0x1010D) read them.
struct SkinStateRecord {
    int32_t bone = 0, vertex = 0, inclusion = 0, forced = 0;
    char rest[sizeof(SkinQueryRecord) - 16] = {};
};
static_assert(sizeof(SkinStateRecord) == sizeof(SkinQueryRecord));

// Property codes.
constexpr ULONG SKINPROP_BONE_COUNT = 0x100FE;
constexpr ULONG SKINPROP_VERTEX_COUNT = 0x100FF;
constexpr ULONG SKINPROP_INFLUENCE_TABLE = 0x10100;
constexpr ULONG SKINPROP_BONE_BOX = 0x10101;
constexpr ULONG SKINPROP_BONE_INFO = 0x10102;
constexpr ULONG SKINPROP_BONE_BY_NAME = 0x10103;
constexpr ULONG SKINPROP_SET_FALLOFF = 0x10104;
constexpr ULONG SKINPROP_SET_STRENGTH = 0x10105;
constexpr ULONG SKINPROP_CHANGED = 0x10106;
constexpr ULONG SKINPROP_SELECT_BONE = 0x10107;
constexpr ULONG SKINPROP_VERTEX_SELECTED = 0x10108;
constexpr ULONG SKINPROP_SELECT_VERTEX = 0x10109;
constexpr ULONG SKINPROP_SELECT_VERTICES = 0x1010A;
constexpr ULONG SKINPROP_SELECT_BONES = 0x1010B;
constexpr ULONG SKINPROP_GET_STATE = 0x1010C;
constexpr ULONG SKINPROP_SET_STATE = 0x1010D;
// Time of code 0x10101 that asks for the bind box.
constexpr int32_t SKINPROP_BIND_TIME = int32_t(0x80000000u);

} // namespace skincontract

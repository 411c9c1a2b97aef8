// Jiggle: the skin lags behind its bones (inertia) and bone boxes wobble and pulse
// (oscillation). Both are pure functions of the time and of the bone's animation: nothing is
// remembered between evaluations, so frames may be evaluated in any order. The amounts come
// per bone from the first Quivra modifier on the bone node's stack.
#pragma once

#include "engine/skindata.h"
#include "host/hostmath.h"

class INode;
class Modifier;
struct SkinState;

// Class of the Quivra modifier whose nine integer parameters hold a bone's jiggle settings.
const Class_ID QUIVRA_CLASS_ID(0x06E140C3, 0x18CB78DD);
constexpr int QUIVRA_PARAM_COUNT = 9;

// Parameter indices of the Quivra modifier.
enum QuivraParam {
    QUIVRA_DELAY = 0,     // ticks; inertia only when above 0
    QUIVRA_SKID = 1,      // %, 0..100
    QUIVRA_AMPLITUDE = 2, // %, 0..100000; oscillation only when above 0
    QUIVRA_PERIOD = 3,    // ticks; oscillation only when above 1
    QUIVRA_SHIFT = 4,     // degrees
    QUIVRA_X = 5,         // %, 0..100
    QUIVRA_Y = 6,
    QUIVRA_Z = 7,
    QUIVRA_THROBBING = 8, // %, 0..100
};

struct QuivraSettings {
    int delay = 0, skid = 0;
    int amplitude = 0, period = 0, shift = 0, x = 0, y = 0, z = 0, throbbing = 0;
};

// The first modifier of the Quivra class on the node's object-space stack (index 0 first);
// none when the node's object is not a modifier stack or none matches.
Modifier* findQuivraModifier(INode* node);
// The settings at t, kept within their ranges; the inertia ones only when inertiaOn, the
// oscillation ones only when oscillationOn (the others stay 0). All 0 without a modifier or
// without its parameters.
QuivraSettings readQuivraSettings(Modifier* quivra, TimeValue t, bool inertiaOn,
                                  bool oscillationOn);

// The skid time t - D + ((D / 2) * S) / 100 in integers, both divisions truncating.
TimeValue skidTime(TimeValue t, int delay, int skid);

// Oscillation of a box at t (when amplitude > 0 and period > 1): the centre moves along the box
// axes by cosines of the time, and with throbbing the half-sizes pulse.
void oscillateBox(Box& box, const QuivraSettings& s, TimeValue t);

// Brings the bone's current box up to date at t with inertia and/or oscillation.
void jiggleBone(const SkinState& state, BoneRecord& bone, TimeValue t, bool inertiaOn,
                bool oscillationOn);

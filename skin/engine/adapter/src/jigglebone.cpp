// Jiggle of a bone node. Inertia replaces the current box by the box where the bone stood Delay
// ticks earlier, optionally pushed on by Skid % of the way it moved since; oscillation adds a
// periodic offset along the box axes and a periodic scaling. The settings come from the bone's
// Quivra modifier.
#include "engine/jigglebone.h"

#include "engine/bonebox.h"
#include "engine/skinstate.h"
#include "host/node.h"
#include "host/object.h"
#include "host/paramblk.h"

#include <algorithm>

namespace engine {

using namespace foundation;

Modifier* findQuivraModifier(INode* node) {
    if (!node) return nullptr;
    Object* obj = node->GetObjectRef();
    if (!obj || obj->SuperClassID() != GEN_DERIVOB_CLASS_ID) return nullptr;
    auto* stack = static_cast<IDerivedObject*>(obj);
    for (int i = 0; i < stack->NumModifiers(); ++i) {
        Modifier* m = stack->GetModifier(i);
        if (m && m->ClassID() == QUIVRA_CLASS_ID) return m;
    }
    return nullptr;
}

QuivraSettings readQuivraSettings(Modifier* quivra, TimeValue t, bool inertiaOn,
                                  bool oscillationOn) {
    QuivraSettings s;
    IParamArray* params = quivra ? quivra->GetParamBlock() : nullptr;
    if (!params) return s;
    auto get = [&](int index) {
        int v = 0;
        Interval valid = FOREVER;
        return params->GetValue(index, t, v, valid) ? v : 0;
    };
    if (inertiaOn) {
        s.delay = get(QUIVRA_DELAY);
        s.skid = std::clamp(get(QUIVRA_SKID), 0, 100);
    }
    if (oscillationOn) {
        s.amplitude = std::clamp(get(QUIVRA_AMPLITUDE), 0, 100000);
        s.period = get(QUIVRA_PERIOD);
        s.shift = get(QUIVRA_SHIFT);
        s.x = std::clamp(get(QUIVRA_X), 0, 100);
        s.y = std::clamp(get(QUIVRA_Y), 0, 100);
        s.z = std::clamp(get(QUIVRA_Z), 0, 100);
        s.throbbing = std::clamp(get(QUIVRA_THROBBING), 0, 100);
    }
    return s;
}

namespace {

Matrix3 nodeTMNoScale(INode* node, TimeValue t) {
    Matrix3 m = node->GetNodeTM(t);
    m.NoScale();
    return m;
}

// The box where the bone stood at t - D (extrapolated through the skid time with skid).
bool inertiaBox(const SkinState& state, const BoneRecord& bone, TimeValue t,
                const QuivraSettings& s, Box& out) {
    INode* node = bone.node;
    const float minimumWidth = state.minimumWidth;
    const TimeValue earlier =
        TimeValue(std::max<long long>((long long)t - s.delay, TIME_NegInfinity + 1LL));
    const TimeValue ts = skidTime(t, s.delay, s.skid);
    if (bone.kind == BONE_LINK) {
        Box a;
        if (!linkFrame(node, earlier, minimumWidth, a)) return false;
        out = a;
        if (s.skid > 0) {
            Box c;
            if (!linkFrame(node, ts, minimumWidth, c)) return false;
            // The motion from t - D to tS repeated once more beyond tS.
            Affine34 inverseA = a.frame, ca;
            rigidInverse(inverseA);
            multiply(c.frame, inverseA, ca);
            multiply(ca, c.frame, out.frame);
            out.halfSize = c.halfSize;
        }
        return true;
    }
    if (bone.kind != BONE_GEOMETRY && bone.kind != BONE_BIPED) return false;
    const bool old = bone.kind == BONE_BIPED ? state.oldBoundingBoxBiped : state.oldBoundingBox;
    Box f;
    if (!boundingBoxFrame(node, t, minimumWidth, old, f)) return false;
    const Matrix3 n0 = nodeTMNoScale(node, t);
    Matrix3 n1 = nodeTMNoScale(node, earlier);
    if (s.skid > 0) {
        const Matrix3 n2 = nodeTMNoScale(node, ts);
        n1 = n2 * Inverse(n1) * n2;
    }
    // World at t to world at the earlier pose; the half-size stays the one at t.
    Affine34 w;
    fromMatrix3(w, Inverse(n0) * n1);
    out.halfSize = f.halfSize;
    multiply(w, f.frame, out.frame);
    return true;
}

} // namespace

void jiggleBone(const SkinState& state, BoneRecord& bone, TimeValue t, bool inertiaOn,
                bool oscillationOn) {
    if (!bone.node) return;
    const QuivraSettings s =
        readQuivraSettings(findQuivraModifier(bone.node), t, inertiaOn, oscillationOn);
    Box box;
    if (inertiaOn && s.delay > 0) {
        if (inertiaBox(state, bone, t, s, box)) bone.setCurrentBox(box);
    } else {
        computeBoneBox(bone, t, state.minimumWidth, false, state.oldBoundingBox,
                       state.oldBoundingBoxBiped);
    }
    if (oscillationOn) {
        OrientedBox moving = bone.currentBox();
        oscillateBox(moving, s, t);
        bone.setCurrentBox(moving);
    }
}

} // namespace engine

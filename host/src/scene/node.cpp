// Scene nodes: hierarchy, keyed transforms, object offset, the world state of the node's
// pipeline, display state and the stored form.
#include "derivedobject.h"
#include "nodenames.h"
#include "streamutil.h"

#include "host/interface.h"
#include "host/node.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Load picks its reader by these ids and passes over any it does not know, so a new chunk can be
// added freely, but an id already written to scenes has to keep its meaning and layout.
constexpr USHORT NODE_NAME_CHUNK = 0x0400;
constexpr USHORT NODE_HANDLE_CHUNK = 0x0410;
constexpr USHORT NODE_STATE_CHUNK = 0x0420;
constexpr USHORT NODE_OFFSET_CHUNK = 0x0430;
constexpr USHORT NODE_POS_CHUNK = 0x0440;
constexpr USHORT NODE_ROT_CHUNK = 0x0450;
constexpr USHORT NODE_SCALE_CHUNK = 0x0460;

// The lerp and same overloads let one evalTrack template serve positions, rotations and scales. A
// factor of 0 gives a, 1 gives b.
Point3 lerp(const Point3& a, const Point3& b, float u) {
    return a + (b - a) * u;
}
Quat lerp(const Quat& a, const Quat& b, float u) {
    return Slerp(a, b, u);
}
// The three factors blend linearly, while the axis system they act in turns by Slerp.
ScaleValue lerp(const ScaleValue& a, const ScaleValue& b, float u) {
    return ScaleValue(a.s + (b.s - a.s) * u, Slerp(a.q, b.q, u));
}
// Exact comparison with no tolerance: evalTrack treats a segment as constant only when both ends
// are equal, so a slow drift is still interpolated.
bool same(const Point3& a, const Point3& b) {
    return a == b;
}
bool same(const Quat& a, const Quat& b) {
    return a == b;
}
bool same(const ScaleValue& a, const ScaleValue& b) {
    return a.s == b.s && a.q == b.q;
}

// Value of the track at t. iv is only ever intersected, so one interval can be passed through
// several tracks and ends as the range where all of them hold. A track without keys is constant
// and leaves iv as it was.
template <class V> V evalTrack(const INode::Track<V>& tr, TimeValue t, Interval& iv) {
    const auto& k = tr.keys;
    if (k.empty()) return tr.value;
    // Before the first key and after the last the end value holds. A lone key at 50 asked at t =
    // 50 reports only the range up to 50, narrower than the truth but not wrong.
    if (t <= k.front().t) {
        iv &= Interval(TIME_NegInfinity, k.front().t);
        return k.front().v;
    }
    if (t >= k.back().t) {
        iv &= Interval(k.back().t, TIME_PosInfinity);
        return k.back().v;
    }
    // The two returns above leave t strictly between the first and last key, so hi is neither
    // begin nor end and hi - 1 exists. With keys at 0, 10 and 20, t = 10 gives lo = 10 and hi =
    // 20, hence a blend factor of 0.
    auto hi = std::upper_bound(k.begin(), k.end(), t,
                               [](TimeValue tt, const INode::Key<V>& kk) { return tt < kk.t; });
    auto lo = hi - 1;
    if (same(lo->v, hi->v)) {
        iv &= Interval(lo->t, hi->t);
        return lo->v;
    }
    // Between two different values every tick has its own result, so the interval shrinks to the
    // single time t.
    iv &= Interval(t, t);
    // Key times are strictly increasing, so the divisor is not zero. Keys at 0 and 160 with t = 40
    // give 0.25.
    return lerp(lo->v, hi->v, float(double(t - lo->t) / double(hi->t - lo->t)));
}

// Keeps the keys sorted with one key per time, which the binary search in evalTrack needs: a key
// already at t gets the new value, otherwise the key goes in before the first later one.
template <class V> void setTrackKey(INode::Track<V>& tr, TimeValue t, const V& v) {
    auto it = std::lower_bound(tr.keys.begin(), tr.keys.end(), t,
                               [](const INode::Key<V>& k, TimeValue tt) { return k.t < tt; });
    if (it != tr.keys.end() && it->t == t)
        it->v = v;
    else
        tr.keys.insert(it, INode::Key<V>{t, v});
}

// Layout: the unkeyed value, the key count, then time and value of each key; loadTrack reads in
// the same order. After a failed write nothing more is written, but the chunk is still closed so
// that begin and end stay paired.
template <class V> IOResult saveTrack(ISave* isave, USHORT id, const INode::Track<V>& tr) {
    isave->BeginChunk(id);
    int n = int(tr.keys.size());
    IOResult r = hostio::write(isave, tr.value);
    if (r == IO_OK) r = hostio::write(isave, n);
    for (const auto& k : tr.keys) {
        if (r == IO_OK) r = hostio::write(isave, k.t);
        if (r == IO_OK) r = hostio::write(isave, k.v);
    }
    isave->EndChunk();
    return r;
}

template <class V> IOResult loadTrack(ILoad* iload, INode::Track<V>& tr) {
    int n = 0;
    IOResult r = hostio::read(iload, tr.value);
    if (r == IO_OK) r = hostio::read(iload, n);
    // A key takes more than one byte, so a count above the chunk's length cannot be genuine; it is
    // refused before the loop starts. The old keys are still in place at this point, though the
    // unkeyed value has been read over.
    if (r != IO_OK || n < 0 || size_t(n) > iload->CurChunkLength()) return IO_ERROR;
    tr.keys.clear();
    for (int i = 0; i < n; ++i) {
        INode::Key<V> k;
        r = hostio::read(iload, k.t);
        if (r == IO_OK) r = hostio::read(iload, k.v);
        if (r != IO_OK) return r;
        // Equal or falling times are refused: evalTrack searches by order and divides by the
        // distance between neighbouring keys.
        if (!tr.keys.empty() && k.t <= tr.keys.back().t) return IO_ERROR;
        tr.keys.push_back(k);
    }
    return IO_OK;
}

// Builds scale, then rotation, then translation into one matrix. The shortcut ignores s.q because
// scaling by 1 is the same along whichever axes.
Matrix3 compose(const Point3& p, const Quat& q, const ScaleValue& s) {
    if (p == Point3() && q.IsIdentity() && s.s == Point3(1.0f, 1.0f, 1.0f)) return Matrix3(1);
    AffineParts parts;
    parts.t = p;
    parts.q = q;
    parts.u = s.q;
    parts.k = s.s;
    // The sign of a mirrored transform is already multiplied into the scale by the code that
    // decomposes matrices, so it is 1 here.
    parts.f = 1.0f;
    Matrix3 m;
    comp_affine(parts, m);
    // Brings the matrix's identity flags in line with its contents, for tests such as the
    // IsIdentity in GetObjectTM.
    m.ValidateFlags();
    return m;
}

// Nodes read by one load, linked to their parents once the whole scene is in.
struct PendingLink {
    // Keyed by the handle stored in the file. If two nodes carry the same saved handle, the one
    // loaded later takes the entry.
    std::map<ULONG, INode*> byHandle;
    std::vector<std::pair<INode*, ULONG>> parents; // node, saved parent handle, in load order
};
// Keyed by loader, so the nodes of two loads are not mixed up. The static is built on first use.
std::map<ILoad*, PendingLink>& pendingLinks() {
    static std::map<ILoad*, PendingLink> m;
    return m;
}

// One per load, registered by registerLoaded. If it is destroyed without having run, the
// destructor still drops the entry, so a later loader at the same address finds no old node
// pointers.
class LinkNodesCallback : public PostLoadCallback {
public:
    explicit LinkNodesCallback(ILoad* l) : load(l) {}
    ~LinkNodesCallback() override { pendingLinks().erase(load); }
    void proc(ILoad*) override {
        auto it = pendingLinks().find(load);
        if (it == pendingLinks().end()) return;
        // The links are moved out and the entry erased before any attaching, because AttachChild
        // notifies dependents and whatever they do to the map must not disturb this loop. The
        // destructor's later erase then finds nothing.
        PendingLink links = std::move(it->second);
        pendingLinks().erase(it);
        for (auto& [node, parentHandle] : links.parents) {
            auto p = links.byHandle.find(parentHandle);
            // Called with keepPos 0 because the loaded tracks are already relative to the parent.
            // A node whose parent handle is unknown is left where it is.
            if (p != links.byHandle.end()) p->second->AttachChild(node, 0);
        }
    }
    int Priority() override { return 1; }

private:
    ILoad* load;
};

void registerLoaded(ILoad* iload, INode* node, ULONG savedHandle, ULONG savedParent) {
    auto& all = pendingLinks();
    // Has to be asked before all[iload], which creates the entry; the answer limits each load to
    // one callback.
    bool first = all.find(iload) == all.end();
    PendingLink& p = all[iload];
    if (first) iload->RegisterPostLoadCallback(new LinkNodesCallback(iload));
    p.byHandle[savedHandle] = node;
    // A saved parent of 0 means the node had no parent or hung directly under the root, so there
    // is nothing to link.
    if (savedParent) p.parents.emplace_back(node, savedParent);
}

} // namespace

// Returns a message for the first broken link, or an empty string. It has to run after the nodes
// are read and before LinkNodesCallback does its work, since that erases the entry and this check
// then has nothing to look at.
std::string CheckLoadedNodeLinks(ILoad* iload) {
    auto it = pendingLinks().find(iload);
    if (it == pendingLinks().end()) return std::string();
    const PendingLink& links = it->second;
    std::map<ULONG, ULONG> parentOf;
    // parentOf below is keyed by current handles but holds saved ones. This check makes the two
    // agree, so the climb can follow one into the other.
    for (const auto& [handle, node] : links.byHandle)
        if (node->GetHandle() != handle)
            return "node " + std::to_string(node->GetHandle()) + " saved handle " +
                   std::to_string(handle);
    for (const auto& [node, parentHandle] : links.parents) {
        if (!links.byHandle.count(parentHandle))
            return "the parent of node " + std::to_string(node->GetHandle()) + ", handle " +
                   std::to_string(parentHandle) + ", is no node of the scene";
        parentOf[node->GetHandle()] = parentHandle;
    }
    // Up from each node at most as many steps as there are nodes.
    for (const auto& [handle, parent] : parentOf) {
        // Example: with 5 under 7 and 7 under 5 there are two entries, so the climb is stopped at
        // step 3. A sound chain 5, 7, 9 ends at step 2, where 9 has no entry.
        ULONG h = handle;
        for (size_t steps = 0; h != 0; ++steps) {
            if (steps > parentOf.size())
                return "node " + std::to_string(handle) + " is its own ancestor";
            auto p = parentOf.find(h);
            h = p == parentOf.end() ? 0 : p->second;
        }
    }
    return std::string();
}

INode::INode() = default;

// The new handle is in place before the index is told, and the old one is passed along so its
// entry can be found.
void INode::SetHandle(ULONG h) {
    const ULONG before = handle;
    handle = h;
    NodeRehandled(this, before);
}

INode::~INode() {
    wsState = ObjectState();
    DeleteAllRefsFromMe();
    Relink(nullptr);
    // Children outlive the node and become parentless. Their parent is cleared directly, because
    // Relink would erase from the list being walked. Their remembered world transforms included
    // this node, so the whole subtree forgets them.
    for (INode* c : children) {
        c->parent = nullptr;
        c->forgetWorldsBelow();
    }
}

// A null name is stored as an empty one. The name index is updated before dependents hear, so a
// lookup made in answer to the message uses the new name.
void INode::SetName(const TCHAR* s) {
    const TSTR before = name;
    name = s ? s : "";
    NodeRenamed(this, before);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

// ---- Hierarchy ----------------------------------------------------------------------------

INode* INode::GetParentNode() {
    return parent;
}

INode* INode::GetChildNode(int i) {
    return i >= 0 && i < int(children.size()) ? children[size_t(i)] : nullptr;
}

// Strict: a node is not its own ancestor, and a null node gives false. AttachChild relies on this
// to refuse cycles.
bool INode::IsAncestorOf(INode* node) {
    for (INode* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == this) return true;
    return false;
}

// Changes only the links at both ends and appends to the new parent's list. It neither drops
// cached transforms nor notifies; the caller has to.
void INode::Relink(INode* newParent) {
    if (parent) {
        auto& sib = parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent = newParent;
    if (parent) parent->children.push_back(this);
}

// The times at which at least one of the three tracks has a key, sorted and without repeats.
std::vector<TimeValue> INode::keyTimes() const {
    std::vector<TimeValue> t;
    for (const auto& k : posTrack.keys) t.push_back(k.t);
    for (const auto& k : rotTrack.keys) t.push_back(k.t);
    for (const auto& k : scaleTrack.keys) t.push_back(k.t);
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return t;
}

// Does nothing for a null node, this node itself, a root, one of its own ancestors or a node that
// is already its child. With keepPos the node's tracks are rewritten so that it stays in place in
// the world; without it they are reused relative to the new parent.
void INode::AttachChild(INode* node, int keepPos) {
    if (!node || node == this || node->root || node->IsAncestorOf(this)) return;
    if (node->parent == this) return;
    TimeValue now = GetCOREInterface()->GetTime();
    std::vector<TimeValue> times = node->keyTimes();
    std::vector<Matrix3> worlds;
    // The world transforms must be taken before Relink, since afterwards GetNodeTM would go
    // through the new parent.
    if (keepPos) {
        if (times.empty()) worlds.push_back(node->GetNodeTM(now));
        for (TimeValue t : times) worlds.push_back(node->GetNodeTM(t));
    }
    node->Relink(this);
    if (keepPos) {
        if (times.empty()) {
            // World is local times parent, so local is world times the parent's inverse: a node at
            // x = 30 under an unrotated, unscaled parent at x = 10 gets a local x of 20.
            // GetParentTM asks the new parent and does not touch the node's own outdated memory.
            Matrix3 local = worlds[0] * Inverse(node->GetParentTM(now));
            AffineParts parts;
            decomp_affine(local, &parts);
            node->posTrack.value = parts.t;
            node->rotTrack.value = parts.q;
            node->scaleTrack.value = ScaleValue(parts.k * parts.f, parts.u);
        } else {
            // Every key time keeps its world transform; all three tracks get keys there.
            node->posTrack.keys.clear();
            node->rotTrack.keys.clear();
            node->scaleTrack.keys.clear();
            // With position keys at 0 and 10 and a rotation key at 20, each track ends up with
            // keys at 0, 10 and 20. Between those times the values are interpolated relative to
            // the new parent, so the path there may differ.
            for (size_t i = 0; i < times.size(); ++i)
                node->setKey(times[i], worlds[i] * Inverse(node->GetParentTM(times[i])));
        }
    }
    node->InvalidateTM();
    node->NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

// Detaching means attaching to the scene's root node. The time argument is unused; an unkeyed node
// keeps its place as of the interface's current time.
void INode::Detach(TimeValue, int keepPos) {
    if (root) return;
    GetCOREInterface()->GetRootNode()->AttachChild(this, keepPos);
}

// ---- Objects ------------------------------------------------------------------------------

Object* INode::GetObjectRef() {
    // Looks beneath a world-space stack, whereas GetObjOrWSMRef returns whatever is in the
    // reference slot, stack included.
    if (IDerivedObject* d = GetWSMDerivedObject()) return d->GetObjRef();
    return objRef;
}

Object* INode::GetObjOrWSMRef() {
    return objRef;
}

// The superclass id is checked before the cast. A derived object that is not a world-space one
// gives null.
IDerivedObject* INode::GetWSMDerivedObject() {
    if (!objRef || objRef->SuperClassID() != GEN_DERIVOB_CLASS_ID) return nullptr;
    auto* d = static_cast<IDerivedObject*>(objRef);
    return d->IsWSMDerivedObject() ? d : nullptr;
}

IDerivedObject* INode::CreateWSMDerivedObject() {
    if (IDerivedObject* d = GetWSMDerivedObject()) return d;
    // The stack references the object before the node lets go of it.
    IDerivedObject* d = CreateWSDerivedObject(objRef);
    ReplaceReference(0, d);
    InvalidateWS();
    return d;
}

// With a world-space stack present the new object goes in underneath it, so the stack's modifiers
// stay on the node.
void INode::SetObjectRef(Object* ob) {
    if (IDerivedObject* d = GetWSMDerivedObject())
        d->ReferenceObject(ob);
    else
        ReplaceReference(0, ob);
    InvalidateWS();
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Result of the node's pipeline, kept until time leaves its validity. A nested call during
// evaluation gets the state held so far instead of recursing without end.
const ObjectState& INode::EvalWorldState(TimeValue time, BOOL) {
    if (wsValid.InInterval(time) || evaluating) return wsState;
    evaluating = true;
    if (!objRef)
        wsState = ObjectState();
    else if (auto* d = dynamic_cast<DerivedObject*>(objRef))
        wsState = d->EvalPipeline(time, this);
    else
        wsState = objRef->Eval(time);
    // A result without an object is not counted as valid, so the next call evaluates again.
    wsValid = wsState.obj ? wsState.Validity(time) : NEVER;
    evaluating = false;
    return wsState;
}

void INode::InvalidateWS() {
    // A change message sent while the pipeline runs would otherwise wipe the state being built.
    if (evaluating) return;
    wsValid = NEVER;
    wsState = ObjectState();
}

void INode::InvalidateTM() {
    // This node and every one under it, parents first; a loop, not a call per level.
    std::vector<INode*> todo{this};
    while (!todo.empty()) {
        // Children are pushed in reverse and taken from the back, so they are visited in list
        // order, each with its whole subtree before its next sibling.
        INode* n = todo.back();
        todo.pop_back();
        n->forgetWorlds();
        // World-space modifiers work from the node's transform, so a moved node makes the stack's
        // cached result stale too.
        if (IDerivedObject* d = n->GetWSMDerivedObject()) d->InvalidateCache();
        n->InvalidateWS();
        n->NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE);
        // Read after: a dependent may relink nodes while it is told.
        todo.insert(todo.end(), n->children.rbegin(), n->children.rend());
    }
}

// ---- Transforms ---------------------------------------------------------------------------

Matrix3 INode::GetLocalTM(TimeValue t, Interval* valid) {
    // All three tracks narrow this one interval: position constant over 0 to 100 and rotation
    // holding only at 40 give 40 to 40. The caller's interval is intersected with the result, not
    // replaced.
    Interval iv = FOREVER;
    Point3 p = evalTrack(posTrack, t, iv);
    Quat q = evalTrack(rotTrack, t, iv);
    ScaleValue s = evalTrack(scaleTrack, t, iv);
    if (valid) *valid &= iv;
    return compose(p, q, s);
}

// World transform at t. The root is the identity and leaves the caller's interval alone.
Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
    if (root) return Matrix3(1);
    // Up to the nearest node whose world transform at t is remembered (a loop rather than a call
    // per ancestor, so no nesting runs out of stack), then down as local * parent's world, each
    // remembered on the way: a chain of joints asks once per joint, not once per ancestor.
    std::vector<INode*> chain;
    const KnownWorld* above = nullptr;
    // The climb ends at a remembered world, at the root or at a parentless node; in the last two
    // cases above stays null and the topmost local transform serves as the world. If this node
    // itself is remembered, the chain is empty and the loop below does not run.
    for (INode* n = this; n && !n->root && !(above = n->knownWorld(t)); n = n->parent)
        chain.push_back(n);
    for (size_t i = chain.size(); i-- > 0;) {
        INode* n = chain[i];
        Interval iv = FOREVER;
        const Matrix3 local = n->GetLocalTM(t, &iv);
        // Flipping the index overwrites the slot used less recently, so callers that alternate
        // between two times keep both. above points into an ancestor's slots, not this node's, so
        // it survives the write.
        KnownWorld& w = n->knownWorlds[n->recentWorld ^= 1];
        w.tm = above ? local * above->tm : local;
        // The world holds only while the local transform and everything above it hold: 0 to 100
        // above and 50 to 200 here give 50 to 100.
        w.valid = above ? above->valid & iv : iv;
        w.time = t;
        w.known = true;
        above = &w;
    }
    if (valid) *valid &= above->valid;
    return above->tm;
}

const INode::KnownWorld* INode::knownWorld(TimeValue t) {
    // Only at the time it was made, or at any time when nothing above moves (the tracks'
    // intervals are not exact at a key).
    for (int k : {recentWorld, recentWorld ^ 1}) {
        const KnownWorld& w = knownWorlds[size_t(k)];
        if (w.known && (w.time == t || w.valid == FOREVER)) {
            // A hit becomes the recent slot, so the next new time replaces the other one.
            recentWorld = k;
            return &w;
        }
    }
    return nullptr;
}

void INode::forgetWorlds() {
    for (KnownWorld& w : knownWorlds) w.known = false;
}

// The same sweep as InvalidateTM, but silent: only remembered worlds are dropped, with no messages
// and no pipeline reset.
void INode::forgetWorldsBelow() {
    std::vector<INode*> todo{this};
    while (!todo.empty()) {
        INode* n = todo.back();
        todo.pop_back();
        n->forgetWorlds();
        todo.insert(todo.end(), n->children.begin(), n->children.end());
    }
}

Matrix3 INode::GetParentTM(TimeValue t) {
    return parent ? parent->GetNodeTM(t) : Matrix3(1);
}

// Writes a key on all three tracks, even if just one part changed. Invalidating is left to the
// caller.
void INode::setKey(TimeValue t, const Matrix3& local) {
    AffineParts parts;
    decomp_affine(local, &parts);
    setTrackKey(posTrack, t, parts.t);
    setTrackKey(rotTrack, t, parts.q);
    // parts.f is 1 or -1 for a mirrored matrix. With f = -1 and factors (1, 1, 2), the stored
    // scale is (-1, -1, -2), which compose turns back into the same transform.
    setTrackKey(scaleTrack, t, ScaleValue(parts.k * parts.f, parts.u));
}

void INode::SetNodeTM(TimeValue t, Matrix3& tm) {
    if (root) return;
    Matrix3 local = tm * Inverse(GetParentTM(t));
    // Once a track has keys evalTrack no longer looks at its plain value, so a keyed node needs a
    // key here even when animation is off.
    if (Animating() || HasTMKeys()) {
        setKey(t, local);
    } else {
        AffineParts parts;
        decomp_affine(local, &parts);
        posTrack.value = parts.t;
        rotTrack.value = parts.q;
        scaleTrack.value = ScaleValue(parts.k * parts.f, parts.u);
    }
    InvalidateTM();
}

BOOL INode::HasTMKeys() const {
    return !posTrack.keys.empty() || !rotTrack.keys.empty() || !scaleTrack.keys.empty();
}

// Like the rotation and scale versions, adds or replaces one key and invalidates the whole
// subtree, whose world transforms build on this track.
void INode::SetPositionKey(TimeValue t, const Point3& p) {
    setTrackKey(posTrack, t, p);
    InvalidateTM();
}

void INode::SetRotationKey(TimeValue t, const Quat& q) {
    setTrackKey(rotTrack, t, q);
    InvalidateTM();
}

void INode::SetScaleKey(TimeValue t, const ScaleValue& s) {
    setTrackKey(scaleTrack, t, s);
    InvalidateTM();
}

// Freezes the node as it stands at t. The values have to be evaluated before the keys are cleared:
// position keys x = 0 at 0 and x = 50 at 100, frozen at 40, leave x = 20. The interval is needed
// only as an argument.
void INode::DeleteTMKeys(TimeValue t) {
    Interval iv = FOREVER;
    posTrack.value = evalTrack(posTrack, t, iv);
    rotTrack.value = evalTrack(rotTrack, t, iv);
    scaleTrack.value = evalTrack(scaleTrack, t, iv);
    posTrack.keys.clear();
    rotTrack.keys.clear();
    scaleTrack.keys.clear();
    InvalidateTM();
}

Matrix3 INode::offsetTM() const {
    return compose(offsetPos, offsetRot, offsetScale);
}

// The offset is applied first, then the node's transform. GetNodeTM leaves it out, so it moves
// this node's object but not its children.
Matrix3 INode::GetObjectTM(TimeValue time, Interval* valid) {
    Matrix3 node = GetNodeTM(time, valid);
    Matrix3 off = offsetTM();
    return off.IsIdentity() ? node : off * node;
}

Matrix3 INode::GetObjTMBeforeWSM(TimeValue time, Interval* valid) {
    return GetObjectTM(time, valid);
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue time, Interval* valid) {
    IDerivedObject* d = GetWSMDerivedObject();
    // After at least one world-space modifier the object's points are already in world space, so
    // the identity is returned and valid is untouched. An empty stack counts as none.
    if (d && d->NumModifiers() > 0) return Matrix3(1);
    return GetObjectTM(time, valid);
}

// The offset is not part of the node's world transform, but InvalidateTM also discards the
// pipeline's world state and tells dependents of a transform change.
void INode::SetObjOffsetPos(Point3 p) {
    offsetPos = p;
    InvalidateTM();
}

void INode::SetObjOffsetRot(Quat q) {
    offsetRot = q;
    InvalidateTM();
}

void INode::SetObjOffsetScale(ScaleValue sv) {
    offsetScale = sv;
    InvalidateTM();
}

// ---- Display and state --------------------------------------------------------------------

void INode::SetWireColor(DWORD newcol) {
    wireColor = newcol;
}

// Both arguments are ignored; only the node's own flag counts.
int INode::IsHidden(DWORD, BOOL) const {
    return hidden ? 1 : 0;
}

void INode::Hide(BOOL onOff) {
    hidden = onOff != 0;
}

void INode::Freeze(BOOL onOff) {
    frozen = onOff != 0;
}

Mtl* INode::GetMtl() {
    return mtl;
}

void INode::SetMtl(Mtl* matl) {
    ReplaceReference(1, matl);
    NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

void INode::SetNodeDisplayFlag(DWORD flag, BOOL onOff) {
    if (onOff)
        displayFlags |= flag;
    else
        displayFlags &= ~flag;
}

// ---- References ---------------------------------------------------------------------------

RefTargetHandle INode::GetReference(int i) {
    if (i == 0) return objRef;
    if (i == 1) return mtl;
    return nullptr;
}

void INode::SetReference(int i, RefTargetHandle rtarg) {
    // Each slot takes its own class only.
    if (i == 0) {
        // A target of another class leaves the slot null.
        objRef = dynamic_cast<Object*>(rtarg);
        InvalidateWS();
    } else if (i == 1) {
        mtl = dynamic_cast<Mtl*>(rtarg);
    }
}

// Only the object feeds the world state, so messages from the material do not discard it.
RefResult INode::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&, RefMessage message) {
    if (hTarget == objRef && (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED))
        InvalidateWS();
    return REF_SUCCEED;
}

Animatable* INode::SubAnim(int i) {
    if (i == 0) return objRef;
    if (i == 1) return mtl;
    return nullptr;
}

TSTR INode::SubAnimName(int i) {
    if (i == 0) return "Object";
    if (i == 1) return "Material";
    return TSTR();
}

IOResult INode::Save(ISave* isave) {
    IOResult r = hostio::writeStringChunk(isave, NODE_NAME_CHUNK, name);
    if (r == IO_OK) {
        // A parent that is the root is stored as 0, the same as none, which registerLoaded takes
        // as nothing to link.
        ULONG h[2] = {handle, parent && !parent->root ? parent->handle : 0};
        r = hostio::writeChunk(isave, NODE_HANDLE_CHUNK, h);
    }
    if (r == IO_OK) {
        // The five switches share one word: a hidden, renderable node stores 1 + 16 = 17. Load
        // unpacks the same bits, so they must change together.
        DWORD st[3] = {wireColor,
                       DWORD((hidden ? 1 : 0) | (frozen ? 2 : 0) | (groupMember ? 4 : 0) |
                             (groupHead ? 8 : 0) | (renderable ? 16 : 0)),
                       displayFlags};
        r = hostio::writeChunk(isave, NODE_STATE_CHUNK, st);
    }
    if (r == IO_OK) {
        isave->BeginChunk(NODE_OFFSET_CHUNK);
        r = hostio::write(isave, offsetPos);
        if (r == IO_OK) r = hostio::write(isave, offsetRot);
        if (r == IO_OK) r = hostio::write(isave, offsetScale);
        isave->EndChunk();
    }
    if (r == IO_OK) r = saveTrack(isave, NODE_POS_CHUNK, posTrack);
    if (r == IO_OK) r = saveTrack(isave, NODE_ROT_CHUNK, rotTrack);
    if (r == IO_OK) r = saveTrack(isave, NODE_SCALE_CHUNK, scaleTrack);
    return r;
}

// Accepts the chunks in whatever order they come and leaves the defaults for those that are
// absent. Anything but a regular end of the chunks is an error.
IOResult INode::Load(ILoad* iload) {
    IOResult r;
    ULONG saved[2] = {0, 0};
    bool haveHandle = false;
    while ((r = iload->OpenChunk()) == IO_OK) {
        switch (iload->CurChunkID()) {
        case NODE_NAME_CHUNK:
            r = hostio::readString(iload, name);
            break;
        case NODE_HANDLE_CHUNK:
            r = hostio::read(iload, saved);
            haveHandle = r == IO_OK;
            break;
        case NODE_STATE_CHUNK: {
            DWORD st[3];
            r = hostio::read(iload, st);
            if (r == IO_OK) {
                wireColor = st[0];
                hidden = st[1] & 1, frozen = st[1] & 2, groupMember = st[1] & 4;
                groupHead = st[1] & 8, renderable = st[1] & 16;
                displayFlags = st[2];
            }
            break;
        }
        case NODE_OFFSET_CHUNK:
            r = hostio::read(iload, offsetPos);
            if (r == IO_OK) r = hostio::read(iload, offsetRot);
            if (r == IO_OK) r = hostio::read(iload, offsetScale);
            break;
        case NODE_POS_CHUNK:
            r = loadTrack(iload, posTrack);
            break;
        case NODE_ROT_CHUNK:
            r = loadTrack(iload, rotTrack);
            break;
        case NODE_SCALE_CHUNK:
            r = loadTrack(iload, scaleTrack);
            break;
        default:
            break;
        }
        // Closed before the result is looked at, so a failed read does not leave the chunk open.
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    if (r != IO_END) return IO_ERROR;
    // The saved handle is only recorded for linking, not assigned. Attaching has to wait, because
    // the parent may not have been read yet.
    if (haveHandle && !root) registerLoaded(iload, this, saved[0], saved[1]);
    // The tracks and the offset were filled directly, without the setters that would have dropped
    // the cached transforms.
    InvalidateTM();
    return IO_OK;
}

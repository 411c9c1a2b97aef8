// Parameter blocks: a value or keys per parameter, conversion between descriptions by
// parameter ID, and the stored form (which carries the description, so that a block of an
// older version can be converted once the object that owns it knows the current one).
#include "host/interface.h"
#include "host/paramblk.h"

#include "streamutil.h"

#include <algorithm>
#include <cmath>

namespace {

// Each parameter holds either one constant or a sorted list of keys, and stores every type as a
// Point3. The SetValue overloads check the type and write through set(), while reads go through
// at(), which interpolates and narrows the caller's interval to the span where the result holds.
// After a load, ParamBlockPLCB::proc compares the block with the current description and, if they
// differ, builds a new block, matches parameters by ID and swaps it into the owner. Name and
// dimension queries send a message to the dependents, with the place for the answer held in a
// per-thread pointer during the call.
constexpr USHORT PB_HEADER_CHUNK = 0x0001;
constexpr USHORT PB_PARAM_CHUNK = 0x0002;

ParamDimension theDefaultDim;
ParamBlockUIHook uiHook = nullptr;
// Where the answer to the running name or dimension query goes. It is per thread so that queries
// on two threads do not write into each other's result.
thread_local void* queryTarget = nullptr;

struct PBKey {
    TimeValue t;
    Point3 v;
};

// The constant in value counts only while keys is empty; at() ignores it once a key exists. A
// scalar is repeated in x, y and z and read back from x.
struct Param {
    ParamType type = TYPE_FLOAT;
    bool animatable = false;
    DWORD id = 0;
    double def = 0.0;
    Point3 value;
    std::vector<PBKey> keys; // sorted by time
};

bool isScalar(ParamType t) {
    return t == TYPE_FLOAT || t == TYPE_INT || t == TYPE_BOOL;
}

// Scalars convert among themselves, and so do points and colours, but not across the two groups: a
// float cannot become a TYPE_POINT3, and CopyParam then leaves the target as it was.
bool convertible(ParamType a, ParamType b) {
    if (isScalar(a) && isScalar(b)) return true;
    bool va = a == TYPE_POINT3 || a == TYPE_RGBA, vb = b == TYPE_POINT3 || b == TYPE_RGBA;
    return va && vb;
}

Point3 fromDefault(double d) {
    return Point3(float(d), float(d), float(d));
}

// Integers are kept exact: stored as the float of the integer and rounded on the way out.
int toInt(float f) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(f));
}

class ParamBlock : public IParamBlock {
public:
    ParamBlock() = default;
    // Copies all it needs out of desc, so the array only has to live for the call. The order of
    // desc becomes the parameter index.
    ParamBlock(const ParamBlockDescID* desc, int count, DWORD ver) : version(ver) {
        for (int i = 0; i < count; ++i) {
            Param p;
            p.type = desc[i].type;
            p.animatable = desc[i].animatable != 0;
            p.id = desc[i].id;
            p.def = desc[i].defaultValue;
            p.value = fromDefault(p.def);
            // A default of 0.6 for an integer starts as 1; def keeps the unrounded 0.6.
            if (p.type == TYPE_INT || p.type == TYPE_BOOL) p.value = fromDefault(std::round(p.def));
            params.push_back(p);
        }
    }

    Class_ID ClassID() override { return paramBlockClassID; }
    void GetClassName(TSTR& s) override { s = "ParamBlock"; }
    int NumSubs() override { return NumParams(); }
    TSTR SubAnimName(int i) override { return GetParamName(this, i); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

    int NumParams() override { return int(params.size()); }
    ParamType GetParameterType(int i) override { return valid(i) ? P(i).type : TYPE_FLOAT; }
    DWORD GetVersion() override { return version; }
    DWORD GetParamID(int i) override { return valid(i) ? P(i).id : 0xFFFFFFFF; }
    // A linear search: with duplicate IDs the first one wins, and -1 means there is none.
    int IndexOfID(DWORD id) override {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].id == id) return int(i);
        return -1;
    }
    BOOL IsAnimatable(int i) override { return valid(i) && P(i).animatable; }
    int LastNotifyParamNum() override { return lastNotify; }
    void SetLastNotify(int i) { lastNotify = i; }

    BOOL SetValue(int i, TimeValue t, float v) override {
        if (!valid(i) || !isScalar(P(i).type)) return FALSE;
        // A float written to an integer or boolean parameter is rounded before it is stored, so
        // 2.7 becomes 3.
        float f = P(i).type == TYPE_FLOAT ? v : float(toInt(v));
        return set(i, t, Point3(f, f, f));
    }
    BOOL SetValue(int i, TimeValue t, int v) override {
        if (!valid(i) || !isScalar(P(i).type)) return FALSE;
        return set(i, t, Point3(float(v), float(v), float(v)));
    }
    BOOL SetValue(int i, TimeValue t, Point3& v) override {
        if (!valid(i) || isScalar(P(i).type)) return FALSE;
        return set(i, t, v);
    }
    BOOL SetValue(int i, TimeValue t, Color& v) override {
        // The Point3 overload takes a non-const reference, so the colour needs a named copy to
        // bind to it.
        Point3 p(v.r, v.g, v.b);
        return SetValue(i, t, p);
    }
    // The interval is narrowed, not set, so the caller must pass in a starting one such as
    // FOREVER. When the index or type does not fit, both v and ivalid stay untouched.
    BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid) override {
        if (!valid(i) || !isScalar(P(i).type)) return FALSE;
        float f = at(i, t, ivalid).x;
        // Interpolation between integer keys gives fractions, which are rounded here: halfway
        // between 0 and 1 is 0.5 and reads as 1.
        v = P(i).type == TYPE_FLOAT ? f : float(toInt(f));
        return TRUE;
    }
    BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid) override {
        if (!valid(i) || !isScalar(P(i).type)) return FALSE;
        float f = at(i, t, ivalid).x;
        // A float read as an integer truncates, as a C conversion does.
        v = P(i).type == TYPE_FLOAT ? int(f) : toInt(f);
        return TRUE;
    }
    BOOL GetValue(int i, TimeValue t, Point3& v, Interval& ivalid) override {
        if (!valid(i) || isScalar(P(i).type)) return FALSE;
        v = at(i, t, ivalid);
        return TRUE;
    }
    BOOL GetValue(int i, TimeValue t, Color& v, Interval& ivalid) override {
        Point3 p;
        if (!GetValue(i, t, p, ivalid)) return FALSE;
        v = Color(p.x, p.y, p.z);
        return TRUE;
    }
    // A bad index or a non-scalar parameter yields 0, which can't be told from a stored 0; use
    // GetValue where that matters.
    float GetFloat(int i, TimeValue t) override {
        float v = 0;
        Interval iv = FOREVER;
        GetValue(i, t, v, iv);
        return v;
    }
    int GetInt(int i, TimeValue t) override {
        int v = 0;
        Interval iv = FOREVER;
        GetValue(i, t, v, iv);
        return v;
    }
    Point3 GetPoint3(int i, TimeValue t) override {
        Point3 v;
        Interval iv = FOREVER;
        GetValue(i, t, v, iv);
        return v;
    }
    Color GetColor(int i, TimeValue t) override {
        Color v;
        Interval iv = FOREVER;
        GetValue(i, t, v, iv);
        return v;
    }
    // Runs at() only for its effect on the interval. One parameter between two differing keys is
    // enough to shrink the result to the instant t, and a block with no parameters gives FOREVER.
    Interval GetValidity(TimeValue t) override {
        Interval iv = FOREVER;
        for (int i = 0; i < NumParams(); ++i) at(i, t, iv);
        return iv;
    }
    int NumKeys(int i) override { return valid(i) ? int(P(i).keys.size()) : 0; }
    TimeValue GetKeyTime(int i, int k) override {
        // 0 is also a real key time, so check k against NumKeys first.
        if (!valid(i) || k < 0 || k >= int(P(i).keys.size())) return 0;
        return P(i).keys[size_t(k)].t;
    }
    void DeleteKeys(int i, TimeValue keepValueAt) override {
        if (!valid(i) || P(i).keys.empty()) return;
        Interval iv = FOREVER;
        // The value has to be taken before the keys are cleared, because at() computes it from
        // them.
        P(i).value = at(i, keepValueAt, iv);
        P(i).keys.clear();
        changed(i, keepValueAt);
    }
    // Replaces the value and keys of parameter i, but not its type, ID or default. It does not
    // call changed(), so dependents and the UI hook hear nothing of the copy.
    BOOL CopyParam(int i, IParamBlock* src, int from) override {
        if (!valid(i) || !src || from < 0 || from >= src->NumParams()) return FALSE;
        if (!convertible(src->GetParameterType(from), P(i).type)) return FALSE;
        if (auto* s = dynamic_cast<ParamBlock*>(src)) {
            const Param& o = s->params[size_t(from)];
            P(i).value = o.value;
            P(i).keys = o.keys;
        } else {
            // Another implementation is reachable only through the interface, so just its value at
            // time 0 is taken and the keys are dropped.
            Interval iv = FOREVER;
            if (isScalar(P(i).type)) {
                float f = 0;
                src->GetValue(from, 0, f, iv);
                P(i).value = Point3(f, f, f);
            } else {
                src->GetValue(from, 0, P(i).value, iv);
            }
            P(i).keys.clear();
        }
        // The source may have been a float, so constant and keys are rounded to keep integers
        // whole: 2.6 becomes 3. All three components come from x.
        if (P(i).type == TYPE_INT || P(i).type == TYPE_BOOL) {
            auto round3 = [](Point3& p) {
                p = Point3(float(toInt(p.x)), float(toInt(p.x)), float(toInt(p.x)));
            };
            round3(P(i).value);
            for (PBKey& k : P(i).keys) round3(k.v);
        }
        return TRUE;
    }

    // Keys and version are copied by value, while lastNotify starts again at -1.
    RefTargetHandle Clone(RemapDir&) override {
        auto* pb = new ParamBlock();
        pb->params = params;
        pb->version = version;
        return pb;
    }

    // Writes one header chunk, then one chunk per parameter in index order. The fields are raw
    // bytes, so loadParam must read them in this same order and with the same types. A failed
    // write still ends its chunk before the loop stops, which keeps BeginChunk and EndChunk
    // paired.
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(PB_HEADER_CHUNK);
        DWORD head[2] = {version, DWORD(params.size())};
        IOResult r = hostio::write(isave, head);
        isave->EndChunk();
        for (size_t i = 0; i < params.size() && r == IO_OK; ++i) {
            const Param& p = params[i];
            isave->BeginChunk(PB_PARAM_CHUNK);
            int fixed[4] = {int(p.type), p.animatable ? 1 : 0, int(p.id), int(p.keys.size())};
            r = hostio::write(isave, fixed);
            if (r == IO_OK) r = hostio::write(isave, p.def);
            if (r == IO_OK) r = hostio::write(isave, p.value);
            for (const PBKey& k : p.keys) {
                if (r == IO_OK) r = hostio::write(isave, k.t);
                if (r == IO_OK) r = hostio::write(isave, k.v);
            }
            isave->EndChunk();
        }
        return r;
    }

    IOResult Load(ILoad* iload) override {
        params.clear();
        IOResult r;
        // Parameters are appended as their chunks come, which restores the saved indices. A chunk
        // with another ID is closed unread, and IO_END is the normal way out.
        while ((r = iload->OpenChunk()) == IO_OK) {
            if (iload->CurChunkID() == PB_HEADER_CHUNK) {
                DWORD head[2];
                r = hostio::read(iload, head);
                if (r == IO_OK) version = head[0];
            } else if (iload->CurChunkID() == PB_PARAM_CHUNK) {
                r = loadParam(iload);
            }
            iload->CloseChunk();
            if (r != IO_OK) return IO_ERROR;
        }
        return r == IO_END ? IO_OK : r;
    }

private:
    bool valid(int i) const { return i >= 0 && i < int(params.size()); }
    Param& P(int i) { return params[size_t(i)]; }

    IOResult loadParam(ILoad* iload) {
        int fixed[4];
        Param p;
        IOResult r = hostio::read(iload, fixed);
        if (r == IO_OK) r = hostio::read(iload, p.def);
        if (r == IO_OK) r = hostio::read(iload, p.value);
        if (r != IO_OK) return r;
        // Checked before the cast, so that p.type holds only a value from TYPE_FLOAT to TYPE_BOOL
        // and the key count is not negative.
        if (fixed[0] < TYPE_FLOAT || fixed[0] > TYPE_BOOL || fixed[3] < 0) return IO_ERROR;
        p.type = ParamType(fixed[0]);
        p.animatable = fixed[1] != 0;
        p.id = DWORD(fixed[2]);
        for (int k = 0; k < fixed[3]; ++k) {
            PBKey key;
            r = hostio::read(iload, key.t);
            if (r == IO_OK) r = hostio::read(iload, key.v);
            if (r != IO_OK) return r;
            // Times must rise strictly: set() and at() search the keys by bisection, and at()
            // divides by the distance between two neighbours, which equal times would make zero.
            if (!p.keys.empty() && key.t <= p.keys.back().t) return IO_ERROR;
            p.keys.push_back(key);
        }
        // Added only once fully read, so a failed read leaves no half-filled parameter in the
        // list.
        params.push_back(std::move(p));
        return IO_OK;
    }

    BOOL set(int i, TimeValue t, const Point3& v) {
        Param& p = P(i);
        // An animatable parameter that already has keys gets a key even while Animating() is off,
        // since at() would ignore a change to value. In the other cases the constant is replaced
        // for all times.
        if (p.animatable && (Animating() || !p.keys.empty())) {
            // Finds the first key not earlier than t, which is both the key to overwrite on an
            // equal time and the place to insert that keeps the list sorted. With keys at 0 and
            // 100, a value at 50 goes between them and one at 100 replaces the second.
            auto it = std::lower_bound(p.keys.begin(), p.keys.end(), t,
                                       [](const PBKey& k, TimeValue tt) { return k.t < tt; });
            if (it != p.keys.end() && it->t == t)
                it->v = v;
            else
                p.keys.insert(it, PBKey{t, v});
        } else {
            p.value = v;
        }
        changed(i, t);
        return TRUE;
    }

    void changed(int i, TimeValue t) {
        // Set before the message goes out, so that a dependent can ask LastNotifyParamNum() which
        // parameter changed while it handles the message.
        lastNotify = i;
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
        if (uiHook) uiHook(this, i, t);
    }

    // Value at t; ivalid narrowed to where it holds.
    Point3 at(int i, TimeValue t, Interval& ivalid) {
        const Param& p = P(i);
        if (p.keys.empty()) return p.value;
        const auto& k = p.keys;
        // Before the first key and after the last the value is held, not extrapolated.
        if (t <= k.front().t) {
            ivalid &= Interval(TIME_NegInfinity, k.front().t);
            return k.front().v;
        }
        if (t >= k.back().t) {
            ivalid &= Interval(k.back().t, TIME_PosInfinity);
            return k.back().v;
        }
        // t now lies strictly between the first and last key, so hi is neither begin nor end and
        // hi - 1 is a valid key.
        auto hi = std::upper_bound(k.begin(), k.end(), t,
                                   [](TimeValue tt, const PBKey& kk) { return tt < kk.t; });
        auto lo = hi - 1;
        // Two equal neighbours hold for the whole span, which spares the caller a new evaluation
        // at each time in it.
        if (lo->v == hi->v) {
            ivalid &= Interval(lo->t, hi->t);
            return lo->v;
        }
        ivalid &= Interval(t, t);
        // With a key of 10 at 0 and one of 20 at 100, t = 25 gives u = 0.25 and the value 12.5.
        float u = float(double(t - lo->t) / double(hi->t - lo->t));
        return lo->v + (hi->v - lo->v) * u;
    }

    std::vector<Param> params;
    DWORD version = 0;
    int lastNotify = -1;
};

// Descriptions without IDs use the index as ID, so UpdateParameterBlock then matches them by
// position.
std::vector<ParamBlockDescID> withIds(const ParamBlockDesc* pdesc, int count) {
    std::vector<ParamBlockDescID> d;
    for (int i = 0; i < count; ++i)
        d.push_back({pdesc[i].type, pdesc[i].user, pdesc[i].animatable, DWORD(i), 0.0});
    return d;
}

TSTR scratchName;
ParamDimension* scratchDim = nullptr;

} // namespace

ParamDimension* defaultDim = &theDefaultDim;

IParamBlock* CreateParameterBlock(ParamBlockDesc* pdesc, int count) {
    std::vector<ParamBlockDescID> d = withIds(pdesc, count);
    return new ParamBlock(d.data(), count, 0);
}

IParamBlock* CreateParameterBlock(ParamBlockDescID* pdesc, int count, DWORD version) {
    return new ParamBlock(pdesc, count, version);
}

// The old description is not used, because oldPB itself reports its IDs and types. Going from IDs
// 0, 1, 2 to 0, 2, 5, new index 1 takes old index 2, and ID 5 keeps its default. The old block is
// neither changed nor deleted here, and a null one yields a block of defaults.
IParamBlock* UpdateParameterBlock(ParamBlockDescID*, int, IParamBlock* oldPB,
                                  ParamBlockDescID* pdescNew, int newCount, DWORD newVersion) {
    auto* pb = new ParamBlock(pdescNew, newCount, newVersion);
    if (!oldPB) return pb;
    for (int i = 0; i < newCount; ++i) {
        int from = oldPB->IndexOfID(pdescNew[i].id);
        if (from >= 0) pb->CopyParam(i, oldPB, from);
    }
    return pb;
}

void ParamBlockPLCB::proc(ILoad*) {
    if (!targ || !cur || pbRefNum < 0 || pbRefNum >= targ->NumRefs()) return;
    ReferenceTarget* r = targ->GetReference(pbRefNum);
    auto* old = dynamic_cast<IParamBlock*>(r);
    if (!old) return;
    // Both must match: a block with the right version but another number of parameters is
    // converted too.
    if (old->GetVersion() == cur->version && old->NumParams() == cur->count) return;
    // The loaded block carries its own description, so any older version converts by ID;
    // versions only tells which ones the object knew.
    (void)versions, (void)count;
    IParamBlock* pb = UpdateParameterBlock(nullptr, 0, old, cur->desc, cur->count, cur->version);
    targ->ReplaceReference(pbRefNum, pb);
}

// Returns the previous target so the caller can put it back, which lets one query run inside
// another.
void* SetParamQueryTarget(void* target) {
    void* prev = queryTarget;
    queryTarget = target;
    return prev;
}

void* GetParamQueryTarget() {
    return queryTarget;
}

TSTR* GetParamNameTarget(PartID& partID) {
    // Takes the address of partID as that of a ParamQuery, so the reference must be to the PartID
    // at the start of such an object, not to a copy. A null target falls back to a shared scratch
    // variable, so the caller can write without a check.
    auto* t = static_cast<TSTR*>(reinterpret_cast<ParamQuery*>(&partID)->target);
    return t ? t : &scratchName;
}

ParamDimension** GetParamDimTarget(PartID& partID) {
    auto* t = static_cast<ParamDimension**>(reinterpret_cast<ParamQuery*>(&partID)->target);
    return t ? t : &scratchDim;
}

TSTR GetParamName(IParamBlock* pb, int i) {
    TSTR name;
    if (!pb) return name;
    // Lets a dependent that asks LastNotifyParamNum() during the query see the index in question.
    if (auto* p = dynamic_cast<ParamBlock*>(pb)) p->SetLastNotify(i);
    void* prev = SetParamQueryTarget(&name);
    pb->NotifyDependents(FOREVER, PartID(i), REFMSG_GET_PARAM_NAME, NOTIFY_ALL, FALSE);
    // name is a local, so its address must not stay behind as the target after the return. The
    // name is empty if no dependent filled it in.
    SetParamQueryTarget(prev);
    return name;
}

ParamDimension* GetParamDim(IParamBlock* pb, int i) {
    ParamDimension* dim = nullptr;
    if (!pb) return defaultDim;
    if (auto* p = dynamic_cast<ParamBlock*>(pb)) p->SetLastNotify(i);
    void* prev = SetParamQueryTarget(&dim);
    pb->NotifyDependents(FOREVER, PartID(i), REFMSG_GET_PARAM_DIM, NOTIFY_ALL, FALSE);
    SetParamQueryTarget(prev);
    // Without an answer, as with a null block, the caller gets defaultDim.
    return dim ? dim : defaultDim;
}

void SetParamBlockUIHook(ParamBlockUIHook hook) {
    // There is one hook at a time: a new one replaces the last, and null turns it off.
    uiHook = hook;
}

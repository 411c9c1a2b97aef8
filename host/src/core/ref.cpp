// The reference machinery: makers hold numbered references to targets, targets keep one
// dependents entry per reference held on them, and notifications travel from targets to their
// dependents (and on, while dependents answer REF_SUCCEED).
//
// References form a directed acyclic graph: a reference that would close a loop is refused,
// and so is one that the maker does not take (a target of the wrong class for its slot).
// A target that deletes itself when unreferenced (AutoDelete) goes when its last dependents
// entry is removed, unless it is already on its way out.
#include "host/ref.h"
#include "host/paramblk.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Targets inside DeleteMe: their references are being dropped and nothing may free them a
// second time.
std::unordered_set<const ReferenceMaker*>& dying() {
    static std::unordered_set<const ReferenceMaker*> set;
    return set;
}

// Whether `to` can be reached from `from` by following references.
bool reaches(ReferenceMaker* from, ReferenceMaker* to, std::unordered_set<ReferenceMaker*>& seen) {
    if (from == to) return true;
    if (!seen.insert(from).second) return false;
    int n = from->NumRefs();
    for (int i = 0; i < n; ++i) {
        ReferenceTarget* r = from->GetReference(i);
        if (r && reaches(r, to, seen)) return true;
    }
    return false;
}

bool isQuery(RefMessage m) {
    return m == REFMSG_GET_PARAM_NAME || m == REFMSG_GET_PARAM_DIM;
}

} // namespace

RefTargetHandle RemapDir::CloneRef(RefTargetHandle oldTarg) {
    return oldTarg ? oldTarg->Clone(*this) : nullptr;
}

RefResult ReferenceMaker::MakeRefByID(Interval, int which, RefTargetHandle htarget) {
    return ReplaceReference(which, htarget, TRUE);
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld) {
    if (which < 0 || which >= NumRefs()) return REF_FAIL;
    ReferenceTarget* old = GetReference(which);
    if (old == newtarg) return REF_SUCCEED;
    if (newtarg) {
        // A target that already depends on this maker would close a loop.
        std::unordered_set<ReferenceMaker*> seen;
        if (reaches(newtarg, this, seen)) return REF_FAIL;
    }
    SetReference(which, newtarg);
    // A maker refuses a target of the wrong class for the slot (it keeps none): the old one
    // goes back and nothing is recorded.
    if (GetReference(which) != newtarg) {
        SetReference(which, old);
        return REF_FAIL;
    }
    if (newtarg) newtarg->AddDependent(this);
    if (old) {
        old->RemoveDependent(this);
        if (delOld && old->AutoDelete() && !old->HasDependents() && !dying().count(old))
            old->DeleteMe();
    }
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) {
    if (which < 0 || which >= NumRefs()) return REF_FAIL;
    if (!GetReference(which)) return REF_SUCCEED;
    return ReplaceReference(which, nullptr, TRUE);
}

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
    // NumRefs may shrink while references go (a maker may close gaps), so it is read again
    // each time.
    for (int i = 0; i < NumRefs(); ++i) DeleteReference(i);
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteMe() {
    if (dying().count(this)) return REF_SUCCEED;
    dying().insert(this);
    if (IsRefTarget()) {
        auto* self = static_cast<ReferenceTarget*>(this);
        self->NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED, NOTIFY_ALL, FALSE);
        // Whatever still points here after the message is cleared.
        for (ReferenceMaker* m : self->Dependents()) {
            int n = m->NumRefs();
            for (int i = 0; i < n; ++i) {
                if (m->GetReference(i) == self) {
                    m->SetReference(i, nullptr);
                    self->RemoveDependent(m);
                }
            }
        }
    }
    DeleteAllRefsFromMe();
    dying().erase(this);
    DeleteThis();
    return REF_SUCCEED;
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* m) {
    auto it = std::find(dependents.begin(), dependents.end(), m);
    if (it != dependents.end()) dependents.erase(it);
}

std::vector<ReferenceMaker*> ReferenceTarget::Dependents() const {
    std::vector<ReferenceMaker*> out;
    for (ReferenceMaker* m : dependents)
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
}

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate,
                                            RefTargetHandle hTarg) {
    RefTargetHandle reported = hTarg ? hTarg : this;
    // A dependent may drop its reference (or go) while it is told; the snapshot is walked and
    // each entry checked against the live list before it is called.
    const std::vector<ReferenceMaker*> snapshot = Dependents();
    for (ReferenceMaker* m : snapshot) {
        if (std::find(dependents.begin(), dependents.end(), m) == dependents.end()) continue;
        if (sclass != NOTIFY_ALL && m->SuperClassID() != sclass) continue;
        // The PartID travels inside a ParamQuery so that a question (REFMSG_GET_PARAM_NAME
        // ...) can carry where its answer goes.
        ParamQuery q;
        q.partID = partID;
        q.target = isQuery(message) ? GetParamQueryTarget() : nullptr;
        PartID& part = q.partID;
        RefResult r = m->NotifyRefChanged(changeInt, reported, part, message);
        if (r == REF_STOP) {
            // A question answered ends the round; a change stops at that dependent.
            if (isQuery(message)) return REF_STOP;
            continue;
        }
        if (r == REF_SUCCEED && propagate && m->IsRefTarget() && message != REFMSG_TARGET_DELETED)
            static_cast<ReferenceTarget*>(m)->NotifyDependents(changeInt, part, message, sclass,
                                                               propagate, nullptr);
    }
    return REF_SUCCEED;
}

int ReferenceTarget::DoEnumDependents(DependentEnumProc* dep) {
    // Modifier stacks are the host's own plumbing between a modifier (or an object) and the
    // nodes that use it, so the walk goes on through them to their dependents.
    std::unordered_set<ReferenceMaker*> seen;
    std::vector<ReferenceTarget*> pending{this};
    while (!pending.empty()) {
        ReferenceTarget* t = pending.front();
        pending.erase(pending.begin());
        for (ReferenceMaker* m : t->Dependents()) {
            if (!seen.insert(m).second) continue;
            if (dep->proc(m)) return 1;
            if (m->IsRefTarget() && m->SuperClassID() == GEN_DERIVOB_CLASS_ID)
                pending.push_back(static_cast<ReferenceTarget*>(m));
        }
    }
    return 0;
}

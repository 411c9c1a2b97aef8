// Sub-object selection: levels, the vertex hit test and its command mode, the bone pick mode,
// bone and vertex selection commands, and the named selection sets of both levels.
#include "skinplugin/selection.h"

#include "engine/bonebox.h"
#include "engine/influence.h"
#include "host/custctrl.h"
#include "host/interface.h"
#include "host/node.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/editing.h"
#include "skinplugin/entries.h"
#include "skinplugin/panel.h"
#include "skinplugin/plugin.h"
#include "skinplugin/popup.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <cstring>
#include <vector>

namespace skinplugin {

using namespace engine;

namespace {

bool panelOpenOn(const SkinModifier& mod) {
    return skinEdit.editModifier == &mod.state;
}

// The fallback lets callers get an interface while skinHost.ip is null, so the result is used
// without a null test.
Interface* hostInterface() {
    return skinHost.ip ? skinHost.ip : GetCOREInterface();
}

int boneCount(const SkinState& s) {
    return s.skinData ? s.skinData->boneCount() : 0;
}

void notifySelection(SkinModifier& mod) {
    mod.NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
}

// The set names of the current level, or null at a level without sets, which callers take as
// "nothing to do". The answer follows subObjectLevel, so fetch it again after a level change.
std::array<SetName, NAMED_SET_COUNT>* levelSets(SkinState& s) {
    if (s.subObjectLevel == LEVEL_VERTEX) return &s.vertexSetNames;
    if (s.subObjectLevel == LEVEL_BONE) return &s.boneSetNames;
    return nullptr;
}

// The returned index is more than a place in the array: bit 1 << k of each vertex or bone word
// holds the membership in set k. An entry therefore has to keep its index as long as its set
// exists.
int firstEmptyEntry(const std::array<SetName, NAMED_SET_COUNT>& sets) {
    for (int k = 0; k < NAMED_SET_COUNT; ++k)
        if (!sets[size_t(k)]) return k;
    return -1;
}

int entryNamed(const std::array<SetName, NAMED_SET_COUNT>& sets, const TSTR& name) {
    for (int k = 0; k < NAMED_SET_COUNT; ++k)
        if (sets[size_t(k)] && name == sets[size_t(k)].get()) return k;
    return -1;
}

// A new 256-byte buffer holding the name, cut to 255 characters.
SetName makeSetName(const TSTR& name) {
    // Failure to allocate gives a null buffer instead of an exception; callers test for it before
    // they change a set.
    SetName buffer(new (std::nothrow) char[SET_NAME_SIZE]);
    if (!buffer) return buffer;
    // strncpy writes no terminator when the name has 255 characters or more, so the zero left in
    // the last byte ends the string.
    std::memset(buffer.get(), 0, SET_NAME_SIZE);
    std::strncpy(buffer.get(), name.c_str(), SET_NAME_SIZE - 1);
    return buffer;
}

void giveHostSetNames(SkinState& s) {
    Interface* ip = hostInterface();
    // The old list goes first, or a repeated call would append the names twice. Empty entries are
    // skipped, so the host counts differently from the array: with entries 0 and 2 named, its
    // positions 0 and 1 mean entries 0 and 2. namedSetEntry translates back.
    ip->ClearSubObjectNamedSelSets();
    if (auto* sets = levelSets(s))
        for (const SetName& name : *sets)
            if (name) ip->AppendSubObjectNamedSelSet(name.get());
}

// The dominant bone of vertex v: the first bone of the largest weight, bone 0 when every
// weight is 0.
int dominantBone(const InfluenceTable& table, int v) {
    const float* row = table.row(v);
    int best = 0;
    // The strict comparison keeps the earlier bone on a tie: weights 0.2, 0.4, 0.4 give bone 1,
    // not 2.
    for (int b = 1; b < table.boneCount(); ++b)
        if (row[b] > row[best]) best = b;
    return best;
}

// The index is not checked, so v must be below vertexFlagCount(). Only the selection bit changes,
// because the other bits of the word hold the named-set memberships.
void setVertexSelected(SkinState& s, int v, bool on) {
    if (on)
        s.vertexFlags[size_t(v)] |= SELECTED_FLAG;
    else
        s.vertexFlags[size_t(v)] &= ~SELECTED_FLAG;
}

// Menus need an owner window: the one given, else the vertices rollup of the modifier, else null.
HWND verticesOwner(SkinState& s, HWND owner) {
    SkinModifier* mod = SkinModifier::of(&s);
    return owner ? owner : mod ? mod->panel.verticesRollup : nullptr;
}

} // namespace

// ---- Levels -------------------------------------------------------------------------------

void activateSubobjSel(SkinModifier& mod, int level, XFormModes& modes) {
    // Without the panel open on this modifier the level itself stays unchanged too.
    if (!panelOpenOn(mod)) return;
    SkinState& s = mod.state;
    Interface* ip = skinEdit.editInterface ? skinEdit.editInterface : hostInterface();
    HINSTANCE h = skinPlugin.hInstance;
    // The host's names belong to the level being left. The vertex and bone branches below fill the
    // list again; the other levels leave it empty.
    ip->ClearCurNamedSelSet();
    ip->ClearSubObjectNamedSelSets();
    endPickMode();
    // This compares the old level with the new one, so it must run before subObjectLevel is
    // overwritten. It takes the vertex mode away from the host when the vertex level is left.
    if (s.subObjectLevel == LEVEL_VERTEX && level != LEVEL_VERTEX && skinEdit.vertexSelectMode)
        ip->DeleteMode(asCommandMode(skinEdit.vertexSelectMode));
    // Everything below depends on the new level being stored, since giveHostSetNames picks the
    // names by subObjectLevel.
    s.subObjectLevel = level;
    // Clears both copies of the handle, the modifier's and the panel's. The null is what makes a
    // later level change add the page again.
    auto removeRollup = [&](HWND& rollup, HWND& window) {
        if (rollup) ip->DeleteRollupPage(rollup);
        rollup = window = nullptr;
    };
    // Sets the two level buttons to match the level, also when the change did not come from a
    // click on them. Without a main window nothing is touched, and each button obtained is
    // released again.
    auto setLevelButtons = [&](bool bone, bool vertex) {
        HWND main = skinEdit.paramMap ? skinEdit.paramMap->GetHWnd() : nullptr;
        for (auto [id, on] : {std::pair{IDC_BONE_LEVEL, bone}, std::pair{IDC_VERTEX_LEVEL, vertex}})
            if (ICustButton* b = main ? GetICustButton(GetDlgItem(main, id)) : nullptr) {
                b->SetCheck(on);
                ReleaseICustButton(b);
            }
    };
    if (level == LEVEL_VERTEX) {
        // Only the last place, the selection mode, is filled, so move, rotate, scale and squash
        // are not available on vertices. At the other levels modes keeps what the caller put in
        // it.
        modes = XFormModes(nullptr, nullptr, nullptr, nullptr, nullptr,
                           asCommandMode(skinEdit.vertexSelectMode));
        prepareVertexFlags(s);
        giveHostSetNames(s);
        removeRollup(mod.panel.parametersRollup, skinEdit.parametersWindow);
        removeRollup(mod.panel.bonesRollup, skinEdit.bonesWindow);
        if (!mod.panel.verticesRollup)
            ip->AddRollupPage(h, MAKEINTRESOURCE(IDD_VERTICES_ROLLUP), verticesRollupProc,
                              skinText(IDS_ROLLUP_VERTICES), LPARAM(&mod));
        setLevelButtons(false, true);
    } else if (level == LEVEL_BONE) {
        giveHostSetNames(s);
        removeRollup(mod.panel.verticesRollup, skinEdit.verticesWindow);
        removeRollup(mod.panel.parametersRollup, skinEdit.parametersWindow);
        if (!mod.panel.bonesRollup)
            ip->AddRollupPage(h, MAKEINTRESOURCE(IDD_BONES_ROLLUP), bonesRollupProc,
                              skinText(IDS_ROLLUP_BONES), LPARAM(&mod));
        // The rollup's initialisation read the panel values; the bone display and the pick
        // mode follow it.
        refreshBoneDisplay(s);
        // endPickMode above has ended any earlier bone pick, so entering the bone level always
        // starts in the plain picking mode and not in the unlinked one.
        startPickMode(mod, PICK_BONES);
        setLevelButtons(true, false);
    } else {
        removeRollup(mod.panel.verticesRollup, skinEdit.verticesWindow);
        removeRollup(mod.panel.bonesRollup, skinEdit.bonesWindow);
        if (!mod.panel.parametersRollup)
            mod.panel.parametersRollup = skinEdit.parametersWindow =
                ip->AddRollupPage(h, MAKEINTRESOURCE(IDD_PARAMETERS_ROLLUP), parametersRollupProc,
                                  skinText(IDS_ROLLUP_PARAMETERS), LPARAM(&mod));
        setLevelButtons(false, false);
    }
    // Sent last, when the level, the set names and the rollups already agree, so that whoever
    // reacts sees the finished state.
    mod.NotifyDependents(FOREVER, PART_SUBSEL_TYPE | PART_DISPLAY, REFMSG_CHANGE);
    ip->PipeSelLevelChanged();
}

// ---- Vertex hit test and selection ------------------------------------------------------------

int vertexHitTest(SkinModifier& mod, TimeValue t, INode* node, int type, int crossing, int flags,
                  IPoint2* p, ViewExp* vpt, ModContext* mc) {
    if (!vpt || !node) return 0;
    GraphicsWindow* gw = vpt->getGW();
    HitRegion region;
    // The 4 is the tolerance in pixels around a click.
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    // The evaluated mesh is in world space once the world-space modifiers have run.
    gw->setTransform(node->GetObjTMAfterWSM(t));
    // The render limits belong to the viewport, so they are kept and put back before returning.
    // GW_PICK turns drawing into hit testing, for which lighting is of no use.
    DWORD limits = gw->getRndLimits();
    gw->setRndLimits((limits | GW_PICK) & ~GW_ILLUM);
    gw->clearHitCode();
    int result = 0;
    // A skin whose panel is closed reports no hit, so its vertices cannot be picked through
    // another skin's panel.
    if (panelOpenOn(mod)) {
        // The test runs on the fully evaluated object, so the user hits vertices where the
        // viewport shows them. An object that is not a TriObject gives no hits.
        const ObjectState& os = node->EvalWorldState(t, TRUE);
        if (auto* tri = dynamic_cast<TriObject*>(os.obj)) {
            SubObjHitList hits;
            result = tri->GetMesh().SubObjectHitTest(gw, nullptr, &region,
                                                     DWORD(flags) | SUBHIT_VERTS, hits);
            // The vertex index travels as the hit information; selectSubComponent and
            // subObjectIndex read it back from hitInfo.
            for (int i = 0; i < hits.Count(); ++i)
                vpt->LogHit(node, mc, hits[i].dist, ULONG(hits[i].index), nullptr);
        }
    }
    gw->setRndLimits(limits);
    return result;
}

// Applies logged hits to the vertex flags. Vertices outside the hit list keep their state, so
// replacing a selection needs a clearSelection beforehand.
void selectSubComponent(SkinModifier& mod, HitRecord* hits, BOOL selected, BOOL all, BOOL invert) {
    SkinState& s = mod.state;
    if (s.subObjectLevel != LEVEL_VERTEX || s.vertexFlags.empty()) return;
    // Without all, only the first record of the list counts.
    for (HitRecord* h = hits; h; h = all ? h->next : nullptr) {
        // The evaluated mesh can have more vertices than there are flag words, for instance when a
        // later modifier adds some. Such a hit is skipped, as it would index past the array.
        if (h->hitInfo >= ULONG(s.vertexFlagCount())) continue;
        uint32_t& word = s.vertexFlags[h->hitInfo];
        // Inversion applies only together with all; a single hit follows selected even when invert
        // is set.
        if (all && invert)
            word ^= SELECTED_FLAG;
        else if (selected)
            word |= SELECTED_FLAG;
        else
            word &= ~SELECTED_FLAG;
    }
    notifySelection(mod);
}

namespace {

// Shared by the clear, select-all and invert commands. The level comes from the caller and may
// differ from the current one; any level but vertex and bone does nothing. The bit operations
// leave the named-set bits of each word alone.
void changeLevelSelection(SkinModifier& mod, int level, SelectOp op) {
    SkinState& s = mod.state;
    if (level == LEVEL_VERTEX) {
        for (uint32_t& word : s.vertexFlags)
            word = op == SelectOp::All    ? word | SELECTED_FLAG
                   : op == SelectOp::None ? word & ~SELECTED_FLAG
                                          : word ^ SELECTED_FLAG;
        notifySelection(mod);
    } else if (level == LEVEL_BONE) {
        for (int i = 0; i < boneCount(s); ++i)
            if (BoneRecord* bone = s.skinData->bone(i))
                bone->flags = op == SelectOp::All    ? bone->flags | SELECTED_FLAG
                              : op == SelectOp::None ? bone->flags & ~SELECTED_FLAG
                                                     : bone->flags ^ SELECTED_FLAG;
        // The loop wrote the flags directly, without setBoneDisplay, so the nodes and the panel
        // have to be brought in line afterwards.
        showAllBones(s);
        refreshBoneDisplay(s);
        mod.redraw();
    }
}

} // namespace

void clearSelection(SkinModifier& mod, int level) {
    changeLevelSelection(mod, level, SelectOp::None);
}
void selectAll(SkinModifier& mod, int level) {
    changeLevelSelection(mod, level, SelectOp::All);
}
void invertSelection(SkinModifier& mod, int level) {
    changeLevelSelection(mod, level, SelectOp::Invert);
}

int subObjectIndex(SkinModifier& mod, HitRecord* hit) {
    return mod.state.subObjectLevel == LEVEL_VERTEX && hit ? int(hit->hitInfo) : 0;
}

// ---- Named sets ---------------------------------------------------------------------------

int namedSetEntry(SkinState& s, int position) {
    auto* sets = levelSets(s);
    if (!sets || position < 0) return -1;
    // The position counts down on named entries only, because the empty ones stop at the first
    // half of the condition. With entries 0, 2 and 5 named, position 1 drops to 0 at entry 0,
    // skips entry 1 and returns 2. A position past the last set gives -1.
    for (int k = 0; k < NAMED_SET_COUNT; ++k)
        if ((*sets)[size_t(k)] && position-- == 0) return k;
    return -1;
}

void activateNamedSet(SkinModifier& mod, const TSTR& name) {
    SkinState& s = mod.state;
    auto* sets = levelSets(s);
    int k = sets ? entryNamed(*sets, name) : -1;
    if (k < 0) return;
    // Membership in set k is bit k of the word, so set 3 has mask 8. SELECTED_FLAG must stay
    // outside the bits of the sets.
    uint32_t mask = 1u << k;
    if (s.subObjectLevel == LEVEL_VERTEX) {
        // The set replaces the selection: vertices that are not members are deselected.
        for (uint32_t& word : s.vertexFlags)
            word = (word & mask) ? word | SELECTED_FLAG : word & ~SELECTED_FLAG;
        notifySelection(mod);
        mod.touch();
        mod.redraw();
    } else {
        for (int i = 0; i < boneCount(s); ++i)
            if (BoneRecord* bone = s.skinData->bone(i))
                setBoneDisplay(s, i, (bone->flags & mask) != 0);
        notifySelection(mod);
        refreshBoneDisplay(s);
        mod.redraw();
    }
}

void newSetFromCurrentSelection(SkinModifier& mod, const TSTR& name) {
    SkinState& s = mod.state;
    auto* sets = levelSets(s);
    if (!sets) return;
    int k = firstEmptyEntry(*sets);
    if (k < 0) {
        if (skinEdit.paramMap) skinMessage(MB_ICONEXCLAMATION, IDS_CANT_CREATE_SET);
        // The host gets the existing names once more, so that its list does not keep the name that
        // was refused.
        giveHostSetNames(s);
        hostInterface()->NamedSelSetListChanged();
        return;
    }
    // The name is allocated before any entry or flag changes, so running out of memory leaves the
    // sets as they were.
    SetName buffer = makeSetName(name);
    if (!buffer) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return;
    }
    (*sets)[size_t(k)] = std::move(buffer);
    uint32_t mask = 1u << k;
    auto copySelection = [mask](uint32_t& word) {
        // The bit is cleared as well as set. removeNamedSet leaves old membership bits behind, and
        // without the clearing they would turn up as members of the new set in the same entry.
        word = (word & SELECTED_FLAG) ? word | mask : word & ~mask;
    };
    if (s.subObjectLevel == LEVEL_VERTEX)
        for (uint32_t& word : s.vertexFlags) copySelection(word);
    else
        for (int i = 0; i < boneCount(s); ++i)
            if (BoneRecord* bone = s.skinData->bone(i)) copySelection(bone->flags);
    hostInterface()->ClearCurNamedSelSet();
}

void removeNamedSet(SkinModifier& mod, const TSTR& name) {
    auto* sets = levelSets(mod.state);
    int k = sets ? entryNamed(*sets, name) : -1;
    // Only the name goes, which makes the entry empty. The membership bits stay in the words until
    // a new set takes the entry and overwrites them.
    if (k >= 0) (*sets)[size_t(k)].reset();
}

void setupNamedSetList(SkinModifier& mod) {
    giveHostSetNames(mod.state);
}

// The count n bounds the positions that namedSetName and renameNamedSet accept: 0 to n - 1.
int numNamedSets(SkinModifier& mod) {
    auto* sets = levelSets(mod.state);
    int n = 0;
    if (sets)
        for (const SetName& name : *sets) n += name ? 1 : 0;
    return n;
}

TSTR namedSetName(SkinModifier& mod, int i) {
    int k = namedSetEntry(mod.state, i);
    // An entry of 0 or more is found only when levelSets is not null, so the pointer needs no test
    // of its own.
    return k >= 0 ? TSTR((*levelSets(mod.state))[size_t(k)].get()) : TSTR();
}

void renameNamedSet(SkinModifier& mod, int i, const TSTR& name) {
    // The host numbers sets by position, so the number names the i-th named set; its members
    // stay as they are.
    int k = namedSetEntry(mod.state, i);
    if (k < 0) return;
    SetName buffer = makeSetName(name);
    // When the allocation fails the set keeps its old name.
    if (buffer) (*levelSets(mod.state))[size_t(k)] = std::move(buffer);
}

void newSetByOperator(SkinModifier& mod, const TSTR& name, const Tab<int>& sets, int op) {
    SkinState& s = mod.state;
    auto* names = levelSets(s);
    if (!names || !panelOpenOn(mod) || sets.Count() < 1) return;
    // The host's numbers are positions in its list; the members live at the entry indices.
    std::vector<int> entries;
    // The positions must be translated before the new entry gets its name, which would shift them:
    // with entries 0 and 2 named the new set takes entry 1, and position 1 would then mean the new
    // set itself. One invalid position abandons the command with nothing changed.
    for (int i = 0; i < sets.Count(); ++i) {
        int k = namedSetEntry(s, sets[i]);
        if (k < 0) return;
        entries.push_back(k);
    }
    int k = firstEmptyEntry(*names);
    if (k < 0) {
        if (skinEdit.paramMap) skinMessage(MB_ICONEXCLAMATION, IDS_CANT_CREATE_SET);
        return;
    }
    SetName buffer = makeSetName(name);
    if (!buffer) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return;
    }
    (*names)[size_t(k)] = std::move(buffer);
    // Folds the source bits from left to right, starting with the first set, so the order matters
    // for a difference: A, B, C gives A without B and without C. Any op other than merge and
    // intersection is a difference. For entries 0 and 2, a word with only bit 0 set yields 1 for
    // merge, 0 for intersection and 1 for difference.
    auto combine = [&](uint32_t& word) {
        bool m = (word >> entries[0]) & 1u;
        for (size_t j = 1; j < entries.size(); ++j) {
            bool b = (word >> entries[j]) & 1u;
            m = op == NEWSET_MERGE ? (m || b) : op == NEWSET_INTERSECTION ? (m && b) : (m && !b);
        }
        // Entry k was empty, so it is not among the sources and writing its bit cannot disturb
        // them. The bit is written in both cases, which removes what an earlier set left there.
        word = m ? word | (1u << k) : word & ~(1u << k);
    };
    if (s.subObjectLevel == LEVEL_VERTEX)
        for (uint32_t& word : s.vertexFlags) combine(word);
    else
        for (int i = 0; i < boneCount(s); ++i)
            if (BoneRecord* bone = s.skinData->bone(i)) combine(bone->flags);
}

// ---- Bone display and visualisation -----------------------------------------------------------

void visualizationRefresh(SkinModifier& mod) {
    // The bone selection matters to the evaluated result only while the visualisation is on;
    // otherwise the influence table can stay. When it is on, the table is dropped and the modifier
    // marked as changed.
    if (!mod.state.visualize) return;
    mod.state.freeInfluenceTable();
    mod.touch();
}

void refreshAllBones(SkinModifier& mod) {
    showAllBones(mod.state);
    mod.redraw();
}

// ---- Bone commands --------------------------------------------------------------------------

void selectBones(SkinModifier& mod, SelectOp op) {
    // The change goes through setBoneDisplay bone by bone, and an inversion reads each bone's own
    // state just before changing it.
    SkinState& s = mod.state;
    for (int i = 0; i < boneCount(s); ++i)
        if (BoneRecord* bone = s.skinData->bone(i))
            setBoneDisplay(s, i,
                           op == SelectOp::All    ? true
                           : op == SelectOp::None ? false
                                                  : !bone->selected());
    visualizationRefresh(mod);
    mod.redraw();
}

namespace {

// Callbacks for the host's select-by-name dialog: filter decides which nodes are listed, doHilite
// which of them start highlighted, and proc receives the user's choice. It holds only a reference
// to the modifier, which must outlive the dialog.
class BonesByName : public HitByNameDlgCallback {
public:
    explicit BonesByName(SkinModifier& m) : mod(m) {}
    const TCHAR* dialogTitle() override { return skinText(IDS_SELECT_BONES_TITLE); }
    const TCHAR* buttonText() override { return skinText(IDS_OK); }
    BOOL singleSelect() override { return FALSE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override {
        return mod.state.skinData && mod.state.skinData->indexOfNode(node) >= 0;
    }
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodes) override {
        SkinState& s = mod.state;
        // The choice replaces the selection, so the bones are deselected first. The inner loop
        // below does not stop at a match, so a node that stands in several bone records selects
        // them all.
        for (int i = 0; i < boneCount(s); ++i) setBoneDisplay(s, i, false);
        for (int n = 0; n < nodes.Count(); ++n)
            for (int i = 0; i < boneCount(s); ++i)
                if (s.skinData->boneNode(i) == nodes[n]) setBoneDisplay(s, i, true);
    }
    BOOL doCustomHilite() override { return TRUE; }
    BOOL doHilite(INode* node) override {
        int i = mod.state.skinData ? mod.state.skinData->indexOfNode(node) : -1;
        BoneRecord* bone = i >= 0 ? mod.state.skinData->bone(i) : nullptr;
        return bone && bone->selected();
    }
    BOOL showHiddenAndFrozen() override { return TRUE; }

private:
    SkinModifier& mod;
};

} // namespace

void selectBonesByName(SkinModifier& mod) {
    BonesByName dialog(mod);
    // A cancelled dialog leaves the selection as it was and needs no refresh.
    if (!hostInterface()->DoHitByNameDialog(&dialog)) return;
    visualizationRefresh(mod);
    mod.redraw();
}

void showBones(SkinModifier& mod, bool show) {
    SkinState& s = mod.state;
    bool changed = false;
    for (int i = 0; i < boneCount(s); ++i) {
        INode* node = s.skinData->boneNode(i);
        // Skips nodes already in the wanted state: with show true a visible node gives false !=
        // true and is passed over, while a hidden one goes on to Hide(FALSE).
        if (!node || (node->IsHidden() != 0) != show) continue;
        node->Hide(show ? FALSE : TRUE);
        changed = true;
    }
    if (changed) mod.redraw();
}

void unlinkedBones(SkinModifier& mod, int b, UnlinkedAction action) {
    SkinState& s = mod.state;
    INode* target = s.skinData ? s.skinData->boneNode(b) : nullptr;
    if (!target) return;
    for (int i = 0; i < boneCount(s); ++i) {
        if (!s.skinData->bone(i)) continue;
        // SelectOnly writes both outcomes, so linked bones get deselected. Select and Deselect
        // change only the unlinked bones and leave the linked ones as they are. The redraw is left
        // to the caller.
        bool linked = isLinked(s.skinData->boneNode(i), target);
        if (action == UnlinkedAction::SelectOnly)
            setBoneDisplay(s, i, !linked);
        else if (!linked)
            setBoneDisplay(s, i, action == UnlinkedAction::Select);
    }
}

// ---- Vertex commands --------------------------------------------------------------------------

void selectVertices(SkinModifier& mod, SelectOp op) {
    SkinState& s = mod.state;
    if (requireBound(s) && requireVertexFlags(s))
        for (uint32_t& word : s.vertexFlags)
            word = op == SelectOp::All    ? word | SELECTED_FLAG
                   : op == SelectOp::None ? word & ~SELECTED_FLAG
                                          : word ^ SELECTED_FLAG;
    mod.touch();
    mod.redraw();
}

void showVertsByStatus(SkinModifier& mod, HWND owner) {
    SkinState& s = mod.state;
    // Used on each way out, so the modifier is touched and redrawn even when the user cancels or a
    // check fails.
    auto finish = [&] {
        mod.touch();
        mod.redraw();
    };
    if (!requireBound(s) || !requireVertexFlags(s)) return finish();
    owner = verticesOwner(s, owner);
    // The result is the 1-based place in the menu: 1 excluded, 2 included, 3 maximum zone. Other
    // values end the command below.
    int status = popupAtMouse(
        owner,
        {{IDS_MENU_EXCLUDED}, {IDS_MENU_INCLUDED}, {IDS_MENU_MAXIMUM_ZONE}, {0}, {IDS_CANCEL}});
    if (status == 3) {
        showZone(mod, owner, true);
        return finish();
    }
    if (status != 1 && status != 2) return finish();
    int action = popupAtMouse(
        owner, {{IDS_MENU_SELECT}, {IDS_MENU_SELECT_ONLY}, {IDS_MENU_DESELECT}, {0}, {IDS_CANCEL}});
    if (action < 1 || action > 3) return finish();
    if (selectedBoneCount(s) < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES_SELECTED);
        return finish();
    }
    if (!requireVertexFlags(s)) return finish();
    // "Select only" is a plain select after clearing the old selection.
    if (action == 2)
        for (uint32_t& word : s.vertexFlags) word &= ~SELECTED_FLAG;
    bool wantIncluded = status == 2;
    for (int b = 0; b < boneCount(s); ++b) {
        if (!boneSelected(s, b)) continue;
        const BoneRecord& bone = *s.skinData->bone(b);
        // The selected bones are taken one after the other, so one match is enough: a vertex
        // excluded from bone A but included in bone B, both selected, is found under either
        // status.
        for (int v = 0; v < s.vertexFlagCount(); ++v)
            if (isIncluded(bone, v) == wantIncluded) setVertexSelected(s, v, action != 3);
    }
    finish();
}

void showZone(SkinModifier& mod, HWND owner, bool maximum) {
    SkinState& s = mod.state;
    if (!requireBound(s)) return;
    owner = verticesOwner(s, owner);
    int action = popupAtMouse(
        owner,
        {{IDS_MENU_SELECT}, {IDS_MENU_DESELECT}, {IDS_MENU_SELECT_ZONE_ONLY}, {0}, {IDS_CANCEL}});
    if (action < 1 || action > 3) return;
    if (selectedBoneCount(s) < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES_SELECTED);
        return;
    }
    int nVerts = s.skinData->vertexCount();
    // The marks are worked out for the whole mesh before a flag is changed, so a failed allocation
    // or missing weights leave the selection untouched.
    std::vector<char> marks;
    if (!requireVertexFlags(s)) return;
    try {
        marks.assign(size_t(nVerts), 0);
    } catch (const std::bad_alloc&) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        return;
    }
    if (!requireWeights(s)) return;
    const InfluenceTable& table = *s.influenceTable;
    // The panel holds a percentage and the table fractions: 25 becomes 0.25, so a weight of 0.3
    // qualifies. At 0 percent even a weight of 0 does.
    float threshold = float(mod.panel.showZonePercent) * 0.01f;
    for (int v = 0; v < nVerts; ++v) {
        // The maximum zone ignores the threshold and asks only whether the vertex's strongest bone
        // is selected. A vertex without any weight counts for bone 0.
        if (maximum) {
            marks[size_t(v)] = boneSelected(s, dominantBone(table, v));
            continue;
        }
        for (int b = 0; b < table.boneCount() && !marks[size_t(v)]; ++b)
            if (boneSelected(s, b) && table.weight(v, b) >= threshold) marks[size_t(v)] = 1;
    }
    bool changed = false;
    for (int v = 0; v < nVerts; ++v) {
        bool selected = vertexSelected(s, v);
        // Action 1 adds the zone to the selection, 2 takes it out, and 3 makes the selection equal
        // to the zone.
        bool want = action == 1   ? (selected || marks[size_t(v)])
                    : action == 2 ? (selected && !marks[size_t(v)])
                                  : marks[size_t(v)] != 0;
        if (want != selected) {
            setVertexSelected(s, v, want);
            changed = true;
        }
    }
    if (changed) {
        mod.touch();
        mod.redraw();
    }
}

// Works on vertices whose dominant bone is not linked to a reference bone. That is the bone
// picked, or, when picked is negative, each selected bone in turn.
void unlinkedVertices(SkinModifier& mod, HWND owner, int picked) {
    SkinState& s = mod.state;
    if (!requireBound(s)) return;
    if (picked < 0 && selectedBoneCount(s) < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES_SELECTED);
        return;
    }
    owner = verticesOwner(s, owner);
    int action = popupAtMouse(owner, {{IDS_MENU_SELECT},
                                      {IDS_MENU_DESELECT},
                                      {IDS_MENU_SELECT_ONLY},
                                      {IDS_MENU_EXCLUDE},
                                      {IDS_MENU_INCLUDE},
                                      {0},
                                      {IDS_CANCEL}});
    if (action < 1 || action > 5) return;
    if (!requireVertexFlags(s)) return;
    // Excluding and including write per-vertex states in the bones, so these must cover the whole
    // mesh before the loop starts.
    if (!requireWeights(s) || !s.skinData->resizeVertexStates(s.skinData->vertexCount())) {
        mod.touch();
        return;
    }
    const InfluenceTable& table = *s.influenceTable;
    INode* pickedNode = picked >= 0 ? s.skinData->boneNode(picked) : nullptr;
    // The bone matters only for excluding (4) and including (5); the three selection actions look
    // at the vertex alone.
    auto apply = [&](int v, int bone) {
        switch (action) {
        case 1:
        case 3:
            setVertexSelected(s, v, true);
            break;
        case 2:
            setVertexSelected(s, v, false);
            break;
        default:
            if (BoneRecord* rec = s.skinData->bone(bone)) setVertexIncluded(*rec, v, action == 5);
            break;
        }
    };
    for (int v = 0; v < s.skinData->vertexCount(); ++v) {
        int d = dominantBone(table, v);
        // "Select only" clears the vertex first and lets apply select it again. As this precedes
        // the node test, a vertex whose dominant bone has no node ends up deselected.
        if (action == 3) setVertexSelected(s, v, false);
        INode* dNode = s.skinData->boneNode(d);
        if (!dNode) continue;
        if (picked >= 0) {
            // With a picked bone the exclusion or inclusion is written to the dominant bone d,
            // whereas the loop below writes it to the selected bone j.
            if (!isLinked(pickedNode, dNode)) apply(v, d);
            continue;
        }
        for (int j = 0; j < boneCount(s); ++j) {
            INode* jNode = s.skinData->boneNode(j);
            if (boneSelected(s, j) && jNode != dNode && !isLinked(jNode, dNode)) apply(v, j);
        }
    }
    // Changed inclusions make the weights out of date. The table may be freed only after the loop,
    // since the reference used there points into it.
    if (action >= 4) s.freeInfluenceTable();
    mod.touch();
}

// ---- Pick mode ----------------------------------------------------------------------------

namespace {

class BoneFilter : public PickNodeCallback {
public:
    BOOL Filter(INode* node) override {
        // Accepts only bones of the skin whose panel is open at that moment, and nothing once it
        // has closed.
        SkinState* s = skinEdit.editModifier;
        return s && s->skinData && node && s->skinData->indexOfNode(node) >= 0;
    }
};

bool keyHeld(int vk) {
    // GetKeyState reports a held key in the top bit, which makes its short result negative.
    return GetKeyState(vk) < 0;
}

// The host calls HitTest under the cursor and then Pick on a click, which works with the node left
// in hit. There is one object, bonePick; startPickMode gives it its mode and owner before the host
// enters it.
class BonePickMode : public PickModeCallback {
public:
    int mode = 0;
    bool active = false;
    SkinModifier* owner = nullptr;
    INode* hit = nullptr;

    BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
        hit = ip->PickNode(hWnd, m, &filter);
        return hit != nullptr;
    }
    BOOL Pick(IObjParam*, ViewExp*) override;
    BOOL RightClick(IObjParam*, ViewExp*) override {
        if (mode == PICK_BONES || mode == PICK_UNLINKED_BONES) {
            mode = mode == PICK_BONES ? PICK_UNLINKED_BONES : PICK_BONES;
            // The mode is switched without being entered again, so the reported state must be
            // updated by hand. The cursor is set at once for the same reason, not at the next
            // mouse move.
            pickState = mode;
            if (HCURSOR c = GetDefCursor(nullptr)) SetCursor(c);
            return FALSE;
        }
        // TRUE ends the pick mode, while the FALSE above keeps it running with the other mode.
        return TRUE;
    }
    void EnterMode(IObjParam*) override {
        active = true;
        pickState = mode;
    }
    void ExitMode(IObjParam*) override {
        active = false;
        pickState = 0;
        if (owner) owner->redraw();
    }
    HCURSOR GetDefCursor(IObjParam*) override {
        return skinCursor(mode == PICK_UNLINKED_BONES ? IDCUR_UNLINKED : IDCUR_PICK);
    }
    HCURSOR GetHitCursor(IObjParam*) override {
        return skinCursor(mode == PICK_UNLINKED_BONES ? IDCUR_UNLINKED_OVER_BONE
                                                      : IDCUR_PICK_OVER_BONE);
    }
    PickNodeCallback* GetFilter() override { return &filter; }

    // What pickModeState reports: the mode while picking runs, and 0 after it has ended.
    static int pickState;

private:
    BoneFilter filter;
};

int BonePickMode::pickState = 0;
BonePickMode bonePick;

// The bone menu of a Shift-pick.
void boneMenu(SkinModifier& mod, int b) {
    SkinState& s = mod.state;
    HWND owner = skinHost.mainWindow;
    bool bound = s.skinData && s.skinData->isBound(boneCount(s), 0);
    // The entry for unlinked vertices depends on the vertex level, and two of the viewer entries
    // on a bound skin.
    int entry = popupAtMouse(owner, {{IDS_UNLINKED_BONES},
                                     {IDS_UNLINKED_VERTICES, s.subObjectLevel == LEVEL_VERTEX},
                                     {IDS_VISUALIZE_ONE, bound},
                                     {IDS_VISUALIZE_ALL, bound},
                                     {IDS_VISUALIZE_VIEWER},
                                     {0},
                                     {IDS_CANCEL}});
    switch (entry) {
    case 1: {
        int action = popupAtMouse(
            owner,
            {{IDS_MENU_SELECT}, {IDS_MENU_DESELECT}, {IDS_MENU_SELECT_ONLY}, {0}, {IDS_CANCEL}});
        if (action >= 1 && action <= 3)
            unlinkedBones(mod, b,
                          action == 1   ? UnlinkedAction::Select
                          : action == 2 ? UnlinkedAction::Deselect
                                        : UnlinkedAction::SelectOnly);
        break;
    }
    case 2:
        // The null owner makes verticesOwner fall back to the vertices rollup.
        unlinkedVertices(mod, nullptr, b);
        break;
    case 3:
        skinPanelEntries.openInfluenceViewer(mod, b);
        break;
    case 4:
        skinPanelEntries.openInfluenceViewer(mod, VIEWER_ALL_BONES);
        break;
    case 5:
        skinPanelEntries.openInfluenceViewer(mod, VIEWER_NO_BONE);
        break;
    default:
        break;
    }
}

BOOL BonePickMode::Pick(IObjParam*, ViewExp*) {
    SkinState* s = skinEdit.editModifier;
    SkinModifier* mod = SkinModifier::of(s);
    if (!active || !mod || !s->skinData) return FALSE;
    int b = s->skinData->indexOfNode(hit);
    if (b < 0) return FALSE;
    // The order of the tests sets the priority: the unlinked mode ignores the keys, and Shift wins
    // over Alt, and Alt over Ctrl. So Shift with Ctrl opens the menu.
    if (mode == PICK_UNLINKED_BONES) {
        unlinkedBones(*mod, b, UnlinkedAction::Select);
    } else if (keyHeld(VK_SHIFT)) {
        boneMenu(*mod, b);
    } else if (keyHeld(VK_MENU)) {
        setBoneDisplay(*s, b, false);
    } else if (keyHeld(VK_CONTROL)) {
        setBoneDisplay(*s, b, true);
    } else {
        // A plain click leaves b as the only selected bone.
        for (int i = 0; i < s->skinData->boneCount(); ++i) setBoneDisplay(*s, i, i == b);
    }
    // The menu may have closed the panel.
    if (skinEdit.editModifier != s) return FALSE;
    visualizationRefresh(*mod);
    mod->redraw();
    refreshBoneDisplay(*s);
    // FALSE keeps the mode active, so the user can go on picking.
    return FALSE;
}

} // namespace

void startPickMode(SkinModifier& mod, int mode) {
    Interface* ip = skinEdit.editInterface;
    if (!panelOpenOn(mod) || boneCount(mod.state) < 1 || !ip) return;
    // If the mode is already running it is left first, so that ExitMode still sees the old owner.
    // The new mode and owner must be stored before SetPickMode, because EnterMode copies mode into
    // the reported state.
    if (ip->GetCurPickMode() == &bonePick) ip->ClearPickMode();
    bonePick.mode = mode;
    bonePick.owner = &mod;
    ip->SetPickMode(&bonePick);
}

void endPickMode() {
    Interface* ip = skinEdit.editInterface ? skinEdit.editInterface : hostInterface();
    // Only this plug-in's own mode is ended; a pick mode started by another tool goes on.
    if (ip->GetCurPickMode() == &bonePick) ip->ClearPickMode();
}

int pickModeState() {
    return BonePickMode::pickState;
}

// ---- The vertex selection mode ------------------------------------------------------------------

// The host's standard selection mode on the modifier: a click or a box drag in the viewport
// runs the vertex hit test of every application (only an open panel answers it) and selects
// through SelectSubComponent, with Ctrl adding, Alt removing and a plain click replacing.
class VertexSelectMode : public SelectModBoxCMode {
public:
    // The interface is chosen once, at construction, from the open panel if there is one.
    explicit VertexSelectMode(SkinModifier& m)
        : SelectModBoxCMode(&m, skinEdit.editInterface ? skinEdit.editInterface : hostInterface()) {
    }
};

VertexSelectMode* createVertexSelectMode(SkinModifier& mod) {
    // Returns null when memory runs out. The caller owns the result and releases it with
    // destroyVertexSelectMode, after the host has let go of the mode.
    return new (std::nothrow) VertexSelectMode(mod);
}

void destroyVertexSelectMode(VertexSelectMode* mode) {
    delete mode;
}

CommandMode* asCommandMode(VertexSelectMode* mode) {
    // The class is defined in this source file, so the conversion to its base has to be made here.
    // A null mode stays null.
    return mode;
}

} // namespace skinplugin

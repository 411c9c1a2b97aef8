// Opening and closing the modifier's command panel, its rollups and their controls, and the
// commands of the rollups.
#include "skinplugin/panel.h"

#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/gdi.h"
#include "host/interface.h"
#include "skinplugin/binding.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/panelcontrols.h"
#include "skinplugin/plugin.h"
#include "skinplugin/selection.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skinplugin {

using namespace engine;

// The panel is usable only if exactly one node is selected, that node is the one the modifier is
// bound to, and it is not a group member. beginEditParams answers null with the "invalid" rollup.
INode* validBoundNode(SkinModifier& mod, Interface* ip) {
    INode* node = mod.findBoundNode();
    if (!node || !ip || ip->GetSelNodeCount() != 1 || ip->GetSelNode(0) != node ||
        node->IsGroupMember())
        return nullptr;
    return node;
}

namespace {

// ---- Controls of the rollups -------------------------------------------------------------------

// The panel's icons, made at the first rollup initialisation and kept while the library is.
HIMAGELIST panelImages() {
    HIMAGELIST& images = skinPlugin.panelImages;
    if (!images) {
        // If creation fails the stored handle stays null, so the next call tries again.
        images = ImageList_Create(16, 16, ILC_MASK, ICON_COUNT, 0);
        HINSTANCE h = skinPlugin.hInstance;
        HBITMAP strip = LoadBitmap(h, MAKEINTRESOURCE(IDB_ICONS));
        HBITMAP mask = LoadBitmap(h, MAKEINTRESOURCE(IDB_ICON_MASK));
        if (images && strip && mask) ImageList_Add(images, strip, mask);
        // The image list keeps its own copy of the pixels, so both bitmaps can be deleted whether
        // or not they were added.
        if (strip) DeleteObject(strip);
        if (mask) DeleteObject(mask);
    }
    return images;
}

// The state of the modifier being edited, none while no panel is open.
SkinState* edited() {
    return skinEdit.editModifier;
}

// Fills a percent field and ties its spinner to it, so that a change in one shows in the other.
// Each interface obtained from a control window has to be released again, and a control missing
// from the rollup is passed over.
void initIntField(HWND rollup, int editId, int spinId, int value) {
    if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, editId))) {
        edit->SetText(value);
        ReleaseICustEdit(edit);
    }
    if (ISpinnerControl* spin = GetISpinner(GetDlgItem(rollup, spinId))) {
        spin->SetLimits(1, 100, FALSE);
        spin->LinkToEdit(GetDlgItem(rollup, editId), EDITTYPE_INT);
        // FALSE suppresses the change notification, so filling the field is not taken for an edit
        // by the person.
        spin->SetValue(value, FALSE);
        ReleaseISpinner(spin);
    }
}

// Starts both controls at zero. For the bones rollup the real numbers come afterwards, when
// rollupMessage calls refreshBoneDisplay.
void initFloatField(HWND rollup, int editId, int spinId, float step) {
    if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, editId))) {
        edit->SetText(0.0f, 1);
        ReleaseICustEdit(edit);
    }
    if (ISpinnerControl* spin = GetISpinner(GetDlgItem(rollup, spinId))) {
        spin->SetLimits(0.0f, 1000000.0f, FALSE);
        spin->SetScale(step);
        spin->LinkToEdit(GetDlgItem(rollup, editId), EDITTYPE_FLOAT);
        spin->SetValue(0.0f, FALSE);
        ReleaseISpinner(spin);
    }
}

// Texts, tooltips, kinds, icons and ranges of a rollup's custom controls from the table.
void initRollupControls(HWND rollup, char letter) {
    // With no modifier being edited this is null, and the integer fields start at 50.
    SkinModifier* mod = SkinModifier::of(edited());
    for (const PanelControl& row : panelControls()) {
        if (row.letter != letter) continue;
        switch (panelControlKind(row)) {
        case PanelControlKind::IntEdit: {
            // Any integer field other than the set-weight one is treated as the show-zone field,
            // so a third one in the table would need its own case here.
            bool weight = row.id == IDC_SET_WEIGHT_EDIT;
            int value =
                mod ? (weight ? mod->panel.setWeightPercent : mod->panel.showZonePercent) : 50;
            initIntField(rollup, row.id, weight ? IDC_SET_WEIGHT_SPIN : IDC_SHOW_ZONE_SPIN, value);
            break;
        }
        case PanelControlKind::FloatEdit: {
            // The same two-way choice for the float fields: falloff moves in steps of 1, and
            // whatever else is listed is taken as strength, with steps of 0.1.
            bool falloff = row.id == IDC_FALLOFF_EDIT;
            initFloatField(rollup, row.id, falloff ? IDC_FALLOFF_SPIN : IDC_STRENGTH_SPIN,
                           falloff ? 1.0f : 0.1f);
            break;
        }
        case PanelControlKind::IntSpinner:
        case PanelControlKind::FloatSpinner:
            break; // set up with their edits
        case PanelControlKind::PushButton:
        case PanelControlKind::CheckButton: {
            ICustButton* button = GetICustButton(GetDlgItem(rollup, row.id));
            if (!button) break;
            button->SetType(panelControlKind(row) == PanelControlKind::CheckButton ? CBT_CHECK
                                                                                   : CBT_PUSH);
            if (row.tooltip) button->SetTooltip(TRUE, skinText(row.tooltip));
            // An icon takes precedence over a text. The same image serves all four button states:
            // out and in, enabled and disabled.
            if (row.icon >= 0)
                button->SetImage(panelImages(), row.icon, row.icon, row.icon, row.icon, 16, 16);
            else if (row.text)
                button->SetText(skinText(row.text));
            ReleaseICustButton(button);
            break;
        }
        }
    }
}

// Gives null until WM_INITDIALOG has stored the pointer, so the callers test it before they act on
// a message.
SkinModifier* modifierOf(HWND rollup) {
    return reinterpret_cast<SkinModifier*>(GetWindowLongPtr(rollup, GWLP_USERDATA));
}

// The procedure of the "Parameters", "Bones" and "Vertices" rollups.
INT_PTR rollupMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, char letter) {
    switch (msg) {
    case WM_INITDIALOG: {
        // lParam carries the modifier that was passed when the page was added. It has to be stored
        // before modifierOf is called below.
        SetWindowLongPtr(hWnd, GWLP_USERDATA, lParam);
        initRollupControls(hWnd, letter);
        SkinModifier* mod = modifierOf(hWnd);
        if (letter == ROLLUP_BONES && mod) {
            // The handle is recorded before the refresh, because refreshBoneDisplay returns at
            // once while bonesRollup is null.
            mod->panel.bonesRollup = skinEdit.bonesWindow = hWnd;
            refreshBoneDisplay(mod->state);
            // Accelerators are registered for this window and taken off again at its WM_DESTROY,
            // so the two conditions must stay alike.
            if (skinHost.ip && skinPlugin.accelerators)
                skinHost.ip->RegisterAccelTable(hWnd, skinPlugin.accelerators);
        }
        if (letter == ROLLUP_VERTICES && mod) {
            mod->panel.verticesRollup = skinEdit.verticesWindow = hWnd;
            mod->panel.shrunkMode = 0;
        }
        return TRUE;
    }
    case WM_DESTROY:
        if (letter == ROLLUP_BONES && skinHost.ip && skinPlugin.accelerators)
            skinHost.ip->UnRegisterAccelTable(hWnd, skinPlugin.accelerators);
        return FALSE;
    case WM_COMMAND:
        if (SkinModifier* mod = modifierOf(hWnd))
            return dispatchPanelCommand(*mod, hWnd, LOWORD(wParam), letter);
        return FALSE;
    case CC_SPINNER_CHANGE:
        // Falloff and strength spinners act during the drag only in real-time mode. The spinner's
        // own ID is then passed on as the command, so the command code has to accept it besides
        // the button IDs.
        if (letter == ROLLUP_BONES &&
            (LOWORD(wParam) == IDC_FALLOFF_SPIN || LOWORD(wParam) == IDC_STRENGTH_SPIN))
            if (SkinModifier* mod = modifierOf(hWnd); mod && mod->panel.realTimeMode)
                return dispatchPanelCommand(*mod, hWnd, LOWORD(wParam), letter);
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR invalidRollupProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

// The main rollup belongs to the parameter map; this handles what the map does not.
class MainRollupProc : public ParamMapUserDlgProc {
public:
    // Only a reference is held, so the modifier must outlive this object.
    explicit MainRollupProc(SkinModifier& m) : mod(m) {}
    BOOL DlgProc(TimeValue, IParamMap*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        switch (msg) {
        case WM_INITDIALOG:
            initRollupControls(hWnd, ROLLUP_MAIN);
            // The visualize box is set by hand from the state, since it is not among the
            // parameters given to the map.
            CheckDlgButton(hWnd, IDC_VISUALIZE, mod.state.visualize ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case WM_COMMAND:
            return BOOL(dispatchPanelCommand(mod, hWnd, LOWORD(wParam), ROLLUP_MAIN));
        default:
            return FALSE;
        }
    }
    // Called by the parameter map when it is finished with the object, which beginEditParams
    // created with new.
    void DeleteThis() override { delete this; }

private:
    SkinModifier& mod;
};

// Sends two messages in the given order, both for the current instant only. Opening sends
// begin-edit and then display-on; closing sends end-edit and then display-off.
void notifyEdit(SkinModifier& mod, Interface* ip, RefMessage first, RefMessage second) {
    TimeValue t = ip->GetTime();
    mod.NotifyDependents(Interval(t, t), PART_ALL, first);
    mod.NotifyDependents(Interval(t, t), PART_ALL, second);
}

// Only forgets the handles. Pages still open must be deleted first, since these fields are what
// the closing code finds them by.
void clearRollups(SkinPanel& p) {
    p.invalidRollup = p.parametersRollup = p.verticesRollup = p.bonesRollup = nullptr;
}

// ---- The select-by-name dialog of "Assign"
// ----------------------------------------------------------

class AssignBonesByName : public HitByNameDlgCallback {
public:
    // Tells the host's select-by-name dialog which nodes to list, which to highlight at the start
    // because they are bones already, and what to do with the picked ones. Several nodes can be
    // picked at once.
    explicit AssignBonesByName(SkinModifier& m) : mod(m) {}
    const TCHAR* dialogTitle() override { return skinText(IDS_ASSIGN_BONES_TITLE); }
    const TCHAR* buttonText() override { return skinText(IDS_OK); }
    BOOL singleSelect() override { return FALSE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override { return canAssignAsBone(mod, node); }
    BOOL useProc() override { return TRUE; }
    // proc has no return value, so a refusal by assignBones is left in kept, which
    // assignBonesCommand reads after the dialog has closed.
    void proc(INodeTab& nodes) override { kept = !assignBones(mod, nodes); }
    BOOL doCustomHilite() override { return TRUE; }
    BOOL doHilite(INode* node) override { return isAssignedBone(mod, node); }
    BOOL showHiddenAndFrozen() override { return TRUE; }

    bool kept = false; // the person declined the reassignment (or memory ran out)

private:
    SkinModifier& mod;
};

} // namespace

// A rollup procedure has no parameter for the letter, so each of the three rollups gets its own
// entry point that adds it.
INT_PTR parametersRollupProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return rollupMessage(h, msg, w, l, ROLLUP_PARAMETERS);
}
INT_PTR bonesRollupProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return rollupMessage(h, msg, w, l, ROLLUP_BONES);
}
INT_PTR verticesRollupProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    return rollupMessage(h, msg, w, l, ROLLUP_VERTICES);
}

// The session is entered in skinEdit before any page is added, because the rollup procedures run
// while their page is being created and already look up the edited state there. Without a valid
// bound node only the "invalid" rollup appears; the parameter map, the vertex select mode and the
// sub-object levels are left out.
void beginEditParams(SkinModifier& mod, Interface* ip, ULONG, Animatable*) {
    SkinState& s = mod.state;
    skinEdit.clear();
    skinEdit.editModifier = &s;
    skinEdit.editInterface = ip;
    mod.panel.shrunkMode = 0;
    mod.panel.realTimeMode = 0;
    clearRollups(mod.panel);
    refreshHostInterface(ip);
    HINSTANCE h = skinPlugin.hInstance;

    skinEdit.boundNode = validBoundNode(mod, ip);
    if (!skinEdit.boundNode) {
        mod.panel.invalidRollup = skinEdit.invalidWindow =
            ip->AddRollupPage(h, MAKEINTRESOURCE(IDD_INVALID_ROLLUP), invalidRollupProc,
                              skinText(IDS_ROLLUP_MAIN), LPARAM(&mod));
    } else {
        static ParamUIDesc mainParams[] = {
            ParamUIDesc(PB_INERTIA, TYPE_SINGLECHEKBOX, IDC_INERTIA),
            ParamUIDesc(PB_OSCILLATION, TYPE_SINGLECHEKBOX, IDC_OSCILLATION),
            ParamUIDesc(PB_USESTACK, TYPE_SINGLECHEKBOX, IDC_USE_STACK),
        };
        // The count 3 must match the number of entries in mainParams.
        skinEdit.paramMap =
            CreateCPParamMap(mainParams, 3, s.pblock, ip, h, MAKEINTRESOURCE(IDD_MAIN_ROLLUP),
                             skinText(IDS_ROLLUP_MAIN), 0);
        if (skinEdit.paramMap) skinEdit.paramMap->SetUserDlgProc(new MainRollupProc(mod));
        // The first valid opening adds this rollup closed. panelShown is set further down, after
        // this call, so later openings add it open.
        mod.panel.parametersRollup = skinEdit.parametersWindow =
            ip->AddRollupPage(h, MAKEINTRESOURCE(IDD_PARAMETERS_ROLLUP), parametersRollupProc,
                              skinText(IDS_ROLLUP_PARAMETERS), LPARAM(&mod),
                              mod.panel.panelShown ? 0 : APPENDROLL_CLOSED);
        skinEdit.vertexSelectMode = createVertexSelectMode(mod);
        static const TCHAR* levels[2] = {nullptr, nullptr};
        levels[0] = skinText(IDS_LEVEL_VERTEX);
        levels[1] = skinText(IDS_LEVEL_BONE);
        ip->RegisterSubObjectTypes(levels, 2);
        // Comes after the registration, because the level number refers to the list just
        // registered. It puts the panel back at the level stored in the state.
        ip->SetSubObjectLevel(s.subObjectLevel);
        mod.panel.panelShown = 1;
        // A node showing the selection colour keeps its own colour in the saved colour.
        if (s.skinData)
            for (int i = 0; i < s.skinData->boneCount(); ++i) {
                BoneRecord* bone = s.skinData->bone(i);
                if (bone && bone->node && bone->node->GetWireColor() != s.selectedBonesColor)
                    bone->savedColor = bone->node->GetWireColor();
            }
        showAllBones(s);
        mod.redraw();
    }
    // Sent for an invalid panel as well, so that each opening has its counterpart in
    // endEditParams.
    notifyEdit(mod, ip, REFMSG_BEGIN_EDIT, REFMSG_MOD_DISPLAY_ON);
    mod.SetAFlag(A_OBJ_BEING_EDITED);
}

// Undoes beginEditParams, with skinEdit.clear near the end because the steps before it still read
// the session. Ending the pick mode, restoring the bones and destroying the map and the mode
// happen only if this modifier is the one being edited, so they do not disturb another modifier's
// session.
void endEditParams(SkinModifier& mod, Interface* ip, ULONG flags, Animatable*) {
    SkinState& s = mod.state;
    if (skinEdit.editModifier == &s) endPickMode();
    // Only a valid panel showed the selection on the bone nodes; an invalid one leaves the
    // nodes' colours alone, as they may have changed since the saved colours were taken.
    if (skinEdit.editModifier == &s && skinEdit.boundNode) {
        restoreBoneNodes(s);
        mod.redraw();
    }
    // The pages go only when the host asks for the interface to be removed. Deleting the bones
    // page also brings its WM_DESTROY, which unregisters the accelerators.
    if (flags & END_EDIT_REMOVEUI) {
        for (HWND rollup : {mod.panel.invalidRollup, mod.panel.parametersRollup,
                            mod.panel.verticesRollup, mod.panel.bonesRollup})
            if (rollup) ip->DeleteRollupPage(rollup);
        if (skinEdit.paramMap && skinEdit.editModifier == &s) DestroyCPParamMap(skinEdit.paramMap);
        skinEdit.paramMap = nullptr;
        clearRollups(mod.panel);
    }
    mod.ClearAFlag(A_OBJ_BEING_EDITED);
    notifyEdit(mod, ip, REFMSG_END_EDIT, REFMSG_MOD_DISPLAY_OFF);
    if (skinEdit.editModifier == &s) {
        // The mode is removed from the host before it is destroyed; otherwise the host could still
        // hold a pointer to a freed mode.
        if (VertexSelectMode* mode = skinEdit.vertexSelectMode) {
            ip->DeleteMode(asCommandMode(mode));
            destroyVertexSelectMode(mode);
        }
        skinEdit.clear();
    }
    mod.panel.shrunkMode = 0;
    mod.panel.realTimeMode = 0;
}

// Closes the panel without the host's end-edit call. It therefore takes the interface from the
// session, sends no edit notifications and does not restore the bone nodes. For a modifier that is
// not being edited it does nothing.
void closePanelOf(SkinModifier& mod) {
    SkinState& s = mod.state;
    if (skinEdit.editModifier != &s) return;
    if (Interface* ip = skinEdit.editInterface)
        for (HWND rollup : {mod.panel.invalidRollup, mod.panel.parametersRollup,
                            mod.panel.verticesRollup, mod.panel.bonesRollup})
            if (rollup) ip->DeleteRollupPage(rollup);
    if (skinEdit.paramMap) DestroyCPParamMap(skinEdit.paramMap);
    clearRollups(mod.panel);
    endPickMode();
    if (VertexSelectMode* mode = skinEdit.vertexSelectMode) {
        // The mode is destroyed even if no interface was recorded; only its removal from the host
        // depends on one.
        if (Interface* ip = skinEdit.editInterface) ip->DeleteMode(asCommandMode(mode));
        destroyVertexSelectMode(mode);
    }
    // Last, since every step above takes its pointers from the session.
    skinEdit.clear();
}

// Shows the falloff and strength shared by the selected bones, with 0 for a value on which they
// differ. It does nothing unless this modifier is being edited and its bones rollup is open, so
// callers need not check that.
void refreshBoneDisplay(SkinState& s) {
    SkinModifier* mod = SkinModifier::of(&s);
    HWND rollup = mod ? mod->panel.bonesRollup : nullptr;
    if (!rollup || skinEdit.editModifier != &s) return;
    float falloff = 0.0f, strength = 0.0f;
    int selected = 0, total = s.skinData ? s.skinData->boneCount() : 0;
    char caption[300] = "";
    for (int i = 0; i < total; ++i) {
        BoneRecord* bone = s.skinData->bone(i);
        // A slot without a record or a node never counts as selected, yet it remains part of the
        // total in the caption.
        if (!bone || !bone->node || !bone->selected()) continue;
        // Falloff is stored as a fraction and shown as a percentage: 0.25 appears as 25.
        float f = bone->falloff * 100.0f, st = bone->strength;
        // The first selected bone supplies the values that the others are compared with, and its
        // name for the caption.
        if (selected++ == 0) {
            falloff = f, strength = st;
            std::snprintf(caption, sizeof caption, "%s", bone->node->GetName());
            continue;
        }
        // The tolerance is relative, 0.05 percent of the larger value: 100 and 100.04 count as
        // equal, 100 and 100.1 do not. Once set to 0 the value stays 0, because a later nonzero
        // bone differs from it again and a zero one matches it.
        if (std::fabs(f - falloff) > 0.0005f * std::max(std::fabs(f), std::fabs(falloff)))
            falloff = 0.0f;
        if (std::fabs(st - strength) > 0.0005f * std::max(std::fabs(st), std::fabs(strength)))
            strength = 0.0f;
    }
    // The name stays only for a single bone. Otherwise the caption gives the numbers, for example
    // "0 of 12" or "3 of 12".
    if (selected != 1) std::snprintf(caption, sizeof caption, "%d of %d", selected, total);
    SetDlgItemText(rollup, IDC_INFLUENCE_GROUP, caption);
    const int edits[2] = {IDC_FALLOFF_EDIT, IDC_STRENGTH_EDIT};
    const int spins[2] = {IDC_FALLOFF_SPIN, IDC_STRENGTH_SPIN};
    const float values[2] = {falloff, strength};
    for (int k = 0; k < 2; ++k) {
        if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, edits[k]))) {
            edit->SetText(values[k], 3);
            ReleaseICustEdit(edit);
        }
        if (ISpinnerControl* spin = GetISpinner(GetDlgItem(rollup, spins[k]))) {
            // No notification here either: in real-time mode it would come back as
            // CC_SPINNER_CHANGE and run as a command, although the person changed nothing.
            spin->SetValue(values[k], FALSE);
            ReleaseISpinner(spin);
        }
    }
    // Records exactly what the two fields now show, including a 0 that stands for differing
    // values.
    mod->panel.panelFalloffPercent = falloff;
    mod->panel.panelStrength = strength;
}

// Lets the person pick bones by name and then binds the mesh anew. There are two early ends: a
// cancelled dialog stops before the display is refreshed, and a refused assignment stops after it
// but before bindMesh.
void assignBonesCommand(SkinModifier& mod) {
    SkinState& s = mod.state;
    refreshHostInterface(skinEdit.editInterface);
    // Hidden bones are made visible before the dialog opens, so they stay visible even if it is
    // cancelled.
    if (s.skinData)
        for (int i = 0; i < s.skinData->boneCount(); ++i)
            if (INode* node = s.skinData->boneNode(i); node && node->IsHidden()) node->Hide(FALSE);
    s.freeInfluenceTable();
    // Lives on the stack for the whole call, so its kept flag can still be read once the dialog
    // has closed.
    AssignBonesByName dialog(mod);
    if (!skinHost.ip->DoHitByNameDialog(&dialog)) return;
    showAllBones(s);
    mod.redraw();
    s.freeInfluenceTable();
    // A declined reassignment leaves the skin as it was, bound or not.
    if (dialog.kept) return;
    bindMesh(mod);
    mod.touch();
    mod.redraw();
}

// Commands from the rollups arrive here: button clicks, real-time spinner changes and those of the
// main rollup. The host interface is refreshed from the open session before the command runs. For
// a closed panel TRUE is returned, which reports the message as handled.
INT_PTR dispatchPanelCommand(SkinModifier& mod, HWND rollup, int controlId, char letter) {
    // A command of a panel that is no longer open does nothing.
    if (skinEdit.editModifier != &mod.state) return TRUE;
    refreshHostInterface(skinEdit.editInterface);
    return dispatchEditingCommand(mod, rollup, controlId, letter);
}

} // namespace skinplugin

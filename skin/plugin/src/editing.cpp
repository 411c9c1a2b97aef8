// Influence editing: falloff and strength, exclusion and inclusion with the Include dialog,
// forced weights, the weight report, and the effects Bones Limit (with its dialog) and
// Equalize.
#include "skinplugin/editing.h"

#include "engine/influence.h"
#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/node.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/panel.h"
#include "skinplugin/plugin.h"
#include "skinplugin/popup.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <algorithm>
#include <new>
#include <vector>

namespace skinplugin {

using namespace foundation;
using namespace engine;

// Keeps the choices of the Include dialog from one opening to the next, and carries the results of
// both dialogs back to the commands that opened them.
EditDialogState editDialogState;

namespace {

constexpr UINT MB_WARNING = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT MB_ERROR = MB_OK | MB_ICONHAND;
constexpr UINT MB_QUESTION = MB_YESNO | MB_ICONQUESTION;
constexpr UINT MB_QUESTION_NO_DEFAULT = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr UINT MB_INFORMATION = MB_OK | MB_ICONINFORMATION;

int boneCount(const SkinState& s) {
    return s.skinData ? s.skinData->boneCount() : 0;
}
int vertexCount(const SkinState& s) {
    return s.skinData ? s.skinData->vertexCount() : 0;
}

void centreOnScreen(HWND dlg) {
    CenterWindowInRect(dlg, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// Frees the weights first, so that the evaluation started by the touch cannot pick up values from
// before the edit.
void changed(SkinModifier& mod) {
    mod.state.freeInfluenceTable();
    mod.touch();
    mod.redraw();
}

} // namespace

// ---- Preconditions ------------------------------------------------------------------------

bool requireBound(SkinState& s) {
    // A count of at least 1 also proves that skinData exists, because boneCount gives 0 without
    // it. Callers rely on this and use skinData unchecked afterwards.
    int n = boneCount(s);
    if (n >= 1 && s.skinData->isBound(n, 0)) return true;
    skinMessage(MB_WARNING, IDS_NO_BONES);
    return false;
}

// A record that has lost its node does not count as selected, even when its flag is still set.
bool boneSelected(const SkinState& s, int b) {
    BoneRecord* bone = s.skinData ? s.skinData->bone(b) : nullptr;
    return bone && bone->node && bone->selected();
}

// Vertices beyond the end of the flag array count as unselected, so a short or empty array does no
// harm.
bool vertexSelected(const SkinState& s, int v) {
    return v >= 0 && v < s.vertexFlagCount() && (s.vertexFlags[size_t(v)] & SELECTED_FLAG) != 0;
}

int selectedBoneCount(const SkinState& s) {
    int n = 0;
    for (int b = 0; b < boneCount(s); ++b) n += boneSelected(s, b) ? 1 : 0;
    return n;
}

// Makes the flag array fit the vertex count. Commands call this before they count or test selected
// vertices. With no vertices there is nothing to size, and that counts as success.
bool requireVertexFlags(SkinState& s) {
    int n = vertexCount(s);
    if (n < 1 || resizeVertexFlags(s, n)) return true;
    skinMessage(MB_ERROR, IDS_NO_MEMORY);
    return false;
}

int selectedVertexCount(const SkinState& s) {
    int n = 0;
    // Counts over the whole flag array and not over the vertex count, which is why
    // requireVertexFlags has to run first.
    for (uint32_t word : s.vertexFlags) n += (word & SELECTED_FLAG) ? 1 : 0;
    return n;
}

// Reuses the influence table when it fits the present numbers of bones and vertices, and computes
// it otherwise. The second check catches a computation that failed, so after true the caller may
// dereference influenceTable.
bool requireWeights(SkinState& s) {
    int nb = boneCount(s), nv = vertexCount(s);
    if (s.currentTable(nb, nv)) return true;
    computeInfluence(s, 0, 0, COLOR_BY_SELECTION);
    return s.currentTable(nb, nv) != nullptr;
}

// ---- Falloff and strength -------------------------------------------------------------------

namespace {

// A missing control reads as 0, which applyFalloffStrength takes as "leave this value alone".
float readFloatEdit(HWND rollup, int id) {
    float value = 0.0f;
    if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, id))) {
        value = edit->GetFloat();
        ReleaseICustEdit(edit);
    }
    return value;
}

} // namespace

// Writes the panel's falloff and strength to the selected bones. A value of zero or below leaves
// that setting unchanged, so one of the two can be edited alone.
void applyFalloffStrength(SkinModifier& mod, bool fromSpinner) {
    SkinState& s = mod.state;
    mod.panel.panelFalloffPercent = mod.panel.panelStrength = 0.0f;
    if (!mod.panel.bonesRollup) return;
    mod.panel.panelFalloffPercent = readFloatEdit(mod.panel.bonesRollup, IDC_FALLOFF_EDIT);
    mod.panel.panelStrength = readFloatEdit(mod.panel.bonesRollup, IDC_STRENGTH_EDIT);
    // The panel shows per cent and the record holds a factor: 150 becomes 1.5.
    float f = mod.panel.panelFalloffPercent * 0.01f;
    if (f < 1e-12f && mod.panel.panelStrength < 1e-12f) return;
    if (boneCount(s) < 1) {
        s.freeInfluenceTable();
        return;
    }
    // Only a bound skin has bind boxes to measure. Without them the plain factor is stored as the
    // distance, and bindMesh works out the real one later.
    bool bound = s.skinData->isBound(boneCount(s), 0);
    for (int b = 0; b < boneCount(s); ++b) {
        if (!boneSelected(s, b)) continue;
        BoneRecord& bone = *s.skinData->bone(b);
        if (mod.panel.panelStrength >= 1e-12f) bone.strength = mod.panel.panelStrength;
        if (f >= 1e-12f) {
            bone.falloff = f;
            // As in bindMesh, a bound bone with a box diameter of 20 and a factor of 1.5 gets 30,
            // while an unbound one gets 1.5.
            bone.falloffDistance =
                bound ? boxDiameter(bone.bindBox()) * std::max(f, SMALLEST_BIND_FALLOFF) : f;
        }
    }
    s.freeInfluenceTable();
    if (!fromSpinner) refreshBoneDisplay(s);
    mod.touch();
    mod.redraw();
}

void toggleRealTime(SkinModifier& mod) {
    mod.panel.realTimeMode = !mod.panel.realTimeMode;
    if (mod.panel.bonesRollup)
        if (ICustButton* b = GetICustButton(GetDlgItem(mod.panel.bonesRollup, IDC_REAL_TIME))) {
            b->SetCheck(mod.panel.realTimeMode);
            ReleaseICustButton(b);
        }
    // Switching the mode off changes no influence, so it needs no evaluation.
    if (mod.panel.realTimeMode) mod.touch();
}

// ---- Exclusion and inclusion --------------------------------------------------------------------

namespace {

// Lives on the stack of exclusion for as long as the modal dialog runs; the dialog reaches it
// through lParam.
struct IncludeDialogData {
    int verts, vertCount, bones, boneTotal;
};

INT_PTR CALLBACK includeDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* d = reinterpret_cast<IncludeDialogData*>(lParam);
        centreOnScreen(dlg);
        SetDlgItemSigned(dlg, IDC_INC_VERTS_SELECTED, d->verts);
        SetDlgItemSigned(dlg, IDC_INC_VERTS_TOTAL, d->vertCount);
        SetDlgItemSigned(dlg, IDC_INC_BONES_SELECTED, d->bones);
        SetDlgItemSigned(dlg, IDC_INC_BONES_TOTAL, d->boneTotal);
        SetCheckBox(dlg, IDC_INC_EXCLUDE_UNSELECTED_VERTS,
                    editDialogState.excludeUnselectedVertices);
        SetCheckBox(dlg, IDC_INC_EXCLUDE_FROM_UNSELECTED_BONES,
                    editDialogState.excludeFromUnselectedBones);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The choices are stored on OK only, so Cancel and the close box leave the previous
            // ones in place.
            editDialogState.excludeUnselectedVertices =
                GetCheckBox(dlg, IDC_INC_EXCLUDE_UNSELECTED_VERTS) != 0;
            editDialogState.excludeFromUnselectedBones =
                GetCheckBox(dlg, IDC_INC_EXCLUDE_FROM_UNSELECTED_BONES) != 0;
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Exclude, include or reset the exclusion.
void exclusion(SkinModifier& mod, bool exclude, bool reset) {
    SkinState& s = mod.state;
    // Both stay 0 until they have been determined. The finish step captures them by reference and
    // uses them to tell how far the command came.
    int B = 0, V = 0;
    bool ran = false;
    // Each way out passes through here. The table is always freed, the host evaluates again only
    // once bones and vertices are known, and the summary appears only after the loop has run.
    auto finish = [&] {
        s.freeInfluenceTable();
        if (V >= 1 && B >= 1) {
            mod.touch();
            mod.redraw();
        }
        if (ran)
            ShowMessage(skinHost.mainWindow, MB_INFORMATION, "%s|%d vertices %s\n\r%d bones",
                        exclude ? "Excluded" : "Included", V, exclude ? "from" : "to", B);
    };
    if (!requireBound(s)) return finish();
    if (reset && skinMessage(MB_QUESTION_NO_DEFAULT, IDS_RESET_EXCLUSION_QUESTION) != IDYES)
        return finish();
    // A reset covers all bones and vertices whatever the selection; the other two work on the
    // selection.
    B = reset ? boneCount(s) : selectedBoneCount(s);
    if (B < 1) {
        skinMessage(MB_WARNING, IDS_NO_BONES_SELECTED);
        return finish();
    }
    if (!requireVertexFlags(s)) return finish();
    V = reset ? vertexCount(s) : selectedVertexCount(s);
    if (V < 1) {
        skinMessage(MB_WARNING, IDS_NO_VERTICES_SELECTED);
        return finish();
    }
    // Excluding from each bone would leave the vertices with no bone to follow, so this is asked
    // first.
    if (exclude && B == boneCount(s) &&
        skinMessage(MB_QUESTION, IDS_EXCLUDE_ALL_BONES_QUESTION) != IDYES)
        return finish();
    if (!exclude && !reset) {
        IncludeDialogData d{V, vertexCount(s), B, boneCount(s)};
        if (DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_INCLUDE), skinHost.mainWindow,
                           includeDialogProc, LPARAM(&d)) != IDOK)
            return finish();
    }
    int nv = vertexCount(s);
    for (int b = 0; b < boneCount(s); ++b) {
        BoneRecord* bone = s.skinData->bone(b);
        // A reset also reaches records without a node, so no old exclusion is left in them.
        if (!bone || (!reset && !bone->node)) continue;
        bool bs = boneSelected(s, b);
        // Exclude acts only where vertex and bone are both selected. Include adds those pairs and,
        // if ticked in the dialog, removes selected vertices from unselected bones and unselected
        // vertices from selected bones. Pairs with neither selected stay as they are.
        for (int v = 0; v < nv; ++v) {
            bool vs = vertexSelected(s, v);
            if (reset)
                setVertexIncluded(*bone, v, true);
            else if (exclude) {
                if (bs && vs) setVertexIncluded(*bone, v, false);
            } else if (vs && bs)
                setVertexIncluded(*bone, v, true);
            else if (vs && editDialogState.excludeFromUnselectedBones)
                setVertexIncluded(*bone, v, false);
            else if (bs && !vs && editDialogState.excludeUnselectedVertices)
                setVertexIncluded(*bone, v, false);
        }
    }
    ran = true;
    finish();
}

} // namespace

void excludeInclude(SkinModifier& mod, bool exclude) {
    exclusion(mod, exclude, false);
}

void resetExclusion(SkinModifier& mod) {
    exclusion(mod, false, true);
}

void resetMenu(SkinModifier& mod, HWND owner) {
    owner = owner ? owner : mod.panel.verticesRollup;
    int entry = popupAtMouse(
        owner, {{IDS_MENU_RESET_EXCLUSION}, {IDS_MENU_RESET_WEIGHTS}, {0}, {IDS_CANCEL}});
    // Entries are numbered from 1 in menu order, separator included. Anything but 1 and 2, such as
    // Cancel, ends the command.
    if (entry == 1) return resetExclusion(mod);
    if (entry != 2) return;
    int scope = popupAtMouse(owner, {{IDS_MENU_SELECTED}, {IDS_MENU_ALL}, {0}, {IDS_CANCEL}});
    if (scope != 1 && scope != 2) return;
    if (skinMessage(MB_QUESTION, IDS_RESET_WEIGHTS_QUESTION) != IDYES) return;
    // Weight 0 stands for the reset. The last argument is false because the question has already
    // been asked above.
    setForcedWeight(mod, 0, scope == 2, false);
}

// ---- Forced weights -----------------------------------------------------------------------------

void setForcedWeight(SkinModifier& mod, int w, bool everything, bool fromButton) {
    SkinState& s = mod.state;
    // The button ignores the parameter and takes the panel's value. There a value below 1 means
    // that nothing was entered, while a direct caller may pass 0 to reset.
    if (fromButton) {
        w = mod.panel.setWeightPercent;
        if (w < 1) return;
    }
    // Seven bits hold the weight; a typed value above 100 means 100.
    w = std::clamp(w, 0, 100);
    if (!requireBound(s)) return;
    // The counts serve the checks and the question; the loops below test each bone and vertex
    // again.
    int B = boneCount(s), V = vertexCount(s);
    if (!everything) {
        B = selectedBoneCount(s);
        if (B < 1) return void(skinMessage(MB_WARNING, IDS_NO_BONES_SELECTED));
        if (!requireVertexFlags(s)) return;
        V = selectedVertexCount(s);
        if (V < 1) return void(skinMessage(MB_WARNING, IDS_NO_VERTICES_SELECTED));
    } else if (!requireVertexFlags(s)) {
        return;
    }
    if (fromButton && skinMessage(MB_QUESTION, IDS_FORCED_WEIGHT_QUESTION, w, V, B) != IDYES)
        return;
    for (int b = 0; b < boneCount(s); ++b) {
        BoneRecord* bone = s.skinData->bone(b);
        if (!bone || !bone->node || (!everything && !bone->selected())) continue;
        for (int v = 0; v < vertexCount(s); ++v) {
            if (!everything && !vertexSelected(s, v)) continue;
            // This is the overload for a single bone record, not a recursive call.
            setForcedWeight(*bone, v, w);
            // A positive weight also lifts an earlier exclusion, since the vertex is now meant to
            // follow this bone. A weight of 0 leaves the exclusion as it was.
            if (w > 0) setVertexIncluded(*bone, v, true);
        }
    }
    s.freeInfluenceTable();
    mod.touch();
}

// ---- Report -----------------------------------------------------------------------------------

void reportWeights(SkinModifier& mod) {
    SkinState& s = mod.state;
    if (!requireBound(s)) return;
    int B = selectedBoneCount(s);
    if (B < 1) return void(skinMessage(MB_WARNING, IDS_NO_BONES_SELECTED));
    if (!requireVertexFlags(s)) return;
    int V = selectedVertexCount(s);
    if (V < 1) return void(skinMessage(MB_WARNING, IDS_NO_VERTICES_SELECTED));
    // Comes after the selection checks, so that the weights are not computed for a report that
    // cannot be shown.
    if (!requireWeights(s)) return;
    const InfluenceTable& table = *s.influenceTable;
    // Table weights are fractions, so 100 lies above any of them and the first weight read
    // replaces it. Weights of 0.25 and 0.75 end up as 25 and 75 per cent.
    float lo = 100.0f, hi = 0.0f;
    for (int v = 0; v < vertexCount(s); ++v) {
        if (!vertexSelected(s, v)) continue;
        for (int b = 0; b < table.boneCount(); ++b) {
            if (!boneSelected(s, b)) continue;
            lo = std::min(lo, table.weight(v, b));
            hi = std::max(hi, table.weight(v, b));
        }
    }
    lo *= 100.0f;
    hi *= 100.0f;
    // With one bone and one vertex the lowest and highest weight are the same, so a single number
    // is enough.
    if (B == 1 && V == 1)
        skinMessage(MB_INFORMATION, IDS_REPORT_ONE, double(hi));
    else
        skinMessage(MB_INFORMATION, IDS_REPORT_MANY, B, V, double(lo), double(hi));
}

// ---- Effects ------------------------------------------------------------------------------------

namespace {

struct LimitDialogData {
    int limit;
    int selectedVerts;
};

INT_PTR CALLBACK bonesLimitDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    static LimitDialogData* data = nullptr;
    switch (msg) {
    case WM_INITDIALOG:
        data = reinterpret_cast<LimitDialogData*>(lParam);
        centreOnScreen(dlg);
        SendMessage(GetDlgItem(dlg, IDC_LIMIT_SPIN), UDM_SETBUDDY,
                    WPARAM(GetDlgItem(dlg, IDC_LIMIT_EDIT)), 0);
        SetSpinRange(dlg, IDC_LIMIT_SPIN, 1, 1023);
        SendMessage(GetDlgItem(dlg, IDC_LIMIT_SPIN), UDM_SETPOS, 0, MAKELONG(data->limit, 0));
        SetDlgItemSigned(dlg, IDC_LIMIT_EDIT, data->limit);
        // Limiting to the selection is offered, and ticked at first, only when vertices are
        // selected.
        SetCheckBox(dlg, IDC_LIMIT_SELECTED_ONLY, data->selectedVerts >= 1);
        EnableWindow(GetDlgItem(dlg, IDC_LIMIT_SELECTED_ONLY), data->selectedVerts >= 1);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Taken as typed, because the edit field is not held to the spinner's range;
            // bonesLimit clamps it.
            editDialogState.bonesLimit = GetDlgItemSigned(dlg, IDC_LIMIT_EDIT);
            editDialogState.limitSelectedOnly = GetCheckBox(dlg, IDC_LIMIT_SELECTED_ONLY) != 0;
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// Keeps the L strongest bones of a vertex by excluding it from the weaker ones. Returns true when
// the exclusions were processed, and effectsMenu then frees the table and redraws. Until then the
// loop reads the weights from before the edit.
bool bonesLimit(SkinModifier& mod) {
    SkinState& s = mod.state;
    if (!requireBound(s) || !requireVertexFlags(s)) return false;
    int V = selectedVertexCount(s);
    if (!requireWeights(s)) return false;
    const InfluenceTable& table = *s.influenceTable;
    int nb = table.boneCount(), nv = table.vertexCount();
    // Suggests the largest number of bones with a positive weight on one vertex, counted over the
    // selection if there is one. Accepting it therefore takes no bone with weight from the counted
    // vertices.
    int suggested = 1;
    for (int v = 0; v < nv; ++v) {
        if (V >= 1 && !vertexSelected(s, v)) continue;
        int n = 0;
        for (int b = 0; b < nb; ++b) n += table.weight(v, b) > 0.0f ? 1 : 0;
        suggested = std::max(suggested, n);
    }
    editDialogState.bonesLimit = suggested;
    LimitDialogData data{suggested, V};
    if (DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_BONES_LIMIT), skinHost.mainWindow,
                       bonesLimitDialogProc, LPARAM(&data)) != IDOK)
        return false;
    // At least 1 and at most the bone count, because L - 1 is used as an index into the sorted
    // weights.
    int L = std::clamp(editDialogState.bonesLimit, 1, boneCount(s));
    bool selectedOnly = editDialogState.limitSelectedOnly && V >= 1;
    // One buffer of a row's length, allocated before the first change and reused for each vertex,
    // so running out of memory cannot leave the limit half applied.
    std::vector<float> sorted;
    try {
        sorted.resize(size_t(nb));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int v = 0; v < nv; ++v) {
        if (selectedOnly && !vertexSelected(s, v)) continue;
        const float* row = table.row(v);
        std::copy(row, row + nb, sorted.begin());
        // Puts the L-th largest weight at index L - 1 without a full sort. Weights 0.5, 0.3, 0.15
        // and 0.05 with L = 2 give t = 0.3, and the bones with 0.15 and 0.05 are excluded. The
        // copy is needed because this reorders the buffer, while row must stay in bone order.
        std::nth_element(sorted.begin(), sorted.begin() + (L - 1), sorted.end(),
                         std::greater<float>());
        float t = sorted[size_t(L - 1)];
        int k = 0;
        for (int b = 0; b < nb; ++b) {
            BoneRecord* bone = s.skinData->bone(b);
            if (!bone) continue;
            float w = row[b];
            if (w < t)
                setVertexIncluded(*bone, v, false);
            else if (w <= 0.0f)
                continue;
            else if (k < L)
                ++k;
            else
                setVertexIncluded(*bone, v, false);
        }
    }
    return true;
}

// Gives the selected vertices the same forced weight on each selected bone and excludes them from
// the others. Returns true only when the weights were set; effectsMenu does the refresh.
bool equalize(SkinModifier& mod) {
    SkinState& s = mod.state;
    if (!requireBound(s)) return false;
    int B = selectedBoneCount(s);
    if (B < 1) return skinMessage(MB_WARNING, IDS_NO_BONES_SELECTED), false;
    if (!requireVertexFlags(s)) return false;
    int V = selectedVertexCount(s);
    if (V < 1) return skinMessage(MB_WARNING, IDS_NO_VERTICES_SELECTED), false;
    if (skinMessage(MB_QUESTION, IDS_EQUALIZE_QUESTION, B, V) != IDYES) return false;
    // Whole per cent, rounded down: 3 bones get 33 each and 4 get 25. Above 100 bones the division
    // gives 0, so 1 is used to keep the weight positive.
    int w = std::max(1, 100 / B);
    for (int b = 0; b < boneCount(s); ++b) {
        BoneRecord* bone = s.skinData->bone(b);
        if (!bone || !bone->node) continue;
        bool selected = bone->selected();
        for (int v = 0; v < vertexCount(s); ++v) {
            if (!vertexSelected(s, v)) continue;
            // Runs for unselected bones too, where it takes the vertex out, so that only the
            // selected bones share it.
            setVertexIncluded(*bone, v, selected);
            if (selected) setForcedWeight(*bone, v, w);
        }
    }
    return true;
}

void effectsMenu(SkinModifier& mod, HWND owner) {
    SkinState& s = mod.state;
    owner = owner ? owner : mod.panel.verticesRollup;
    int entry = popupAtMouse(owner, {{IDS_MENU_BONES_LIMIT},
                                     {IDS_MENU_EQUALIZE},
                                     {IDS_MENU_SELECT_BY_FACE_ID, s.subObjectLevel == LEVEL_VERTEX},
                                     {0},
                                     {IDS_CANCEL}});
    bool change = false;
    switch (entry) {
    case 1:
        change = bonesLimit(mod);
        break;
    case 2:
        change = equalize(mod);
        break;
    case 3:
        // Counts as a change whatever was picked, so the display is refreshed after the dialog in
        // any case.
        selectVerticesByMaterial(&mod, owner);
        change = true;
        break;
    default:
        break;
    }
    // The commands above open dialogs, and the panel may belong to another modifier by the time
    // they return; then the refresh is left out.
    if (change && skinEdit.editModifier == &s) changed(mod);
}

} // namespace skinplugin

// The command dispatcher of the panel's rollups: one row per control, with the commands that
// switch shrunk mode off first and those that read the panel's values first.
#include "foundation/aboutbox.h"
#include "host/custctrl.h"
#include "host/interface.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/editing.h"
#include "skinplugin/entries.h"
#include "skinplugin/panel.h"
#include "skinplugin/plugin.h"
#include "skinplugin/selection.h"
#include "skinres/resource.h"

namespace skinplugin {

using namespace foundation;
using namespace engine;

namespace {

int noEntry() {
    return 0;
}

} // namespace

int noInfluenceViewer(SkinModifier&, int) {
    return noEntry();
}
int noExportMenu(SkinModifier&, HWND) {
    return noEntry();
}
int noImportSkinDataFile(SkinModifier&) {
    return noEntry();
}

// Starts with functions that do nothing and return 0, so the panel can call an entry at any time.
// DllMain replaces all three with the real ones through connectPanelEntries.
SkinPanelEntries skinPanelEntries = {noInfluenceViewer, noExportMenu, noImportSkinDataFile};

// Copies the typed weight and zone percentages into the panel's fields. Commands call this just
// before they use the fields. Without an open vertices rollup, or when a control is not found, the
// old values stay.
void readPanelValues(SkinState& s) {
    SkinModifier* mod = SkinModifier::of(&s);
    HWND rollup = mod ? mod->panel.verticesRollup : nullptr;
    if (!rollup) return;
    auto readInt = [rollup](int id, int32_t& value) {
        if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, id))) {
            value = edit->GetInt();
            ReleaseICustEdit(edit);
        }
    };
    readInt(IDC_SET_WEIGHT_EDIT, mod->panel.setWeightPercent);
    readInt(IDC_SHOW_ZONE_EDIT, mod->panel.showZonePercent);
}

// Toggles the mode, or only clears it when forceOff is set. Commands that need the mode off can
// call it freely: if it is already off, the early return avoids a pointless evaluation.
void switchShrunkMode(SkinModifier& mod, bool forceOff) {
    int32_t next = forceOff ? 0 : !mod.panel.shrunkMode;
    if (next == mod.panel.shrunkMode) return;
    mod.panel.shrunkMode = next;
    if (mod.panel.verticesRollup)
        if (ICustButton* b =
                GetICustButton(GetDlgItem(mod.panel.verticesRollup, IDC_HIDE_SHOW_MESH))) {
            // The button is set from here as well, because the mode also changes when other
            // commands force it off.
            b->SetCheck(next);
            ReleaseICustButton(b);
        }
    mod.touch();
}

void refreshCommand(SkinModifier& mod) {
    readPanelValues(mod.state);
    // The table goes before the touch, so that old weights are not found by the evaluation it
    // triggers.
    mod.state.freeInfluenceTable();
    mod.touch();
    mod.redraw();
}

// Brings the bound node's vertex-colour display in line with the check box. The box is the source
// of the value, so nothing happens without the main rollup or a bound node.
void visualizationSwitch(SkinModifier& mod, HWND mainRollup) {
    SkinState& s = mod.state;
    INode* node = skinEdit.boundNode;
    if (!node || !mainRollup) return;
    s.freeInfluenceTable();
    mod.touch();
    s.visualize = IsDlgButtonChecked(mainRollup, IDC_VISUALIZE) == BST_CHECKED;
    Interface* ip = skinHost.ip;
    if (!s.visualize) {
        node->SetCVertMode(FALSE);
        node->SetShadeCVerts(TRUE);
        mod.redraw();
        return;
    }
    node->SetCVertMode(TRUE);
    // Shading is off while the colours are shown, so that lighting does not alter them.
    node->SetShadeCVerts(FALSE);
    if (ViewExp* vpt = ip ? ip->GetActiveViewport() : nullptr) {
        GraphicsWindow* gw = vpt->getGW();
        // Read before the next call, which replaces the viewport's render limits.
        bool wire = vpt->IsWire() != 0;
        gw->setRndLimits(GW_PERSP_CORRECT);
        if (wire) ip->ExecuteMAXCommand(41);
        // The limits are read back because the command above may have changed them; the flag is
        // added without disturbing the others.
        if (!(gw->getRndLimits() & GW_PERSP_CORRECT))
            gw->setRndLimits(gw->getRndLimits() | GW_PERSP_CORRECT);
        // Pairs with GetActiveViewport, which hands out a viewport that has to be released.
        ip->ReleaseViewport(vpt);
    }
    mod.redraw();
}

namespace {

// The six bone-selection buttons of "Bones", in the order of their control IDs' rows.
bool boneSelectionCommand(SkinModifier& mod, int row) {
    SkinState& s = mod.state;
    switch (row) {
    case 0:
    case 1:
    case 2:
        selectBones(mod, row == 0 ? SelectOp::All : row == 1 ? SelectOp::None : SelectOp::Invert);
        refreshBoneDisplay(s);
        return true;
    case 3:
    case 4:
        // Values and bone colours are brought up to date before the pick mode takes over the
        // mouse.
        readPanelValues(s);
        refreshBoneDisplay(s);
        startPickMode(mod, row == 3 ? PICK_BONES : PICK_UNLINKED_BONES);
        return true;
    case 5:
        selectBonesByName(mod);
        refreshBoneDisplay(s);
        return true;
    default:
        return false;
    }
}

// Translates the IDs of the bones rollup into the rows of boneSelectionCommand. An unknown ID
// gives -1, which that function ignores.
int bonesRow(int id) {
    switch (id) {
    case IDC_SELECT_ALL_BONES:
        return 0;
    case IDC_DESELECT_ALL_BONES:
        return 1;
    case IDC_INVERT_BONES:
        return 2;
    case IDC_PICK_BONES:
        return 3;
    case IDC_PICK_UNLINKED_BONES:
        return 4;
    case IDC_BONES_BY_NAME:
        return 5;
    default:
        return -1;
    }
}

void mainCommand(SkinModifier& mod, HWND rollup, int id) {
    SkinState& s = mod.state;
    Interface* ip = skinHost.ip;
    switch (id) {
    case IDC_BONE_LEVEL:
        // The button works as a toggle: pressed at bone level it returns to object level, pressed
        // at any other level it goes to bone level.
        if (ip) ip->SetSubObjectLevel(s.subObjectLevel == LEVEL_BONE ? LEVEL_OBJECT : LEVEL_BONE);
        break;
    case IDC_VERTEX_LEVEL:
        if (ip)
            ip->SetSubObjectLevel(s.subObjectLevel == LEVEL_VERTEX ? LEVEL_OBJECT : LEVEL_VERTEX);
        break;
    case IDC_ASSIGN:
        // Order matters here: the mesh is shown in full and the typed values are stored before the
        // assignment, and the colours are painted last, when the new records and their selection
        // flags exist.
        switchShrunkMode(mod, true);
        readPanelValues(s);
        assignBonesCommand(mod);
        refreshBoneDisplay(s);
        break;
    case IDC_SHOW_BONES:
    case IDC_HIDE_BONES:
        showBones(mod, id == IDC_SHOW_BONES);
        break;
    case IDC_VISUALIZE:
        visualizationSwitch(mod, rollup);
        break;
    case IDC_MAIN_REFRESH:
        switchShrunkMode(mod, true);
        refreshCommand(mod);
        break;
    default:
        break;
    }
}

void bonesCommand(SkinModifier& mod, int id) {
    SkinState& s = mod.state;
    switch (id) {
    case IDC_VISUALIZE_VIEWER:
        readPanelValues(s);
        skinPanelEntries.openInfluenceViewer(mod, VIEWER_NO_BONE);
        refreshBoneDisplay(s);
        return;
    case IDC_APPLY:
        switchShrunkMode(mod, true);
        applyFalloffStrength(mod, false);
        return;
    case IDC_REAL_TIME:
        switchShrunkMode(mod, true);
        toggleRealTime(mod);
        return;
    case IDC_FALLOFF_SPIN:
    case IDC_STRENGTH_SPIN:
        // The spinners act at once only in real-time mode; otherwise their values wait for the
        // Apply button. The true argument spares a repaint of the bones at each spinner step.
        if (mod.panel.realTimeMode) applyFalloffStrength(mod, true);
        return;
    default:
        boneSelectionCommand(mod, bonesRow(id));
        return;
    }
}

void verticesCommand(SkinModifier& mod, HWND rollup, int id) {
    SkinState& s = mod.state;
    // This rollup has its own six bone buttons. Their IDs must stay consecutive and in row order,
    // because the row is the distance from the first: IDC_V_SELECT_ALL_BONES gives 0 and
    // IDC_V_BONES_BY_NAME has to give 5.
    if (id >= IDC_V_SELECT_ALL_BONES && id <= IDC_V_BONES_BY_NAME) {
        boneSelectionCommand(mod, id - IDC_V_SELECT_ALL_BONES);
        return;
    }
    switch (id) {
    case IDC_SELECT_ALL_VERTICES:
    case IDC_DESELECT_ALL_VERTICES:
    case IDC_INVERT_VERTICES:
        switchShrunkMode(mod, true);
        selectVertices(mod, id == IDC_SELECT_ALL_VERTICES     ? SelectOp::All
                            : id == IDC_DESELECT_ALL_VERTICES ? SelectOp::None
                                                              : SelectOp::Invert);
        break;
    case IDC_SHOW_VERTS:
        switchShrunkMode(mod, true);
        showVertsByStatus(mod, rollup);
        break;
    case IDC_SHOW_ZONE:
        switchShrunkMode(mod, true);
        readPanelValues(s);
        showZone(mod, rollup, false);
        break;
    case IDC_UNLINKED_VERTICES:
        switchShrunkMode(mod, true);
        unlinkedVertices(mod, rollup, -1);
        mod.redraw();
        break;
    case IDC_EXCLUDE:
    case IDC_INCLUDE:
        switchShrunkMode(mod, true);
        excludeInclude(mod, id == IDC_EXCLUDE);
        break;
    case IDC_RESET:
        switchShrunkMode(mod, true);
        resetMenu(mod, rollup);
        break;
    case IDC_SET_WEIGHT:
        switchShrunkMode(mod, true);
        readPanelValues(s);
        // The 0 is a placeholder. With the last argument true, setForcedWeight takes the
        // percentage that readPanelValues has just stored.
        setForcedWeight(mod, 0, false, true);
        break;
    case IDC_REPORT:
        // A report changes nothing on the mesh, so shrunk mode may stay as it is.
        readPanelValues(s);
        reportWeights(mod);
        break;
    case IDC_EFFECTS:
        switchShrunkMode(mod, true);
        readPanelValues(s);
        effectsMenu(mod, rollup);
        break;
    case IDC_HIDE_SHOW_MESH:
        // The one command that toggles the mode instead of forcing it off. The redraw is needed
        // because switchShrunkMode only touches the modifier.
        switchShrunkMode(mod, false);
        mod.redraw();
        break;
    default:
        break;
    }
}

void parametersCommand(SkinModifier& mod, HWND rollup, int id) {
    SkinState& s = mod.state;
    switch (id) {
    case IDC_P_REFRESH:
        switchShrunkMode(mod, true);
        refreshCommand(mod);
        break;
    case IDC_P_OPTIONS:
        showOptionsDialog(&mod, rollup);
        // The panel may have moved to another modifier while the dialog was open. Only the address
        // is compared, so the state is not read before it is known to be the edited one.
        if (skinEdit.editModifier != &s) break;
        refreshAllBones(mod);
        refreshCommand(mod);
        break;
    case IDC_P_INFO:
        readPanelValues(s);
        showStatusDialog(&mod, rollup);
        break;
    case IDC_P_EXPORT:
        switchShrunkMode(mod, true);
        readPanelValues(s);
        skinPanelEntries.showExportMenu(mod, rollup);
        break;
    case IDC_P_IMPORT:
        switchShrunkMode(mod, true);
        readPanelValues(s);
        skinPanelEntries.importSkinDataFile(mod);
        // An import can bring other selection flags, so the bone nodes are painted again.
        refreshBoneDisplay(s);
        break;
    case IDC_P_ABOUT:
        ShowAboutBox(rollup, IDD_ABOUT, IDC_ABOUT_DATE, skinCursor(IDCUR_LINK));
        break;
    default:
        break;
    }
}

} // namespace

// The letter names the rollup that sent the command, and control IDs are interpreted within that
// rollup only. The result is TRUE even for an unknown letter or control.
INT_PTR dispatchEditingCommand(SkinModifier& mod, HWND rollup, int controlId, char letter) {
    switch (letter) {
    case ROLLUP_MAIN:
        mainCommand(mod, rollup, controlId);
        break;
    case ROLLUP_BONES:
        bonesCommand(mod, controlId);
        break;
    case ROLLUP_VERTICES:
        verticesCommand(mod, rollup, controlId);
        break;
    case ROLLUP_PARAMETERS:
        parametersCommand(mod, rollup, controlId);
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace skinplugin

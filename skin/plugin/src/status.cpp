// The current status dialog: a read-only report of the edited modifier, gathered once when it
// opens (bound node and its render mesh, selected vertices, bones, selected and hidden bones,
// the bind time).
#include "foundation/uihelpers.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/win.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinres/resource.h"

#include <cstdio>
#include <memory>

namespace skinplugin {

using namespace foundation;
using namespace engine;

namespace {

// The defaults are what the dialog shows for anything that could not be gathered: zero counts and
// blank texts.
struct StatusInfo {
    char appliedTo[256] = "";
    int32_t faceTotal = 0;
    int32_t vertexTotal = 0;
    int32_t selectedVertexTotal = 0;
    int32_t boneTotal = 0;
    int32_t hiddenBoneTotal = 0;
    int32_t selectedBoneTotal = 0;
    char masterTime[256] = "";
};
// Set only while showStatusDialog runs; the dialog procedure reads its values from here, as it is
// passed no parameter.
std::unique_ptr<StatusInfo> statusInfo;

// Leaves info untouched unless the node evaluates to a renderable geometry object that yields a
// mesh, so the name stays blank together with the counts.
void gatherMesh(const SkinState& s, INode* node, TimeValue t, StatusInfo& info) {
    const ObjectState& os = node->EvalWorldState(t);
    Object* obj = os.obj;
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID || !obj->IsRenderable()) return;
    auto* geom = dynamic_cast<GeomObject*>(obj);
    if (!geom) return;
    NullView view;
    BOOL needDelete = FALSE;
    Mesh* mesh = geom->GetRenderMesh(t, node, view, needDelete);
    if (!mesh) return;
    // A longer name is cut at 255 characters.
    std::snprintf(info.appliedTo, sizeof info.appliedTo, "%s", node->GetName());
    info.faceTotal = mesh->getNumFaces();
    info.vertexTotal = mesh->getNumVerts();
    // The evaluated mesh and the stored flags can differ in length, so both limits apply. With 100
    // vertices and 80 flags, only vertices 0 to 79 are tested.
    for (int i = 0; i < info.vertexTotal && i < s.vertexFlagCount(); ++i)
        if (s.vertexFlags[size_t(i)] & SELECTED_FLAG) ++info.selectedVertexTotal;
    // The object sets needDelete when it built the mesh for this call; otherwise the mesh still
    // belongs to the object and must not be deleted.
    if (needDelete) delete mesh;
}

INT_PTR CALLBACK statusDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(dlg, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        if (const StatusInfo* info = statusInfo.get()) {
            SetDlgItemText(dlg, IDC_STATUS_APPLIED_TO, info->appliedTo);
            SetDlgItemSigned(dlg, IDC_STATUS_FACES, info->faceTotal);
            SetDlgItemSigned(dlg, IDC_STATUS_VERTICES, info->vertexTotal);
            SetDlgItemSigned(dlg, IDC_STATUS_SELECTED_VERTICES, info->selectedVertexTotal);
            SetDlgItemSigned(dlg, IDC_STATUS_BONES, info->boneTotal);
            SetDlgItemSigned(dlg, IDC_STATUS_HIDDEN_BONES, info->hiddenBoneTotal);
            SetDlgItemSigned(dlg, IDC_STATUS_SELECTED_BONES, info->selectedBoneTotal);
            SetDlgItemText(dlg, IDC_STATUS_MASTER_TIME, info->masterTime);
        }
        return TRUE;
    case WM_COMMAND:
        // IDCANCEL also arrives for the Esc key, so it closes the report just as OK does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void showStatusDialog(SkinModifier* mod, HWND owner) {
    if (!mod) return;
    refreshHostInterface();
    statusInfo.reset(new (std::nothrow) StatusInfo());
    if (!statusInfo) return;
    StatusInfo& info = *statusInfo;
    const SkinState& s = mod->state;
    // The bound node is known only for the modifier open in the panel. For another one the mesh
    // part stays empty, but the bones are still counted.
    INode* node = skinEdit.editModifier == &s ? skinEdit.boundNode : nullptr;
    if (node) gatherMesh(s, node, skinHost.ip->GetTime(), info);
    if (const SkinData* d = s.skinData.get()) {
        info.boneTotal = d->boneCount();
        for (int i = 0; i < info.boneTotal; ++i) {
            const BoneRecord* bone = d->bone(i);
            // Records without a node are in the total but not in the other two counts: with five
            // records, one of them empty, at most four can be selected or hidden.
            if (!bone || !bone->node) continue;
            if (bone->selected()) ++info.selectedBoneTotal;
            if (bone->node->IsHidden()) ++info.hiddenBoneTotal;
        }
        // Uses the vertex total from gatherMesh, which therefore has to run first. The time stays
        // blank if the data does not count as bound for these totals.
        if (d->isBound(info.boneTotal, info.vertexTotal)) {
            TSTR text;
            TimeToString(d->bindTime, text);
            std::snprintf(info.masterTime, sizeof info.masterTime, "%s", text.c_str());
        }
    }
    // The dialog is modal, so the call returns only after EndDialog and the report outlives its
    // reader. The host's main window is preferred as parent, with owner as the fallback.
    DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_STATUS),
                   skinHost.mainWindow ? skinHost.mainWindow : owner, statusDlgProc, 0);
    statusInfo.reset();
}

} // namespace skinplugin

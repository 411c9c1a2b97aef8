// "Select Verts by Face ID": marks the vertices of the bound mesh's faces that carry one
// material ID, in the vertex selection or in a new named vertex selection set.
#include "foundation/uihelpers.h"
#include "host/interface.h"
#include "host/interfaceui.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "host/win.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <cstdio>
#include <cstring>

namespace skinplugin {

using namespace foundation;
using namespace engine;

namespace {

// What the dialog offers again at the next use.
struct MaterialChoice {
    // The initial 0 matches no face, since IDs are accepted from 1 up.
    int32_t materialId = 0; // 1-based: the face material index + 1
    int32_t clearSelection = 1;
    char newSetName[256] = "";
    int32_t newSetSlot = 0; // free vertex set slot, -1 for none
};
// Kept between uses. The ID and the check box come back as last confirmed with OK, while the slot
// and the name are set afresh each time before the dialog opens.
MaterialChoice choice;

// With the terminator this comes to 255 bytes, which fits newSetName's 256.
constexpr int MAX_SET_NAME = 254; // characters taken from the name field

// The slot found here also decides the flag bit of the new set: slot 3 goes with 1u << 3.
int firstFreeVertexSet(const SkinState& s) {
    for (int k = 0; k < NAMED_SET_COUNT; ++k)
        if (!s.vertexSetNames[size_t(k)]) return k;
    return -1;
}

// Names are compared exactly, so "Arm" and "arm" count as different sets.
bool vertexSetExists(const SkinState& s, const char* name) {
    for (const SetName& entry : s.vertexSetNames)
        if (entry && std::strcmp(entry.get(), name) == 0) return true;
    return false;
}

// Writes to choice only on OK, so Cancel leaves the last confirmed ID and check box for the next
// use. The result is 1 for OK and 0 for Cancel.
INT_PTR CALLBACK selectByMaterialDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(dlg, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        SetDlgItemSigned(dlg, IDC_MAT_ID, choice.materialId);
        SetSpinRange(dlg, IDC_MAT_ID_SPIN, 1, 16000);
        SetCheckBox(dlg, IDC_MAT_CLEAR_SELECTION, choice.clearSelection);
        SetDlgItemText(dlg, IDC_MAT_SET_NAME, choice.newSetName);
        // Without a free slot the field holds a message instead of a name. It is disabled here,
        // and OK does not read it back.
        if (choice.newSetSlot < 0) EnableWindow(GetDlgItem(dlg, IDC_MAT_SET_NAME), FALSE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            choice.materialId = GetDlgItemSigned(dlg, IDC_MAT_ID);
            choice.clearSelection = GetCheckBox(dlg, IDC_MAT_CLEAR_SELECTION) ? 1 : 0;
            if (choice.newSetSlot >= 0)
                GetDlgItemText(dlg, IDC_MAT_SET_NAME, choice.newSetName, MAX_SET_NAME + 1);
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// The render mesh of the node when it matches the bound vertex count and has faces.
Mesh* boundRenderMesh(INode* node, TimeValue t, int vertexCount, BOOL& needDelete) {
    // Cleared first, so that an early return leaves the caller nothing to free.
    needDelete = FALSE;
    const ObjectState& os = node->EvalWorldState(t);
    Object* obj = os.obj;
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID || !obj->IsRenderable()) return nullptr;
    auto* geom = dynamic_cast<GeomObject*>(obj);
    if (!geom) return nullptr;
    NullView view;
    Mesh* mesh = geom->GetRenderMesh(t, node, view, needDelete);
    // Flags are indexed by vertex number, so a mesh with another vertex count would mark the wrong
    // vertices. It is freed here if it was handed over. needDelete can then still be TRUE beside a
    // null result, so the caller must test the pointer first.
    if (mesh && (mesh->getNumVerts() != vertexCount || mesh->getNumFaces() < 1)) {
        if (needDelete) delete mesh;
        mesh = nullptr;
    }
    return mesh;
}

} // namespace

// Marks vertices in one of two places: in the new set's own bit when a name was given, otherwise
// directly in SELECTED_FLAG. The name, the mesh and the flag array are all checked before the
// marking starts, so a refusal comes before any bit is set for the chosen material.
void selectVerticesByMaterial(SkinModifier* mod, HWND owner) {
    if (!mod) return;
    SkinState& s = mod->state;
    // The bound node is known only for the modifier whose panel is open; for another one this is
    // null and the command ends.
    INode* node = skinEdit.editModifier == &s ? skinEdit.boundNode : nullptr;
    if (!node || !s.skinData || !s.skinData->isBound(0, 0) || s.subObjectLevel != LEVEL_VERTEX)
        return;
    refreshHostInterface();
    Interface* ip = skinHost.ip;
    HWND hostWindow = skinHost.mainWindow;

    choice.newSetSlot = firstFreeVertexSet(s);
    if (choice.newSetSlot < 0)
        std::snprintf(choice.newSetName, sizeof choice.newSetName, "%s",
                      skinText(IDS_ALL_SETS_USED));
    else
        choice.newSetName[0] = '\0';

    // A dialog that could not be created also gives a result other than 1 and is treated like
    // Cancel.
    if (DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_SELECT_BY_MATERIAL),
                       hostWindow ? hostWindow : owner, selectByMaterialDlgProc, 0) != 1)
        return;

    // An empty name gives up the slot, and -1 steers the code below to the plain selection. With
    // every slot taken the name holds the message text, but the slot is already -1, which leads to
    // the same path.
    if (choice.newSetName[0] == '\0') {
        choice.newSetSlot = -1;
    } else if (choice.newSetSlot >= 0 && vertexSetExists(s, choice.newSetName)) {
        skinMessage(MB_ICONEXCLAMATION, IDS_SET_EXISTS, choice.newSetName);
        return;
    }

    const int vertexCount = s.skinData->vertexCount();
    BOOL needDelete = FALSE;
    Mesh* mesh = boundRenderMesh(node, ip->GetTime(), vertexCount, needDelete);
    if (!mesh) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_GET_MESH, node->GetName());
        return;
    }
    if (!resizeVertexFlags(s, vertexCount) || s.vertexFlags.empty()) {
        if (needDelete) delete mesh;
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_MEMORY);
        return;
    }
    ip->ClearCurNamedSelSet();

    const bool makeSet = choice.newSetSlot >= 0;
    // Slot 5, for example, uses bit 0x20.
    const uint32_t bit = makeSet ? 1u << choice.newSetSlot : SELECTED_FLAG;
    for (uint32_t& w : s.vertexFlags) {
        if (makeSet) {
            // Membership starts from a known state: the bit is cleared on every vertex, and the
            // selected vertices join the set only when the person chose not to clear the
            // selection.
            w &= ~bit;
            if (!choice.clearSelection && (w & SELECTED_FLAG)) w |= bit;
        } else if (choice.clearSelection) {
            w &= ~SELECTED_FLAG;
        }
    }

    int faces = 0, verts = 0;
    // Faces store a zero-based index, so entering 3 looks for faces with index 2.
    const MtlID wanted = MtlID(choice.materialId - 1);
    // The range is tested on the full integer, because narrowing could wrap: 65537 gives 65536,
    // which as a 16-bit index would become 0 and match the first material.
    const bool anyFace = choice.materialId >= 1 && choice.materialId - 1 <= 0xFFFF;
    for (int f = 0; anyFace && f < mesh->getNumFaces(); ++f) {
        const Face& face = mesh->faces[f];
        if (face.getMatID() != wanted) continue;
        ++faces;
        for (int k = 0; k < 3; ++k) {
            DWORD v = face.v[k];
            // A vertex shared by several faces is counted once, since the first face sets the bit
            // and the others skip it. Vertices that carried the bit beforehand are not counted
            // either.
            if (v >= s.vertexFlags.size() || (s.vertexFlags[v] & bit)) continue;
            s.vertexFlags[v] |= bit;
            ++verts;
        }
    }
    if (needDelete) delete mesh;

    // A set is registered only if at least one vertex was newly marked.
    const bool named = makeSet && verts > 0;
    skinMessage(MB_ICONINFORMATION, IDS_MATERIAL_REPORT, choice.materialId, faces, verts,
                named ? choice.newSetName : "none");
    if (!named) return;

    // The buffer is owned by the slot once moved there; a longer name is cut to SET_NAME_SIZE - 1
    // characters.
    SetName entry(new char[SET_NAME_SIZE]());
    std::snprintf(entry.get(), SET_NAME_SIZE, "%s", choice.newSetName);
    s.vertexSetNames[size_t(choice.newSetSlot)] = std::move(entry);
    ip->AppendSubObjectNamedSelSet(choice.newSetName);
    // The new set becomes the selection: exactly its members.
    for (uint32_t& w : s.vertexFlags) w = (w & bit) ? w | SELECTED_FLAG : w & ~SELECTED_FLAG;
    mod->NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
    mod->touch();
    mod->redraw();
    ip->ClearCurNamedSelSet();
}

} // namespace skinplugin

// The Blend modifier object: its parameter block, its rollup and its evaluation, which hands
// the mesh to the Blend kernels and writes the smoothed positions back.
#include "blendplugin/blendmod.h"

#include "blend/blendmesh.h"
#include "blendplugin/resource.h"
#include "foundation/aboutbox.h"
#include "foundation/uihelpers.h"

#include <climits>
#include <cstdio>
#include <new>

using namespace foundation;

namespace blendplugin {

Interface* blendInterface = nullptr;
IParamMap* blendParamMap = nullptr;

namespace {

// Descriptor order is parameter index; the IDs are the indices.
ParamBlockDescID blendDesc[BLEND_PARAM_COUNT] = {
    {TYPE_FLOAT, nullptr, TRUE, PB_TENSION, 0.0},
    {TYPE_INT, nullptr, FALSE, PB_CONCAVE_ONLY, 1.0},
    {TYPE_INT, nullptr, FALSE, PB_FREEZE_BOUNDARY, 0.0},
    {TYPE_INT, nullptr, FALSE, PB_FLIP_NORMALS, 0.0},
    {TYPE_INT, nullptr, FALSE, PB_SELECTED_ONLY, 0.0},
};

// The parameters' names in the string table, by index.
constexpr unsigned PARAM_NAME_IDS[BLEND_PARAM_COUNT] = {
    IDS_TENSION, IDS_CONCAVE_ONLY, IDS_FREEZE_BOUNDARY, IDS_FLIP_NORMALS, IDS_SELECTED_ONLY};

// The rollup's own procedure: the About button.
class BlendDlgProc : public ParamMapUserDlgProc {
public:
    BOOL DlgProc(TimeValue, IParamMap*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_COMMAND && LOWORD(wParam) == IDC_ABOUT && HIWORD(wParam) == BN_CLICKED) {
            ShowAboutBox(hWnd, IDD_ABOUT, IDC_BUILD_DATE, blendPlugin.linkCursor);
            return TRUE;
        }
        return FALSE;
    }
    void DeleteThis() override {} // one static instance
};
BlendDlgProc blendDlgProc;

// Status text of the progress prompt.
char statusText[128];

// The whole part of a tension as a pass count, for the first prompt.
int wholePasses(float tension) {
    if (!(tension > 0.0f)) return 0;
    if (tension >= float(INT_MAX)) return INT_MAX;
    return int(tension);
}

} // namespace

// ---- Progress -----------------------------------------------------------------------------

const char* blendProgressText(int pass, int total) {
    // The counter names the pass under way; after the last pass it stays at the total.
    long long shown = pass < 0 ? 0 : (long long)pass + 1;
    if (total >= 0 && shown > total) shown = total;
    // Two table texts: each is copied out before the next is loaded.
    char first[64];
    std::snprintf(first, sizeof first, "%s", GetResString(IDS_OBJECT_NAME));
    std::snprintf(statusText, sizeof statusText, "%s %s %lld/%d", first, GetResString(IDS_WORKING),
                  shown, total);
    return statusText;
}

void BlendProgress(int pass, int total) {
    Interface* ip = blendInterface;
    if (!ip) return;
    const char* text = blendProgressText(pass, total);
    if (pass >= 0) ip->PopPrompt();
    ip->PushPrompt(text);
}

// ---- The modifier -------------------------------------------------------------------------

BlendModifier::BlendModifier(BOOL loading) {
    if (!loading)
        ReplaceReference(0, CreateParameterBlock(blendDesc, BLEND_PARAM_COUNT, BLEND_PB_VERSION));
}

BlendModifier::~BlendModifier() {
    DeleteAllRefsFromMe();
}

void BlendModifier::GetClassName(TSTR& s) {
    s = GetResString(IDS_CLASS_NAME);
}

TSTR BlendModifier::SubAnimName(int) {
    return GetResString(IDS_ROLLUP_TITLE);
}

const TCHAR* BlendModifier::GetObjectName() {
    return blendTableText(IDS_OBJECT_NAME);
}

void BlendModifier::SetReference(int i, RefTargetHandle rtarg) {
    if (i == 0) pblock = dynamic_cast<IParamBlock*>(rtarg); // nothing but a parameter block
}

RefResult BlendModifier::NotifyRefChanged(Interval, RefTargetHandle, PartID& partID,
                                          RefMessage message) {
    switch (message) {
    case REFMSG_GET_PARAM_NAME: {
        int i = pblock ? pblock->LastNotifyParamNum() : -1;
        *GetParamNameTarget(partID) =
            i >= 0 && i < BLEND_PARAM_COUNT ? GetResString(PARAM_NAME_IDS[i]) : "";
        return REF_STOP;
    }
    case REFMSG_GET_PARAM_DIM:
        *GetParamDimTarget(partID) = defaultDim;
        return REF_STOP;
    default:
        return REF_SUCCEED;
    }
}

RefTargetHandle BlendModifier::Clone(RemapDir& remap) {
    auto* mod = new (std::nothrow) BlendModifier(TRUE);
    if (!mod) return nullptr;
    mod->ReplaceReference(0, remap.CloneRef(pblock));
    return mod;
}

void BlendModifier::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
    blendInterface = ip;
    ParamUIDesc controls[BLEND_PARAM_COUNT] = {
        ParamUIDesc(PB_TENSION, EDITTYPE_FLOAT, IDC_TENSION_EDIT, IDC_TENSION_SPIN,
                    BLEND_TENSION_MIN, BLEND_TENSION_MAX, 1.0f),
        ParamUIDesc(PB_CONCAVE_ONLY, TYPE_SINGLECHEKBOX, IDC_CONCAVE_ONLY),
        ParamUIDesc(PB_FREEZE_BOUNDARY, TYPE_SINGLECHEKBOX, IDC_FREEZE_BOUNDARY),
        ParamUIDesc(PB_FLIP_NORMALS, TYPE_SINGLECHEKBOX, IDC_FLIP_NORMALS),
        ParamUIDesc(PB_SELECTED_ONLY, TYPE_SINGLECHEKBOX, IDC_SELECTED_ONLY),
    };
    blendParamMap =
        CreateCPParamMap(controls, BLEND_PARAM_COUNT, pblock, ip, blendPlugin.hInstance,
                         MAKEINTRESOURCE(IDD_BLEND_ROLLUP), GetResString(IDS_ROLLUP_TITLE), 0);
    if (blendParamMap) blendParamMap->SetUserDlgProc(&blendDlgProc);
}

void BlendModifier::EndEditParams(IObjParam*, ULONG, Animatable*) {
    if (blendParamMap) DestroyCPParamMap(blendParamMap);
    blendParamMap = nullptr;
    blendInterface = nullptr;
}

namespace {

// Smooths the mesh of tri in place with the parameters given; leaves it as it is when the
// mesh has no vertices or faces or when working memory cannot be had.
void smoothMesh(Mesh& mesh, float tension, bool concaveOnly, bool freezeBoundary, bool flip,
                bool selectedOnly) {
    const int nv = mesh.getNumVerts(), nf = mesh.getNumFaces();
    if (nv <= 0 || nf <= 0) return;
    std::unique_ptr<blend::BlendMesh> work = blend::createBlendMesh(nv, nf);
    std::unique_ptr<uint8_t[]> mask(new (std::nothrow) uint8_t[size_t(nv)]);
    if (!work || !mask) return;
    for (int i = 0; i < nv; ++i) work->positions[size_t(i)] = mesh.verts[i];
    for (int f = 0; f < nf; ++f)
        for (int k = 0; k < 3; ++k) {
            // An index beyond the 32-bit signed range is out of range for the kernels too.
            DWORD v = mesh.faces[f].v[k];
            work->faces[3 * size_t(f) + size_t(k)] = v > DWORD(INT32_MAX) ? -1 : int32_t(v);
        }
    const int selBits = mesh.vertSel.GetSize();
    for (int i = 0; i < nv; ++i)
        mask[size_t(i)] = !selectedOnly || (i < selBits && mesh.vertSel[i]) ? 1 : 0;

    if (flip) blend::flipFaceWinding(*work);
    if (concaveOnly)
        blend::smoothConcaveZones(*work, tension, !freezeBoundary, mask.get(), BlendProgress);
    else
        blend::smoothByNeighbours(*work, tension, !freezeBoundary, mask.get(), BlendProgress);
    if (flip) blend::flipFaceWinding(*work);
    mask.reset();

    for (int i = 0; i < nv; ++i) mesh.setVert(i, work->positions[size_t(i)]);
    blend::destroyBlendMesh(work);
}

} // namespace

void BlendModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
    if (!os || !os->obj) return;
    Interval valid = FOREVER;
    float tension = 0.0f;
    int concaveOnly = 1, freezeBoundary = 0, flip = 0, selectedOnly = 0;
    if (pblock) {
        pblock->GetValue(PB_TENSION, t, tension, valid);
        pblock->GetValue(PB_CONCAVE_ONLY, t, concaveOnly, valid);
        pblock->GetValue(PB_FREEZE_BOUNDARY, t, freezeBoundary, valid);
        pblock->GetValue(PB_FLIP_NORMALS, t, flip, valid);
        pblock->GetValue(PB_SELECTED_ONLY, t, selectedOnly, valid);
    }

    // Not a number counts as 0: the mesh passes through.
    if (tension > 0.0f) {
        BlendProgress(-1, wholePasses(tension));
        // The panel may not open or close during an evaluation, but what was put up here is
        // taken down here whatever happens.
        Interface* ip = blendInterface;
        HCURSOR previous = nullptr;
        if (ip) previous = SetCursor(blendPlugin.waitCursor);

        if (auto* tri = dynamic_cast<TriObject*>(os->obj)) {
            smoothMesh(tri->GetMesh(), tension, concaveOnly != 0, freezeBoundary != 0, flip != 0,
                       selectedOnly != 0);
            tri->PointsWereChanged();
        }

        if (ip) {
            ip->PopPrompt();
            SetCursor(previous);
        }
    }
    os->obj->UpdateValidity(GEOM_CHAN_NUM, valid);
}

} // namespace blendplugin

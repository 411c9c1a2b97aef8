// The animation text file: its options dialog, the confirmation of the interval, the header and
// the three frame writers.
#include "exchange/textexport.h"

#include "engine/bonebox.h"
#include "foundation/filehelpers.h"
#include "foundation/uihelpers.h"
#include "host/interface.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace exchange {

using namespace foundation;
using namespace engine;
using namespace skinplugin;

namespace {

// Samples a frame range of a skinned character into a text file. ExportAnimationText fits the
// shared settings to the scene, lets the dialog change them, asks for confirmation, writes the
// header and then calls one frame writer per frame. The settings are global: the dialog writes
// them and the frame writers read them, so they must be filled in before a writer is called. The
// two mesh writers move the scene's time through FrameMesh, while the bone writer asks the nodes
// for their transforms at the frame's time.
Interface* hostInterface() {
    return skinHost.ip ? skinHost.ip : GetCOREInterface();
}

// The node of the panel open on this modifier.
INode* boundNodeOf(const SkinModifier& mod) {
    // The editing state describes one modifier only. For another one the result is null, which
    // stops the export before its dialog and makes FrameMesh::take fail.
    return skinEdit.editModifier == &mod.state ? skinEdit.boundNode : nullptr;
}

// The time of a frame, kept within the host's time range.
TimeValue frameTime(int64_t frame) {
    // The product is formed in 64 bits because a large frame number times the ticks would overflow
    // an int. With 160 ticks per frame, frame 100 becomes 16000.
    const int64_t t = frame * int64_t(GetTicksPerFrame());
    return TimeValue(std::clamp<int64_t>(t, INT_MIN + 1, INT_MAX));
}

// ---- The lists of the options dialog and their names in the header -------------------------

struct OptionList {
    // One row ties a combo box to its texts, to the setting it changes and to its default. The
    // list index is both the stored value and the offset from firstText, so the text ids must be
    // consecutive and in the order of the setting's constants.
    int control;
    UINT firstText;
    int count;
    int32_t AnimationExportSettings::*field;
    int32_t fallback;
};
// ExportAnimationText picks rows by their position for the header, so a changed order here must be
// followed there.
constexpr OptionList OPTION_LISTS[5] = {
    {IDC_EXP_OUTPUT_MODE, IDS_MODE_MESH_ABSOLUTE, 3, &AnimationExportSettings::outputMode,
     OUTPUT_BONES},
    {IDC_EXP_ANGLE_UNITS, IDS_UNITS_DEGREES, 2, &AnimationExportSettings::angleUnits,
     ANGLES_RADIANS},
    {IDC_EXP_TRANSFORM_SYSTEM, IDS_SYSTEM_ABSOLUTE, 2, &AnimationExportSettings::transformSystem,
     SYSTEM_ABSOLUTE},
    {IDC_EXP_REPRESENTATION, IDS_REPR_MATRIX, 2, &AnimationExportSettings::representation,
     REPRESENTATION_MATRIX},
    {IDC_EXP_EULER_ORDER, IDS_EULER_ORDER_FIRST, EULER_ORDER_COUNT,
     &AnimationExportSettings::eulerOrder, 0},
};

// The name of a setting's value; empty for a value outside its list.
const char* optionName(const OptionList& list, int32_t value) {
    return value >= 0 && value < list.count ? skinText(list.firstText + UINT(value)) : "";
}

void initDialog(HWND dlg) {
    AnimationExportSettings& o = animationExportSettings;
    CenterWindowInRect(dlg, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetSpinRange(dlg, IDC_EXP_FROM_SPIN, o.rangeStart, o.rangeEnd);
    SetSpinRange(dlg, IDC_EXP_TO_SPIN, o.rangeStart, o.rangeEnd);
    SetSpinRange(dlg, IDC_EXP_STEP_SPIN, 1, o.rangeEnd - o.rangeStart);
    SetDlgItemSigned(dlg, IDC_EXP_FROM, o.fromFrame);
    SetDlgItemSigned(dlg, IDC_EXP_TO, o.toFrame);
    SetDlgItemSigned(dlg, IDC_EXP_STEP, o.step);
    for (const OptionList& list : OPTION_LISTS) {
        // One place more than the longest list, so even after the nine Euler orders a null entry
        // follows the last name.
        const char* names[EULER_ORDER_COUNT + 1] = {};
        for (int i = 0; i < list.count; ++i) names[i] = skinText(list.firstText + UINT(i));
        FillComboBox(dlg, list.control, names);
        // A remembered index outside the list shows the list's default.
        int32_t& value = o.*list.field;
        if (value < 0 || value >= list.count) value = list.fallback;
        SetComboSelection(dlg, list.control, value);
    }
}

// "OK": the frames are read whatever follows; the lists only when the dialog closes.
void acceptDialog(HWND dlg) {
    AnimationExportSettings& o = animationExportSettings;
    // The values are stored before they are checked, so refused ones stay in the settings even if
    // the user then cancels. ExportAnimationText puts them in order at its next run.
    o.fromFrame = GetDlgItemSigned(dlg, IDC_EXP_FROM);
    o.toFrame = GetDlgItemSigned(dlg, IDC_EXP_TO);
    o.step = GetDlgItemSigned(dlg, IDC_EXP_STEP);
    if (o.fromFrame > o.toFrame) {
        skinMessage(MB_ICONEXCLAMATION, IDS_EXPORT_FROM_AFTER_TO);
    } else if (o.step > 0) {
        for (const OptionList& list : OPTION_LISTS) {
            const int chosen = GetComboSelection(dlg, list.control);
            // A combo box without a valid selection leaves the former setting as it was.
            if (chosen >= 0 && chosen < list.count) o.*list.field = chosen;
        }
        EndDialog(dlg, IDOK);
    } else {
        skinMessage(MB_ICONEXCLAMATION, IDS_EXPORT_BAD_STEP);
    }
}

// ---- Frames -----------------------------------------------------------------------------------

// The evaluated mesh of the bound node at a frame's time: the scene goes to that time first.
// Owns the mesh when the host hands it over.
class FrameMesh {
public:
    FrameMesh() = default;
    // A copy would make two owners delete the same mesh.
    FrameMesh(const FrameMesh&) = delete;
    FrameMesh& operator=(const FrameMesh&) = delete;
    ~FrameMesh() {
        if (mesh && owned) delete mesh;
    }

    // False when the node has no deformable geometric object, no render mesh, or another
    // vertex count than the binding.
    bool take(SkinModifier& mod, INode* node, TimeValue t) {
        Interface* ip = hostInterface();
        // The scene moves to the new time before anything is checked, so it stays there even when
        // take() fails.
        ip->SetTime(t, TRUE);
        mod.touch();
        mod.redraw();
        if (!node) return false;
        const ObjectState& os = node->EvalWorldState(t);
        Object* obj = os.obj;
        auto* geom = obj && obj->SuperClassID() == GEOMOBJECT_CLASS_ID && obj->IsDeformable()
                         ? dynamic_cast<GeomObject*>(obj)
                         : nullptr;
        if (!geom) return false;
        NullView view;
        BOOL needDelete = FALSE;
        mesh = geom->GetRenderMesh(t, node, view, needDelete);
        // Noted before the checks below, so the destructor also frees a handed-over mesh that is
        // then refused for its vertex count.
        owned = needDelete != FALSE;
        const SkinData* data = mod.state.skinData.get();
        if (!mesh || !data || mesh->getNumVerts() != data->vertexCount()) return false;
        // Taken at the same time as the mesh, since world() combines the two.
        tm = node->GetObjTMAfterWSM(t);
        return true;
    }
    Point3 world(int v) const { return mesh->getVert(v) * tm; }

private:
    Mesh* mesh = nullptr;
    bool owned = false;
    Matrix3 tm;
};

int cantGetMesh(INode* node) {
    skinMessage(MB_ICONEXCLAMATION, IDS_CANT_GET_MESH, node ? node->GetName() : "");
    // The fixed 0 lets a frame writer report and fail in one return statement; the writers also
    // use it when memory runs out.
    return 0;
}

bool firstFrame(int frame) {
    return frame == animationExportSettings.fromFrame;
}

void updateCurrentBox(SkinState& s, BoneRecord* bone, TimeValue t) {
    // An empty list entry is skipped, so callers can pass the result of bone() unchecked. The
    // writers read currentFrame and currentHalfSize after this call.
    if (bone)
        computeBoneBox(*bone, t, s.minimumWidth, false, s.oldBoundingBox != 0,
                       s.oldBoundingBoxBiped != 0);
}

} // namespace

INT_PTR AnimationExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        initDialog(dlg);
        // TRUE lets the dialog manager give the focus to the first control.
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            acceptDialog(dlg);
            return TRUE;
        case IDCANCEL:
            // Esc and the close box arrive here too, as the dialog manager sends IDCANCEL for
            // them.
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

int WriteFrameMeshAbsolute(SkinModifier& mod, int frame, FILE* stream) {
    INode* node = boundNodeOf(mod);
    try {
        FrameMesh mesh;
        if (!mesh.take(mod, node, frameTime(frame))) return cantGetMesh(node);
        // take() has succeeded, so the skin data exists and the mesh has exactly this many
        // vertices.
        const int nv = mod.state.skinData->vertexCount();
        const char* comment = firstFrame(frame) ? skinText(IDS_CMT_WORLD_VERTEX) : "";
        for (int v = 0; v < nv; ++v) {
            const Point3 p = mesh.world(v);
            WritePointLine(stream, p.x, p.y, p.z, v == 0 ? comment : "");
        }
    } catch (const std::bad_alloc&) {
        return cantGetMesh(node);
    }
    return 1;
}

int WriteFrameBones(SkinModifier& mod, int frame, FILE* stream) {
    SkinState& s = mod.state;
    if (!s.skinData) return 1; // no bones: an empty body
    const SkinData& data = *s.skinData;
    const TimeValue t = frameTime(frame);
    const int n = data.boneCount();
    // All boxes are brought to time t in a pass of their own, because a parent can come later in
    // the list: if bone 0 hangs from bone 3, the loop below reads the box of bone 3 while writing
    // bone 0.
    for (int b = 0; b < n; ++b) updateCurrentBox(s, data.bone(b), t);

    const bool first = firstFrame(frame);
    const bool relative = animationExportSettings.transformSystem == SYSTEM_RELATIVE;
    // Written in place of an empty entry, so that the number of bone blocks agrees with the bone
    // count in the header.
    static const BoneRecord defaults;
    for (int b = 0; b < n; ++b) {
        const BoneRecord* record = data.bone(b);
        const BoneRecord& bone = record ? *record : defaults;
        INode* node = bone.node;
        Matrix3 boxTM = toMatrix3(bone.currentFrame);
        Matrix3 nodeTM;
        if (node) {
            nodeTM = node->GetNodeTM(t);
            nodeTM.NoScale();
            INode* parent = node->GetParentNode();
            // q is -1 for absolute output and also when the direct parent is missing or not in the
            // bone list. Such a bone is written in world coordinates even in the relative system;
            // ancestors further up are not searched.
            const int q = relative ? data.indexOfNode(parent) : -1;
            if (q >= 0) {
                // Points are rows multiplied from the left, so the parent's inverse goes on the
                // right. Without rotation, a child at x = 15 under a parent at x = 10 gives 5.
                boxTM = boxTM * Inverse(toMatrix3(data.bone(q)->currentFrame));
                Matrix3 parentTM = parent->GetNodeTM(t);
                parentTM.NoScale();
                nodeTM = nodeTM * Inverse(parentTM);
            }
        }
        const bool comments = first && b == 0;
        const Point3& h = bone.currentHalfSize;
        WritePointLine(stream, h.x, h.y, h.z, comments ? skinText(IDS_CMT_BONE_DIMENSIONS) : "");
        WriteTransform(stream, boxTM, comments ? skinText(IDS_CMT_BONE_TRANSFORM) : "");
        WriteTransform(stream, nodeTM, comments ? skinText(IDS_CMT_NODE_TRANSFORM) : "");
        TextLine(stream).text(" ").end();
    }
    return 1;
}

int WriteFrameMeshBoneSpace(SkinModifier& mod, int frame, FILE* stream) {
    SkinState& s = mod.state;
    INode* node = boundNodeOf(mod);
    const TimeValue t = frameTime(frame);
    try {
        FrameMesh mesh;
        if (!mesh.take(mod, node, t)) return cantGetMesh(node);
        const SkinData& data = *s.skinData;
        const int nv = data.vertexCount(), nb = data.boneCount();
        // Null when there is no table or when it was made for other counts, in which case its rows
        // would not fit these vertices and bones.
        const InfluenceTable* table = s.currentTable(nb, nv);
        if (!table) return cantGetMesh(node);
        std::vector<int> dominant(size_t(nv), -1);
        // Slot 0 counts the vertices without a bone: with two bones, the groups -1, 0 and 1 use
        // slots 0, 1 and 2.
        std::vector<int> counts(size_t(nb) + 1, 0); // group g at g + 1
        for (int v = 0; v < nv; ++v) {
            const float* w = table->row(v);
            // Starting at 0 with a strict comparison means that a zero weight never wins and a tie
            // goes to the lower bone. Weights 0.4, 0.4, 0.2 choose bone 0; a row of zeros leaves
            // -1.
            float best = 0.0f;
            for (int b = 0; b < nb; ++b)
                if (w[b] > best) best = w[b], dominant[size_t(v)] = b;
            ++counts[size_t(dominant[size_t(v)] + 1)];
        }
        const bool first = firstFrame(frame);
        for (int i = 0; i <= nb; ++i) {
            // The loop runs once more than there are bones: with three bones g is 0, 1, 2 and then
            // -1.
            const int g = i < nb ? i : -1;
            TextLine(stream)
                .text(" ")
                .integer(g, 18)
                .text(" ")
                .integer(counts[size_t(g + 1)], 18)
                .text(" ")
                .text(first && g == 0 ? skinText(IDS_CMT_BONE_GROUP) : "")
                .text(" ")
                .end();
            BoneRecord* bone = g >= 0 ? data.bone(g) : nullptr;
            if (g >= 0) updateCurrentBox(s, bone, t);
            // Going through all vertices again for each group keeps them in ascending order within
            // it without a sorted list, at a cost of groups times vertices.
            for (int v = 0; v < nv; ++v) {
                if (dominant[size_t(v)] != g) continue;
                Point3 p = mesh.world(v);
                // Group -1 and a group whose bone entry is empty have no box, so their points stay
                // in world coordinates.
                if (bone) {
                    const Box box{bone->currentFrame, bone->currentHalfSize};
                    boxUnitPoint(box, p, p);
                }
                // flush() leaves the line open for WritePointLine, which adds the coordinates and
                // the line end. It must come first: the index would otherwise stay in the TextLine
                // buffer, which is not written on destruction.
                TextLine(stream).text("   ").integer(v, 18).flush();
                WritePointLine(stream, p.x, p.y, p.z, "");
            }
        }
    } catch (const std::bad_alloc&) {
        return cantGetMesh(node);
    }
    return 1;
}

int ExportAnimationText(SkinModifier& mod, const char* path) {
    SkinState& s = mod.state;
    AnimationExportSettings& o = animationExportSettings;
    Interface* ip = hostInterface();
    const int ticks = GetTicksPerFrame();
    const Interval range = ip->GetAnimRange();
    // Integer division drops a partial frame: at 160 ticks per frame, an end of 1650 ticks becomes
    // frame 10.
    o.rangeStart = range.Start() / ticks;
    o.rangeEnd = range.End() / ticks;

    const SkinData* data = s.skinData.get();
    const int n = data ? data->boneCount() : 0;
    // The order of the tests matters: n is 0 when there is no skin data, so `data` is used only
    // when it is not null.
    if (!boundNodeOf(mod) || n < 1 || !data->isBound(n, 0)) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES);
        return 0;
    }

    // Remembered frames can lie outside the present scene. For a range of 0 to 100, the initial
    // toFrame of -1 becomes 100, and the initial step of -1 becomes 1 below.
    if (o.fromFrame < o.rangeStart || o.fromFrame > o.rangeEnd) o.fromFrame = o.rangeStart;
    if (o.toFrame < o.rangeStart || o.toFrame > o.rangeEnd) o.toFrame = o.rangeEnd;
    // A refused "OK" can leave 80 to 20 in the settings; the dialog then opens with 20 to 80.
    if (o.fromFrame > o.toFrame) std::swap(o.fromFrame, o.toFrame);
    if (o.step < 1) o.step = 1;

    if (DialogBoxParamA(GetModuleInstance(), MAKEINTRESOURCE(IDD_EXPORT_ANIMATION),
                        skinHost.mainWindow, AnimationExportDlgProc, 0) != IDOK)
        return 0;

    // f = from, from + step, ... while f <= to (the dialog makes from <= to and step >= 1).
    const int64_t from = o.fromFrame, to = o.toFrame, step = std::max(o.step, 1);
    // Counts the first frame too: 0 to 100 in steps of 30 gives 100 / 30 + 1 = 4 frames, namely 0,
    // 30, 60 and 90.
    const int64_t total = to >= from ? (to - from) / step + 1 : 0;
    if (skinMessage(MB_ICONQUESTION | MB_YESNO, IDS_EXPORT_INTERVAL_QUESTION,
                    int(std::min<int64_t>(total, INT_MAX)), o.fromFrame, o.toFrame,
                    o.step) != IDYES)
        return 0;

    if (!path) path = "";
    // The path goes in as an argument of "%s", so a percent sign in a file name is not taken for a
    // conversion.
    FILE* f = OpenTextForWriteF("%s", path);
    if (!f) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_OPEN_OUTPUT, path);
        return 0;
    }
    HCURSOR previous = SetCursor(skinCursor(IDCUR_DISK_WAIT));
    // setvbuf has to come before the first output to the stream. With a null buffer the C library
    // provides the memory itself.
    std::setvbuf(f, nullptr, _IOFBF, TEXT_STREAM_BUFFER);

    auto count = [f](int v, UINT comment) {
        TextLine(f).text(" ").integer(v, 18).text(" ").text(skinText(comment)).text(" ").end();
    };
    count(n, IDS_CMT_BONE_COUNT);
    count(data->vertexCount(), IDS_CMT_VERTEX_COUNT);
    count(int(std::min<int64_t>(total, INT_MAX)), IDS_CMT_FRAME_COUNT);
    // Runs parallel to `lists` below: entry i is the comment for the setting that entry i there
    // names.
    const UINT comments[5] = {IDS_CMT_EXPORT_MODE, IDS_CMT_TRANSFORM_SYSTEM, IDS_CMT_REPRESENTATION,
                              IDS_CMT_EULER_ORDER, IDS_CMT_ANGLE_UNITS};
    // The header's order: mode, system, representation, order, units.
    const OptionList* lists[5] = {&OPTION_LISTS[0], &OPTION_LISTS[2], &OPTION_LISTS[3],
                                  &OPTION_LISTS[4], &OPTION_LISTS[1]};
    for (int i = 0; i < 5; ++i)
        TextLine(f)
            .text(" ")
            .text(optionName(*lists[i], o.*(lists[i]->field)), 18)
            .text(" ")
            .text(skinText(comments[i]))
            .text(" ")
            .end();
    count(o.fromFrame, IDS_CMT_FROM_FRAME);
    count(o.toFrame, IDS_CMT_TO_FRAME);
    count(o.step, IDS_CMT_STEP);

    // Any mode other than the two mesh modes writes bones.
    int (*writer)(SkinModifier&, int, FILE*) =
        o.outputMode == OUTPUT_MESH_ABSOLUTE     ? WriteFrameMeshAbsolute
        : o.outputMode == OUTPUT_MESH_BONE_SPACE ? WriteFrameMeshBoneSpace
                                                 : WriteFrameBones;
    bool written = true;
    // The 64-bit counter can step past `to` without wrapping round, even when `to` is near
    // INT_MAX. The frame heading is written before the writer runs, so a frame that fails still
    // leaves its heading in the file.
    for (int64_t frame = from; frame <= to && written; frame += step) {
        TextLine(f).text(" ").end();
        TextLine(f)
            .text("// Frame # ")
            .integer(int(frame), 18)
            .text(" -------------------------------------------------- ")
            .end();
        TextLine(f).text(" ").end();
        written = writer(mod, int(frame), f) != 0;
        // A full disk ends the export too rather than sampling every remaining frame.
        if (std::ferror(f)) written = false;
    }
    if (written) TextLine(f).text(" ").end();

    // The error flag must be read before fclose, after which the stream may no longer be used.
    // fclose writes the rest of the buffer, so a full disk may show only there; both results are
    // needed.
    const bool failed = std::ferror(f) != 0;
    const bool closed = std::fclose(f) == 0;
    if (failed || !closed) skinMessage(MB_ICONEXCLAMATION, IDS_WRITE_ERROR, path);
    SetCursor(previous);
    return 0;
}

} // namespace exchange

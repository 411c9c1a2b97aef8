// Snapshots: a node's evaluated render mesh frozen into a new triangle-mesh node, once at the
// current time or over a range of frames.
#include "foundation/uihelpers.h"
#include "host/max.h"
#include "stillmesh/stillmesh.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace foundation;

namespace stillmeshutil {

namespace {

// The name of the new node: "Box01+" for a single snapshot, "Box01+[5]" in a range, and
// "Box01+[5|2]" for the second copy of frame 5. The buffer holds the longest name whole.
void snapshotName(char (&out)[STILLMESH_NAME_SIZE + 32], TimeValue t, int copyIndex) {
    const StillmeshOptions& o = stillmesh.options;
    // Integer division gives the whole frame: with 160 ticks to a frame, tick 800 is frame 5, and
    // so is tick 900.
    int frame = t / stillmesh.ticksPerFrame;
    if (o.singleMode)
        std::snprintf(out, sizeof out, "%s+", stillmesh.nodeName);
    else if (o.copyCount <= 1)
        std::snprintf(out, sizeof out, "%s+[%d]", stillmesh.nodeName, frame);
    else
        std::snprintf(out, sizeof out, "%s+[%d|%d]", stillmesh.nodeName, frame, copyIndex);
}

// The first call of a run pushes a prompt and later ones replace it, so the one PopPrompt in
// SnapshotCommand balances them all. The attribute has the compiler check the arguments against
// the format.
void setStatus(Interface* ip, bool first, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void setStatus(Interface* ip, bool first, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(stillmesh.statusText, sizeof stillmesh.statusText, format, args);
    va_end(args);
    if (first)
        ip->PushPrompt(stillmesh.statusText);
    else
        ip->ReplacePrompt(stillmesh.statusText);
}

} // namespace

// Reads the interface, owner window, node name and options from the shared stillmesh state, which
// SnapshotCommand fills first. Every failure shows a message and returns null; copyIndex affects
// only the name.
INode* TakeSnapshot(INode* node, TimeValue t, int copyIndex) {
    Interface* ip = stillmesh.ip;
    HWND owner = stillmesh.mainWindow;
    const char* name = stillmesh.nodeName;

    ObjectState os = node->EvalWorldState(t, TRUE);
    if (!os.obj || os.obj->SuperClassID() != GEOMOBJECT_CLASS_ID) {
        ShowMessage(owner, MB_OK, GetResString(IDS_NOT_GEOMETRY), name);
        return nullptr;
    }
    auto* geom = dynamic_cast<GeomObject*>(os.obj);
    NullView view; // 640 x 480, identity world-to-view, screen x and y kept
    BOOL needDelete = FALSE;
    Mesh* renderMesh = geom ? geom->GetRenderMesh(t, node, view, needDelete) : nullptr;
    if (!renderMesh) {
        ShowMessage(owner, MB_OK, GetResString(IDS_NO_MESH), name);
        return nullptr;
    }
    // GetRenderMesh sets needDelete when the caller must free the mesh; otherwise it is not ours
    // to delete. Each path from here on has to call this once the mesh is no longer needed.
    auto dropRenderMesh = [&] {
        if (needDelete) delete renderMesh;
        renderMesh = nullptr;
    };

    // A world-space modifier leaves its mesh in world space: then only a transform the world
    // state still carries places it.
    Matrix3 tm(1);
    // An identity here also covers an object that simply sits at the origin, for which tm rightly
    // stays the identity.
    if (!node->GetObjTMAfterWSM(t).IsIdentity())
        tm = node->GetObjectTM(t);
    else if (os.GetTM())
        tm = *os.GetTM();

    auto* tri = static_cast<TriObject*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, triObjectClassID));
    if (!tri) {
        ShowMessage(owner, MB_OK, GetResString(IDS_NO_SNAPSHOT), name);
        dropRenderMesh();
        return nullptr;
    }
    // The deep copy has to come before the render mesh is dropped, since the new object must not
    // share its arrays.
    tri->GetMesh().DeepCopy(renderMesh, STILLMESH_COPY_CHANNELS);
    dropRenderMesh();

    INode* snap = ip->CreateObjectNode(tri);
    if (!snap) {
        ShowMessage(owner, MB_OK, GetResString(IDS_NO_SNAPSHOT), name);
        // No node holds the new object yet, so it is deleted here.
        tri->DeleteMe();
        return nullptr;
    }
    char newName[STILLMESH_NAME_SIZE + 32];
    snapshotName(newName, t, copyIndex);
    TSTR unique = newName;
    ip->MakeNameUnique(unique);
    snap->SetName(unique.c_str());

    // Bakes the transform into the vertices, then moves the pivot to their average, leaving the
    // shape where it was in the world. Vertices at world x 10 and 20 give centre 15, are stored as
    // -5 and 5, and the node is placed at 15. A mesh without vertices keeps tm, which avoids
    // dividing by zero.
    if (stillmesh.options.resetTransform) {
        Mesh& mesh = tri->GetMesh();
        int n = mesh.getNumVerts();
        if (n > 0) {
            Point3 sum(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < n; ++i) {
                mesh.verts[i] = mesh.verts[i] * tm;
                sum += mesh.verts[i];
            }
            Point3 centre = sum / float(n);
            for (int i = 0; i < n; ++i) mesh.verts[i] -= centre;
            // Cached geometry such as the bounding box still describes the old positions.
            mesh.InvalidateGeomCache();
            tm = TransMatrix(centre);
        }
    }
    snap->SetNodeTM(t, tm);
    if (Mtl* mtl = node->GetMtl()) snap->SetMtl(mtl);
    ip->RedrawViews(t);
    return snap;
}

// Returns the number of snapshots made, 0 when the dialog is cancelled or no node is chosen.
int SnapshotCommand(Interface* ip) {
    StillmeshOptions& o = stillmesh.options;
    stillmesh.ip = ip;
    stillmesh.mainWindow = ip->GetMAXHWnd();
    stillmesh.tNow = ip->GetTime();
    stillmesh.ticksPerFrame = GetTicksPerFrame();
    Interval range = ip->GetAnimRange();
    o.rangeFrom = range.Start();
    o.rangeTo = range.End();
    o.snapNode = ip->GetSelNodeCount() > 0 ? ip->GetSelNode(0) : nullptr;

    // Anything but 1 ends the command, including the -1 of a dialog that could not be created.
    if (DialogBoxParamA(stillmesh.hInstance, MAKEINTRESOURCE(IDD_SP_OPT), stillmesh.mainWindow,
                        StillmeshOptionsDlgProc, 0) != 1)
        return 0;
    INode* node = o.snapNode;
    if (!node) return 0;

    // Names longer than the buffer are cut.
    std::snprintf(stillmesh.nodeName, sizeof stillmesh.nodeName, "%s", node->GetName());
    HCURSOR previous = SetCursor(stillmesh.waitCursor);
    setStatus(ip, true, "Stillmesh %s", stillmesh.nodeName);

    int made = 0;
    if (o.singleMode) {
        made += TakeSnapshot(node, stillmesh.tNow, 0) ? 1 : 0;
    } else {
        // The range is in ticks and rangeStep in frames: a step of 5 at 160 ticks is 800, so 0 to
        // 1600 visits 0, 800 and 1600. 64 bits keep the product and the last addition from
        // overflowing.
        const int64_t step = int64_t(o.rangeStep) * stillmesh.ticksPerFrame;
        bool failed = false;
        for (int64_t t = o.rangeFrom; !failed && t <= o.rangeTo; t += step) {
            for (int i = 1; i <= o.copyCount; ++i) {
                setStatus(ip, false, "Stillmesh %s T=%d Copy #%d/%d", stillmesh.nodeName,
                          int(t / stillmesh.ticksPerFrame), i, o.copyCount);
                if (!TakeSnapshot(node, TimeValue(t), i)) {
                    // Ends the outer loop as well, so one failure shows one message. Earlier
                    // snapshots stay and are counted: with 3 copies, failing on the second copy of
                    // the second frame returns 4.
                    failed = true;
                    break;
                }
                ++made;
            }
        }
    }

    ip->PopPrompt();
    SetCursor(previous);
    // TakeSnapshot redraws at the time of its snapshot, so the views are brought back to the
    // current time.
    ip->RedrawViews(stillmesh.tNow);
    return made;
}

} // namespace stillmeshutil

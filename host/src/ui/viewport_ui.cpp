// The viewport window: picks and command-mode points from the person's clicks, node hit
// testing by projected geometry, and the host's standard sub-object selection mode.
#include "viewport_ui.h"

#include "wm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace hostui;

namespace {

// Turns mouse messages in the viewport into calls on the current pick mode or, without one, on the
// command mode's mouse procedure. A press starts a sequence that lasts until its points are made,
// the procedure declines to go on at a press or release, or the command mode changes. Node picking
// projects the visible nodes to window coordinates and keeps the nearest within a radius. The
// sub-object selection mode is itself such a mouse procedure, which turns a press and release into
// a point or box hit test. Simulated clicks and drags at the end go through the same window
// procedure.
Interface* ip() {
    return GetCOREInterface();
}

// ---- Node hit testing ----------------------------------------------------------------------

struct NodeHit {
    // Starts at the largest value, which means nothing was hit; hitNode tests for it before it
    // tries a coarser shape.
    double dist = std::numeric_limits<double>::max();
    float depth = std::numeric_limits<float>::max();
};

double segmentDistance(double px, double py, const Point3& a, const Point3& b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    // Limits the nearest point to the segment. From (0, 0) to (10, 0) the point (13, 4) gives u =
    // 1.3, cut to 1, and so a distance of 5 to the end. A segment of no length counts as its first
    // point.
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(px - (a.x + u * dx), py - (a.y + u * dy));
}

// A face seen edge-on covers no pixel: only its edges can be hit, not the line through them.
bool insideTriangle(double px, double py, const Point3* s) {
    double area = (double(s[1].x) - s[0].x) * (double(s[2].y) - s[0].y) -
                  (double(s[1].y) - s[0].y) * (double(s[2].x) - s[0].x);
    if (std::abs(area) < 1e-6) return false;
    auto edge = [&](const Point3& a, const Point3& b) {
        return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    };
    double e0 = edge(s[0], s[1]), e1 = edge(s[1], s[2]), e2 = edge(s[2], s[0]);
    // The signs agree for a point inside, all positive or all negative depending on the winding on
    // screen, so faces seen from behind count too. A zero is a point on an edge.
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

void keep(NodeHit& hit, double dist, float depth) {
    // Distance goes first and depth only breaks ties. All faces under the point have distance 0,
    // so among them the one with the smallest depth wins.
    if (dist < hit.dist || (dist == hit.dist && depth < hit.depth))
        hit.dist = dist, hit.depth = depth;
}

// The mesh in window coordinates: faces the point lies in, else edges and vertices nearby.
void hitMesh(const Mesh& mesh, GraphicsWindow* gw, IPoint2 pt, NodeHit& hit) {
    std::vector<Point3> screen(size_t(mesh.numVerts));
    std::vector<char> shown(size_t(mesh.numVerts), 0);
    for (int i = 0; i < mesh.numVerts; ++i) {
        shown[size_t(i)] = char(gw->transPoint(&mesh.verts[i], &screen[size_t(i)]));
        // Only a mesh without faces is hit by its vertices; otherwise the edges of the faces
        // already cover them.
        if (shown[size_t(i)] && !mesh.numFaces)
            keep(hit, std::hypot(screen[size_t(i)].x - pt.x, screen[size_t(i)].y - pt.y),
                 screen[size_t(i)].z);
    }
    for (int f = 0; f < mesh.numFaces; ++f) {
        const Face& face = mesh.faces[f];
        if (face.Hidden()) continue;
        Point3 s[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            DWORD v = face.v[k];
            // One vertex out of range or not projected drops the whole face, as its outline on
            // screen would be wrong.
            ok = v < DWORD(mesh.numVerts) && shown[v];
            if (ok) s[k] = screen[v];
        }
        if (!ok) continue;
        // The smallest corner depth stands for the whole face; it is not the depth at the point
        // itself.
        float depth = std::min({s[0].z, s[1].z, s[2].z});
        if (insideTriangle(pt.x, pt.y, s)) {
            keep(hit, 0.0, depth);
            continue;
        }
        for (int k = 0; k < 3; ++k)
            keep(hit, segmentDistance(pt.x, pt.y, s[k], s[(k + 1) % 3]), depth);
    }
}

// The box's eight corners in window coordinates: the rectangle around them.
void hitBox(const Box3& box, GraphicsWindow* gw, IPoint2 pt, NodeHit& hit) {
    double l = 1e30, t = 1e30, r = -1e30, b = -1e30;
    float depth = std::numeric_limits<float>::max();
    for (int c = 0; c < 8; ++c) {
        Point3 corner((c & 1) ? box.pmax.x : box.pmin.x, (c & 2) ? box.pmax.y : box.pmin.y,
                      (c & 4) ? box.pmax.z : box.pmin.z);
        Point3 s;
        // A single corner that can't be projected gives up the box, since the rectangle around the
        // others would be too small.
        if (!gw->transPoint(&corner, &s)) return;
        l = std::min(l, double(s.x)), r = std::max(r, double(s.x));
        t = std::min(t, double(s.y)), b = std::max(b, double(s.y));
        depth = std::min(depth, s.z);
    }
    // 0 inside the rectangle, otherwise the gap to the nearest side: with l = 10 and r = 20, x =
    // 23 gives dx = 3. Outside a corner both gaps count.
    double dx = std::max({l - pt.x, 0.0, pt.x - r}), dy = std::max({t - pt.y, 0.0, pt.y - b});
    keep(hit, std::hypot(dx, dy), depth);
}

NodeHit hitNode(INode* node, TimeValue t, ViewExp* vpt, IPoint2 pt) {
    NodeHit hit;
    GraphicsWindow* gw = vpt->getGW();
    const ObjectState& os = node->EvalWorldState(t, TRUE);
    Object* obj = os.obj;
    Matrix3 objTM = node->GetObjTMAfterWSM(t);
    // The tests go from fine to coarse: the triangle mesh, then the bounding box if the mesh gave
    // no hit at all, then the pivot. Each leaves its own transform in the graphics window, so the
    // caller has to restore the old one.
    if (obj && obj->CanConvertToType(triObjectClassID)) {
        Object* conv = obj->ConvertToType(t, triObjectClassID);
        if (auto* tri = dynamic_cast<TriObject*>(conv)) {
            gw->setTransform(objTM);
            hitMesh(tri->GetMesh(), gw, pt, hit);
        }
        // The conversion may return the object itself, which belongs to the node; only a separate
        // result is deleted here.
        if (conv && conv != obj) conv->DeleteThis();
        if (hit.dist < std::numeric_limits<double>::max()) return hit;
    }
    if (obj) {
        Box3 box;
        obj->GetLocalBoundBox(t, node, vpt, box);
        if (!box.IsEmpty()) {
            gw->setTransform(objTM);
            hitBox(box, gw, pt, hit);
            return hit;
        }
    }
    Point3 pivot = node->GetNodeTM(t).GetTrans(), s;
    // The pivot is already in world coordinates, so it is projected with the identity transform.
    gw->setTransform(Matrix3());
    if (gw->transPoint(&pivot, &s)) keep(hit, std::hypot(s.x - pt.x, s.y - pt.y), s.z);
    return hit;
}

// ---- The viewport window's mouse sequence ---------------------------------------------------

struct Sequence {
    CommandMode* mode = nullptr;
    MouseCallBack* proc = nullptr;
    int points = 0;
    int next = 0; // the point the next release (or click) makes
};

Sequence sequence;
// Whether the last button press found a pick mode or a mouse procedure to take it; the simulated
// clicks report this.
bool reached = false;

int keyFlags(int button) {
    return (GetKeyState(VK_SHIFT) < 0 ? MOUSE_SHIFT : 0) |
           (GetKeyState(VK_CONTROL) < 0 ? MOUSE_CTRL : 0) |
           (GetKeyState(VK_MENU) < 0 ? MOUSE_ALT : 0) | button;
}

std::string describeKeys(int flags) {
    std::string s;
    if (flags & MOUSE_SHIFT) s += " Shift";
    if (flags & MOUSE_CTRL) s += " Ctrl";
    if (flags & MOUSE_ALT) s += " Alt";
    return s;
}

void endSequence(HWND hwnd) {
    sequence = Sequence();
    // Released only if this window holds it, so another window's capture is left alone.
    if (GetCapture() == hwnd) ReleaseCapture();
}

// The sequence belongs to the mode that started it; a mode change drops it.
bool sequenceLive() {
    // The mode is compared at each use because a mouse procedure can change the command mode from
    // within its own call.
    return sequence.proc && ip()->GetCommandMode() == sequence.mode;
}

void pickAt(HWND hwnd, IPoint2 m) {
    PickModeCallback* pick = ip()->GetCurPickMode();
    int flags = keyFlags(0);
    ViewExp* vpt = ip()->GetActiveViewport();
    BOOL hit = pick->HitTest(ip(), hwnd, vpt, m, 0);
    if (HCURSOR c = hit ? pick->GetHitCursor(ip()) : pick->GetDefCursor(ip())) SetCursor(c);
    BOOL end = hit ? pick->Pick(ip(), vpt) : FALSE;
    if (vpt) ip()->ReleaseViewport(vpt);
    hostLog("pick at (" + std::to_string(m.x) + ", " + std::to_string(m.y) + ")" +
            describeKeys(flags) + (hit ? " -> picked" : " -> no hit"));
    // Pick may already have ended this mode or set another one, and a new mode must not be
    // cleared.
    if (end && ip()->GetCurPickMode() == pick) ip()->ClearPickMode();
}

void buttonDown(HWND hwnd, IPoint2 m) {
    reached = false;
    // A pick mode comes before the command mode and takes the press alone: no sequence starts.
    if (ip()->GetCurPickMode()) {
        reached = true;
        pickAt(hwnd, m);
        return;
    }
    if (sequenceLive()) { // a further click of a sequence of more than two points
        reached = true;
        // The press only reports a move to the coming point; the release makes it.
        sequence.proc->proc(hwnd, MOUSE_MOVE, sequence.next, keyFlags(MOUSE_LBUTTON), m);
        return;
    }
    sequence = Sequence();
    CommandMode* mode = ip()->GetCommandMode();
    if (!mode) return;
    int points = 1;
    MouseCallBack* proc = mode->MouseProc(&points);
    if (!proc) return;
    reached = true;
    // Stored before the first call, so that the state is in place if the procedure looks at or
    // changes the mode. Point 0 is made by this press, so the next one is 1, and a count below 1
    // is treated as 1.
    sequence = Sequence{mode, proc, std::max(points, 1), 1};
    // With the capture, moves and the release still arrive when the drag leaves the window.
    SetCapture(hwnd);
    if (!proc->proc(hwnd, MOUSE_POINT, 0, keyFlags(MOUSE_LBUTTON), m) || sequence.points == 1)
        endSequence(hwnd);
}

void buttonUp(HWND hwnd, IPoint2 m) {
    if (!sequenceLive()) return endSequence(hwnd);
    // For two points, the press makes point 0 and this release point 1; next is then 2 and the
    // sequence ends. For three, it stays live and the next click makes point 2.
    int p = sequence.next++;
    int flags = keyFlags(0);
    MouseCallBack* proc = sequence.proc;
    // The point is made only if the move before it returned TRUE and left the mode in place.
    if (!proc->proc(hwnd, MOUSE_MOVE, p, flags, m) || !sequenceLive() ||
        !proc->proc(hwnd, MOUSE_POINT, p, flags, m) || sequence.next >= sequence.points)
        endSequence(hwnd);
}

} // namespace

LRESULT CALLBACK hostui::viewportWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The casts through short keep the sign: during a capture, a position left of or above the
    // window is negative.
    IPoint2 m(short(LOWORD(lParam)), short(HIWORD(lParam)));
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        buttonDown(hwnd, m);
        return 0;
    case WM_LBUTTONUP:
        buttonUp(hwnd, m);
        return 0;
    case WM_MOUSEMOVE:
        // Within a sequence a move belongs to the coming point. Outside one it is a free move,
        // which is not sent while a pick mode is active.
        if (sequenceLive())
            sequence.proc->proc(hwnd, MOUSE_MOVE, sequence.next, keyFlags(MOUSE_LBUTTON), m);
        else if (CommandMode* mode = ip()->GetCommandMode(); mode && !ip()->GetCurPickMode()) {
            int points = 1;
            if (MouseCallBack* proc = mode->MouseProc(&points))
                proc->proc(hwnd, MOUSE_FREEMOVE, 0, keyFlags(0), m);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

bool hostui::viewportClickReached() {
    return reached;
}

INode* hostui::nodeAtViewportPoint(IPoint2 pt, PickNodeCallback* filt) {
    ViewExp* vpt = ip()->GetActiveViewport();
    if (!vpt) return nullptr;
    TimeValue t = ip()->GetTime();
    INodeTab all;
    ip()->GetAllNodes(all);
    INode* best = nullptr;
    NodeHit bestHit;
    // hitNode changes the transform for each node; the saved one is put back before the viewport
    // is released.
    Matrix3 saved = vpt->getGW()->getTransform();
    for (int i = 0; i < all.Count(); ++i) {
        INode* n = all[i];
        if (!n || n->IsHidden()) continue;
        if (filt && !filt->Filter(n)) continue;
        NodeHit h = hitNode(n, t, vpt, pt);
        if (h.dist > InterfaceUI::PICK_RADIUS) continue;
        // Closest on screen first, then smallest depth. On a full tie the node that comes first in
        // the list stays.
        if (!best || h.dist < bestHit.dist || (h.dist == bestHit.dist && h.depth < bestHit.depth))
            best = n, bestHit = h;
    }
    vpt->getGW()->setTransform(saved);
    ip()->ReleaseViewport(vpt);
    return best;
}

// ---- The standard sub-object selection mode -------------------------------------------------

SelectModBoxCMode::SelectModBoxCMode(BaseObject* o, IObjParam* i) : obj(o), ip(i) {}

namespace {
std::optional<RECT> dragRect;

void showDragRect(HWND hwnd, std::optional<RECT> r) {
    // Nothing shown before and nothing now needs no repaint.
    if (!dragRect && !r) return;
    dragRect = r;
    InvalidateRect(hwnd, nullptr, FALSE);
}
} // namespace

BOOL HostViewportDragRect(RECT* rect) {
    if (!dragRect || !rect) return FALSE;
    *rect = *dragRect;
    return TRUE;
}

int SelectModBoxCMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
    // The press fixes the start corner, from which later moves and the release measure the drag.
    if (msg == MOUSE_POINT && point == 0) start = m;
    bool drag =
        std::abs(m.x - start.x) > DRAG_THRESHOLD || std::abs(m.y - start.y) > DRAG_THRESHOLD;
    // The corners are sorted so a drag can go any way, and the + 1 takes in the last pixel, as a
    // RECT excludes its right and bottom. From (10, 20) to (4, 30) gives 4, 20, 11, 31.
    if (msg == MOUSE_MOVE && point == 1 && drag)
        showDragRect(hwnd, RECT{std::min(start.x, m.x), std::min(start.y, m.y),
                                std::max(start.x, m.x) + 1, std::max(start.y, m.y) + 1});
    if (msg == MOUSE_ABORT || (msg == MOUSE_POINT && point == 1)) showDragRect(hwnd, std::nullopt);
    // All the rest is done at the release; until then TRUE keeps the sequence going.
    if (msg != MOUSE_POINT || point != 1) return TRUE;
    Interface* iface = ip ? ip : GetCOREInterface();
    if (!obj) return FALSE;
    ViewExp* vpt = iface->GetActiveViewport();
    if (!vpt) return FALSE;
    bool box = drag;
    IPoint2 pts[2] = {start, m};
    int type = box ? HITTYPE_BOX : HITTYPE_POINT;
    bool add = (flags & MOUSE_CTRL) != 0, remove = (flags & MOUSE_ALT) != 0;
    // Alt wins if both keys are held. Removing looks only at selected parts and adding only at
    // unselected ones, so a click can reach a part that lies behind one already in the wanted
    // state.
    int hitFlags = remove ? HIT_SELONLY : add ? HIT_UNSELONLY : 0;
    TimeValue t = iface->GetTime();

    // Emptied first, so that records of an earlier test aren't taken for hits of this one.
    vpt->ClearSubObjHitList();
    int hits = 0;
    if (auto* mod = dynamic_cast<Modifier*>(obj)) {
        ModContextList contexts;
        INodeTab nodes;
        mod->GetModContexts(contexts, nodes);
        // contexts and nodes run in parallel: entry i of each belongs to the same node.
        for (int i = 0; i < contexts.Count(); ++i)
            if (nodes[i] && !nodes[i]->IsHidden())
                hits +=
                    mod->HitTest(t, nodes[i], type, TRUE, hitFlags, pts, vpt, contexts[i]) ? 1 : 0;
    } else {
        for (int i = 0; i < iface->GetSelNodeCount(); ++i)
            if (INode* n = iface->GetSelNode(i))
                hits += obj->HitTest(t, n, type, TRUE, hitFlags, pts, vpt) ? 1 : 0;
    }
    HitLog& log = vpt->GetSubObjHitList();
    bool anyHit = hits && log.First();
    bool changed = false;
    // A plain click or box replaces the selection, so without a hit it clears it. With Ctrl or Alt
    // a miss leaves everything as it was.
    if (!add && !remove) {
        obj->ClearSelection(iface->GetSubObjectLevel());
        changed = true;
    }
    if (anyHit) {
        // A box hands over the head of the hit list and asks for all records; a click passes only
        // the closest one.
        HitRecord* first = box ? log.First() : log.ClosestHit();
        obj->SelectSubComponent(first, remove ? FALSE : TRUE, box ? TRUE : FALSE, FALSE);
        changed = true;
    }
    vpt->ClearSubObjHitList();
    iface->ReleaseViewport(vpt);
    if (changed) iface->RedrawViews(t);
    return FALSE;
}

// ---- The person in the viewport --------------------------------------------------------------

bool person::clickViewport(int x, int y, UINT modifiers) {
    HWND vp = GetCOREInterface()->GetViewportHWnd();
    if (HostActiveModal()) return false;
    // Without a pick or command mode there is nothing a click could reach, so no input is sent.
    if (!GetCOREInterface()->GetCurPickMode() && !GetCOREInterface()->GetCommandMode())
        return false;
    if (!person::clickAt(vp, x, y, VK_LBUTTON, modifiers)) return false;
    return viewportClickReached();
}

bool person::dragViewport(int x0, int y0, int x1, int y1, UINT modifiers) {
    HWND vp = GetCOREInterface()->GetViewportHWnd();
    if (HostActiveModal() || !GetCOREInterface()->GetCommandMode()) return false;
    UINT before = heldModifiers();
    // The modifiers stay down until after the release, because keyFlags reads them then and the
    // selection mode takes Ctrl and Alt from its last point.
    setModifierKeys(before | modifiers);
    POINT p0{x0, y0}, p1{x1, y1};
    ClientToScreen(vp, &p0);
    ClientToScreen(vp, &p1);
    setKeyDown(VK_LBUTTON, true);
    deliverScreenMouse(p0, WM_LBUTTONDOWN);
    // Read right after the press, which is what sets it.
    bool ok = viewportClickReached();
    deliverScreenMouse(p1, WM_MOUSEMOVE);
    setKeyDown(VK_LBUTTON, false);
    deliverScreenMouse(p1, WM_LBUTTONUP);
    // Back to the keys held before, so modifiers that were already down stay down.
    setModifierKeys(before);
    return ok;
}

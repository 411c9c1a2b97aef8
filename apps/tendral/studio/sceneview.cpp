/*
 * Draws the host's scene into a pixel buffer in software and holds the camera moves that steer the
 * view. SceneView::render walks the node tree, evaluates each visible node and takes its mesh to
 * world space; ordinary meshes are shaded at once through drawShadedMesh, while bones and
 * selection marks are collected as lines. Those lines, the vertex ticks and the tripod come after
 * all meshes, since they ignore depth and a later mesh could paint over them. ViewCamera supplies
 * the world-to-view matrix and Projector turns view points into pixels. The depth buffer and
 * scratch vectors belong to the SceneView and are reused between frames, so one instance must not
 * render twice at the same time.
 */
#include "sceneview.h"

#include "skinsteps.h"
#include "viewframe.h"

#include <algorithm>
#include <cmath>

namespace tendral::studio {

namespace {

// The order of the arguments sets the sign: X cross Y gives +Z. viewTM relies on this for a
// right-handed view.
Point3 cross(const Point3& a, const Point3& b) {
    return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float dot(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A vector too short to have a direction gives zero instead of a division by almost nothing.
// Degenerate triangles and points without faces therefore end up with a zero normal.
Point3 unit(const Point3& a) {
    float l = std::sqrt(dot(a, a));
    return l > 1e-12f ? a * (1.0f / l) : Point3(0, 0, 0);
}

// A COLORREF keeps red in its lowest byte, the raster keeps it in the third, so red and blue
// change places: 0x000000FF becomes 0xFF0000.
uint32_t fromColorref(DWORD c) {
    return (uint32_t(c & 255) << 16) | (uint32_t((c >> 8) & 255) << 8) | uint32_t((c >> 16) & 255);
}

// The mesh an object shows, and whether the caller deletes its object.
Mesh* meshOf(Object* obj, TimeValue t, Object*& owned) {
    // owned is set only when the conversion made a new object. The caller must then call
    // DeleteThis on it, but after its last use of the mesh, which lives inside that object. When
    // null is returned, owned is null too.
    owned = nullptr;
    if (!obj) return nullptr;
    if (obj->ClassID() == triObjectClassID) return &static_cast<TriObject*>(obj)->GetMesh();
    if (!obj->CanConvertToType(triObjectClassID)) return nullptr;
    Object* converted = obj->ConvertToType(t, triObjectClassID);
    if (!converted) return nullptr;
    if (converted != obj) owned = converted;
    return &static_cast<TriObject*>(converted)->GetMesh();
}

// Takes world points to pixels plus depth. A false result means the point must not be drawn, nor
// any line or triangle that uses it.
struct Projector {
    Matrix3 tm;
    bool persp;
    float hw, hh, f, s;
    Projector(const Matrix3& viewTM, bool perspective, float fov, float orthoWidth, int w, int h)
        : tm(viewTM), persp(perspective), hw(float(w) * 0.5f), hh(float(h) * 0.5f) {
        // The field of view is horizontal. With a width of 800 and 90 degrees, hw is 400 and f is
        // 400, so a point 10 to the right at depth 10 lands 400 pixels right of the centre, at the
        // view's edge.
        f = hw / std::tan(fov * 0.5f);
        // Pixels for one world unit in the parallel views; orthoWidth must not be zero.
        s = float(w) / orthoWidth;
    }
    // The same projection as the host's graphics window (so that picks hit what is drawn).
    bool operator()(const Point3& p, Point3& out) const {
        Point3 v = p * tm;
        if (persp) {
            // The camera looks down -Z, so points in front have a negative z. Those at or behind
            // the eye are refused, as the division below would blow up or mirror them. The
            // parallel views have no such limit.
            if (v.z > -1e-3f) return false;
            out = Point3(hw + v.x * f / -v.z, hh - v.y * f / -v.z, -v.z);
        } else {
            out = Point3(hw + v.x * s, hh - v.y * s, -v.z);
        }
        // Very distant results are refused so that later conversions to int stay in range. A NaN
        // fails the comparison and is refused as well.
        return std::fabs(out.x) < 1e6f && std::fabs(out.y) < 1e6f;
    }
};

// Every node under n, each before its children (a loop: no nesting runs out of stack).
void allNodes(INode* n, std::vector<INode*>& out) {
    // n itself is not listed. Children are pushed last to first so that the first one is popped
    // first: with children A and B, and A1 under A, the order is A, A1, B.
    std::vector<INode*> todo;
    for (int i = n->NumberOfChildren(); i-- > 0;) todo.push_back(n->GetChildNode(i));
    while (!todo.empty()) {
        INode* c = todo.back();
        todo.pop_back();
        out.push_back(c);
        for (int i = c->NumberOfChildren(); i-- > 0;) todo.push_back(c->GetChildNode(i));
    }
}

// A mesh shows its wire colour lightened halfway to white, so that shading reads on it.
uint32_t meshColor(uint32_t wire) {
    // Each channel is averaged with 255 in place: 0 becomes 127, 200 becomes 227 and 255 stays.
    auto ch = [&](int s) { return ((((wire >> s) & 255) + 255) / 2) << s; };
    return ch(16) | ch(8) | ch(0);
}

} // namespace

Matrix3 ViewCamera::viewTM() const {
    Point3 back; // from the target towards the eye
    Point3 up(0, 0, 1);
    switch (kind) {
    case ViewKind::FRONT:
        back = Point3(0, -1, 0);
        break;
    case ViewKind::SIDE:
        back = Point3(1, 0, 0);
        break;
    case ViewKind::TOP:
        // Looking along Z, the usual up vector would be parallel to back and their cross product
        // zero, so Y serves as up here.
        back = Point3(0, 0, 1), up = Point3(0, 1, 0);
        break;
    default:
        // Yaw 0 and pitch 0 give (0, -1, 0), the same direction as the front view; a positive
        // pitch raises the eye.
        back = Point3(std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw),
                      std::sin(pitch));
        break;
    }
    if (yUp) {
        // The same views turned so that Y is up and the front looks along -Z.
        auto turn = [](const Point3& v) { return Point3(v.x, v.z, -v.y); };
        // Both vectors must turn together. Up (0, 0, 1) becomes (0, 1, 0), and the front view's
        // back (0, -1, 0) becomes (0, 0, 1).
        back = turn(back), up = turn(up);
    }
    Point3 eye = target + back * distance;
    // right, up and back form a right-handed set of axes. u needs no normalising, being the
    // product of two perpendicular unit vectors.
    Point3 r = unit(cross(up, back));
    Point3 u = cross(back, r);
    // Points are multiplied from the left, so the axes stand in the columns, one component in each
    // row. The last row moves the eye to the origin; the target then lands at (0, 0, -distance).
    return Matrix3(Point3(r.x, u.x, back.x), Point3(r.y, u.y, back.y), Point3(r.z, u.z, back.z),
                   Point3(-dot(eye, r), -dot(eye, u), -dot(eye, back)));
}

void ViewCamera::frame(const Box3& box, int width, int height) {
    // An empty box leaves the camera as it was.
    if (box.IsEmpty()) return;
    // Only the centre and the radius are used; the camera's own kind and angles stay unchanged.
    ViewFrame f = frameBox(box.pmin, box.pmax, ViewDirection::FRONT, UpAxis::Z);
    target = f.centre;
    float radius = f.radius;
    // The box's sphere, a tenth to spare, across the narrower side of the view: perspective, and
    // the parallel views' width (orthoWidth) from the same distance.
    float narrow = std::min(1.0f, float(std::max(height, 1)) / float(std::max(width, 1)));
    // The half angle across the narrower side. A view of 800 x 400 has narrow = 0.5, and the
    // default field of view of 45 degrees gives about 0.204 radians instead of 0.393.
    float half = std::atan(std::tan(fov * 0.5f) * narrow);
    // The sine, not the tangent, because the view's edge has to touch the sphere rather than cut
    // it at its centre. In the 800 x 400 example perspective needs about 5.42 radii and the
    // parallel views 2.2 / 0.45, about 4.89; the larger wins, so changing the view kind keeps the
    // box in sight.
    distance = std::max(1.1f * radius / std::sin(half), 2.2f * radius / (0.9f * narrow));
}

void ViewCamera::orbit(float dx, float dy) {
    // Orbiting a parallel view switches to perspective and continues from the stored yaw and
    // pitch, not from the direction that view had.
    if (kind != ViewKind::PERSP) kind = ViewKind::PERSP;
    yaw += dx * 0.01f;
    // A hundred pixels turn by one radian. Pitch stops at 1.5, just short of a right angle (about
    // 1.571), where back would line up with up and viewTM would have no right vector.
    pitch = std::clamp(pitch + dy * 0.01f, -1.5f, 1.5f);
}

void ViewCamera::pan(float dx, float dy, int windowWidth) {
    Matrix3 tm = viewTM();
    // The view's right and up axes in world space, read back from the columns viewTM put them in.
    Point3 r(tm.GetRow(0).x, tm.GetRow(1).x, tm.GetRow(2).x);
    Point3 u(tm.GetRow(0).y, tm.GetRow(1).y, tm.GetRow(2).y);
    // World units for one pixel at the target's depth, so that what lies there follows the
    // pointer. At distance 100 with a 90 degree view 800 pixels wide, that is 200 / 800 = 0.25.
    float perPixel = kind == ViewKind::PERSP
                         ? 2.0f * distance * std::tan(fov * 0.5f) / float(std::max(windowWidth, 1))
                         : orthoWidth() / float(std::max(windowWidth, 1));
    // The target moves against the drag so that the scene moves with it. Screen y grows downwards,
    // hence the opposite sign for u.
    target = target - r * (dx * perPixel) + u * (dy * perPixel);
}

void ViewCamera::zoom(float notches) {
    // Each notch scales the distance: from 100, one gives 85, two give 72.25 and minus one about
    // 117.6. The parallel views zoom too, as orthoWidth follows distance; the lower limit also
    // keeps that width above zero for Projector.
    distance = std::clamp(distance * std::pow(0.85f, notches), 1e-3f, 1e7f);
}

std::set<INode*> skinBones(Interface& ip) {
    // A set, so a bone shared by several skins appears once. Hidden nodes are searched too: a
    // hidden mesh still marks its bones.
    std::set<INode*> bones;
    std::vector<INode*> nodes;
    allNodes(ip.GetRootNode(), nodes);
    for (INode* n : nodes)
        if (Modifier* m = findSkinModifier(n))
            for (INode* b : bonesOf(m)) bones.insert(b);
    return bones;
}

Box3 SceneView::sceneBox(Interface& ip, TimeValue t) {
    Box3 box;
    std::vector<INode*> nodes;
    allNodes(ip.GetRootNode(), nodes);
    for (INode* n : nodes) {
        // Hidden nodes do not count, which matches what render draws.
        if (n->IsHidden()) continue;
        const ObjectState& os = n->EvalWorldState(t);
        Object* owned = nullptr;
        Mesh* mesh = meshOf(os.obj, t, owned);
        if (!mesh) continue;
        Matrix3 tm = n->GetObjectTM(t);
        // Every vertex is transformed before it is added. Transforming the corners of a local box
        // instead would give a larger box for turned objects.
        for (int i = 0; i < mesh->numVerts; ++i) box += mesh->verts[i] * tm;
        if (owned) owned->DeleteThis();
    }
    return box;
}

Box3 SceneView::nodeBox(INode* n, TimeValue t) {
    Box3 b;
    const ObjectState& os = n->EvalWorldState(t);
    Matrix3 otm = n->GetObjectTM(t);
    // Only geometry objects are asked for their box. For everything else, and when that box comes
    // back empty, the node's position is added, giving a box of a single point.
    if (os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID) os.obj->GetDeformBBox(t, b, &otm);
    if (b.IsEmpty()) b += n->GetNodeTM(t).GetTrans();
    return b;
}

int drawShadedMesh(const RasterTarget& target, const Matrix3& viewTM, bool perspective, float fov,
                   float orthoWidth, const Point3* points, int pointCount, const int* corners,
                   int triangleCount, const uint32_t* pointColors, uint32_t base,
                   std::vector<Point3>& screen, std::vector<uint8_t>& valid,
                   std::vector<uint32_t>& colors, std::vector<Point3>& normals) {
    // Works in three passes: sum the face normals at the points, project and light each point
    // once, then fill the triangles. The scratch vectors come from the caller so that their memory
    // is reused from mesh to mesh.
    Projector project(viewTM, perspective, fov, orthoWidth, target.width, target.height);
    size_t n = size_t(std::max(pointCount, 0));
    screen.resize(n);
    valid.resize(n);
    colors.resize(n);
    // The normals are summed up and must start at zero; the other three arrays are fully
    // overwritten below.
    normals.assign(n, Point3(0, 0, 0));
    for (int i = 0; i < triangleCount; ++i) {
        const int* c = corners + 3 * i;
        // A triangle with an index outside the points is skipped. The fill loop repeats the same
        // test, since it reads the arrays at these indices too.
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= pointCount || c[1] >= pointCount ||
            c[2] >= pointCount)
            continue;
        // Normalised before summing, so a large face weighs no more than a small one; a degenerate
        // face adds nothing.
        Point3 nn = unit(cross(points[c[1]] - points[c[0]], points[c[2]] - points[c[0]]));
        normals[size_t(c[0])] += nn;
        normals[size_t(c[1])] += nn;
        normals[size_t(c[2])] += nn;
    }
    // The headlight: the view's Z axis is the direction towards the eye.
    Point3 toEye = unit(Point3(viewTM.GetRow(0).z, viewTM.GetRow(1).z, viewTM.GetRow(2).z));
    for (size_t i = 0; i < n; ++i) {
        valid[i] = project(points[i], screen[i]) ? 1 : 0;
        // The absolute value lights both sides of a surface alike, so the winding of the faces
        // does not matter. A point without a usable normal gets light 0 and keeps only the ambient
        // part.
        float light = std::fabs(dot(unit(normals[i]), toEye));
        colors[i] = litColor(pointColors ? pointColors[i] : base, light);
    }
    int drawn = 0;
    for (int i = 0; i < triangleCount; ++i) {
        const int* c = corners + 3 * i;
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= pointCount || c[1] >= pointCount ||
            c[2] >= pointCount)
            continue;
        fillTriangles(target, screen.data(), valid.data(), colors.data(), c, 1);
        ++drawn;
    }
    return drawn;
}

namespace {

// What is drawn as lines over the shaded meshes: bones, and brackets round a selected mesh.
struct Wire {
    // Points are in world space, and edges hold pairs of indices into pts.
    INode* node;
    std::vector<Point3> pts;
    std::vector<std::pair<int, int>> edges;
    uint32_t color;
};

// A bone without geometry: a line from its pivot to its first child.
Wire pivotWire(INode* n, TimeValue t, const Matrix3& tm, uint32_t wire) {
    // Only the first child is used. A bone without children keeps its single point and no edge, so
    // nothing is drawn for it.
    Wire w{n, {Point3(0, 0, 0) * tm}, {}, wire};
    if (n->NumberOfChildren() > 0) {
        w.pts.push_back(n->GetChildNode(0)->GetNodeTM(t).GetTrans());
        w.edges.push_back({0, 1});
    }
    return w;
}

// A bone with geometry: its visible edges, white when selected.
Wire edgeWire(INode* n, const Mesh& mesh, const std::vector<Point3>& pts, uint32_t wire) {
    // Edge e runs from corner e to the next one, wrapping round: edge 2 goes from corner 2 back to
    // corner 0. An edge visible on both of its faces is listed twice, which draws the same line
    // again.
    Wire w{n, pts, {}, n->Selected() ? 0xFFFFFF : wire};
    for (int f = 0; f < mesh.numFaces; ++f)
        for (int e = 0; e < 3; ++e)
            if (mesh.faces[f].getEdgeVis(e))
                w.edges.push_back({int(mesh.faces[f].v[e]), int(mesh.faces[f].v[(e + 1) % 3])});
    return w;
}

// Corner brackets of the selected mesh's box.
Wire boxBrackets(INode* n, const std::vector<Point3>& pts) {
    Box3 b;
    for (auto& p : pts) b += p;
    Wire w{n, {}, {}, 0xFFFFFF};
    // The bits of c choose the corner: 1 for x, 2 for y, 4 for z. c = 5 is the corner with the
    // largest x and z and the smallest y. Each arm runs a fifth of the box's side inwards.
    for (int c = 0; c < 8; ++c) {
        Point3 p((c & 1) ? b.pmax.x : b.pmin.x, (c & 2) ? b.pmax.y : b.pmin.y,
                 (c & 4) ? b.pmax.z : b.pmin.z);
        Point3 d = b.Width() * 0.2f;
        // Every corner adds four points, so its edges are offset by those already there: the third
        // corner starts at 8.
        int base = int(w.pts.size());
        w.pts.push_back(p);
        w.pts.push_back(p + Point3((c & 1) ? -d.x : d.x, 0.0f, 0.0f));
        w.pts.push_back(p + Point3(0.0f, (c & 2) ? -d.y : d.y, 0.0f));
        w.pts.push_back(p + Point3(0.0f, 0.0f, (c & 4) ? -d.z : d.z));
        w.edges.push_back({base, base + 1});
        w.edges.push_back({base, base + 2});
        w.edges.push_back({base, base + 3});
    }
    return w;
}

// The mesh's vertex colours when the node shows them (0x00RRGGBB per point), else none.
std::vector<uint32_t> vertexColors(INode* n, const Mesh& mesh, uint32_t wire) {
    std::vector<uint32_t> vc;
    if (!n->GetCVertMode() || mesh.numCVerts <= 0 || !mesh.vcFace) return vc;
    // Points that no valid colour face reaches keep the plain wire colour.
    vc.assign(size_t(mesh.numVerts), wire);
    for (int f = 0; f < mesh.numFaces; ++f)
        for (int k = 0; k < 3; ++k) {
            int cv = int(mesh.vcFace[f].t[k]);
            if (cv < 0 || cv >= mesh.numCVerts) continue;
            Point3 c = mesh.vertCol[cv];
            // Colours are stored per point here, so where faces disagree about a shared point the
            // last face wins. Clamping comes before the conversion to keep each channel within its
            // byte: 0.5 gives 127 and 2.0 gives 255.
            vc[mesh.faces[f].v[k]] = (uint32_t(std::clamp(c.x, 0.0f, 1.0f) * 255) << 16) |
                                     (uint32_t(std::clamp(c.y, 0.0f, 1.0f) * 255) << 8) |
                                     uint32_t(std::clamp(c.z, 0.0f, 1.0f) * 255);
        }
    return vc;
}

void drawWires(const RasterTarget& target, const Projector& project,
               const std::vector<Wire>& wires) {
    for (const Wire& w : wires) {
        std::vector<Point3> s(w.pts.size());
        std::vector<uint8_t> ok(w.pts.size());
        // Each point is projected once. An edge is dropped whole when either end cannot be
        // projected; it is not cut at the eye.
        for (size_t i = 0; i < w.pts.size(); ++i) ok[i] = project(w.pts[i], s[i]);
        for (auto [a, b] : w.edges)
            if (a >= 0 && b >= 0 && size_t(a) < s.size() && size_t(b) < s.size() && ok[size_t(a)] &&
                ok[size_t(b)])
                drawLine(target, s[size_t(a)], s[size_t(b)], w.color);
    }
}

// The vertices' ticks at the Vertex level: selected ones larger and red, the others blue.
void drawTicks(uint32_t* color, int stride, int width, int height, const Projector& project,
               const std::vector<Point3>& ticks, const std::vector<uint8_t>& tickSel) {
    for (size_t i = 0; i < ticks.size(); ++i) {
        Point3 s;
        if (!project(ticks[i], s)) continue;
        uint32_t c = tickSel[i] ? 0xFF0000 : 0x0000FF;
        // The radius in pixels: a selected vertex covers 3 x 3, any other a single one.
        int r = tickSel[i] ? 1 : 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // Each pixel is tested on its own, so a tick at the border is cut off there
                // instead of writing outside the picture.
                int x = int(s.x) + dx, y = int(s.y) + dy;
                if (x >= 0 && y >= 0 && x < width && y < height)
                    color[ptrdiff_t(y) * stride + x] = c;
            }
    }
}

// The axis tripod at the lower left.
void drawTripod(const RasterTarget& target, const Matrix3& view, int height) {
    Point3 o(36.0f, float(height) - 36.0f, 0.0f);
    const Point3 axes[3] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
    const uint32_t axisColors[3] = {0xE04040, 0x40C040, 0x4060FF};
    for (int a = 0; a < 3; ++a) {
        // Subtracting the transformed origin removes the view's translation and leaves only its
        // rotation, so the tripod stays in its corner however the camera moves. An axis pointing
        // at the viewer shrinks to a dot.
        Point3 v = axes[a] * view - Point3(0, 0, 0) * view;
        drawLine(target, o, Point3(o.x + v.x * 24, o.y - v.y * 24, 0.0f), axisColors[a]);
    }
}

} // namespace

int SceneView::render(Interface& ip, TimeValue t, const ViewCamera& cam, uint32_t* color,
                      int stride, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Starts farther away than anything in a usual scene, so the first surface at a pixel is
    // accepted. It must be reset for each frame.
    depth.assign(size_t(width) * size_t(height), 1e30f);
    // Cleared row by row because stride may be larger than width; the pixels beyond the width are
    // left alone.
    for (int y = 0; y < height; ++y)
        std::fill(color + ptrdiff_t(y) * stride, color + ptrdiff_t(y) * stride + width, 0x7A7A7A);
    RasterTarget target{color, depth.data(), width, height, stride};
    Matrix3 view = cam.viewTM();
    bool persp = cam.kind == ViewKind::PERSP;
    // Built from the same values drawShadedMesh receives, so that lines and ticks fall exactly on
    // the shaded meshes.
    Projector project(view, persp, cam.fov, cam.orthoWidth(), width, height);
    // Collected before the loop, because a bone may come earlier in the tree than the mesh whose
    // skin names it.
    std::set<INode*> bones = skinBones(ip);
    std::vector<INode*> nodes;
    allNodes(ip.GetRootNode(), nodes);
    BaseObject* edited = ip.GetCurEditObject();
    bool vertexLevel = edited && ip.GetSubObjectLevel() == 1;
    int drawn = 0;
    std::vector<Wire> wires;
    std::vector<Point3> ticks;
    std::vector<uint8_t> tickSel;
    for (INode* n : nodes) {
        if (n->IsHidden()) continue;
        const ObjectState& os = n->EvalWorldState(t);
        Object* owned = nullptr;
        Mesh* mesh = meshOf(os.obj, t, owned);
        Matrix3 tm = n->GetObjectTM(t);
        bool isBone = bones.count(n) || (os.obj && os.obj->ClassID() == boneObjectClassID);
        uint32_t wire = fromColorref(n->GetWireColor());
        // No converted object exists in this case, so leaving early leaks nothing.
        if (!mesh) {
            if (isBone) wires.push_back(pivotWire(n, t, tm, wire));
            continue;
        }
        std::vector<Point3> pts(size_t(mesh->numVerts));
        for (int i = 0; i < mesh->numVerts; ++i) pts[size_t(i)] = mesh->verts[i] * tm;
        if (isBone) {
            wires.push_back(edgeWire(n, *mesh, pts, wire));
        } else {
            // Flattened to three indices for each face: corner 1 of face 2 stands at index 7.
            corners.resize(size_t(mesh->numFaces) * 3);
            for (int f = 0; f < mesh->numFaces; ++f)
                for (int k = 0; k < 3; ++k)
                    corners[size_t(f) * 3 + size_t(k)] = int(mesh->faces[f].v[k]);
            const std::vector<uint32_t> vc = vertexColors(n, *mesh, wire);
            drawn += drawShadedMesh(target, view, persp, cam.fov, cam.orthoWidth(), pts.data(),
                                    int(pts.size()), corners.data(), mesh->numFaces,
                                    vc.empty() ? nullptr : vc.data(), meshColor(wire), screen,
                                    valid, colors, normals);
            // Only queued here. Drawn now, the brackets could be covered by a mesh that comes
            // later in the tree.
            if (n->Selected()) wires.push_back(boxBrackets(n, pts));
            // At the Vertex level of the edited skin the selected mesh shows its vertices:
            // selected ones in red (the mesh's vertex selection the skin hands on).
            if (vertexLevel && n->Selected()) {
                for (int i = 0; i < mesh->numVerts; ++i) {
                    ticks.push_back(pts[size_t(i)]);
                    tickSel.push_back(mesh->vertSel[i] ? 1 : 0);
                }
            }
        }
        // pts and the wires hold copies, so the converted object can go before the lines are
        // drawn.
        if (owned) owned->DeleteThis();
    }
    // The order decides what lies on top: wires, then ticks over them, and the tripod last.
    drawWires(target, project, wires);
    drawTicks(color, stride, width, height, project, ticks, tickSel);
    drawTripod(target, view, height);
    return drawn;
}

} // namespace tendral::studio

// The host's own object classes: the triangle-mesh object, the parametric box, the bone
// object, the biped part, the dummy helper and the polyline shape.
#include "host/interface.h"
#include "host/object.h"
#include "host/paramblk.h"

#include "streamutil.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// These IDs are written into saved scenes and compared again in the Load methods, which skip an ID
// they don't know without an error. Changing a value would therefore make existing data silently
// go unread.
constexpr USHORT MESH_CHUNK = 0x0200;
constexpr USHORT SIZE_CHUNK = 0x0210;
constexpr USHORT BOX_CHUNK = 0x0220;
constexpr USHORT LINE_CHUNK = 0x0230;

IOResult saveMeshChunk(ISave* isave, Mesh& mesh) {
    isave->BeginChunk(MESH_CHUNK);
    IOResult r = mesh.Save(isave);
    // Runs even when the mesh failed to save, so that begin and end stay paired; the failure is
    // returned afterwards.
    isave->EndChunk();
    return r;
}

// The box object's parameters: length, width, height, then the three segment counts.
ParamBlockDescID boxDesc[] = {
    {TYPE_FLOAT, nullptr, TRUE, 0, 25.0}, {TYPE_FLOAT, nullptr, TRUE, 1, 25.0},
    {TYPE_FLOAT, nullptr, TRUE, 2, 25.0}, {TYPE_INT, nullptr, TRUE, 3, 1.0},
    {TYPE_INT, nullptr, TRUE, 4, 1.0},    {TYPE_INT, nullptr, TRUE, 5, 1.0},
};
constexpr DWORD BOX_PBLOCK_VERSION = 0;

} // namespace

// ---- Box mesh -----------------------------------------------------------------------------

void BuildBoxMesh(Mesh& mesh, float length, float width, float height, int lsegs, int wsegs,
                  int hsegs) {
    // A count below 1 would divide by zero in the point positions and leave sides without faces.
    const int ws = std::max(wsegs, 1), ls = std::max(lsegs, 1), hs = std::max(hsegs, 1);
    // Lattice points on the surface, indexed (i along x, j along y, k along z).
    std::map<std::tuple<int, int, int>, int> index;
    std::vector<Point3> pts;
    for (int k = 0; k <= hs; ++k)
        for (int j = 0; j <= ls; ++j)
            for (int i = 0; i <= ws; ++i) {
                // Interior lattice points belong to no side and would be stray vertices. With 2
                // segments each way, 26 of the 27 points are kept.
                bool surface = i == 0 || i == ws || j == 0 || j == ls || k == 0 || k == hs;
                if (!surface) continue;
                // Sides find their corners through this map, so neighbouring sides share the
                // vertices along their common edge. The number must be taken before the point is
                // appended.
                index[{i, j, k}] = int(pts.size());
                // The box is centred in x and y, but its base lies at z = 0. A width of 25 with
                // one segment gives x = -12.5 and 12.5; a height of 25 gives z = 0 and 25.
                pts.emplace_back(-width * 0.5f + width * float(i) / float(ws),
                                 -length * 0.5f + length * float(j) / float(ls),
                                 height * float(k) / float(hs));
            }
    struct Side {
        // Cells along u and v; `at` turns a (u, v) corner into lattice indices. On the bottom, u
        // runs along y and v along x, so u x v points down.
        int nu, nv;
        std::tuple<int, int, int> (*at)(int u, int v, int ws, int ls, int hs);
    };
    // Each side's (u, v) axes are ordered so that u x v points out of the box.
    const Side sides[6] = {
        {ls, ws, [](int u, int v, int, int, int) { return std::make_tuple(v, u, 0); }},   // bottom
        {ws, ls, [](int u, int v, int, int, int h) { return std::make_tuple(u, v, h); }}, // top
        {ws, hs, [](int u, int v, int, int, int) { return std::make_tuple(u, 0, v); }},   // front
        {ls, hs, [](int u, int v, int w, int, int) { return std::make_tuple(w, u, v); }}, // right
        {hs, ws, [](int u, int v, int, int l, int) { return std::make_tuple(v, l, u); }}, // back
        {hs, ls, [](int u, int v, int, int, int) { return std::make_tuple(0, v, u); }},   // left
    };
    std::vector<Face> faces;
    for (int s = 0; s < 6; ++s) {
        const Side& side = sides[s];
        for (int v = 0; v < side.nv; ++v)
            for (int u = 0; u < side.nu; ++u) {
                // Every side fixes one lattice index at 0 or its maximum, so the four lookups hit
                // stored surface points. A missing key would be inserted by the map as vertex 0.
                int a = index[side.at(u, v, ws, ls, hs)];
                int b = index[side.at(u + 1, v, ws, ls, hs)];
                int c = index[side.at(u + 1, v + 1, ws, ls, hs)];
                int d = index[side.at(u, v + 1, ws, ls, hs)];
                Face f1, f2;
                f1.setVerts(a, b, c);
                // Marks a-b and b-c visible. The third edge, c-a, is the diagonal of the quad and
                // stays hidden, as it does in the second triangle.
                f1.flags = EDGE_A | EDGE_B;
                f2.setVerts(c, d, a);
                f2.flags = EDGE_A | EDGE_B;
                for (Face* f : {&f1, &f2}) {
                    // One smoothing bit per side keeps the box edges hard while a segmented side
                    // shades as one surface. Material IDs run from 0 to 5 in the order of the
                    // table.
                    f->setSmGroup(1u << s);
                    f->setMatID(MtlID(s));
                    faces.push_back(*f);
                }
            }
    }
    mesh.setNumVerts(int(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) mesh.setVert(int(i), pts[i]);
    mesh.setNumFaces(int(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) mesh.faces[i] = faces[i];
    // The caller's mesh may be reused from an earlier build, so mapping and vertex colours that no
    // longer match the new faces are dropped.
    mesh.setNumTVerts(0);
    mesh.setNumTVFaces(0);
    mesh.setNumVertCol(0);
    mesh.setNumVCFaces(0);
    mesh.buildBoundingBox();
}

// ---- TriObject ----------------------------------------------------------------------------

TriObject* CreateNewTriObject() {
    return new TriObject();
}

int TriObject::CanConvertToType(Class_ID obtype) {
    return obtype == triObjectClassID || obtype == defObjectClassID;
}

// Returns this object itself, not a copy, when the type fits. A caller that wants to change or own
// the result has to compare the pointers first, as the stack evaluation does before it copies.
Object* TriObject::ConvertToType(TimeValue, Class_ID obtype) {
    return CanConvertToType(obtype) ? this : nullptr;
}

// The channel mask is ignored and the whole mesh is copied. The validities go along, so the copy
// expires when the source does.
Object* TriObject::MakeShallowCopy(ChannelMask) {
    auto* t = new TriObject();
    t->mesh = mesh;
    t->CopyChannelValidities(this);
    return t;
}

void TriObject::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL useSel) {
    // An empty selection counts as no selection: the box then covers all the points even with
    // useSel set.
    bool some = useSel && !mesh.vertSel.IsEmpty();
    box.Init();
    for (int i = 0; i < mesh.getNumVerts(); ++i)
        if (!some || (i < mesh.vertSel.GetSize() && mesh.vertSel[i]))
            box += tm ? mesh.verts[i] * (*tm) : mesh.verts[i];
}

Mesh* TriObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    // The mesh stays owned by this object, so the caller must not delete it.
    needDelete = FALSE;
    return &mesh;
}

void TriObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
    // Without a node the identity is used, and the result is the box in object space.
    Matrix3 tm = inode ? inode->GetObjTMAfterWSM(t) : Matrix3(1);
    box = mesh.getBoundingBox(&tm);
}

void TriObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
    box = mesh.getBoundingBox();
}

RefTargetHandle TriObject::Clone(RemapDir&) {
    auto* t = new TriObject();
    t->mesh = mesh;
    return t;
}

IOResult TriObject::Save(ISave* isave) {
    return saveMeshChunk(isave, mesh);
}

IOResult TriObject::Load(ILoad* iload) {
    IOResult r;
    // The loop ends normally with IO_END, which becomes IO_OK at the bottom. The chunk is closed
    // before the result is tested, so a failed mesh read still leaves the chunks balanced.
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == MESH_CHUNK) r = mesh.Load(iload);
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

// ---- BoxObject ----------------------------------------------------------------------------

BoxObject::BoxObject(BOOL loading) {
    // While loading, the block arrives later through SetReference, and a default one made here
    // would just be replaced. The 6 must match the number of entries in boxDesc.
    if (!loading) MakeRefByID(FOREVER, 0, CreateParameterBlock(boxDesc, 6, BOX_PBLOCK_VERSION));
}

BoxObject::~BoxObject() {
    // Virtual calls made while this destructor runs still reach BoxObject's own reference methods;
    // from a base class destructor they would not.
    DeleteAllRefsFromMe();
}

IParamArray* BoxObject::GetParamBlock() {
    return pblock;
}

Animatable* BoxObject::SubAnim(int i) {
    return i == 0 ? pblock : nullptr;
}

RefTargetHandle BoxObject::GetReference(int i) {
    return i == 0 ? pblock : nullptr;
}

void BoxObject::SetReference(int i, RefTargetHandle rtarg) {
    if (i != 0) return;
    // A stand-in for an unknown class may claim the parameter block's super class.
    pblock = dynamic_cast<IParamBlock*>(rtarg);
    // The cached mesh was built from the previous block, so the next GetMeshAt has to rebuild it.
    meshValid = NEVER;
}

RefResult BoxObject::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&,
                                      RefMessage message) {
    // Marks the mesh as out of date without rebuilding it, so a run of parameter changes costs one
    // build at the next GetMeshAt.
    if (hTarget == pblock && message == REFMSG_CHANGE) meshValid = NEVER;
    return REF_SUCCEED;
}

// Returns the cached mesh while t lies within its validity, and rebuilds it otherwise. The
// reference is to the member, so a later call for another time overwrites what the caller sees.
Mesh& BoxObject::GetMeshAt(TimeValue t) {
    if (built && meshValid.InInterval(t)) return mesh;
    // Starts unlimited and is narrowed by each value read. If the length holds over 0..100 and the
    // width over 50..200, the mesh is valid over 50..100.
    Interval iv = FOREVER;
    float l = 0, w = 0, h = 0;
    int ls = 1, wsg = 1, hs = 1;
    // Without a parameter block the sizes stay zero, giving eight coincident points that are valid
    // for ever.
    if (pblock) {
        pblock->GetValue(BOXOBJ_LENGTH, t, l, iv);
        pblock->GetValue(BOXOBJ_WIDTH, t, w, iv);
        pblock->GetValue(BOXOBJ_HEIGHT, t, h, iv);
        pblock->GetValue(BOXOBJ_LSEGS, t, ls, iv);
        pblock->GetValue(BOXOBJ_WSEGS, t, wsg, iv);
        pblock->GetValue(BOXOBJ_HSEGS, t, hs, iv);
    }
    BuildBoxMesh(mesh, l, w, h, ls, wsg, hs);
    meshValid = iv;
    built = true;
    return mesh;
}

ObjectState BoxObject::Eval(TimeValue t) {
    GetMeshAt(t);
    // The state points at this object itself, not at a copy, so a receiver must copy or convert it
    // before changing points.
    return ObjectState(this);
}

Interval BoxObject::ObjectValidity(TimeValue t) {
    return pblock ? pblock->GetValidity(t) : FOREVER;
}

int BoxObject::NumPoints() {
    // The point methods take no time, so they work on the mesh last built, whatever its time was;
    // time 0 serves when there is none yet.
    if (!built) GetMeshAt(0);
    return mesh.getNumVerts();
}

Point3 BoxObject::GetPoint(int i) {
    if (!built) GetMeshAt(0);
    return mesh.getVert(i);
}

void BoxObject::SetPoint(int i, const Point3& p) {
    if (!built) GetMeshAt(0);
    // Writes into the cached mesh, so the edit lasts until the next rebuild from the parameters.
    mesh.setVert(i, p);
}

int BoxObject::CanConvertToType(Class_ID obtype) {
    return obtype == boxObjectClassID || obtype == triObjectClassID || obtype == defObjectClassID;
}

// Asking for a box returns this object; a mesh or generic deformable request returns a new
// TriObject that the caller owns.
Object* BoxObject::ConvertToType(TimeValue t, Class_ID obtype) {
    if (obtype == boxObjectClassID) return this;
    if (obtype != triObjectClassID && obtype != defObjectClassID) return nullptr;
    auto* tri = new TriObject();
    tri->mesh = GetMeshAt(t);
    // The copy has no link to the parameters, so their validity at t is stamped on its channels to
    // tell when it expires.
    tri->SetAllChannelValidities(ObjectValidity(t));
    return tri;
}

// The copy is a TriObject, not a box: it carries the points last built and their validity, and can
// be edited without a parameter block regenerating them.
Object* BoxObject::MakeShallowCopy(ChannelMask) {
    if (!built) GetMeshAt(0);
    auto* tri = new TriObject();
    tri->mesh = mesh;
    tri->SetAllChannelValidities(meshValid);
    return tri;
}

void BoxObject::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
    box = GetMeshAt(t).getBoundingBox(tm);
}

Mesh* BoxObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    return &GetMeshAt(t);
}

void BoxObject::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
    box = GetMeshAt(t).getBoundingBox();
}

RefTargetHandle BoxObject::Clone(RemapDir& remap) {
    // Constructed as if loading, so that no default block is made before the cloned one is
    // attached. The mesh isn't copied; it is built on first use.
    auto* b = new BoxObject(TRUE);
    b->ReplaceReference(0, remap.CloneRef(pblock));
    return b;
}

// ---- BipedPart ----------------------------------------------------------------------------

BipedPart::BipedPart() {
    SetSize(5.0f, 5.0f, 5.0f);
}

void BipedPart::SetSize(float length, float width, float height) {
    size = Point3(length, width, height);
    // Centred on the node, unlike the box whose base sits on it.
    BuildBoxMesh(mesh, length, width, height);
    // Moves z from 0..height to -height/2..height/2; a height of 5 ends up at -2.5..2.5.
    for (int i = 0; i < mesh.getNumVerts(); ++i) mesh.verts[i].z -= height * 0.5f;
    // The box computed by BuildBoxMesh predates the shift, so it must be computed again.
    mesh.buildBoundingBox();
    // Sent last, when size and mesh agree. A stack that references this part drops its cached
    // result on this message.
    NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
}

int BipedPart::CanConvertToType(Class_ID obtype) {
    return obtype == bipedPartClassID || obtype == triObjectClassID || obtype == defObjectClassID;
}

Object* BipedPart::ConvertToType(TimeValue, Class_ID obtype) {
    if (obtype == bipedPartClassID) return this;
    if (obtype != triObjectClassID && obtype != defObjectClassID) return nullptr;
    // No validities are set here; the stack evaluation fills them in from this part when the new
    // object reports none.
    auto* tri = new TriObject();
    tri->mesh = mesh;
    return tri;
}

Object* BipedPart::MakeShallowCopy(ChannelMask) {
    auto* b = new BipedPart();
    b->size = size;
    // Copied rather than rebuilt from the size, so that point edits survive. It replaces the
    // default mesh the constructor has just made.
    b->mesh = mesh;
    b->CopyChannelValidities(this);
    return b;
}

Mesh* BipedPart::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    return &mesh;
}

void BipedPart::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
    box = mesh.getBoundingBox();
}

RefTargetHandle BipedPart::Clone(RemapDir&) {
    auto* b = new BipedPart();
    b->size = size;
    b->mesh = mesh;
    return b;
}

IOResult BipedPart::Save(ISave* isave) {
    IOResult r = hostio::writeChunk(isave, SIZE_CHUNK, size);
    return r == IO_OK ? saveMeshChunk(isave, mesh) : r;
}

IOResult BipedPart::Load(ILoad* iload) {
    IOResult r;
    // The mesh is taken from the stream, not derived from the size, so the two chunks may come in
    // either order. A missing chunk leaves the constructor's default in place.
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == SIZE_CHUNK)
            r = hostio::read(iload, size);
        else if (iload->CurChunkID() == MESH_CHUNK)
            r = mesh.Load(iload);
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

// ---- DummyObject --------------------------------------------------------------------------

Object* DummyObject::MakeShallowCopy(ChannelMask) {
    auto* d = new DummyObject();
    d->box = box;
    d->CopyChannelValidities(this);
    return d;
}

RefTargetHandle DummyObject::Clone(RemapDir&) {
    auto* d = new DummyObject();
    d->box = box;
    return d;
}

IOResult DummyObject::Save(ISave* isave) {
    // Low corner first, then high; Load rebuilds the box in that order.
    Point3 b[2] = {box.pmin, box.pmax};
    return hostio::writeChunk(isave, BOX_CHUNK, b);
}

IOResult DummyObject::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == BOX_CHUNK) {
            Point3 b[2];
            r = hostio::read(iload, b);
            // Assigned after both corners were read, so a failed read leaves the previous box
            // untouched.
            if (r == IO_OK) box = Box3(b[0], b[1]);
        }
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

// ---- SplineShape --------------------------------------------------------------------------

int SplineShape::NumPoints() {
    int n = 0;
    for (const Line& l : lines) n += int(l.points.size());
    return n;
}

// Points are numbered through all lines in order. With lines of 4 and 3 points, index 5 skips the
// first 4 and becomes point 1 of the second line. The index must not be negative; one past the end
// gives a default point.
Point3 SplineShape::GetPoint(int i) {
    for (const Line& l : lines) {
        if (i < int(l.points.size())) return l.points[size_t(i)];
        i -= int(l.points.size());
    }
    return Point3();
}

void SplineShape::SetPoint(int i, const Point3& p) {
    for (Line& l : lines) {
        if (i < int(l.points.size())) {
            l.points[size_t(i)] = p;
            return;
        }
        // An index past the last line falls out of the loop, and nothing is changed.
        i -= int(l.points.size());
    }
}

Object* SplineShape::MakeShallowCopy(ChannelMask) {
    auto* s = new SplineShape();
    s->lines = lines;
    s->CopyChannelValidities(this);
    return s;
}

RefTargetHandle SplineShape::Clone(RemapDir&) {
    auto* s = new SplineShape();
    s->lines = lines;
    return s;
}

// Writes one chunk per line, so the chunk order carries the line order, and a shape without lines
// writes nothing.
IOResult SplineShape::Save(ISave* isave) {
    for (const Line& l : lines) {
        isave->BeginChunk(LINE_CHUNK);
        // The point count comes first because Load needs it to size the array before reading the
        // points.
        int head[2] = {int(l.points.size()), l.closed ? 1 : 0};
        IOResult r = hostio::write(isave, head);
        if (r == IO_OK)
            r = hostio::writeBytes(isave, l.points.data(), l.points.size() * sizeof(Point3));
        isave->EndChunk();
        if (r != IO_OK) return r;
    }
    return IO_OK;
}

IOResult SplineShape::Load(ILoad* iload) {
    // Loading replaces the shape's lines instead of adding to them.
    lines.clear();
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == LINE_CHUNK) {
            int head[2] = {0, 0};
            r = hostio::read(iload, head);
            if (r == IO_OK &&
                (head[0] < 0 || size_t(head[0]) * sizeof(Point3) > iload->CurChunkLength()))
                r = IO_ERROR;
            if (r == IO_OK) {
                Line l;
                l.closed = head[1] != 0;
                l.points.resize(size_t(head[0]));
                r = hostio::readBytes(iload, l.points.data(), l.points.size() * sizeof(Point3));
                // A line is added once its points are complete. After a failure the lines read
                // before it remain, and the caller gets IO_ERROR.
                if (r == IO_OK) lines.push_back(std::move(l));
            }
        }
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

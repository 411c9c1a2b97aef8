// Meshes and the built-in objects.
#include "scenefixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Checks meshes and built-in objects against values worked out by hand: counts, bounds, winding,
// channel copies, the stored form and hit testing. The tests build a box with BuildBoxMesh or fill
// a small mesh directly, change, copy or save it, and compare the result. Objects made with new or
// CreateInstance belong to the test and are deleted by it. The stored-form tests put the mesh
// inside an outer chunk, which the loader opens before Mesh::Load.
class GeometryTest : public SceneTest {};

// Every edge of a closed, consistently wound mesh is used once in each direction.
void expectClosedAndOutward(Mesh& m) {
    // Counts directed edges (from, to). Neighbours wound the same way cross their common edge in
    // opposite directions, so face 0, 1, 2 needs (1, 0), (2, 1) and (0, 2) from other faces.
    std::map<std::pair<DWORD, DWORD>, int> edges;
    Box3 box = m.getBoundingBox();
    for (int f = 0; f < m.getNumFaces(); ++f) {
        const Face& face = m.faces[f];
        for (int k = 0; k < 3; ++k) ++edges[{face.v[k], face.v[(k + 1) % 3]}];
        Point3 c = (m.verts[face.v[0]] + m.verts[face.v[1]] + m.verts[face.v[2]]) / 3.0f;
        // The % is a dot product: the normal must point away from the centre of the bounds. This
        // suits boxes and other convex meshes, not shapes that fold back on themselves.
        EXPECT_GT(m.FaceNormal(f) % (c - box.Center()), 0.0f) << "face " << f;
    }
    for (auto& [e, n] : edges) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(edges.count({e.second, e.first}), 1u);
    }
}

TEST_F(GeometryTest, BoxMeshSpansWidthLengthAndHeightFromTheBase) {
    struct Case {
        int ls, ws, hs;
    } cases[] = {{1, 1, 1}, {2, 3, 4}, {1, 5, 1}};
    for (const Case& c : cases) {
        Mesh m;
        BuildBoxMesh(m, 10.0f, 20.0f, 30.0f, c.ls, c.ws, c.hs);
        // The full grid of points less those strictly inside. Segments 2, 3, 4 give 4 * 3 * 5 - 2
        // * 1 * 3 = 54, so neighbouring sides share their border vertices.
        int all = (c.ws + 1) * (c.ls + 1) * (c.hs + 1);
        int inner = (c.ws - 1) * (c.ls - 1) * (c.hs - 1);
        EXPECT_EQ(m.getNumVerts(), all - inner);
        // Two triangles to a cell and two opposite sides make the 4: segments 2, 3, 4 give 4 * (6
        // + 12 + 8) = 104.
        EXPECT_EQ(m.getNumFaces(), 4 * (c.ws * c.ls + c.ws * c.hs + c.ls * c.hs));
        Box3 b = m.getBoundingBox();
        expectNear(b.pmin, Point3(-10.0f, -5.0f, 0.0f));
        expectNear(b.pmax, Point3(10.0f, 5.0f, 30.0f));
        expectClosedAndOutward(m);
        EXPECT_EQ(m.vertSel.GetSize(), m.getNumVerts());
    }
}

TEST_F(GeometryTest, BoxObjectFollowsItsParametersAtEachTime) {
    auto* box = new BoxObject();
    ASSERT_NE(box->GetParamBlock(), nullptr);
    IParamBlock* pb = box->GetPBlock();
    pb->SetValue(BOXOBJ_LENGTH, 0, 4.0f);
    pb->SetValue(BOXOBJ_WIDTH, 0, 2.0f);
    pb->SetValue(BOXOBJ_HEIGHT, 0, 10.0f);
    for (int i : {BOXOBJ_LSEGS, BOXOBJ_WSEGS, BOXOBJ_HSEGS}) pb->SetValue(i, 0, 1);
    AnimateOn();
    // The same height again, now with animate mode on, so that time 0 has a key to interpolate
    // from.
    pb->SetValue(BOXOBJ_HEIGHT, 0, 10.0f);
    pb->SetValue(BOXOBJ_HEIGHT, 100, 20.0f);
    AnimateOff();

    Box3 b;
    box->GetDeformBBox(50, b);
    expectNear(b.pmax, Point3(1.0f, 2.0f, 15.0f));
    Matrix3 tm = translation(0, 0, 100);
    box->GetDeformBBox(0, b, &tm);
    // b still held the box from time 50, which began at z = 0, so this also shows that the call
    // replaces the box and does not grow it.
    expectNear(b.pmin, Point3(-1.0f, -2.0f, 100.0f));
    expectNear(b.pmax, Point3(1.0f, 2.0f, 110.0f));
    // Between the keys the height changes from one time to the next, so the answer holds for 50
    // alone; after the last key, at 100, it stays constant.
    EXPECT_EQ(box->ObjectValidity(50), Interval(50, 50));
    EXPECT_EQ(box->ObjectValidity(200), Interval(100, TIME_PosInfinity));

    NullView view;
    // Starts as TRUE so that the check below shows the call wrote FALSE: the mesh stays with the
    // object and must not be deleted here.
    BOOL needDelete = TRUE;
    Mesh* m = box->GetRenderMesh(100, nullptr, view, needDelete);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(needDelete);
    EXPECT_FLOAT_EQ(m->getBoundingBox().pmax.z, 20.0f);

    Object* tri = box->ConvertToType(0, triObjectClassID);
    ASSERT_NE(tri, box);
    EXPECT_EQ(tri->ClassID(), triObjectClassID);
    EXPECT_EQ(tri->NumPoints(), 8);
    tri->DeleteThis();
    box->DeleteMe();
}

TEST_F(GeometryTest, MeshResizeKeepsAndDeepCopyTakesTheNamedChannels) {
    Mesh a;
    BuildBoxMesh(a, 1, 1, 1);
    a.faces[3].setMatID(7);
    a.vertSel.Set(2);
    a.SetDispFlag(DISP_VERTTICKS | DISP_SELVERTS);
    a.setNumVertCol(8);
    a.vertCol[0] = Point3(1.0f, 0.0f, 0.0f);
    a.setNumVCFaces(a.getNumFaces());

    Mesh b;
    b.DeepCopy(&a, 0x477);
    EXPECT_EQ(b.getNumVerts(), 8);
    EXPECT_EQ(b.getNumFaces(), 12);
    EXPECT_EQ(b.faces[3].getMatID(), 7);
    EXPECT_TRUE(b.vertSel[2]);
    EXPECT_EQ(b.GetDispFlag(0x401), 0x401u);
    EXPECT_EQ(b.getNumVertCol(), 0); // vertex colours are not among 0x477's channels
    b.DeepCopy(&a, VERTCOLOR_CHANNEL);
    ASSERT_EQ(b.getNumVertCol(), 8);
    EXPECT_EQ(b.vertCol[0], Point3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.getNumVCFaces(), 12);

    Point3 v1 = b.verts[1];
    b.setNumVerts(10, TRUE);
    EXPECT_EQ(b.verts[1], v1);
    EXPECT_EQ(b.verts[9], Point3());
    EXPECT_TRUE(b.vertSel[2]);
    EXPECT_EQ(b.vertSel.GetSize(), 10);
    // FALSE drops even what would fit: vertex 1 is below the new count of 4, yet reads as zero. No
    // corner of this box is at the origin, so the check means something.
    b.setNumVerts(4, FALSE);
    EXPECT_EQ(b.verts[1], Point3());

    TriObject tri;
    tri.mesh = a;
    // The copied mesh has vertex 2 selected; left set, it would stretch the selection's box beyond
    // the single point expected below.
    tri.mesh.vertSel.ClearAll();
    tri.mesh.vertSel.Set(0);
    Box3 all, sel;
    tri.GetDeformBBox(0, all);
    tri.GetDeformBBox(0, sel, nullptr, TRUE);
    EXPECT_EQ(all.Width(), Point3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sel.pmin, a.verts[0]);
    EXPECT_EQ(sel.pmax, a.verts[0]);

    Mesh c = a; // copies own their arrays
    c.verts[0] = Point3(9.0f, 9.0f, 9.0f);
    EXPECT_NE(a.verts[0], c.verts[0]);
}

TEST_F(GeometryTest, MeshStoredFormRoundTripsAndRejectsBadFaces) {
    Mesh a;
    BuildBoxMesh(a, 1, 2, 3, 2, 1, 1);
    a.faces[0].setMatID(3);
    a.vertSel.Set(5);
    a.selLevel = MESH_VERTEX;
    ChunkSaver save;
    save.BeginChunk(1);
    ASSERT_EQ(a.Save(&save), IO_OK);
    save.EndChunk();

    ChunkLoader load(save.Bytes());
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    Mesh b;
    ASSERT_EQ(b.Load(&load), IO_OK);
    ASSERT_EQ(b.getNumVerts(), a.getNumVerts());
    ASSERT_EQ(b.getNumFaces(), a.getNumFaces());
    for (int i = 0; i < a.getNumVerts(); ++i) EXPECT_EQ(b.verts[i], a.verts[i]);
    EXPECT_EQ(b.faces[0].getMatID(), 3);
    EXPECT_TRUE(b.vertSel[5]);
    EXPECT_EQ(b.selLevel, DWORD(MESH_VERTEX));

    Mesh bad;
    bad.setNumVerts(3);
    bad.setNumFaces(1);
    // Three vertices allow indices 0 to 2. The 7 is saved as it is, so the load has to refuse it
    // and leave no face behind.
    bad.faces[0].setVerts(0, 1, 7);
    ChunkSaver s2;
    s2.BeginChunk(1);
    bad.Save(&s2);
    s2.EndChunk();
    ChunkLoader l2(s2.Bytes());
    l2.OpenChunk();
    Mesh back;
    EXPECT_EQ(back.Load(&l2), IO_ERROR);
    EXPECT_EQ(back.getNumFaces(), 0);
}

// A damaged selection chunk that declares 2^31 bits in a few bytes is refused before its bits
// are allocated: the load runs with 64 MB of address space to spare.
TEST_F(GeometryTest, MeshSelectionCountPastItsChunkIsRefusedWithoutAllocating) {
#ifdef TENDRAL_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve their own address space; runs in the normal build";
#endif
    ChunkSaver save;
    save.BeginChunk(1);
    save.BeginChunk(0x0160); // the mesh's selection chunk
    // This many bits need about 256 MB, four times the headroom allowed below, while the four
    // bytes that follow hold 32 of them.
    const int bits = 0x7FFFFFFF;
    ULONG written = 0;
    save.Write(&bits, 4, &written);
    save.Write("\x01\x02\x03\x04", 4, &written);
    save.EndChunk();
    save.EndChunk();
    const std::vector<uint8_t> bytes = save.Bytes();
    // The block runs in a child process, so the lowered limit does not reach the other tests. The
    // limit is the address space already in use, pages times page size, plus the headroom. The
    // child exits with 0 if the load was refused and left no vertices, 1 if not, and 2 if statm
    // could not be read.
    EXPECT_EXIT(
        {
            long pages = 0;
            FILE* f = std::fopen("/proc/self/statm", "r");
            if (!f || std::fscanf(f, "%ld", &pages) != 1) std::_Exit(2);
            std::fclose(f);
            rlimit space;
            space.rlim_cur = space.rlim_max =
                rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64 << 20);
            setrlimit(RLIMIT_AS, &space);
            ChunkLoader load(bytes);
            load.OpenChunk();
            Mesh m;
            std::_Exit(m.Load(&load) == IO_ERROR && m.getNumVerts() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GeometryTest, BuiltInObjectsAnswerTheirClassQueries) {
    struct Case {
        SClass_ID sid;
        Class_ID cid;
        int deformable, renderable, toTri;
    } cases[] = {
        {GEOMOBJECT_CLASS_ID, triObjectClassID, 1, 1, 1},
        {GEOMOBJECT_CLASS_ID, boxObjectClassID, 1, 1, 1},
        {HELPER_CLASS_ID, boneObjectClassID, 0, 0, 0},
        {GEOMOBJECT_CLASS_ID, bipedPartClassID, 1, 1, 1},
        {HELPER_CLASS_ID, dummyObjectClassID, 0, 0, 0},
        {SHAPE_CLASS_ID, splineShapeClassID, 1, 0, 0},
    };
    for (const Case& c : cases) {
        auto* ob = static_cast<Object*>(ip->CreateInstance(c.sid, c.cid));
        ASSERT_NE(ob, nullptr);
        EXPECT_EQ(ob->SuperClassID(), c.sid);
        EXPECT_EQ(ob->ClassID(), c.cid);
        EXPECT_EQ(ob->IsDeformable(), c.deformable);
        EXPECT_EQ(ob->IsRenderable(), c.renderable);
        EXPECT_EQ(ob->CanConvertToType(triObjectClassID), c.toTri);
        EXPECT_EQ(ob->Eval(0).obj, ob);
        ob->DeleteMe();
    }
    auto* biped = new BipedPart();
    // The sizes go to y, x and z in that order, centred on the origin: 2 gives y from -1 to 1, 4
    // gives x from -2 to 2.
    biped->SetSize(2, 4, 6);
    Box3 b;
    biped->GetDeformBBox(0, b);
    expectNear(b.pmin, Point3(-2.0f, -1.0f, -3.0f));
    expectNear(b.pmax, Point3(2.0f, 1.0f, 3.0f));
    biped->DeleteMe();
}

TEST_F(GeometryTest, VertexHitTestThroughTheViewport) {
    ViewExp* vp = ip->GetActiveViewport();
    GraphicsWindow* gw = vp->getGW();
    Mesh m;
    m.setNumVerts(3);
    m.setVert(0, Point3(0.0f, 0.0f, 0.0f));  // the view's centre
    m.setVert(1, Point3(50.0f, 0.0f, 0.0f)); // to the right
    m.setVert(2, Point3(0.0f, 0.0f, 50.0f)); // above
    gw->setTransform(Matrix3(1));
    Point3 s;
    ASSERT_TRUE(gw->transPoint(&m.verts[0], &s));
    EXPECT_NEAR(s.x, 320.0f, 1e-3f);
    EXPECT_NEAR(s.y, 240.0f, 1e-3f);
    Point3 right, up;
    gw->transPoint(&m.verts[1], &right);
    gw->transPoint(&m.verts[2], &up);
    EXPECT_GT(right.x, 320.0f);
    EXPECT_LT(up.y, 240.0f);

    HitRegion hr;
    // One pixel off vertex 0's (320, 240) in x and y: a click near the vertex is enough.
    IPoint2 p(321, 239);
    MakeHitRegion(hr, HITTYPE_POINT, 1, 4, &p);
    SubObjHitList hits;
    EXPECT_TRUE(m.SubObjectHitTest(gw, nullptr, &hr, SUBHIT_VERTS, hits));
    ASSERT_EQ(hits.Count(), 1);
    EXPECT_EQ(hits[0].index, 0);

    IPoint2 box[2] = {IPoint2(0, 0), IPoint2(639, 479)};
    MakeHitRegion(hr, HITTYPE_BOX, 1, 0, box);
    hits.ZeroCount();
    m.SubObjectHitTest(gw, nullptr, &hr, SUBHIT_VERTS, hits);
    EXPECT_EQ(hits.Count(), 3);
    m.vertSel.Set(1);
    hits.ZeroCount();
    // The region still covers the whole window, so the selection flag alone brings the count from
    // 3 down to 1.
    m.SubObjectHitTest(gw, nullptr, &hr, SUBHIT_VERTS | SUBHIT_SELONLY, hits);
    ASSERT_EQ(hits.Count(), 1);
    EXPECT_EQ(hits[0].index, 1);
    ip->ReleaseViewport(vp);
    EXPECT_EQ(ip->GetViewportsInUse(), 0);
}

} // namespace

// The host's triangle mesh: vertices, faces with smoothing groups, edge flags and a material
// index, texture and vertex-colour channels with their own faces, selections by level and
// display flags. The arrays are the host's public fields (plug-ins index mesh.verts[i]
// directly); they point into vectors the mesh owns and are re-pointed by every resize.
#pragma once

#include "host/hostmath.h"
#include "host/ref.h"
#include "host/tab.h"

#include <vector>

typedef unsigned short MtlID;
typedef Point3 VertColor;
typedef Point3 UVVert;

// Screen point in pixels.
class IPoint2 {
public:
    int x, y;
    IPoint2() : x(0), y(0) {}
    IPoint2(int X, int Y) : x(X), y(Y) {}
    bool operator==(const IPoint2& o) const { return x == o.x && y == o.y; }
};

class IPoint3 {
public:
    int x, y, z;
    IPoint3() : x(0), y(0), z(0) {}
    IPoint3(int X, int Y, int Z) : x(X), y(Y), z(Z) {}
};

// Face flags: the low bits say which edges are visible; the high 16 bits hold the material
// index.
constexpr DWORD EDGE_A = 1u << 0;
constexpr DWORD EDGE_B = 1u << 1;
constexpr DWORD EDGE_C = 1u << 2;
constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;
constexpr DWORD FACE_HIDDEN = 1u << 3;
constexpr int FACE_MATID_SHIFT = 16;
constexpr DWORD FACE_MATID_MASK = 0xFFFF;

class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    DWORD flags = 0;
    void setVerts(int a, int b, int c) { v[0] = DWORD(a), v[1] = DWORD(b), v[2] = DWORD(c); }
    void setVerts(const int* vrt) { setVerts(vrt[0], vrt[1], vrt[2]); }
    DWORD getVert(int i) const { return v[i]; }
    DWORD* getAllVerts() { return v; }
    void setSmGroup(DWORD g) { smGroup = g; }
    DWORD getSmGroup() const { return smGroup; }
    MtlID getMatID() const { return MtlID((flags >> FACE_MATID_SHIFT) & FACE_MATID_MASK); }
    void setMatID(MtlID id) {
        flags = (flags & ~(FACE_MATID_MASK << FACE_MATID_SHIFT)) | (DWORD(id) << FACE_MATID_SHIFT);
    }
    void setEdgeVis(int edge, int visFlag) {
        if (visFlag)
            flags |= (EDGE_A << edge);
        else
            flags &= ~(EDGE_A << edge);
    }
    void setEdgeVisFlags(int va, int vb, int vc) {
        setEdgeVis(0, va), setEdgeVis(1, vb), setEdgeVis(2, vc);
    }
    int getEdgeVis(int edge) const { return (flags >> edge) & 1; }
    void Hide() { flags |= FACE_HIDDEN; }
    void Show() { flags &= ~FACE_HIDDEN; }
    BOOL Hidden() const { return (flags & FACE_HIDDEN) != 0; }
};

// The vertices of a face in a texture or vertex-colour channel.
class TVFace {
public:
    DWORD t[3] = {0, 0, 0};
    TVFace() = default;
    TVFace(DWORD a, DWORD b, DWORD c) { t[0] = a, t[1] = b, t[2] = c; }
    void setTVerts(int a, int b, int c) { t[0] = DWORD(a), t[1] = DWORD(b), t[2] = DWORD(c); }
    DWORD getTVert(int i) const { return t[i]; }
};

// Selection levels (Mesh::selLevel).
constexpr DWORD MESH_OBJECT = 1u << 0;
constexpr DWORD MESH_VERTEX = 1u << 1;
constexpr DWORD MESH_FACE = 1u << 2;
constexpr DWORD MESH_EDGE = 1u << 3;

// Display flags (SetDispFlag ...).
constexpr DWORD DISP_VERTTICKS = 1u << 0;
constexpr DWORD DISP_SELVERTS = 1u << 10;
constexpr DWORD DISP_SELFACES = 1u << 11;
constexpr DWORD DISP_SELEDGES = 1u << 12;
constexpr DWORD DISP_SELPOLYS = 1u << 13;

// Sub-object hit-test flags (Mesh::SubObjectHitTest).
constexpr DWORD SUBHIT_SELONLY = 1u << 0;
constexpr DWORD SUBHIT_UNSELONLY = 1u << 2;
constexpr DWORD SUBHIT_ABORTONHIT = 1u << 3;
constexpr DWORD SUBHIT_SELSOLID = 1u << 4;
constexpr DWORD SUBHIT_VERTS = 1u << 24;
constexpr DWORD SUBHIT_FACES = 1u << 25;
constexpr DWORD SUBHIT_EDGES = 1u << 26;
constexpr DWORD SUBHIT_TYPEMASK = SUBHIT_VERTS | SUBHIT_FACES | SUBHIT_EDGES;

// One sub-object hit: the hit distance in pixels and the vertex, face or edge index.
class MeshSubHitRec {
public:
    DWORD dist;
    int index;
    DWORD flags;
    MeshSubHitRec(DWORD d, int i, DWORD f = 0) : dist(d), index(i), flags(f) {}
};
typedef Tab<MeshSubHitRec> SubObjHitList;

class GraphicsWindow;
class HitRegion;
class Material;

class Mesh {
public:
    // The host's public fields. Counts are the sizes of the arrays behind the pointers;
    // change them only through the setNum... calls.
    int numVerts = 0;
    int numFaces = 0;
    int numTVerts = 0;
    int numCVerts = 0;
    Point3* verts = nullptr;
    Face* faces = nullptr;
    UVVert* tVerts = nullptr;
    TVFace* tvFace = nullptr;
    VertColor* vertCol = nullptr;
    TVFace* vcFace = nullptr; // one per face when vertex colours are present
    BitArray vertSel;         // numVerts bits
    BitArray faceSel;         // numFaces bits
    BitArray edgeSel;         // 3 x numFaces bits
    DWORD selLevel = MESH_OBJECT;

    Mesh() = default;
    Mesh(const Mesh& from);
    Mesh& operator=(const Mesh& from);
    ~Mesh() = default;

    // Resizes; keep retains the first entries, new entries are zero (new faces have all edges
    // visible). Selections follow the sizes. Return TRUE (allocation failure throws nowhere:
    // it ends the process, as it does for every host container).
    BOOL setNumVerts(int ct, BOOL keep = FALSE, BOOL synchSel = TRUE);
    BOOL setNumFaces(int ct, BOOL keep = FALSE, BOOL synchSel = TRUE);
    BOOL setNumTVerts(int ct, BOOL keep = FALSE);
    BOOL setNumTVFaces(int ct, BOOL keep = FALSE, int oldCt = 0);
    BOOL setNumVertCol(int ct, BOOL keep = FALSE);
    BOOL setNumVCFaces(int ct, BOOL keep = FALSE, int oldCt = 0);
    int getNumVerts() const { return numVerts; }
    int getNumFaces() const { return numFaces; }
    int getNumTVerts() const { return numTVerts; }
    int getNumVertCol() const { return numCVerts; }
    int getNumVCFaces() const { return int(vcFaceStore.size()); }
    int getNumTVFaces() const { return int(tvFaceStore.size()); }

    void setVert(int i, const Point3& p) { verts[i] = p; }
    void setVert(int i, float x, float y, float z) { verts[i] = Point3(x, y, z); }
    Point3& getVert(int i) { return verts[i]; }
    const Point3& getVert(int i) const { return verts[i]; }
    Point3* getVertPtr(int i) { return verts + i; }
    void setTVert(int i, const UVVert& p) { tVerts[i] = p; }

    // Copies the channels named by the mask (TOPO_CHANNEL: faces with their flags, smoothing
    // groups and material indices; GEOM_CHANNEL: vertices; TEXMAP_CHANNEL: texture vertices
    // and faces; MTL_CHANNEL: the faces' material indices when the face counts agree;
    // SELECT_CHANNEL: the three selections; SUBSEL_TYPE_CHANNEL: selLevel;
    // DISP_ATTRIB_CHANNEL: display flags; VERTCOLOR_CHANNEL: vertex colours and their faces).
    // Other bits are ignored.
    void DeepCopy(const Mesh* amesh, DWORD channels);
    void FreeAll();

    // Bounding box of the vertices, multiplied by tm when given; empty for no vertices.
    Box3 getBoundingBox(Matrix3* tm = nullptr) const;
    void buildBoundingBox() { bdgBox = getBoundingBox(); }
    Box3 bdgBox;

    // Unit face normal (zero for a degenerate face), and vertex normals as the normalised sum
    // of the normals of the faces around each vertex.
    Point3 FaceNormal(int fi, BOOL nrmlize = TRUE) const;
    void buildNormals();
    Point3& getNormal(int i) { return normals[size_t(i)]; }
    int numNormals() const { return int(normals.size()); }
    Point3& getFaceNormal(int i) { return faceNormals[size_t(i)]; }

    void InvalidateGeomCache() { normals.clear(), faceNormals.clear(); }
    void InvalidateTopologyCache() { InvalidateGeomCache(); }

    void SetDispFlag(DWORD f) { dispFlags |= f; }
    DWORD GetDispFlag(DWORD f) const { return dispFlags & f; }
    void ClearDispFlag(DWORD f) { dispFlags &= ~f; }

    // Vertex (SUBHIT_VERTS) or face (SUBHIT_FACES) hit test through the window's current
    // transform and hit region; each hit is appended to hitList. TRUE when anything was hit.
    BOOL SubObjectHitTest(GraphicsWindow* gw, Material* ma, HitRegion* hr, DWORD flags,
                          SubObjHitList& hitList, int numMat = 1);

    IOResult Save(ISave* isave);
    IOResult Load(ILoad* iload);

private:
    void repoint();
    std::vector<Point3> vertStore;
    std::vector<Face> faceStore;
    std::vector<UVVert> tVertStore;
    std::vector<TVFace> tvFaceStore;
    std::vector<VertColor> vertColStore;
    std::vector<TVFace> vcFaceStore;
    std::vector<Point3> normals;
    std::vector<Point3> faceNormals;
    DWORD dispFlags = 0;
};

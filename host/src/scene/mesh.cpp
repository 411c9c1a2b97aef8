// The triangle mesh: arrays behind the host's public fields, channel copies, bounds, normals,
// sub-object hit testing and the stored form.
#include "host/mesh.h"
#include "host/interface.h"

#include <algorithm>
#include <cmath>

namespace {

// Chunk IDs of the stored mesh.
constexpr USHORT MESH_VERTS_CHUNK = 0x0100;
constexpr USHORT MESH_FACES_CHUNK = 0x0110;
constexpr USHORT MESH_TVERTS_CHUNK = 0x0120;
constexpr USHORT MESH_TVFACES_CHUNK = 0x0130;
constexpr USHORT MESH_CVERTS_CHUNK = 0x0140;
constexpr USHORT MESH_VCFACES_CHUNK = 0x0150;
constexpr USHORT MESH_VSEL_CHUNK = 0x0160;
constexpr USHORT MESH_FLAGS_CHUNK = 0x0170;

// A negative count is taken as zero. With keep, the elements that still fit stay and any added
// ones are T(); without it the whole array is reset to T().
template <class T> void resizeStore(std::vector<T>& v, int ct, BOOL keep) {
    size_t n = ct > 0 ? size_t(ct) : 0;
    if (!keep) v.clear();
    v.resize(n, T());
}

// A short write counts as a failure. The early return for zero bytes means the data pointer of an
// empty vector, which may be null, never reaches Write.
IOResult writeBytes(ISave* s, const void* p, size_t n) {
    ULONG nw = 0;
    if (n == 0) return IO_OK;
    IOResult r = s->Write(p, ULONG(n), &nw);
    return r == IO_OK && nw == n ? IO_OK : IO_ERROR;
}

IOResult readBytes(ILoad* l, void* p, size_t n) {
    ULONG nr = 0;
    if (n == 0) return IO_OK;
    IOResult r = l->Read(p, ULONG(n), &nr);
    return r == IO_OK && nr == n ? IO_OK : IO_ERROR;
}

// The chunk holds a 4-byte count followed by the elements as raw memory, so the layout of T is
// part of the stored form. EndChunk runs even after a failed write, which keeps the chunks paired.
template <class T> IOResult writeArray(ISave* s, USHORT id, const std::vector<T>& v) {
    s->BeginChunk(id);
    int n = int(v.size());
    IOResult r = writeBytes(s, &n, 4);
    if (r == IO_OK) r = writeBytes(s, v.data(), v.size() * sizeof(T));
    s->EndChunk();
    return r;
}

// The caller has already opened the chunk. The old contents of v are replaced only once the count
// has passed its checks.
template <class T> IOResult readArray(ILoad* l, std::vector<T>& v) {
    int n = 0;
    if (readBytes(l, &n, 4) != IO_OK || n < 0) return IO_ERROR;
    // A damaged count is refused here, before assign would try to allocate memory for it.
    if (size_t(n) * sizeof(T) > l->CurChunkLength()) return IO_ERROR;
    v.assign(size_t(n), T());
    return readBytes(l, v.data(), v.size() * sizeof(T));
}

// Bits are packed eight to a byte, lowest bit first, after a 4-byte count. Ten bits take two
// bytes, with bit 9 stored as bit 1 of the second byte and the rest of that byte zero. No chunk is
// opened here, so several arrays can follow one another inside one chunk.
IOResult writeBits(ISave* s, const BitArray& b) {
    int n = b.GetSize();
    IOResult r = writeBytes(s, &n, 4);
    for (int i = 0; i < n && r == IO_OK; i += 8) {
        BYTE byte = 0;
        for (int k = 0; k < 8 && i + k < n; ++k)
            if (b[i + k]) byte |= BYTE(1u << k);
        r = writeBytes(s, &byte, 1);
    }
    return r;
}

// Takes exactly the bytes writeBits produced for one array, which leaves the stream at the start
// of the next array in the same chunk.
IOResult readBits(ILoad* l, BitArray& b) {
    int n = 0;
    if (readBytes(l, &n, 4) != IO_OK || n < 0) return IO_ERROR;
    // A count the chunk cannot hold would have its bits allocated before the read fails.
    if ((size_t(n) + 7) / 8 > l->CurChunkLength()) return IO_ERROR;
    b.SetSize(n);
    // The loop below only sets bits, so they must all start cleared.
    b.ClearAll();
    for (int i = 0; i < n; i += 8) {
        BYTE byte = 0;
        if (readBytes(l, &byte, 1) != IO_OK) return IO_ERROR;
        for (int k = 0; k < 8 && i + k < n; ++k)
            if (byte & (1u << k)) b.Set(i + k);
    }
    return IO_OK;
}

} // namespace

// Assignment does the work because a plain member-wise copy would leave the public pointers aimed
// at the arrays of the source mesh.
Mesh::Mesh(const Mesh& from) {
    *this = from;
}

Mesh& Mesh::operator=(const Mesh& from) {
    if (this == &from) return *this;
    vertStore = from.vertStore;
    faceStore = from.faceStore;
    tVertStore = from.tVertStore;
    tvFaceStore = from.tvFaceStore;
    vertColStore = from.vertColStore;
    vcFaceStore = from.vcFaceStore;
    normals = from.normals;
    faceNormals = from.faceNormals;
    vertSel = from.vertSel;
    faceSel = from.faceSel;
    edgeSel = from.edgeSel;
    selLevel = from.selLevel;
    dispFlags = from.dispFlags;
    bdgBox = from.bdgBox;
    // The vectors now own their own memory, but the public pointers still refer to what they held
    // before the copy.
    repoint();
    return *this;
}

// Derives the public counts and pointers from the vectors, which are the real owners. It must run
// after anything that can resize or reallocate a vector, or the public pointers would dangle. An
// empty vector gives a null pointer.
void Mesh::repoint() {
    numVerts = int(vertStore.size());
    numFaces = int(faceStore.size());
    numTVerts = int(tVertStore.size());
    numCVerts = int(vertColStore.size());
    verts = vertStore.empty() ? nullptr : vertStore.data();
    faces = faceStore.empty() ? nullptr : faceStore.data();
    tVerts = tVertStore.empty() ? nullptr : tVertStore.data();
    tvFace = tvFaceStore.empty() ? nullptr : tvFaceStore.data();
    vertCol = vertColStore.empty() ? nullptr : vertColStore.data();
    vcFace = vcFaceStore.empty() ? nullptr : vcFaceStore.data();
}

// Only the vertices, and with synchSel their selection, change size. Faces are not adjusted, so
// after shrinking they can name vertices that are gone until the caller rewrites them.
BOOL Mesh::setNumVerts(int ct, BOOL keep, BOOL synchSel) {
    resizeStore(vertStore, ct, keep);
    if (synchSel) vertSel.SetSize(int(vertStore.size()), keep);
    InvalidateGeomCache();
    repoint();
    return TRUE;
}

BOOL Mesh::setNumFaces(int ct, BOOL keep, BOOL synchSel) {
    // Index of the first face that needs its flags set: growing from 4 to 6 with keep touches
    // faces 4 and 5 only, while without keep every face was reset and the loop starts at 0. When
    // shrinking it does not run at all.
    size_t old = keep ? faceStore.size() : 0;
    resizeStore(faceStore, ct, keep);
    for (size_t i = old; i < faceStore.size(); ++i) faceStore[i].flags = EDGE_ALL;
    if (synchSel) {
        faceSel.SetSize(int(faceStore.size()), keep);
        // The edge selection has three bits per face, so 4 faces need 12.
        edgeSel.SetSize(int(faceStore.size()) * 3, keep);
    }
    InvalidateTopologyCache();
    repoint();
    return TRUE;
}

BOOL Mesh::setNumTVerts(int ct, BOOL keep) {
    resizeStore(tVertStore, ct, keep);
    repoint();
    return TRUE;
}

// The last argument is ignored, and the count is not tied to numFaces here; keeping the two in
// step is up to the caller.
BOOL Mesh::setNumTVFaces(int ct, BOOL keep, int) {
    resizeStore(tvFaceStore, ct, keep);
    repoint();
    return TRUE;
}

BOOL Mesh::setNumVertCol(int ct, BOOL keep) {
    resizeStore(vertColStore, ct, keep);
    repoint();
    return TRUE;
}

BOOL Mesh::setNumVCFaces(int ct, BOOL keep, int) {
    resizeStore(vcFaceStore, ct, keep);
    repoint();
    return TRUE;
}

// Replaces just the channels named in the mask and leaves the others as they were. Faces copied
// without their vertices therefore refer to whatever vertices this mesh already has. A null source
// or the mesh itself is a no-op.
void Mesh::DeepCopy(const Mesh* amesh, DWORD channels) {
    if (!amesh || amesh == this) return;
    if (channels & TOPO_CHANNEL) {
        faceStore = amesh->faceStore;
        InvalidateTopologyCache();
    }
    if (channels & GEOM_CHANNEL) {
        vertStore = amesh->vertStore;
        InvalidateGeomCache();
    }
    if (channels & TEXMAP_CHANNEL) {
        tVertStore = amesh->tVertStore;
        tvFaceStore = amesh->tvFaceStore;
    }
    // Material IDs live inside the faces, so a topology copy has already brought them. Without one
    // they are copied face by face, which has a meaning only when both meshes have the same number
    // of faces; otherwise the IDs stay unchanged.
    if ((channels & MTL_CHANNEL) && !(channels & TOPO_CHANNEL) &&
        faceStore.size() == amesh->faceStore.size()) {
        for (size_t i = 0; i < faceStore.size(); ++i)
            faceStore[i].setMatID(amesh->faceStore[i].getMatID());
    }
    if (channels & SELECT_CHANNEL) {
        vertSel = amesh->vertSel;
        faceSel = amesh->faceSel;
        edgeSel = amesh->edgeSel;
    }
    if (channels & SUBSEL_TYPE_CHANNEL) selLevel = amesh->selLevel;
    if (channels & DISP_ATTRIB_CHANNEL) dispFlags = amesh->dispFlags;
    if (channels & VERTCOLOR_CHANNEL) {
        vertColStore = amesh->vertColStore;
        vcFaceStore = amesh->vcFaceStore;
    }
    // Selections follow the sizes of whatever was copied.
    if (vertSel.GetSize() != int(vertStore.size())) vertSel.SetSize(int(vertStore.size()), TRUE);
    // Taking over 12 faces without their selection, for instance, leaves faceSel at the old size;
    // it becomes 12 bits and edgeSel 36, with the existing bits kept.
    if (faceSel.GetSize() != int(faceStore.size())) faceSel.SetSize(int(faceStore.size()), TRUE);
    if (edgeSel.GetSize() != int(faceStore.size()) * 3)
        edgeSel.SetSize(int(faceStore.size()) * 3, TRUE);
    repoint();
}

// Empties the geometry, the normals and the selections; selLevel and dispFlags keep their values.
void Mesh::FreeAll() {
    vertStore.clear(), faceStore.clear(), tVertStore.clear(), tvFaceStore.clear();
    vertColStore.clear(), vcFaceStore.clear(), normals.clear(), faceNormals.clear();
    vertSel.SetSize(0), faceSel.SetSize(0), edgeSel.SetSize(0);
    bdgBox.Init();
    repoint();
}

// Computed from the vertices at each call, without using bdgBox. Each point is transformed before
// it is added, which gives a tighter box under rotation than transforming the corners of a
// finished box.
Box3 Mesh::getBoundingBox(Matrix3* tm) const {
    Box3 box;
    for (const Point3& p : vertStore) box += tm ? p * (*tm) : p;
    return box;
}

// The cross product of the two edges leaving the first corner, so the winding decides the
// direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Without nrmlize its length is twice the area
// of the triangle. Neither fi nor the vertex indices are checked here.
Point3 Mesh::FaceNormal(int fi, BOOL nrmlize) const {
    const Face& f = faceStore[size_t(fi)];
    const Point3& a = vertStore[f.v[0]];
    Point3 n = (vertStore[f.v[1]] - a) ^ (vertStore[f.v[2]] - a);
    return nrmlize ? n.Normalize() : n;
}

// A vertex normal is the normalized sum of the unit normals of the faces around it, so a large
// face weighs no more than a small one.
void Mesh::buildNormals() {
    normals.assign(vertStore.size(), Point3());
    faceNormals.assign(faceStore.size(), Point3());
    for (size_t f = 0; f < faceStore.size(); ++f) {
        const Face& face = faceStore[f];
        // FaceNormal does not check its indices, so a face naming a missing vertex is passed over
        // and keeps a zero face normal.
        if (face.v[0] >= vertStore.size() || face.v[1] >= vertStore.size() ||
            face.v[2] >= vertStore.size())
            continue;
        Point3 n = FaceNormal(int(f), TRUE);
        faceNormals[f] = n;
        for (DWORD v : face.v) normals[v] += n;
    }
    for (Point3& n : normals) n = n.Normalize();
}

// Appends a record for each hit and returns whether there was one. When both vertices and faces
// are asked for, only vertices are tested.
BOOL Mesh::SubObjectHitTest(GraphicsWindow* gw, Material*, HitRegion* hr, DWORD flags,
                            SubObjHitList& hitList, int) {
    if (!gw || !hr) return FALSE;
    gw->setHitRegion(hr);
    BOOL any = FALSE;
    // An index beyond the end of the selection array counts as unselected, since the array may be
    // shorter than the mesh when a resize did not synchronize it.
    auto selectable = [&](const BitArray& sel, int i) {
        bool s = i < sel.GetSize() && sel[i];
        if ((flags & SUBHIT_SELONLY) && !s) return false;
        if ((flags & SUBHIT_UNSELONLY) && s) return false;
        return true;
    };
    if (flags & SUBHIT_VERTS) {
        for (int i = 0; i < numVerts; ++i) {
            if (!selectable(vertSel, i)) continue;
            Point3 sp;
            if (!gw->transPoint(&vertStore[size_t(i)], &sp)) continue;
            DWORD dist;
            if (gw->HitPoint(sp, dist)) {
                hitList.Append(MeshSubHitRec(dist, i));
                any = TRUE;
                // This stops at the first hit in index order, which need not be the nearest one.
                if (flags & SUBHIT_ABORTONHIT) return TRUE;
            }
        }
    } else if (flags & SUBHIT_FACES) {
        // A face is hit when the hit point lies inside its projected triangle, or, for a box
        // or circle region, when one of its corners does.
        for (int f = 0; f < numFaces; ++f) {
            if (!selectable(faceSel, f)) continue;
            Point3 s[3];
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                DWORD v = faceStore[size_t(f)].v[k];
                if (v >= vertStore.size() || !gw->transPoint(&vertStore[v], &s[k])) ok = false;
            }
            if (!ok) continue;
            DWORD dist = 0;
            bool hit = false;
            if (hr->type == POINT_RGN) {
                float px = float(hr->pt.x), py = float(hr->pt.y);
                // The sign tells on which side of the line from a to b the hit point lies.
                auto edge = [&](const Point3& a, const Point3& b) {
                    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
                };
                float e0 = edge(s[0], s[1]), e1 = edge(s[1], s[2]), e2 = edge(s[2], s[0]);
                // A face seen edge-on covers nothing (every point of its line would pass).
                bool flat = std::abs((s[1].x - s[0].x) * (s[2].y - s[0].y) -
                                     (s[1].y - s[0].y) * (s[2].x - s[0].x)) < 1e-6f;
                // The point is inside when it lies on the same side of all three edges. Either
                // sign will do, because the projected winding depends on which side of the face is
                // seen. For (0,0), (4,0), (0,4) the point (1,1) gives 4, 8 and 4, a hit; (5,1)
                // gives -8 for the second edge but 4 for the first, a miss. Zero is accepted, so a
                // point on an edge counts.
                hit = !flat && ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0));
            } else {
                // Once a corner has hit, the remaining ones are not tested, so dist comes from the
                // first corner that hit.
                for (auto& p : s) hit = hit || gw->HitPoint(p, dist);
            }
            if (hit) {
                hitList.Append(MeshSubHitRec(dist, f));
                any = TRUE;
                if (flags & SUBHIT_ABORTONHIT) return TRUE;
            }
        }
    }
    return any;
}

// Vertices and faces are written even when empty, the texture and color arrays only when they hold
// something. Normals and the bounding box are not stored.
IOResult Mesh::Save(ISave* isave) {
    IOResult r = writeArray(isave, MESH_VERTS_CHUNK, vertStore);
    if (r == IO_OK) r = writeArray(isave, MESH_FACES_CHUNK, faceStore);
    if (r == IO_OK && !tVertStore.empty()) r = writeArray(isave, MESH_TVERTS_CHUNK, tVertStore);
    if (r == IO_OK && !tvFaceStore.empty()) r = writeArray(isave, MESH_TVFACES_CHUNK, tvFaceStore);
    if (r == IO_OK && !vertColStore.empty()) r = writeArray(isave, MESH_CVERTS_CHUNK, vertColStore);
    if (r == IO_OK && !vcFaceStore.empty()) r = writeArray(isave, MESH_VCFACES_CHUNK, vcFaceStore);
    if (r == IO_OK) {
        isave->BeginChunk(MESH_VSEL_CHUNK);
        // The three selections share one chunk without any marks between them, so Load must read
        // them in this same order.
        r = writeBits(isave, vertSel);
        if (r == IO_OK) r = writeBits(isave, faceSel);
        if (r == IO_OK) r = writeBits(isave, edgeSel);
        isave->EndChunk();
    }
    if (r == IO_OK) {
        isave->BeginChunk(MESH_FLAGS_CHUNK);
        DWORD f[2] = {selLevel, dispFlags};
        r = writeBytes(isave, f, sizeof f);
        isave->EndChunk();
    }
    return r;
}

// Replaces the whole content of the mesh. On failure the arrays are left empty rather than half
// filled.
IOResult Mesh::Load(ILoad* iload) {
    FreeAll();
    IOResult r;
    // r carries both the state of the stream and the result of reading a chunk; an end of data
    // leaves the loop without being an error.
    while ((r = iload->OpenChunk()) == IO_OK) {
        switch (iload->CurChunkID()) {
        case MESH_VERTS_CHUNK:
            r = readArray(iload, vertStore);
            break;
        case MESH_FACES_CHUNK:
            r = readArray(iload, faceStore);
            break;
        case MESH_TVERTS_CHUNK:
            r = readArray(iload, tVertStore);
            break;
        case MESH_TVFACES_CHUNK:
            r = readArray(iload, tvFaceStore);
            break;
        case MESH_CVERTS_CHUNK:
            r = readArray(iload, vertColStore);
            break;
        case MESH_VCFACES_CHUNK:
            r = readArray(iload, vcFaceStore);
            break;
        case MESH_VSEL_CHUNK:
            r = readBits(iload, vertSel);
            if (r == IO_OK) r = readBits(iload, faceSel);
            if (r == IO_OK) r = readBits(iload, edgeSel);
            break;
        case MESH_FLAGS_CHUNK: {
            DWORD f[2];
            r = readBytes(iload, f, sizeof f);
            if (r == IO_OK) selLevel = f[0], dispFlags = f[1];
            break;
        }
        // An unknown chunk leaves r at IO_OK, so it is closed and passed over.
        default:
            break;
        }
        iload->CloseChunk();
        if (r != IO_OK) {
            FreeAll();
            return IO_ERROR;
        }
    }
    if (r == IO_ERROR) {
        FreeAll();
        return IO_ERROR;
    }
    // Faces that name vertices the mesh does not have would be read out of bounds later.
    for (const Face& f : faceStore)
        for (DWORD v : f.v)
            if (v >= vertStore.size()) {
                // This check has to wait until the loop is done, because the face chunk may come
                // before the vertex chunk.
                FreeAll();
                return IO_ERROR;
            }
    // The selection chunk may be absent or carry other counts than the arrays, so the sizes are
    // brought into line here.
    if (vertSel.GetSize() != int(vertStore.size())) vertSel.SetSize(int(vertStore.size()), TRUE);
    if (faceSel.GetSize() != int(faceStore.size())) faceSel.SetSize(int(faceStore.size()), TRUE);
    if (edgeSel.GetSize() != int(faceStore.size()) * 3)
        edgeSel.SetSize(int(faceStore.size()) * 3, TRUE);
    // Until this point the public fields still show the empty mesh that FreeAll left, since the
    // chunks were read straight into the vectors.
    repoint();
    return IO_OK;
}

// The stored form of the skin data inside the modifier's scene chunk, written and read field
// by field, little-endian. Arrays whose length comes from the stream are read in pieces, each
// piece allocated only once the previous one arrived, so a damaged count cannot make the
// reader claim more memory than the stream holds.
#include "engine/skindata.h"

#include <algorithm>
#include <bit>
#include <new>

static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

namespace {

constexpr size_t READ_PIECE = 1 << 16; // bytes read per piece of a long array

IOResult writeBytes(ISave* s, const void* p, size_t n) {
    ULONG written = 0;
    IOResult r = s->Write(p, ULONG(n), &written);
    if (r != IO_OK) return r;
    return written == n ? IO_OK : IO_ERROR;
}

template <class T> IOResult writeValue(ISave* s, const T& v) {
    return writeBytes(s, &v, sizeof v);
}

IOResult writeMatrix(ISave* s, const Matrix3& m) {
    IOResult r = writeBytes(s, m.GetAddr(), 12 * sizeof(float));
    if (r != IO_OK) return r;
    return writeValue<uint32_t>(s, m.GetIdentFlags());
}

IOResult writeAffine(ISave* s, const Affine34& a) {
    return writeBytes(s, a.m, sizeof a.m);
}

IOResult writePoint(ISave* s, const Point3& p) {
    float v[3] = {p.x, p.y, p.z};
    return writeBytes(s, v, sizeof v);
}

IOResult readBytes(ILoad* l, void* p, size_t n) {
    ULONG got = 0;
    IOResult r = l->Read(p, ULONG(n), &got);
    if (r != IO_OK) return r;
    return got == n ? IO_OK : IO_ERROR;
}

template <class T> IOResult readValue(ILoad* l, T& v) {
    return readBytes(l, &v, sizeof v);
}

IOResult readMatrix(ILoad* l, Matrix3& m) {
    float rows[4][3];
    uint32_t flags = 0;
    IOResult r = readBytes(l, rows, sizeof rows);
    if (r != IO_OK) return r;
    if ((r = readValue(l, flags)) != IO_OK) return r;
    m = Matrix3(rows);
    m.SetIdentFlags(flags); // exactly as stored
    return IO_OK;
}

IOResult readAffine(ILoad* l, Affine34& a) {
    return readBytes(l, a.m, sizeof a.m);
}

IOResult readPoint(ILoad* l, Point3& p) {
    float v[3];
    IOResult r = readBytes(l, v, sizeof v);
    if (r == IO_OK) p = Point3(v[0], v[1], v[2]);
    return r;
}

// Appends `count` elements read from the stream to `out`, piece by piece.
template <class T> IOResult readArray(ILoad* l, std::vector<T>& out, size_t count) {
    const size_t piece = std::max<size_t>(1, READ_PIECE / sizeof(T));
    size_t done = 0;
    while (done < count) {
        size_t n = std::min(piece, count - done);
        size_t at = out.size();
        try {
            out.resize(at + n);
        } catch (const std::bad_alloc&) {
            return IO_ERROR;
        }
        IOResult r = readBytes(l, out.data() + at, n * sizeof(T));
        if (r != IO_OK) {
            out.resize(at);
            return r;
        }
        done += n;
    }
    return IO_OK;
}

} // namespace

IOResult saveBoneRecord(const BoneRecord& b, ISave* s) {
    IOResult r;
    if ((r = writeValue<int32_t>(s, BONE_RECORD_FORMAT)) != IO_OK) return r;
    if ((r = writeValue<uint32_t>(s, b.flags)) != IO_OK) return r;
    if ((r = writeValue<int32_t>(s, b.kind)) != IO_OK) return r;
    if ((r = writeValue<uint32_t>(s, b.savedColor)) != IO_OK) return r;
    if ((r = writeValue<float>(s, b.falloff)) != IO_OK) return r;
    if ((r = writeValue<float>(s, b.falloffDistance)) != IO_OK) return r;
    if ((r = writeValue<float>(s, b.strength)) != IO_OK) return r;
    if ((r = writeAffine(s, b.bindFrame)) != IO_OK) return r;
    if ((r = writePoint(s, b.bindHalfSize)) != IO_OK) return r;
    if ((r = writeMatrix(s, b.boneBindTM)) != IO_OK) return r;
    if ((r = writeValue<int32_t>(s, b.vertexStateCount())) != IO_OK) return r;
    if (!b.vertexStates.empty())
        if ((r = writeBytes(s, b.vertexStates.data(), b.vertexStates.size())) != IO_OK) return r;
    return IO_OK;
}

IOResult saveSkinData(const SkinData& d, ISave* s) {
    IOResult r;
    if ((r = writeValue<int32_t>(s, SKIN_DATA_FORMAT)) != IO_OK) return r;
    if ((r = writeValue<int32_t>(s, d.boneCount())) != IO_OK) return r;
    for (const auto& b : d.bones) {
        // An empty entry is stored as a default record so that the bone count stays right.
        static const BoneRecord empty;
        if ((r = saveBoneRecord(b ? *b : empty, s)) != IO_OK) return r;
    }
    if ((r = writeValue<int32_t>(s, d.vertexCount())) != IO_OK) return r;
    if (d.vertexCount() > 0)
        if ((r = writeBytes(s, d.bindPositions.data(), d.bindPositions.size() * sizeof(Point3))) !=
            IO_OK)
            return r;
    if ((r = writeValue<int32_t>(s, d.bindTime)) != IO_OK) return r;
    if ((r = writeMatrix(s, d.bindObjectTM)) != IO_OK) return r;
    return writeMatrix(s, d.bindNodeTM);
}

IOResult loadBoneRecord(BoneRecord& b, ILoad* l) {
    IOResult r;
    int32_t first = 0;
    if ((r = readValue(l, first)) != IO_OK) return r;
    bool format = first >= BONE_RECORD_FORMAT;
    if (format) {
        if ((r = readValue(l, b.flags)) != IO_OK) return r;
    } else {
        b.flags = uint32_t(first);
    }
    if ((r = readValue(l, b.kind)) != IO_OK) return r;
    if ((r = readValue(l, b.savedColor)) != IO_OK) return r;
    if ((r = readValue(l, b.falloff)) != IO_OK) return r;
    if ((r = readValue(l, b.falloffDistance)) != IO_OK) return r;
    if ((r = readValue(l, b.strength)) != IO_OK) return r;
    if ((r = readAffine(l, b.bindFrame)) != IO_OK) return r;
    if ((r = readPoint(l, b.bindHalfSize)) != IO_OK) return r;
    // Until the next evaluation the bone stands where it was bound.
    b.currentFrame = b.bindFrame;
    b.currentHalfSize = b.bindHalfSize;
    if (format)
        if ((r = readMatrix(l, b.boneBindTM)) != IO_OK) return r;
    int32_t count = 0;
    if ((r = readValue(l, count)) != IO_OK) return r;
    b.vertexStates = {};
    if (count > 0)
        if ((r = readArray(l, b.vertexStates, size_t(count))) != IO_OK) return r;
    return IO_OK;
}

IOResult loadSkinData(SkinData& d, ILoad* l) {
    IOResult r;
    int32_t first = 0;
    if ((r = readValue(l, first)) != IO_OK) return r;
    bool format = first >= SKIN_DATA_FORMAT;
    int32_t boneCount = first;
    if (format)
        if ((r = readValue(l, boneCount)) != IO_OK) return r;
    d.bones.clear();
    for (int32_t i = 0; i < boneCount; ++i) {
        try {
            d.bones.push_back(std::make_unique<BoneRecord>());
        } catch (const std::bad_alloc&) {
            return IO_ERROR;
        }
        if ((r = loadBoneRecord(*d.bones.back(), l)) != IO_OK) return r;
    }
    int32_t vertexCount = 0;
    if ((r = readValue(l, vertexCount)) != IO_OK) return r;
    d.resizeVertices(0);
    if (vertexCount > 0) {
        if ((r = readArray(l, d.bindPositions, size_t(vertexCount))) != IO_OK) return r;
        try {
            d.stackPositions.resize(d.bindPositions.size());
        } catch (const std::bad_alloc&) {
            d.resizeVertices(0);
            return IO_ERROR;
        }
    }
    if ((r = readValue(l, d.bindTime)) != IO_OK) return r;
    if (format) {
        if ((r = readMatrix(l, d.bindObjectTM)) != IO_OK) return r;
        if ((r = readMatrix(l, d.bindNodeTM)) != IO_OK) return r;
    }
    if (d.isBound(0, 0) && !d.rebuildBoxMatrices(true, false)) return IO_ERROR;
    return IO_OK;
}

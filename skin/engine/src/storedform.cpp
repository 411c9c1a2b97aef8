// The stored form of the skin data, written and read field by field, little-endian, through the
// caller's writer and reader.
#include "engine/storedform.h"

#include <algorithm>
#include <bit>
#include <new>

namespace engine {

// Saves and restores bones and skin data as the raw bytes of their fields. The stream does not
// name its fields, so a reader and its writer must go through them in the same order. A leading
// format number tells the fuller layout from one that begins directly with the flags or the bone
// count and lacks some matrices. A failed read returns false at once and can leave the target
// partly filled. Current boxes and bind box matrices are not stored; they are set again after
// reading.
static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

namespace {

constexpr size_t READ_PIECE = 1 << 16; // bytes read per piece of a long array

template <class T> bool writeValue(StoredWriter& s, const T& v) {
    return s.write(&v, sizeof v);
}

// Twelve floats, then the flags word.
bool writeMatrix(StoredWriter& s, const Matrix4x3& m) {
    return s.write(m.m, sizeof m.m) && writeValue<uint32_t>(s, m.flags);
}

bool writeAffine(StoredWriter& s, const Affine3x4& a) {
    return s.write(a.m, sizeof a.m);
}

bool writePoint(StoredWriter& s, const Vec3f& p) {
    // The copy makes the stored point exactly three floats, independent of how Vec3f is laid out.
    float v[3] = {p.x, p.y, p.z};
    return s.write(v, sizeof v);
}

template <class T> bool readValue(StoredReader& l, T& v) {
    return l.read(&v, sizeof v);
}

bool readMatrix(StoredReader& l, Matrix4x3& m) {
    // Both parts are read into locals first, so `m` keeps its old value when either read fails.
    float rows[4][3];
    uint32_t flags = 0;
    if (!l.read(rows, sizeof rows) || !readValue(l, flags)) return false;
    std::copy(&rows[0][0], &rows[0][0] + 12, &m.m[0][0]);
    m.flags = flags; // exactly as stored
    return true;
}

bool readAffine(StoredReader& l, Affine3x4& a) {
    return l.read(a.m, sizeof a.m);
}

bool readPoint(StoredReader& l, Vec3f& p) {
    float v[3];
    if (!l.read(v, sizeof v)) return false;
    p = Vec3f(v[0], v[1], v[2]);
    return true;
}

// Appends `count` elements read from the stream to `out`, piece by piece.
template <class T> bool readArray(StoredReader& l, std::vector<T>& out, size_t count) {
    const size_t piece = std::max<size_t>(1, READ_PIECE / sizeof(T));
    size_t done = 0;
    // Memory grows only as data really arrives, so a damaged count cannot ask for a huge block at
    // once. 100000 one-byte states are read as 65536 and then 34464.
    while (done < count) {
        size_t n = std::min(piece, count - done);
        size_t at = out.size();
        try {
            out.resize(at + n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!l.read(out.data() + at, n * sizeof(T))) {
            // Takes off the piece that could not be read; the pieces before it stay in `out`.
            out.resize(at);
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool writeBoneRecord(const BoneRecord& b, StoredWriter& s) {
    // This order is the stored layout, and readBoneRecord must follow it. The node pointer and the
    // current box are not written.
    if (!writeValue<int32_t>(s, BONE_RECORD_FORMAT) || !writeValue<uint32_t>(s, b.flags) ||
        !writeValue<int32_t>(s, b.kind) || !writeValue<uint32_t>(s, b.savedColor) ||
        !writeValue<float>(s, b.falloff) || !writeValue<float>(s, b.falloffDistance) ||
        !writeValue<float>(s, b.strength) || !writeAffine(s, b.bindFrame) ||
        !writePoint(s, b.bindHalfSize) || !writeMatrix(s, b.boneBindTM) ||
        !writeValue<int32_t>(s, b.vertexStateCount()))
        return false;
    return b.vertexStates.empty() || s.write(b.vertexStates.data(), b.vertexStates.size());
}

bool writeSkinData(const SkinData& d, StoredWriter& s) {
    if (!writeValue<int32_t>(s, SKIN_DATA_FORMAT) || !writeValue<int32_t>(s, d.boneCount()))
        return false;
    for (const auto& b : d.bones) {
        // An empty entry is stored as a default record so that the bone count stays right.
        static const BoneRecord empty;
        if (!writeBoneRecord(b ? *b : empty, s)) return false;
    }
    if (!writeValue<int32_t>(s, d.vertexCount())) return false;
    if (d.vertexCount() > 0 &&
        !s.write(d.bindPositions.data(), d.bindPositions.size() * sizeof(Vec3f)))
        return false;
    return writeValue<int32_t>(s, d.bindTime) && writeMatrix(s, d.bindObjectTM) &&
           writeMatrix(s, d.bindNodeTM);
}

bool readBoneRecord(BoneRecord& b, StoredReader& l) {
    int32_t first = 0;
    if (!readValue(l, first)) return false;
    // A smaller first word is itself the flags, and such a record has no boneBindTM, which then
    // keeps the value it had. Flags stored without a format word must therefore be below
    // BONE_RECORD_FORMAT as a signed number.
    bool format = first >= BONE_RECORD_FORMAT;
    if (format) {
        if (!readValue(l, b.flags)) return false;
    } else {
        b.flags = uint32_t(first);
    }
    if (!readValue(l, b.kind) || !readValue(l, b.savedColor) || !readValue(l, b.falloff) ||
        !readValue(l, b.falloffDistance) || !readValue(l, b.strength) ||
        !readAffine(l, b.bindFrame) || !readPoint(l, b.bindHalfSize))
        return false;
    // Until the next evaluation the bone stands where it was bound.
    b.currentFrame = b.bindFrame;
    b.currentHalfSize = b.bindHalfSize;
    if (format && !readMatrix(l, b.boneBindTM)) return false;
    int32_t count = 0;
    if (!readValue(l, count)) return false;
    b.vertexStates = {};
    // A negative count is taken like zero: no states, and the read succeeds.
    return count <= 0 || readArray(l, b.vertexStates, size_t(count));
}

bool readSkinData(SkinData& d, StoredReader& l) {
    int32_t first = 0;
    if (!readValue(l, first)) return false;
    // Below SKIN_DATA_FORMAT the first word is the bone count itself, and the two matrices at the
    // end are not expected either.
    bool format = first >= SKIN_DATA_FORMAT;
    int32_t boneCount = first;
    if (format && !readValue(l, boneCount)) return false;
    d.bones.clear();
    for (int32_t i = 0; i < boneCount; ++i) {
        try {
            d.bones.push_back(std::make_unique<BoneRecord>());
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!readBoneRecord(*d.bones.back(), l)) return false;
    }
    int32_t vertexCount = 0;
    if (!readValue(l, vertexCount)) return false;
    d.resizeVertices(0);
    if (vertexCount > 0) {
        if (!readArray(l, d.bindPositions, size_t(vertexCount))) return false;
        try {
            // The stack positions are not in the stream, but they need the same length as the bind
            // positions or isBound would answer false.
            d.stackPositions.resize(d.bindPositions.size());
        } catch (const std::bad_alloc&) {
            d.resizeVertices(0);
            return false;
        }
    }
    if (!readValue(l, d.bindTime)) return false;
    if (format && (!readMatrix(l, d.bindObjectTM) || !readMatrix(l, d.bindNodeTM))) return false;
    // Data without a binding is a valid result and needs no matrices; for bound data, false here
    // means that memory ran out.
    return !d.isBound(0, 0) || d.rebuildBoxMatrices(true, false);
}

} // namespace engine

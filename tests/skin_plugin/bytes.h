// Building and reading stored chunks byte by byte, little-endian.
#pragma once

#include "host/hostmath.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace skintest {

struct Bytes {
    std::vector<uint8_t> b;
    // The writers append and return the object, so calls chain in field order. They copy values
    // straight from memory, so the byte order is the machine's.
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& u32(uint32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    // Takes 52 bytes: four rows of three floats, then the flags.
    Bytes& matrix(const Matrix3& m) {
        for (int r = 0; r < 4; ++r) {
            Point3 row = m.GetRow(r);
            f32(row.x).f32(row.y).f32(row.z);
        }
        return u32(m.GetIdentFlags());
    }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // The field is zero-filled and keeps its last byte as terminator, so "Speck" in a field of 4
    // is stored as "Spe". The field must be at least 1 byte.
    Bytes& text(const std::string& s, size_t field) {
        std::vector<uint8_t> f(field, 0);
        std::memcpy(f.data(), s.data(), std::min(s.size(), field - 1));
        return raw(f.data(), field);
    }
    // The bytes so far wrapped as one data chunk.
    std::vector<uint8_t> chunk(uint16_t id) const {
        // The size counts the 6 header bytes too: 10 bytes of content give 16.
        Bytes c;
        c.raw(&id, 2).u32(uint32_t(b.size() + 6));
        c.b.insert(c.b.end(), b.begin(), b.end());
        return c.b;
    }
};

// Reads what a chunk holds, field by field.
struct Reader {
    // Held by reference, so the bytes must outlive the reader.
    const std::vector<uint8_t>& b;
    size_t at;
    int32_t i32() { return int32_t(u32()); }
    uint32_t u32() {
        uint32_t v = 0;
        // A read past the end gives 0 but still advances, and left() then stays at 0.
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        at += 4;
        return v;
    }
    float f32() {
        uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    void skip(size_t n) { at += n; }
    size_t left() const { return at <= b.size() ? b.size() - at : 0; }
};

} // namespace skintest

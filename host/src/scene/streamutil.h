// Small helpers for writing and reading plain values inside chunks.
#pragma once

#include "host/iosave.h"

#include <cstddef>
#include <string>

namespace hostio {

// Moves plain values to and from chunks as raw bytes, and turns a short transfer into IO_ERROR, so
// callers need to test only the result.
inline IOResult writeBytes(ISave* s, const void* p, size_t n) {
    if (n == 0) return IO_OK;
    ULONG nw = 0;
    IOResult r = s->Write(p, ULONG(n), &nw);
    return r == IO_OK && nw == n ? IO_OK : IO_ERROR;
}

inline IOResult readBytes(ILoad* l, void* p, size_t n) {
    if (n == 0) return IO_OK;
    ULONG nr = 0;
    IOResult r = l->Read(p, ULONG(n), &nr);
    return r == IO_OK && nr == n ? IO_OK : IO_ERROR;
}

// Copies the object's memory as it is, so T must be trivially copyable, without pointers or
// strings.
template <class T> IOResult write(ISave* s, const T& v) {
    return writeBytes(s, &v, sizeof(T));
}
template <class T> IOResult read(ILoad* l, T& v) {
    return readBytes(l, &v, sizeof(T));
}

// A chunk holding one value.
template <class T> IOResult writeChunk(ISave* s, USHORT id, const T& v) {
    s->BeginChunk(id);
    IOResult r = write(s, v);
    s->EndChunk();
    return r;
}

inline IOResult writeStringChunk(ISave* s, USHORT id, const std::string& str) {
    s->BeginChunk(id);
    // Passed as a C string, so text after an embedded zero is lost.
    IOResult r = s->WriteCString(str.c_str());
    s->EndChunk();
    return r;
}

inline IOResult readString(ILoad* l, std::string& out) {
    char* buf = nullptr;
    IOResult r = l->ReadCStringChunk(&buf);
    // A null buffer reads as empty; on failure out keeps its old value.
    if (r == IO_OK) out = buf ? buf : "";
    return r;
}

} // namespace hostio

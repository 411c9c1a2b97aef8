// Stand-ins for objects whose class is not loaded: each keeps the class it was saved as, the
// bytes its Save wrote and its references, so the scene saves it back unchanged. There is one
// stand-in per family the scene treats differently (objects a node evaluates, modifiers in a
// stack, materials, anything else).
#pragma once

#include "host/node.h"
#include "host/object.h"

#include <cstdint>
#include <vector>

// Bytes kept from a load: a chunk's content and whether it held only sub-chunks.
struct RawBytes {
    std::vector<uint8_t> bytes;
    bool chunks = false;
    IOResult writeTo(ISave* isave) const;
};

// A load stream that can hand over the rest of its current chunk as it is.
class RawChunkReader {
public:
    virtual ~RawChunkReader() = default;
    virtual bool ReadRest(RawBytes& out) = 0;
};

// What every stand-in holds.
class MissingClassData {
public:
    virtual ~MissingClassData() = default;
    SClass_ID savedSuperClass = 0;
    Class_ID savedClass;
    TSTR savedClassName;
    RawBytes data;
    std::vector<RefTargetHandle> refs;
};

// A modifier's data for one application, kept as saved when the modifier is a stand-in.
class RawLocalModData : public LocalModData {
public:
    RawBytes raw;
    LocalModData* Clone() override { return new RawLocalModData(*this); }
};

// A new stand-in for the saved class with `refCount` empty references.
ReferenceTarget* CreateMissingClassObject(SClass_ID sid, const Class_ID& cid, const TSTR& name,
                                          RawBytes data, int refCount);
MissingClassData* GetMissingClassData(Animatable* a);

// Materials: a plain material with a diffuse colour and a material of sub-materials by
// material index.
#include "host/node.h"

#include "streamutil.h"

namespace {
// The name chunk is shared by both kinds of material, so each Load below recognises it alongside
// its own chunk.
constexpr USHORT MTL_NAME_CHUNK = 0x0500;
constexpr USHORT MTL_DIFFUSE_CHUNK = 0x0510;
constexpr USHORT MTL_COUNT_CHUNK = 0x0520;
} // namespace

IOResult Mtl::Save(ISave* isave) {
    return hostio::writeStringChunk(isave, MTL_NAME_CHUNK, name);
}

// Reads chunks until IO_END, which counts as success. Unknown chunks are closed unread, and a
// chunk is closed even when reading it failed.
IOResult Mtl::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == MTL_NAME_CHUNK) r = hostio::readString(iload, name);
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

StdMat* NewDefaultStdMat() {
    return new StdMat();
}

RefTargetHandle StdMat::Clone(RemapDir&) {
    auto* m = new StdMat();
    m->SetName(GetName());
    m->diffuse = diffuse;
    return m;
}

IOResult StdMat::Save(ISave* isave) {
    IOResult r = Mtl::Save(isave);
    if (r == IO_OK) r = hostio::writeChunk(isave, MTL_DIFFUSE_CHUNK, diffuse);
    return r;
}

// Handles the name itself rather than calling Mtl::Load, which would run through all the chunks
// and skip the colour. Without a diffuse chunk the current colour stays.
IOResult StdMat::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == MTL_NAME_CHUNK)
            r = hostio::readString(iload, GetName());
        else if (iload->CurChunkID() == MTL_DIFFUSE_CHUNK)
            r = hostio::read(iload, diffuse);
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

MultiMtl* NewDefaultMultiMtl() {
    return new MultiMtl();
}

MultiMtl::~MultiMtl() {
    DeleteAllRefsFromMe();
}

// References in the slots to be cut are dropped while those slots still exist; only then does the
// list shrink. New slots are null, and a negative count means none.
void MultiMtl::SetNumSubMtls(int n) {
    if (n < 0) n = 0;
    for (int i = n; i < NumSubMtls(); ++i) DeleteReference(i);
    subs.resize(size_t(n), nullptr);
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

Mtl* MultiMtl::GetSubMtl(int i) {
    return i >= 0 && i < NumSubMtls() ? subs[size_t(i)] : nullptr;
}

// Grows the list when needed: setting slot 4 of a two-slot material gives five slots, with 2 and 3
// left null.
void MultiMtl::SetSubMtl(int i, Mtl* m) {
    if (i < 0) return;
    if (i >= NumSubMtls()) SetNumSubMtls(i + 1);
    ReplaceReference(i, m);
    NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

// Slot names count from one, so an empty slot 0 reads "(1) None".
TSTR MultiMtl::GetSubMtlSlotName(int i) {
    Mtl* m = GetSubMtl(i);
    return "(" + std::to_string(i + 1) + ") " + (m ? m->GetName() : TSTR("None"));
}

void MultiMtl::SetReference(int i, RefTargetHandle rtarg) {
    if (i < 0) return;
    if (size_t(i) >= subs.size()) subs.resize(size_t(i) + 1, nullptr);
    // A target that is not a Mtl leaves the slot null.
    subs[size_t(i)] = dynamic_cast<Mtl*>(rtarg);
}

RefResult MultiMtl::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&,
                                     RefMessage message) {
    if (message == REFMSG_TARGET_DELETED)
        for (Mtl*& m : subs)
            if (m == hTarget) m = nullptr;
    return REF_SUCCEED;
}

RefTargetHandle MultiMtl::Clone(RemapDir& remap) {
    auto* m = new MultiMtl();
    m->SetName(GetName());
    // The slots are made first so that each cloned sub-material goes to the same index as its
    // source.
    m->SetNumSubMtls(NumSubMtls());
    for (int i = 0; i < NumSubMtls(); ++i) m->ReplaceReference(i, remap.CloneRef(subs[size_t(i)]));
    return m;
}

IOResult MultiMtl::Save(ISave* isave) {
    IOResult r = Mtl::Save(isave);
    if (r == IO_OK) r = hostio::writeChunk(isave, MTL_COUNT_CHUNK, int(subs.size()));
    return r;
}

IOResult MultiMtl::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == MTL_NAME_CHUNK) {
            r = hostio::readString(iload, GetName());
        } else if (iload->CurChunkID() == MTL_COUNT_CHUNK) {
            int n = 0;
            r = hostio::read(iload, n);
            // The count is checked before the resize, so a damaged value cannot ask for a huge
            // list.
            if (r == IO_OK && (n < 0 || n > 65536)) r = IO_ERROR;
            if (r == IO_OK) subs.resize(size_t(n), nullptr);
        }
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : r;
}

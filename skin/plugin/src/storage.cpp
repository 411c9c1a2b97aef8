// Scene storage of the skin modifier: one chunk, SKIN_CHUNK, version 6 when written; versions
// 1 to 6 when read, each holding the items of the versions before it plus its own:
//   1: version, selected-bones colour, the skin data record
//   2: background, excluded and gradient colours, minimum width, tolerance (before the record)
//   3: the vertex selection words (after the record)
//   4: the names of the named vertex and bone selection sets
//   5: the "old" bounding box switch; 6: the one for biped bones (before the record)
// The host keeps the parameter block and the references itself.
#include "engine/storedio.h"
#include "host/node.h"
#include "skinplugin/skinmod.h"

#include <cmath>
#include <cstring>
#include <new>

namespace skinplugin {

using namespace engine;

namespace {

template <class T> IOResult put(ISave* isave, const T& v) {
    ULONG n = 0;
    return isave->Write(&v, sizeof v, &n);
}

template <class T> IOResult get(ILoad* iload, T& v) {
    ULONG n = 0;
    return iload->Read(&v, sizeof v, &n);
}

constexpr int32_t NAME_PRESENT = SET_NAME_SIZE;

IOResult saveSetName(ISave* isave, const SetName& name) {
    int32_t marker = name ? NAME_PRESENT : 0;
    IOResult r = put(isave, marker);
    if (r != IO_OK || !name) return r;
    ULONG n = 0;
    return isave->Write(name.get(), SET_NAME_SIZE, &n);
}

IOResult loadSetName(ILoad* iload, SetName& name) {
    int32_t marker = 0;
    IOResult r = get(iload, marker);
    if (r != IO_OK || marker <= 0) return r;
    SetName buffer(new (std::nothrow) char[SET_NAME_SIZE]);
    if (!buffer) return IO_ERROR;
    ULONG n = 0;
    r = iload->Read(buffer.get(), SET_NAME_SIZE, &n);
    if (r != IO_OK) return r;
    buffer[SET_NAME_SIZE - 1] = '\0'; // a stored name is always a terminated text here
    name = std::move(buffer);
    return IO_OK;
}

IOResult saveChunkBody(SkinState& s, ISave* isave) {
    IOResult r;
    const int32_t version = SKIN_CHUNK_VERSION;
    if ((r = put(isave, version)) != IO_OK) return r;
    if ((r = put(isave, s.selectedBonesColor)) != IO_OK) return r;
    if ((r = put(isave, s.backgroundColor)) != IO_OK) return r;
    if ((r = put(isave, s.excludedColor)) != IO_OK) return r;
    for (COLORREF c : s.gradientColors)
        if ((r = put(isave, c)) != IO_OK) return r;
    if ((r = put(isave, s.minimumWidth)) != IO_OK) return r;
    if ((r = put(isave, s.tolerancePercent)) != IO_OK) return r;
    if ((r = put(isave, s.oldBoundingBox)) != IO_OK) return r;
    if ((r = put(isave, s.oldBoundingBoxBiped)) != IO_OK) return r;
    if ((r = saveSkinData(*s.skinData, isave)) != IO_OK) return r;
    const int32_t flagCount = s.vertexFlagCount();
    if ((r = put(isave, flagCount)) != IO_OK) return r;
    if (flagCount > 0) {
        ULONG n = 0;
        r = isave->Write(s.vertexFlags.data(), ULONG(flagCount) * 4, &n);
        if (r != IO_OK) return r;
    }
    for (int k = 0; k < NAMED_SET_COUNT; ++k) {
        if ((r = saveSetName(isave, s.vertexSetNames[size_t(k)])) != IO_OK) return r;
        if ((r = saveSetName(isave, s.boneSetNames[size_t(k)])) != IO_OK) return r;
    }
    return IO_OK;
}

// Values no editing can give a bone (an unknown kind, a falloff or strength that is not a
// positive number) are damage: the skin is refused rather than deformed with them.
bool bonesUsable(const SkinData& data) {
    for (const auto& bone : data.bones) {
        if (!bone) continue;
        const BoneRecord& b = *bone;
        if (b.kind < BONE_NONE || b.kind > BONE_BIPED) return false;
        if (!(b.falloff > 0.0f && b.strength > 0.0f && b.falloffDistance >= 0.0f)) return false;
        if (!std::isfinite(b.falloff) || !std::isfinite(b.strength) ||
            !std::isfinite(b.falloffDistance))
            return false;
    }
    return true;
}

IOResult loadChunkBody(SkinState& s, ILoad* iload) {
    IOResult r;
    int32_t version = 0;
    if ((r = get(iload, version)) != IO_OK) return r;
    if (version < 1 || version > SKIN_CHUNK_VERSION) return IO_ERROR;
    if ((r = get(iload, s.selectedBonesColor)) != IO_OK) return r;
    if (version >= 2) {
        if ((r = get(iload, s.backgroundColor)) != IO_OK) return r;
        if ((r = get(iload, s.excludedColor)) != IO_OK) return r;
        for (COLORREF& c : s.gradientColors)
            if ((r = get(iload, c)) != IO_OK) return r;
        if ((r = get(iload, s.minimumWidth)) != IO_OK) return r;
        if ((r = get(iload, s.tolerancePercent)) != IO_OK) return r;
    }
    if (version >= 5 && (r = get(iload, s.oldBoundingBox)) != IO_OK) return r;
    if (version >= 6 && (r = get(iload, s.oldBoundingBoxBiped)) != IO_OK) return r;
    if ((r = loadSkinData(*s.skinData, iload)) != IO_OK) return r;
    if (!bonesUsable(*s.skinData)) return IO_ERROR;
    if (version >= 3) {
        int32_t flagCount = 0;
        if ((r = get(iload, flagCount)) != IO_OK) return r;
        // A count the chunk cannot hold is a damaged chunk, not a reason to allocate.
        if (flagCount > 0 && uint64_t(flagCount) * 4 > iload->CurChunkLength()) return IO_ERROR;
        if (!resizeVertexFlags(s, flagCount) && flagCount > 0) return IO_ERROR;
        if (flagCount > 0) {
            ULONG n = 0;
            r = iload->Read(s.vertexFlags.data(), ULONG(flagCount) * 4, &n);
            if (r != IO_OK) return r;
        }
    }
    if (version >= 4)
        for (int k = 0; k < NAMED_SET_COUNT; ++k) {
            if ((r = loadSetName(iload, s.vertexSetNames[size_t(k)])) != IO_OK) return r;
            if ((r = loadSetName(iload, s.boneSetNames[size_t(k)])) != IO_OK) return r;
        }
    return IO_OK;
}

} // namespace

IOResult SkinModifier::Save(ISave* isave) {
    if (!state.skinData) state.skinData = std::make_unique<SkinData>();
    isave->BeginChunk(SKIN_CHUNK);
    IOResult r;
    try {
        r = saveChunkBody(state, isave);
    } catch (const std::bad_alloc&) {
        r = IO_ERROR;
    }
    // The chunk is closed on failure too, so that the stream stays balanced for the host.
    isave->EndChunk();
    return r;
}

IOResult SkinModifier::Load(ILoad* iload) {
    if (!state.skinData) state.skinData = std::make_unique<SkinData>();
    iload->RegisterPostLoadCallback(
        new ParamBlockPLCB(skinPBlockVersions, SKIN_PBLOCK_VERSION, &skinPBlockCurrent, this, 0));
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == SKIN_CHUNK) {
            try {
                r = loadChunkBody(state, iload);
            } catch (const std::bad_alloc&) {
                r = IO_ERROR;
            }
        }
        iload->CloseChunk();
        if (r != IO_OK) break;
    }
    if (r == IO_END) return IO_OK;
    // What was read of the options stays; a partly read skin is discarded.
    state.skinData = std::make_unique<SkinData>();
    state.freeInfluenceTable();
    return IO_ERROR;
}

} // namespace skinplugin

// The skin data's stored form in the modifier's scene chunk: the engine's bytes
// (engine/storedform.h) through the host's chunk streams.
#pragma once

#include "engine/storedform.h"
#include "host/iosave.h"

namespace engine {

// Writes the skin data field by field; the first error of the stream is returned at once.
IOResult saveSkinData(const SkinData& data, ISave* isave);
IOResult saveBoneRecord(const BoneRecord& bone, ISave* isave);
// Reads either form into `data` (which should be empty). A stream error is returned at once,
// leaving what was read; memory running out gives IO_ERROR. A bound result gets its bind box
// inverses.
IOResult loadSkinData(SkinData& data, ILoad* iload);
IOResult loadBoneRecord(BoneRecord& bone, ILoad* iload);

} // namespace engine

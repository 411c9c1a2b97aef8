// The scene file: every node of the scene with everything it references (objects, modifier
// stacks with their modifiers and modifier contexts, materials, parameter blocks and whatever
// plug-in objects reference in turn), stored generically so that the host needs to know no
// plug-in's data. Each object's own Save stores what is not a reference: a node its name,
// transform tracks, display state and parent, a modifier stack its modifier contexts.
//
// Layout (chunks as in iosave.h, numbers little-endian):
//   SCENEFILE_SCENE                  container
//     SCENEFILE_HEADER               "TNDSCENE", uint32 format version, int32 ticks per frame,
//                                    int32 animation range start and end, int32 current time,
//                                    uint32 number of objects
//     SCENEFILE_OBJECTS              container: one SCENEFILE_OBJECT per reference maker, the
//                                    scene's nodes first (depth first from the root, children
//                                    in order), then everything reachable from them by
//                                    references, each at its first encounter
//       SCENEFILE_OBJECT             container
//         SCENEFILE_CLASS            uint32 super class ID, uint32 class ID parts A and B, the
//                                    class name (zero-terminated)
//         SCENEFILE_DATA             what the object's own Save wrote
//         SCENEFILE_REFS             uint32 count, then int32 per reference: the index of its
//                                    target in the object list, -1 for none
//         SCENEFILE_NODE             nodes only: uint32 handle
//     SCENEFILE_SELECTION            uint32 count, int32 node indices in selection order
//   SCENEFILE_CHECK                  uint32 CRC-32 of the whole SCENEFILE_SCENE chunk
//
// Loading creates every object through the class directory (ClassDesc::Create(TRUE)), calls
// its Load (a modifier stack gets its references first, so that its modifiers can read their
// local data), restores the references, then replaces the current scene and runs the
// post-load callbacks (which link the nodes to their parents). An object whose class is not
// registered is kept as a stand-in of its super class that holds its saved bytes and references and
// writes them back unchanged; it is never dropped. A file that is damaged or cannot be read loads
// nothing and leaves the open scene exactly as it was.
#pragma once

#include "host/interface.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr USHORT SCENEFILE_SCENE = 0x5400;
constexpr USHORT SCENEFILE_HEADER = 0x5401;
constexpr USHORT SCENEFILE_OBJECTS = 0x5410;
constexpr USHORT SCENEFILE_OBJECT = 0x5411;
constexpr USHORT SCENEFILE_CLASS = 0x5412;
constexpr USHORT SCENEFILE_DATA = 0x5413;
constexpr USHORT SCENEFILE_REFS = 0x5414;
constexpr USHORT SCENEFILE_NODE = 0x5415;
constexpr USHORT SCENEFILE_SELECTION = 0x5420;
constexpr USHORT SCENEFILE_CHECK = 0x54FF;
constexpr uint32_t SCENEFILE_VERSION = 1;

// The outcome of a save or a load.
struct SceneFileResult {
    bool ok = false;
    std::string error; // why it failed, in one line; empty on success
    // One line each for what went through but deserves a word: classes that are not loaded
    // (their objects kept as saved), references that could not be restored or saved.
    std::vector<std::string> warnings;
    explicit operator bool() const { return ok; }
};

// Writes the scene of ip. The file is written beside path first and then renamed over it, so
// a failed save leaves an existing file as it was.
SceneFileResult SaveSceneFile(Interface* ip, const std::string& path);
// Replaces the scene of ip by the one in the file (see above).
SceneFileResult LoadSceneFile(Interface* ip, const std::string& path);
// The same in memory.
SceneFileResult SaveSceneBytes(Interface* ip, std::vector<uint8_t>& out);
SceneFileResult LoadSceneBytes(Interface* ip, const uint8_t* data, size_t size);

// Whether a is the stand-in of an object whose class was not loaded; className (when given)
// receives the class name the file gave.
bool IsMissingClassObject(Animatable* a, TSTR* className = nullptr);

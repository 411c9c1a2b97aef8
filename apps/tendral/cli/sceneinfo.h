// What a scene holds, as text for `tendral info`: the node tree with what each node carries,
// the meshes, the bones and the frames.
#pragma once

#include "importer.h"

#include <string>

namespace tendral {

// The scene of ip. asset, when given, is what the import made of the scene (it adds which
// joints weight which mesh and the animation's name).
std::string describeScene(Interface& ip, const ImportedScene* asset);

// Whether the file starts like a host scene file.
bool isSceneFile(const std::string& path);

} // namespace tendral

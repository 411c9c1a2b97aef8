// `tendral skeleton INPUT`: boxes along an asset's joints with Skeleton's "Generate Boxes",
// the scene saved; `tendral skin` makes its boxes the same way (makeBoxes).
#pragma once

#include "importer.h"
#include "options.h"

#include "host/max.h"

#include <optional>
#include <vector>

namespace tendral {

// Boxes along every joint that can be a bone of a mesh, at the scene's current time; indexed
// like scene.joints (none for the others). A joint on its parent's place spans no link: it is
// left out, with a line saying so.
std::vector<INode*> makeBoxes(Interface& ip, const ImportedScene& scene, std::optional<float> width,
                              bool everyJoint = false);
const CommandSyntax& skeletonCommandSyntax();
int runSkeleton(const ParsedArgs& args);

} // namespace tendral

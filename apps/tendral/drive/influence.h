// The influence viewer's picture of a skin, taken as a person takes it: the active viewport's
// camera turned to frame the mesh, the skin's panel opened at the Bone level, a Shift-pick on a
// bone for the bone menu and its "Visualize All" or "Visualize One", and, in the viewer that
// opens over the viewport, a right click beside the image (its menu dismissed) so that the bone
// wireframes are drawn over it. The viewer window's pixels are then written to a PNG file and
// the viewer is left with its "Exit" menu.
#pragma once

#include "host/max.h"
#include "viewframe.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tendral {

// "influence-all.png" for "all", else "influence-NAME.png" with every character of the name
// that is not a letter, digit, '-', '_' or '.' written as '_'.
std::string influenceFileName(const std::string& bone);

// Points the active viewport at the mesh's world-space bounding box at t: a parallel view from
// the front, the side or the top, or a perspective view from the front, right and above. The
// up axis is Z unless the mesh is taller along Y than along Z (assets that keep Y up).
// Throws AppError when there is no active viewport or the mesh has no points.
void frameMeshInViewport(Interface& ip, INode* mesh, TimeValue t, ViewDirection view);

// Writes the viewer's picture of the skin on mesh to path: every bone coloured by its strongest
// bone ("all"), or the weights of the bone of that node name with the legend. For "all", bones
// that all still share one wire colour are first given colours of their own, so that the
// picture tells them apart. Throws AppError naming the mesh, the bone or what the plug-in said
// when a step fails; nothing is left at path then.
void writeInfluenceImage(Interface& ip, INode* mesh, const std::string& bone, ViewDirection view,
                         const std::string& path);

// The pictures of a run: for "all" one per mesh (influence-all.png, then influence-all_2.png and
// so on), for a bone name one for each mesh whose skin holds that bone (and an AppError when
// none does). pathOf gives the path of a file name; returns the names written, in order.
std::vector<std::string>
writeInfluenceImages(Interface& ip, const std::vector<INode*>& meshes, const std::string& bone,
                     ViewDirection view,
                     const std::function<std::string(const std::string&)>& pathOf);

} // namespace tendral

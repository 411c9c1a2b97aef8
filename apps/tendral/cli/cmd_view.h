// `tendral view`: a picture of what an asset file holds at a frame (a glTF, such as the
// skinned.glb of a run, or any asset the importer reads), without another program. The file is
// read as the importer reads it, posed at the frame by its own animation and skinned by its own
// weights (the reference skinning), and drawn by the influence viewer's software renderer: every
// mesh in a colour of its own, lit by a headlight, on the viewer's grey.
#pragma once

#include "apperror.h"
#include "options.h"
#include "viewframe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tendral {

struct ViewRequest {
    std::string input;
    std::string output = "view.png";
    int frame = 0; // at 30 a second, as the frames of `tendral skin`
    int width = 640;
    int height = 480;
    ViewDirection view = ViewDirection::PERSP;
};

// The picture (0x00BBGGRR pixels, rows from the top) of the request's file. Throws AppError
// naming the file when it cannot be read or holds no triangle.
std::vector<uint32_t> renderAssetView(const ViewRequest& request,
                                      std::vector<std::string>& warnings);

const CommandSyntax& viewCommandSyntax();
int runView(const ParsedArgs& args);

} // namespace tendral

/*
 * Draws one frame of an asset to a PNG without the host's scene: runView checks the options,
 * renderAssetView turns the file into pixels, and runView writes them. The meshes are posed by
 * ReferenceSkin, joined into one triangle mesh with a colour per vertex, and framed by a camera
 * placed from their bounding box. The picture goes to a temporary name first and is renamed once
 * complete.
 */
#include "cmd_view.h"

#include "framerange.h"
#include "importer.h"
#include "referenceskin.h"

#include "viewer/render.h"

#include "host/gdi.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace tendral {

using namespace skinviewer;

namespace {

const CommandSyntax VIEW_SYNTAX{
    "view",
    "FILE",
    "Writes a PNG picture of a glTF file (the skinned.glb of 'tendral skin', say) or of any\n"
    "asset the importer reads, at a frame: posed by the file's own animation and skinned by\n"
    "its own weights, drawn by the influence viewer's software renderer.",
    {{"--frame", "F", "the frame, at 30 a second as tendral's frames (default 0)"},
     {"--size", "WxH", "the picture's size in pixels (default 640x480)"},
     {"--view", "front|side|top|persp",
      "parallel views from the front, the side or the top, or a perspective from the front, "
      "right and above (default persp); up is Y, or Z for a model taller along Z"},
     {"--out", "PNG", "the picture to write (default view.png)"}},
    ""};

// The viewer's background before a skin sets its own, and colours for the meshes, far apart.
constexpr uint32_t BACKGROUND = 0xAFAFAF;
// Picked by the mesh's index modulo the length, so colours can be added here without touching the
// loop: with six, the seventh mesh gets the first one again.
constexpr uint32_t MESH_COLORS[] = {0xE0D0C0, 0x60A0E0, 0x80D080, 0xE09060, 0xC080C0, 0x60D0D0};

} // namespace

std::vector<uint32_t> renderAssetView(const ViewRequest& r, std::vector<std::string>& warnings) {
    // The importer owns the scene that readAsset returns a reference to, so it has to outlive
    // every use of scene and skin below.
    Assimp::Importer importer;
    const aiScene& scene = readAsset(importer, r.input, warnings);
    ReferenceSkin skin(scene);
    // Frame 45 is 1.5 seconds into the animation, whatever rate the asset itself has.
    const double seconds = r.frame / 30.0;

    // Every mesh at the frame, in world space, as one mesh of the renderer.
    std::vector<Point3> points;
    std::vector<int32_t> triangles;
    std::vector<uint32_t> colors;
    for (size_t k = 0; k < skin.meshes().size(); ++k) {
        const ReferenceMesh& rm = skin.meshes()[k];
        const std::vector<Point3> posed = skin.skinned(k, seconds);
        // Where this mesh's vertices will start in the joined list. It must be read before posed
        // is appended, as the triangles are made first.
        const int32_t base = int32_t(points.size());
        size_t first = 0; // the node's vertices run mesh after mesh
        for (unsigned index : rm.meshes) {
            const aiMesh* m = scene.mMeshes[index];
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                // Cuts a polygon into a fan around its first corner: a quad 0 1 2 3 gives 0 1 2
                // and 0 2 3. Points and lines have fewer than three corners and give nothing.
                for (unsigned c = 1; c + 1 < face.mNumIndices; ++c)
                    for (unsigned i : {0u, c, c + 1})
                        triangles.push_back(base + int32_t(first + face.mIndices[i]));
            }
            first += m->mNumVertices;
        }
        points.insert(points.end(), posed.begin(), posed.end());
        // One colour per vertex, so colors always has the length of points; the renderer gets it
        // as a bare pointer.
        colors.insert(colors.end(), posed.size(),
                      MESH_COLORS[k % (sizeof MESH_COLORS / sizeof MESH_COLORS[0])]);
    }
    // Also guards points[0] below, which needs at least one vertex.
    if (triangles.empty()) throw AppError("'" + r.input + "' holds no triangle to show");

    skinviewer::ViewerMesh mesh;
    // create makes room for the given counts and the copies below fill it, so the counts must be
    // those of points and triangles. Three indices make a triangle.
    if (!mesh.create(int(points.size()), int(triangles.size() / 3)))
        throw AppError("no memory for the " + std::to_string(points.size()) + " vertices of '" +
                       r.input + "'");
    std::copy(points.begin(), points.end(), mesh.points.begin());
    std::copy(triangles.begin(), triangles.end(), mesh.triangles.begin());

    // The camera: the whole model in view, up along Y unless it is taller along Z.
    Point3 lo = points[0], hi = points[0];
    for (const Point3& p : points) {
        lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const ViewFrame v = frameBox(lo, hi, r.view, UpAxis::Y);
    const float w = float(r.width), h = float(r.height);
    foundation::Camera cam;
    if (r.view == ViewDirection::PERSP) {
        const float fov = 0.8f; // across the picture
        // The narrower of the two opening angles decides the distance, so that the model's sphere
        // fits both ways. At 640x480 the tangent of the half angle is scaled by 0.75 and the
        // camera stands about 3.64 radii away, the tenth of margin included.
        const float narrow = 2.0f * std::atan(std::tan(0.5f * fov) * std::min(1.0f, h / w));
        const float distance = 1.1f * v.radius / std::sin(0.5f * narrow);
        foundation::setupPerspective(cam, r.width, r.height, v.centre - v.look * distance, v.look,
                                     v.up, fov, 1.0f);
    } else {
        // In a parallel view the distance does not change the size, so the eye only has to stand
        // clear of the model. The added 1 keeps it off the centre when the radius is 0.
        foundation::setupOrthographic(cam, r.width, r.height,
                                      v.centre - v.look * (2.0f * v.radius + 1.0f), v.look, v.up,
                                      v.parallelWidth(w, h), 1.0f);
    }

    std::vector<uint32_t> pixels(size_t(r.width) * size_t(r.height), BACKGROUND);
    if (!skinviewer::RenderMeshImage(cam, mesh, skinviewer::SHADE_SMOOTH, colors.data(),
                                     pixels.data()))
        throw AppError("no memory for a picture of " + std::to_string(r.width) + " x " +
                       std::to_string(r.height));
    return pixels;
}

const CommandSyntax& viewCommandSyntax() {
    return VIEW_SYNTAX;
}

int runView(const ParsedArgs& args) {
    ViewRequest r;
    r.input = args.operands[0];
    r.output = args.value("--out", r.output);
    if (args.has("--frame")) {
        const std::optional<double> f = parseNumber(args.value("--frame"));
        // The limits also keep the value within what an int holds, so the cast below is exact.
        if (!f || *f != std::floor(*f) || *f < -1000000 || *f > 1000000)
            throw AppError("bad --frame '" + args.value("--frame") + "': expected a whole number");
        r.frame = int(*f);
    }
    if (args.has("--size")) {
        const std::string s = args.value("--size");
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // Exactly three conversions must succeed: "640x480" gives three, "640" one, and "640x480p"
        // four, because extra catches what follows the height.
        if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 16 ||
            h < 16 || w > 8192 || h > 8192)
            throw AppError("bad --size '" + s + "': expected WxH, each from 16 to 8192");
        r.width = w;
        r.height = h;
    }
    if (args.has("--view")) {
        const std::string v = args.value("--view");
        const std::optional<ViewDirection> view = parseViewDirection(v);
        if (view)
            r.view = *view;
        else
            throw AppError("bad --view '" + v + "': expected front, side, top or persp");
    }
    if (access(r.input.c_str(), F_OK) != 0) throw AppError("'" + r.input + "' does not exist");
    std::vector<std::string> warnings;
    const std::vector<uint32_t> pixels = renderAssetView(r, warnings);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "tendral: warning: '%s': %s\n", r.input.c_str(), w.c_str());
    // Lies beside the output, so the rename stays within one folder. A failed write or rename
    // removes it and leaves an earlier picture under the final name as it was.
    const std::string temp = r.output + ".partial";
    if (!HostWritePng(temp.c_str(), r.width, r.height, pixels) ||
        std::rename(temp.c_str(), r.output.c_str()) != 0) {
        std::remove(temp.c_str());
        throw AppError("cannot write '" + r.output + "'");
    }
    std::printf("tendral view: frame %d of %s drawn to %s (%d x %d)\n", r.frame, r.input.c_str(),
                r.output.c_str(), r.width, r.height);
    return 0;
}

} // namespace tendral

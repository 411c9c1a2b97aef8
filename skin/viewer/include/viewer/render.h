// The influence viewer's software renderer: a z-buffered triangle rasteriser with per-vertex
// headlight shading, over plain arrays. Screen coordinates are integers, y grows downwards;
// colours are 0x00BBGGRR words (red in the low byte); the depth buffer holds float32 distances
// along the view direction, smaller nearer.
//
// A triangle is scan-converted row by row with exact integer edge steppers; both ends of every
// span are drawn. Each pixel is depth-tested and shaded from the barycentric numerators
//   A0 = (X2 - x)(Y1 - y) - (X1 - x)(Y2 - y)
//   A1 = (X2 - X0)(y - Y0) - (Y2 - Y0)(x - X0)
//   A2 = (Y1 - Y0)(x - X0) - (X1 - X0)(y - Y0)
// whose sum is D, twice the signed area: depth = (A2 Z2 + A1 Z1 + A0 Z0) / D in floating point
// (linear in screen space), intensity and colour channels the same sums in 64-bit integers
// divided by D with truncation toward zero. Nothing is clipped: the mesh renderer drops a face
// with a corner outside the guard band of four screen sizes around the window.
#pragma once

#include "engine/influence.h"
#include "engine/skindata.h"
#include "foundation/vecmath.h"
#include "viewer/viewermesh.h"

#include <cstdint>
#include <vector>

namespace skinviewer {

// Shading modes.
constexpr int32_t SHADE_SMOOTH = 0;  // colours interpolated, a quarter of the light ambient
constexpr int32_t SHADE_NEAREST = 1; // the nearest corner's colour, half of the light ambient

// What the depth buffer holds before a frame.
constexpr float DEPTH_CLEAR = 1e20f;

// Guard band of the mesh renderer, in screen sizes around the window.
constexpr int32_t GUARD_BAND_MARGIN = 4;

// Largest corner coordinate magnitude FillTriangle accepts; a triangle with a corner beyond it
// is not drawn, as its products could overflow. The guard band of any window up to 200 000
// pixels wide lies inside it.
constexpr int32_t RASTER_COORD_LIMIT = 1 << 20;

// The triangle being filled: integer screen corners, depths, intensities (0..255), colours
// and twice the signed area D = (Y1 - Y0)(X2 - X0) - (Y2 - Y0)(X1 - X0) (see triangleArea2).
struct RenderTriangle {
    int32_t x[3] = {};
    int32_t y[3] = {};
    float z[3] = {};
    int16_t intensity[3] = {};
    uint32_t color[3] = {};
    int64_t d = 0;
};

// Twice the signed area of the triangle's screen corners, in 64-bit integers.
int64_t triangleArea2(const RenderTriangle& tri);

// A frame being drawn: the colour and depth buffers (row-major, index y * width + x), the
// shading mode and the current triangle. Buffers wider or taller than RASTER_COORD_LIMIT are
// not drawn into.
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* colors = nullptr; // [width * height]
    float* depths = nullptr;    // [width * height]
    int32_t mode = SHADE_SMOOTH;
    RenderTriangle tri;
    int64_t pixels = 0; // pixels offered to the depth test so far
};

// Fills the current triangle. Corners are ordered by y (on equal y corner 1 above corner 0,
// corner 2 above, below or between them); three corners on one row give the span between the
// leftmost and the rightmost. A triangle with D = 0 is shaded without barycentric division
// (see ShadePixel). Nothing is drawn when a corner lies beyond RASTER_COORD_LIMIT.
void FillTriangle(Raster& r);

// Shades the pixels x0..x1 (either order) of row y, clipped to the buffers.
void DrawSpan(Raster& r, int32_t x0, int32_t y, int32_t x1);

// Depth-tests and shades one pixel of the current triangle, the arithmetic written out one
// step after the other. Smooth: channels and intensity I interpolated, light factor
// L = (3I - 768) / 4 + 256; nearest: the colour of the corner with the largest numerator taken
// with the sign of D removed (ties to the lower corner), L = 256 - (256 - I) / 2. Each channel
// becomes c L / 256 clamped to 0..255. The depth buffer keeps the nearer value; on equal depth the
// pixel drawn first stays. A triangle with D = 0 (its corners on one line) takes, at each pixel,
// the depth, intensity and colour of the corner nearest to the pixel (ties to the lower corner)
// with the mode's light factor. Pixels outside the buffers are ignored.
void ShadePixel(Raster& r, int32_t x, int32_t y);

// The working memory of the mesh renderer, kept by the caller so that images of the same size
// do not allocate again.
struct MeshRenderBuffers {
    std::vector<float> depths;             // [width * height]
    std::vector<int16_t> intensities;      // per vertex
    std::vector<float> vertexDepths;       // per vertex
    std::vector<foundation::Vec3> normals; // per vertex
    std::vector<int32_t> screen;           // per vertex: x, y, accepted (1) or not (0)
};

// Counts of one mesh image (for the benchmark and tests).
struct MeshRenderStats {
    int64_t faces = 0;        // faces passed to FillTriangle
    int64_t skippedFaces = 0; // dropped by the guard band, D = 0 or a bad vertex index
    int64_t pixels = 0;       // pixels offered to the depth test
};

// Draws the mesh into colors (the camera's width x height, already holding the background)
// with one colour per mesh point: vertex normals (every face counts once, unweighted), a
// headlight intensity per vertex, then every face whose three corners project into the guard
// band and whose D is not 0. No back-face culling. Faces naming a point outside the mesh are
// skipped. Returns 1 when the working memory could be had, else 0 (colors untouched).
int RenderMeshImage(const foundation::Camera& cam, const ViewerMesh& mesh, int32_t mode,
                    const uint32_t* pointColors, uint32_t* colors, MeshRenderBuffers& buffers,
                    MeshRenderStats* stats = nullptr);
// The same with buffers of its own, freed before it returns.
int RenderMeshImage(const foundation::Camera& cam, const ViewerMesh& mesh, int32_t mode,
                    const uint32_t* pointColors, uint32_t* colors);

// Whether a region code of projectPerspective / projectOrthographic with margin 4 lies in the
// guard band: x bands 2..4 and y bands 8..24.
inline bool inGuardBand(int code) {
    return code >= 10 && code <= 28 && code % 8 >= 2 && code % 8 <= 4;
}

// The gradient legend near the lower left corner of an image of width x height: a black
// shadow at (8, B - 37)..(47, B - 6), a face 4 pixels up and left with a black border filled
// with fillColor, and inside it a ramp of 34 columns of gradient colours growing from 1 pixel
// to 26. B is the bottom of the viewer window's client rectangle. Nothing is drawn when the
// shadow leaves the image.
void DrawWeightLegend(uint32_t* colors, int32_t width, int32_t height, int32_t clientBottom,
                      const engine::InfluenceColors& influenceColors, uint32_t fillColor);

// Exact integer walk of an edge from (xa, ya) to (xc, yc), yc > ya: on row ya + k, x is
// xa + floor(k (xc - xa) / (yc - ya) + 1/2).
struct EdgeStepper {
    int32_t x = 0;
    int32_t q = 0;
    int64_t error = 0;
    int64_t up = 0;   // 2r
    int64_t down = 0; // 2r - 2(yc - ya)

    EdgeStepper() = default;
    EdgeStepper(int32_t xa, int32_t ya, int32_t xc, int32_t yc);
    void step() {
        x += q;
        if (error >= 0) {
            x += 1;
            error += down;
        } else {
            error += up;
        }
    }
};

} // namespace skinviewer

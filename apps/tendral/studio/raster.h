// The studio viewport's rasteriser: z-buffered triangles with colours interpolated between
// their corners (each corner's colour already lit), and lines on top. Screen points are
// floats (x, y in pixels, z the depth along the view, larger farther); colours 0x00RRGGBB.
#pragma once

#include "host/hostmath.h"

#include <cstdint>
#include <vector>

namespace tendral::studio {

struct RasterTarget {
    uint32_t* color = nullptr;
    float* depth = nullptr;
    int width = 0, height = 0;
    int stride = 0; // pixels a row of color; depth rows are width long
};

// Fills the triangles (three corner indices each) whose corners are all valid; a corner's
// colour is vertexColor[i]. Back faces are drawn too: the depth buffer decides.
void fillTriangles(const RasterTarget& t, const Point3* screen, const uint8_t* valid,
                   const uint32_t* vertexColor, const int* corners, int triangleCount);
// A line from a to b in one colour, clipped to the target, not depth-tested.
void drawLine(const RasterTarget& t, Point3 a, Point3 b, uint32_t color);

// Lit corner colours: the base colour (0x00RRGGBB) times the headlight on the vertex normal,
// a quarter of the light ambient.
uint32_t litColor(uint32_t base, float light);

} // namespace tendral::studio

// The influence viewer's mesh buffers.
#pragma once

#include "host/hostmath.h"

#include <cstdint>
#include <vector>

namespace skinviewer {

// The influence viewer's mesh buffers: points and triangles, plus a work buffer that starts
// empty.
struct ViewerMesh {
    int32_t pointCount = 0;
    int32_t triangleCount = 0;
    std::vector<Point3> points;
    std::vector<int32_t> triangles; // three vertex indices per triangle
    std::vector<uint8_t> work;

    // Zero-filled arrays for n points and m triangles; a count below 1 gives an empty mesh.
    // False (and an empty mesh) when memory ran out.
    bool create(int n, int m);
    void destroy();
    int32_t* triangle(int i) { return triangles.data() + 3 * size_t(i); }
};

} // namespace skinviewer

// The viewer's mesh buffers. Memory running out is a false return and an empty mesh.
#include "viewer/viewermesh.h"

#include <new>

namespace skinviewer {

bool ViewerMesh::create(int n, int m) {
    destroy();
    if (n < 1 || m < 1) return true;
    try {
        points.assign(size_t(n), Point3());
        triangles.assign(size_t(m) * 3, 0);
    } catch (const std::bad_alloc&) {
        destroy();
        return false;
    }
    pointCount = n;
    triangleCount = m;
    return true;
}

void ViewerMesh::destroy() {
    points = {};
    triangles = {};
    work = {};
    pointCount = triangleCount = 0;
}

} // namespace skinviewer

// What the studio's viewport shows: the evaluated meshes of the scene shaded with a headlight,
// the skin's bones as wireframes in their wire colours, the scene's selection in white, the
// vertices as ticks while a skin is edited at its Vertex level, and the view's axis tripod.
// The camera orbits a target point; front, side and top are parallel views along -Y, +X and -Z.
#pragma once

#include "raster.h"

#include "host/max.h"

#include <set>
#include <vector>

namespace tendral::studio {

enum class ViewKind { PERSP, FRONT, SIDE, TOP };

struct ViewCamera {
    ViewKind kind = ViewKind::PERSP;
    Point3 target{0, 0, 0};
    float distance = 100.0f;
    float yaw = 0.6f, pitch = 0.35f; // radians; perspective only
    float fov = 0.7853982f;
    bool yUp = false; // the scene's up axis: Y (most assets) or Z (the host's own scenes)
    // World to view (the camera looks down its -Z axis, Y up), and the width the parallel views
    // show.
    Matrix3 viewTM() const;
    float orthoWidth() const { return distance * 0.9f; }
    // Frames the box in a view of width x height pixels: its centre and the sphere around it, as
    // the commands' pictures frame it (frameBox).
    void frame(const Box3& box, int width, int height);
    void orbit(float dx, float dy);
    void pan(float dx, float dy, int windowWidth);
    void zoom(float notches);
};

class SceneView {
public:
    // Draws the scene at t into color (width x height, stride pixels a row) through the camera.
    // Returns the number of triangles filled.
    int render(Interface& ip, TimeValue t, const ViewCamera& cam, uint32_t* color, int stride,
               int width, int height);
    // The bounding box of every mesh at t (world space); empty when there is none.
    static Box3 sceneBox(Interface& ip, TimeValue t);
    // A node's deformed bounding box at t (world space), or its place when it has none.
    static Box3 nodeBox(INode* node, TimeValue t);

private:
    std::vector<float> depth;
    std::vector<Point3> screen;
    std::vector<uint8_t> valid;
    std::vector<uint32_t> colors;
    std::vector<Point3> normals;
    std::vector<int> corners;
};

// The bone nodes of every skin in the scene.
std::set<INode*> skinBones(Interface& ip);

// Draws one mesh (world-space points) shaded into the target: per-vertex headlight from the
// unweighted face normals, the node's vertex colours when given (one per point), else base.
// Returns the triangles drawn. Used by the viewport and the benchmark.
int drawShadedMesh(const RasterTarget& target, const Matrix3& viewTM, bool perspective, float fov,
                   float orthoWidth, const Point3* points, int pointCount, const int* corners,
                   int triangleCount, const uint32_t* pointColors, uint32_t base,
                   std::vector<Point3>& screen, std::vector<uint8_t>& valid,
                   std::vector<uint32_t>& colors, std::vector<Point3>& normals);

} // namespace tendral::studio

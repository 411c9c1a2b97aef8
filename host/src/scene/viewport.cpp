// Viewports: the camera and window of a view, projection to window pixels, hit regions and
// hit testing of what the drawing calls draw.
#include "host/interface.h"

#include <algorithm>
#include <cmath>

// Projects points through the object and view transforms to window pixels and tests what is drawn
// against a hit region. A caller builds a region here, hands it to setHitRegion and draws with
// GW_PICK set; marker, polyline and segment then record a hit and the smallest distance instead of
// returning them. ViewExp sets up the default camera and goes the other way, from a pixel to a ray
// in the world.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p) {
    hr = HitRegion();
    hr.crossing = crossing;
    hr.epsilon = epsi;
    if (!p) return;
    switch (type) {
    case HITTYPE_BOX:
        // The corners may come in any order, as when a box is dragged up and to the left; HitPoint
        // needs left <= right and top <= bottom.
        hr.type = RECT_RGN;
        hr.rect.left = std::min(p[0].x, p[1].x);
        hr.rect.right = std::max(p[0].x, p[1].x);
        hr.rect.top = std::min(p[0].y, p[1].y);
        hr.rect.bottom = std::max(p[0].y, p[1].y);
        break;
    case HITTYPE_CIRCLE: {
        hr.type = CIRCLE_RGN;
        hr.circle.x = p[0].x;
        hr.circle.y = p[0].y;
        double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
        hr.circle.r = LONG(std::lround(std::sqrt(dx * dx + dy * dy)));
        break;
    }
    default:
        hr.type = POINT_RGN;
        hr.pt = p[0];
        break;
    }
}

// ---- GraphicsWindow -------------------------------------------------------------------------

void GraphicsWindow::SetView(const Matrix3& vtm, bool perspective, float fovRadians,
                             float viewWidth) {
    viewTM = vtm;
    persp = perspective;
    fov = fovRadians;
    // transPoint divides by this width, so zero or less is replaced.
    orthoWidth = viewWidth > 0 ? viewWidth : 400.0f;
}

void GraphicsWindow::setHitRegion(HitRegion* rgn) {
    if (rgn) hitRegion = *rgn;
}

int GraphicsWindow::transPoint(const Point3* in, Point3* out) {
    Point3 v = (*in * objTM) * viewTM;
    float hw = width * 0.5f, hh = height * 0.5f;
    if (persp) {
        // The camera looks down -Z, so a point at or behind the eye has no projection; this also
        // keeps the division by -v.z away from zero.
        if (v.z > -1e-6f) return 0;
        // The field of view spans the window's width, and the same factor serves y. At 90 degrees
        // and 400 pixels f is 200, so a point at x = 50, z = -100 lands at 200 + 50 * 200 / 100 =
        // 300.
        float f = hw / std::tan(fov * 0.5f);
        *out = Point3(hw + v.x * f / -v.z, hh - v.y * f / -v.z, -v.z);
    } else {
        float s = width / orthoWidth;
        *out = Point3(hw + v.x * s, hh - v.y * s, -v.z);
    }
    return 1;
}

DWORD GraphicsWindow::hTransPoint(const Point3* in, IPoint3* out) {
    Point3 s;
    if (!transPoint(in, &s)) {
        *out = IPoint3();
        return 1;
    }
    *out = IPoint3(int(std::lround(s.x)), int(std::lround(s.y)), int(std::lround(s.z)));
    // A point outside the window also returns 1, but with out filled in; a point that cannot be
    // projected gives a default IPoint3.
    return s.x < 0 || s.y < 0 || s.x >= width || s.y >= height ? 1 : 0;
}

BOOL GraphicsWindow::HitPoint(const Point3& s, DWORD& dist) {
    const HitRegion& r = hitRegion;
    switch (r.type) {
    case RECT_RGN:
        dist = 0;
        return s.x >= r.rect.left && s.x <= r.rect.right && s.y >= r.rect.top &&
               s.y <= r.rect.bottom;
    case CIRCLE_RGN: {
        double d = std::hypot(s.x - r.circle.x, s.y - r.circle.y);
        dist = DWORD(std::lround(d));
        // The unrounded distance decides, so 5.4 misses a radius of 5 although dist says 5.
        return d <= r.circle.r;
    }
    default: {
        double d = std::hypot(s.x - r.pt.x, s.y - r.pt.y);
        dist = DWORD(std::lround(d));
        return d <= r.epsilon;
    }
    }
}

namespace {

double pointSegmentDistance(double px, double py, const Point3& a, const Point3& b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // A segment of zero length uses u = 0 and so measures to its one point. From (0,0) to (10,0),
    // the point (13,4) gives u = 1.3, clamped to 1, and the distance 5.
    double u = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(px - (a.x + u * dx), py - (a.y + u * dy));
}

// Whether the segment crosses the rectangle (Liang-Barsky clipping).
bool segmentTouchesRect(const Point3& a, const Point3& b, const HitRect& r) {
    // t0 and t1 bound the part of the segment inside the edges tested so far. For (-10,5) to
    // (10,5) and x from 0 to 5, the left edge raises t0 to 0.5 and the right lowers t1 to 0.75, so
    // a piece remains.
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly on its outer side or not limited by
        // it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
    }
    return t0 <= t1;
}

} // namespace

BOOL GraphicsWindow::hitSegment(const Point3& a, const Point3& b, DWORD& dist) {
    Point3 sa, sb;
    // One end that cannot be projected drops the whole segment; it is not cut at the eye.
    if (!transPoint(&a, &sa) || !transPoint(&b, &sb)) return FALSE;
    const HitRegion& r = hitRegion;
    switch (r.type) {
    case RECT_RGN: {
        dist = 0;
        DWORD d;
        bool ina = HitPoint(sa, d), inb = HitPoint(sb, d);
        // Without crossing the segment must lie wholly inside, and as a rectangle is convex,
        // testing both ends is enough.
        if (!r.crossing) return ina && inb;
        return ina || inb || segmentTouchesRect(sa, sb, r.rect);
    }
    case CIRCLE_RGN: {
        double d = pointSegmentDistance(r.circle.x, r.circle.y, sa, sb);
        dist = DWORD(std::lround(d));
        return d <= r.circle.r;
    }
    default: {
        double d = pointSegmentDistance(r.pt.x, r.pt.y, sa, sb);
        dist = DWORD(std::lround(d));
        return d <= r.epsilon;
    }
    }
}

void GraphicsWindow::marker(Point3* xyz, MarkerType) {
    ++drawCount;
    if (!(rndLimits & GW_PICK) || !xyz) return;
    Point3 s;
    DWORD d;
    if (transPoint(xyz, &s) && HitPoint(s, d)) {
        hitCode = TRUE;
        // Keeps the nearest hit over many calls, so the hit state must be cleared before a new
        // test.
        hitDistance = std::min(hitDistance, d);
    }
}

void GraphicsWindow::polyline(int ct, Point3* xyz, Point3*, Point3*, int closed, int*) {
    ++drawCount;
    if (!(rndLimits & GW_PICK) || !xyz || ct < 2) return;
    // A closed line has one more segment, from the last point back to the first, which the modulo
    // below reaches.
    int segs = closed ? ct : ct - 1;
    for (int i = 0; i < segs; ++i) {
        DWORD d;
        if (hitSegment(xyz[i], xyz[(i + 1) % ct], d)) {
            hitCode = TRUE;
            hitDistance = std::min(hitDistance, d);
        }
    }
}

void GraphicsWindow::segment(Point3* xyz, int) {
    ++drawCount;
    if (!(rndLimits & GW_PICK) || !xyz) return;
    DWORD d;
    if (hitSegment(xyz[0], xyz[1], d)) {
        hitCode = TRUE;
        hitDistance = std::min(hitDistance, d);
    }
}

// ---- ViewExp ------------------------------------------------------------------------------

ViewExp::ViewExp() {
    // A perspective view from 300 units in front of the origin (on -Y), looking along +Y with
    // Z up.
    Matrix3 camera(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f), Point3(0.0f, -1.0f, 0.0f),
                   Point3(0.0f, -300.0f, 0.0f));
    // SetView takes the world-to-view transform, hence the inverse of the camera's placement; the
    // angle is 45 degrees.
    gw.SetView(Inverse(camera), true, 0.7853982f, 400.0f);
}

float ViewExp::GetScreenScaleFactor(const Point3 worldPoint) {
    if (!IsPerspView()) return gw.GetViewWidth();
    float depth = -(worldPoint * gw.GetViewTM()).z;
    // The world width seen across the window at the point's depth: about 248.5 at depth 300 and 45
    // degrees.
    return 2.0f * depth * std::tan(gw.GetFOV() * 0.5f);
}

void ViewExp::MapScreenToWorldRay(float sx, float sy, Point3& origin, Point3& dir) {
    Matrix3 cam = Inverse(gw.GetViewTM());
    float hw = gw.getWinSizeX() * 0.5f, hh = gw.getWinSizeY() * 0.5f;
    if (IsPerspView()) {
        float f = hw / std::tan(gw.GetFOV() * 0.5f);
        origin = cam.GetTrans();
        // Undoes transPoint on the plane one unit before the eye: in a 400 pixel window at 90
        // degrees, sx = 300 gives x = 0.5.
        dir = VectorTransform(cam, Point3((sx - hw) / f, -(sy - hh) / f, -1.0f)).Normalize();
    } else {
        float s = gw.getWinSizeX() / gw.GetViewWidth();
        // Parallel rays share one direction, so the pixel moves the origin instead.
        origin = Point3((sx - hw) / s, -(sy - hh) / s, 0.0f) * cam;
        dir = VectorTransform(cam, Point3(0.0f, 0.0f, -1.0f)).Normalize();
    }
}

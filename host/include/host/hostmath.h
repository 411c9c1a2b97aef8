// Math the host owns: points, row-vector matrices with identity flags, quaternions,
// affine decomposition, Euler angles, boxes, time and intervals, class IDs, bit arrays.
#pragma once

#include "host/wintypes.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

typedef std::string TSTR;

// ---- Time ---------------------------------------------------------------------------------

typedef int TimeValue;
constexpr int TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;

class Interval {
public:
    Interval() : start(TIME_NegInfinity), end(TIME_NegInfinity) {} // empty (NEVER)
    Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
    TimeValue Start() const { return start; }
    TimeValue End() const { return end; }
    void Set(TimeValue s, TimeValue e) { start = s, end = e; }
    void SetStart(TimeValue s) { start = s; }
    void SetEnd(TimeValue e) { end = e; }
    void SetInfinite() { start = TIME_NegInfinity, end = TIME_PosInfinity; }
    void SetEmpty() { start = end = TIME_NegInfinity; }
    void SetInstant(TimeValue t) { start = end = t; }
    bool Empty() const { return start == TIME_NegInfinity && end == TIME_NegInfinity; }
    bool InInterval(TimeValue t) const { return !Empty() && t >= start && t <= end; }
    bool operator==(const Interval& o) const { return start == o.start && end == o.end; }
    bool operator!=(const Interval& o) const { return !(*this == o); }
    // Intersection; disjoint intervals give NEVER.
    Interval operator&(const Interval& o) const;
    Interval& operator&=(const Interval& o) { return *this = *this & o; }

private:
    TimeValue start, end;
};

// Ticks per frame of the scene (160 at 30 frames a second unless set; values <= 0 are ignored).
int GetTicksPerFrame();
void SetTicksPerFrame(int ticks);

extern const Interval FOREVER;
extern const Interval NEVER;

// "frame" text of a time at the given ticks per frame: whole frames print as the number,
// other times as "frame:ticks" (the host's frame-ticks display). A negative time prints its
// magnitude after a minus sign: -80 at 160 ticks a frame is "-0:80", -240 is "-1:80".
void TimeToString(TimeValue t, TSTR& out);

// ---- Class identifiers ------------------------------------------------------------------------

typedef ULONG SClass_ID;

class Class_ID {
public:
    Class_ID() : a(0xFFFFFFFF), b(0xFFFFFFFF) {}
    Class_ID(ULONG aa, ULONG bb) : a(aa), b(bb) {}
    ULONG PartA() const { return a; }
    ULONG PartB() const { return b; }
    bool operator==(const Class_ID& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Class_ID& o) const { return !(*this == o); }
    bool operator<(const Class_ID& o) const { return a < o.a || (a == o.a && b < o.b); }

private:
    ULONG a, b;
};

// Super class IDs.
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
constexpr SClass_ID PARAMETER_BLOCK_CLASS_ID = 0x8;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID WSM_CLASS_ID = 0x820;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;

// ---- Points -----------------------------------------------------------------------------------

class Point3 {
public:
    float x, y, z;
    Point3() : x(0), y(0), z(0) {}
    Point3(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    Point3(double X, double Y, double Z) : x(float(X)), y(float(Y)), z(float(Z)) {}
    Point3(int X, int Y, int Z) : x(float(X)), y(float(Y)), z(float(Z)) {}
    static Point3 Origin() { return Point3(0.0f, 0.0f, 0.0f); }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    Point3 operator-() const { return Point3(-x, -y, -z); }
    Point3 operator+(const Point3& b) const { return Point3(x + b.x, y + b.y, z + b.z); }
    Point3 operator-(const Point3& b) const { return Point3(x - b.x, y - b.y, z - b.z); }
    Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
    Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
    Point3& operator+=(const Point3& b) { return x += b.x, y += b.y, z += b.z, *this; }
    Point3& operator-=(const Point3& b) { return x -= b.x, y -= b.y, z -= b.z, *this; }
    Point3& operator*=(float f) { return x *= f, y *= f, z *= f, *this; }
    bool operator==(const Point3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const Point3& b) const { return !(*this == b); }
    // Dot product, as the host writes it.
    float operator%(const Point3& b) const { return x * b.x + y * b.y + z * b.z; }
    // Cross product, as the host writes it.
    Point3 operator^(const Point3& b) const {
        return Point3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    Point3 Normalize() const; // unit copy; the zero vector stays zero
};
inline Point3 operator*(float f, const Point3& p) {
    return p * f;
}
inline float Length(const Point3& p) {
    return p.Length();
}
inline float DotProd(const Point3& a, const Point3& b) {
    return a % b;
}
inline Point3 CrossProd(const Point3& a, const Point3& b) {
    return a ^ b;
}
inline Point3 Normalize(const Point3& p) {
    return p.Normalize();
}
static_assert(sizeof(Point3) == 12);

class Point2 {
public:
    float x, y;
    Point2() : x(0), y(0) {}
    Point2(float X, float Y) : x(X), y(Y) {}
};

// ---- Matrix3 ----------------------------------------------------------------------------------

// Identity flags: bit set = that part is known to be identity.
constexpr DWORD POS_IDENT = 1;
constexpr DWORD ROT_IDENT = 2;
constexpr DWORD SCL_IDENT = 4;
constexpr DWORD MAT_IDENT = POS_IDENT | ROT_IDENT | SCL_IDENT;

class Quat;

// Four rows of three floats (X axis, Y axis, Z axis, translation), row-vector convention
// (p' = p * M), followed by the identity-flags word. Every operation that builds or changes a
// matrix keeps the flags true.
class Matrix3 {
public:
    Matrix3() { IdentityMatrix(); }
    explicit Matrix3(BOOL init) {
        if (init)
            IdentityMatrix();
        else
            Zero();
    }
    Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3);
    explicit Matrix3(const float (*fp)[3]); // four rows

    const Point3& operator[](int i) const { return m[i]; }
    Point3 GetRow(int i) const { return m[i]; }
    void SetRow(int i, const Point3& p); // updates the flags
    Point3 GetTrans() const { return m[3]; }
    void SetTrans(const Point3& p);
    void SetTrans(int i, float v);
    void IdentityMatrix();
    void Zero();
    void NoTrans();
    void NoRot();         // keeps scale and translation: axes become their lengths along X, Y, Z
    void NoScale();       // normalises the three axis rows
    void Orthogonalize(); // Gram-Schmidt from the X axis; each axis keeps its length

    DWORD GetIdentFlags() const { return flags; }
    void SetIdentFlags(DWORD f) { flags = f; }
    void ClearIdentFlag(DWORD f) { flags &= ~f; }
    void ValidateFlags(); // recomputes the flags from the values
    bool IsIdentity() const { return (flags & MAT_IDENT) == MAT_IDENT; }

    // Post-multiplications (apply this first, then the new transform) and pre-multiplications.
    void Translate(const Point3& p);
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    // trans: the translation row is scaled by s as well (otherwise it is left as it was).
    void Scale(const Point3& s, BOOL trans = FALSE);
    void PreTranslate(const Point3& p);
    void PreRotateX(float angle);
    void PreRotateY(float angle);
    void PreRotateZ(float angle);
    void PreScale(const Point3& s, BOOL trans = FALSE);
    // SetRotate*: the whole matrix becomes that rotation (translation zero).
    void SetRotate(const Quat& q);
    void SetRotateX(float angle);
    void SetRotateY(float angle);
    void SetRotateZ(float angle);

    Matrix3 operator*(const Matrix3& b) const; // apply this, then b
    Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }
    bool operator==(const Matrix3& b) const;
    bool Equals(const Matrix3& b, float epsilon = 1e-6f) const;
    void Invert(); // a singular matrix becomes the identity
    float Determinant3x3() const;
    const float* GetAddr() const { return &m[0].x; }

private:
    Point3 m[4];
    DWORD flags;
};
static_assert(sizeof(Matrix3) == 52);

Matrix3 Inverse(const Matrix3& m);
Point3 operator*(const Point3& p, const Matrix3& m);       // point: rows 0..2 and translation
Point3 VectorTransform(const Matrix3& m, const Point3& v); // direction: rows 0..2 only
Matrix3 TransMatrix(const Point3& p);
Matrix3 ScaleMatrix(const Point3& s);
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);

// ---- Quaternions ------------------------------------------------------------------------------

class Quat {
public:
    float x, y, z, w;
    Quat() : x(0), y(0), z(0), w(1) {}
    Quat(float X, float Y, float Z, float W) : x(X), y(Y), z(Z), w(W) {}
    explicit Quat(const Matrix3& m); // rotation part of an orthonormal matrix
    void Identity() { x = y = z = 0, w = 1; }
    bool IsIdentity() const { return x == 0 && y == 0 && z == 0 && w == 1; }
    void Normalize();
    Quat Inverse() const;
    Quat Conjugate() const { return Quat(-x, -y, -z, w); }
    void MakeMatrix(Matrix3& mat) const; // rotation matrix, translation zero
    Quat operator*(const Quat& q) const; // this rotation followed by q
    bool operator==(const Quat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
};
// Right-handed: QFromAngAxis(a, X axis) gives the matrix RotateXMatrix(a).
Quat QFromAngAxis(float angle, const Point3& axis);
// angle within 0..pi and a unit axis; the identity gives 0 about (1, 0, 0).
void AngAxisFromQ(const Quat& q, float* angle, Point3& axis);
Quat Slerp(const Quat& a, const Quat& b, float t); // shortest arc
float QDot(const Quat& a, const Quat& b);

// ---- Affine decomposition -----------------------------------------------------------------------

// M = stretch(u, k) * essential rotation(q) * sign(f) * translation(t), with the stretch
// U^T K U about the rotation u, so that recomposing gives the matrix back.
// In the row-vector convention a point is stretched first, then turned, then moved:
//   p * M = ((p * U^T K U) * f * Q) + t, with U, Q the matrices of u, q (MakeMatrix).
// This is the polar decomposition of the 3x3 part: U^T K U = sqrt(M * M^T) is symmetric with
// k >= 0, and f * Q is the orthogonal rest, Q a proper rotation. The rows of U are the
// stretch axes, k[i] the factor along row i (a scale matrix gives u = identity and k = its
// diagonal). A negative determinant (a mirror) gives f = -1; a singular matrix has a zero
// factor and f = 1.
struct AffineParts {
    Point3 t; // translation
    Quat q;   // essential rotation
    Quat u;   // stretch rotation
    Point3 k; // stretch factors
    float f;  // sign of the determinant (1 or -1)
};
void decomp_affine(const Matrix3& A, AffineParts* parts);
// Rebuilds the matrix from its parts (the inverse of decomp_affine).
void comp_affine(const AffineParts& parts, Matrix3& out);

struct ScaleValue {
    Point3 s;
    Quat q;
    ScaleValue() : s(1.0f, 1.0f, 1.0f) {}
    ScaleValue(const Point3& as, const Quat& aq = Quat()) : s(as), q(aq) {}
};
// Post-applies the scale s about the axes of the rotation q: m = m * (Q^T S Q).
void ApplyScaling(Matrix3& m, const ScaleValue& v);

// ---- Euler angles -------------------------------------------------------------------------------

// Order codes: the first axis is applied first. Angles in radians.
enum {
    EULERTYPE_XYZ = 0,
    EULERTYPE_XZY = 1,
    EULERTYPE_YZX = 2,
    EULERTYPE_YXZ = 3,
    EULERTYPE_ZXY = 4,
    EULERTYPE_ZYX = 5,
    EULERTYPE_XYX = 6,
    EULERTYPE_YZY = 7,
    EULERTYPE_ZXZ = 8,
};
// Angles of the rotation part of mat (scale removed first) for the given order: ang[i] is the
// angle of the i-th rotation applied. The rotation part is the essential rotation of
// decomp_affine; translation is ignored. Ranges: the middle angle within -pi/2..pi/2 (within
// 0..pi for XYX, YZY, ZXZ), the others within -pi..pi. At gimbal lock the first angle takes
// the whole turn and the last is 0. flag is unused; an unknown type is taken as XYZ.
void MatrixToEuler(const Matrix3& mat, float* ang, int type, BOOL flag = FALSE);
// The inverse: the rotation matrix of the three angles for the given order.
void EulerToMatrix(const float* ang, Matrix3& mat, int type);

// ---- Boxes --------------------------------------------------------------------------------------

class Box3 {
public:
    Point3 pmin, pmax;
    Box3() { Init(); }
    Box3(const Point3& a, const Point3& b) : pmin(a), pmax(b) {}
    void Init(); // empty: min +1e30, max -1e30
    bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Point3 Width() const { return pmax - pmin; }
    Box3& operator+=(const Point3& p);
    Box3& operator+=(const Box3& b);
    // Box of the eight transformed corners.
    Box3 operator*(const Matrix3& m) const;
    bool Contains(const Point3& p) const;
};

// ---- Bit arrays ---------------------------------------------------------------------------------

class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int n) { SetSize(n); }
    int GetSize() const { return size; }
    void SetSize(int n, int save = 0); // save: keep the old bits; new bits are 0
    void Set(int i) { bits[i >> 5] |= 1u << (i & 31); }
    void Set(int i, int b) {
        if (b)
            Set(i);
        else
            Clear(i);
    }
    void Clear(int i) { bits[i >> 5] &= ~(1u << (i & 31)); }
    void SetAll();
    void ClearAll();
    int operator[](int i) const { return (bits[i >> 5] >> (i & 31)) & 1; }
    int NumberSet() const;
    bool IsEmpty() const { return NumberSet() == 0; }
    bool operator==(const BitArray& o) const;

private:
    int size = 0;
    std::vector<uint32_t> bits;
};

// Vector, matrix and quaternion helpers with the names, layouts and
// definitions of the Direct3D 8 utility library's math: 32-bit floats, row
// vectors multiplied from the left, left-handed coordinates.
//
// On Windows the base records D3DVECTOR and D3DMATRIX come from
// <d3d8types.h>; elsewhere this header defines layout-equal ones. Defining
// TARVEX_D3DX8_NAMESPACE puts everything (base records included) into that
// namespace, so the library can sit beside another one with the same names.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(TARVEX_D3DX8_NAMESPACE)
#include <windows.h>
#include <d3d8types.h>
// Set only on Windows when no namespace is requested, so the platform's D3DVECTOR and D3DMATRIX
// are used and the local copies below are skipped. With TARVEX_D3DX8_NAMESPACE defined, even on
// Windows, the local copies are declared inside that namespace.
#define TARVEX_D3DX8_PLATFORM_BASE 1
#endif

#ifndef D3DX_PI
// A float literal, so arithmetic with it stays in single precision. The guard lets an earlier
// definition win.
#define D3DX_PI (3.14159265358979323846f)
#endif
#ifndef D3DXToRadian
// The argument is parenthesized, so an expression converts as a whole: D3DXToRadian(45 + 45) gives
// 90 * (pi / 180) ≈ 1.5708.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#endif

#ifdef TARVEX_D3DX8_NAMESPACE
namespace TARVEX_D3DX8_NAMESPACE {
#endif

#ifndef TARVEX_D3DX8_PLATFORM_BASE
// Three consecutive floats matching the platform record, so the two can be used interchangeably.
struct D3DVECTOR {
  float x, y, z;
};

// The union makes each named element and its array cell the same float: _RC is m[R-1][C-1], so _23
// and m[1][2] are one value.
struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
#endif

// Has no base record; its float* conversion relies on x and y being adjacent members.
struct D3DXVECTOR2 {
  float x, y;

  D3DXVECTOR2() = default;
  // Reads f[0] and f[1], so f must point at two or more floats. Explicit, so a pointer never turns
  // into a vector by accident.
  explicit D3DXVECTOR2(const float* f) : x(f[0]), y(f[1]) {}
  D3DXVECTOR2(float fx, float fy) : x(fx), y(fy) {}

  // Returns &x, so the vector can be passed wherever a float array of its length is expected.
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) { x += v.x; y += v.y; return *this; }
  D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) { x -= v.x; y -= v.y; return *this; }
  D3DXVECTOR2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Multiplies by one reciprocal instead of dividing twice: (2, 4) /= 4 gives r = 0.25 and (0.5,
  // 1). With s = 0, r is infinity, and a zero component becomes NaN.
  D3DXVECTOR2& operator/=(float s) { const float r = 1.0f / s; x *= r; y *= r; return *this; }

  D3DXVECTOR2 operator+() const { return *this; }
  D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
  D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
  D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
  D3DXVECTOR2 operator*(float s) const { return D3DXVECTOR2(x * s, y * s); }
  D3DXVECTOR2 operator/(float s) const { const float r = 1.0f / s; return D3DXVECTOR2(x * r, y * r); }
  friend D3DXVECTOR2 operator*(float s, const D3DXVECTOR2& v) { return v * s; }

  // Exact comparison with no tolerance: -0.0 equals 0.0, and a NaN component makes the vectors
  // unequal even to themselves.
  bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
  bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};

// Derives from D3DVECTOR, so it can be passed where the base record is expected. Its constructors
// assign in the body because base members cannot appear in an initializer list.
struct D3DXVECTOR3 : public D3DVECTOR {
  D3DXVECTOR3() = default;
  explicit D3DXVECTOR3(const float* f) { x = f[0]; y = f[1]; z = f[2]; }
  // Not explicit, so any D3DVECTOR, including the result of platform calls, converts to a
  // D3DXVECTOR3 implicitly.
  D3DXVECTOR3(const D3DVECTOR& v) { x = v.x; y = v.y; z = v.z; }
  D3DXVECTOR3(float fx, float fy, float fz) { x = fx; y = fy; z = fz; }

  // &x addresses the base record's first member; y and z follow it.
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  D3DXVECTOR3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  D3DXVECTOR3& operator/=(float s) { const float r = 1.0f / s; x *= r; y *= r; z *= r; return *this; }

  D3DXVECTOR3 operator+() const { return *this; }
  D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
  D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
  D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
  D3DXVECTOR3 operator*(float s) const { return D3DXVECTOR3(x * s, y * s, z * s); }
  D3DXVECTOR3 operator/(float s) const { const float r = 1.0f / s; return D3DXVECTOR3(x * r, y * r, z * r); }
  friend D3DXVECTOR3 operator*(float s, const D3DXVECTOR3& v) { return v * s; }

  bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};

// Unlike the 2- and 3-element vectors, it has no division or unary plus.
struct D3DXVECTOR4 {
  float x, y, z, w;

  D3DXVECTOR4() = default;
  explicit D3DXVECTOR4(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
  D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

  operator float*() { return &x; }
  operator const float*() const { return &x; }

  D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
  D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
  D3DXVECTOR4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

  D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
  D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w); }
  D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w); }
  D3DXVECTOR4 operator*(float s) const { return D3DXVECTOR4(x * s, y * s, z * s, w * s); }
  friend D3DXVECTOR4 operator*(float s, const D3DXVECTOR4& v) { return v * s; }

  bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};

struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  explicit D3DXMATRIX(const float* f) {
    // Reads f in row order: i / 4 is the row and i % 4 the column, so f[6] lands in m[1][2], which
    // is _23.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
  }
  D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
  D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
             float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
  }

  // Indexes are not checked; row and col must each be 0 to 3.
  float& operator()(unsigned row, unsigned col) { return m[row][col]; }
  float operator()(unsigned row, unsigned col) const { return m[row][col]; }

  // Returns &_11, the first of the 16 floats in row order, the same order the float* constructor
  // reads.
  operator float*() { return &_11; }
  operator const float*() const { return &_11; }

  D3DXMATRIX& operator*=(const D3DXMATRIX& other);
  D3DXMATRIX& operator+=(const D3DXMATRIX& other);
  D3DXMATRIX& operator-=(const D3DXMATRIX& other);
  D3DXMATRIX& operator*=(float s);

  D3DXMATRIX operator*(const D3DXMATRIX& other) const;
  D3DXMATRIX operator+(const D3DXMATRIX& other) const;
  D3DXMATRIX operator-(const D3DXMATRIX& other) const;
  D3DXMATRIX operator*(float s) const;
  friend D3DXMATRIX operator*(float s, const D3DXMATRIX& mat) { return mat * s; }

  bool operator==(const D3DXMATRIX& other) const;
  bool operator!=(const D3DXMATRIX& other) const { return !(*this == other); }
};

// Stores x, y, z before w, so its float* view puts w at index 3.
struct D3DXQUATERNION {
  float x, y, z, w;

  D3DXQUATERNION() = default;
  explicit D3DXQUATERNION(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
  D3DXQUATERNION(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

  operator float*() { return &x; }
  operator const float*() const { return &x; }

  // Quaternion products follow D3DXQuaternionMultiply: a * b is a followed by b.
  D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
  D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;

  bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};

// Vectors.
float D3DXVec2Length(const D3DXVECTOR2* v);
// Inline, like the other dot products, because it needs only the components.
inline float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b) { return a->x * b->x + a->y * b->y; }
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v);

inline float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}
// The dot product of v with itself, with no square root: (3, 4, 0) gives 25, while D3DXVec3Length
// would give 5.
inline float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return D3DXVec3Dot(v, v); }
float D3DXVec3Length(const D3DXVECTOR3* v);
// All three components are computed into locals before out is written, so out may be the same
// object as a or b. Example: a = (1, 0, 0), b = (0, 1, 0) gives x = 0, y = 0, z = 1, so out = (0,
// 0, 1).
inline D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  const float x = a->y * b->z - a->z * b->y;
  const float y = a->z * b->x - a->x * b->z;
  const float z = a->x * b->y - a->y * b->x;
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// Includes w, so a point with w = 1 dotted with a plane's (a, b, c, d) adds d.
inline float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
float D3DXVec4Length(const D3DXVECTOR4* v);
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v);

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// Returns bool, a C++ type, unlike the HRESULT-returning C functions of the texture header.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
float D3DXMatrixDeterminant(const D3DXMATRIX* m);
// Null, with `out` and `determinant` untouched, when the matrix is singular.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);

// Quaternions.
inline D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
  // The chained assignment zeroes x, y and z; with w = 1 this gives (0, 0, 0, 1), the quaternion
  // for no rotation.
  out->x = out->y = out->z = 0.0f;
  out->w = 1.0f;
  return out;
}
// Treats the quaternion as a plain 4-vector; the formula is the same as D3DXVec4Dot.
inline float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
float D3DXQuaternionLength(const D3DXQUATERNION* q);
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q);
// The rotation q1 followed by q2.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2);
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle);

#ifdef TARVEX_D3DX8_NAMESPACE
}  // namespace TARVEX_D3DX8_NAMESPACE
#endif

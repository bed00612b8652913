// The math of d3dx8math.h, written from the library's documented definitions.
#include "d3dx8math.h"

#include <cmath>

#ifdef TARVEX_D3DX8_NAMESPACE
namespace TARVEX_D3DX8_NAMESPACE {
#endif

namespace {

// Every result is computed into a local first, so `out` may alias an input.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  // Rows are multiplied by columns, so a row vector times a*b is transformed by a first and then
  // by b. For example, translate-then-scale is T*S.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Sets all sixteen entries to 0.
void Zero(D3DXMATRIX* out) {
  for (auto& row : out->m) {
    for (float& f : row) f = 0.0f;
  }
}

}  // namespace

// Product fills a local matrix before the assignment, so m *= m squares m instead of reading
// entries it has already overwritten.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
  *this = Product(*this, other);
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& other) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] += other.m[i][j];
  }
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& other) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] -= other.m[i][j];
  }
  return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float s) {
  for (auto& row : m) {
    for (float& f : row) f *= s;
  }
  return *this;
}

// A * B applies A first and then B to row vectors, the same order D3DXMatrixMultiply uses.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const { return Product(*this, other); }

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& other) const {
  D3DXMATRIX r(*this);
  return r += other;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& other) const {
  D3DXMATRIX r(*this);
  return r -= other;
}

D3DXMATRIX D3DXMATRIX::operator*(float s) const {
  D3DXMATRIX r(*this);
  return r *= s;
}

// The comparison is exact, entry by entry. -0 equals 0, and a matrix holding a NaN is never equal
// to anything, itself included.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (m[i][j] != other.m[i][j]) return false;
    }
  }
  return true;
}

// Because q2 is the argument and q1 is this, the result applies this rotation first and q second.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
  D3DXQuaternionMultiply(this, this, &q);
  return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
  D3DXQUATERNION r;
  D3DXQuaternionMultiply(&r, this, &q);
  return r;
}

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }

// A zero-length input gives the zero vector instead of dividing by zero; the 3- and 4-component
// versions and quaternion normalisation below do the same.
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
  const float length = D3DXVec2Length(v);
  if (length == 0.0f) {
    out->x = out->y = 0.0f;
  } else {
    *out = D3DXVECTOR2(v->x / length, v->y / length);
  }
  return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  const float length = D3DXVec3Length(v);
  if (length == 0.0f) {
    out->x = out->y = out->z = 0.0f;
  } else {
    *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
  }
  return out;
}

// v is treated as (x, y, z, 1), so row 4 adds the translation. The w component is kept, not
// divided out.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                      v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                      v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                      v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
  *out = r;
  return out;
}

// The result is divided by the w from D3DXVec3Transform, which is 1 for affine matrices and the
// depth for a perspective matrix.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
  return out;
}

// v is treated with w = 0, so only the upper 3x3 applies and translation is ignored. The result is
// not renormalised.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                      v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                      v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
  *out = r;
  return out;
}

float D3DXVec4Length(const D3DXVECTOR4* v) { return std::sqrt(D3DXVec4Dot(v, v)); }

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
  const float length = D3DXVec4Length(v);
  if (length == 0.0f) {
    out->x = out->y = out->z = out->w = 0.0f;
  } else {
    *out = D3DXVECTOR4(v->x / length, v->y / length, v->z / length, v->w / length);
  }
  return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  Zero(out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// The comparison is exact, so a matrix that is off by a rounding error does not count as the
// identity.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (m->m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

// Product builds the result in a local, so out may be the same matrix as a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  *out = Product(*a, *b);
  return out;
}

namespace {

// The 2x2 minors of rows 0-1 and of rows 2-3, shared by the determinant and
// the adjugate (Laplace expansion by complementary minors).
struct Minors {
  // s[k] are the 2x2 minors of rows 0-1 over the column pairs (0,1), (0,2), (0,3), (1,2), (1,3),
  // (2,3). c[5-k] is the minor of rows 2-3 over the two columns s[k] leaves out.
  float s[6];
  float c[6];
};

Minors MinorsOf(const D3DXMATRIX& a) {
  const auto& m = a.m;
  Minors r;
  r.s[0] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  r.s[1] = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  r.s[2] = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  r.s[3] = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  r.s[4] = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  r.s[5] = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  r.c[5] = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  r.c[4] = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  r.c[3] = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  r.c[2] = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  r.c[1] = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  r.c[0] = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  return r;
}

float DeterminantOf(const Minors& n) {
  // Each term pairs s[k] with its complementary c[5-k], with signs set by the column pairs. For
  // the identity only s[0] = 1 and c[5] = 1 are non-zero, which gives 1.
  return n.s[0] * n.c[5] - n.s[1] * n.c[4] + n.s[2] * n.c[3] + n.s[3] * n.c[2] - n.s[4] * n.c[1] + n.s[5] * n.c[0];
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return DeterminantOf(MinorsOf(*m)); }

// The result is built in a local inv, so out may be the same matrix as in. For a diagonal of 2s,
// det is 16 and inv[0][0] = 2 * c[5] / 16 = 2 * 4 / 16 = 0.5.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* in) {
  const Minors n = MinorsOf(*in);
  const float det = DeterminantOf(n);
  // As D3DX 9 does: a singular matrix leaves both outputs untouched.
  if (det == 0.0f) return nullptr;
  if (determinant) *determinant = det;
  const auto& m = in->m;
  const float* s = n.s;
  const float* c = n.c;
  const float r = 1.0f / det;
  D3DXMATRIX inv;
  inv.m[0][0] = (m[1][1] * c[5] - m[1][2] * c[4] + m[1][3] * c[3]) * r;
  inv.m[0][1] = (-m[0][1] * c[5] + m[0][2] * c[4] - m[0][3] * c[3]) * r;
  inv.m[0][2] = (m[3][1] * s[5] - m[3][2] * s[4] + m[3][3] * s[3]) * r;
  inv.m[0][3] = (-m[2][1] * s[5] + m[2][2] * s[4] - m[2][3] * s[3]) * r;
  inv.m[1][0] = (-m[1][0] * c[5] + m[1][2] * c[2] - m[1][3] * c[1]) * r;
  inv.m[1][1] = (m[0][0] * c[5] - m[0][2] * c[2] + m[0][3] * c[1]) * r;
  inv.m[1][2] = (-m[3][0] * s[5] + m[3][2] * s[2] - m[3][3] * s[1]) * r;
  inv.m[1][3] = (m[2][0] * s[5] - m[2][2] * s[2] + m[2][3] * s[1]) * r;
  inv.m[2][0] = (m[1][0] * c[4] - m[1][1] * c[2] + m[1][3] * c[0]) * r;
  inv.m[2][1] = (-m[0][0] * c[4] + m[0][1] * c[2] - m[0][3] * c[0]) * r;
  inv.m[2][2] = (m[3][0] * s[4] - m[3][1] * s[2] + m[3][3] * s[0]) * r;
  inv.m[2][3] = (-m[2][0] * s[4] + m[2][1] * s[2] - m[2][3] * s[0]) * r;
  inv.m[3][0] = (-m[1][0] * c[3] + m[1][1] * c[1] - m[1][2] * c[0]) * r;
  inv.m[3][1] = (m[0][0] * c[3] - m[0][1] * c[1] + m[0][2] * c[0]) * r;
  inv.m[3][2] = (-m[3][0] * s[3] + m[3][1] * s[1] - m[3][2] * s[0]) * r;
  inv.m[3][3] = (m[2][0] * s[3] - m[2][1] * s[1] + m[2][2] * s[0]) * r;
  *out = inv;
  return out;
}

// A local copy lets out be the same matrix as m, so transposing in place works.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX t;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) t.m[i][j] = m->m[j][i];
  }
  *out = t;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  D3DXMatrixIdentity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

// The offset goes in row 4 because points are row vectors multiplied on the left.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

// Rotates about X with row vectors. At 90 degrees (0,1,0) maps to row 2, which is (0,0,1), so +y
// turns toward +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  return out;
}

// Rotates about Y. At 90 degrees (1,0,0) maps to row 1, which is (0,0,-1), so +x turns toward -z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

// Rotates about Z. At 90 degrees (1,0,0) maps to (0,1,0), so +x turns toward +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

// The axis is normalised first, so its length does not matter. A zero axis normalises to zero,
// which leaves cos(angle) on the diagonal and zeros elsewhere.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 v;
  D3DXVec3Normalize(&v, axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  D3DXMatrixIdentity(out);
  out->_11 = t * v.x * v.x + c;
  out->_12 = t * v.x * v.y + s * v.z;
  out->_13 = t * v.x * v.z - s * v.y;
  out->_21 = t * v.x * v.y - s * v.z;
  out->_22 = t * v.y * v.y + c;
  out->_23 = t * v.y * v.z + s * v.x;
  out->_31 = t * v.x * v.z + s * v.y;
  out->_32 = t * v.y * v.z - s * v.x;
  out->_33 = t * v.z * v.z + c;
  return out;
}

// Roll about Z first, then pitch about X, then yaw about Y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  D3DXMatrixIdentity(out);
  // This is the expanded product of the roll, pitch and yaw rotations. With yaw and roll 0 it
  // reduces to D3DXMatrixRotationX(pitch): _22 = cp, _23 = sp, _32 = -sp, _33 = cp.
  out->_11 = cr * cy + sr * sp * sy;
  out->_12 = sr * cp;
  out->_13 = sr * sp * cy - cr * sy;
  out->_21 = cr * sp * sy - sr * cy;
  out->_22 = cr * cp;
  out->_23 = sr * sy + cr * sp * cy;
  out->_31 = cp * sy;
  out->_32 = -sp;
  out->_33 = cp * cy;
  return out;
}

// The quaternion is used as given and is not normalised, so only a unit quaternion yields a pure
// rotation. (0,0,0,1) gives the identity.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  D3DXMatrixIdentity(out);
  out->_11 = 1.0f - 2.0f * (y * y + z * z);
  out->_12 = 2.0f * (x * y + z * w);
  out->_13 = 2.0f * (x * z - y * w);
  out->_21 = 2.0f * (x * y - z * w);
  out->_22 = 1.0f - 2.0f * (x * x + z * z);
  out->_23 = 2.0f * (y * z + x * w);
  out->_31 = 2.0f * (x * z + y * w);
  out->_32 = 2.0f * (y * z - x * w);
  out->_33 = 1.0f - 2.0f * (x * x + y * y);
  return out;
}

// Builds a left-handed view: z points from eye to target, x = up × z and y = z × x. Row 4 holds
// the negative dot products, so the eye maps to the origin. If up is parallel to the view
// direction, the cross product is zero and the x axis normalises to zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  D3DXVECTOR3 zaxis = *at - *eye;
  D3DXVec3Normalize(&zaxis, &zaxis);
  D3DXVECTOR3 xaxis;
  D3DXVec3Cross(&xaxis, up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  D3DXVECTOR3 yaxis;
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  const D3DXVECTOR3 e = *eye;
  *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f,
                    xaxis.y, yaxis.y, zaxis.y, 0.0f,
                    xaxis.z, yaxis.z, zaxis.z, 0.0f,
                    -D3DXVec3Dot(&xaxis, &e), -D3DXVec3Dot(&yaxis, &e), -D3DXVec3Dot(&zaxis, &e), 1.0f);
  return out;
}

// After the divide by w = z, depth zNear maps to 0 and depth zFar maps to 1. For example, fovY =
// pi/2 gives yScale = 1, and aspect 2 then gives xScale = 0.5.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  Zero(out);
  out->_11 = xScale;
  out->_22 = yScale;
  out->_33 = zFar / (zFar - zNear);
  out->_34 = 1.0f;
  out->_43 = -zNear * zFar / (zFar - zNear);
  return out;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionDot(q, q)); }

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  const float length = D3DXQuaternionLength(q);
  if (length == 0.0f) {
    out->x = out->y = out->z = out->w = 0.0f;
  } else {
    *out = D3DXQUATERNION(q->x / length, q->y / length, q->z / length, q->w / length);
  }
  return out;
}

// a and b are copies, so out may be the same quaternion as either input. With q1 = i and q2 = j
// the result is (0,0,-1,0), which is j·i = -k.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
  // The Hamilton product q2 q1: applying q1 first, then q2.
  const D3DXQUATERNION a = *q2, b = *q1;
  *out = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
  return out;
}

// The half angle is used. Turning pi about (0,0,2) gives (0, 0, 1, cos(pi/2)), which is about
// (0,0,1,0).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 v;
  D3DXVec3Normalize(&v, axis);
  const float s = std::sin(angle / 2.0f);
  *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle / 2.0f));
  return out;
}

#ifdef TARVEX_D3DX8_NAMESPACE
}  // namespace TARVEX_D3DX8_NAMESPACE
#endif

// Our D3DX 8 math and the platform's D3DX 9 on the same inputs: the results
// must agree to float rounding. Ours lives in namespace `ours` here.
#include <gtest/gtest.h>

#include <d3dx9math.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3dx8math.h"

namespace {

// Runs the D3DX 8 math in namespace ours and the platform's D3DX 9 on the same inputs, and
// requires the two to agree component by component. Convert copies a D3DX 9 value bytewise into
// the matching ours type. The static_assert only checks that the sizes match; equal layout is
// assumed. The ExpectSame overloads then read each result as a run of floats starting at its first
// member. Shared tables drive every check: Matrices gives five matrices that must all be
// invertible, Vectors includes the zero vector, and Angles feeds every rotation builder, mostly
// over all pairs.
template <typename To, typename From>
To Convert(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(To));
  return to;
}

// The tolerance grows with magnitude, 2e-5 * (1 + |theirs|). That is 2e-5 near 0 and 2.02e-3 at
// 100, which allows float rounding on large elements such as perspective terms.
void ExpectFloatsNear(const float* ours, const float* theirs, int count, const char* what) {
  for (int i = 0; i < count; ++i) {
    // A division by w = 0 must give the same infinity or NaN on both sides.
    if (!std::isfinite(theirs[i])) {
      // NaN must meet NaN. An infinity is compared with ==, so its sign must match too.
      EXPECT_TRUE(std::isnan(ours[i]) ? std::isnan(theirs[i]) : ours[i] == theirs[i])
          << what << " component " << i << ": " << ours[i] << " vs " << theirs[i];
      continue;
    }
    const float tolerance = 2e-5f * (1.0f + std::fabs(theirs[i]));
    EXPECT_NEAR(ours[i], theirs[i], tolerance) << what << " component " << i;
  }
}

// Reads 16 floats from _11 onward, which relies on both matrix types storing their elements
// contiguously in row order.
void ExpectSame(const ours::D3DXMATRIX& a, const D3DXMATRIX& b, const char* what) {
  ExpectFloatsNear(&a._11, &b._11, 16, what);
}
void ExpectSame(const ours::D3DXVECTOR2& a, const D3DXVECTOR2& b, const char* what) { ExpectFloatsNear(&a.x, &b.x, 2, what); }
void ExpectSame(const ours::D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) { ExpectFloatsNear(&a.x, &b.x, 3, what); }
void ExpectSame(const ours::D3DXVECTOR4& a, const D3DXVECTOR4& b, const char* what) { ExpectFloatsNear(&a.x, &b.x, 4, what); }
void ExpectSame(const ours::D3DXQUATERNION& a, const D3DXQUATERNION& b, const char* what) {
  ExpectFloatsNear(&a.x, &b.x, 4, what);
}

// Holds the identity, the same general matrix used in the single-library tests, an affine matrix
// with last column (0, 0, 0, 1), a rotation times a translation, and a perspective projection. The
// inverse test asserts that each one is invertible.
std::vector<D3DXMATRIX> Matrices() {
  std::vector<D3DXMATRIX> list;
  D3DXMATRIX m;
  list.push_back(*D3DXMatrixIdentity(&m));
  list.push_back(D3DXMATRIX(2, 1, 3, 1, 0, 4, 1, 2, 5, 2, 1, 3, 1, 3, 2, 1));
  list.push_back(D3DXMATRIX(0.5f, -1.25f, 3, 0, 7, 0.1f, -2, 0, 0.3f, 0.3f, 9, 0, -4, 5, 6, 1));
  D3DXMATRIX r, t;
  D3DXMatrixRotationYawPitchRoll(&r, 0.7f, -0.2f, 1.9f);
  D3DXMatrixTranslation(&t, -3, 8, 0.25f);
  list.push_back(r * t);
  D3DXMatrixPerspectiveFovLH(&m, 1.1780972f, 1.7777778f, 0.1f, 350.0f);
  list.push_back(m);
  return list;
}

// The zero vector covers the zero-length paths of normalising. Transformed by the perspective
// matrix, whose _44 is 0, it also gives w = 0.
const D3DXVECTOR3 Vectors[] = {{1, 2, 3}, {-0.5f, 0.25f, 8}, {0, 0, 0}, {1e-3f, -7, 2}, {0, 1, 0}};
// The angles include 0, negative angles, and -7.5, which is more than one full turn.
const float Angles[] = {0.0f, 0.3f, -1.2f, 1.5707964f, 3.0f, -7.5f};

TEST(D3dx8VsD3dx9, MatrixProductsInversesAndTransposes) {
  const auto list = Matrices();
  // Every ordered pair of the five matrices is multiplied, 25 products in all.
  for (const D3DXMATRIX& a : list) {
    const auto oa = Convert<ours::D3DXMATRIX>(a);
    for (const D3DXMATRIX& b : list) {
      const auto ob = Convert<ours::D3DXMATRIX>(b);
      D3DXMATRIX theirs;
      ours::D3DXMATRIX mine;
      D3DXMatrixMultiply(&theirs, &a, &b);
      ours::D3DXMatrixMultiply(&mine, &oa, &ob);
      ExpectSame(mine, theirs, "multiply");
      // The operators are compared on both sides, not only against the function.
      ExpectSame(oa * ob, a * b, "operator *");
      ours::D3DXMATRIX accumulated = oa;
      accumulated *= ob;
      ExpectSame(accumulated, theirs, "operator *=");
    }
    D3DXMATRIX theirs;
    ours::D3DXMATRIX mine;
    float theirDet = 0, myDet = 0;
    // Both inversions must succeed, or the comparison below would be between unwritten outputs.
    ASSERT_NE(D3DXMatrixInverse(&theirs, &theirDet, &a), nullptr);
    ASSERT_NE(ours::D3DXMatrixInverse(&mine, &myDet, &oa), nullptr);
    ExpectSame(mine, theirs, "inverse");
    // The determinant tolerance also scales, so for 39 it is 1e-4 * 40 = 4e-3.
    EXPECT_NEAR(myDet, theirDet, 1e-4f * (1 + std::fabs(theirDet)));
    EXPECT_NEAR(ours::D3DXMatrixDeterminant(&oa), D3DXMatrixDeterminant(&a), 1e-4f * (1 + std::fabs(theirDet)));
    D3DXMatrixTranspose(&theirs, &a);
    ours::D3DXMatrixTranspose(&mine, &oa);
    ExpectSame(mine, theirs, "transpose");
  }
  // Singular: both give no matrix and leave the output and the determinant alone.
  const D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5);
  const auto os = Convert<ours::D3DXMATRIX>(singular);
  D3DXMATRIX theirs;
  ours::D3DXMATRIX mine;
  // Both determinants start at 1 and both outputs start as the singular matrix. Equality
  // afterwards shows that the two sides handle a failed inversion the same way.
  float theirDet = 1, myDet = 1;
  theirs = singular;
  mine = os;
  EXPECT_EQ(D3DXMatrixInverse(&theirs, &theirDet, &singular), nullptr);
  EXPECT_EQ(ours::D3DXMatrixInverse(&mine, &myDet, &os), nullptr);
  EXPECT_EQ(myDet, theirDet);
  ExpectSame(mine, theirs, "singular output");
}

TEST(D3dx8VsD3dx9, BuildingMatrices) {
  D3DXMATRIX theirs;
  ours::D3DXMATRIX mine;
  // Each builder returns its output pointer, so results are compared straight from the returned
  // values, and mine and theirs are reused from call to call.
  ExpectSame(*ours::D3DXMatrixIdentity(&mine), *D3DXMatrixIdentity(&theirs), "identity");
  ExpectSame(*ours::D3DXMatrixTranslation(&mine, 1, -2, 3.5f), *D3DXMatrixTranslation(&theirs, 1, -2, 3.5f),
             "translation");
  ExpectSame(*ours::D3DXMatrixScaling(&mine, 2, 0.5f, -1), *D3DXMatrixScaling(&theirs, 2, 0.5f, -1), "scaling");
  for (float a : Angles) {
    ExpectSame(*ours::D3DXMatrixRotationX(&mine, a), *D3DXMatrixRotationX(&theirs, a), "rotation X");
    ExpectSame(*ours::D3DXMatrixRotationY(&mine, a), *D3DXMatrixRotationY(&theirs, a), "rotation Y");
    ExpectSame(*ours::D3DXMatrixRotationZ(&mine, a), *D3DXMatrixRotationZ(&theirs, a), "rotation Z");
    for (float b : Angles) {
      // Each pair of angles is used as yaw and pitch with roll 0. The pair is then used again as
      // yaw and roll with pitch fixed at 0.4.
      ExpectSame(*ours::D3DXMatrixRotationYawPitchRoll(&mine, a, b, 0.0f),
                 *D3DXMatrixRotationYawPitchRoll(&theirs, a, b, 0.0f), "yaw pitch");
      ExpectSame(*ours::D3DXMatrixRotationYawPitchRoll(&mine, b, 0.4f, a),
                 *D3DXMatrixRotationYawPitchRoll(&theirs, b, 0.4f, a), "yaw pitch roll");
    }
    for (const D3DXVECTOR3& v : Vectors) {
      // A zero axis has no direction, so the zero vector is skipped for the axis and quaternion
      // forms.
      if (D3DXVec3Length(&v) == 0) continue;
      const auto ov = Convert<ours::D3DXVECTOR3>(v);
      ExpectSame(*ours::D3DXMatrixRotationAxis(&mine, &ov, a), *D3DXMatrixRotationAxis(&theirs, &v, a),
                 "rotation axis");
      D3DXQUATERNION q;
      ours::D3DXQUATERNION oq;
      ExpectSame(*ours::D3DXQuaternionRotationAxis(&oq, &ov, a), *D3DXQuaternionRotationAxis(&q, &v, a),
                 "quaternion axis");
      // Each side turns its own quaternion into a matrix, so an error in either step shows up
      // either here or in the quaternion check above.
      ExpectSame(*ours::D3DXMatrixRotationQuaternion(&mine, &oq), *D3DXMatrixRotationQuaternion(&theirs, &q),
                 "rotation quaternion");
    }
  }
}

TEST(D3dx8VsD3dx9, ViewAndProjection) {
  struct View {
    D3DXVECTOR3 eye, at, up;
  };
  // The views include an eye at the origin and an up vector that is neither unit length nor
  // perpendicular to the line of sight.
  const View views[] = {
      {{0, 3, -10}, {0, 2, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{5, -2, 7}, {-1, 4, 0.5f}, {0.1f, 0.9f, 0.2f}},
      {{0, 0, -20}, {0, 0, 0}, {0, 1, 0}},
  };
  for (const View& v : views) {
    D3DXMATRIX theirs;
    ours::D3DXMATRIX mine;
    const auto eye = Convert<ours::D3DXVECTOR3>(v.eye), at = Convert<ours::D3DXVECTOR3>(v.at),
               up = Convert<ours::D3DXVECTOR3>(v.up);
    ExpectSame(*ours::D3DXMatrixLookAtLH(&mine, &eye, &at, &up), *D3DXMatrixLookAtLH(&theirs, &v.eye, &v.at, &v.up),
               "look-at");
  }
  struct Projection {
    float fov, aspect, zn, zf;
  };
  const Projection projections[] = {
      {0.7853982f, 1.0f, 1.0f, 1000.0f}, {67.5f * 0.017453292f, 1.3333334f, 0.1f, 350.0f},
      {1.0f, 2.2222223f, 1.0f, 138.6f}, {0.2f, 0.5f, 0.1f, 200.0f}};
  for (const Projection& p : projections) {
    D3DXMATRIX theirs;
    ours::D3DXMATRIX mine;
    ExpectSame(*ours::D3DXMatrixPerspectiveFovLH(&mine, p.fov, p.aspect, p.zn, p.zf),
               *D3DXMatrixPerspectiveFovLH(&theirs, p.fov, p.aspect, p.zn, p.zf), "perspective");
  }
}

TEST(D3dx8VsD3dx9, VectorsAndTransforms) {
  const auto list = Matrices();
  for (const D3DXVECTOR3& v : Vectors) {
    const auto ov = Convert<ours::D3DXVECTOR3>(v);
    D3DXVECTOR3 theirs;
    ours::D3DXVECTOR3 mine;
    ExpectSame(*ours::D3DXVec3Normalize(&mine, &ov), *D3DXVec3Normalize(&theirs, &v), "normalize 3");
    EXPECT_NEAR(ours::D3DXVec3Length(&ov), D3DXVec3Length(&v), 1e-5f);
    // The 2- and 4-component inputs come from the same vector. The 4-vector's w is x - z, so (0,
    // 0, 0) gives the zero 4-vector and (1, 2, 3) gives w = -2.
    const D3DXVECTOR2 v2(v.x, v.y);
    const auto o2 = Convert<ours::D3DXVECTOR2>(v2);
    D3DXVECTOR2 t2;
    ours::D3DXVECTOR2 m2;
    ExpectSame(*ours::D3DXVec2Normalize(&m2, &o2), *D3DXVec2Normalize(&t2, &v2), "normalize 2");
    const D3DXVECTOR4 v4(v.x, v.y, v.z, v.x - v.z);
    const auto o4 = Convert<ours::D3DXVECTOR4>(v4);
    D3DXVECTOR4 t4;
    ours::D3DXVECTOR4 m4;
    // Only a nonzero 4-vector is compared against D3DX 9.
    if (D3DXVec4Length(&v4) != 0) {
      ExpectSame(*ours::D3DXVec4Normalize(&m4, &o4), *D3DXVec4Normalize(&t4, &v4), "normalize 4");
    } else {
      // D3DX 9 leaves NaN here; ours keeps a zero vector zero, as its 2 and 3 forms do.
      ours::D3DXVec4Normalize(&m4, &o4);
      EXPECT_TRUE(m4 == ours::D3DXVECTOR4(0, 0, 0, 0));
    }
    // Cross and dot products are checked for all 25 ordered pairs. The dot tolerance is a fixed
    // 1e-4.
    for (const D3DXVECTOR3& w : Vectors) {
      const auto ow = Convert<ours::D3DXVECTOR3>(w);
      ExpectSame(*ours::D3DXVec3Cross(&mine, &ov, &ow), *D3DXVec3Cross(&theirs, &v, &w), "cross");
      EXPECT_NEAR(ours::D3DXVec3Dot(&ov, &ow), D3DXVec3Dot(&v, &w), 1e-4f);
    }
    // Every vector is transformed by every matrix. For the perspective matrix and the zero vector,
    // w is 0, and ExpectFloatsNear's non-finite branch applies.
    for (const D3DXMATRIX& m : list) {
      const auto om = Convert<ours::D3DXMATRIX>(m);
      ExpectSame(*ours::D3DXVec3TransformCoord(&mine, &ov, &om), *D3DXVec3TransformCoord(&theirs, &v, &m),
                 "transform coord");
      ExpectSame(*ours::D3DXVec3TransformNormal(&mine, &ov, &om), *D3DXVec3TransformNormal(&theirs, &v, &m),
                 "transform normal");
      ExpectSame(*ours::D3DXVec3Transform(&m4, &ov, &om), *D3DXVec3Transform(&t4, &v, &m), "transform");
    }
  }
}

TEST(D3dx8VsD3dx9, Quaternions) {
  // The inputs are the identity, (0.1, -0.7, 0.3, 0.6) of length sqrt(0.95), (1, 2, 3, 4) of
  // length sqrt(30), and a unit quaternion with negative w.
  const D3DXQUATERNION quats[] = {{0, 0, 0, 1}, {0.1f, -0.7f, 0.3f, 0.6f}, {1, 2, 3, 4}, {-0.5f, 0.5f, 0.5f, -0.5f}};
  for (const D3DXQUATERNION& a : quats) {
    const auto oa = Convert<ours::D3DXQUATERNION>(a);
    D3DXQUATERNION theirs;
    ours::D3DXQUATERNION mine;
    ExpectSame(*ours::D3DXQuaternionNormalize(&mine, &oa), *D3DXQuaternionNormalize(&theirs, &a), "normalize");
    EXPECT_NEAR(ours::D3DXQuaternionLength(&oa), D3DXQuaternionLength(&a), 1e-5f);
    for (const D3DXQUATERNION& b : quats) {
      const auto ob = Convert<ours::D3DXQUATERNION>(b);
      ExpectSame(*ours::D3DXQuaternionMultiply(&mine, &oa, &ob), *D3DXQuaternionMultiply(&theirs, &a, &b),
                 "multiply");
      // The operator is compared against the operator, in every ordered pair.
      ExpectSame(oa * ob, a * b, "operator *");
    }
    D3DXMATRIX tm;
    ours::D3DXMATRIX mm;
    ExpectSame(*ours::D3DXMatrixRotationQuaternion(&mm, &oa), *D3DXMatrixRotationQuaternion(&tm, &a),
               "rotation of a non-unit quaternion");
  }
}

}  // namespace

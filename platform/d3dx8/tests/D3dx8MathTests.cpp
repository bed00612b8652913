// Known values and defining properties of the D3DX 8 math.
#include <gtest/gtest.h>

#include <cmath>

#include "d3dx8math.h"

namespace {

// Checks the D3DX 8 math functions against results worked out by hand and against defining
// identities. The areas covered are products, inverses and determinants; axis, Euler and
// quaternion rotations; look-at and perspective matrices; and vector normalising, cross and dot
// products and transforms. ExpectMatrixNear and ExpectVectorNear compare element by element within
// Tolerance, and Identity gives a fresh identity matrix for the inverse checks. Several cases pass
// one object as both input and output and still require the unaliased result. Points are row
// vectors, so in a matrix product the left factor acts first.
constexpr float Tolerance = 1e-5f;
constexpr float HalfPi = 1.5707963f;

// Compares all sixteen elements so that a failure names the exact row and column, counted from 0
// as operator() counts them.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = Tolerance) {
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "row " << r << " column " << c;
    }
  }
}

void ExpectVectorNear(const D3DXVECTOR3& actual, float x, float y, float z, float tolerance = Tolerance) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// A general matrix with determinant 39.
const D3DXMATRIX General(2, 1, 3, 1, 0, 4, 1, 2, 5, 2, 1, 3, 1, 3, 2, 1);

TEST(MatrixBasics, MultiplyTransposeAndOperators) {
  const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMATRIX b;
  // The translation (1, 2, 3) sits in the fourth row, so it is scaled by each row's fourth element
  // of a.
  D3DXMatrixTranslation(&b, 1, 2, 3);
  // Row i of a times b: the translation row adds w times (1, 2, 3).
  const D3DXMATRIX expected(1 + 4, 2 + 8, 3 + 12, 4, 5 + 8, 6 + 16, 7 + 24, 8, 9 + 12, 10 + 24, 11 + 36, 12,
                            13 + 16, 14 + 32, 15 + 48, 16);
  D3DXMATRIX product;
  D3DXMatrixMultiply(&product, &a, &b);
  ExpectMatrixNear(product, expected);
  // The operator must give the same result as the function.
  ExpectMatrixNear(a * b, expected);

  D3DXMATRIX aliased = a;
  // The output is also the first input, yet row 0 must still come out as (5, 10, 15, 4), as if a's
  // rows had been read before any were overwritten.
  D3DXMatrixMultiply(&aliased, &aliased, &b);
  ExpectMatrixNear(aliased, expected);
  D3DXMATRIX accumulated = a;
  accumulated *= b;
  ExpectMatrixNear(accumulated, expected);

  D3DXMATRIX transposed = a;
  // Transposes in place, which swaps elements across the diagonal.
  D3DXMatrixTranspose(&transposed, &transposed);
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(transposed(r, c), a(c, r));
  }
  // _23 counts from 1 and means row 2, column 3, which is a(1, 2) counting from 0; both give 7
  // from the second row (5, 6, 7, 8).
  EXPECT_EQ(a._23, 7.0f);
  EXPECT_EQ(a(1, 2), 7.0f);
  const D3DXMATRIX identity = Identity();
  EXPECT_TRUE(D3DXMatrixIsIdentity(&identity));
  EXPECT_FALSE(D3DXMatrixIsIdentity(&b));
}

TEST(MatrixInverse, InverseTimesMatrixIsIdentityAndDeterminantIsKnown) {
  D3DXMATRIX rotation, translation;
  D3DXMatrixRotationYawPitchRoll(&rotation, 0.3f, -0.7f, 1.1f);
  D3DXMatrixTranslation(&translation, 4, -5, 6);
  D3DXMATRIX scaling;
  D3DXMatrixScaling(&scaling, 2, 3, 4);
  struct Case {
    const char* what;
    D3DXMATRIX m;
    float determinant;
  };
  // Scaling has determinant 2 * 3 * 4 = 24. A rotation followed by a translation keeps volume, so
  // its determinant is 1.
  const Case cases[] = {
      {"identity", Identity(), 1.0f},
      {"scaling", scaling, 24.0f},
      {"rigid motion", rotation * translation, 1.0f},
      {"general", General, 39.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXMATRIX inverse;
    float determinant = 0;
    // On success the function returns the output pointer. ASSERT ends the test here so that a
    // failed inversion is not compared as if it were a real inverse.
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &c.m), &inverse);
    EXPECT_NEAR(determinant, c.determinant, 1e-4f);
    EXPECT_NEAR(D3DXMatrixDeterminant(&c.m), c.determinant, 1e-4f);
    // Both orders must give the identity.
    ExpectMatrixNear(inverse * c.m, Identity());
    ExpectMatrixNear(c.m * inverse, Identity());
  }
}

TEST(MatrixInverse, SingularMatrixGivesNullAndLeavesTheOutputs) {
  // Row 2 is twice row 1, so the determinant is 0.
  D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5);
  // Both outputs hold sentinel values, General and 7, so the test can see that a failed inversion
  // writes neither of them.
  D3DXMATRIX out(General);
  float determinant = 7;
  EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &singular), nullptr);
  EXPECT_EQ(determinant, 7.0f);
  EXPECT_TRUE(out == General);
  EXPECT_NE(D3DXMatrixInverse(&out, nullptr, &General), nullptr);  // determinant is optional
}

TEST(Rotations, AxisRotationsTurnLeftHanded) {
  struct Case {
    const char* what;
    // RotationX, RotationY and RotationZ share this signature, so one table drives all three.
    D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
    D3DXVECTOR3 from;
    D3DXVECTOR3 to;
  };
  const Case cases[] = {
      {"X takes +Y to +Z", D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
      {"Y takes +Z to +X", D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
      {"Y takes +X to -Z", D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
      {"Z takes +X to +Y", D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D3DXMATRIX m;
    // A quarter turn sends each unit axis to another unit axis, so exact targets work within
    // Tolerance.
    c.rotate(&m, HalfPi);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &c.from, &m);
    ExpectVectorNear(out, c.to.x, c.to.y, c.to.z);
  }
}

TEST(Rotations, YawPitchRollIsRollThenPitchThenYaw) {
  const float yaw = 0.4f, pitch = -1.2f, roll = 2.5f;
  D3DXMATRIX rz, rx, ry, combined;
  D3DXMatrixRotationZ(&rz, roll);
  D3DXMatrixRotationX(&rx, pitch);
  D3DXMatrixRotationY(&ry, yaw);
  D3DXMatrixRotationYawPitchRoll(&combined, yaw, pitch, roll);
  // With row vectors, rz * rx * ry applies roll first, then pitch, then yaw.
  ExpectMatrixNear(combined, rz * rx * ry);
}

TEST(Rotations, QuaternionsAgreeWithAxisRotations) {
  const D3DXVECTOR3 axis(1, -2, 3);  // not unit: both normalise it
  const float angle = 0.9f;
  D3DXQUATERNION q;
  D3DXQuaternionRotationAxis(&q, &axis, angle);
  // The quaternion has unit length even though the axis has length sqrt(1 + 4 + 9) = sqrt(14).
  EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, Tolerance);
  D3DXMATRIX fromQuaternion, fromAxis;
  D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
  D3DXMatrixRotationAxis(&fromAxis, &axis, angle);
  ExpectMatrixNear(fromQuaternion, fromAxis);

  const D3DXVECTOR3 yAxis(0, 1, 0);
  D3DXMATRIX ry;
  D3DXMatrixRotationY(&ry, angle);
  // A unit Y axis must reproduce RotationY, which ties the sign convention of the axis form to the
  // left-handed axis rotations.
  D3DXMatrixRotationAxis(&fromAxis, &yAxis, angle);
  ExpectMatrixNear(fromAxis, ry);
}

TEST(Rotations, QuaternionMultiplyAppliesTheFirstThenTheSecond) {
  const D3DXVECTOR3 xAxis(1, 0, 0), yAxis(0, 1, 0);
  D3DXQUATERNION qx, qy, product;
  D3DXQuaternionRotationAxis(&qx, &xAxis, 0.7f);
  D3DXQuaternionRotationAxis(&qy, &yAxis, -1.3f);
  D3DXQuaternionMultiply(&product, &qx, &qy);
  D3DXMATRIX mx, my, m;
  D3DXMatrixRotationQuaternion(&mx, &qx);
  D3DXMatrixRotationQuaternion(&my, &qy);
  D3DXMatrixRotationQuaternion(&m, &product);
  // The matrix of qx * qy equals mx * my, so the rotation of the first factor is applied first.
  ExpectMatrixNear(m, mx * my);

  const D3DXQUATERNION viaOperator = qx * qy;
  // Only x and w are checked for the operator form.
  EXPECT_NEAR(viaOperator.x, product.x, Tolerance);
  EXPECT_NEAR(viaOperator.w, product.w, Tolerance);

  D3DXQUATERNION identity;
  D3DXQuaternionIdentity(&identity);
  D3DXQuaternionMultiply(&product, &product, &identity);  // aliased output
  EXPECT_NEAR(product.x, viaOperator.x, Tolerance);
  EXPECT_NEAR(product.w, viaOperator.w, Tolerance);

  // (0, 3, 0, 4) has length 5, so normalising it gives y = 3 / 5 and w = 4 / 5.
  D3DXQUATERNION scaled(0, 3, 0, 4), unit;
  D3DXQuaternionNormalize(&unit, &scaled);
  EXPECT_NEAR(unit.y, 0.6f, Tolerance);
  EXPECT_NEAR(unit.w, 0.8f, Tolerance);
}

TEST(ViewAndProjection, LookAtPutsTheEyeAtTheOriginLookingAlongZ) {
  // The distance from eye to at is sqrt(0 + 1 + 100) = sqrt(101).
  const D3DXVECTOR3 eye(0, 3, -10), at(0, 2, 0), up(0, 1, 0);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &eye, &view);
  ExpectVectorNear(out, 0, 0, 0);
  D3DXVec3TransformCoord(&out, &at, &view);
  // at lies straight ahead, so it lands on +Z at that distance. The tolerance is looser here
  // because of the square root.
  ExpectVectorNear(out, 0, 0, std::sqrt(101.0f), 1e-4f);
  // A point to the right of the line of sight lands on +X.
  const D3DXVECTOR3 right(1, 2, 0);
  // Up (0, 1, 0) crossed with the view direction (0, -1, 10) gives (10, 0, 0), so the view X axis
  // is world +X and x = 1 - 0 = 1.
  D3DXVec3TransformCoord(&out, &right, &view);
  EXPECT_NEAR(out.x, 1.0f, Tolerance);
  // The rotation part is orthonormal.
  D3DXMATRIX rotation = view;
  // Zeroing the translation row leaves the rotation block, and that block times its transpose must
  // be the identity.
  rotation._41 = rotation._42 = rotation._43 = 0;
  D3DXMATRIX transposed;
  D3DXMatrixTranspose(&transposed, &rotation);
  ExpectMatrixNear(rotation * transposed, Identity());
}

TEST(ViewAndProjection, PerspectiveFovKnownValues) {
  D3DXMATRIX p;
  // cot(HalfPi / 2) = 1 gives a y scale of 1 and an x scale of 1 / 2.0 = 0.5. zf / (zf - zn) = 101
  // / 100 = 1.01, and -zn * zf / (zf - zn) = -1.01.
  D3DXMatrixPerspectiveFovLH(&p, HalfPi, 2.0f, 1.0f, 101.0f);
  const D3DXMATRIX expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
  ExpectMatrixNear(p, expected);
  // The near plane maps to depth 0 and the far plane to 1.
  const D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 101);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &nearPoint, &p);
  // z = 1 gives (1 * 1.01 - 1.01) / w, and w = z = 1, so the result is 0.
  EXPECT_NEAR(out.z, 0.0f, Tolerance);
  D3DXVec3TransformCoord(&out, &farPoint, &p);
  // z = 101 gives (101 * 1.01 - 1.01) / 101 = 101 / 101 = 1.
  EXPECT_NEAR(out.z, 1.0f, Tolerance);
}

TEST(Vectors, NormaliseCrossDotLengthAndTransforms) {
  D3DXVECTOR2 v2(3, 4);
  // A 3-4-5 triangle, normalised in place.
  D3DXVec2Normalize(&v2, &v2);
  EXPECT_NEAR(v2.x, 0.6f, Tolerance);
  EXPECT_NEAR(v2.y, 0.8f, Tolerance);
  D3DXVECTOR3 v3(2, -3, 6), n3;
  // sqrt(4 + 9 + 36) = 7.
  EXPECT_NEAR(D3DXVec3Length(&v3), 7.0f, Tolerance);
  D3DXVec3Normalize(&n3, &v3);
  ExpectVectorNear(n3, 2 / 7.0f, -3 / 7.0f, 6 / 7.0f);
  D3DXVECTOR4 v4(1, 1, 1, 1), n4;
  D3DXVec4Normalize(&n4, &v4);
  // (1, 1, 1, 1) has length 2, so each component becomes 1 / 2.
  EXPECT_NEAR(n4.w, 0.5f, Tolerance);

  // A zero vector stays zero.
  D3DXVECTOR2 z2(0, 0);
  D3DXVECTOR3 z3(0, 0, 0);
  D3DXVECTOR4 z4(0, 0, 0, 0);
  D3DXVec2Normalize(&z2, &z2);
  D3DXVec3Normalize(&z3, &z3);
  D3DXVec4Normalize(&z4, &z4);
  EXPECT_TRUE(z2 == D3DXVECTOR2(0, 0));
  EXPECT_TRUE(z3 == D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(z4 == D3DXVECTOR4(0, 0, 0, 0));

  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
  D3DXVECTOR3 c;
  D3DXVec3Cross(&c, &x, &y);
  ExpectVectorNear(c, 0, 0, 1);
  D3DXVECTOR3 a(1, 2, 3);
  D3DXVec3Cross(&a, &a, &v3);  // aliased: (2*6 - 3*-3, 3*2 - 1*6, 1*-3 - 2*2)
  ExpectVectorNear(a, 21, 0, -7);
  // Small integers give an exact 4 + 9 + 36 = 49, so EXPECT_EQ is used.
  EXPECT_EQ(D3DXVec3Dot(&v3, &v3), 49.0f);

  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 20, 30);
  m._14 = 1.0f;  // w = x + 1: TransformCoord divides by it
  const D3DXVECTOR3 point(1, 2, 3);
  D3DXVECTOR3 coord, normal;
  D3DXVECTOR4 full;
  D3DXVec3TransformCoord(&coord, &point, &m);
  // (1, 2, 3, 1) times m gives x = 1 + 10 = 11, y = 22, z = 33 and w = 1 * 1 + 1 = 2.
  // TransformCoord then divides by that w.
  ExpectVectorNear(coord, 11 / 2.0f, 22 / 2.0f, 33 / 2.0f);
  D3DXVec3TransformNormal(&normal, &point, &m);
  // TransformNormal uses only the upper 3 by 3 block, which is the identity, so the translation
  // and w play no part.
  ExpectVectorNear(normal, 1, 2, 3);
  D3DXVec3Transform(&full, &point, &m);
  EXPECT_NEAR(full.x, 11, Tolerance);
  // Transform keeps the undivided (11, 22, 33, 2).
  EXPECT_NEAR(full.w, 2, Tolerance);
}

}  // namespace

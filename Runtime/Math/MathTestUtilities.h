// Comparison helpers shared by the math tests.
#pragma once

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

// Gives the math tests tolerance-based comparisons that print both operands on failure, plus small
// builders for rotation matrices, products and wrapped angles. The vector and matrix checks work
// element by element and stop at the first mismatch, while the quaternion checks rely on
// CompareApproximately. Their conditions are written as a negated "within epsilon", so a NaN
// difference fails instead of slipping through.
inline ::testing::AssertionResult VectorsNear(const Vector3f& a, const Vector3f& b, float epsilon)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuaternionsNear(const Quaternionf& a, const Quaternionf& b, float epsilon)
{
    if (CompareApproximately(a, b, epsilon))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float epsilon)
{
    if (CompareApproximately(a, b, epsilon) || CompareApproximately(a, -b, epsilon))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs +-(" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult MatricesNear(const Matrix3x3f& a, const Matrix3x3f& b, float epsilon)
{
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// An epsilon of 0 demands equal values, which tests use where two paths must run the same
// arithmetic.
inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// The axis must have unit length, because SetAxisAngle uses it as given.
inline Matrix3x3f AxisAngleMatrix(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m;
}

// Works on a copy, so both operands stay unchanged; the product applies b to a vector first, then
// a.
inline Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result = a;
    result *= b;
    return result;
}

// Wraps an angle into (-pi, pi].
inline float WrapAngle(float angle)
{
    const float kPi = 3.14159265358979f;
    while (angle > kPi)
        angle -= 2.0f * kPi;
    // The lower bound is excluded, so -pi itself is moved up to pi.
    while (angle <= -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// Test support: vector and cell comparisons naming what is compared.
#pragma once

#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

// EXPECT_FLOAT_EQ allows a difference of four units in the last place, so computed values need not
// match bit for bit.
inline void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
}

// Non-fatal checks, so one failure still reports the remaining components.
inline void ExpectCell(const int3_storage& expected, const int3_storage& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
}

// The global vector, matrix and lighting constants.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsConstants.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Pins the shared math constants to their expected values. Infinities are compared through
    // their bit pattern, which fixes sign and payload at once, while finite vectors and matrices
    // are compared by value. The lighting factors are checked twice, against literal floats and
    // against the product they are derived from.
    uint32_t Bits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
}

TEST(MathConstants, VectorConstants)
{
    EXPECT_EQ(Vector2f::zero, Vector2f(0, 0));
    EXPECT_EQ(Vector2f::one, Vector2f(1, 1));
    // 0x7F800000 is positive infinity in IEEE single precision: all exponent bits set, mantissa
    // and sign clear.
    EXPECT_EQ(Bits(Vector2f::infinity.y), 0x7F800000u);
    EXPECT_EQ(Vector2f::yAxis, Vector2f(0, 1));
    EXPECT_EQ(Vector3f::zero, Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f::one, Vector3f(1, 1, 1));
    EXPECT_EQ(Bits(Vector3f::infinityVec.z), 0x7F800000u);
    EXPECT_EQ(Vector3f::zAxis, Vector3f(0, 0, 1));
    EXPECT_EQ(Vector4f::one, Vector4f(1, 1, 1, 1));
    EXPECT_EQ(Bits(Vector4f::infinity.w), 0x7F800000u);
}

TEST(MathConstants, MatrixConstants)
{
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(Matrix3x3f::zero[i], 0.0f);
        // The diagonal of a 3x3 matrix sits at indices 0, 4 and 8.
        EXPECT_EQ(Matrix3x3f::identity[i], i % 4 == 0 ? 1.0f : 0.0f);
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::identity[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(MathConstants, SphericalHarmonicsFactorsAreBasisTimesCosineLobe)
{
    const double basis[9] = {0.2820948, -0.4886025, 0.4886025, -0.4886025, 1.0925484, -1.0925484, 0.3153916, -1.0925484, 0.5462742};
    // One weight per band: 1 for the first coefficient, 2/3 for the next three, 1/4 for the last
    // five.
    const double lobe[9] = {1, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25};
    const float expected[9] = {0.2820948f, -0.3257350f, 0.3257350f, -0.3257350f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(kSphericalHarmonicsL2LightFactors[i], expected[i]);
        // The inputs carry seven decimals, hence a tolerance here: 0.4886025 * 2/3 gives
        // 0.3257350.
        EXPECT_NEAR(kSphericalHarmonicsL2LightFactors[i], basis[i] * lobe[i], 1e-6);
    }
}

// The rotation-order sign table and the vector-math constant set.
#include "Runtime/Math/VectorMathConstants.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Checks the sign table by using it: for each rotation order it builds a quaternion from
// half-angle products and the table's two sign vectors, and compares it with EulerToQuaternion
// over a grid of angles. The other tests check that the table holds nothing but unit signs and
// that selected constants sit in the expected field and element.
TEST(VectorMathConstants, SignTableReproducesEulerToQuaternionForEveryOrder)
{
    for (int order = 0; order < 6; ++order)
    {
        // Each order owns two neighbouring entries; order 2 uses entries 4 and 5.
        const float* first = RotationOrderSignTable[2 * order].v;
        const float* second = RotationOrderSignTable[2 * order + 1].v;
        for (float x = -3.0f; x <= 3.0f; x += 0.7f)
            for (float y = -3.0f; y <= 3.0f; y += 0.9f)
                for (float z = -3.0f; z <= 3.0f; z += 1.1f)
                {
                    // The angles are in radians and halved, as a quaternion holds the sine and
                    // cosine of half the rotation.
                    float sx = std::sin(x / 2), cx = std::cos(x / 2), sy = std::sin(y / 2), cy = std::cos(y / 2), sz = std::sin(z / 2), cz = std::cos(z / 2);
                    // The two products as the vector code forms them from swizzled sines and cosines.
                    const float a[4] = {sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
                    // The element order must match the table's: swapping two products would apply
                    // the signs to the wrong terms.
                    const float b[4] = {cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
                    Quaternionf fromTable(a[0] * first[0] + b[0] * second[0], a[1] * first[1] + b[1] * second[1],
                        a[2] * first[2] + b[2] * second[2], a[3] * first[3] + b[3] * second[3]);
                    // The loop number is cast to the enum, so the table's rows must stay in the
                    // order of its values.
                    Quaternionf expected = EulerToQuaternion(Vector3f(x, y, z), static_cast<RotationOrder>(order));
                    ASSERT_TRUE(QuaternionsNear(fromTable, expected, 1e-6f)) << "order " << order;
                }
    }
}

TEST(VectorMathConstants, SignTableEntriesAreUnitSigns)
{
    // An entry left at zero would silently drop a term, and fails here.
    for (const VectorMathFloat4& entry : RotationOrderSignTable)
        for (float component : entry.v)
            EXPECT_EQ(std::fabs(component), 1.0f);
    EXPECT_EQ(alignof(VectorMathFloat4), 16u);
}

TEST(VectorMathConstants, ConstantValues)
{
    const VectorMathConstants& c = kVectorMathConstants;
    EXPECT_EQ(c.luminanceWeights.v[1], 0.7152f);
    EXPECT_EQ(c.luminanceWeights.v[3], 0.0f);
    EXPECT_EQ(c.fifteenFourteenths.v[2], 1.0714285f);
    EXPECT_EQ(c.oneFourteenth.v[0], 0.071428575f);
    EXPECT_EQ(c.elementBits.v[3], 8u);
    EXPECT_EQ(c.byteMask0.v[2], 0xFF000000u);
    // This mask leaves out the fourth element, unlike byteMask3, which covers all four.
    EXPECT_EQ(c.byteMask0.v[3], 0u);
    EXPECT_EQ(c.byteMask3.v[3], 0x000000FFu);
    EXPECT_EQ(c.zMinusOneWOne.v[2], -1.0f);
    EXPECT_EQ(c.zMinusOneWOne.v[3], 1.0f);
    EXPECT_EQ(c.oneThirtyFirst.v[1], 0.032258064f);
    EXPECT_EQ(c.minusOne127th.v[0], -0.007874016f);
    EXPECT_EQ(c.minusOne127th.v[3], 0.0f);
    EXPECT_EQ(c.xyzMask.v[3], 0u);
    EXPECT_EQ(c.yMask.v[1], 0xFFFFFFFFu);
    EXPECT_EQ(c.yMask.v[0], 0u);
    // The shortened literal in the header rounds to exactly 2 to the power 40, since floats of
    // this size are 131072 apart.
    EXPECT_EQ(c.twoPower40.v[0], 1099511627776.0f);
    EXPECT_EQ(c.halfExponentMaskShifted.v[0], 0x7C000000u);
    EXPECT_EQ(c.halfMagnitudeMask.v[3], 0x00007FFFu);
    EXPECT_EQ(c.signMask.v[2], 0x80000000u);
    EXPECT_EQ(c.smallEpsilon.v[0], 1e-35f);
    EXPECT_EQ(c.epsilon.v[0], 0.001f);
    EXPECT_EQ(c.hasVectorPath, 1);
}

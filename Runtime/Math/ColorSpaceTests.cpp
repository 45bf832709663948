// The HDR decode instruction for each usage mode, gamma and linear.
#include "Runtime/Math/ColorSpace.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ColorSpace, HDRDecodeValuesByUsageMode)
{
    struct Row
    {
        int mode;
        bool linear;
        std::vector<float> expected;
    };
    // Modes 3, 12 and -1 reach the default branch, while 7 and 9 check the labels shared with 1
    // and 2. The value 4.5947938 is 2^2.2.
    const Row rows[] = {
        {0, false, {1, 1, 0, 0}}, {3, true, {1, 1, 0, 0}}, {12, true, {1, 1, 0, 0}}, {-1, false, {1, 1, 0, 0}},
        {1, false, {2, 1, 0, 0}}, {7, true, {4.5947938f, 1, 0, 0}},
        {2, false, {5, 1, 0, 1}}, {2, true, {34.493244f, 2.2f, 0, 1}}, {9, true, {34.493244f, 2.2f, 0, 1}},
        {4, true, {2, 1, -1, 0}},
    };
    for (const Row& row : rows)
    {
        float out[4];
        ComputeHDRDecodeValues(row.mode, row.linear, out);
        // Copied into a vector so that all four values are compared exactly in one check.
        EXPECT_EQ(row.expected, std::vector<float>(out, out + 4)) << row.mode << (row.linear ? " linear" : "");
    }
}

TEST(ColorSpace, HDRDecodeValuesWithIntensity)
{
    // At intensity 1 every mode gives its plain values, in both colour spaces.
    for (int mode = -1; mode <= 12; ++mode)
        for (int linear = 0; linear < 2; ++linear)
            for (int colorSpace = 0; colorSpace < 2; ++colorSpace)
            {
                float plain[4], scaled[4];
                ComputeHDRDecodeValues(mode, linear != 0, plain);
                ComputeHDRDecodeValuesWithIntensity(mode, linear != 0, colorSpace, 1.0f, scaled);
                // Exact equality holds because GammaToLinearSpace returns exactly 1 for 1, which
                // leaves each multiplier unchanged.
                EXPECT_EQ(std::vector<float>(plain, plain + 4), std::vector<float>(scaled, scaled + 4)) << mode << " " << linear << " " << colorSpace;
            }
    float out[4];
    ComputeHDRDecodeValuesWithIntensity(0, false, 1, 0.5f, out);
    // The linear flag is false here, yet 0.5 is linearised, because mode 0 follows the colour
    // space.
    EXPECT_NEAR(0.214041f, out[0], 1e-5f);
    ComputeHDRDecodeValuesWithIntensity(0, false, 0, 0.5f, out);
    EXPECT_EQ(0.5f, out[0]);
    ComputeHDRDecodeValuesWithIntensity(1, false, 1, 0.5f, out);
    // Mode 1 ignores the colour space: with linear false the result is 2 * 0.5 in either one.
    EXPECT_EQ(1.0f, out[0]);
    ComputeHDRDecodeValuesWithIntensity(2, false, 0, 2.0f, out);
    // The factor 5 is multiplied by the intensity of 2, and the last value stays 1.
    EXPECT_EQ(std::vector<float>({10, 1, 0, 1}), std::vector<float>(out, out + 4));
    ComputeHDRDecodeValuesWithIntensity(4, true, 1, 3.0f, out);
    // An intensity of 3 must leave mode 4 at its plain values.
    EXPECT_EQ(std::vector<float>({2, 1, -1, 0}), std::vector<float>(out, out + 4));
}

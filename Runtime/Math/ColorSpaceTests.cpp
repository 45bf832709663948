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
        EXPECT_EQ(row.expected, std::vector<float>(out, out + 4)) << row.mode << (row.linear ? " linear" : "");
    }
}

// Tests of the skinning kernels against a scalar reference, over bone counts, channel sets and
// strides, with source and destination ending right before an inaccessible page.
#include "Runtime/Meshes/SkinKernels.h"

#include "Runtime/Meshes/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// One vertex format under test, with the stride shared by source and destination. Offsets are in
// bytes, and the kernel uses one only when the matching flag is set.
struct KernelLayout
{
    bool normals;
    bool tangents;
    int32_t stride;
    int32_t normalOffset;
    int32_t tangentOffset;
};

// Positions alone, with normals, with normals and tangents; strides with and without channels
// the kernel does not write (those must be carried over from the source).
const KernelLayout kLayouts[] = {
    {false, false, 12, 0, 0},
    {false, false, 24, 12, 0},
    {false, false, 28, 0, 12},
    {true, false, 24, 12, 0},
    {true, false, 40, 12, 24},
    {true, true, 40, 12, 24},
    {true, true, 48, 12, 24},
};

const int kBoneCounts[] = {1, 2, 4};
// One vertex goes only through the separate last-vertex block, two add a single pass of the main
// loop, and 37 give a longer run.
const int32_t kVertexCounts[] = {1, 2, 37};

// The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 200 allows a
// difference of about 0.002. A NaN on either side fails the comparison.
bool Near(float expected, float actual)
{
    return std::fabs(expected - actual) <= 1e-5f * std::max(1.0f, std::fabs(expected));
}
}

TEST(SkinKernels, MatchTheScalarReferenceWithoutTouchingPastEitherBuffer)
{
    constexpr int kPaletteSize = 6;
    alignas(64) Matrix4x4f palette[kPaletteSize];
    MakeTestPalette(palette, kPaletteSize);
    for (const KernelLayout& layout : kLayouts)
        for (int bones : kBoneCounts)
            for (int32_t vertexCount : kVertexCounts)
            {
                SCOPED_TRACE(testing::Message() << "bones " << bones << " normals " << layout.normals << " tangents "
                    << layout.tangents << " stride " << layout.stride << " vertices " << vertexCount);
                const size_t bytes = size_t(layout.stride) * vertexCount;
                // Both buffers have exactly the size of the vertices, so an access past the end
                // faults instead of going unnoticed.
                GuardedBytes source(bytes);
                GuardedBytes destination(bytes);
                ASSERT_NE(nullptr, source.data());
                ASSERT_NE(nullptr, destination.data());
                FillTestVertices(source.data(), vertexCount, layout.stride);
                // The fill pattern makes a float the kernel forgot to write differ from the
                // expected one.
                std::memset(destination.data(), 0xCD, bytes);
                std::vector<uint8_t> influences;
                MakeTestInfluences(bones, vertexCount, kPaletteSize, influences);
                // The expected buffer begins as a copy of the source, so channels the reference
                // does not skin are required to arrive unchanged.
                std::vector<uint8_t> expected(source.data(), source.data() + bytes);

                SkinKernelArgs args{source.data(), destination.data(), layout.stride, layout.stride, layout.normalOffset,
                    layout.tangentOffset, vertexCount, influences.data(), palette};
                const SkinKernel kernel = GetSkinKernel(bones, layout.normals, layout.tangents);
                ASSERT_NE(nullptr, kernel);
                kernel(args);
                SkinKernelArgs referenceArgs = args;
                referenceArgs.destination = expected.data();
                SkinVerticesReference(referenceArgs, bones, layout.normals, layout.tangents);

                // Every float of every vertex is compared, including channels that are only
                // carried over.
                for (size_t f = 0; f < bytes / 4; ++f)
                {
                    float want, got;
                    std::memcpy(&want, expected.data() + 4 * f, 4);
                    std::memcpy(&got, destination.data() + 4 * f, 4);
                    ASSERT_TRUE(Near(want, got)) << "float " << f << ": " << want << " vs " << got;
                }
            }
}

TEST(SkinKernels, TangentHandednessPassesAndNormalsStayUnnormalised)
{
    alignas(16) Matrix4x4f palette[2];
    palette[0].SetIdentity();
    palette[0].Get(0, 0) = 2.0f;
    palette[1].SetIdentity();
    palette[1].Get(1, 3) = 8.0f;
    // position, normal, tangent with w = -1.
    float vertex[10] = {1, 2, 3, 1, 0, 0, 0, 1, 0, -1};
    float out[10] = {};
    // Bone 0 has weight 0.25 and bone 1 has 0.75, so x scales by 0.25 * 2 + 0.75 * 1 = 1.25 and y
    // moves by 0.75 * 8 = 6.
    const BoneWeights2 weights{{0.25f, 0.75f}, {0, 1}};
    const SkinKernelArgs args{reinterpret_cast<const uint8_t*>(vertex), reinterpret_cast<uint8_t*>(out), 40, 40, 12, 24, 1, &weights, palette};
    SkinPositionsNormalsTangents2(args);
    // Blend of scale 2 (x) and translation 8 (y): x scale 1.25, y moved by 6.
    EXPECT_FLOAT_EQ(1.25f, out[0]);
    EXPECT_FLOAT_EQ(8.0f, out[1]);
    EXPECT_FLOAT_EQ(3.0f, out[2]);
    // The unit normal comes out with length 1.25: the kernel applies the blended matrix and does
    // not renormalise.
    EXPECT_FLOAT_EQ(1.25f, out[3]);
    // Float 9 is the tangent's w, the fourth lane of the load at byte 24, which bypasses the
    // matrix.
    EXPECT_FLOAT_EQ(-1.0f, out[9]);
}

TEST(SkinKernels, UnknownBoneCountsHaveNoKernel)
{
    EXPECT_EQ(nullptr, GetSkinKernel(3, true, true));
    EXPECT_EQ(nullptr, GetSkinKernel(0, false, false));
    // Four bones are supported, so asking for tangents without normals yields the positions kernel
    // and not null.
    EXPECT_EQ(&SkinPositions4, GetSkinKernel(4, false, true));
}

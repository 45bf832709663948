// The device's CPU skinning handles: reuse of freed indices with a new version, the output kept
// under a handle, and a pool with no index left.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

TEST(SkinningHandles, FreedIndexComesBackWithANewVersionAndTheOldHandleGoesStale)
{
    RecordingGfxDevice device;
    const uint32_t first = device.AllocateSkinningHandle();
    const uint32_t second = device.AllocateSkinningHandle();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first & VersionedIndexPool::kIndexMask, second & VersionedIndexPool::kIndexMask);

    GfxBuffer* output = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000));
    device.SetSkinningOutput(first, output);
    EXPECT_EQ(device.GetSkinningOutput(first), output);
    EXPECT_EQ(device.GetSkinningOutput(second), nullptr);

    device.ReleaseSkinningHandle(first);
    EXPECT_FALSE(device.IsValidSkinningHandle(first));
    EXPECT_EQ(device.GetSkinningOutput(first), nullptr);
    // A stale handle neither frees the index again nor takes an output.
    device.ReleaseSkinningHandle(first);
    device.SetSkinningOutput(first, output);

    const uint32_t reused = device.AllocateSkinningHandle();
    EXPECT_EQ(reused & VersionedIndexPool::kIndexMask, first & VersionedIndexPool::kIndexMask);
    EXPECT_NE(reused, first);
    EXPECT_TRUE(device.IsValidSkinningHandle(reused));
    EXPECT_EQ(device.GetSkinningOutput(reused), nullptr);
    EXPECT_TRUE(device.IsValidSkinningHandle(second));
    // Handle 0 is never valid.
    EXPECT_FALSE(device.IsValidSkinningHandle(0));
    device.ReleaseSkinningHandle(0);
}

TEST(SkinningHandles, AnExhaustedPoolAnswersZeroAndReportsIt)
{
    RecordingGfxDevice device;
    const uint32_t kept = device.AllocateSkinningHandle();
    ASSERT_NE(kept, 0u);
    // A cleared pool has no index to hand out, as a pool whose 24-bit indices are all taken.
    device.GetSkinningHandlePool().Clear();
    EXPECT_FALSE(device.IsValidSkinningHandle(kept));
    LogTestCapture capture;
    EXPECT_EQ(device.AllocateSkinningHandle(), 0u);
    EXPECT_NE(capture.AllPrinted().find("no free index left"), std::string::npos);
    device.SetSkinningOutput(0, nullptr);
    EXPECT_EQ(device.GetSkinningOutput(0), nullptr);
}

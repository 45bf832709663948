// The scalable buffer manager: the ring of the last five settings, the set of scalable surfaces,
// and the device resizing a surface only while a factor differs from 1.
#include "Runtime/RenderLoops/ScalableBufferManager.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Installs a vSync source counting up and device calls that log; restores the previous ones.
class ScalableBufferManagerTest : public ::testing::Test
{
protected:
    ScalableBufferManagerTest()
    {
        // The log and counter are static and outlive a test, so they are reset before the
        // callbacks are installed.
        s_Calls.clear();
        s_VSync = 0;
        // Counts before answering, so the first record of a test reads 1 and each vSyncCount tells
        // which record wrote it.
        m_PreviousVSync = SetScalableBufferVSyncSource([] { return ++s_VSync; });
        // The device calls are plain function pointers, so these lambdas cannot capture and reach
        // the log through the static member.
        m_PreviousCalls = SetScalableBufferDeviceCalls({
            [](const ScalableBufferManagerSettings& s) {
                s_Calls.push_back("apply " + std::to_string(s.vSyncCount));
            },
            [](RenderSurfaceBase*, float w, float h) { s_Calls.push_back("resize " + std::to_string(w) + " " + std::to_string(h)); },
        });
    }
    ~ScalableBufferManagerTest() override
    {
        // The previous functions return even after a failed test, so no later user of the manager
        // calls into this fixture.
        SetScalableBufferVSyncSource(m_PreviousVSync);
        SetScalableBufferDeviceCalls(m_PreviousCalls);
    }

    static std::vector<std::string> s_Calls;
    static int32_t s_VSync;
    ScalableBufferVSyncSource m_PreviousVSync;
    ScalableBufferDeviceCalls m_PreviousCalls;
};
std::vector<std::string> ScalableBufferManagerTest::s_Calls;
int32_t ScalableBufferManagerTest::s_VSync = 0;

// Record n goes to slot (n - 1) % 5. The constructor makes record 1, the loop makes 2 to 6, and
// record 6 lands on 5 % 5 = 0, over the first.
TEST_F(ScalableBufferManagerTest, CreationAppliesTheFirstSettingsAndTheSixthRecordOverwritesTheFirstSlot)
{
    ScalableBufferManager manager;
    EXPECT_EQ((std::vector<std::string>{"apply 1"}), s_Calls);
    EXPECT_EQ(1.0f, manager.GetWidthScaleFactor());
    EXPECT_EQ(1.0f, manager.GetHeightScaleFactor());
    EXPECT_EQ(1u, manager.GetNextSettingsSlot());
    for (int32_t record = 2; record <= 6; ++record)
    {
        const ScalableBufferManagerSettings& slot = manager.RecordSettings();
        EXPECT_EQ(record, slot.vSyncCount);
        // Compares addresses, which shows that the answer is the ring slot itself and not a copy.
        // For record 6 the index 5 wraps to slot 0.
        EXPECT_EQ(&slot, &manager.GetSettings(uint32_t(record - 1)));
    }
    // Slots 0..4 hold records 6, 2, 3, 4, 5.
    const int32_t expected[ScalableBufferManager::kSettingsRingSize] = {6, 2, 3, 4, 5};
    for (uint32_t slot = 0; slot < ScalableBufferManager::kSettingsRingSize; ++slot)
    {
        EXPECT_EQ(expected[slot], manager.GetSettings(slot).vSyncCount) << slot;
        EXPECT_EQ(1.0f, manager.GetSettings(slot).widthScale) << slot;
    }
    // Six records have been made, and 6 % 5 = 1.
    EXPECT_EQ(1u, manager.GetNextSettingsSlot());
    // Resizing the buffers changes nothing in this player.
    manager.ResizeBuffers(0.5f, 0.5f);
    EXPECT_EQ(1.0f, manager.GetWidthScaleFactor());
    // Still just the constructor's call: neither the later records nor ResizeBuffers reached the
    // device.
    EXPECT_EQ(1u, s_Calls.size());
}

TEST_F(ScalableBufferManagerTest, SurfacesAreKeptOnceAndResizedOnlyWhileScaled)
{
    struct Case
    {
        float width;
        float height;
        bool reset;
        std::vector<std::string> calls;
    };
    // Without scaling there are no calls, even with a reset asked for. The second row resizes once
    // per registration and skips the reset. The third shows that the height alone counts as
    // scaling, and that the reset adds a last call back to full size.
    const Case cases[] = {
        {1.0f, 1.0f, true, {}},
        {0.5f, 1.0f, false, {"resize 0.500000 1.000000", "resize 0.500000 1.000000"}},
        {1.0f, 0.75f, true, {"resize 1.000000 0.750000", "resize 1.000000 0.750000", "resize 1.000000 1.000000"}},
    };
    RenderSurfaceBase surfaces[3] = {};
    for (const Case& c : cases)
    {
        // A new manager for each row, so no surface or factor carries over.
        ScalableBufferManager manager;
        manager.SetScaleFactorsForTests(c.width, c.height);
        // Drops the "apply" line that the constructor logged, leaving only what the surfaces
        // cause.
        s_Calls.clear();
        // Registered twice (resized both times when scaled), kept once; order of addresses kept.
        manager.RegisterSurface(&surfaces[1]);
        manager.RegisterSurface(&surfaces[1]);
        EXPECT_EQ(1u, manager.GetSurfaceCount());
        EXPECT_TRUE(manager.Contains(&surfaces[1]));
        EXPECT_FALSE(manager.Contains(&surfaces[0]));
        manager.UnregisterSurface(&surfaces[1], c.reset);
        // std::to_string writes a float with six decimals, hence "0.500000" in the expected texts.
        EXPECT_EQ(c.calls, s_Calls) << c.width << " " << c.height << " " << c.reset;
        EXPECT_EQ(0u, manager.GetSurfaceCount());
    }
    ScalableBufferManager manager;
    // Added out of address order and with one repeated, so the insertion meets the front, the
    // middle and a duplicate: four calls leave three entries.
    for (RenderSurfaceBase* surface : {&surfaces[2], &surfaces[0], &surfaces[1], &surfaces[0]})
        manager.RegisterSurface(surface);
    EXPECT_EQ(3u, manager.GetSurfaceCount());
    manager.UnregisterSurface(&surfaces[0], false);
    // The second removal finds a neighbour's position and must leave that neighbour in place, so
    // two surfaces remain.
    manager.UnregisterSurface(&surfaces[0], false);
    EXPECT_EQ(2u, manager.GetSurfaceCount());
    EXPECT_TRUE(manager.Contains(&surfaces[2]));
    EXPECT_TRUE(manager.Contains(&surfaces[1]));
}
}

// The engine's clean-up frees the surface set's storage; a surface released or registered after
// it finds an empty set and is kept again.
TEST_F(ScalableBufferManagerTest, ReleasingTheSurfaceSetLeavesAnEmptyManagerThatStillWorks)
{
    ScalableBufferManager manager;
    RenderSurfaceBase surfaces[2] = {};
    manager.RegisterSurface(&surfaces[0]);
    manager.RegisterSurface(&surfaces[1]);
    manager.ReleaseSurfaceSet();
    EXPECT_EQ(0u, manager.GetSurfaceCount());
    EXPECT_FALSE(manager.Contains(&surfaces[0]));
    // The set is empty by now, so there is nothing to remove. The factors are 1, so asking for the
    // reset calls no device.
    manager.UnregisterSurface(&surfaces[1], true);
    // The array allocates again after its storage was freed. Only this surface comes back, the one
    // at index 0 stays forgotten.
    manager.RegisterSurface(&surfaces[1]);
    EXPECT_TRUE(manager.Contains(&surfaces[1]));
    EXPECT_EQ(1u, manager.GetSurfaceCount());
}

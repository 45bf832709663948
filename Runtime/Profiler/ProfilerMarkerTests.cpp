// Tests of markers and the marker registry: ids, collection and the creation callbacks.
#include "Runtime/Profiler/ProfilerMarker.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The registry hands userData back as a plain pointer, so a Seen must stay alive while its
// callback is registered and markers are still being created.
struct Seen
{
    std::vector<ProfilerMarker*> markers;
    static void Callback(void* userData, ProfilerMarker* marker) { static_cast<Seen*>(userData)->markers.push_back(marker); }
};
}

TEST(ProfilerMarkerRegistry, TheStaticMarkersGetIdsFromTheFirstRegistryAndKeepThem)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    uint32_t frameTime = GetFrameTimeProfilerMarker().id;
    // Exact ids are not checked, since another registry in the same process may have numbered the
    // static markers before.
    EXPECT_NE(0u, frameTime);
    EXPECT_NE(frameTime, GetGCAllocProfilerMarker().id);
    EXPECT_EQ(20, GetFrameTimeProfilerMarker().category);
    EXPECT_EQ(19, GetGCAllocProfilerMarker().category);
    // Wrapped in a string so that the text is compared and not the two pointers.
    EXPECT_EQ(std::string("GC.Alloc"), GetGCAllocProfilerMarker().name.c_str());
    // A second registry walks the same global list but leaves non-zero ids alone.
    ProfilerMarkerRegistry later(kMemProfiler);
    EXPECT_EQ(frameTime, GetFrameTimeProfilerMarker().id);
}

TEST(ProfilerMarkerRegistry, CollectReturnsMarkersAboveTheMinimumAndTheLargestId)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    // Every static marker linked into the program is registered, at least the profiler's own four.
    dynamic_array<ProfilerMarker*> statics(kMemProfiler);
    // Ids start at 1, so a minimum of 0 selects the whole list.
    registry.CollectMarkers(0, statics);
    EXPECT_GE(statics.size(), 4u);
    ProfilerMarker* first = registry.CreateMarker("First", 1, 0);
    ProfilerMarker* second = registry.CreateMarker("Second", 1, 0);
    dynamic_array<ProfilerMarker*> collected(kMemProfiler);
    // The id counter grows, so second is the one marker above first: if first got 7, the static
    // ones lie below 7 and second above it.
    EXPECT_EQ(second->id, registry.CollectMarkers(first->id, collected));
    ASSERT_EQ(1u, collected.size());
    EXPECT_EQ(second, collected[0]);
    collected.clear();
    registry.CollectMarkers(0, collected);
    EXPECT_EQ(statics.size() + 2, collected.size());
}

TEST(ProfilerMarkerRegistry, CallbacksSeeNewMarkersUntilRemoved)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    Seen seen;
    registry.AddMarkerCreatedCallback(Seen::Callback, &seen);
    ProfilerMarker* marker = registry.CreateMarker("Seen", 2, 0);
    registry.RemoveMarkerCreatedCallback(Seen::Callback, &seen);
    // Created after the removal, so the count of one below shows that the callback is gone.
    registry.CreateMarker("Unseen", 2, 0);
    ASSERT_EQ(1u, seen.markers.size());
    EXPECT_EQ(marker, seen.markers[0]);
}

TEST(ProfilerMarkerRegistry, The66thCallbackIsRefused)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    Seen seen[66];
    // One function with 65 different userData pointers makes 65 separate entries.
    for (int i = 0; i < 65; ++i)
        registry.AddMarkerCreatedCallback(Seen::Callback, &seen[i]);
    LogTestCapture capture;
    registry.AddMarkerCreatedCallback(Seen::Callback, &seen[65]);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    EXPECT_EQ(65, registry.GetCallbackCount());
    // seen[64] belongs to the last callback accepted and seen[65] to the one refused.
    registry.CreateMarker("Counted", 0, 0);
    EXPECT_EQ(1u, seen[64].markers.size());
    EXPECT_TRUE(seen[65].markers.empty());
}

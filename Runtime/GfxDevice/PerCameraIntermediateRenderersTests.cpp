// The per-camera intermediate-renderer map: one list per camera, clearing, erasing and reuse of
// deleted buckets, and its growth.
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"

#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"

#include <gtest/gtest.h>

namespace
{
// Counts destroyed renderers across the whole process, so a test that reads it sets it to zero
// first.
int s_Destroyed = 0;

// A renderer without nodes; the lists own and destroy what they queue.
class QueuedRenderer : public IntermediateRenderer
{
public:
    ~QueuedRenderer() override { ++s_Destroyed; }
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
};

IntermediateRenderer* FakeRenderer()
{
    return new QueuedRenderer();
}
}

TEST(PerCameraIntermediateRenderers, OneListPerCameraAndErasedCamerasStartAgainEmpty)
{
    PerCameraIntermediateRenderers map;
    IntermediateRenderers& first = map.GetOrCreate(42);
    EXPECT_EQ(&first, &map.GetOrCreate(42));
    EXPECT_NE(&first, &map.GetOrCreate(-42));
    first.Add(FakeRenderer());
    EXPECT_EQ(1u, map.GetOrCreate(42).GetRendererCount());
    EXPECT_EQ(2, map.GetCount());

    // From here on "first" refers to a freed list, so the test goes back to the map for camera 42.
    map.Erase(42);
    EXPECT_EQ(nullptr, map.Find(42));
    EXPECT_EQ(1, map.GetCount());
    IntermediateRenderers& again = map.GetOrCreate(42);
    EXPECT_TRUE(again.IsEmpty());
    EXPECT_EQ(2, map.GetCount());
    // Erasing a camera without a list is nothing.
    map.Erase(7);
    EXPECT_EQ(2, map.GetCount());
}

TEST(PerCameraIntermediateRenderers, ClearingEmptiesListsButKeepsTheEntries)
{
    PerCameraIntermediateRenderers map;
    map.GetOrCreate(1).Add(FakeRenderer());
    map.GetOrCreate(2).Add(FakeRenderer());
    // Clearing an unknown camera must not create a list as a side effect, which the null result
    // shows.
    map.ClearCamera(3, false);
    EXPECT_EQ(nullptr, map.Find(3));
    // Renderers of earlier tests may already have been counted.
    s_Destroyed = 0;
    map.ClearCamera(1, true);
    EXPECT_EQ(1, s_Destroyed);
    EXPECT_TRUE(map.Find(1)->IsEmpty());
    EXPECT_FALSE(map.Find(2)->IsEmpty());
    map.GetOrCreate(1).Add(FakeRenderer());
    map.ClearAll();
    // One from ClearCamera, plus two from ClearAll: the renderer added again to camera 1 and the
    // one still queued for camera 2.
    EXPECT_EQ(3, s_Destroyed);
    EXPECT_TRUE(map.Find(1)->IsEmpty());
    EXPECT_TRUE(map.Find(2)->IsEmpty());
    EXPECT_EQ(2, map.GetCount());
}

TEST(PerCameraIntermediateRenderers, InsertKeepsAnExistingValue)
{
    PerCameraIntermediateRenderers map;
    IntermediateRenderers& existing = map.GetOrCreate(5);
    // This list lives on the stack. Insert has to refuse it, since the map's destructor would
    // otherwise try to delete it.
    IntermediateRenderers other;
    EXPECT_FALSE(map.Insert(&other, 5));
    EXPECT_EQ(&existing, map.Find(5));
}

TEST(PerCameraIntermediateRenderers, GrowsTo64BucketsFirstAndTo128AtThe43rdCamera)
{
    // A new map has no buckets until its first entry. Camera 1000 and cameras 1 to 41 make 42
    // entries, which still fit in 64 buckets; camera 2000 is the 43rd and doubles them.
    PerCameraIntermediateRenderers map;
    EXPECT_EQ(0u, map.GetBucketCount());
    map.GetOrCreate(1000);
    EXPECT_EQ(64u, map.GetBucketCount());
    for (int32_t camera = 1; camera < 42; ++camera)
        map.GetOrCreate(camera);
    EXPECT_EQ(42, map.GetCount());
    EXPECT_EQ(64u, map.GetBucketCount());
    map.GetOrCreate(2000);
    EXPECT_EQ(128u, map.GetBucketCount());
    EXPECT_EQ(43, map.GetCount());
}

TEST(PerCameraIntermediateRenderers, TheProcessWideMapExistsFromStartUp)
{
    // Depends on the runtime initialise callbacks having run before the tests, since the getter
    // itself creates nothing.
    ASSERT_NE(nullptr, GetPerCameraIntermediateRenderers());
}

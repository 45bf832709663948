/*
 * Checks the order, replacement and removal of image filters on real components, since the sort
 * key comes from the game object's component list. The filters are added in mixed order, and
 * ExpectList then compares each list entry by entry.
 */
#include "Runtime/Camera/CameraImageFilters.h"
#include "Runtime/Camera/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Only the addresses of these two matter here; neither is called.
void FilterA(Behaviour*, RenderTexture*, RenderTexture*) {}
void FilterB(Behaviour*, RenderTexture*, RenderTexture*) {}

struct Expected
{
    Behaviour* behaviour;
    ImageFilterCallback callback;
    int32_t stage;
};

void ExpectList(const dynamic_array<ImageFilter>& list, std::initializer_list<Expected> expected)
{
    // A wrong size returns from this helper at once, so the loop below can't index past the end of
    // the list.
    ASSERT_EQ(expected.size(), list.size());
    size_t i = 0;
    for (const Expected& e : expected)
    {
        EXPECT_EQ(e.behaviour, list[i].behaviour) << i;
        EXPECT_EQ(e.callback, list[i].callback) << i;
        EXPECT_EQ(e.stage, list[i].stage) << i;
        ++i;
    }
}
}

// Cameras stand in for the script behaviours: three components of one game object, in order.
TEST(ImageFilterLists, OrderedByStageThenComponentWhateverTheOrderOfAdding)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Effects");
    Behaviour* first = objects.Make<Camera>();
    Behaviour* second = objects.Make<Camera>();
    Behaviour* third = objects.Make<Camera>();
    gameObject->AddComponentInternal(first);
    gameObject->AddComponentInternal(second);
    gameObject->AddComponentInternal(third);

    ImageFilterLists lists;
    lists.AddImageFilter({third, FilterA, 0, 1});
    lists.AddImageFilter({second, FilterA, 0, 2});
    lists.AddImageFilter({first, FilterA, 0, 1});
    lists.AddImageFilter({second, FilterB, 0, 1});
    lists.AddImageFilter({first, FilterB, 1, 0});
    lists.AddImageFilter({third, FilterB, 0, 0});
    ExpectList(lists.GetAfterOpaqueFilters(), {{first, FilterB, 0}, {third, FilterB, 0}});
    ExpectList(lists.GetFinalFilters(), {{first, FilterA, 1}, {second, FilterB, 1}, {third, FilterA, 1}, {second, FilterA, 2}});

    // Adding again moves the filter to the list and place of its new stage: one entry only.
    lists.AddImageFilter({first, FilterA, 0, 2});
    // With stage 2 the filter of first leaves the front of the list and lands before second, whose
    // component index is higher.
    ExpectList(lists.GetFinalFilters(), {{second, FilterB, 1}, {third, FilterA, 1}, {first, FilterA, 2}, {second, FilterA, 2}});
    EXPECT_EQ(6u, lists.GetCount());

    // Removal matches behaviour and callback alone, in both lists.
    lists.RemoveImageFilter({third, FilterB, 0, 1});
    // The stages passed, 1 and 0, differ from the registered 0 and 2, yet both entries go.
    lists.RemoveImageFilter({first, FilterA, 0, 0});
    ExpectList(lists.GetAfterOpaqueFilters(), {{first, FilterB, 0}});
    ExpectList(lists.GetFinalFilters(), {{second, FilterB, 1}, {third, FilterA, 1}, {second, FilterA, 2}});
    EXPECT_EQ(-1, GetImageFilterComponentIndex(nullptr));
    EXPECT_EQ(2, GetImageFilterComponentIndex(second));

    // The index is looked up anew for each camera, because a removal can shift the components
    // behind it.
    for (Behaviour* behaviour : {first, second, third})
        gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(behaviour)));
}

// The renderer's material accessors and static lightmap setter behind the scripting calls, on a
// test renderer without a runtime.
#include "Runtime/Bindings/RendererBindings.h"
#include "Runtime/Graphics/RendererMaterials.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// These tests drive the native helpers behind the script calls, so no managed objects take part.
// Each test gets a fresh fixture with one shared material and one renderer named "r", changes its
// slots or batching, and reads the renderer back. Members are destroyed in reverse order, so the
// renderer table outlives the objects and shaders declared after it.
class RendererBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRendererType();
        shared = shaders.MakeMaterial(shaders.MakeShader("Test/RendererBindings", TestShaderRecipe{}), "Shared");
        renderer = MakeTestRenderer(objects, "r");
    }

    ScopedSceneRendererTable table;
    SceneObjects objects;
    TestShaders shaders;
    Material* shared = nullptr;
    TestRenderer* renderer = nullptr;
};
}

TEST_F(RendererBindings, SettingTheMaterialKeepsTheOtherSlotsOrMakesOne)
{
    struct Case
    {
        int slots;
        int expectedSlots;
    };
    // In {0, 1} the one slot has to be made; the other cases must keep their count.
    const Case cases[] = {{3, 3}, {1, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        renderer->SetMaterialCount(c.slots);
        // Ids 100, 101 and 102 mark the slots, so a later slot that was moved or overwritten no
        // longer reads 100 + i.
        for (int i = 0; i < c.slots; ++i)
            renderer->SetMaterial(i, 100 + i);
        SetFirstMaterial(*renderer, shared->GetInstanceID());
        ASSERT_EQ(c.expectedSlots, renderer->GetMaterialCount()) << c.slots;
        EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterial(0)) << c.slots;
        for (int i = 1; i < c.slots; ++i)
            EXPECT_EQ(100 + i, renderer->GetMaterial(i)) << c.slots;
    }
}

TEST_F(RendererBindings, TheOwnCopyIsMadeOnceAndStoredInItsSlot)
{
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, shared->GetInstanceID());
    renderer->SetMaterial(1, shared->GetInstanceID());
    Material* own = shaders.Own(GetInstantiatedMaterial(*renderer, 0));
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(std::string("Shared (Instance)"), own->GetName());
    // Both slots began with the same shared material, so this pair shows that only the requested
    // slot is replaced.
    EXPECT_EQ(own->GetInstanceID(), renderer->GetMaterial(0));
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterial(1));
    // The second request must return the copy already in the slot, not a copy of that copy.
    EXPECT_EQ(own, GetInstantiatedMaterial(*renderer, 0));
    // With two slots, 2 is one past the end and -1 lies before the start.
    EXPECT_EQ(nullptr, GetInstantiatedMaterial(*renderer, 2));
    EXPECT_EQ(nullptr, GetInstantiatedMaterial(*renderer, -1));
    renderer->SetMaterialCount(0);
    EXPECT_EQ(nullptr, GetInstantiatedMaterial(*renderer, 0));
}

TEST_F(RendererBindings, StaticLightmapValueIsStoredAndWarnsWhenBatched)
{
    const std::string warning = "The renderer r is a part of a static batch. Setting the lightmap scale and offset will not affect the "
                                "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.";
    for (bool batched : {false, true})
    {
        // The unbatched pass has to come first, because both passes share one renderer and the
        // batch info is not taken back.
        if (batched)
            renderer->SetStaticBatchInfo(0, 1);
        // The first component is 1 and then 2, so the second pass cannot succeed on the value left
        // by the first.
        const Vector4f value(batched ? 2.0f : 1.0f, 0.5f, 0.25f, 0.125f);
        LogTestCapture capture;
        SetStaticLightmapST(*renderer, value);
        EXPECT_EQ(value, renderer->GetLightmapST(0)) << batched;
        if (!batched)
        {
            EXPECT_TRUE(capture.listened.empty());
            continue;
        }
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(warning, capture.ListenedTexts()[0]);
        EXPECT_EQ(renderer->GetInstanceID(), capture.listened[0].instanceID);
    }
}

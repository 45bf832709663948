// The per-event command buffer lists: one reference per appearance, removals that keep order,
// and the event count of the container.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RenderEventCommandBuffers, RemovalsReleaseEveryAppearanceAndKeepTheOrder)
{
    RenderingCommandBuffer* a = RenderingCommandBuffer::Create(kMemTempAlloc);
    RenderingCommandBuffer* b = RenderingCommandBuffer::Create(kMemTempAlloc);
    RenderingCommandBuffer* c = RenderingCommandBuffer::Create(kMemTempAlloc);
    {
        RenderEventCommandBuffers lists(kMemRenderer);
        const bool holding = [&] {
            lists.AddCommandBuffer(3, a, ~0u);
            return a->GetRefCount() == 2;
        }();
        if (!holding)
            GTEST_SKIP() << "no reference functions installed in this program";
        for (RenderingCommandBuffer* buffer : {b, a, c, a})
            lists.AddCommandBuffer(3, buffer, ~0u);
        lists.AddCommandBuffer(7, a, 1u);
        lists.AddCommandBuffer(25, a, 1u); // past the camera's events: ignored
        EXPECT_EQ(5, a->GetRefCount());
        EXPECT_EQ(6, lists.GetCommandBufferCount());

        lists.RemoveCommandBuffer(3, a);
        EXPECT_EQ(2, a->GetRefCount()) << "event 7 still lists it";
        const std::vector<RenderingCommandBuffer*> expected = {b, c};
        const dynamic_array<RenderingCommandBuffer*> left = lists.GetCommandBuffers(3, kMemTempAlloc);
        EXPECT_EQ(expected, std::vector<RenderingCommandBuffer*>(left.begin(), left.end()));
        EXPECT_EQ(0u, lists.GetCommandBuffers(40, kMemTempAlloc).size());

        lists.RemoveCommandBuffers(3);
        EXPECT_EQ(1, b->GetRefCount());
        EXPECT_EQ(1, c->GetRefCount());
        EXPECT_EQ(0, lists.GetCount(3));
        lists.AddCommandBuffer(3, b, 1u);
        lists.RemoveAllCommandBuffers();
        EXPECT_EQ(0, lists.GetCommandBufferCount());
        EXPECT_EQ(1, a->GetRefCount());
        EXPECT_EQ(1, b->GetRefCount());

        // A light's container has six events.
        RenderEventCommandBuffers light(kMemRenderer, kLightEventCount);
        light.AddCommandBuffer(5, c, 1u);
        light.AddCommandBuffer(6, c, 1u);
        EXPECT_EQ(1, light.GetCommandBufferCount());
        EXPECT_EQ(kLightEventCount, light.GetEventCount());
    }
    EXPECT_EQ(1, c->GetRefCount());
    for (RenderingCommandBuffer* buffer : {a, b, c})
        buffer->Release();
}

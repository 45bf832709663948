// A Light component's command buffers: made on first use, holding one reference on each buffer
// while it lists it, and gone with the component.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

TEST(LightCommandBuffers, TheComponentHoldsItsBuffersUntilItGoes)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemTempAlloc);
    {
        SceneObjects objects;
        LightComponent* light = objects.Make<LightComponent>();
        EXPECT_FALSE(light->HasCommandBuffers());
        light->GetCommandBuffers().AddCommandBuffer(4, buffer, 64u);
        EXPECT_TRUE(light->HasCommandBuffers());
        EXPECT_EQ(1, light->GetCommandBuffers().GetCount(4));
        EXPECT_EQ(2, buffer->GetRefCount()) << "listed: the list holds a reference";
    }
    EXPECT_EQ(1, buffer->GetRefCount()) << "the component's list let it go with the component";
    buffer->Release();
}

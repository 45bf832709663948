// A Light component's command buffers: the effect renderers' lists on its light's record, made on
// first use, holding one reference on each buffer while they list it, and gone with the component.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

TEST(LightCommandBuffers, TheComponentHoldsItsBuffersUntilItGoes)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemTempAlloc);
    {
        SceneObjects objects;
        LightComponent* light = objects.Make<LightComponent>();
        const SharedLightData& record = *light->GetLight()->GetSharedData();
        EXPECT_FALSE(HasCommandBuffers(record.GetCommandBuffers()));
        light->AddCommandBuffer(4, buffer, 64u);
        const RenderEventCommandBuffers* lists = light->GetLight()->GetSharedData()->GetCommandBuffers();
        EXPECT_TRUE(HasCommandBuffers(lists));
        ASSERT_NE(nullptr, lists);
        EXPECT_EQ(1, lists->GetCount(4));
        EXPECT_EQ(2, buffer->GetRefCount()) << "listed: the list holds a reference";
    }
    EXPECT_EQ(1, buffer->GetRefCount()) << "the component's list let it go with the component";
    buffer->Release();
}

// The scripts' fence pool on the OpenGL core device (llvmpipe), directly and through the threaded
// device client: the device's capabilities make the pool, a fence inserted as the graphics call
// inserts it passes once the GPU is done, one never inserted stays pending.
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

TEST(GPUFencePoolGL, FencesPassOnceTheGPUIsDoneDirectlyAndThroughTheThreadedClient)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
    InstallGPUFencePoolHooks();
    for (const int32_t mode : {kGfxThreadingModeDirect, kGfxThreadingModeThreaded})
    {
        SetGfxThreadingMode(mode);
        GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
        ASSERT_NE(nullptr, device) << "mode " << mode;
        SetGfxDevice(device);
        ASSERT_TRUE(GetGraphicsCaps().supportsGPUFence);
        CreateGPUFencePoolForDevice();
        GpuFencePool* pool = GetGPUFencePool();
        ASSERT_NE(nullptr, pool);

        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float color[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        GpuFence* inserted = pool->Allocate();
        GpuFence* never = pool->Allocate();
        ASSERT_NE(nullptr, inserted);
        ASSERT_NE(nullptr, never);
        // Records come back from an earlier pool with their versions moved on.
        const int32_t given = inserted->GetVersion();
        // The scripts' references.
        inserted->AddRef();
        never->AddRef();
        device->CreateGPUFence(inserted->GetDeviceFence(), 0);
        device->EndFrame();
        device->PresentFrame();
        device->FinishRendering();

        ProcessPendingGPUFences();
        EXPECT_TRUE(inserted->HasPassed()) << "mode " << mode;
        EXPECT_EQ(given + 1, inserted->GetVersion()) << "mode " << mode;
        EXPECT_FALSE(never->HasPassed()) << "mode " << mode;
        EXPECT_EQ(1, pool->GetPendingCount()) << "mode " << mode;

        inserted->Release();
        DestroyMainDeviceAndReturnToDirectMode();
        EXPECT_EQ(nullptr, GetGPUFencePool());
        never->Release();
    }
    SetGPUFencePoolHooks({nullptr, nullptr, nullptr});
}

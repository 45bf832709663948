// The GL calls without a runtime: they reach the calling thread's device, and a thread without a
// device gets no device call and false from the switches.
#include "Runtime/Bindings/GLBindings.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<int32_t> s_PluginEvents;
void RecordPluginEvent(int32_t eventId)
{
    s_PluginEvents.push_back(eventId);
}

// Every call that has no argument exception, once.
void CallEach()
{
    const Matrix4x4f identity = Matrix4x4f::identity;
    Matrix4x4f out;
    const Rectf rect(1, 2, 3, 4);
    const float color[4] = {1, 0, 0, 1};
    GL_set_wireframe(true);
    GL_set_sRGBWrite(true);
    // After a plug-in call the device forgets its cached state, culling inversion included.
    GL_GLIssuePluginEvent(reinterpret_cast<void*>(&RecordPluginEvent), 7);
    GL_GLIssuePluginEvent(nullptr, 8);
    GL_set_invertCulling(true);
    GL_PushMatrix();
    GL_LoadOrtho();
    GL_MultMatrix_Injected(&identity);
    GL_GetWorldViewMatrix_Injected(&out);
    GL_PopMatrix();
    GL_Viewport_Injected(&rect);
    GL_GLClear_Injected(false, true, color, 1.0f);
    GL_Flush();
    GL_RenderTargetBarrier();
}
}

TEST(GLBindings, CallsReachTheThreadsDeviceOrNothingWithoutOne)
{
    ResetMatrixStacks();
    s_PluginEvents.clear();
    CallEach();
    EXPECT_FALSE(GL_get_wireframe());
    EXPECT_FALSE(GL_get_sRGBWrite());
    EXPECT_FALSE(GL_get_invertCulling());
    EXPECT_TRUE(s_PluginEvents.empty());
    EXPECT_EQ(1, GetMatrixStack(kMatrixStackView).GetDepth());

    RecordingGfxDevice device;
    device.EditCaps().clearHonorsViewport = true;
    SetThreadGfxDevice(&device);
    CallEach();
    EXPECT_TRUE(GL_get_wireframe());
    EXPECT_TRUE(GL_get_sRGBWrite());
    EXPECT_TRUE(GL_get_invertCulling());
    EXPECT_EQ(std::vector<int32_t>{7}, s_PluginEvents);
    for (const char* call : {"SetWireframe(1)", "SetSRGBWrite(1)", "SetInvertCulling(1)", "BeforePluginCall", "SetViewport(1, 2, 3, 4)",
             "Clear(1, 1 0 0 1, 1, 0)", "Flush", "RenderTargetBarrier"})
        EXPECT_EQ(1u, device.CallsStartingWith(call).size()) << call;
    SetThreadGfxDevice(nullptr);
    ResetMatrixStacks();
}

TEST(GLBindings, BeginTakesTheChannelsOfTheScriptsLastPass)
{
    RecordingGfxDevice device;
    device.shaderActive = true;
    device.GetDynamicGeometryBuffer();
    SetThreadGfxDevice(&device);
    // Without a pass (or after a failed one) every channel is written; else the pass's channels.
    for (const int32_t channels : {-1, 1 | 4})
    {
        SetLastScriptPass(channels == -1 ? 0 : 77, channels);
        device.ClearLog();
        GL_Begin(7);
        for (int i = 0; i < 4; ++i)
            GL_Vertex3(float(i & 1), float(i >> 1), 0);
        GL_End();
        const uint32_t expected = channels == -1 ? kImmediateAllChannels : uint32_t(channels);
        EXPECT_EQ(1u, device.CallsStartingWith(("DrawChunk(" + std::to_string(expected) + ",").c_str()).size()) << channels;
    }
    ResetLastScriptPass();
    SetThreadGfxDevice(nullptr);
}

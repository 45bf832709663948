// Instanced draws on the OpenGL core device (llvmpipe, 64 x 64): 300 instances of one quad mesh,
// each with its own transform and colour from the per-instance uniform block, in batches of the
// block's 128 instances, against a golden image.
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/RenderLoops/Instancing/InstancedDraw.h"
#include "Runtime/RenderLoops/Instancing/InstancedSceneTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace instanced_scene;

// The fragment stage of both instanced shaders.
#define KAVRI_TEST_COLOR_FRAGMENT \
    "#ifdef FRAGMENT\n" \
    "#version 150\n" \
    "in vec4 vs_COLOR0;\n" \
    "out vec4 SV_Target0;\n" \
    "void main() { SV_Target0 = vs_COLOR0; }\n" \
    "#endif\n"

// The instance's matrix (four columns) and colour, indexed by the GL instance id, in two arrays
// of 128 instances: the declared sizes hold.
constexpr const char* kInstancedArraysSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "layout(std140) uniform KavriInstancingData { vec4 hlslcc_mtx4x4kavri_ObjectToWorldArray[512]; vec4 _Color[128]; };\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    int m = gl_InstanceID * 4;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_ObjectToWorldArray[m] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorldArray[m + 3] * in_POSITION0.w;\n"
    "    vs_COLOR0 = _Color[gl_InstanceID];\n"
    "}\n"
    "#endif\n" KAVRI_TEST_COLOR_FRAGMENT;

// The same values as one array of two-element records, sized per draw: the device makes the
// program again with the draw's array size.
constexpr const char* kInstancedRecordsSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE\n"
    "#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
    "#endif\n"
    "in vec4 in_POSITION0;\n"
    "struct InstanceRecord { vec4 hlslcc_mtx4x4kavri_ObjectToWorldArray[4]; vec4 _Color; };\n"
    "layout(std140) uniform KavriInstancingData { InstanceRecord KavriInstances[KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    InstanceRecord r = KavriInstances[gl_InstanceID];\n"
    "    gl_Position = r.hlslcc_mtx4x4kavri_ObjectToWorldArray[0] * in_POSITION0.x + r.hlslcc_mtx4x4kavri_ObjectToWorldArray[1] * in_POSITION0.y +\n"
    "        r.hlslcc_mtx4x4kavri_ObjectToWorldArray[2] * in_POSITION0.z + r.hlslcc_mtx4x4kavri_ObjectToWorldArray[3] * in_POSITION0.w;\n"
    "    vs_COLOR0 = r._Color;\n"
    "}\n"
    "#endif\n" KAVRI_TEST_COLOR_FRAGMENT;

class InstancedDrawGL : public LlvmpipeProgramTest
{
protected:
    void TearDown() override
    {
        scene.Release();
        LlvmpipeProgramTest::TearDown();
        UpdateInstancingSupport();
        DestroyDeferredObjectsAtFrameEnd();
    }

    Scene scene;
};
}

// Both shapes of the per-instance block give the same picture: fixed arrays in batches of 128,
// and records sized per draw (80 bytes each, counted from the colour at 64 within the 64 KiB
// buffer limit: 818 a draw, so one draw).
TEST_F(InstancedDrawGL, ThreeHundredInstancesGiveTheGoldenImage)
{
    InstallAsCurrentDevice();
    UpdateInstancingSupport();
    ASSERT_NE(0u, GetInstancingSupportFlags() & kInstancingSupported);
    ASSERT_NO_FATAL_FAILURE(scene.Prepare());

    struct Case
    {
        const char* source;
        bool perDrawSizing;
        uint32_t maxInstances;
        int drawCalls;
    };
    const Case cases[] = {
        {kInstancedArraysSource, false, 128, 3},
        {kInstancedRecordsSource, true, 818, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.perDrawSizing ? "records sized per draw" : "fixed arrays");
        GLSLProgramCreateInfo info;
        GLSLProgramGLES* program = Create(c.source, info);
        ASSERT_TRUE(program->IsSupported());
        InstancingLayout layout;
        ASSERT_NO_FATAL_FAILURE(instanced_scene::BuildLayout(layout, program->GetParameters(), c.perDrawSizing, c.maxInstances));

        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, kBackground, 1.0f, 0);
        SetProgram(program, nullptr, nullptr);
        device->ResetFrameStats();
        device->BeginFrameStats();
        DrawMeshInstancedWithLayout(*device, layout, scene.block, scene.buffers, scene.range, 1u << kShaderChannelVertex);
        const int drawCalls = device->GetFrameStats().drawCalls;
        device->EndFrameStats();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        device->EndFrame();

        EXPECT_EQ(c.drawCalls, drawCalls);
        // Sized per draw, the program is made again for 320 instances (300 rounded up to 32).
        EXPECT_EQ(c.perDrawSizing ? 2 : 1, int(program->GetVariantCount()));
        CheckPixels(pixels, 1);
    }
}

// Records sized per draw through the threaded client, on its render thread and with worker jobs:
// the device's constant buffers are resized by {name id, size} pairs that must reach the GL device
// whole, so each read-back is the direct device's, byte for byte, and the golden image.
TEST_F(InstancedDrawGL, RecordsSizedPerDrawGiveTheDirectPixelsThroughTheThreadedClient)
{
    InstallAsCurrentDevice();
    UpdateInstancingSupport();
    ASSERT_NE(0u, GetInstancingSupportFlags() & kInstancingSupported);
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kInstancedRecordsSource, info);
    ASSERT_TRUE(program->IsSupported());
    InstancingLayout layout;
    ASSERT_NO_FATAL_FAILURE(instanced_scene::BuildLayout(layout, program->GetParameters(), true, 818));

    const int32_t modes[] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded, kGfxThreadingModeClientWorkerJobs};
    std::vector<uint8_t> images[3];
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(modes[run]);
        if (modes[run] != kGfxThreadingModeDirect)
            ASSERT_NO_FATAL_FAILURE(StartThreadedClient(modes[run]));
        GfxDevice& gfx = *GetGfxDevice();
        // The mesh's buffers are made through the device in use.
        ASSERT_NO_FATAL_FAILURE(scene.Prepare());
        gfx.BeginFrame();
        gfx.SetViewport(RectInt{0, 0, 64, 64});
        gfx.Clear(kGfxClearAll, kBackground, 1.0f, 0);
        // The client takes the program as a pass's variant with the program's own parameters.
        SubProgram variant;
        if (modes[run] == kGfxThreadingModeDirect)
            SetProgram(program, nullptr, nullptr);
        else
        {
            variant.SetGpuProgram(program);
            variant.GetParameters() = program->GetParameters();
            MainThreadShaderSetup setup = {};
            setup.variants[GfxDeviceGLES::kGLSLProgramStageEntry] = &variant;
            gfx.SetShadersMainThread(&setup);
        }
        DrawMeshInstancedWithLayout(gfx, layout, scene.block, scene.buffers, scene.range, 1u << kShaderChannelVertex);
        images[run].assign(64 * 64 * 4, 0);
        ASSERT_TRUE(gfx.ReadPixels(RectInt{0, 0, 64, 64}, images[run].data(), int32_t(images[run].size())));
        gfx.EndFrame();
        gfx.FinishRendering();
        variant.SetGpuProgram(nullptr);
        scene.Release();
        // Declarations belong to the device that made them.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
        if (modes[run] != kGfxThreadingModeDirect)
            StopThreadedClient();
        CheckPixels(images[run], 1);
    }
    EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
    EXPECT_TRUE(images[0] == images[2]) << "the read-back with worker jobs differs from the direct device's";
}

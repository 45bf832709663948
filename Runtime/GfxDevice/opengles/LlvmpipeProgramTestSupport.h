// Test support: a core OpenGL device on a real (llvmpipe) context with GLSL programs made from
// test sources, set for the draws that follow with the values of a property sheet (or one loose
// vec4 value), prepared by the shaders' own code. What the tests made goes with the device, after
// a check that GL reported no error; a threaded device client in front of the device; a 64 x 64
// frame of vertex-coloured draws read back. A recorder of the memory barriers that reach GL.
#pragma once

#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// The device's back buffer as the only colour target, with its depth.
inline RenderTargetSetup BackBufferTargetSetup(GfxDevice& device)
{
    RenderTargetSetup setup = {};
    setup.color[0] = device.GetBackBufferColorSurface().object;
    setup.depth = device.GetBackBufferDepthSurface().object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return setup;
}

// Positions through the object-to-world matrix alone, vertex colours times the value "_Tint".
inline constexpr const char* kTintedVertexColorSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 _Tint;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3] * in_POSITION0.w;\n"
    "    vs_COLOR0 = in_COLOR0 * _Tint;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

// A structured compute buffer of count 32-bit values (the caller deletes it).
inline GfxBuffer* CreateComputeBuffer(GfxDevice& device, const uint32_t* values, uint32_t count)
{
    GfxBufferDesc desc = {};
    desc.size = count * 4;
    desc.target = 0x4;
    desc.stride = 4;
    return device.CreateBuffer(desc, values, 0);
}

inline int32_t FindValue(const GpuProgramParameters& parameters, const char* name)
{
    const int32_t id = PropertyNameToID(name);
    const dynamic_array<GpuProgramParameters::ValueParameter>& values = parameters.GetValues();
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].nameId == id)
            return int32_t(i);
    return -1;
}

// The bits of every glMemoryBarrier that reaches GL while it lives (the entry forwards to the driver's).
struct GLBarrierRecorder
{
    static inline std::vector<GLbitfield> bits;
    static inline PFNGLMEMORYBARRIERPROC forward = nullptr;

    explicit GLBarrierRecorder(CallLayerGLES& api) : m_Api(api)
    {
        bits.clear();
        forward = api.gl.glMemoryBarrier;
        api.gl.glMemoryBarrier = [](GLbitfield b) { bits.push_back(b); forward(b); };
    }
    ~GLBarrierRecorder() { m_Api.gl.glMemoryBarrier = forward; }
    GLBarrierRecorder(const GLBarrierRecorder&) = delete;
    GLBarrierRecorder& operator=(const GLBarrierRecorder&) = delete;
    static int CountWith(GLbitfield bit)
    {
        int count = 0;
        for (GLbitfield b : bits)
            count += (b & bit) != 0 ? 1 : 0;
        return count;
    }
    CallLayerGLES& m_Api;
};

class LlvmpipeProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
        // The device fills the process's caps; a later test of another device must not see them.
        m_SavedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        if (client != nullptr)
            StopThreadedClient();
        if (device != nullptr)
        {
            EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
            DeleteTestObjects(*device, buffers, programs, textures);
            if (installed)
            {
                SetBackendGfxDevice(nullptr);
                SetGfxDevice(nullptr);
            }
            KAVRI_DELETE(device, kMemGfxDevice);
        }
        if (m_SavedCaps)
            GetGraphicsCaps() = *m_SavedCaps;
    }
    // Makes the device the thread's and the backend device until the test ends, for code that
    // reaches it through the registry (GPU program creation, pass application).
    void InstallAsCurrentDevice()
    {
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
        installed = true;
    }
    // A threaded device client in front of the device, the thread's device from now on: its
    // render thread takes the context until StopThreadedClient (TearDown stops it too).
    void StartThreadedClient(int32_t mode = kGfxThreadingModeThreaded)
    {
        s_ClientBackend = device;
        client = CreateTestDeviceWithClient(mode, [](int32_t) -> GfxDevice* { return s_ClientBackend; });
        ASSERT_NE(nullptr, client);
        ASSERT_NE(static_cast<GfxDevice*>(device), client);
        SetGfxDevice(client);
    }
    // The context comes back to this thread and the device stays the fixture's (the worker
    // deletes a stand-in instead); what the client made must be gone by now.
    void StopThreadedClient()
    {
        GfxDeviceClient* threaded = static_cast<GfxDeviceClient*>(client);
        threaded->AcquireDeviceOnCurrentThread();
        threaded->GetWorker()->SetDevice(KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice));
        DestroyTestDeviceWithClient(client, nullptr);
        client = nullptr;
        s_ClientBackend = nullptr;
        SetGfxDevice(installed ? device : nullptr);
        SetBackendGfxDevice(installed ? device : nullptr);
    }
    // The viewport's square (DrawViewportSquare); its buffer goes with the device.
    void DrawSquare(float lowUV, float highUV) { DrawViewportSquare(*device, lowUV, highUV, buffers); }
    // A buffer of the data for the target (kGLBufferFlagVertex, kGLBufferFlagIndex...); it goes
    // with the device.
    GfxBuffer* CreateBuffer(const void* data, uint32_t size, uint32_t target, uint32_t stride)
    {
        return CreateTestBuffer(*device, data, size, target, stride, buffers);
    }
    // The whole target covered by the program with the texture at unit 0, bound as a texture of
    // that dimension (2 for 2D); clockwise on screen, as the engine's front faces wind.
    void DrawTextureOverTarget(GLSLProgramGLES* program, TextureID texture, int32_t dimension)
    {
        const float vertices[6][3] = {{-1, -1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
        GfxBuffer* quad = CreateBuffer(vertices, sizeof(vertices), kGLBufferFlagVertex, 12);
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
        SetProgram(program, nullptr, nullptr);
        const GfxTextureBinding binding = {texture, 0, 0, dimension};
        device->SetTextures(kShaderFragment, 1, &binding);
        const VertexStreamSource stream = {quad, 12};
        DrawBuffersRange range = {};
        range.vertexCount = 6;
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
    }
    GLSLProgramGLES* Create(const char* source, GLSLProgramCreateInfo& info)
    {
        GLSLProgramGLES* program = device->CreateGLSLProgram(source, info);
        programs.push_back(program);
        return program;
    }
    // Sets the program with one loose vec4 value (or none) for the draws that follow.
    void SetProgram(GLSLProgramGLES* program, const char* valueName, const float* value)
    {
        PropertySheet sheet(kMemTest);
        if (valueName != nullptr)
            sheet.SetVector(PropertyNameToID(valueName), value);
        SetProgram(program, &sheet);
    }
    // Sets the program with the values the sheet holds, prepared as shader passes prepare them.
    void SetProgram(GLSLProgramGLES* program, const PropertySheet* sheet)
    {
        const GpuProgramStageEntry entry = {program, &program->GetParameters()};
        const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {nullptr, &entry};
        GpuProgram* stagePrograms[kShaderStageEntryCount];
        const GpuProgramParameters* records[kShaderStageEntryCount];
        const uint8_t* data[kShaderStageEntryCount];
        block.clear();
        PrepareShaderParameterBuffers(block, stagePrograms, records, data, stages, sheet, nullptr);
        device->SetShadersThreadable(stagePrograms, records, data);
    }

    GLTestContext gl;
    GfxDeviceGLES* device = nullptr;
    GfxDevice* client = nullptr;
    static inline GfxDeviceGLES* s_ClientBackend = nullptr;
    std::vector<GpuProgram*> programs;
    std::vector<GfxBuffer*> buffers;
    std::vector<TextureID> textures;
    dynamic_array<uint8_t> block{kMemTest};
    bool installed = false;

private:
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
};

// Draws that carry clip-space positions and colours in their vertices, on a 64 x 64 frame: the
// program passes both through, set as the main thread sets shaders (through a variant), so that
// the threaded client records it for its render thread too.
class LlvmpipeVertexColourTest : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create("#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                         "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                         "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                         "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n",
            info);
    }
    void TearDown() override
    {
        // The program goes with the fixture's list, not with the variant.
        variant.SetGpuProgram(nullptr);
        LlvmpipeProgramTest::TearDown();
    }
    // One frame on gfx (the device, or the client in front of it) cleared to black, draw() run with
    // the program set, read back as RGBA rows from the bottom.
    template<class Draw>
    std::vector<uint8_t> DrawFrame(GfxDevice& gfx, Draw draw)
    {
        gfx.BeginFrame();
        gfx.SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        gfx.Clear(kGfxClearAll, black, 1.0f, 0);
        variant.SetGpuProgram(program);
        MainThreadShaderSetup setup = {};
        setup.variants[1] = &variant;
        gfx.SetShadersMainThread(&setup);
        draw();
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        gfx.EndFrame();
        gfx.FinishRendering();
        return pixels;
    }

    GLSLProgramGLES* program = nullptr;
    SubProgram variant;
};

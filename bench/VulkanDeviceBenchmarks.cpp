// Draw calls of one scene on the Vulkan device (lavapipe, presenting to a 64x64 window of an X
// server of the benchmark's own) against the OpenGL device (llvmpipe, an offscreen context), and
// the Vulkan device in threading mode 4 (the draws split over graphics jobs, submitted and
// presented by the submission thread) against mode 0. Each frame clears the back buffer and draws
// 1,000 small quads from one vertex buffer, each placed by its own world matrix (the built-in
// constant every draw writes), then presents; frames are not waited for one by one. Reported:
// frames per second, draws per second and the recording thread's CPU time per draw.
#include "bench/ThreadCpuClock.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKProgramBlobSupport.h"
#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKWindowTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Testing/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <vector>

namespace
{
// Two benchmark entry points each build a device, a program, a vertex buffer and a vertex
// declaration, then pass them in a SceneDraws to the shared RunFrames loop. RunFrames records a
// frame either by calling DrawRange itself or by handing ShareJob objects to the device, whose
// DrawShare callback ends in the same DrawRange, so the draw code is identical in both cases. The
// device is registered globally before its resources are created, and it is unregistered and
// deleted only after they are released. The Vulkan window outlives the runs, while the device and
// context are rebuilt for each one.
constexpr int kDrawsPerFrame = 1000;
constexpr int kJobsPerFrame = 8;

// The unit square, 32 bytes a vertex (position, normal, texture coordinate), drawn as a strip.
const float kSquare[4][8] = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}};

// All three channels come from stream 0: the position takes bytes 0 to 11, the normal 12 to 23 and
// the texture coordinate 24 to 31. The offsets have to match kSquare and the stride of 32 given to
// the buffer and the stream.
VertexChannelLayout SquareLayout()
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kVertexFormatFloat, 2};
    return layout;
}

// Draw i of a frame: a 0.05-wide square on a 40 x 25 grid over the target.
Matrix4x4f PlacementOf(int draw)
{
    Matrix4x4f world;
    world.SetIdentity();
    // The squares are 0.04 wide on a column step of 0.05 and a row step of 0.08, so neighbours
    // don't touch. Forty columns and 25 rows each span the 2 units from -1 to 1. Elements 12 and
    // 13 hold the translation: draw 41 is column 1, row 1 and lands at (-0.95, -0.92).
    world.m_Data[0] = world.m_Data[5] = 0.04f;
    world.m_Data[12] = -1.0f + 0.05f * float(draw % 40);
    world.m_Data[13] = -1.0f + 0.08f * float(draw / 40);
    return world;
}

// What one frame's draws need on any device.
struct SceneDraws
{
    GpuProgram* program;
    const GpuProgramParameters* parameters;
    GfxBuffer* vertices;
    VertexDeclaration* declaration;
    // The OpenGL program is set as the fragment stage's, the Vulkan one (all stages) as the first.
    int stage;
};

// The call takes one array entry per shader stage, so the program and its parameter record go in
// at scene.stage and the other entries stay null. The cast requires the device to be a
// GfxBackendDevice.
void SetProgram(GfxDevice& device, const SceneDraws& scene)
{
    GpuProgram* programs[kShaderStageEntryCount] = {};
    const GpuProgramParameters* records[kShaderStageEntryCount] = {};
    const uint8_t* values[kShaderStageEntryCount] = {};
    programs[scene.stage] = scene.program;
    records[scene.stage] = scene.parameters;
    static_cast<GfxBackendDevice&>(device).SetShadersThreadable(programs, records, values);
}

// Draws the half-open range from first up to but not including end. The program is set once per
// call, not per draw, so each job sets it on the device it was handed before drawing its share.
void DrawRange(GfxDevice& device, const SceneDraws& scene, int first, int end)
{
    const VertexStreamSource stream = {scene.vertices, 32};
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 4;
    range.instanceCount = 1;
    SetProgram(device, scene);
    for (int draw = first; draw < end; ++draw)
    {
        // The matrix has to be set before the draw it places; it is the only state that changes
        // between draws.
        device.SetWorldMatrix(PlacementOf(draw));
        device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, scene.declaration, 0xFF);
    }
}

// A graphics job drawing its share of the frame's squares through the device it is handed.
struct ShareJob : GfxRenderJob
{
    // The job keeps only a pointer to the scene, so the SceneDraws must outlive the job. RunFrames
    // ensures this by releasing its jobs before it returns to the caller that owns the scene.
    ShareJob(const SceneDraws* draws, int from, int to) : GfxRenderJob(kMemGfxDevice), scene(draws), first(from), end(to) {}
    const SceneDraws* scene;
    int first;
    int end;
};

void DrawShare(GfxRenderJob* job, GfxRenderJobData*)
{
    // The cast relies on RunFrames putting nothing but ShareJob objects in the list. Drawing goes
    // through job->device, not through the device that RunFrames was given.
    const ShareJob& share = *static_cast<ShareJob*>(job);
    DrawRange(*job->device, *share.scene, share.first, share.end);
}

void RunFrames(benchmark::State& state, GfxDevice& device, const SceneDraws& scene, bool jobs)
{
    // The jobs are allocated once, outside the timed loop, and reused for each frame. Multiplying
    // before dividing keeps the shares contiguous: job 3 draws 375 to 499 and job 4 starts at 500.
    std::vector<GfxRenderJob*> shares;
    if (jobs)
        for (int j = 0; j < kJobsPerFrame; ++j)
            shares.push_back(KAVRI_NEW(ShareJob, kMemGfxDevice)(&scene, j * kDrawsPerFrame / kJobsPerFrame,
                (j + 1) * kDrawsPerFrame / kJobsPerFrame));
    const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    RenderTargetSetup back = {};
    back.color[0] = device.GetBackBufferColorSurface().object;
    back.depth = device.GetBackBufferDepthSurface().object;
    back.colorCount = 1;
    back.cubemapFace = -1;
    double cpu = 0.0;
    for (auto _ : state)
    {
        // The thread clock covers everything from BeginFrame to PresentFrame, so the cost of the
        // clear and the present is spread over the draws. Work done on other threads is not
        // counted here.
        const double start = ThreadCpuSeconds();
        device.BeginFrame();
        device.SetRenderTargets(back);
        device.SetViewport(RectInt{0, 0, 64, 64});
        device.Clear(kGfxClearAll, grey, 1.0f, 0);
        if (jobs)
            device.ExecuteRenderJobs(int32_t(shares.size()), &DrawShare, shares.data(), nullptr, JobFence());
        else
            DrawRange(device, scene, 0, kDrawsPerFrame);
        device.EndFrame();
        device.PresentFrame();
        cpu += ThreadCpuSeconds() - start;
    }
    // This comes after the timed loop, so the final wait is not part of the measured time, and
    // before the jobs are released.
    device.FinishRendering();
    for (GfxRenderJob* share : shares)
        share->Release();
    const double draws = double(state.iterations()) * kDrawsPerFrame;
    state.SetItemsProcessed(int64_t(draws));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Converts seconds to nanoseconds per draw: 2 s of CPU time over 1,000 frames is 1,000,000
    // draws, or 2,000 ns each. The test avoids dividing by zero when no iteration ran.
    state.counters["mainThreadNsPerDraw"] = draws > 0 ? cpu * 1e9 / draws : 0.0;
}

// The X server and window stay for the whole run; the server is stopped at exit.
VulkanTestWindow& BenchmarkWindow()
{
    // Constructed on the first call only, so a window that failed to open is not retried and later
    // runs report the same problem.
    static VulkanTestWindow window("Vulkan draw benchmark", 64, 64);
    return window;
}

void VulkanDraws(benchmark::State& state, int32_t mode)
{
    // A driver chosen by the user is kept. Otherwise the manifest is picked by pointer size,
    // because a process can only load a driver of its own bitness. This must happen before the
    // Vulkan context is created.
    if (std::getenv("VK_DRIVER_FILES") == nullptr)
        setenv("VK_DRIVER_FILES",
            sizeof(void*) == 4 ? "/usr/share/vulkan/icd.d/lvp_icd.i686.json" : "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    VulkanTestWindow& window = BenchmarkWindow();
    if (!window.Problem().empty())
    {
        state.SkipWithError(window.Problem().c_str());
        return;
    }
    // Remembers whether this run started the job system, so that the teardown at the end leaves
    // one that was already running alone.
    const bool ownJobSystem = mode == kGfxThreadingModeNativeJobs && !HasJobQueue();
    if (ownJobSystem)
        InitializeJobSystem();
    // The threading mode is global, so it is saved here and put back afterwards. It is set before
    // the device is created.
    const int32_t savedMode = GetGfxThreadingMode();
    SetGfxThreadingMode(mode);
    VulkanGfxDevice* device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
    if (device == nullptr)
    {
        SetGfxThreadingMode(savedMode);
        state.SkipWithError("no Vulkan device");
        return;
    }
    SetGfxDevice(device);
    SetBackendGfxDevice(device);
    int32_t unused[3] = {};
    if (InitializeOrResetSwapChain(window.Handle(), 0, 0, 64, 64, 0, 0, 0, 0, &unused[0], &unused[1], &unused[2]))
    {
        GpuProgramCreationData data;
        data.parameters.GetConstantBuffers().emplace_back();
        GpuProgramParameters::ConstantBuffer& block = data.parameters.GetConstantBuffers()[0];
        block.nameId = PropertyNameToID("PerDraw");
        // The block has room for more than the one parameter declared below: a 4x4 float matrix
        // takes 64 of its 96 bytes.
        block.size = 96;
        block.bindIndex = int32_t(MakeBindingWord(0, 0, 1));
        data.parameters.AddMatrixParam("kavri_ObjectToWorld", 0, 0, kShaderValueFloat, 4, 4, 0, -1, nullptr);
        data.channelTargets[kShaderChannelVertex] = 0;
        data.channelTargets[kShaderChannelNormal] = 1;
        data.channelTargets[kShaderChannelTexCoord0] = 2;
        GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
            BuildVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Variant_frag_plain"}}), data);
        GfxBufferDesc desc = {};
        desc.size = sizeof(kSquare);
        desc.target = kVKBufferVertex;
        desc.stride = 32;
        GfxBuffer* vertices = device->CreateBuffer(desc, kSquare, 0);
        const VertexChannelLayout layout = SquareLayout();
        // The scene points into data, which therefore has to stay alive until RunFrames returns.
        const SceneDraws scene = {program, &data.parameters, vertices, device->GetVertexDeclaration(&layout), 0};
        if (program != nullptr && program->IsSupported() && vertices != nullptr && scene.declaration != nullptr)
            RunFrames(state, *device, scene, mode == kGfxThreadingModeNativeJobs);
        else
            state.SkipWithError("no program, buffer or declaration");
        device->DeleteBuffer(vertices);
        device->DestroyGpuProgram(program);
        ReleaseVulkanSwapChain();
    }
    else
    {
        state.SkipWithError("no swap chain");
    }
    // The global pointers are cleared first so that they never refer to a deleted device; the
    // device then goes before the context.
    SetBackendGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
    DestroyVulkanContext();
    SetGfxThreadingMode(savedMode);
    if (ownJobSystem)
    {
        StopJobSystemWorkers();
        DestroyJobSystem();
    }
}

// One string holds both stages, separated by the VERTEX and FRAGMENT defines. The four array
// entries are the matrix columns, and the last is added unscaled, which treats the position's w as
// 1. For draw 0 the corner (1, 1) becomes 0.04 - 1 = -0.96 on both axes. The squares come out
// black on the grey clear.
const char* const kSquareSource =
    "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "void main() { gl_Position = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * "
    "in_POSITION0.y + hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3]; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 150\nout vec4 o;\nvoid main() { o = vec4(0.0, 0.0, 0.0, 1.0); }\n#endif\n";
}

static void BM_VulkanDeviceDraws(benchmark::State& state)
{
    VulkanDraws(state, int32_t(state.range(0)));
}
// Rates use wall-clock time because mode 4 moves work to other threads, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_VulkanDeviceDraws)
    ->Arg(kGfxThreadingModeDirect)
    ->Arg(kGfxThreadingModeNativeJobs)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_OpenGLDeviceDraws(benchmark::State& state)
{
    // Declared first, so the context exists before the device is created and is destroyed after
    // the device is deleted.
    GLTestContext context;
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SetGfxDevice(device);
    SetBackendGfxDevice(device);
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = device->CreateGLSLProgram(kSquareSource, info);
    GfxBufferDesc desc = {};
    desc.size = sizeof(kSquare);
    desc.target = kGLBufferFlagVertex;
    desc.stride = 32;
    GfxBuffer* vertices = device->CreateBuffer(desc, kSquare, 0);
    const VertexChannelLayout layout = SquareLayout();
    // The parameter record comes from the program itself here, whereas the Vulkan path fills one
    // in by hand.
    const SceneDraws scene = {program, &program->GetParameters(), vertices, device->GetVertexDeclaration(&layout), 1};
    if (program->IsSupported() && vertices != nullptr && scene.declaration != nullptr)
        RunFrames(state, *device, scene, false);
    else
        state.SkipWithError("no program, buffer or declaration");
    device->DeleteBuffer(vertices);
    device->DestroyGpuProgram(program);
    SetBackendGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
}
BENCHMARK(BM_OpenGLDeviceDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole frames: a scene of N lit mesh renderers (cubes under sixteen materials over the lit and the
// shadowed lit shader, one directional light and eight point lights, the directional light's
// shadows on or off), each frame the renderers' update, the table's rebuild and the frame loop over
// every camera (the offscreen cameras, then the screen ones) rendering the camera into its 64 x 64
// target. Through the recording device with its log off (every call a fixed small cost) with
// N = 1,000 and 10,000 on 1 and 4 job workers; through OpenGL core on llvmpipe and Vulkan on
// lavapipe with N = 1,000, the target read back at the end of each frame so that the frame's GPU
// work is in its time. Reported per frame: wall time, the main thread's CPU time ("main_cpu_ms") and
// the whole process's ("process_cpu_ms": job workers and the driver's threads too). On Vulkan the
// frame path submits its draws in parts as they are recorded (inside passes, or at pass boundaries);
// the one-submission frame is its baseline.
// The real devices skip when the machine has no window system or no Vulkan device.
#include "bench/ThreadCpuClock.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Shadows/ShadowedSceneTestSupport.h"
#include "bench/MemoryGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace
{
constexpr int32_t kMaterialCount = 16;
constexpr int32_t kPointLightCount = 8;
// The block of cubes: kColumns x kRows per layer, layers going away from the camera.
constexpr int32_t kColumns = 25;
constexpr int32_t kRows = 20;
constexpr float kSpacing = 1.6f;

// The recording device as a device fixture: buffers of plain memory, nothing logged.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { device = &m_Device; }
    void TearDown() override
    {
        m_Device.RestoreCaps();
        device = nullptr;
    }
    void InstallAsCurrentDevice()
    {
        // Every target format renders and shadow maps are sampled, as on the real devices the scene is drawn on.
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.clearHonorsViewport = true;
        caps.hasNativeDepthTexture = true;
        caps.hasNativeShadowMap = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
        SetThreadGfxDevice(device);
        SetBackendGfxDevice(device);
    }
    RecordingGfxDevice* device = nullptr;

public:
    // Draws since the last frame began: the scene's objects and passes all reach the device.
    int64_t TakeDraws() { return std::exchange(m_Device.draws, 0); }

private:
    class CountingDevice : public MemoryDevice
    {
    public:
        void DrawBuffers(GfxBuffer*, int32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, uint32_t) override
        {
            ++draws;
        }
        int64_t draws = 0;
    };
    CountingDevice m_Device;
};

// How the Vulkan device submits a frame's draws (the player's frame keeps the device's own); all
// zero: one submission at read-back.
struct VulkanSubmissions
{
    // The frame's first command buffer's draws when passes are split (SetDrawsPerSubmission).
    uint32_t drawsPerSubmission = 0;
    // The draws a command buffer holds before a pass boundary submits it (SetDrawsBeforePassEndSubmission).
    uint32_t drawsBeforePassEnd = 0;
};

template <class DeviceTest>
class FrameScene : public shadowed_scene::ShadowedSceneOn<forward_scene::ForwardSceneOn<DeviceTest>>
{
    using Base = shadowed_scene::ShadowedSceneOn<forward_scene::ForwardSceneOn<DeviceTest>>;

public:
    static constexpr bool kReadsBack = !std::is_same_v<DeviceTest, RecordingDeviceTest>;

    void TestBody() override {}
    using Base::SetUp;
    using Base::TearDown;

    // False (with the reason) when the device or the scene could not be made.
    // submissions: null for the device's own.
    bool Build(int32_t count, bool shadows, int32_t workers, const VulkanSubmissions* submissions, std::string& reason)
    {
        if (this->device == nullptr || ::testing::Test::IsSkipped())
        {
            reason = kReadsBack ? "no device on this machine" : "no recording device";
            return false;
        }
        if (::testing::Test::HasFatalFailure())
        {
            reason = "the scene's set-up failed";
            return false;
        }
        // The fixture's queue has two workers; the frame runs on the asked number.
        DestroyJobQueue();
        CreateJobQueue("Bench Frame", "Bench Frame Worker", workers);

        this->quality.SetPixelLightCount(4);
        this->quality.SetShadows(shadows ? 2 : 0);
        this->quality.SetShadowDistance(60.0f);
        this->quality.SetShadowCascades(1);
        for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
            this->graphics.GetTierSettings(tier).useCascadedShadowMaps = false;
        this->lightColor = ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f);

        Shader* lit = this->shader;
        Shader* shadowed = this->shadowedShader;
        Material* materials[kMaterialCount];
        for (int32_t m = 0; m < kMaterialCount; ++m)
        {
            const float t = float(m) / float(kMaterialCount);
            materials[m] = this->MakeMaterial(ColorRGBAf(0.3f + 0.6f * t, 0.9f - 0.5f * t, 0.4f + 0.3f * float(m % 3) / 2.0f, 1.0f),
                m % 2 == 0 ? shadowed : lit);
        }
        const int32_t layers = (count + kColumns * kRows - 1) / (kColumns * kRows);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t column = i % kColumns, row = (i / kColumns) % kRows, layer = i / (kColumns * kRows);
            const Vector3f at((float(column) - 0.5f * float(kColumns - 1)) * kSpacing, (float(row) - 0.5f * float(kRows - 1)) * kSpacing,
                float(layer) * kSpacing);
            this->AddCube(at, float((i * 37) % 90), materials[(i * 7 + layer) % kMaterialCount]);
        }
        this->camera->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0.0f, 0.0f, -36.0f), Quaternionf(0, 0, 0, 1));
        this->camera->SetFarClipPlane(200.0f);

        ShadowSettings settings;
        settings.Reset();
        settings.m_Type = shadows ? 2 : 0;
        settings.m_Strength = 1.0f;
        settings.m_Bias = 0.05f;
        settings.m_NormalBias = 0.4f;
        settings.m_NearPlane = 0.2f;
        settings.m_Resolution = -1;
        this->AddDirectionalLight(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f) * AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.6f), &settings);
        const float depth = float(layers) * kSpacing;
        for (int32_t l = 0; l < kPointLightCount; ++l)
        {
            const Vector3f at(float(l % 4) * 10.0f - 15.0f, l < 4 ? -6.0f : 6.0f, depth * (0.25f + 0.5f * float(l % 2)) - 2.0f);
            SharedLightData& point = this->lights.Add(kLightPoint, at, 9.0f);
            point.m_Color = ColorRGBAf(0.2f + 0.1f * float(l), 0.5f, 1.0f - 0.1f * float(l), 1.0f);
            point.m_Intensity = 1.0f;
            this->lights.GetLight(this->lights.GetCount() - 1).RefreshDerivedData();
        }
        if constexpr (std::is_same_v<DeviceTest, LavapipeProgramTest>)
            if (submissions != nullptr)
            {
                this->device->SetDrawsPerSubmission(submissions->drawsPerSubmission);
                this->device->SetDrawsBeforePassEndSubmission(submissions->drawsBeforePassEnd);
            }
        // The first frame makes what later frames reuse (programs, pipelines, maps).
        Frame();
        if (::testing::Test::HasFailure())
        {
            reason = "the first frame failed";
            return false;
        }
        return true;
    }

    // One frame of the frame loop; real devices read the target back, which waits for its draws.
    void Frame()
    {
        this->m_Registry.UpdateAllRenderers(this->m_Table.table);
        this->m_Table.table.ApplyPendingChangesAndRebuild();
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderScreenCameras(0, nullptr);
        if constexpr (kReadsBack)
            this->ReadTarget();
        // The test fixtures' render log grows with every camera render.
        CameraRenderLog().clear();
    }
};

template <class DeviceTest>
void RunFrames(benchmark::State& state, int32_t count, bool shadows, int32_t workers, const VulkanSubmissions* submissions = nullptr)
{
    std::unique_ptr<FrameScene<DeviceTest>> scene = std::make_unique<FrameScene<DeviceTest>>();
    scene->SetUp();
    std::string reason;
    if (!scene->Build(count, shadows, workers, submissions, reason))
    {
        state.SkipWithError(reason.c_str());
        scene->TearDown();
        return;
    }
    double cpu = 0.0;
    double processCpu = 0.0;
    if constexpr (!FrameScene<DeviceTest>::kReadsBack)
        scene->TakeDraws();
    const uint32_t splitsBefore = GetVulkanGfxDevice() != nullptr ? GetVulkanGfxDevice()->GetEarlySubmissionCount() : 0;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        const double processStart = ProcessCpuSeconds();
        scene->Frame();
        cpu += ThreadCpuSeconds() - start;
        processCpu += ProcessCpuSeconds() - processStart;
    }
    state.counters["main_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpu * 1000.0 / double(state.iterations()));
    if constexpr (!FrameScene<DeviceTest>::kReadsBack)
        state.counters["draws"] = benchmark::Counter(double(scene->TakeDraws()) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * count);
    if constexpr (std::is_same_v<DeviceTest, LavapipeProgramTest>)
        if (GetVulkanGfxDevice() != nullptr)
            state.counters["early_submissions"] =
                benchmark::Counter(double(GetVulkanGfxDevice()->GetEarlySubmissionCount() - splitsBefore) / double(state.iterations()));
    scene->TearDown();
}

// Arguments: renderers, shadows (0 or 1), job workers.
void BM_Frame_Recording(benchmark::State& state)
{
    RunFrames<RecordingDeviceTest>(state, int32_t(state.range(0)), state.range(1) != 0, int32_t(state.range(2)));
}
BENCHMARK(BM_Frame_Recording)
    ->ArgNames({"renderers", "shadows", "workers"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Frame_OpenGLLlvmpipe(benchmark::State& state)
{
    RunFrames<LlvmpipeProgramTest>(state, 1000, state.range(0) != 0, int32_t(state.range(1)));
}
BENCHMARK(BM_Frame_OpenGLLlvmpipe)->ArgNames({"shadows", "workers"})->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's Vulkan frame: a submission at a pass boundary after enough draws (with shadows, the
// shadow map's pass), the rest at read-back.
void BM_Frame_VulkanLavapipe(benchmark::State& state)
{
    RunFrames<LavapipeProgramTest>(state, 1000, state.range(0) != 0, int32_t(state.range(1)));
}
BENCHMARK(BM_Frame_VulkanLavapipe)->ArgNames({"shadows", "workers"})->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The device's split submission, which the player leaves off: the first 200 draws go early and
// then command buffers of twice as many each, so that lavapipe's queue thread works on the frame
// while the engine records the rest ("early_submissions" per frame). Kept beside the player's
// frame to show whether turning it on would pay.
constexpr uint32_t kVulkanDrawsPerSubmission = 200;

void BM_Frame_VulkanLavapipeSplitSubmissions(benchmark::State& state)
{
    const VulkanSubmissions submissions{kVulkanDrawsPerSubmission, 0};
    RunFrames<LavapipeProgramTest>(state, 1000, state.range(0) != 0, int32_t(state.range(1)), &submissions);
}
BENCHMARK(BM_Frame_VulkanLavapipeSplitSubmissions)
    ->ArgNames({"shadows", "workers"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The frame's draws in one submission at read-back, pass boundaries submitting nothing: the
// baseline of the player's frame.
void BM_Frame_VulkanLavapipeOneSubmission(benchmark::State& state)
{
    const VulkanSubmissions submissions{0, 0};
    RunFrames<LavapipeProgramTest>(state, 1000, state.range(0) != 0, int32_t(state.range(1)), &submissions);
}
BENCHMARK(BM_Frame_VulkanLavapipeOneSubmission)
    ->ArgNames({"shadows", "workers"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}

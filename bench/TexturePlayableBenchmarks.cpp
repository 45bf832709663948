// The texture mixer playable on the OpenGL core device (llvmpipe): one mix of two 256 x 256 inputs
// through the writer's "Hidden/Compositing" (the mixer's process: its target from the pool, the
// clear, the projection, the material's four values and the blit) against one BlitMaterialPass of
// the same material with the same textures and values, each iteration waiting for the device to
// finish, in the same run.
#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/TextureMixerPlayable.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>

namespace
{
constexpr int32_t kMixSize = 256;

// An input whose texture is drawn once, when the world is made: the run measures the mix alone.
class StillTexturePlayable : public TexturePlayable
{
public:
    void Fill(const float color[4])
    {
        RenderTexture* texture = GetOrCreateRenderTexture(kMixSize, kMixSize);
        if (texture == nullptr)
            return;
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        GetGfxDevice()->Clear(kGfxClearAll, color, 1.0f, 0);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
};

// The device installed, the compositing shader in a script mapper of its own, the pool, and a
// mixer fed by two still inputs at weights 0.5 and 0.25.
class MixWorld
{
public:
    MixWorld()
    {
        m_SavedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
        if (!m_Context.HasWindow())
            return;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
        if (m_Device == nullptr)
            return;
        SetGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
        EnsureEngineClassesNumbered();
        CreateRenderSurfaceOwnerMap();
        m_Shaders.Install();
        m_Shaders.Add(MakeCompositingShaderData());
        InstallRenderTexturePoolProvider();
        CreateTempBufferManager();
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager()->CreateGraph();
        PlayableGraph& graph = *m_Graph.Resolve();
        m_Device->BeginFrame();
        m_Mixer = ::NewPlayable<TextureMixerPlayable>();
        graph.AddPlayable(*m_Mixer);
        m_Mixer->SetInputCount(2);
        const float colors[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        const float weights[2] = {0.5f, 0.25f};
        for (int i = 0; i < 2; ++i)
        {
            m_Inputs[i] = ::NewPlayable<StillTexturePlayable>();
            graph.AddPlayable(*m_Inputs[i]);
            m_Inputs[i]->Fill(colors[i]);
            PlayableConnections::Connect(m_Inputs[i], -1, m_Mixer, i);
            m_Mixer->SetInputWeight(i, weights[i]);
        }
        m_Target = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        m_Target->SetWidth(kMixSize);
        m_Target->SetHeight(kMixSize);
        m_Target->SetColorFormat(0);
        m_Target->SetDepthFormat(0);
        m_Ready = m_Target->Create() && TextureMixerPlayable::GetSharedMaterial() != nullptr;
    }
    ~MixWorld()
    {
        if (m_Device != nullptr)
        {
            m_Device->FinishRendering();
            if (m_Target != nullptr)
                DeleteObject(m_Target);
            GetDirectorManager()->DestroyGraph(m_Graph);
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            CreateDirectorManager();
            TextureMixerPlayable::Shutdown();
            GetTempBufferManager().DestroyAll();
            DestroyTempBufferManager();
            RemoveRenderTexturePoolProvider();
            m_Shaders.Restore();
            m_Device->EndFrame();
            DestroyRenderSurfaceOwnerMap();
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            KAVRI_DELETE(m_Device, kMemGfxDevice);
        }
        GetGraphicsCaps() = *m_SavedCaps;
    }

    bool Ready() const { return m_Ready; }
    void Mix()
    {
        const PlayableFrameInfo frame = MakeFrameInfo(1, 0.0, 0, 0, kEvaluationUpdate, 0);
        m_Mixer->ProcessFrame(0, frame, 0);
    }
    // The mixer's own material holding the same textures and values, for the blit alone.
    void PrepareBlit()
    {
        Material* material = TextureMixerPlayable::GetSharedMaterial();
        material->SetTexture(FastPropertyName("_MainTex").index, m_Inputs[0]->GetTexture());
        material->SetTexture(FastPropertyName("_SecondTex").index, m_Inputs[1]->GetTexture());
        material->SetFloat(FastPropertyName("_AlphaParam").index, 0.5f);
        material->SetFloat(FastPropertyName("_SecondAlphaParam").index, 0.25f);
    }
    void BlitOnce()
    {
        BlitMaterialPass(m_Inputs[0]->GetTexture(), m_Target, 0, TextureMixerPlayable::GetSharedMaterial(), 0, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f));
    }
    void Finish() { m_Device->FinishRendering(); }

private:
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
    GLTestContext m_Context{kMixSize, kMixSize};
    GfxDeviceGLES* m_Device = nullptr;
    TestScriptMapper m_Shaders;
    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    TextureMixerPlayable* m_Mixer = nullptr;
    StillTexturePlayable* m_Inputs[2] = {};
    RenderTexture* m_Target = nullptr;
    bool m_Ready = false;
};

void BM_TextureMixerTwoInputs256(benchmark::State& state)
{
    MixWorld world;
    if (!world.Ready())
    {
        state.SkipWithError("no OpenGL core device with the compositing shader here");
        return;
    }
    world.Mix();
    world.Finish();
    for (auto _ : state)
    {
        world.Mix();
        world.Finish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextureMixerTwoInputs256)->Unit(benchmark::kMicrosecond);

// The baseline: one BlitMaterialPass of the mixer's material, its textures and values set once.
void BM_TextureMixerBlitMaterialPassBaseline(benchmark::State& state)
{
    MixWorld world;
    if (!world.Ready())
    {
        state.SkipWithError("no OpenGL core device with the compositing shader here");
        return;
    }
    world.PrepareBlit();
    world.BlitOnce();
    world.Finish();
    for (auto _ : state)
    {
        world.BlitOnce();
        world.Finish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextureMixerBlitMaterialPassBaseline)->Unit(benchmark::kMicrosecond);
}

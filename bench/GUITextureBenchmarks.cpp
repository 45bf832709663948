// GUI texture drawing on the recording device (its log and chunk copies off): DrawGUITexture of a
// 64-texel texture nine-sliced into 200 x 100 with 8-pixel borders at border scale 2 (16 vertices,
// 54 indices, the shared GUI material's pass), against one plain immediate-mode quad of four
// coloured, textured vertices per call, in the same run.
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <benchmark/benchmark.h>

namespace
{
// The two GUI shaders as test shaders in a shader name map of the bench's own, and the texture.
struct GUIBench
{
    GUIBench()
    {
        StaticVertexFormat::InitializeAll();
        scope.Device().logCalls = false;
        scope.Device().GetRecordingGeometryBuffer().keepReleased = false;
        scope.Device().GetRecordingGeometryBuffer().logCalls = false;
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        scope.Own(mapper);
        previousMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        mapper->AddShader(*scope.MakeShader("Hidden/Internal-GUITexture", recipe));
        mapper->AddShader(*scope.MakeShader("Hidden/Internal-GUIRoundedRect", recipe));
        texture = scope.Own(KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault));
        Object::AssignInstanceID(texture);
        texture->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2);
    }
    ~GUIBench()
    {
        for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
            if (material != nullptr)
                scope.Own(material);
        ForgetGUIMaterials();
        SetManagerByIndex(kManagerScriptMapper, previousMapper);
    }

    TestShaders scope;
    ScriptMapper* mapper = nullptr;
    GameManager* previousMapper = nullptr;
    Texture2D* texture = nullptr;
};

void BM_GUITextureNineSlice(benchmark::State& state)
{
    GUIBench bench;
    const Rectf rect(0, 0, 200, 100);
    for (auto _ : state)
    {
        DrawGUITexture(rect, bench.texture, 8, 8, 8, 8, 2.0f, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
        bench.scope.Device().ClearLog();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GUITextureNineSlice);

// The same draw at a new position every call, as a list of buttons draws: the vertices kept from the
// last draw never answer, so every draw builds its grid.
void BM_GUITextureNineSliceMovingRect(benchmark::State& state)
{
    GUIBench bench;
    int step = 0;
    for (auto _ : state)
    {
        const Rectf rect(static_cast<float>(step & 63), static_cast<float>((step >> 6) & 7) * 24.0f, 200, 100);
        DrawGUITexture(rect, bench.texture, 8, 8, 8, 8, 2.0f, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
        bench.scope.Device().ClearLog();
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GUITextureNineSliceMovingRect);

void BM_ImmediateModeQuad(benchmark::State& state)
{
    GUIBench bench;
    RecordingGfxDevice& device = bench.scope.Device();
    device.shaderActive = true;
    const float corners[4][2] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveQuads, -1);
        for (const auto& corner : corners)
        {
            device.ImmediateColor(1, 1, 1, 1);
            device.ImmediateTexCoordAll(corner[0] / 200.0f, corner[1] / 100.0f, 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
        device.ClearLog();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImmediateModeQuad);
}

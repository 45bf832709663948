// The immediate-mode GUI against its baselines, in the same run, on the recording device (its log
// and chunk copies off):
// - one frame of 200 buttons (a layout pass and a repaint, through the native button with its
//   control ids, state choice, nine-sliced background and cached text over the bitmap font)
//   against the same 200 DrawGUITexture calls and 200 cached text draws issued directly
//   (target at most 1.5 x);
// - GetControlID for 1,000 controls in a container's second pass against a std::vector append and
//   index of the same count (target at most 1.5 x).
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Objects/TextRenderingModuleInterface.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture2D.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kButtons = 200;
constexpr int kControls = 1000;

// The GUI shaders and a font material as test shaders, a 16-texel background, the bitmap font.
struct IMGUIBench
{
    // Replaces the script mapper and the GUI materials for the lifetime of the object, so two of
    // these must not overlap other than strictly nested.
    IMGUIBench()
    {
        StaticVertexFormat::InitializeAll();
        scope.Device().logCalls = false;
        scope.Device().GetRecordingGeometryBuffer().keepReleased = false;
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        scope.Own(mapper);
        // Saved before the slot is overwritten, as the destructor has to put it back.
        previousMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        // The GUI shaders are registered under their internal names in the mapper that has just
        // been installed, ahead of any drawing.
        mapper->AddShader(*scope.MakeShader("Hidden/Internal-GUITexture", recipe));
        mapper->AddShader(*scope.MakeShader("Hidden/Internal-GUIRoundedRect", recipe));
        background = scope.Own(KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault));
        // The style refers to its background by instance ID, so the texture needs one before the
        // style is filled in.
        Object::AssignInstanceID(background);
        background->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2);
        InitializeTextRenderingModule();
        font = MakeTestBitmapFont();
        fontMaterial = scope.MakeMaterial(scope.MakeShader("Bench/Font", recipe), "Font Material");
        font->m_DefaultMaterial = PPtr<Material>(fontMaterial->GetInstanceID());
        style.m_Normal.m_Background = background->GetInstanceID();
        style.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
        // The same 2-texel border that the direct draws pass to DrawGUITexture, so both sides cut
        // the background into the same nine slices.
        style.m_Border = RectOffset{2, 2, 2, 2};
        style.m_Padding = RectOffset{4, 4, 2, 2};
        style.m_Alignment = 4;
        style.m_Font = font->GetInstanceID();
        for (int i = 0; i < kButtons; ++i)
        {
            // Ten buttons to a row, in cells of 60 x 24 with a gap of 4 between neighbours. The
            // integer division picks the row: button 37 is in column 7 of row 3, at (420, 72).
            rects.push_back(Rectf(float(i % 10) * 60.0f, float(i / 10) * 24.0f, 56.0f, 20.0f));
            contents.emplace_back();
            SetGUIContent(contents.back(), ("Button " + std::to_string(i)).c_str(), nullptr, 0);
        }
    }
    ~IMGUIBench()
    {
        // The GUI materials are handed to the scope while the getters can still return them; after
        // ForgetGUIMaterials they could no longer be reached from here. Either may be null if
        // nothing drew with it.
        for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
            if (material != nullptr)
                scope.Own(material);
        ForgetGUIMaterials();
        DeleteObject(font);
        CleanupTextRenderingModule();
        // The slot is restored in the destructor body, before the members go, so it never points
        // at the mapper once the scope that owns it is destroyed.
        SetManagerByIndex(kManagerScriptMapper, previousMapper);
    }

    // Declared first and so destroyed last, after the style and contents that were set up from its
    // objects.
    TestShaders scope;
    ScriptMapper* mapper = nullptr;
    GameManager* previousMapper = nullptr;
    Texture2D* background = nullptr;
    Font* font = nullptr;
    Material* fontMaterial = nullptr;
    GUIStyle style;
    std::vector<Rectf> rects;
    std::vector<GUIContent> contents;
};

void BM_IMGUI_ButtonFrame(benchmark::State& state)
{
    IMGUIBench bench;
    GUIState gui(0);
    ObjectGUIState container;
    for (auto _ : state)
    {
        // One frame is two passes over the same container. Layout has to come first, because the
        // repaint asks for the same controls in the same order.
        for (int32_t type : {int32_t(kLayout), int32_t(kRepaint)})
        {
            gui.event->type = type;
            // Outside all button rectangles, which start at (0, 0), so no button is under the
            // mouse.
            gui.event->mousePosition = Vector2f(-100, -100);
            gui.BeginOnGUI(container);
            gui.clip.BeginOnGUI(*gui.event);
            for (int i = 0; i < kButtons; ++i)
                benchmark::DoNotOptimize(DoButton(gui, bench.rects[size_t(i)], bench.contents[size_t(i)], bench.style));
            // Closed in the reverse order of opening: the clip state inside the container's pass.
            gui.clip.EndOnGUI(*gui.event);
            gui.EndOnGUI();
        }
    }
    // A button counts once per frame although it is processed in two passes, which matches the
    // direct draws, where each button is drawn once.
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_IMGUI_ButtonFrame);

// The same background and text draws without the GUI: the nine-slice and the cached text mesh
// drawn with the font material's pass at the text's place.
void BM_IMGUI_DirectDraws(benchmark::State& state)
{
    IMGUIBench bench;
    TextRenderingModuleInterface* text = GetTextRenderingModule();
    const ColorRGBA32 white(255, 255, 255, 255);
    for (auto _ : state)
    {
        for (int i = 0; i < kButtons; ++i)
        {
            const Rectf& r = bench.rects[size_t(i)];
            DrawGUITexture(r, bench.background, 2, 2, 2, 2, 1.0f, white, nullptr, -1);
            TextLayoutRequest request;
            request.text = bench.contents[size_t(i)].text.GetText();
            request.length = bench.contents[size_t(i)].text.GetLength();
            request.font = bench.font;
            // The same value as the style's m_Alignment, so both benchmarks anchor their text
            // alike.
            request.anchor = 4;
            request.alignment = 3;
            request.tabSize = 16.0f;
            request.pixelCorrect = true;
            CachedTextMesh* entry = text->GetCachedTextMesh(request);
            Mesh* mesh = text->GetTextMeshMesh(*entry);
            Matrix4x4f at;
            // The text hangs from the middle of the button's width, 2 below its top edge: for
            // button 37 that is (420 + 28, 72 + 2) = (448, 74).
            at.SetTranslate(Vector3f(r.x + r.width * 0.5f, r.y + 2.0f, 0.0f));
            const int32_t channels = bench.fontMaterial->SetPass(0, &GetDefaultPassContext(), 0, true);
            // A result of -1 from SetPass means there is nothing to draw with, and the mesh may be
            // null; either case skips the draw.
            if (channels != -1 && mesh != nullptr)
                DrawMeshWithMatrix(uint32_t(channels), *mesh, -1, at, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_IMGUI_DirectDraws);

void BM_IMGUI_GetControlID(benchmark::State& state)
{
    GUIState gui(0);
    ObjectGUIState container;
    // An untimed layout pass first requests all the controls, so the timed passes find the
    // container already filled and measure only the second-pass path.
    gui.event->type = kLayout;
    gui.BeginOnGUI(container);
    for (int i = 0; i < kControls; ++i)
        gui.GetControlID(i & 7, 1);
    gui.EndOnGUI();
    gui.event->type = kRepaint;
    for (auto _ : state)
    {
        // Opening and closing the pass is part of the timed work, spread over the 1,000 controls.
        gui.BeginOnGUI(container);
        for (int i = 0; i < kControls; ++i)
            benchmark::DoNotOptimize(gui.GetControlID(i & 7, 1));
        gui.EndOnGUI();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_IMGUI_GetControlID);

void BM_IMGUI_VectorAppendAndIndex(benchmark::State& state)
{
    std::vector<int32_t> ids;
    // With the capacity reserved here and kept by clear(), the timed loop never allocates.
    ids.reserve(kControls);
    for (auto _ : state)
    {
        ids.clear();
        // Append and index run as two separate loops, as the ids are first recorded in one pass
        // and then looked up in another.
        for (int i = 0; i < kControls; ++i)
            ids.push_back(i & 7);
        for (int i = 0; i < kControls; ++i)
            benchmark::DoNotOptimize(ids[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_IMGUI_VectorAppendAndIndex);
}

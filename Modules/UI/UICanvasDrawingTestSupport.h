// Test support: canvases drawn end to end on a real device (64 x 64, OpenGL core on llvmpipe or
// Vulkan on lavapipe) with the data builder's "UI/Default" shader: the forward scene's camera and
// target (ForwardSceneTestSupport.h), a display the size of the target for the overlay pass, a
// white texture, and the checks: a quad at exact pixel edges over an untouched background, the
// same quad through a camera canvas, a world canvas with nothing visible queuing no renderer, and
// a clipped quad.
#pragma once

#include "Modules/UI/DefaultUIMaterials.h"
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/UIShaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_drawing
{
using forward_scene::kBackground;
using forward_scene::kBackgroundBytes;
using forward_scene::kSize;

// The overlay pass's display is the camera's 64 x 64 target.
inline int32_t OneDisplay() { return 1; }
inline Vector2f NoOtherDisplay(int32_t) { return Vector2f(0, 0); }
inline Vector2f TargetSized() { return Vector2f(float(kSize), float(kSize)); }
inline const RenderingDisplaySizeFunctions kTargetDisplay = {OneDisplay, NoOtherDisplay, TargetSized};

// (1, 0.5, 0.25, 1) in bytes: 0.5 and 0.25 of 255 round half up.
const ColorRGBAf kPanelColor(1.0f, 0.5f, 0.25f, 1.0f);
inline const std::vector<int> kPanelBytes = {255, 128, 64};

// The panel quad in canvas units: at scale 1 one unit is one pixel and the canvas's origin is the
// middle of the 64 x 64 target, so it covers pixels x 10 to 29 and y 20 to 35.
constexpr float kPanelX = -22.0f, kPanelY = -12.0f, kPanelWidth = 20.0f, kPanelHeight = 16.0f;
constexpr int32_t kPanelLeft = 10, kPanelBottom = 20, kPanelRight = 30, kPanelTop = 36;

template <class DeviceTest>
class UICanvasDrawingOn : public forward_scene::ForwardSceneOn<DeviceTest>
{
    using Base = forward_scene::ForwardSceneOn<DeviceTest>;

protected:
    using DeviceTest::device;
    using Base::camera;
    using Base::pixels;
    using Base::shaders;
    using Base::target;
    using Base::textureObjects;

    void SetUp() override
    {
        Base::SetUp();
        if (device == nullptr || camera == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        SetRenderingDisplaySizeFunctionsForTests(&kTargetDisplay);
        ForgetDefaultCanvasMaterialsForTests();
        shaders.Add(MakeUIDefaultShaderData());
        ui = std::make_unique<UIScene>();
        white = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        textureObjects.push_back(white);
        ASSERT_TRUE(white->InitTexture(2, 2, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        ImageBuffer image;
        ASSERT_TRUE(white->GetWritableImage(image, 0, 0));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 8; ++x)
                image.GetRowPtr(y)[x] = 255;
        white->Apply(false, false);
        m_Ready = true;
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            if (PerCameraIntermediateRenderers* lists = GetPerCameraIntermediateRenderers())
                lists->ClearAll();
            ui.reset();
            if (defaultMaterial != nullptr)
                DeleteObject(defaultMaterial);
            defaultMaterial = nullptr;
            ForgetDefaultCanvasMaterialsForTests();
            SetRenderingDisplaySizeFunctionsForTests(nullptr);
            m_Ready = false;
        }
        Base::TearDown();
        // The camera fixture rebuilt the engine's message table: the UI's handlers go back in.
        EnsureUIMessageHandlers();
    }

    bool Ready() const { return m_Ready; }

    // A canvas with the panel quad drawn in the default UI material over the white texture.
    CanvasRenderer* AddPanel(Canvas* canvas)
    {
        GameObject* panel = ui->MakeObject("Panel", canvas->GetGameObjectPtr());
        CanvasRenderer* renderer = ui->Add<CanvasRenderer>(panel);
        renderer->SetMesh(ui->MakeQuadMesh(kPanelX, kPanelY, kPanelWidth, kPanelHeight));
        defaultMaterial = GetDefaultCanvasMaterial();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(defaultMaterial, 0);
        renderer->SetTexture(white);
        renderer->SetColor(kPanelColor);
        return renderer;
    }

    // Clears the target to the background and renders the camera (its canvases with it).
    void RenderCamera() { this->CullAndRender(); }

    // Draws the overlay canvases onto the target as the render step does after the cameras.
    void DrawOverlays()
    {
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        GetUIManager()->DrawOverlayCanvases(0);
        gfx.EndFrame();
        this->ReadTarget();
    }

    std::vector<int> Pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        return {p[0], p[1], p[2]};
    }

    static bool Near(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance)
    {
        if (expected.size() != actual.size())
            return false;
        for (size_t c = 0; c < expected.size(); ++c)
            if (std::abs(expected[c] - actual[c]) > tolerance)
                return false;
        return true;
    }

    // Every pixel inside [left, right) x [bottom, top) is the panel, every other one the
    // background; with a margin, the pixels within it of an edge are not checked.
    void ExpectPanelIn(int32_t left, int32_t bottom, int32_t right, int32_t top, int32_t margin, int tolerance)
    {
        ASSERT_EQ(size_t(kSize * kSize * 4), pixels.size());
        int wrong = 0;
        std::string first;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                const bool inside = x >= left + margin && x < right - margin && y >= bottom + margin && y < top - margin;
                const bool outside = x < left - margin || x >= right + margin || y < bottom - margin || y >= top + margin;
                if (!inside && !outside)
                    continue;
                const std::vector<int>& expected = inside ? kPanelBytes : kBackgroundBytes;
                const std::vector<int> actual = Pixel(x, y);
                if (!Near(expected, actual, tolerance))
                {
                    if (wrong++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(actual[0]) + " " +
                            std::to_string(actual[1]) + " " + std::to_string(actual[2]) + (inside ? ", inside" : ", outside");
                }
            }
        EXPECT_EQ(0, wrong) << "first: " << first;
    }

    // The overlay panel at exact pixel edges, drawn after the camera over its picture: the
    // background around it untouched (only the stencil is cleared).
    void CheckOverlayPanel()
    {
        ASSERT_TRUE(Ready());
        Canvas* canvas = ui->MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
        AddPanel(canvas);
        UIManager* manager = GetUIManager();
        manager->PlaceCanvases();
        manager->UpdateCanvases();
        RenderCamera();
        ExpectPanelIn(0, 0, 0, 0, 0, 1); // the camera's picture: background only
        DrawOverlays();
        ExpectPanelIn(kPanelLeft, kPanelBottom, kPanelRight, kPanelTop, 0, 1);
    }

    // The same panel on a canvas in front of the camera, drawn by the camera's render.
    void CheckCameraCanvasPanel()
    {
        ASSERT_TRUE(Ready());
        Canvas* canvas = ui->MakeCanvas("Camera UI", kRenderModeScreenSpaceCamera);
        canvas->SetWorldCamera(camera->GetInstanceID());
        canvas->SetPlaneDistance(3.0f);
        ASSERT_EQ(kRenderModeScreenSpaceCamera, canvas->GetRenderMode());
        AddPanel(canvas);
        UIManager* manager = GetUIManager();
        manager->PlaceCanvases();
        manager->AlignCameraCanvases();
        manager->UpdateCanvases();
        manager->AddCanvasesToCamera(*camera);
        RenderCamera();
        // Through the projection the edges may land half a pixel either way.
        ExpectPanelIn(kPanelLeft, kPanelBottom, kPanelRight, kPanelTop, 1, 2);
    }

    // A world canvas whose only element is culled: nothing handed to the camera, nothing drawn.
    void CheckEmptyWorldCanvas()
    {
        ASSERT_TRUE(Ready());
        Canvas* canvas = ui->MakeCanvas("World UI", kRenderModeWorldSpace);
        AddPanel(canvas)->SetCull(true);
        UIManager* manager = GetUIManager();
        manager->UpdateCanvases();
        manager->AddCanvasesToCamera(*camera);
        PerCameraIntermediateRenderers* lists = GetPerCameraIntermediateRenderers();
        IntermediateRenderers* queued = lists != nullptr ? lists->Find(camera->GetInstanceID()) : nullptr;
        EXPECT_TRUE(queued == nullptr || queued->GetRendererCount() == 0);
        EXPECT_EQ(0u, canvas->GetIntermediateRenderers().GetCount());
        RenderCamera();
        ExpectPanelIn(0, 0, 0, 0, 0, 1);
    }

    // The panel clipped to its left half: the clip-rect variant draws nothing outside it.
    void CheckClippedPanel()
    {
        ASSERT_TRUE(Ready());
        Canvas* canvas = ui->MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
        AddPanel(canvas)->EnableRectClipping(Rectf(kPanelX, kPanelY, kPanelWidth / 2, kPanelHeight));
        UIManager* manager = GetUIManager();
        manager->PlaceCanvases();
        manager->UpdateCanvases();
        canvas->WaitForBatches();
        ASSERT_EQ(1u, canvas->GetBatchData().batches.size());
        EXPECT_TRUE(canvas->BatchUsesClipRect(canvas->GetBatchData().batches[0]));
        RenderCamera();
        DrawOverlays();
        ExpectPanelIn(kPanelLeft, kPanelBottom, kPanelLeft + int32_t(kPanelWidth / 2), kPanelTop, 0, 1);
    }

    std::unique_ptr<UIScene> ui;
    Texture2D* white = nullptr;
    Material* defaultMaterial = nullptr;

private:
    bool m_Ready = false;
};
}

// Test support: text drawn end to end on a real device (64 x 64, OpenGL core on llvmpipe or Vulkan
// on lavapipe) with the data builder's font shader, over the forward scene's camera and target
// (ForwardSceneTestSupport.h). Two fonts: the hand-made bitmap font over a white texture, whose
// glyphs fill their whole cells so that lit pixels show the layout's rectangle exactly, and DejaVu
// Sans rendered by FreeType into its own texture. The checks: a pixel-correct GUIText drawn by the
// camera's GUI layer covers its screen rect, a scaled one stays inside it, and a TextMesh under an
// orthographic camera covers its projected bounds.
#pragma once

#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/FontShader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace text_drawing
{
using forward_scene::kBackgroundBytes;
using forward_scene::kSize;

inline void TargetSizedScreen(int32_t* w, int32_t* h) { *w = kSize, *h = kSize; }

// The lit pixels' bounds: [left, right) x [bottom, top), y up as read back; count 0 when none.
struct LitBounds
{
    int32_t left = kSize, bottom = kSize, right = 0, top = 0, count = 0;
};

template <class DeviceTest>
class TextDrawingOn : public forward_scene::ForwardSceneOn<DeviceTest>
{
    using Base = forward_scene::ForwardSceneOn<DeviceTest>;

protected:
    using DeviceTest::device;
    using Base::camera;
    using Base::objects;
    using Base::pixels;
    using Base::shaders;
    using Base::textureObjects;

    void SetUp() override
    {
        Base::SetUp();
        if (device == nullptr || camera == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        static const CameraRenderProvider kGUILayerStep = {.renderGUILayer = RenderCameraGUILayer};
        SetCameraRenderProvider(&kGUILayerStep);
        SetCameraScreenSizeQuery(TargetSizedScreen);
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        ClearCachedTextMeshes();
        fontShader = shaders.Add(MakeFontShaderData());
        ASSERT_NE(nullptr, fontShader);

        white = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        textureObjects.push_back(white);
        ASSERT_TRUE(white->InitTexture(2, 2, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        ImageBuffer image;
        ASSERT_TRUE(white->GetWritableImage(image, 0, 0));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 8; ++x)
                image.GetRowPtr(y)[x] = 255;
        white->SetFilterMode(0);
        white->Apply(false, false);
        // Cells of 10 x 10 pixels filled by their glyph: 8 above the baseline, 2 below.
        solidFont = MakeTestBitmapFont();
        for (CharacterInfo& info : solidFont->GetImpl().m_CharacterRects)
        {
            info.vert = Rectf(0.0f, 8.0f, 10.0f, -10.0f);
            info.uv = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        }
        solidFont->GetImpl().BuildCharacterCache();
        solidFont->m_Texture = PPtr<Texture>(white->GetInstanceID());
        solidFont->m_DefaultMaterial = PPtr<Material>(FontMaterial(white)->GetInstanceID());
        m_Ready = true;
    }
    // After the scene's objects went, while the device is still there: what text made on it.
    void AfterScene() override
    {
        if (!m_Ready)
            return;
        ClearCachedTextMeshes();
        DeleteObject(solidFont);
        solidFont = nullptr;
        DestroyTextTestFont(dejaVu);
        dejaVu = nullptr;
        for (Material* material : m_Materials)
            DeleteObject(material);
        m_Materials.clear();
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        SetCameraScreenSizeQuery(nullptr);
        SetCameraRenderProvider(&CameraRenderTestSkybox());
        m_Ready = false;
    }

    bool Ready() const { return m_Ready; }

    Material* FontMaterial(Texture* texture)
    {
        Material* material = Material::CreateMaterial(fontShader, 0);
        material->SetTexture(PropertyNameToID("_MainTex"), texture);
        m_Materials.push_back(material);
        return material;
    }

    // DejaVu Sans at the size, embedded, with a material over its own texture.
    Font* DejaVu(int32_t size)
    {
        dejaVu = MakeEmbeddedDynamicFont(kDejaVuSansPath, size);
        if (dejaVu != nullptr)
            dejaVu->m_DefaultMaterial = PPtr<Material>(FontMaterial(dejaVu->GetTexture2D())->GetInstanceID());
        return dejaVu;
    }

    GUIText* AddGUIText(const char* text, Font* font, const Vector3f& position)
    {
        GameObject* gameObject = objects->MakeGameObject("Text", nullptr, false);
        gameObject->GetTransform()->SetLocalPosition(position);
        GUIText* element = objects->template Make<GUIText>();
        element->Reset();
        gameObject->AddComponentInternal(element);
        element->SetText(text);
        element->SetFont(font);
        gameObject->Activate();
        return element;
    }
    void AddGUILayer()
    {
        GUILayer* layer = objects->template Make<GUILayer>();
        camera->GetGameObjectPtr()->AddComponentInternal(layer);
    }

    LitBounds Lit() const
    {
        LitBounds bounds;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
                const bool lit = std::abs(int(p[0]) - kBackgroundBytes[0]) + std::abs(int(p[1]) - kBackgroundBytes[1]) +
                    std::abs(int(p[2]) - kBackgroundBytes[2]) > 24;
                if (!lit)
                    continue;
                ++bounds.count;
                bounds.left = std::min(bounds.left, x);
                bounds.right = std::max(bounds.right, x + 1);
                bounds.bottom = std::min(bounds.bottom, y);
                bounds.top = std::max(bounds.top, y + 1);
            }
        return bounds;
    }
    static std::string Describe(const LitBounds& b)
    {
        return "lit x " + std::to_string(b.left) + ".." + std::to_string(b.right) + ", y " + std::to_string(b.bottom) + ".." + std::to_string(b.top) +
            ", " + std::to_string(b.count) + " pixels";
    }
    static void ExpectBoundsNear(const LitBounds& lit, float left, float bottom, float right, float top, float tolerance)
    {
        EXPECT_NEAR(left, float(lit.left), tolerance) << Describe(lit);
        EXPECT_NEAR(bottom, float(lit.bottom), tolerance) << Describe(lit);
        EXPECT_NEAR(right, float(lit.right), tolerance) << Describe(lit);
        EXPECT_NEAR(top, float(lit.top), tolerance) << Describe(lit);
    }

    // A pixel-correct GUIText in the solid font, anchored by its upper left corner at a quarter
    // across and three quarters up plus a pixel offset: its lit pixels are its screen rect.
    void CheckPixelCorrectGUIText()
    {
        ASSERT_TRUE(Ready());
        AddGUILayer();
        GUIText* text = AddGUIText("AB\nC", solidFont, Vector3f(0.25f, 0.75f, 0));
        text->m_PixelOffset = Vector2f(3, -2);
        this->CullAndRender();
        const Rectf rect = text->GetScreenRect(Rectf(0, 0, float(kSize), float(kSize)));
        // Two lines of 10-pixel cells, 12 pixels apart: 20 wide, 22 high, from (19, 46) down.
        EXPECT_FLOAT_EQ(19.0f, rect.x);
        EXPECT_FLOAT_EQ(46.0f, rect.y + rect.height);
        const LitBounds lit = Lit();
        ExpectBoundsNear(lit, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, 1.0f);
        // The gap right of "C" on the second line stays background.
        const uint8_t* gap = &pixels[size_t((int32_t(rect.y) + 4) * kSize + int32_t(rect.x) + 15) * 4];
        EXPECT_NEAR(kBackgroundBytes[0], int(gap[0]), 2);
        // Anchored by its lower right corner at the middle, the text moves there.
        text->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        text->m_Anchor = 8;
        text->m_PixelOffset = Vector2f(0, 0);
        this->CullAndRender();
        ExpectBoundsNear(Lit(), 12.0f, 32.0f, 32.0f, 54.0f, 1.0f);
    }

    // A scaled GUIText in DejaVu Sans: FreeType's glyphs, drawn under the unit projection, lie
    // inside the screen rect and light a fair part of it.
    void CheckScaledGUIText()
    {
        ASSERT_TRUE(Ready());
        Font* font = DejaVu(16);
        ASSERT_NE(nullptr, font);
        AddGUILayer();
        GUIText* text = AddGUIText("Hi", font, Vector3f(0.2f, 0.7f, 0));
        text->m_PixelCorrect = false;
        text->m_PixelOffset = Vector2f(20, 20); // no effect when scaled
        this->CullAndRender();
        const Rectf rect = text->GetScreenRect(Rectf());
        ASSERT_GT(rect.width, 4.0f);
        const LitBounds lit = Lit();
        EXPECT_GT(lit.count, int32_t(rect.width * rect.height / 10)) << Describe(lit);
        EXPECT_GE(float(lit.left), rect.x - 1) << Describe(lit);
        EXPECT_LE(float(lit.right), rect.x + rect.width + 1) << Describe(lit);
        EXPECT_GE(float(lit.bottom), rect.y - 1) << Describe(lit);
        EXPECT_LE(float(lit.top), rect.y + rect.height + 1) << Describe(lit);
        // The text starts at the placed point: "H" has a stem at its left edge.
        EXPECT_NEAR(0.2f * kSize, float(lit.left), 2.0f) << Describe(lit);
    }

    // A TextMesh in the solid font centred on the origin, seen by an orthographic camera 20 units
    // high: its lit pixels are its bounds as the camera projects them.
    void CheckTextMeshUnderOrthographicCamera()
    {
        ASSERT_TRUE(Ready());
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(10.0f);
        GameObject* gameObject = objects->MakeGameObject("Title", nullptr, false);
        TextMesh* mesh = objects->template Make<TextMesh>();
        mesh->Reset();
        gameObject->AddComponentInternal(mesh);
        MeshRenderer* renderer = objects->template Make<MeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetMaterialCount(1);
        gameObject->Activate();
        mesh->SetFont(solidFont);
        mesh->SetAnchor(4);
        mesh->SetAlignment(1);
        mesh->SetCharacterSize(2.0f);
        mesh->SetText("KAB");
        mesh->SetupMeshRenderer();
        EXPECT_EQ(solidFont->m_DefaultMaterial.GetInstanceID(), renderer->GetMaterial(0));
        this->CullAndRender();
        // 30 x 10 font pixels at 0.2 units each: 6 x 2 units, 19.2 x 6.4 pixels of 64 over 20 units.
        const AABB bounds = mesh->GetMesh()->GetLocalAABB();
        const Vector3f low = camera->WorldToScreenPoint(bounds.m_Center - bounds.m_Extent);
        const Vector3f high = camera->WorldToScreenPoint(bounds.m_Center + bounds.m_Extent);
        EXPECT_NEAR(6.0f, 2 * bounds.m_Extent.x, 1e-4f);
        const LitBounds lit = Lit();
        ExpectBoundsNear(lit, std::min(low.x, high.x), std::min(low.y, high.y), std::max(low.x, high.x), std::max(low.y, high.y), 1.0f);
        EXPECT_GT(lit.count, 100) << Describe(lit);
    }

    Shader* fontShader = nullptr;
    Texture2D* white = nullptr;
    Font* solidFont = nullptr;
    Font* dejaVu = nullptr;

private:
    std::vector<Material*> m_Materials;
    bool m_Ready = false;
};
}

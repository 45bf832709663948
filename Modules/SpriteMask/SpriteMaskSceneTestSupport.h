// Test support: a sprite mask on each real device (64 x 64). The mask's back end raises the
// stencil under its square, the colour it drew is cleared, then a red sprite visible inside the
// masks and a green one visible outside them are drawn half over the mask: red shows only inside
// the square, green only outside it, the background everywhere else. The scene runs over the
// device fixture DeviceTest; the derived fixture gives the vertex-colour program and the target.
#pragma once

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/2D/Sprites/SpriteSceneTestSupport.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sprite_mask_scene
{
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

// The sprite is one unit square around its pivot; this places it as a square of pixels with
// centre (x, y) and half size h in clip space (pixel p begins at p / 32 - 1).
inline Matrix4x4f SquareMatrix(float x, float y, float h)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = h / 16.0f;
    m.m_Data[5] = h / 16.0f;
    m.m_Data[12] = x / 32.0f - 1.0f;
    m.m_Data[13] = y / 32.0f - 1.0f;
    return m;
}

template <class DeviceTest>
class SpriteMaskSceneOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    void TearDown() override
    {
        maskQueue.Clear();
        spriteQueue.Clear();
        if (mask != nullptr)
            DestroySpriteTestObject(mask);
        scene.Destroy();
        // The mask's stencil states were this device's.
        SpriteMask::CleanupClass();
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        DeviceTest::TearDown();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // The target bound, with the viewport over it and cleared (stencil 0); the vertex-colour program set.
    virtual void BeginTarget(const float clearColor[4]) = 0;
    virtual void SetVertexColorProgram() = 0;

    void BuildScene()
    {
        SpriteMask::InitializeClass();
        ASSERT_TRUE(scene.Make());
        mask = ProduceSpriteTestObject<SpriteMask>();
        mask->SetSprite(scene.sprite->GetInstanceID());
        // The mask's two ends through the extraction: the back end (increment) comes first.
        ASSERT_TRUE(ExtractRenderNodesOf({mask}, maskQueue));
        ASSERT_EQ(maskQueue.GetRendererNodeCount(), 2);

        scene.AddRenderer(ColorRGBAf(1, 0, 0, 1), false, false, kSpriteMaskInteractionVisibleInside);
        scene.AddRenderer(ColorRGBAf(0, 1, 0, 1), false, false, kSpriteMaskInteractionVisibleOutside);
        std::vector<RenderNodeProvider*> providers(scene.renderers.begin(), scene.renderers.end());
        AddRenderNodesImmediate(providers.data(), int(providers.size()), spriteQueue);
        ASSERT_EQ(spriteQueue.GetSize(), 2u);
        // The mask covers pixels 20 to 44; the red sprite 12 to 36, the green one 28 to 52.
        spriteQueue.GetNode(0).worldMatrix = SquareMatrix(24, 32, 12);
        spriteQueue.GetNode(1).worldMatrix = SquareMatrix(40, 32, 12);
    }

    std::vector<uint8_t> Render()
    {
        device->BeginFrame();
        const float background[4] = {0.1f, 0.1f, 0.4f, 1};
        BeginTarget(background);
        SetVertexColorProgram();
        const Matrix4x4f maskMatrix = SquareMatrix(32, 32, 12);
        SetDeviceWorldMatrix(&maskMatrix, 0);
        maskQueue.GetNode(0).callbacks.draw(maskQueue, 0, int32_t(kChannels), 0);
        // What the mask drew in colour goes; its stencil stays.
        device->Clear(kGfxClearColor, background, 1.0f, 0);
        SetVertexColorProgram();
        const RenderNodeBatchPair pairs[2] = {{0, 0}, {1, 0}};
        RenderNodeBatchState state = {1, {0, 0}, nullptr};
        DrawSpriteNodesBatched(spriteQueue, RenderNodeBatch{pairs, 2, &state}, int32_t(kChannels));
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, 64, 64}, pixels));
        device->EndFrame();
        return pixels;
    }

    void CheckScene(int tolerance)
    {
        BuildScene();
        if (::testing::Test::HasFatalFailure())
            return;
        const std::vector<uint8_t> pixels = Render();
        ASSERT_EQ(pixels.size(), size_t(64 * 64 * 4));
        struct Point
        {
            const char* what;
            int x;
            uint8_t r, g, b;
        };
        const Point points[] = {
            {"red sprite outside the mask", 16, 26, 26, 102},
            {"red sprite inside the mask", 24, 255, 0, 0},
            {"both sprites inside the mask: red alone", 32, 255, 0, 0},
            {"green sprite inside the mask", 40, 26, 26, 102},
            {"green sprite outside the mask", 48, 0, 255, 0},
            {"neither sprite", 58, 26, 26, 102},
        };
        // One row through the middle and rows near the mask's top and bottom edges, inside it.
        for (int y : {32, 22, 42})
            for (const Point& p : points)
            {
                const uint8_t* at = &pixels[size_t(y * 64 + p.x) * 4];
                EXPECT_NEAR(int(at[0]), int(p.r), tolerance) << p.what << " at (" << p.x << ", " << y << ")";
                EXPECT_NEAR(int(at[1]), int(p.g), tolerance) << p.what << " at (" << p.x << ", " << y << ")";
                EXPECT_NEAR(int(at[2]), int(p.b), tolerance) << p.what << " at (" << p.x << ", " << y << ")";
            }
    }

    RenderNodeQueue maskQueue{kMemRenderer};
    RenderNodeQueue spriteQueue{kMemRenderer};
    SpriteTestScene scene;
    SpriteMask* mask = nullptr;
};
}

// Test support: a tilemap drawn on each real device (64 x 64). A 4 x 4 tilemap of two sprites
// with two textures in a checker of red and green tile colours fills the target, cell (x, y) over
// pixels 16x .. 16x + 15; cell (1, 1) holds a second, blue layer at z = 1 of the same texture. In
// TopRight order the layers of a cell fall in z, so the red base is drawn last and shows; in
// BottomLeft order the blue layer does. The derived fixture gives the vertex-colour program.
#pragma once

#include "Modules/Tilemap/TilemapChunk.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tilemap_scene
{
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

template <class DeviceTest>
class TilemapSceneOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    void TearDown() override
    {
        queue.Clear();
        if (renderer != nullptr)
            renderer->ReleaseAllChunks();
        scene.reset();
        for (Texture2D* texture : textures)
            DeleteObject(texture);
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        DeviceTest::TearDown();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // The scene's objects go, so that the next scene starts afresh on the same device.
    void EndScene()
    {
        queue.Clear();
        if (renderer != nullptr)
            renderer->ReleaseAllChunks();
        renderer = nullptr;
        scene.reset();
    }

    virtual void BeginTarget(const float clearColor[4]) = 0;
    virtual void SetVertexColorProgram() = 0;
    // A program whose colour is the vertex normal mapped from -1..1 to 0..1.
    virtual void SetNormalColorProgram() = 0;

    Sprite* MakeSprite()
    {
        Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
        textures.push_back(texture);
        Sprite* sprite = scene->objects.Make<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, Vector4f(0, 0, 0, 0));
        EXPECT_TRUE(sprite->PrepareForRendering(true));
        return sprite;
    }

    void BuildScene(int32_t sortOrder, const std::function<void()>& beforeDrawing = {})
    {
        scene.reset(new TilemapScene());
        renderer = scene->objects.Make<TilemapRenderer>();
        scene->tilemapObject->AddComponentInternal(renderer);
        renderer->OnDidAddComponent(scene->tilemap);
        renderer->SetSortOrder(sortOrder);
        Sprite* first = MakeSprite();
        Sprite* second = MakeSprite();
        const int32_t red = scene->MakeAsset(FakeTileAsset{first->GetInstanceID(), ColorRGBAf(1, 0, 0, 1)});
        const int32_t green = scene->MakeAsset(FakeTileAsset{second->GetInstanceID(), ColorRGBAf(0, 1, 0, 1)});
        const int32_t blue = scene->MakeAsset(FakeTileAsset{first->GetInstanceID(), ColorRGBAf(0, 0, 1, 1)});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                scene->tilemap->SetTileAsset(int3_storage{x, y, 0}, (x + y) % 2 == 0 ? red : green);
        scene->tilemap->SetTileAsset(int3_storage{1, 1, 1}, blue);
        if (beforeDrawing)
            beforeDrawing();
        Matrix4x4f camera;
        camera.SetOrtho(0, 4, 0, 4, -10, 10);
        renderer->PrepareChunks(camera);
        RenderNodeProvider* providers[] = {renderer};
        AddRenderNodesImmediate(providers, 1, queue);
        ASSERT_EQ(1u, queue.GetSize());
        // Cells to clip space: the 4 x 4 cells over the whole target.
        Matrix4x4f toClip = Matrix4x4f::identity;
        toClip.m_Data[0] = 0.5f;
        toClip.m_Data[5] = 0.5f;
        toClip.m_Data[10] = 0.05f;
        toClip.m_Data[12] = -1.0f;
        toClip.m_Data[13] = -1.0f;
        queue.GetNode(0).worldMatrix = toClip;
    }

    std::vector<uint8_t> Render(bool normalColor = false)
    {
        device->BeginFrame();
        const float background[4] = {0.1f, 0.1f, 0.4f, 1};
        BeginTarget(background);
        if (normalColor)
            SetNormalColorProgram();
        else
            SetVertexColorProgram();
        const RenderNodeBatchPair pairs[1] = {{0, 0}};
        RenderNodeBatchState state = {1, {0, 0}, nullptr};
        const uint32_t channels = normalColor ? kChannels | (1u << kShaderChannelNormal) : kChannels;
        DrawTilemapRenderNodes(queue, RenderNodeBatch{pairs, 1, &state}, int32_t(channels));
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, 64, 64}, pixels));
        device->EndFrame();
        return pixels;
    }

    void CheckScene(int32_t sortOrder, int tolerance)
    {
        BuildScene(sortOrder);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::vector<uint8_t> pixels = Render();
        ASSERT_EQ(pixels.size(), size_t(64 * 64 * 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                int r = (x + y) % 2 == 0 ? 255 : 0, g = (x + y) % 2 == 0 ? 0 : 255, b = 0;
                if (x == 1 && y == 1 && sortOrder == kTilemapSortBottomLeft)
                    r = 0, b = 255;
                const uint8_t* at = &pixels[size_t((16 * y + 8) * 64 + 16 * x + 8) * 4];
                EXPECT_NEAR(int(at[0]), r, tolerance) << "cell " << x << ", " << y;
                EXPECT_NEAR(int(at[1]), g, tolerance) << "cell " << x << ", " << y;
                EXPECT_NEAR(int(at[2]), b, tolerance) << "cell " << x << ", " << y;
            }
    }

    // A program that reads the normal, over the tiles of the bottom row's odd cells mirrored in z
    // by their transform. Chunk meshes built for a material that reads normals carry them turned
    // by each tile, so the mirrored tiles' normals face away from the viewer; meshes built without
    // them get normals generated by the draw, all facing the viewer (+z).
    void CheckNormalScene(bool meshNormals, int tolerance)
    {
        BuildScene(kTilemapSortBottomLeft, [&] { MirrorOddBottomCells(); });
        if (::testing::Test::HasFatalFailure())
            return;
        if (meshNormals)
        {
            // What a rebuild for such a material writes, into the chunk the node draws.
            const TilemapRenderNodeData* record = static_cast<const TilemapRenderNodeData*>(queue.GetNode(0).userData);
            ASSERT_TRUE(record != nullptr && record->chunkCount == 1);
            record->chunks[0]->WaitForBuild();
            const TilemapSpriteSnapshot snapshot(*scene->tilemap, 1u << kShaderChannelNormal);
            BuildTilemapChunk(*scene->tilemap, snapshot, 0, 0, 32, 32, kTilemapSortBottomLeft, *record->chunks[0]);
            ASSERT_FALSE(record->chunks[0]->meshes.empty());
            ASSERT_FALSE(record->chunks[0]->meshes[0].normals.empty());
        }
        CheckNormalPixels(Render(true), meshNormals, tolerance);
    }

    // The bottom row's odd cells mirrored in z, for CheckNormalPixels.
    void MirrorOddBottomCells()
    {
        Matrix4x4f mirrored = Matrix4x4f::identity;
        mirrored.m_Data[10] = -1.0f;
        for (int x : {1, 3})
            scene->tilemap->SetTransformMatrix(int3_storage{x, 0, 0}, mirrored);
    }

    // Every cell's normal colour: facing the viewer, except the mirrored cells with mesh normals.
    static void CheckNormalPixels(const std::vector<uint8_t>& pixels, bool meshNormals, int tolerance)
    {
        ASSERT_EQ(pixels.size(), size_t(64 * 64 * 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool away = meshNormals && y == 0 && x % 2 == 1;
                const uint8_t* at = &pixels[size_t((16 * y + 8) * 64 + 16 * x + 8) * 4];
                EXPECT_NEAR(int(at[0]), 128, tolerance) << "mesh normals " << meshNormals << " cell " << x << ", " << y;
                EXPECT_NEAR(int(at[1]), 128, tolerance) << "mesh normals " << meshNormals << " cell " << x << ", " << y;
                EXPECT_NEAR(int(at[2]), away ? 0 : 255, tolerance) << "mesh normals " << meshNormals << " cell " << x << ", " << y;
            }
    }

    // A mask over the left half of the target: the tilemap drawn once, squeezed into that half,
    // with a state that raises the stencil where it draws (compare always, increment), then its
    // colour cleared. The tilemap drawn again over the whole target with the renderer's mask
    // interaction then shows only inside the mask (mode 1) or only outside it (mode 2).
    void CheckMaskScene(int32_t interaction, int tolerance)
    {
        BuildScene(kTilemapSortBottomLeft);
        if (::testing::Test::HasFatalFailure())
            return;
        queue.GetNode(0).worldMatrix.m_Data[0] = 0.25f;
        renderer->SetMaskInteraction(interaction);
        RenderNodeProvider* providers[] = {renderer};
        AddRenderNodesImmediate(providers, 1, queue);
        ASSERT_EQ(2u, queue.GetSize());
        queue.GetNode(1).worldMatrix = queue.GetNode(0).worldMatrix;
        queue.GetNode(1).worldMatrix.m_Data[0] = 0.5f;
        GfxStencilState raise = {};
        raise.stencilEnable = 1;
        raise.readMask = 0xFF;
        raise.writeMask = 0xFF;
        raise.stencilFuncFront = raise.stencilFuncBack = 8;     // always
        raise.stencilPassOpFront = raise.stencilPassOpBack = 3; // increment
        const DeviceStencilState* raiseState = device->CreateStencilState(raise);
        ASSERT_NE(nullptr, raiseState);

        device->BeginFrame();
        const float background[4] = {0.1f, 0.1f, 0.4f, 1};
        BeginTarget(background);
        SetVertexColorProgram();
        device->SetStencilState(raiseState, 1);
        DrawTilemapRenderNode(queue, 0, int32_t(kChannels), 0);
        device->SetStencilState(GetMaskInteractionStencilState(0), 1);
        device->Clear(kGfxClearColor, background, 1.0f, 0);
        SetVertexColorProgram();
        DrawTilemapRenderNode(queue, 1, int32_t(kChannels), 0);
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, 64, 64}, pixels));
        device->EndFrame();
        ASSERT_EQ(pixels.size(), size_t(64 * 64 * 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool insideMask = x < 2;
                const bool shown = interaction == kSpriteMaskInteractionVisibleInside ? insideMask : !insideMask;
                int r = (x + y) % 2 == 0 ? 255 : 0, g = (x + y) % 2 == 0 ? 0 : 255, b = 0;
                if (x == 1 && y == 1)
                    r = 0, b = 255;
                if (!shown)
                    r = 26, g = 26, b = 102;
                const uint8_t* at = &pixels[size_t((16 * y + 8) * 64 + 16 * x + 8) * 4];
                EXPECT_NEAR(int(at[0]), r, tolerance) << "mode " << interaction << " cell " << x << ", " << y;
                EXPECT_NEAR(int(at[1]), g, tolerance) << "mode " << interaction << " cell " << x << ", " << y;
                EXPECT_NEAR(int(at[2]), b, tolerance) << "mode " << interaction << " cell " << x << ", " << y;
            }
    }

    RenderNodeQueue queue{kMemRenderer};
    std::unique_ptr<TilemapScene> scene;
    TilemapRenderer* renderer = nullptr;
    std::vector<Texture2D*> textures;
};
}

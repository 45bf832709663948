// The OpenGL device's golden scenes drawn on the Vulkan device (lavapipe, 64 x 64) with the Vulkan
// forms of their programs (TestShaders/, positions put into the device's clip convention where
// the OpenGL programs pass them straight through), against the same golden images within 2 per
// channel: fixed-function states, texture filters and wrap modes, faces, levels and slices of
// render surfaces, clears with copies and a resolve, and a quad mesh. The dynamic-geometry scene
// runs in every recording mode with the device operations (VKGfxDeviceOperationsTests.cpp).
#include "Runtime/GfxDevice/ClearsResolveSceneTestSupport.h"
#include "Runtime/GfxDevice/FixedFunctionSceneTestSupport.h"
#include "Runtime/GfxDevice/QuadMeshSceneTestSupport.h"
#include "Runtime/GfxDevice/SurfaceTilesSceneTestSupport.h"
#include "Runtime/GfxDevice/TextureFilterSceneTestSupport.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kTolerance = 2;

class VulkanLavapipeGoldenScenes : public LavapipeProgramTest
{
protected:
    void BeginFrame(const float clearColor[4])
    {
        device->BeginFrame();
        BeginScene(clearColor);
    }
    // A 2 x 2 RGBA texture (rows bottom first) with the sampler's filter and wrap mode.
    TextureID Upload2x2(const uint8_t rgba[16], int32_t filter, int32_t wrap)
    {
        const TextureID id = device->AllocateTextureID();
        textures.push_back(id);
        device->UploadTexture2D(id, kTexDim2D, rgba, 16, 2, 2, 8, 1, 0);
        TextureSamplerRecord sampler = {};
        sampler.dimension = kTexDim2D;
        sampler.filterMode = filter;
        sampler.wrapU = sampler.wrapV = sampler.wrapW = wrap;
        sampler.anisoLevel = 1;
        sampler.comparisonMode = 1;
        device->SetTextureParams(id, sampler);
        return id;
    }
    // The scene target's image rows run top-down: a rectangle's first image row.
    static int32_t ImageRowOf(const RectInt& rect) { return kSceneSize - rect.y - rect.height; }
};

const uint32_t kMainTextureWord = uint32_t(BindingWord(0, 1, 2));

void DescribeMainTexture(GpuProgramParameters& parameters)
{
    parameters.AddTextureParam("_MainTex", int32_t(kMainTextureWord), 0, 0, kTexDim2D, nullptr);
}
}

TEST_F(VulkanLavapipeGoldenScenes, FixedFunctionStatesGiveTheGoldenImage)
{
    const Program program = Make("FlatColor_vert_plain", "FlatColor_frag_plain", FlatColor);
    ASSERT_NE(nullptr, program.program);
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    BeginFrame(grey);
    fixed_function_scene::CheckScene(*device, buffers, [&](const float* color) { Set(program, "_Color", color); }, kTolerance);
    device->EndFrame();
}

TEST_F(VulkanLavapipeGoldenScenes, TextureFiltersAndWrapModesGiveTheGoldenImage)
{
    const Program program = Make("TexturedQuad_vert_plain", "MainTexture_frag_plain", DescribeMainTexture);
    ASSERT_NE(nullptr, program.program);
    const float black[4] = {0, 0, 0, 1};
    BeginFrame(black);
    texture_filter_scene::CheckScene(*device, [&](int32_t filter, int32_t wrap) {
        const TextureID id = Upload2x2(texture_filter_scene::kChecker, filter, wrap);
        Set(program, nullptr);
        const GfxTextureBinding binding = {id, int32_t(kMainTextureWord), 0, kTexDim2D};
        device->SetTextures(kShaderFragment, 1, &binding);
        DrawSquare(-0.5f, 1.5f);
    }, kTolerance);
    device->EndFrame();
}

// Each face, level and array slice cleared as a render target and copied into the scene target
// (copies do not scale: the tiles are flat, so a tile-sized region of each serves); a copy has
// no volume slices, so those are drawn sampling the volume at the slice.
TEST_F(VulkanLavapipeGoldenScenes, FacesLevelsAndSlicesGiveTheGoldenImage)
{
    using namespace surface_tiles_scene;
    const std::vector<Tile> tiles = MakeTiles();
    TextureID ids[4];
    RenderSurfaceBase* surfaces[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        ids[i] = device->AllocateTextureID();
        surfaces[i] = Surface(device->CreateRenderColorSurface(ids[i], kTileSurfaces[i].size, kTileSurfaces[i].size, 1, kTileSurfaces[i].depth,
            kTileSurfaces[i].dimension, 0, kTileSurfaces[i].mips ? kSurfaceCreateMipMaps : 0));
        ASSERT_NE(nullptr, surfaces[i]);
    }
    auto target = [&](const Tile& tile) {
        RenderTargetSetup setup = OneColorSetup(surfaces[tile.surface], nullptr);
        setup.mipLevel = tile.level;
        setup.cubemapFace = tile.face;
        setup.depthSlice = tile.slice;
        return setup;
    };
    // Targets set with the viewport over them, as render textures are.
    auto bind = [&](const RenderTargetSetup& setup, int32_t side) {
        device->SetRenderTargets(setup);
        device->SetViewport(RectInt{0, 0, side, side});
    };
    device->BeginFrame();
    // The whole cube first (all faces at once).
    RenderTargetSetup wholeCube = OneColorSetup(surfaces[kTileCube], nullptr);
    wholeCube.depthSlice = -1;
    bind(wholeCube, kTileSurfaces[kTileCube].size);
    device->Clear(kGfxClearColor, kSlate, 1.0f, 0);
    for (const Tile& tile : tiles)
        if (tile.cleared)
        {
            bind(target(tile), tile.side);
            device->Clear(kGfxClearColor, tile.color, 1.0f, 0);
        }

    const float black[4] = {0, 0, 0, 1};
    BeginScene(black);
    const TextureID sceneID = SceneTargetSetup().color[0]->textureID;
    const Program volume = Make("TexturedQuad_vert_plain", "VolumeSlice_frag_plain", [](GpuProgramParameters& parameters) {
        parameters.AddTextureParam("_MainTex", int32_t(kMainTextureWord), 0, 0, kTexDim3D, nullptr);
        AddBlock(parameters, "FragmentGlobals", 16, 2, 2, {{"_Slice", 0}});
    });
    ASSERT_NE(nullptr, volume.program);
    for (const Tile& tile : tiles)
    {
        const RectInt& d = tile.destination;
        if (tile.surface != kTileVolume)
        {
            // Regions are given at level 0 and scaled to the source level.
            device->CopyTextureRegion(ids[tile.surface], tile.surface == kTileCube ? tile.face : tile.slice, tile.level, 0, 0, d.width << tile.level,
                d.height << tile.level, sceneID, 0, 0, d.x, ImageRowOf(d));
            continue;
        }
        device->SetViewport(d);
        const float slice[4] = {(float(tile.slice) + 0.5f) / float(kTileSurfaces[kTileVolume].depth), 0, 0, 0};
        Set(volume, "_Slice", slice);
        const GfxTextureBinding binding = {ids[kTileVolume], int32_t(kMainTextureWord), 0, kTexDim3D};
        device->SetTextures(kShaderFragment, 1, &binding);
        DrawSquare(0, 1);
    }
    device->SetViewport(RectInt{0, 0, kSceneSize, kSceneSize});
    CheckPixels(ReadTarget(), tiles, kTolerance);
    device->EndFrame();
}

// The clears (parts of targets through the viewport) and the resolve, then the texture and the
// resolved surface copied into the scene target at their tiles.
TEST_F(VulkanLavapipeGoldenScenes, ClearsCopiesAndAResolveGiveTheGoldenImage)
{
    using namespace clears_resolve_scene;
    const float black[4] = {0, 0, 0, 1};
    device->BeginFrame();
    BeginScene(black);
    // A Vulkan clear covers the viewport.
    Surfaces made = ClearAndResolve(*device, SceneTargetSetup(), 0, true, [&](const RectInt& rect, const float* color) {
        const RectInt whole = device->GetViewport();
        device->SetViewport(rect);
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        device->SetViewport(whole);
    });
    ASSERT_TRUE(made.texture.IsValid() && made.multisampled.IsValid() && made.resolved.IsValid());
    const TextureID sceneID = SceneTargetSetup().color[0]->textureID;
    device->CopyTextureRegion(made.textureID, 0, 0, 0, 0, kTextureTile.width, kTextureTile.height, sceneID, 0, 0, kTextureTile.x,
        ImageRowOf(kTextureTile));
    device->CopyTextureRegion(made.resolvedID, 0, 0, 0, 0, kResolvedTile.width, kResolvedTile.height, sceneID, 0, 0,
        kResolvedTile.x, ImageRowOf(kResolvedTile));
    EXPECT_EQ("", CompareWithGoldenImage("opengl-clears-blit-resolve", ReadTarget(), kSceneSize, kSceneSize, kTolerance));
    made.Destroy(*device);
    device->EndFrame();
}

TEST_F(VulkanLavapipeGoldenScenes, AQuadMeshIsDrawnThroughItsTriangulatedCopyAndGivesTheGoldenImage)
{
    const Program program = Make("TintedVertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters& parameters) {
        AddBlock(parameters, "VertexGlobals", 80, 0, 1, {{"_Tint", 64}}, {{"kavri_ObjectToWorld", 0}});
    });
    ASSERT_NE(nullptr, program.program);
    {
        Mesh mesh(kMemBaseObject);
        ASSERT_NO_FATAL_FAILURE(quad_mesh_scene::MakeMesh(mesh));
        const float black[4] = {0, 0, 0, 1};
        BeginFrame(black);
        device->SetWorldMatrix(Matrix4x4f::identity);
        const float white[4] = {1, 1, 1, 1};
        Set(program, "_Tint", white);
        quad_mesh_scene::DrawMesh(*device, mesh);
        quad_mesh_scene::CheckPixels(ReadTarget(), kTolerance);
        device->EndFrame();
        mesh.ReleaseGpuBuffers();
    }
    DestroyDeferredObjectsAtFrameEnd();
}

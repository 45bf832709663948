// Test support: the mesh draw path's golden scene drawn on each real device (64 x 64): fifty
// small cubes batched into one dynamic chunk, a mirrored cube drawn on its own and two contiguous
// statically batched sub-meshes merged into one range, against the golden image "mesh-draw-path";
// with dynamic batching off every cube draws singly and the picture is the same. The scene runs
// over the device fixture DeviceTest; the derived fixture gives the tinted vertex-colour program
// and the target.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/MeshNodeTestSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mesh_draw_path_scene
{
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
constexpr int kCubeColumns = 10;
constexpr int kCubeRows = 5;

// Pixel p of the 64-pixel viewport begins at clip coordinate p / 32 - 1; every edge below lies on
// such a boundary, half a pixel from the nearest centre, so a transform on the CPU or on the GPU
// covers the same pixels.
inline float Clip(float pixel)
{
    return pixel / 32.0f - 1.0f;
}

// A cube from a square of pixels: centre (x, y), half size h, in clip space; the mirrored flag
// flips it about its centre's vertical axis.
inline Matrix4x4f CubeMatrix(float x, float y, float h, bool mirrored)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = (mirrored ? -h : h) / 32.0f;
    m.m_Data[5] = h / 32.0f;
    m.m_Data[10] = h / 32.0f;
    m.m_Data[12] = Clip(x);
    m.m_Data[13] = Clip(y);
    return m;
}

template <class DeviceTest>
class MeshDrawPathSceneOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    void TearDown() override
    {
        queue.Clear();
        for (std::unique_ptr<Mesh>& mesh : meshes)
            mesh->ReleaseGpuBuffers();
        meshes.clear();
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        DeviceTest::TearDown();
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // The target bound, with the viewport over it and cleared; the program with "_Tint" set.
    virtual void BeginTarget(const float clearColor[4]) = 0;
    virtual void SetTintedProgram(const float tint[4]) = 0;

    // A 24-vertex cube (-1..1, four vertices a face): vertices with negative x take the left
    // colour, the others the right one, so a mirrored cube shows its colours swapped.
    Mesh& MakeCube(ColorRGBA32 left, ColorRGBA32 right)
    {
        static const int kFaces[6][4][3] = {
            {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
            {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
            {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        std::vector<uint16_t> indices;
        for (int f = 0; f < 6; ++f)
        {
            const uint16_t base = uint16_t(positions.size());
            for (int v = 0; v < 4; ++v)
            {
                positions.push_back(Vector3f(float(kFaces[f][v][0]), float(kFaces[f][v][1]), float(kFaces[f][v][2])));
                colors.push_back(kFaces[f][v][0] < 0 ? left : right);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
        return MakeMesh(positions, colors, {indices});
    }
    Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<ColorRGBA32>& colors,
        const std::vector<std::vector<uint16_t>>& subMeshes)
    {
        meshes.push_back(std::make_unique<Mesh>(kMemBaseObject));
        Mesh& mesh = *meshes.back();
        const uint32_t n = uint32_t(positions.size());
        mesh.ResizeVertices(n, kChannels);
        mesh.SetVertices(positions.data(), n);
        mesh.SetColors32(colors.data(), n);
        mesh.SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            EXPECT_TRUE(mesh.SetIndices(subMeshes[s].data(), uint32_t(subMeshes[s].size()), uint32_t(s), kPrimitiveTriangles, true, 0));
        mesh.CreateMesh();
        return mesh;
    }
    // Two rectangles along the bottom, already in clip space and clockwise on screen like the
    // engine's front faces, one sub-mesh each and contiguous in the index buffer, as a static
    // batch combines them.
    Mesh& MakeStaticBatch()
    {
        const float l0 = Clip(4), r0 = Clip(28), l1 = Clip(36), r1 = Clip(60), b = Clip(4), t = Clip(20);
        const std::vector<Vector3f> positions = {
            {l0, b, 0}, {r0, b, 0}, {r0, t, 0}, {l0, t, 0}, {l1, b, 0}, {r1, b, 0}, {r1, t, 0}, {l1, t, 0}};
        const ColorRGBA32 red(220, 40, 40, 255), green(40, 200, 90, 255);
        const std::vector<ColorRGBA32> colors = {red, red, red, red, green, green, green, green};
        return MakeMesh(positions, colors, {{0, 2, 1, 0, 3, 2}, {4, 6, 5, 4, 7, 6}});
    }

    // The scene: fifty cubes in ten columns of colours, the mirrored cube, then the static batch.
    void BuildScene()
    {
        for (int column = 0; column < kCubeColumns; ++column)
        {
            const uint8_t shade = uint8_t(60 + column * 20);
            columnCubes.push_back(&MakeCube(ColorRGBA32(shade, 255 - shade, 128, 255), ColorRGBA32(shade, 255 - shade, 255, 255)));
        }
        for (int row = 0; row < kCubeRows; ++row)
            for (int column = 0; column < kCubeColumns; ++column)
                providers.push_back(std::make_unique<MeshNodeProvider>(
                    *columnCubes[size_t(column)], CubeMatrix(4.0f + 6.0f * float(column), 32.0f + 6.0f * float(row), 2.0f, false)));
        Mesh& arrow = MakeCube(ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 0, 255, 255));
        providers.push_back(std::make_unique<MeshNodeProvider>(arrow, CubeMatrix(32.0f, 25.0f, 3.0f, true), kTransformScaleOddNegative));
        Mesh& combined = MakeStaticBatch();
        providers.push_back(std::make_unique<MeshNodeProvider>(combined, Matrix4x4f::identity, 0, 2));
        providers.push_back(std::make_unique<MeshNodeProvider>(combined, Matrix4x4f::identity, 0, 2));
        std::vector<RenderNodeProvider*> list;
        for (std::unique_ptr<MeshNodeProvider>& provider : providers)
            list.push_back(provider.get());
        AddRenderNodesImmediate(list.data(), int(list.size()), queue);

        for (int i = 0; i < kCubeColumns * kCubeRows + 1; ++i)
            pairs.push_back(RenderNodeBatchPair{i, 0});
        pairs.push_back(RenderNodeBatchPair{kCubeColumns * kCubeRows + 1, 0});
        pairs.push_back(RenderNodeBatchPair{kCubeColumns * kCubeRows + 2, 1});
    }

    std::vector<uint8_t> Render(bool dynamicBatching)
    {
        device->BeginFrame();
        const float background[4] = {0.1f, 0.1f, 0.15f, 1};
        BeginTarget(background);
        const float white[4] = {1, 1, 1, 1};
        SetTintedProgram(white);
        RenderNodeBatchState state = {uint8_t(dynamicBatching ? 1 : 0), {0, 0}, nullptr};
        RenderNodeBatch batch = {pairs.data(), int32_t(pairs.size()), &state};
        device->ResetFrameStats();
        device->BeginFrameStats();
        DrawMeshNodesBatched(queue, batch, int32_t(kChannels));
        drawCalls = device->GetFrameStats().drawCalls;
        device->EndFrameStats();
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, 64, 64}, pixels));
        device->EndFrame();
        return pixels;
    }
    const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[size_t(y * 64 + x) * 4]; }

    // The scene batched and single, against the golden image and known pixels within the tolerance.
    void CheckScene(int tolerance)
    {
        BuildScene();
        const std::vector<uint8_t> batched = Render(true);
        EXPECT_EQ(3, drawCalls) << "one chunk of fifty cubes, the mirrored cube, one merged static range";
        EXPECT_EQ("", CompareWithGoldenImage("mesh-draw-path", batched, 64, 64, tolerance));
        // A cube runs from its left colour to its right one; the mirrored cube the other way.
        EXPECT_NEAR(60, At(batched, 2, 32)[0], tolerance);
        EXPECT_LT(At(batched, 2, 32)[2], At(batched, 5, 32)[2]);
        EXPECT_NEAR(240, At(batched, 59, 56)[0], tolerance) << "the last cube of the last row";
        EXPECT_GT(At(batched, 29, 25)[2], At(batched, 34, 25)[2]);
        EXPECT_LT(At(batched, 29, 25)[0], At(batched, 34, 25)[0]);
        // Both statically batched rectangles are drawn.
        EXPECT_NEAR(220, At(batched, 10, 10)[0], tolerance);
        EXPECT_NEAR(200, At(batched, 50, 10)[1], tolerance);

        const std::vector<uint8_t> single = Render(false);
        EXPECT_EQ("", CompareWithGoldenImage("mesh-draw-path", single, 64, 64, tolerance)) << "dynamic batching off";
        EXPECT_EQ(52, drawCalls);
    }

    RenderNodeQueue queue{kMemRenderer};
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<Mesh*> columnCubes;
    std::vector<std::unique_ptr<MeshNodeProvider>> providers;
    std::vector<RenderNodeBatchPair> pairs;
    int drawCalls = 0;
};
}

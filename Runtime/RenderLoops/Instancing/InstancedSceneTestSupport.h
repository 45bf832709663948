// Test support: the scene of the instanced golden image, drawn on each real device: 300 instances
// of one quad mesh in a 20 x 15 grid of 3-pixel cells of a 64 x 64 target, each with its own
// transform and colour in the per-instance block, and the checks of the read-back.
#pragma once

#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace instanced_scene
{
constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kInstances = kColumns * kRows;
// The clear colour of the scene.
constexpr float kBackground[4] = {0.1f, 0.1f, 0.15f, 1};

// Instance i sits in column i % 20, row i / 20: a 2-pixel square at the lower left of a 3-pixel
// cell, its edges on pixel boundaries (clip coordinate p / 32 - 1), so the GPU covers whole pixels.
inline int CellX(int i) { return 2 + 3 * (i % kColumns); }
inline int CellY(int i) { return 10 + 3 * (i / kColumns); }

inline ColorRGBA32 InstanceColor(int i)
{
    const int column = i % kColumns, row = i / kColumns;
    return ColorRGBA32(uint8_t(40 + column * 11), uint8_t(30 + row * 15), uint8_t((i * 53) % 256), 255);
}

// The square -1..1 in two triangles, clockwise on screen like the engine's front faces, uploaded
// to the current device.
inline std::unique_ptr<Mesh> MakeQuad()
{
    auto mesh = std::make_unique<Mesh>(kMemBaseObject);
    const Vector3f positions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, true, 0));
    mesh->CreateMesh();
    return mesh;
}

// The instances' transforms and colours as the block's arrays.
inline void FillBlock(PropertySheet& block)
{
    std::vector<Matrix4x4f> matrices(kInstances, Matrix4x4f::identity);
    std::vector<Vector4f> colors(kInstances);
    for (int i = 0; i < kInstances; ++i)
    {
        Matrix4x4f& m = matrices[size_t(i)];
        m.m_Data[0] = 1.0f / 32.0f;
        m.m_Data[5] = 1.0f / 32.0f;
        m.m_Data[12] = float(CellX(i) + 1) / 32.0f - 1.0f;
        m.m_Data[13] = float(CellY(i) + 1) / 32.0f - 1.0f;
        const ColorRGBA32 c = InstanceColor(i);
        colors[size_t(i)] = Vector4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    }
    block.SetArrayProperty(GetInstancedBuiltinArrayID(kInstancedObjectToWorld), kPropertyKindMatrix, matrices.data(), kInstances);
    block.SetArrayProperty(PropertyNameToID("_Color"), kPropertyKindVector, colors.data(), kInstances);
}

// The quad on the current device with its buffers and draw range, and the block of its instances.
struct Scene
{
    // Run under ASSERT_NO_FATAL_FAILURE.
    void Prepare()
    {
        mesh = MakeQuad();
        ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 1u << kShaderChannelVertex, nullptr, false));
        ASSERT_TRUE(GetSubMeshDrawRange(mesh->GetSharedData(), 0, false, range));
        FillBlock(block);
    }
    // Before the device goes.
    void Release()
    {
        if (mesh != nullptr)
            mesh->ReleaseGpuBuffers();
        mesh.reset();
    }

    std::unique_ptr<Mesh> mesh;
    MeshBuffers buffers = {};
    DrawBuffersRange range = {};
    PropertySheet block{kMemTest};
};

// The layout of the program's description, with the per-draw sizing and instance count expected.
// Run under ASSERT_NO_FATAL_FAILURE.
inline void BuildLayout(InstancingLayout& layout, const GpuProgramParameters& description, bool perDrawSizing, uint32_t maxInstances)
{
    const GpuProgramParameters* descriptions[1] = {&description};
    InstancingLayout::Build(layout, descriptions, 1);
    ASSERT_TRUE(layout.IsInstanced());
    EXPECT_EQ(perDrawSizing, layout.HasPerDrawSizing());
    EXPECT_EQ(maxInstances, layout.GetMaxInstances());
}

// The read-back (bottom row first) against the golden image within the tolerance: the first
// instance of each batch of 128 and the last one, each in its own colour at its own place, and
// the gap between two squares keeping the background.
inline void CheckPixels(const std::vector<uint8_t>& pixels, int tolerance)
{
    EXPECT_EQ("", CompareWithGoldenImage("instanced-draw-300", pixels, 64, 64, tolerance));
    auto at = [&](int x, int y) { return &pixels[size_t(y * 64 + x) * 4]; };
    for (int i : {0, 128, 256, 299})
    {
        const ColorRGBA32 color = InstanceColor(i);
        const uint8_t* p = at(CellX(i) + 1, CellY(i) + 1);
        EXPECT_NEAR(color.r, p[0], tolerance) << i;
        EXPECT_NEAR(color.g, p[1], tolerance) << i;
        EXPECT_NEAR(color.b, p[2], tolerance) << i;
    }
    EXPECT_NEAR(26, at(CellX(0) + 2, CellY(0))[0], tolerance);
}
}

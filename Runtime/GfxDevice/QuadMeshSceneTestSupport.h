// Test support: the quad-mesh golden scene drawn on each real device: a mesh of two quads
// (a gradient over the left half, a flat square on the right), drawn through the triangle lists
// its upload appends for devices without quads, against the golden image "opengl-quad-mesh".
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace quad_mesh_scene
{
constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

// The two quads, clockwise on screen, uploaded to the current device.
inline void MakeMesh(Mesh& mesh)
{
    mesh.ResizeVertices(8, kChannels);
    const Vector3f positions[8] = {{-0.9f, -0.9f, 0}, {-0.1f, -0.9f, 0}, {-0.1f, 0.9f, 0}, {-0.9f, 0.9f, 0},
        {0.2f, -0.5f, 0}, {0.8f, -0.5f, 0}, {0.8f, 0.5f, 0}, {0.2f, 0.5f, 0}};
    const ColorRGBA32 colors[8] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255},
        {255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}};
    mesh.SetVertices(positions, 8);
    mesh.SetColors32(colors, 8);
    const uint16_t quads[8] = {0, 3, 2, 1, 4, 7, 6, 5};
    ASSERT_TRUE(mesh.SetIndices(quads, 8, 0, kPrimitiveQuads, true, 0));
    mesh.CreateMesh();
}

// The mesh's triangulated copy drawn with the program set.
inline void DrawMesh(GfxDevice& device, Mesh& mesh)
{
    MeshBuffers record;
    ASSERT_TRUE(mesh.GetMeshBuffers(record, kChannels, nullptr, false));
    ASSERT_NE(nullptr, record.vertexDeclaration);
    const SubMesh& subMesh = mesh.GetSharedData().subMeshes[0];
    ASSERT_EQ(12u, subMesh.triangulatedIndexCount);
    VertexStreamSource streams[kMaxVertexStreams] = {};
    for (int32_t i = 0; i < record.streamCount; ++i)
        streams[i] = VertexStreamSource{record.streams[i].buffer, record.streams[i].stride};
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.firstIndexByte = subMesh.triangulatedFirstByte;
    range.indexCount = subMesh.triangulatedIndexCount;
    range.vertexCount = mesh.GetVertexCount();
    device.DrawBuffers(record.indexBuffer, 2, streams, record.streamCount, &range, 1, record.vertexDeclaration, kChannels);
}

// The read-back (bottom row first) against the golden image within the tolerance, the flat
// square's colour at its centre and black above it.
inline void CheckPixels(const std::vector<uint8_t>& pixels, int tolerance)
{
    EXPECT_EQ("", CompareWithGoldenImage("opengl-quad-mesh", pixels, 64, 64, tolerance));
    const struct
    {
        int x, y;
        uint8_t rgba[4];
    } points[] = {{48, 32, {255, 128, 0, 255}}, {48, 60, {0, 0, 0, 255}}};
    for (const auto& point : points)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(point.rgba[c], pixels[size_t(point.y * 64 + point.x) * 4 + c], tolerance) << point.x << ", " << point.y;
}
}

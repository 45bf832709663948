// Test support of the drawing tests: a recording device that keeps the ranges, view matrix and
// channels of every draw and the world matrices it was given, and a fixture that installs it with meshes built to order.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Keeps a snapshot of device state with every DrawBuffers call, so that a test can inspect draws
// after the code under test has restored its matrices. World matrix changes are listed separately,
// in call order, and the two lists for them grow together, so equal indices belong to one call.
class DrawRecordingDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        // Serves to identify the buffer; it is not owned and may be gone once the mesh has
        // released its buffers.
        GfxBuffer* indexBuffer;
        int32_t streamCount;
        // Copied, because the caller's range array need not outlive the draw call.
        std::vector<DrawBuffersRange> ranges;
        Matrix4x4f view;
        uint32_t channelMask;
        // The first stream's stride, and the projection and world matrix the draw was made with.
        uint32_t stride;
        Matrix4x4f projection;
        Matrix4x4f world;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        // The matrices are read at the moment of the draw. Without streams the stride is recorded
        // as 0, so streams[0] is not touched.
        draws.push_back(Draw{indexBuffer, streamCount, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), GetViewMatrix(), channelMask,
            streamCount > 0 ? streams[0].stride : 0u, GetProjectionMatrix(), GetWorldMatrix()});
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t flags) override
    {
        RecordingGfxDevice::SetWorldMatrixAndType(matrix, flags);
        worldTypes.push_back(flags);
        worldMatrices.push_back(matrix);
    }
    void ReleaseSharedMeshData(SharedMeshData* data) override
    {
        ++sharedReleases;
        // Goes straight to the GfxBackendDevice version, after counting the release.
        GfxBackendDevice::ReleaseSharedMeshData(data);
    }

    std::vector<Draw> draws;
    std::vector<uint32_t> worldTypes;
    std::vector<Matrix4x4f> worldMatrices;
    int sharedReleases = 0;
};

// Installs the recording device for one test and owns the meshes drawn with it. The device's caps
// are set before it becomes current, and what was installed before comes back in TearDown.
class DrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        GraphicsCaps& caps = device.EditCaps();
        for (int32_t& mask : caps.vertexFormatDimensionMask)
            mask = 0xF;
        caps.defaultVertexChannelMask = 0;
        caps.hasComputeSkinning = false;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        // GPU buffers are released while the recording device is still installed, so the release
        // reaches the device that was current when they were made.
        for (std::unique_ptr<Mesh>& mesh : meshes)
            mesh->ReleaseGpuBuffers();
        meshes.clear();
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // A readable mesh of n vertices (positions (v, 0, 0), normals +z, uv (v, 0)) with one sub-mesh
    // per index list, all of the topology, uploaded.
    Mesh& MakeMesh(uint32_t n, const std::vector<std::vector<uint16_t>>& subMeshes, int32_t topology,
        uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0))
    {
        // The vector holds pointers, so the returned reference stays valid when further meshes are
        // added, until TearDown clears them.
        meshes.push_back(std::make_unique<Mesh>(kMemBaseObject));
        Mesh& mesh = *meshes.back();
        mesh.ResizeVertices(n, channels);
        std::vector<Vector3f> positions(n), normals(n, Vector3f(0, 0, 1));
        std::vector<Vector2f> uvs(n);
        for (uint32_t v = 0; v < n; ++v)
        {
            positions[v] = Vector3f(float(v), 0, 0);
            uvs[v] = Vector2f(float(v), 0);
        }
        mesh.SetVertices(positions.data(), n);
        // Normals and uvs are written only if the caller asked for those channels, so a mesh can
        // be built without them.
        if ((channels & (1u << kShaderChannelNormal)) != 0)
            mesh.SetNormals(normals.data(), n);
        if ((channels & (1u << kShaderChannelTexCoord0)) != 0)
            mesh.SetUV2D(0, uvs.data(), n);
        mesh.SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            EXPECT_TRUE(mesh.SetIndices(subMeshes[s].data(), uint32_t(subMeshes[s].size()), uint32_t(s), topology, true, 0));
        // Comes last, so the upload sees the vertices and all the index lists.
        mesh.CreateMesh();
        return mesh;
    }

    // Declared before the meshes and therefore destroyed after them.
    DrawRecordingDevice device;
    std::vector<std::unique_ptr<Mesh>> meshes;

private:
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};

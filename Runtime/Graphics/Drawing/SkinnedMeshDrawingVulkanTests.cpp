// Compute skinning on the Vulkan device (lavapipe), which skins on the GPU of its own, with the
// built-in kernels' SPIR-V: the GPU-written buffer, read back through the device, against the CPU
// kernels' deformation of the same mesh and skeleton.
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Graphics/Drawing/SkinnedSceneTestSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Holds the device, scene and saved global state for a test; googletest runs TearDown even when
// SetUp skips or an assertion ends the body early.
class VulkanLavapipeSkinning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the device is made, so TearDown can put the earlier caps back.
        m_SavedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
        SetUserCacheFolder(EngineString(m_Cache.Path().c_str()));
        device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice());
        if (device == nullptr)
            GTEST_SKIP() << "no Vulkan device could be made here";
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
        m_Settings = std::make_unique<ScopedGpuSkinningSettings>();
    }
    void TearDown() override
    {
        // Null after a skipped SetUp; the caps and cache folder below are restored either way.
        if (device != nullptr)
        {
            // GPU resources must go while the device still exists. After a full run the scene is
            // already empty and this does nothing; after a failed ASSERT it still holds renderers
            // and a mesh.
            scene.Clear();
            device->FinishRendering();
            m_Settings.reset();
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
            KAVRI_DELETE(device, kMemGfxDevice);
            DestroyVulkanContext();
        }
        GetGraphicsCaps() = *m_SavedCaps;
        SetUserCacheFolder(EngineString());
    }

    LavapipeTestHarness harness;
    VulkanGfxDevice* device = nullptr;
    SkinnedTestScene scene;

private:
    TemporaryFolder m_Cache{"kavri-vkskinning-"};
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
    std::unique_ptr<ScopedGpuSkinningSettings> m_Settings;
};
}

// For each bone count with and without tangents.
TEST_F(VulkanLavapipeSkinning, ComputeSkinningMatchesTheCpuKernels)
{
    if (!GetGraphicsCaps().hasComputeSkinning || !GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "the device lacks compute skinning";
    // Destroyed when the body ends, so the kernels are gone before TearDown deletes the device.
    ScopedSkinningKernels kernels;
    for (int32_t quality : {1, 2, 4})
        for (bool tangents : {false, true})
        {
            SCOPED_TRACE(std::to_string(quality) + (tangents ? " bones with tangents" : " bones"));
            // Renderer 0 keeps its GPU skinning objects and renderer 1 releases them, so both
            // paths deform one mesh and skeleton.
            scene.Build(2, 1, quality, tangents, true);
            ASSERT_TRUE(scene.renderers[0]->ShouldSkinOnGPU());
            ASSERT_FALSE(scene.renderers[1]->ShouldSkinOnGPU());
            // Position 3, normal 3 and tangent 4 floats: a stride of 40 bytes with tangents, 24
            // without.
            const size_t floats = tangents ? 10 : 6;

            // The CPU kernels on the second renderer's record.
            std::vector<float> expected(scene.n * floats, 0.0f);
            SkinMeshInfo* info = scene.renderers[1]->PrepareSkinning(8, nullptr);
            ASSERT_NE(nullptr, info);
            ASSERT_EQ(int32_t(floats * sizeof(float)), info->destinationStride);
            info->destination = reinterpret_cast<uint8_t*>(expected.data());
            DeformSkinnedMesh(*info);
            ReleaseSkinMeshInfo(info);

            GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
            GfxBuffer* gpu = scene.renderers[0]->GetSkinnedVertexBuffer();
            ASSERT_NE(nullptr, gpu);
            EXPECT_EQ(5u, gpu->GetDesc().target);
            // Starts at -1 while expected starts at 0, so buffers that nobody wrote would differ.
            std::vector<float> fromGpu(expected.size(), -1.0f);
            device->GetComputeBufferData(gpu, fromGpu.data(), uint32_t(fromGpu.size() * sizeof(float)), 0);
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(expected[i], fromGpu[i], 1e-4f) << "vertex " << i / floats << " value " << i % floats;
            // Agreement alone would also hold if neither side moved the vertices. Vertex 0 has z 1
            // in the mesh, and Bone0 sits at z 5, so real skinning shifts it clearly.
            EXPECT_GT(std::fabs(expected[2] - scene.positions[0].z), 1.0f);
            // Build appends to positions and renderers, so without this the next round would find
            // the old renderer at index 0.
            scene.Clear();
        }
}

// Skinned output on the OpenGL core device (llvmpipe): the same mesh and skeleton skinned by
// transform feedback or by the built-in compute kernels for one renderer and on the CPU for
// another, both buffers read back and compared vertex by vertex.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Graphics/Drawing/SkinnedSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SkinnedMeshDrawingGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        m_SavedCaps = GetGraphicsCaps();
        m_Settings = std::make_unique<ScopedGpuSkinningSettings>();
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            scene.Clear();
            GetGraphicsCaps() = m_SavedCaps;
            m_Settings.reset();
        }
        LlvmpipeProgramTest::TearDown();
    }

    // The GL buffer's bytes, read back through a mapping.
    std::vector<float> ReadBack(GfxBuffer* buffer)
    {
        std::vector<float> values(buffer->GetBufferSize() / sizeof(float));
        DataBufferGLES* storage = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        if (storage == nullptr)
            return {};
        const void* mapped = device->GetApi().MapBufferRange(storage->buffer, kGLBufferArray, 0, buffer->GetBufferSize(), GL_MAP_READ_BIT);
        if (mapped == nullptr)
            return {};
        std::memcpy(values.data(), mapped, values.size() * sizeof(float));
        device->GetApi().UnmapBuffer(storage->buffer, kGLBufferArray);
        return values;
    }

    SkinnedTestScene scene;

private:
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<ScopedGpuSkinningSettings> m_Settings;
};
}

TEST_F(SkinnedMeshDrawingGL, TransformFeedbackSkinningMatchesTheCpuSkinningOfTheSameMesh)
{
    if (device == nullptr)
        return;
    // The transform-feedback path: compute skinning off.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasGPUSkinning = true;
    caps.hasComputeSkinning = false;

    scene.Build(2, 1);
    ASSERT_NE(nullptr, scene.renderers[0]->GetGpuSkinningObject());
    ASSERT_TRUE(scene.renderers[0]->ShouldSkinOnGPU());
    ASSERT_FALSE(scene.renderers[1]->ShouldSkinOnGPU());

    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* gpu = scene.renderers[0]->GetSkinnedVertexBuffer();
    GfxBuffer* cpu = scene.renderers[1]->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, gpu);
    ASSERT_NE(nullptr, cpu);
    EXPECT_EQ(3u, gpu->GetDesc().usage);
    const std::vector<float> fromGpu = ReadBack(gpu);
    const std::vector<float> fromCpu = ReadBack(cpu);
    ASSERT_EQ(size_t(scene.n * 6), fromCpu.size());
    ASSERT_EQ(fromCpu.size(), fromGpu.size());
    for (size_t i = 0; i < fromCpu.size(); ++i)
        EXPECT_NEAR(fromCpu[i], fromGpu[i], 1e-4f) << "vertex " << i / 6 << " value " << i % 6;
    // Both moved the vertices away from the bind pose.
    EXPECT_GT(std::fabs(fromCpu[2] - scene.positions[0].z), 1.0f);
}

// Compute skinning with the built-in kernels against the CPU kernels, for each bone count with
// and without tangents: the GPU-written buffer holds the same vertices as the CPU-written one.
TEST_F(SkinnedMeshDrawingGL, ComputeSkinningMatchesTheCpuSkinningOfTheSameMesh)
{
    if (device == nullptr)
        return;
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "the device lacks compute skinning: no compute programs on this context";
    // The OpenGL device leaves compute skinning off of its own; the kernels run here all the same.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasGPUSkinning = true;
    caps.hasComputeSkinning = true;
    ScopedSkinningKernels kernels;

    for (int32_t quality : {1, 2, 4})
        for (bool tangents : {false, true})
        {
            SCOPED_TRACE(std::to_string(quality) + (tangents ? " bones with tangents" : " bones"));
            scene.Build(2, 1, quality, tangents, true);
            ASSERT_NE(nullptr, scene.renderers[0]->GetBoneMatrixBuffer());
            ASSERT_TRUE(scene.renderers[0]->ShouldSkinOnGPU());
            ASSERT_FALSE(scene.renderers[1]->ShouldSkinOnGPU());
            GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
            device->GetApi().gl.glMemoryBarrier(GL_ALL_BARRIER_BITS);
            GfxBuffer* gpu = scene.renderers[0]->GetSkinnedVertexBuffer();
            GfxBuffer* cpu = scene.renderers[1]->GetSkinnedVertexBuffer();
            ASSERT_NE(nullptr, gpu);
            ASSERT_NE(nullptr, cpu);
            // The kernels wrote a GPU-writable vertex buffer.
            EXPECT_EQ(5u, gpu->GetDesc().target);
            const size_t floats = tangents ? 10 : 6;
            const std::vector<float> fromGpu = ReadBack(gpu);
            const std::vector<float> fromCpu = ReadBack(cpu);
            ASSERT_EQ(size_t(scene.n) * floats, fromCpu.size());
            ASSERT_EQ(fromCpu.size(), fromGpu.size());
            for (size_t i = 0; i < fromCpu.size(); ++i)
                EXPECT_NEAR(fromCpu[i], fromGpu[i], 1e-4f) << "vertex " << i / floats << " value " << i % floats;
            EXPECT_GT(std::fabs(fromCpu[2] - scene.positions[0].z), 1.0f);
            EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
            scene.Clear();
        }
}

// A lost context takes every GL object with it: the rebuild lets the renderers drop theirs and make
// the skinning objects again, the mesh uploads again, and the next skinning pass fills new buffers
// with the same vertices.
TEST_F(SkinnedMeshDrawingGL, LostContextRebuildBringsBackTheSkinningObjects)
{
    if (device == nullptr)
        return;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasGPUSkinning = true;
    caps.hasComputeSkinning = false;
    scene.Build(1, 1);
    SkinnedMeshRenderer* renderer = scene.renderers[0];
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    const std::vector<float> before = ReadBack(renderer->GetSkinnedVertexBuffer());
    ASSERT_EQ(size_t(scene.n * 6), before.size());

    DestroyMasterGraphicsContext();
    ASSERT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(nullptr, renderer->GetSkinnedVertexBuffer());
    ASSERT_NE(nullptr, renderer->GetGpuSkinningObject());
    ASSERT_TRUE(renderer->ShouldSkinOnGPU());

    // The mesh's buffers named objects of the old context too: the rebuild gave it new ones.
    EXPECT_EQ(0, scene.mesh->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    const std::vector<float> after = ReadBack(renderer->GetSkinnedVertexBuffer());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-4f) << "vertex " << i / 6 << " value " << i % 6;
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
}

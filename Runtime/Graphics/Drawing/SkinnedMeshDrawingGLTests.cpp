// Skinned output on the OpenGL core device (llvmpipe): the same mesh and skeleton skinned by
// transform feedback for one renderer and on the CPU for another, both buffers read back and
// compared vertex by vertex.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        m_SavedCaps = GetGraphicsCaps();
        m_PlayerSettings = std::make_unique<PlayerSettings>(kMemManager);
        m_PlayerSettings->gpuSkinning = true;
        SetPlayerSettingsInstance(m_PlayerSettings.get());
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            for (SkinnedMeshRenderer* renderer : renderers)
            {
                renderer->RemovedFromScene();
                renderer->ReleaseGPUResources();
            }
            if (mesh != nullptr)
                mesh->ReleaseGpuBuffers();
            GetGraphicsCaps() = m_SavedCaps;
            SetPlayerSettingsInstance(nullptr);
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

    // Eight vertices on two bones; the first gpuCount of count renderers keep the device's
    // skinning object, the rest skin on the CPU.
    void BuildScene(int count, int gpuCount)
    {
        std::vector<Vector3f> normals;
        std::vector<BoneWeights4> weights;
        for (uint32_t v = 0; v < n; ++v)
        {
            positions.push_back(Vector3f(float(v) * 0.5f, float(v % 3), 1.0f - float(v) * 0.25f));
            Vector3f normal(float(v % 2), 1.0f, float(v % 3) * 0.5f);
            normals.push_back(normal / std::sqrt(Dot(normal, normal)));
            const float w = float(v) / float(n - 1);
            weights.push_back(BoneWeights4{{w, 1.0f - w, 0, 0}, {1, 0, 0, 0}});
        }
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v + 2 < n; ++v)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        mesh = objects.Make<Mesh>();
        mesh->SetVertices(positions.data(), n);
        mesh->SetNormals(normals.data(), n);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
        Matrix4x4f poses[2];
        poses[0].SetIdentity();
        poses[1].SetTranslate(Vector3f(-1, 0, 0.5f));
        mesh->SetBindposes(poses, 2);
        mesh->SetBoneWeights(weights.data(), n);
        mesh->CreateMesh();

        GameObject* owner = objects.MakeGameObject("Skinned");
        GameObject* first = objects.MakeGameObject("Bone0", owner);
        GameObject* second = objects.MakeGameObject("Bone1", first);
        first->GetTransform()->SetLocalPosition(Vector3f(0, 2, 5));
        first->GetTransform()->SetLocalRotation(Quaternionf(0, 0.3826834f, 0, 0.9238795f));
        second->GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        second->GetTransform()->SetLocalScale(Vector3f(1, 2, 1));
        const int32_t bones[2] = {first->GetTransform()->GetInstanceID(), second->GetTransform()->GetInstanceID()};
        for (int i = 0; i < count; ++i)
        {
            GameObject* holder = objects.MakeGameObject(i < gpuCount ? "GPU" : "CPU", owner);
            SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
            holder->AddComponentInternal(renderer);
            renderer->SetBones(bones, 2);
            renderer->SetMesh(mesh);
            renderer->SetQuality(2);
            // Its load made the device's skinning object; the CPU one goes without.
            if (i >= gpuCount)
                renderer->ReleaseGPUResources();
            renderer->AddedToScene();
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
    }

    static const uint32_t n = 8;
    SceneObjects objects;
    std::vector<Vector3f> positions;
    Mesh* mesh = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;

private:
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<PlayerSettings> m_PlayerSettings;
};
}

TEST_F(SkinnedMeshDrawingGL, TransformFeedbackSkinningMatchesTheCpuSkinningOfTheSameMesh)
{
    if (device == nullptr)
        return;
    // Transform feedback is the GPU path here: the compute kernels are not on the host.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasGPUSkinning = true;
    caps.hasComputeSkinning = false;

    BuildScene(2, 1);
    ASSERT_NE(nullptr, renderers[0]->GetGpuSkinningObject());
    ASSERT_TRUE(renderers[0]->ShouldSkinOnGPU());
    ASSERT_FALSE(renderers[1]->ShouldSkinOnGPU());

    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    GfxBuffer* gpu = renderers[0]->GetSkinnedVertexBuffer();
    GfxBuffer* cpu = renderers[1]->GetSkinnedVertexBuffer();
    ASSERT_NE(nullptr, gpu);
    ASSERT_NE(nullptr, cpu);
    EXPECT_EQ(3u, gpu->GetDesc().usage);
    const std::vector<float> fromGpu = ReadBack(gpu);
    const std::vector<float> fromCpu = ReadBack(cpu);
    ASSERT_EQ(size_t(n * 6), fromCpu.size());
    ASSERT_EQ(fromCpu.size(), fromGpu.size());
    for (size_t i = 0; i < fromCpu.size(); ++i)
        EXPECT_NEAR(fromCpu[i], fromGpu[i], 1e-4f) << "vertex " << i / 6 << " value " << i % 6;
    // Both moved the vertices away from the bind pose.
    EXPECT_GT(std::fabs(fromCpu[2] - positions[0].z), 1.0f);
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
    BuildScene(1, 1);
    SkinnedMeshRenderer* renderer = renderers[0];
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    const std::vector<float> before = ReadBack(renderer->GetSkinnedVertexBuffer());
    ASSERT_EQ(size_t(n * 6), before.size());

    DestroyMasterGraphicsContext();
    ASSERT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(nullptr, renderer->GetSkinnedVertexBuffer());
    ASSERT_NE(nullptr, renderer->GetGpuSkinningObject());
    ASSERT_TRUE(renderer->ShouldSkinOnGPU());

    // The mesh's buffers named objects of the old context too: the rebuild gave it new ones.
    EXPECT_EQ(0, mesh->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
    ASSERT_NE(nullptr, renderer->GetSkinnedVertexBuffer());
    const std::vector<float> after = ReadBack(renderer->GetSkinnedVertexBuffer());
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(before[i], after[i], 1e-4f) << "vertex " << i / 6 << " value " << i % 6;
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
}

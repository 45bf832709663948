// Test support of the GPU skinning tests on real devices: a small skinned scene (eight vertices on
// a three-bone skeleton, renderers that skin on the GPU or on the CPU) and the built-in skinning
// kernels as the data builder writes them, handed to the device's compute skinning.
#pragma once

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Tools/DataWriter/SkinningComputeShader.h"

#include <cmath>
#include <memory>
#include <vector>

// The skinning manager and player settings that let renderers skin on the GPU ("gpuSkinning"
// on), for the scope.
class ScopedGpuSkinningSettings
{
public:
    ScopedGpuSkinningSettings() : m_Settings(std::make_unique<PlayerSettings>(kMemManager))
    {
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        m_Settings->gpuSkinning = true;
        SetPlayerSettingsInstance(m_Settings.get());
    }
    ~ScopedGpuSkinningSettings() { SetPlayerSettingsInstance(nullptr); }
    ScopedGpuSkinningSettings(const ScopedGpuSkinningSettings&) = delete;
    ScopedGpuSkinningSettings& operator=(const ScopedGpuSkinningSettings&) = delete;

private:
    std::unique_ptr<PlayerSettings> m_Settings;
};

struct SkinnedTestScene
{
    static constexpr uint32_t n = 8;

    // Eight vertices on two bones (spread: on four influences of three bones); the first gpuCount
    // of count renderers keep the device's skinning objects, the rest skin on the CPU, with
    // quality bones per vertex.
    void Build(int count, int gpuCount, int32_t quality = 2, bool tangents = false, bool spread = false)
    {
        std::vector<Vector3f> normals;
        std::vector<Vector4f> tangentValues;
        std::vector<BoneWeights4> weights;
        for (uint32_t v = 0; v < n; ++v)
        {
            positions.push_back(Vector3f(float(v) * 0.5f, float(v % 3), 1.0f - float(v) * 0.25f));
            Vector3f normal(float(v % 2), 1.0f, float(v % 3) * 0.5f);
            normals.push_back(normal / std::sqrt(Dot(normal, normal)));
            tangentValues.push_back(Vector4f(1.0f, 0.0f, float(v % 2), v % 3 == 0 ? -1.0f : 1.0f));
            const float w = float(v) / float(n - 1);
            if (spread)
            {
                const float a = 0.1f + 0.5f * w, b = 0.4f * (1.0f - w), c = 0.3f * (1.0f - w);
                weights.push_back(BoneWeights4{{a, b, c, 1.0f - a - b - c}, {1, 0, 2, 1}});
            }
            else
                weights.push_back(BoneWeights4{{w, 1.0f - w, 0, 0}, {1, 0, 0, 0}});
        }
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v + 2 < n; ++v)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        mesh = objects.Make<Mesh>();
        mesh->SetVertices(positions.data(), n);
        mesh->SetNormals(normals.data(), n);
        if (tangents)
            mesh->SetTangents(tangentValues.data(), n);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
        Matrix4x4f poses[3];
        poses[0].SetIdentity();
        poses[1].SetTranslate(Vector3f(-1, 0, 0.5f));
        poses[2].SetTranslate(Vector3f(0.25f, -0.5f, 0));
        mesh->SetBindposes(poses, 3);
        mesh->SetBoneWeights(weights.data(), n);
        mesh->CreateMesh();

        GameObject* owner = objects.MakeGameObject("Skinned");
        GameObject* first = objects.MakeGameObject("Bone0", owner);
        GameObject* second = objects.MakeGameObject("Bone1", first);
        first->GetTransform()->SetLocalPosition(Vector3f(0, 2, 5));
        first->GetTransform()->SetLocalRotation(Quaternionf(0, 0.3826834f, 0, 0.9238795f));
        second->GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        second->GetTransform()->SetLocalScale(Vector3f(1, 2, 1));
        GameObject* third = objects.MakeGameObject("Bone2", second);
        third->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        third->GetTransform()->SetLocalRotation(Quaternionf(0.2588190f, 0, 0, 0.9659258f));
        const int32_t bones[3] = {first->GetTransform()->GetInstanceID(), second->GetTransform()->GetInstanceID(),
            third->GetTransform()->GetInstanceID()};
        for (int i = 0; i < count; ++i)
        {
            GameObject* holder = objects.MakeGameObject(i < gpuCount ? "GPU" : "CPU", owner);
            SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
            holder->AddComponentInternal(renderer);
            renderer->SetBones(bones, 3);
            renderer->SetMesh(mesh);
            renderer->SetQuality(quality);
            // Its load made the device's skinning objects; the CPU one goes without.
            if (i >= gpuCount)
                renderer->ReleaseGPUResources();
            renderer->AddedToScene();
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
    }

    void Clear()
    {
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            renderer->RemovedFromScene();
            renderer->ReleaseGPUResources();
        }
        renderers.clear();
        if (mesh != nullptr)
            mesh->ReleaseGpuBuffers();
        mesh = nullptr;
        positions.clear();
    }

    SceneObjects objects;
    std::vector<Vector3f> positions;
    Mesh* mesh = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
};

// The built-in skinning kernels made on the current device and handed to its compute skinning;
// the lookup of the built-in resources comes back at the end of the scope.
class ScopedSkinningKernels
{
public:
    ScopedSkinningKernels()
    {
        m_Kernels = static_cast<ComputeShader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordComputeShader, 0, kMemShader, kCreateObjectDefault));
        FillSkinningComputeShader(*m_Kernels);
        m_Kernels->OnLoaded();
        Current() = m_Kernels;
        SetSkinningComputeShaderProvider([]() -> ComputeShaderBase* { return Current(); });
    }
    ~ScopedSkinningKernels()
    {
        SetSkinningComputeShaderProvider(FindBuiltinSkinningComputeShader);
        Current() = nullptr;
        m_Kernels->CleanupBeforeDestroy();
        DeleteObject(m_Kernels);
    }
    ScopedSkinningKernels(const ScopedSkinningKernels&) = delete;
    ScopedSkinningKernels& operator=(const ScopedSkinningKernels&) = delete;

private:
    static ComputeShader*& Current()
    {
        static ComputeShader* s_Kernels = nullptr;
        return s_Kernels;
    }
    ComputeShader* m_Kernels;
};

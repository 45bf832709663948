// The renderer base: static batch range, transform record and materials.
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererProvider.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>

namespace
{
    // The renderer answers of the bounds queries, installed with the renderer code.
    class RendererQueries : public RendererProvider
    {
    public:
        Renderer* GetRendererComponent(GameObject* gameObject) override
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = gameObject->GetComponentAtIndex(i);
                if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                    return static_cast<Renderer*>(component);
            }
            return nullptr;
        }
        bool IsSkinnedMeshRenderer(Renderer* renderer) override { return renderer->GetType()->IsDerivedFrom(&kTypeRecordSkinnedMeshRenderer); }
        void GetWorldAABB(Renderer* renderer, AABB* out) override { *out = renderer->GetTransformInfo().worldAABB; }
        void GetLocalAABB(Renderer* renderer, AABB* out) override { *out = renderer->GetTransformInfo().localAABB; }
        void GetTransformInfo(Renderer* renderer, Matrix4x4f* worldMatrix, AABB* localAABB) override
        {
            const RendererTransformInfo& info = renderer->GetTransformInfo();
            *worldMatrix = info.worldMatrix;
            *localAABB = info.localAABB;
        }
        Transform* GetEffectiveTransform(Renderer* renderer) override { return renderer->GetEffectiveTransform(); }
    };

    RendererQueries s_RendererQueries;
    const bool s_RendererQueriesInstalled = (SetRendererProvider(&s_RendererQueries), true);
}

RendererProvider& GetRendererQueries() { return s_RendererQueries; }

const TypeRecord* Renderer::GetTypeRecord() { return &kTypeRecordRenderer; }

Renderer::Renderer(MemLabel label, uint8_t rendererType)
    : Component(label)
    , RenderNodeProvider(rendererType)
    , m_StaticBatchInfo{0, 0}
    , m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_SceneTableIndex(-1)
    , m_UpdateCounter(0)
    , m_TransformDirty(true)
    , m_Visible(false)
    , m_MaterialCount(0)
    , m_Materials{}
{
    m_TransformInfo.lastUpdateCounter = -1;
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.previousWorldMatrix.SetIdentity();
    m_TransformInfo.worldAABB = m_LocalAABB;
    m_TransformInfo.localAABB = m_LocalAABB;
    m_TransformInfo.transformType = 0;
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_StaticBatchInfo = RendererStaticBatchInfo{firstSubMesh, subMeshCount};
}

void Renderer::ResetStaticBatchInfo()
{
    m_StaticBatchInfo = RendererStaticBatchInfo{0, 0};
    QueueBoundsUpdate();
}

Transform* Renderer::GetEffectiveTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Renderer::UpdateTransformInfo(int32_t updateCounter)
{
    Transform* transform = GetEffectiveTransform();
    Matrix4x4f world = Matrix4x4f::identity;
    if (transform != nullptr)
        transform->GetLocalToWorldMatrix(world);
    RendererTransformInfo& info = m_TransformInfo;
    if (info.lastUpdateCounter == -1)
        info.previousWorldMatrix = world;
    else if (info.lastUpdateCounter != updateCounter)
        info.previousWorldMatrix = info.worldMatrix;
    info.lastUpdateCounter = updateCounter;
    info.worldMatrix = world;
    info.localAABB = m_LocalAABB;
    info.transformType = world.ClassifyScale();
    TransformAABB(m_LocalAABB, world, info.worldAABB);
    m_TransformDirty = false;
}

const RendererTransformInfo& Renderer::GetTransformInfo()
{
    if (m_TransformDirty)
        UpdateTransformInfo(m_TransformInfo.lastUpdateCounter == -1 ? 0 : m_TransformInfo.lastUpdateCounter);
    return m_TransformInfo;
}

void Renderer::SetMaterialCount(int count)
{
    m_MaterialCount = static_cast<uint8_t>(std::clamp(count, 0, kMaxMaterials));
    for (int i = m_MaterialCount; i < kMaxMaterials; ++i)
        m_Materials[i] = 0;
}

void Renderer::SetMaterial(int index, int32_t materialInstanceID)
{
    if (index < 0 || index >= kMaxMaterials)
        return;
    if (index >= m_MaterialCount)
        m_MaterialCount = static_cast<uint8_t>(index + 1);
    m_Materials[index] = materialInstanceID;
}

int32_t Renderer::GetMaterial(int index) const { return index >= 0 && index < m_MaterialCount ? m_Materials[index] : 0; }

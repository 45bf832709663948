// The particle system renderer's factory, settings, scene registration and bounds.
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
Object* ProduceParticleSystemRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ParticleSystemRenderer), 16);
    return memory != nullptr ? new (memory) ParticleSystemRenderer(label) : nullptr;
}

const bool s_ParticleSystemRendererFunctions =
    SetEngineClassFactory(kTypeRecordParticleSystemRenderer, ProduceParticleSystemRenderer, sizeof(ParticleSystemRenderer));
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabel label)
    : Renderer(label, kRendererTypeParticleSystem)
    , m_RenderMode(kParticleRenderModeBillboard)
    , m_VelocityScale(0.0f)
    , m_LengthScale(2.0f)
    , m_Pivot(0.0f, 0.0f, 0.0f)
    , m_MeshSizeFactor(0.0f)
    , m_RequestsNoiseSum(false)
    , m_RequestsNoiseImpulse(false)
    , m_SceneRegistrationWanted(true)
{
}

const TypeRecord* ParticleSystemRenderer::GetTypeRecord()
{
    return &kTypeRecordParticleSystemRenderer;
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(ParticleSystem::GetTypeRecord())) : nullptr;
}

void ParticleSystemRenderer::SetSceneRegistration(bool registered)
{
    m_SceneRegistrationWanted = registered;
    if (registered)
        UpdateSceneMembership();
    else if (IsInScene())
        RemoveFromScene();
}

void ParticleSystemRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    if (ParticleSystem* system = GetParticleSystem())
    {
        // The box is already in world space: the record keeps the identity placement for it.
        const AABB world = system->GetWorldBounds();
        SetLocalAABB(world);
        RendererTransformInfo& info = GetTransformInfoForUpdate();
        if (info.lastUpdateCounter == -1)
            info.previousWorldMatrix = Matrix4x4f::identity;
        else if (info.lastUpdateCounter != updateFrame)
            info.previousWorldMatrix = info.worldMatrix;
        info.lastUpdateCounter = updateFrame;
        info.worldMatrix = Matrix4x4f::identity;
        info.localAABB = world;
        info.worldAABB = world;
        info.transformType = kNoScaleTransform;
        if (tableBounds != nullptr)
            *tableBounds = world;
        MarkTransformInfoUpdated();
        return;
    }
    Renderer::UpdateTransformInfo(updateFrame, tableBounds);
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        ParticleSystem::RestoreFromCulling(*system);
}

template<typename TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
}

template void ParticleSystemRenderer::Transfer(StreamWriteTransfer& transfer);
template void ParticleSystemRenderer::Transfer(StreamReadTransfer& transfer);
template void ParticleSystemRenderer::Transfer(PPtrRemapTransfer& transfer);
template void ParticleSystemRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleSystemRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

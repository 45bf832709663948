// The shape module's defaults, stream and stored form.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
    speed.RefreshPolynomialForms();
}

ShapeModule::ShapeModule(MemLabel label)
    : radius(label), arc(label)
{
    const uint32_t seed = 0;
    random.InitState(&seed);
    Reset();
}

void ShapeModule::Reset()
{
    enabled = 1;
    type = kParticleShapeCone;
    radius.value = 1.0f;
    radius.mode = 0;
    radius.spread = 0.0f;
    radius.speed.Reset(kMinMaxCurveScalar, 1.0f);
    angle = 25.0f;
    arc.value = 360.0f;
    arc.mode = 0;
    arc.spread = 0.0f;
    arc.speed.Reset(kMinMaxCurveScalar, 1.0f);
    alignToDirection = false;
    radiusPhase = previousRadiusPhase = arcPhase = previousArcPhase = 0.0f;
}

void ShapeModule::ResetSeed(uint32_t seed)
{
    random.InitState(&seed);
    radiusPhase = previousRadiusPhase = arcPhase = previousArcPhase = 0.0f;
}

Renderer* ShapeModule::ResolveRenderer() const
{
    if (!IsRendererShape())
        return nullptr;
    const int32_t id = type == kParticleShapeMeshRenderer ? m_MeshRenderer.GetInstanceID() : m_SkinnedMeshRenderer.GetInstanceID();
    Object* object = FindOrLoadPPtrTarget(id);
    // Stored data names any object: only a renderer is taken.
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ShapeModule)

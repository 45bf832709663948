// The shape module's defaults, stream and stored form.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cfloat>

namespace
{
inline float ClampSetting(float value, float lo, float hi)
{
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}
} // namespace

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
    : radius(label)
    , arc(label)
    , meshTotalArea(0.0f)
    , indicesPerPrimitive(3)
    , cachedMesh(nullptr)
    , cachedBounds(AABB::zero)
    , cachedUseMeshMaterialIndex(false)
    , cachedMeshMaterialIndex(0)
    , cachedUseMeshColors(true)
    , retainedMeshData(nullptr)
    , skinningData(nullptr)
    , areaRecords(label)
    , areaLookup(label)
    , subMeshColors(label)
    , owner(nullptr)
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
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    arc.value = 360.0f;
    arc.mode = 0;
    arc.spread = 0.0f;
    arc.speed.Reset(kMinMaxCurveScalar, 1.0f);
    alignToDirection = false;
    radiusPhase = previousRadiusPhase = arcPhase = previousArcPhase = 0.0f;
    // The cache forgets its mesh without unlinking: the next preparation resolves again. What is
    // retained stays counted until the release after the update.
    meshTotalArea = 0.0f;
    indicesPerPrimitive = 3;
    cachedMesh = nullptr;
    cachedBounds = AABB::zero;
    cachedUseMeshMaterialIndex = false;
    cachedMeshMaterialIndex = 0;
    cachedUseMeshColors = true;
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
    transfer.Transfer(length, "length");
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    transfer.Transfer(boxThickness, "boxThickness");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    // Held to the ranges the emitters rely on; a NaN takes the lower limit.
    radiusThickness = ClampSetting(radiusThickness, 0.0f, 1.0f);
    donutRadius = ClampSetting(donutRadius, 0.01f, FLT_MAX);
    length = ClampSetting(length, 0.0f, FLT_MAX);
    angle = ClampSetting(angle, 0.0f, 90.0f);
    for (int c = 0; c < 3; ++c)
    {
        boxThickness[c] = ClampSetting(boxThickness[c], 0.0f, 1.0f);
        m_Scale[c] = ClampSetting(m_Scale[c], 0.0f, FLT_MAX);
    }
    placementMode = placementMode < 0 ? 0 : (placementMode > 2 ? 2 : placementMode);
    m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : m_MeshMaterialIndex;
    randomDirectionAmount = ClampSetting(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = ClampSetting(randomPositionAmount, 0.0f, FLT_MAX);
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ShapeModule)

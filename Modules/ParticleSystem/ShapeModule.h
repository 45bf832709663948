// The shape module: where new particles start and in which direction they leave. So far its
// settings, stored form, random stream and phases, and the mesh hooks the core calls; placing the
// particles is the shapes' own work (until then particles leave the emitter along its z axis).
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Matrix4x4f;
class Renderer;

enum ParticleShapeType : int32_t
{
    kParticleShapeSphere = 0,
    kParticleShapeHemisphere = 2,
    kParticleShapeCone = 4,
    kParticleShapeBox = 5,
    kParticleShapeMesh = 6,
    kParticleShapeMeshRenderer = 13,
    kParticleShapeSkinnedMeshRenderer = 14,
};

// A setting that can vary over the particles of an emission.
struct MultiModeParameter
{
    explicit MultiModeParameter(MemLabel label) : speed(label) {}

    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float value;
    int32_t mode;
    float spread;
    MinMaxCurve speed;
};

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabel label);
    static const char* GetTypeString() { return "ShapeModule"; }

    // On, a cone of radius 1 and a full arc; the renderer references stay.
    void Reset();
    void CheckConsistency() {}
    // The stream of generator k from seed + 367 k, the phases back to 0.
    void ResetSeed(uint32_t seed);

    // The renderer of a renderer shape (types 13 and 14) when it resolves to a live renderer.
    Renderer* ResolveRenderer() const;
    bool IsRendererShape() const { return type == kParticleShapeMeshRenderer || type == kParticleShapeSkinnedMeshRenderer; }

    // The mesh cache and the mesh messages; the core calls them at their places.
    void DetachMeshUser() {}
    void ForgetMesh() {}
    void RebuildMeshTables() {}
    void PrepareMeshForEmission(const Matrix4x4f&) {}
    void ReleaseMeshData() {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t type;
    MultiModeParameter radius;
    float angle;
    MultiModeParameter arc;
    PPtr<Renderer> m_MeshRenderer;
    PPtr<Renderer> m_SkinnedMeshRenderer;
    bool alignToDirection;
    RandomSimd4 random;
    float radiusPhase;
    float previousRadiusPhase;
    float arcPhase;
    float previousArcPhase;
};

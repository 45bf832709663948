// The stored form of the particle system's shape module, described field by field (independently
// of the engine's module class): version 5, and the older layouts it upgrades from (through
// version 4 "boxX", "boxY", "boxZ" and "m_MeshScale"; through version 3 "radius" and "arc" as
// plain floats; through version 2 the bool "randomDirection").
#pragma once

#include "Tools/DataWriter/ParticleStoredForms.h"

#include "Runtime/Math/Vector3.h"

#include <cstdint>

// The shape module's references, each under its own type name.
struct StoredMeshReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<Mesh>"; }
};

struct StoredMeshRendererReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<MeshRenderer>"; }
};

struct StoredSkinnedMeshRendererReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<SkinnedMeshRenderer>"; }
};

struct StoredMultiModeParameter
{
    float value = 1.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    StoredMinMaxCurve speed;

    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StoredShapeModule
{
    int version = 5;
    bool enabled = true;
    int32_t type = 4;
    float angle = 25.0f;
    float length = 5.0f;
    Vector3f boxThickness{0.0f, 0.0f, 0.0f};
    float radiusThickness = 1.0f;
    float donutRadius = 0.2f;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f rotation{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    int32_t placementMode = 0;
    int32_t meshMaterialIndex = 0;
    float meshNormalOffset = 0.0f;
    StoredMeshReference mesh;
    StoredMeshRendererReference meshRenderer;
    StoredSkinnedMeshRendererReference skinnedMeshRenderer;
    bool useMeshMaterialIndex = false;
    bool useMeshColors = true;
    bool alignToDirection = false;
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    float randomPositionAmount = 0.0f;
    StoredMultiModeParameter radius;
    StoredMultiModeParameter arc;
    // The old fields, written by the versions that had them ("boxX", "boxY" and "boxZ" each where
    // its flag is set).
    bool writeBox[3] = {true, true, true};
    Vector3f box{1.0f, 1.0f, 1.0f};
    float meshScale = 1.0f;
    bool randomDirection = false;

    StoredShapeModule();
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

ParticleStoredForm MakeParticleStoredForm(StoredShapeModule& stored, bool bigEndian);

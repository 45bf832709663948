// Stored forms of the particle system's texture-sheet, sub-emitter, trail and trigger modules,
// described field by field (independently of the engine's module classes): fixtures for the
// readers' tests and blocks of the particle system fuzzer's seeds.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Tools/DataWriter/ParticleStoredForms.h"

#include <cstdint>

// Any stored reference: file index and path id under the reference's own type name.
struct StoredObjectReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<Object>"; }
};

struct StoredComponentReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<Component>"; }
};

struct StoredParticleSystemReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<ParticleSystem>"; }
};

struct StoredSpriteData
{
    StoredObjectReference sprite;

    static const char* GetTypeString() { return "SpriteData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }
};

// "UVModule": no version; "sprites" may be left out to stand for data without the list.
struct StoredUVModule
{
    bool enabled = true;
    int32_t mode = 0;
    StoredMinMaxCurve frameOverTime;
    StoredMinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    bool writeRandomRow = true;
    bool randomRow = true;
    bool writeSprites = true;
    dynamic_array<StoredSpriteData> sprites;

    StoredUVModule();
    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One "SubEmitterData" of version 2 (version 1 had no lifetime inheritance).
struct StoredSubEmitterData
{
    static thread_local int defaultVersion;
    int version = defaultVersion;
    StoredParticleSystemReference emitter;
    int32_t type = 0;
    int32_t properties = 0;

    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// "SubModule": version 2 stores the list; version 1 six single references, two per kind, after it.
struct StoredSubModule
{
    int version = 2;
    int entryVersion = 2;
    bool enabled = true;
    dynamic_array<StoredSubEmitterData> subEmitters;
    StoredParticleSystemReference oldFields[6];

    StoredSubModule();
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StoredTrailModule
{
    bool enabled = true;
    int32_t mode = 0;
    float ratio = 1.0f;
    StoredMinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;
    int32_t ribbonCount = 1;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    bool splitSubEmitterRibbons = false;
    StoredMinMaxGradient colorOverLifetime;
    StoredMinMaxCurve widthOverTrail;
    StoredMinMaxGradient colorOverTrail;

    StoredTrailModule();
    static const char* GetTypeString() { return "TrailModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StoredTriggerModule
{
    bool enabled = true;
    StoredComponentReference collisionShapes[6];
    int32_t inside = 1;
    int32_t outside = 0;
    int32_t enter = 0;
    int32_t exit = 0;
    float radiusScale = 1.0f;

    static const char* GetTypeString() { return "TriggerModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

ParticleStoredForm MakeParticleStoredForm(StoredUVModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredSubModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredTrailModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredTriggerModule& stored, bool bigEndian);

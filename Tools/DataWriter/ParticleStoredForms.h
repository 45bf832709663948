// Stored forms of the particle system's value types and main settings, current and older versions,
// described here field by field (independently of the engine's own classes) and written through
// the engine's stream writer and type-tree builder: fixtures for the readers' tests and the seeds of
// their fuzzer.
#pragma once

// The stored forms' transfers are defined in their own files; other writers (the fuzz seeds) call
// them too, so each file instantiates them for every kind the writers use instead of leaving the
// copies to the optimiser's choice of what to inline.
#define INSTANTIATE_STORED_FORM_TRANSFERS(Type)                                                     \
    template void Type::Transfer(StreamWriteTransfer&);                                             \
    template void Type::Transfer(StreamWriteTransferSwapped&);                                      \
    template void Type::Transfer(TypeTreeBuildTransfer&);

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>
#include <string>
#include <vector>

// "MinMaxCurve": version 2 stores "minMaxState", "scalar", "minScalar", "maxCurve", "minCurve";
// version 1 had no "minScalar" (its random constants lived in the curves' first keys).
struct StoredMinMaxCurve
{
    int version = 2;
    uint16_t minMaxState = 0;
    float scalar = 1.0f;
    float minScalar = 1.0f;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        if (version >= 2)
            transfer.Transfer(minScalar, "minScalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};

// A version-1 gradient colour: one "rgba" word holding the bytes r, g, b, a.
struct StoredColorRGBA32Word
{
    uint32_t rgba = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// "MinMaxGradient": "minMaxState", "minColor", "maxColor" (float colours from version 2, 8-bit
// words before), "maxGradient", "minGradient".
struct StoredMinMaxGradient
{
    int version = 2;
    uint16_t minMaxState = 0;
    ColorRGBAf minColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    StoredColorRGBA32Word minColorWord;
    StoredColorRGBA32Word maxColorWord;
    Gradient maxGradient;
    Gradient minGradient;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A "PPtr<Transform>": file index and path id.
struct StoredTransformReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<Transform>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

// The main settings as the particle system component stores them after its Component fields, under
// a root of the component's version: "startDelay" a float through version 1, "moveWithTransform" a
// bool through version 4, no "scalingMode" through version 1.
struct StoredParticleMainState
{
    int version = 5;
    float lengthInSec = 5.0f;
    float simulationSpeed = 1.0f;
    int32_t stopAction = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    bool autoRandomSeed = true;
    bool useRigidbodyForVelocity = true;
    StoredMinMaxCurve startDelay;
    float startDelaySeconds = 0.0f;
    int32_t moveWithTransform = 0;
    bool movesWithTransform = true;
    StoredTransformReference moveWithCustomTransform;
    int32_t scalingMode = 1;
    int32_t randomSeed = 0;

    StoredParticleMainState() { startDelay.scalar = startDelay.minScalar = 0.0f; }

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The bytes a stored form's transfer writes (in either byte order) and the tree of its layout under
// a root "Base".
struct ParticleStoredForm
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

ParticleStoredForm MakeParticleStoredForm(StoredMinMaxCurve& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredMinMaxGradient& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredParticleMainState& stored, bool bigEndian);

// Two keys with the given values at 0 and 1 (flat), three keys, and so on: small curves for
// fixtures.
AnimationCurve MakeStoredCurve(const std::vector<Keyframe>& keys);

// The seeds of the particle stored-form fuzzer: byte 0 names the form (bits 0-1: 0 curve,
// 1 gradient, 2 main settings), bit 2 the type-tree read (the tree's blob follows) and bit 3
// big-endian data; then the data.
enum ParticleStoredFormSeedFlags : uint8_t
{
    kParticleSeedCurve = 0,
    kParticleSeedGradient = 1,
    kParticleSeedMainState = 2,
    kParticleSeedFormMask = 3,
    kParticleSeedTypeTree = 4,
    kParticleSeedBigEndian = 8,
};

struct ParticleStoredFormSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<ParticleStoredFormSeed> MakeParticleStoredFormSeeds();

// A seed's bytes: the flags, the tree's blob when the flags ask for the type-tree read, then the
// data without its last truncateBy bytes.
std::vector<uint8_t> MakeParticleSeedBytes(uint8_t flags, const ParticleStoredForm& form, size_t truncateBy = 0);

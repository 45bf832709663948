// Stored forms of the particle system's main and emission modules in their current and older
// versions, described field by field (independently of the engine's module classes): fixtures for
// the readers' tests and blocks of the particle system fuzzer's seeds.
#pragma once

#include "Tools/DataWriter/ParticleStoredForms.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

// "InitialModule": version 3 stores "gravityModifier" as a curve at the end; version 2 as a plain
// float; version 1 also "inheritVelocity" after "rotation3D".
struct StoredInitialModule
{
    int version = 3;
    bool writeEnabled = true;
    bool enabled = true;
    StoredMinMaxCurve startLifetime, startSpeed;
    StoredMinMaxGradient startColor;
    StoredMinMaxCurve startSize, startSizeY, startSizeZ, startRotationX, startRotationY, startRotation;
    float randomizeRotationDirection = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    float inheritVelocity = 0.0f;
    StoredMinMaxCurve gravityModifier;
    float gravityModifierFloat = 0.0f;

    StoredInitialModule();
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One "ParticleSystemEmissionBurst": version 2 stores the count as a curve, version 1 as
// "minCount" and "maxCount" after "repeatInterval".
struct StoredEmissionBurst
{
    // The version of a default element, which the type-tree builder describes the list by; the
    // module sets it from its burstVersion around the list.
    static thread_local int defaultVersion;
    int version = defaultVersion;
    float time = 0.0f;
    StoredMinMaxCurve countCurve;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    uint32_t minCount = 30, maxCount = 30;

    // Not an aggregate: a list element is made by "{}", which must not copy-initialise the curve.
    StoredEmissionBurst() {}
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// "EmissionModule": version 4; versions 3 and older add "cnt0".."cnt3", "cntmax0".."cntmax3" and
// "time0".."time3" after the burst list, version 2 and older "m_Type" and "rate" before them.
struct StoredEmissionModule
{
    int version = 4;
    bool enabled = true;
    StoredMinMaxCurve rateOverTime, rateOverDistance;
    int32_t burstCount = 0;
    // Every element of the list is written in this version.
    int burstVersion = 2;
    dynamic_array<StoredEmissionBurst> bursts;
    int32_t type = 0;
    StoredMinMaxCurve rate;
    int32_t cnt[4] = {30, 30, 30, 30};
    int32_t cntmax[4] = {30, 30, 30, 30};
    float times[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    StoredEmissionModule();
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A constant curve of value (both scalars), and a module's form under a root of its own type.
StoredMinMaxCurve MakeConstantStoredCurve(float value);
template<class T>
ParticleStoredForm MakeStoredModuleForm(T& stored, bool bigEndian)
{
    ParticleStoredForm form{BuildTypeTree(stored, T::GetTypeString(), 0), TransferToBytes(stored, bigEndian, 0)};
    return form;
}

ParticleStoredForm MakeParticleStoredForm(StoredInitialModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredEmissionModule& stored, bool bigEndian);

// Stored forms of the particle system's lights and custom data modules, described field by field
// (independently of the engine's module classes): fixtures for the readers' tests and blocks of the
// particle system fuzzer's seeds.
#pragma once

#include "Tools/DataWriter/ParticleStoredForms.h"

#include <cstdint>

// A "PPtr<Light>": file index and path id, as any stored reference.
struct StoredLightReference : StoredTransformReference
{
    static const char* GetTypeString() { return "PPtr<Light>"; }
};

struct StoredLightsModule
{
    bool enabled = true;
    float ratio = 0.0f;
    StoredLightReference light;
    bool randomDistribution = true;
    bool color = true;
    bool range = true;
    bool intensity = true;
    StoredMinMaxCurve rangeCurve;
    StoredMinMaxCurve intensityCurve;
    int32_t maxLights = 20;

    StoredLightsModule();
    static const char* GetTypeString() { return "LightsModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StoredCustomDataModule
{
    bool enabled = true;
    int32_t mode[2] = {0, 0};
    int32_t vectorComponentCount[2] = {4, 4};
    StoredMinMaxGradient color[2];
    StoredMinMaxCurve vector[2][4];

    StoredCustomDataModule();
    static const char* GetTypeString() { return "CustomDataModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

ParticleStoredForm MakeParticleStoredForm(StoredLightsModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredCustomDataModule& stored, bool bigEndian);

// The lights and custom data modules' stored forms: their transfers, bytes and trees.
#include "Tools/DataWriter/ParticleLightStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

#include <cstdio>

// Writes the lights and custom data modules field by field. As with the other modules, one
// Transfer yields both the type tree and the bytes through MakeStoredModuleForm, so its call order
// fixes the layout. Neither Transfer sets a version or leaves out a field, so the layout is the
// same whatever values the caller puts in.
StoredLightsModule::StoredLightsModule()
    : rangeCurve(MakeConstantStoredCurve(1.0f))
    , intensityCurve(MakeConstantStoredCurve(1.0f))
{
}

template<class TransferFunction>
void StoredLightsModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(ratio, "ratio");
    // Its type gives "PPtr<Light>" as type string in place of the base reference's own.
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity");
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
}

// All eight curves, four for each of the two streams, start as constant zero.
StoredCustomDataModule::StoredCustomDataModule()
{
    for (auto& stream : vector)
        for (StoredMinMaxCurve& curve : stream)
            curve = MakeConstantStoredCurve(0.0f);
}

template<class TransferFunction>
void StoredCustomDataModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    // Everything of stream 0 comes before anything of stream 1: mode, component count, colour,
    // then four curves.
    for (int s = 0; s < 2; ++s)
    {
        // Field names are made on the spot; the longest, "vectorComponentCount1", takes 22 bytes
        // with its terminator.
        char name[32];
        std::snprintf(name, sizeof(name), "mode%d", s);
        transfer.Transfer(mode[s], name);
        std::snprintf(name, sizeof(name), "vectorComponentCount%d", s);
        transfer.Transfer(vectorComponentCount[s], name);
        std::snprintf(name, sizeof(name), "color%d", s);
        transfer.Transfer(color[s], name);
        // All four curves are written whatever vectorComponentCount says. For s = 1 and c = 2 the
        // name is "vector1_2".
        for (int c = 0; c < 4; ++c)
        {
            std::snprintf(name, sizeof(name), "vector%d_%d", s, c);
            transfer.Transfer(vector[s][c], name);
        }
    }
}

ParticleStoredForm MakeParticleStoredForm(StoredLightsModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredCustomDataModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

// Needed because the Transfer bodies are visible in this source file only.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredLightsModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredCustomDataModule)

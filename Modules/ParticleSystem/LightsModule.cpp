// The LightsModule's defaults and stored form.
#include "Modules/ParticleSystem/LightsModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

LightsModule::LightsModule(MemLabel label)
    : rangeCurve(label)
    , intensityCurve(label)
{
    Reset();
}

void LightsModule::Reset()
{
    enabled = 0;
    light = 0;
    ratio = 0.0f;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    sizeAffectsRange = true;
    maxLights = 20;
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(light, "light");
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(rangeCurve, "rangeCurve");
    rangeCurve.RefreshPolynomialForms();
    transfer.Transfer(intensityCurve, "intensityCurve");
    intensityCurve.RefreshPolynomialForms();
    transfer.Transfer(sizeAffectsRange, "sizeAffectsRange");
    transfer.Align();
    transfer.Transfer(maxLights, "maxLights");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(LightsModule)

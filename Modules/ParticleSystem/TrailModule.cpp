// The TrailModule's defaults and stored form.
#include "Modules/ParticleSystem/TrailModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

TrailModule::TrailModule(MemLabel label)
    : lifetime(label)
    , colorOverLifetime(label)
    , widthOverTrail(label)
    , colorOverTrail(label)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = 0;
    mode = 0;
    ratio = 1.0f;
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    dieWithParticles = true;
    sizeAffectsLifetime = false;
    splitSubEmitterRibbons = false;
    textureMode = 0;
    ribbonCount = 1;
    worldSpace = false;
    sizeAffectsWidth = true;
    inheritParticleColor = true;
    generateLightingData = false;
    colorOverLifetime.Reset(kMinMaxGradientOneColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientOneColor);
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    lifetime.RefreshPolynomialForms();
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(TrailModule)

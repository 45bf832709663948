// The TrailModule's defaults and stored form.
#include "Modules/ParticleSystem/TrailModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

TrailModule::TrailModule(MemLabel label)
    : lifetime(label)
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

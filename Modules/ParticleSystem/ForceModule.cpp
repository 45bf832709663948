// The ForceModule's defaults and stored form.
#include "Modules/ParticleSystem/ForceModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

ForceModule::ForceModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
{
    const uint32_t seed = 0;
    random.InitState(&seed);
    Reset();
}

void ForceModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::ResetRandom(uint32_t seed)
{
    random.InitState(&seed);
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ForceModule)

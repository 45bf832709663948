// The VelocityModule's defaults and stored form.
#include "Modules/ParticleSystem/VelocityModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

VelocityModule::VelocityModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
    , speedModifier(label)
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
    inWorldSpace = false;
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(speedModifier, "speedModifier");
    speedModifier.RefreshPolynomialForms();
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(VelocityModule)

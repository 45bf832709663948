// The RotationModule's defaults and stored form.
#include "Modules/ParticleSystem/RotationModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

RotationModule::RotationModule(MemLabel label)
    : x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(RotationModule)

// The RotationBySpeedModule's defaults and stored form.
#include "Modules/ParticleSystem/RotationBySpeedModule.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

RotationBySpeedModule::RotationBySpeedModule(MemLabel label)
    : x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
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
    transfer.Transfer(range, "range");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(RotationBySpeedModule)

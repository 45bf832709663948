// The SizeBySpeedModule's defaults and stored form.
#include "Modules/ParticleSystem/SizeBySpeedModule.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

SizeBySpeedModule::SizeBySpeedModule(MemLabel label)
    : curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = 0;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(SizeBySpeedModule)

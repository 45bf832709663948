// The NoiseModule's defaults and stored form.
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

NoiseModule::NoiseModule(MemLabel label)
    : strength(label)
    , strengthY(label)
    , strengthZ(label)
    , scrollSpeed(label)
    , remap(label)
    , remapY(label)
    , remapZ(label)
    , positionAmount(label)
    , rotationAmount(label)
    , sizeAmount(label)
{
    Reset();
}

void NoiseModule::Reset()
{
    enabled = 0;
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    remap.Reset(kMinMaxCurveCurve, 1.0f);
    remapY.Reset(kMinMaxCurveCurve, 1.0f);
    remapZ.Reset(kMinMaxCurveCurve, 1.0f);
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    frequency = 0.5f;
    separateAxes = false;
}

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(strength, "strength");
    strength.RefreshPolynomialForms();
    transfer.Transfer(strengthY, "strengthY");
    strengthY.RefreshPolynomialForms();
    transfer.Transfer(strengthZ, "strengthZ");
    strengthZ.RefreshPolynomialForms();
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    scrollSpeed.RefreshPolynomialForms();
    transfer.Transfer(remap, "remap");
    remap.RefreshPolynomialForms();
    transfer.Transfer(remapY, "remapY");
    remapY.RefreshPolynomialForms();
    transfer.Transfer(remapZ, "remapZ");
    remapZ.RefreshPolynomialForms();
    transfer.Transfer(positionAmount, "positionAmount");
    positionAmount.RefreshPolynomialForms();
    transfer.Transfer(rotationAmount, "rotationAmount");
    rotationAmount.RefreshPolynomialForms();
    transfer.Transfer(sizeAmount, "sizeAmount");
    sizeAmount.RefreshPolynomialForms();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(NoiseModule)

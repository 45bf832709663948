// The ClampVelocityModule's defaults and stored form.
#include "Modules/ParticleSystem/ClampVelocityModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

ClampVelocityModule::ClampVelocityModule(MemLabel label)
    : x(label)
    , y(label)
    , z(label)
    , magnitude(label)
    , drag(label)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    magnitude.Reset(kMinMaxCurveScalar, 1.0f);
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    separateAxis = false;
    inWorldSpace = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 1.0f;
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(magnitude, "magnitude");
    magnitude.RefreshPolynomialForms();
    transfer.Transfer(drag, "drag");
    drag.RefreshPolynomialForms();
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ClampVelocityModule)

// The InheritVelocityModule's defaults and stored form.
#include "Modules/ParticleSystem/InheritVelocityModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

InheritVelocityModule::InheritVelocityModule(MemLabel label)
    : m_Curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = 0;
    m_Mode = 0;
    m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
    m_Curve.RefreshPolynomialForms();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(InheritVelocityModule)

// The stored form of the particle system in every transfer kind: the Component fields, the main
// settings, then one node per module (Trigger, Sub and Lights before Trail), and what a read sets
// up afterwards.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
const int kParticleSystemVersion = 5;
} // namespace

template<class TransferFunction>
void ParticleSystem::TransferSettingsAndModules(TransferFunction& transfer)
{
    m_MainState->Transfer(transfer);
    m_State->Transfer(transfer);
    m_Modules->ForEachStoredNode([&transfer](auto& module, const char* name) { transfer.Transfer(module, name); });
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // A job still simulating the system must not see its settings change, nor a writer half of an
    // update.
    WaitForPendingUpdate(*this, false);
    Component::Transfer(transfer);
    transfer.SetVersion(kParticleSystemVersion);
    const int32_t scalingModeBefore = m_MainState->scalingMode;
    TransferSettingsAndModules(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
        {
            // Version 1 kept the inherited share of the emitter velocity in the main module.
            InitialModule& initial = m_Modules->initial;
            if (transfer.IsStoredVersionAtMost(1) && initial.inheritVelocity > 0.0f)
            {
                m_Modules->inheritVelocity.SetEnabled(true);
                m_Modules->inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, initial.inheritVelocity);
            }
        }
        PostRead(scalingModeBefore);
    }
}

void ParticleSystem::PostRead(int32_t scalingModeBefore)
{
    m_State->supportsProcedural = ComputeSupportsProcedural();
    // Cleared again by OnLoaded or Play.
    m_State->proceduralInvalidated = true;
    if (m_MainState->scalingMode != scalingModeBefore)
        m_State->transformChanged = true;
}

template void ParticleSystem::Transfer(StreamWriteTransfer& transfer);
template void ParticleSystem::Transfer(StreamReadTransfer& transfer);
template void ParticleSystem::Transfer(PPtrRemapTransfer& transfer);
template void ParticleSystem::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleSystem::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

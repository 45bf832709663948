// The ExternalForcesModule's defaults and stored form.
#include "Modules/ParticleSystem/ExternalForcesModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

ExternalForcesModule::ExternalForcesModule(MemLabel label)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = 0;
    multiplier = 1.0f;
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ExternalForcesModule)

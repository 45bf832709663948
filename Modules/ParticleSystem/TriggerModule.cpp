// The TriggerModule's defaults and stored form.
#include "Modules/ParticleSystem/TriggerModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

TriggerModule::TriggerModule(MemLabel label)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = 0;
    inside = 1;
    outside = 0;
    enter = 0;
    exit = 0;
    radiusScale = 1.0f;
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(TriggerModule)

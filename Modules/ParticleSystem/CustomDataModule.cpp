// The CustomDataModule's defaults and stored form.
#include "Modules/ParticleSystem/CustomDataModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

CustomDataModule::CustomDataModule(MemLabel label)
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = 0;
    mode0 = 0;
    mode1 = 0;
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode0, "mode0");
    transfer.Transfer(mode1, "mode1");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(CustomDataModule)

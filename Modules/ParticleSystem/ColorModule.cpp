// The ColorModule's defaults and stored form.
#include "Modules/ParticleSystem/ColorModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

ColorModule::ColorModule(MemLabel label)
    : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = 0;
    gradient.Reset(kMinMaxGradientOneGradient);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ColorModule)

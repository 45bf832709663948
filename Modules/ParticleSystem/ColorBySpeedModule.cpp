// The ColorBySpeedModule's defaults and stored form.
#include "Modules/ParticleSystem/ColorBySpeedModule.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

ColorBySpeedModule::ColorBySpeedModule(MemLabel label)
    : gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = 0;
    gradient.Reset(kMinMaxGradientOneGradient);
    range = Vector2f(0.0f, 1.0f);
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ColorBySpeedModule)

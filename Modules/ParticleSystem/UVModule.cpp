// The UVModule's defaults and stored form.
#include "Modules/ParticleSystem/UVModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

UVModule::UVModule(MemLabel label)
    : frameOverTime(label)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = 0;
    mode = 0;
    tilesX = 1;
    tilesY = 1;
    flipU = 0.0f;
    flipV = 0.0f;
    uvChannelMask = -1;
    frameOverTime.Reset(kMinMaxCurveCurve, 1.0f);
}

void UVModule::CheckConsistency()
{
    tilesX = tilesX >= 1 ? tilesX : 1;
    tilesY = tilesY >= 1 ? tilesY : 1;
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(frameOverTime, "frameOverTime");
    frameOverTime.RefreshPolynomialForms();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(UVModule)

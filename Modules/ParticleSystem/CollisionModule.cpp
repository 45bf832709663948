// The CollisionModule's defaults and stored form.
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

CollisionModule::CollisionModule(MemLabel label)
{
    Reset();
}

void CollisionModule::Reset()
{
    enabled = 0;
    type = 0;
    collisionMode = 0;
    quality = 0;
    collisionMessages = false;
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(CollisionModule)

// PhysicsMaterial2D: its two clamped values and their stored form.
#include "Modules/Physics2D/PhysicsMaterial2D.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>

namespace
{
    // Keeps a material's friction and bounciness within one range and moves them between scripts
    // and stored data. The setters and CheckConsistency share the clamp, while Transfer takes
    // values as read and leaves their range to CheckConsistency. CreateForScript builds a ready
    // material, and ResolvePhysicsMaterial2D turns an instance id back into a pointer, loading the
    // object if needed.
    const bool s_PhysicsMaterial2DFunctions =
        SetEngineClassFunctions(kTypeRecordPhysicsMaterial2D, ProduceEngineObject<PhysicsMaterial2D>, sizeof(PhysicsMaterial2D));

    // Both values share these limits, so bounciness may pass 1: 1.5 stays 1.5, while -2 becomes 0.
    float ClampMaterialValue(float value) { return ClampPhysics2DValue(value, 0.0f, 100000.0f); }
}

const TypeRecord* PhysicsMaterial2D::GetTypeRecord() { return &kTypeRecordPhysicsMaterial2D; }

PhysicsMaterial2D::PhysicsMaterial2D(MemLabel label) : NamedObject(label), friction(kDefaultFriction2D), bounciness(kDefaultBounciness2D) {}

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    friction = kDefaultFriction2D;
    bounciness = kDefaultBounciness2D;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    friction = ClampMaterialValue(friction);
    bounciness = ClampMaterialValue(bounciness);
}

void PhysicsMaterial2D::SetFriction(float value) { friction = ClampMaterialValue(value); }
void PhysicsMaterial2D::SetBounciness(float value) { bounciness = ClampMaterialValue(value); }

template<typename TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Locals start from the current values, so writing sends those out and a read leaves the
    // fields alone until both values are in.
    float storedFriction = friction;
    float storedBounciness = bounciness;
    transfer.Transfer(storedFriction, "friction");
    transfer.Transfer(storedBounciness, "bounciness");
    // A stored form that ends early is refused whole: the material keeps what it had.
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
    {
        friction = storedFriction;
        bounciness = storedBounciness;
    }
}

template void PhysicsMaterial2D::Transfer(StreamWriteTransfer& transfer);
template void PhysicsMaterial2D::Transfer(StreamReadTransfer& transfer);
template void PhysicsMaterial2D::Transfer(PPtrRemapTransfer& transfer);
template void PhysicsMaterial2D::Transfer(TypeTreeBuildTransfer& transfer);
template void PhysicsMaterial2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

PhysicsMaterial2D* PhysicsMaterial2D::CreateForScript(const char* name)
{
    PhysicsMaterial2D* material = KAVRI_NEW(PhysicsMaterial2D, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(material);
    material->Reset();
    material->ScriptReset();
    CallOnLoaded(*material, kDefaultAwake);
    // The name is set last, so nothing in the reset or load steps can replace the caller's.
    material->SetName(name != nullptr ? name : "");
    return material;
}

PhysicsMaterial2D* ResolvePhysicsMaterial2D(int32_t instanceID)
{
    // Id 0 stands for no material and returns before a lookup could start a load.
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    // The id may belong to another kind of object; the type check is what makes the cast valid.
    return object != nullptr && object->Is<PhysicsMaterial2D>() ? static_cast<PhysicsMaterial2D*>(object) : nullptr;
}

// What the joint kinds' files share: their production function and the explicit transfer
// instantiations every stored class needs.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <new>
#include <type_traits>

template<class T>
Object* ProduceJoint2DKind(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(T), 16);
    return new (memory) T(label);
}

#define KAVRI_JOINT2D_TRANSFERS(Class)                                      \
    template void Class::Transfer(StreamWriteTransfer& transfer);           \
    template void Class::Transfer(StreamReadTransfer& transfer);            \
    template void Class::Transfer(PPtrRemapTransfer& transfer);             \
    template void Class::Transfer(TypeTreeBuildTransfer& transfer);         \
    template void Class::Transfer(TypeTreeReadTransfer& transfer);          \
    IMPLEMENT_OBJECT_SERIALIZE(Class)

// The animation binding wrote values into the component: re-apply them to the live joint.
inline bool IsAnimationBindingAwake() { return (GetAwakeModeInProgress() & kAnimationBindingAwake) != 0; }

template<class TransferFunction>
bool StoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        return transfer.IsStoredVersionAtMost(version);
    else
        return false;
}

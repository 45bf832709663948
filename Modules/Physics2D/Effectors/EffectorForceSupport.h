// What the force effectors share: their production, the stored-form instantiations, the sort that
// puts one body's records side by side, a shape's bounds centre and the drag of a step.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <new>

template<class T>
Object* ProduceEffector2DKind(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(T), 16);
    return new (memory) T(label);
}

#define KAVRI_EFFECTOR2D_TRANSFERS(Class)                                   \
    template void Class::Transfer(StreamWriteTransfer& transfer);           \
    template void Class::Transfer(StreamReadTransfer& transfer);            \
    template void Class::Transfer(PPtrRemapTransfer& transfer);             \
    template void Class::Transfer(TypeTreeBuildTransfer& transfer);         \
    template void Class::Transfer(TypeTreeReadTransfer& transfer);          \
    IMPLEMENT_OBJECT_SERIALIZE(Class)

// One body's records side by side (by body, then fixture); the order between bodies is free.
inline void SortEffectorContactsByBody(dynamic_array<EffectorContact>& contacts)
{
    std::sort(contacts.begin(), contacts.end(), [](const EffectorContact& a, const EffectorContact& b) {
        return a.otherBody != b.otherBody ? a.otherBody < b.otherBody : a.otherFixture < b.otherFixture;
    });
}

// The bounds of a fixture's child at its body's current transform, radius included.
inline b2AABB EffectorFixtureBounds(const b2Fixture* fixture, int32_t childIndex)
{
    b2AABB box;
    fixture->GetShape()->ComputeAABB(&box, fixture->GetBody()->GetTransform(), childIndex);
    return box;
}

// Linear and angular drag of one step: the velocities times 1 / (1 + drag · dt).
inline void ApplyEffectorDrag(b2Body* body, float drag, float angularDrag, float timeStep)
{
    if (drag > 0.0f)
        body->SetLinearVelocity((1.0f / (1.0f + drag * timeStep)) * body->GetLinearVelocity());
    if (angularDrag > 0.0f && !body->IsFixedRotation())
        body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + angularDrag * timeStep)));
}

// The clamps of the effectors' values; NaN stays as it is (the comparisons are false).
inline float ClampEffectorValue(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

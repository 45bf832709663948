// The 2D physics fuzz input's reading, shared by the fuzz entry and its seed tests.
#pragma once

#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>

inline const TypeRecord* Physics2DFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[4] = {&kTypeRecordPhysics2DSettings, &kTypeRecordRigidbody2D, &kTypeRecordPhysicsMaterial2D,
        &kTypeRecordCircleCollider2D};
    return kClasses[selector & 3];
}

// The invariants every read leaves: the settings' matrix has 32 rows, repaired values in range.
inline bool Physics2DFuzzObjectIsSound(Object& object)
{
    object.CheckConsistency();
    if (object.Is<Physics2DSettings>())
    {
        const Physics2DSettings& settings = static_cast<Physics2DSettings&>(object);
        return settings.GetLayerCollisionMatrix().size() == 32 && settings.m_VelocityIterations >= 1 && settings.m_DefaultContactOffset <= 1.0f;
    }
    if (object.Is<Rigidbody2D>())
    {
        const Rigidbody2D& body = static_cast<Rigidbody2D&>(object);
        return body.m_BodyType >= 0 && body.m_BodyType <= 2 && body.m_SleepingMode >= 0 && body.m_SleepingMode <= 2 && body.m_Mass >= 0.0001f;
    }
    if (object.Is<PhysicsMaterial2D>())
    {
        const PhysicsMaterial2D& material = static_cast<PhysicsMaterial2D&>(object);
        return material.GetFriction() >= 0.0f && material.GetBounciness() <= 100000.0f;
    }
    const CircleCollider2D& circle = static_cast<CircleCollider2D&>(object);
    return circle.GetRadius() >= 0.0001f && std::isfinite(circle.m_Offset.x) && circle.m_Density >= 0.0f;
}

inline bool ReadPhysics2DFuzzInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesNumbered();
    const TypeRecord* type = Physics2DFuzzClass(data[0]);
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return false;
    object->Reset();
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 4) != 0)
    {
        Object* layout = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        layout->Reset();
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
            build.AddNode("Base", type->className, nullptr, 0);
            layout->VirtualTransfer(build);
            build.EndNode();
        }
        DeleteObject(layout);
        ReadWithTypeTree(*object, tree, bytes);
    }
    else
        ReadWithStreamTransfer(*object, bytes);
    const bool sound = Physics2DFuzzObjectIsSound(*object);
    DeleteObject(object);
    if (!sound)
        abort();
    return sound;
}

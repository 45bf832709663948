// The 2D shape colliders' fuzz input, shared by the fuzz entry and its seed tests. Byte 0: bits 0-2
// the class (box, capsule, polygon, edge, composite), bit 3 a read through the type tree of the
// class's own layout instead of the stream, bit 4 a composite that regenerates its outline from
// its stored members. Byte 1: the transform's scale (low and high nibble). The rest is the object.
// The collider is read, repaired, put on a game object and builds its fixtures: whatever the bytes,
// it builds without a crash, its error state says what it built, and no shape breaks the layer.
#pragma once

#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>

inline constexpr int kPhysics2DShapesFuzzClassCount = 5;

inline const TypeRecord* Physics2DShapesFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[kPhysics2DShapesFuzzClassCount] = {&kTypeRecordBoxCollider2D, &kTypeRecordCapsuleCollider2D,
        &kTypeRecordPolygonCollider2D, &kTypeRecordEdgeCollider2D, &kTypeRecordCompositeCollider2D};
    return kClasses[(selector & 7) % kPhysics2DShapesFuzzClassCount];
}

inline float Physics2DShapesFuzzScale(uint8_t nibble)
{
    const float kScales[16] = {1.0f, 0.0f, -1.0f, 2.0f, 1e-3f, 1e6f, 1e30f, __builtin_inff(), __builtin_nanf(""), 0.5f, -3.0f, 1e-8f, 7.0f, 1e5f, -1e-3f, 1.0f};
    return kScales[nibble & 15];
}

// Reads the object's bytes into a fresh collider of the class; the collider is reset first.
inline void ReadPhysics2DShapesFuzzObject(Object& object, const TypeRecord* type, bool throughTree, const std::vector<uint8_t>& bytes)
{
    if (!throughTree)
    {
        ReadWithStreamTransfer(object, bytes);
        return;
    }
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
    ReadWithTypeTree(object, tree, bytes);
}

inline bool Physics2DShapesFuzzColliderIsSound(const Collider2D& collider)
{
    const int32_t state = collider.GetErrorState();
    if (state < kShapeStatusBuilt || state > kShapeStatusPieceDropped)
        return false;
    // Fixtures of a collider that says nothing could be built would be a lie.
    if (state == kShapeStatusNothingBuilt && collider.GetShapeCount() != 0)
        return false;
    for (const b2Fixture* fixture : collider.GetFixtures())
    {
        const b2Shape* shape = fixture->GetShape();
        if (!(shape->m_radius >= 0.0f) || GetShapeKind(*shape) > kShapeKindCapsule)
            return false;
        if (shape->GetType() == b2Shape::e_polygon && !IsCapsuleShape(*shape))
        {
            const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
            if (polygon.m_count < 3 || polygon.m_count > b2_maxPolygonVertices)
                return false;
        }
    }
    return true;
}

inline bool RunPhysics2DShapesFuzzInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return true;
    const TypeRecord* type = Physics2DShapesFuzzClass(data[0]);
    const bool throughTree = (data[0] & 8) != 0;
    const bool regenerate = (data[0] & 16) != 0;
    const Vector3f scale(Physics2DShapesFuzzScale(data[1]), Physics2DShapesFuzzScale(uint8_t(data[1] >> 4)), 1.0f);
    const std::vector<uint8_t> bytes(data + 2, data + size);

    Physics2DWorld world;
    GameObject* gameObject = world.MakeObject("Fuzzed", Vector3f(0, 0, 0));
    gameObject->GetTransform()->SetLocalScale(scale);
    world.Add<Rigidbody2D>(gameObject);
    Collider2D* collider = nullptr;
    switch ((data[0] & 7) % kPhysics2DShapesFuzzClassCount)
    {
    case 0: collider = world.objects.Make<BoxCollider2D>(); break;
    case 1: collider = world.objects.Make<CapsuleCollider2D>(); break;
    case 2: collider = world.objects.Make<PolygonCollider2D>(); break;
    case 3: collider = world.objects.Make<EdgeCollider2D>(); break;
    default: collider = world.objects.Make<CompositeCollider2D>(); break;
    }
    collider->Reset();
    ReadPhysics2DShapesFuzzObject(*collider, type, throughTree, bytes);
    collider->CheckConsistency();
    gameObject->AddComponentInternal(collider);
    CallOnLoaded(*collider, regenerate ? kDefaultAwake : kActivateAwake);
    world.Steps(1);
    bool sound = Physics2DShapesFuzzColliderIsSound(*collider);
    // The same collider rebuilt from its repaired values gives a sound answer too.
    collider->Recreate(nullptr);
    sound = sound && Physics2DShapesFuzzColliderIsSound(*collider);
    if (!sound)
        abort();
    return sound;
}

// The 2D physics fuzz input's reading, shared by the fuzz entry and its seed tests.
#pragma once

#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/ConstantForce2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// Bits 0-1 and 3-5 of the first byte pick the class (the first four keep the older seeds' meaning);
// bit 2 picks the type-tree read.
inline constexpr int kPhysics2DFuzzClassCount = 19;

// Bits 0-1 stay where they are and bits 3-5 move down to 2-4, which gives 0 to 31, and the
// remainder wraps 19 to 31 back onto 0 to 12. For 0x2B the parts are 3 and 20, together 23, and 23
// % 19 is 4, the hinge joint. Bits 2, 6 and 7 have no effect here.
inline int Physics2DFuzzClassIndex(uint8_t selector) { return ((selector & 3) | ((selector >> 1) & 0x1C)) % kPhysics2DFuzzClassCount; }

// The inverse for indices below the class count, with bit 2 left clear so that the seed takes the
// stream read. Index 18 gives 2 | 0x20 = 0x22, which Physics2DFuzzClassIndex turns back into 18.
// Or the result with 4 for the type-tree read.
inline uint8_t Physics2DFuzzSelector(int index) { return uint8_t((index & 3) | ((index & 0x1C) << 1)); }

inline const TypeRecord* Physics2DFuzzClass(uint8_t selector)
{
    // The position in this table is the class index, so reordering it changes what stored seeds
    // mean. New classes go at the end together with a larger count, which also moves the selectors
    // that wrap around.
    const TypeRecord* const kClasses[kPhysics2DFuzzClassCount] = {&kTypeRecordPhysics2DSettings, &kTypeRecordRigidbody2D,
        &kTypeRecordPhysicsMaterial2D, &kTypeRecordCircleCollider2D, &kTypeRecordHingeJoint2D, &kTypeRecordSliderJoint2D,
        &kTypeRecordWheelJoint2D, &kTypeRecordDistanceJoint2D, &kTypeRecordSpringJoint2D, &kTypeRecordFixedJoint2D, &kTypeRecordFrictionJoint2D,
        &kTypeRecordRelativeJoint2D, &kTypeRecordTargetJoint2D, &kTypeRecordAreaEffector2D, &kTypeRecordPointEffector2D,
        &kTypeRecordSurfaceEffector2D, &kTypeRecordBuoyancyEffector2D, &kTypeRecordPlatformEffector2D, &kTypeRecordConstantForce2D};
    return kClasses[Physics2DFuzzClassIndex(selector)];
}

// Written as a negated comparison so that NaN passes: each ordered comparison with NaN is false,
// whereas value >= low would reject it.
inline bool NotBelow(float value, float low) { return !(value < low); }
inline bool NotAbove(float value, float high) { return !(value > high); }

// The joints' and effectors' repaired values: thresholds not negative, ranges kept (NaN may stay
// where the clamps leave it).
inline bool Physics2DFuzzJointOrEffectorIsSound(Object& object)
{
    // The tests shared by the joints come first, then the one for the concrete class. The anchored
    // block returns only on failure, because hinge, slider and other checks still have to follow
    // it.
    if (object.Is<Joint2D>())
    {
        const Joint2D& joint = static_cast<Joint2D&>(object);
        if (!NotBelow(joint.m_BreakForce, 0.0f) || !NotBelow(joint.m_BreakTorque, 0.0f))
            return false;
        if (object.Is<AnchoredJoint2D>())
        {
            const AnchoredJoint2D& anchored = static_cast<AnchoredJoint2D&>(object);
            if (!std::isfinite(anchored.m_Anchor.x) || !std::isfinite(anchored.m_ConnectedAnchor.y))
                return false;
        }
        if (object.Is<HingeJoint2D>())
            return NotBelow(static_cast<HingeJoint2D&>(object).m_Motor.m_MaximumMotorForce, 0.0f);
        if (object.Is<SliderJoint2D>())
        {
            const JointTranslationLimits2D& limits = static_cast<SliderJoint2D&>(object).m_TranslationLimits;
            // Equal limits pass, and so does a NaN on either side, since only a proven upper <
            // lower fails.
            return !(limits.m_UpperTranslation < limits.m_LowerTranslation);
        }
        if (object.Is<DistanceJoint2D>())
            return NotBelow(static_cast<DistanceJoint2D&>(object).m_Distance, 0.005f);
        if (object.Is<SpringJoint2D>())
            return NotAbove(static_cast<SpringJoint2D&>(object).m_DampingRatio, 1.0f);
        if (object.Is<TargetJoint2D>())
            return static_cast<TargetJoint2D&>(object).m_ConnectedRigidBody == 0 && std::isfinite(static_cast<TargetJoint2D&>(object).m_Target.x);
        if (object.Is<RelativeJoint2D>())
            return std::isfinite(static_cast<RelativeJoint2D&>(object).m_AngularOffset);
        // A joint that matches none of the classes above needs only the shared checks.
        return true;
    }
    if (object.Is<AreaEffector2D>())
        return NotBelow(static_cast<AreaEffector2D&>(object).m_Drag, 0.0f) && static_cast<AreaEffector2D&>(object).m_ForceTarget <= 1;
    if (object.Is<PointEffector2D>())
        return static_cast<PointEffector2D&>(object).m_ForceMode <= 2 && NotBelow(static_cast<PointEffector2D&>(object).m_DistanceScale, 0.0001f);
    if (object.Is<SurfaceEffector2D>())
        return NotAbove(static_cast<SurfaceEffector2D&>(object).m_ForceScale, 1.0f);
    if (object.Is<BuoyancyEffector2D>())
        return NotBelow(static_cast<BuoyancyEffector2D&>(object).m_Density, 0.0f);
    // The plain <= makes a NaN side arc fail, unlike the NotAbove form used for the surface
    // effector.
    if (object.Is<PlatformEffector2D>())
        return std::isfinite(static_cast<PlatformEffector2D&>(object).m_SurfaceArc) && static_cast<PlatformEffector2D&>(object).m_SideArc <= 180.0f;
    // The cast has no type test before it, so the branches here and in Physics2DFuzzObjectIsSound
    // must have taken the other classes of the table. A class added there needs its own branch, or
    // it would be read as a constant force.
    const ConstantForce2D& force = static_cast<ConstantForce2D&>(object);
    return std::isfinite(force.m_Force.x) && std::isfinite(force.m_RelativeForce.y) && std::isfinite(force.m_Torque);
}

// The invariants every read leaves: the settings' matrix has 32 rows, repaired values in range.
inline bool Physics2DFuzzObjectIsSound(Object& object)
{
    // The repair must run before the range tests, since a stream read can leave raw values in the
    // fields: the material test reads a friction of -5 that stays until this call.
    object.CheckConsistency();
    if (object.Is<Physics2DSettings>())
    {
        const Physics2DSettings& settings = static_cast<Physics2DSettings&>(object);
        return settings.GetLayerCollisionMatrix().size() == 32 && settings.m_VelocityIterations >= 1 && settings.m_DefaultContactOffset <= 1.0f;
    }
    if (object.Is<Rigidbody2D>())
    {
        const Rigidbody2D& body = static_cast<Rigidbody2D&>(object);
        // These comparisons are false for NaN, so a NaN mass counts as unsound; the repair is
        // expected to have made it 0.0001.
        return body.m_BodyType >= 0 && body.m_BodyType <= 2 && body.m_SleepingMode >= 0 && body.m_SleepingMode <= 2 && body.m_Mass >= 0.0001f;
    }
    if (object.Is<PhysicsMaterial2D>())
    {
        const PhysicsMaterial2D& material = static_cast<PhysicsMaterial2D&>(object);
        return material.GetFriction() >= 0.0f && material.GetBounciness() <= 100000.0f;
    }
    if (!object.Is<CircleCollider2D>())
        return Physics2DFuzzJointOrEffectorIsSound(object);
    const CircleCollider2D& circle = static_cast<CircleCollider2D&>(object);
    return circle.GetRadius() >= 0.0001f && std::isfinite(circle.m_Offset.x) && circle.m_Density >= 0.0f;
}

// Needs at least one byte, as data[0] is read without looking at size. It returns false only when
// the object can't be produced; a broken invariant ends the process instead of returning.
inline bool ReadPhysics2DFuzzInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesNumbered();
    const TypeRecord* type = Physics2DFuzzClass(data[0]);
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return false;
    // Gives the fields their defaults first, so those that a short or partial input doesn't reach
    // still hold defined values.
    object->Reset();
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 4) != 0)
    {
        // A second object of the same class serves only to describe the layout. The tree therefore
        // matches the current fields, and the input varies the data but not the tree.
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
    // Aborting makes a broken invariant visible to the fuzzer as a crash, and it works in builds
    // where asserts are off.
    if (!sound)
        abort();
    return sound;
}

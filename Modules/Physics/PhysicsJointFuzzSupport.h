// What the joint and controller stored-form fuzzer and its seed tests share: the classes by number
// and the selector bit of the version-1 reads.
#pragma once

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsFuzzSupport.h"
#include "Modules/Physics/SpringJoint.h"

inline constexpr uint8_t kPhysicsJointFuzzVersion1 = 16;
inline constexpr int kPhysicsJointFuzzClassCount = 7;

inline const TypeRecord* PhysicsJointFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[kPhysicsJointFuzzClassCount] = {&kTypeRecordHingeJoint, &kTypeRecordFixedJoint, &kTypeRecordSpringJoint,
        &kTypeRecordCharacterJoint, &kTypeRecordConfigurableJoint, &kTypeRecordMeshCollider, &kTypeRecordCharacterController};
    const int index = selector & 7;
    return index < kPhysicsJointFuzzClassCount ? kClasses[index] : nullptr;
}

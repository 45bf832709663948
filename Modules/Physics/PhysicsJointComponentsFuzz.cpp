// Fuzz entry for the stored forms of the joints, the mesh collider and the character controller:
// byte 0 chooses the class (bits 0-2: HingeJoint, FixedJoint, SpringJoint, CharacterJoint,
// ConfigurableJoint, MeshCollider, CharacterController), the reader (bit 3: the type-tree reader
// over the class's own tree, else the binary reader) and, for the type-tree reader, the stored
// version 1 (bit 4). The rest is read into a fresh object, which is then written again. Damaged
// data must neither crash nor read past the input.
#include "Modules/Physics/PhysicsJointFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartPhysicsFuzzing();
    const TypeRecord* type = PhysicsJointFuzzClass(data[0]);
    if (type == nullptr)
        return 0;
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    const bool typeTree = (data[0] & kPhysicsFuzzTypeTree) != 0;
    ReadPhysicsFuzzInput(*object, typeTree, data + 1, size - 1, typeTree && (data[0] & kPhysicsJointFuzzVersion1) != 0 ? 1 : 0);
    WritePhysicsObject(*object);
    DeleteObject(object);
    return 0;
}

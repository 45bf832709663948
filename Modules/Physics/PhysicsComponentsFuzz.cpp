// Fuzz entry for the stored forms of the physics classes: byte 0 chooses the class (bits 0-2:
// PhysicsManager, PhysicMaterial, Rigidbody, BoxCollider, SphereCollider, CapsuleCollider) and the
// reader (bit 3: the type-tree reader over the class's own tree, else the binary reader); the rest
// is read into a fresh object, which is then written again. Damaged data must neither crash nor
// read past the input.
#include "Modules/Physics/PhysicsFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartPhysicsFuzzing();
    const TypeRecord* type = PhysicsFuzzClass(data[0]);
    if (type == nullptr)
        return 0;
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    ReadPhysicsFuzzInput(*object, (data[0] & kPhysicsFuzzTypeTree) != 0, data + 1, size - 1);
    WritePhysicsObject(*object);
    DeleteObject(object);
    return 0;
}

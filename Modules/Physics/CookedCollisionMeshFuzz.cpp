// Fuzz entry for cooked collision meshes: byte 0 chooses the kind (bit 0: convex, else triangle
// mesh); the rest goes through the memory stream into the kit's createConvexMesh or
// createTriangleMesh, the path of the module interface's cooked-data reads. Damaged bytes must
// give no mesh, never a crash or a read past the input; a mesh that is made is queried once.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"
#include "Modules/Physics/PhysicsMemoryStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct FuzzKit
{
    FuzzKit()
    {
        foundation = PxCreateFoundation(kPxKitVersion, allocator, errors);
        physics = foundation != nullptr ? PxCreateBasePhysics(kPxKitVersion, *foundation, PxTolerancesScale()) : nullptr;
    }
    TestKitAllocator allocator;
    TestKitErrors errors;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
};

FuzzKit& Kit()
{
    static FuzzKit kit;
    return kit;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFFFFFFu)
        return 0;
    FuzzKit& kit = Kit();
    if (kit.physics == nullptr)
        return 0;
    {
        std::lock_guard<std::mutex> lock(kit.errors.mutex);
        kit.errors.messages.clear();
    }
    // A copy of exactly the input, so that a read past it is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    PhysicsMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    const PxVec3 origin(0.1f, 50, 0.2f);
    PxRaycastHit hit;
    if ((data[0] & 1) != 0)
    {
        if (PxConvexMesh* mesh = kit.physics->createConvexMesh(stream))
        {
            PxGeometryQuery::raycast(origin, PxVec3(0, -1, 0), PxConvexMeshGeometry(mesh), PxTransform(PxVec3(0, 0, 0)), 100, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, 1, &hit);
            mesh->release();
        }
    }
    else if (PxTriangleMesh* mesh = kit.physics->createTriangleMesh(stream))
    {
        PxGeometryQuery::raycast(origin, PxVec3(0, -1, 0), PxTriangleMeshGeometry(mesh), PxTransform(PxVec3(0, 0, 0)), 100, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, 1, &hit);
        mesh->release();
    }
    return 0;
}

// The kit's SDK objects over the solver: the foundation (memory and error reports, also for the
// solver's own allocations), the physics object with its materials and shape count, cooking, the
// broad-phase region helper and the creation entry points.
#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"
#include "Modules/Physics/Kit/Bullet/BulletJoints.h"
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <LinearMath/btAlignedAllocator.h>

#include <cstdarg>
#include <cstdio>

namespace
{
// The one foundation of the process, set by RealCreateFoundation and cleared by
// KitFoundation::release. While it is null, KitAllocate returns null, and KitFree and
// KitReportError do nothing.
KitFoundation* s_Foundation = nullptr;

void* SolverAlignedAllocate(size_t size, int alignment)
{
    // The foundation's allocator gives 16-byte alignment, all the solver asks for.
    (void)alignment;
    return s_Foundation != nullptr ? s_Foundation->getAllocatorCallback().allocate(size, "solver", __FILE__, __LINE__) : nullptr;
}

// Counterpart of SolverAlignedAllocate. Without a foundation there is no allocator to return the
// block to, so the solver's memory must be freed before the foundation is released.
void SolverAlignedFree(void* memory)
{
    if (memory != nullptr && s_Foundation != nullptr)
        s_Foundation->getAllocatorCallback().deallocate(memory);
}

// Asks for an exact match. The mismatch is reported through the foundation, so without one the
// call fails silently.
bool CheckVersion(PxU32 version, const char* what)
{
    if (version == kPxKitVersion)
        return true;
    KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "%s: version mismatch (0x%08x given, 0x%08x expected)", what, version, kPxKitVersion);
    return false;
}

PxFoundation* RealCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (s_Foundation != nullptr)
    {
        // Errors here go to the callback passed in, not through KIT_ERROR: that path needs an
        // existing foundation, and would reach that foundation's callback instead of this
        // caller's.
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "Foundation object exists already. Only one instance per process can be created.", __FILE__, __LINE__);
        return nullptr;
    }
    if (version != kPxKitVersion)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "Wrong version: foundation version does not match.", __FILE__, __LINE__);
        return nullptr;
    }
    // KitAllocate returns null until s_Foundation is set, so the memory comes straight from the
    // caller's allocator; KitFoundation::release returns it to the same one.
    void* memory = allocator.allocate(sizeof(KitFoundation), "KitFoundation", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    s_Foundation = new (memory) KitFoundation(allocator, errorCallback);
    // Has to happen before the solver allocates anything for the kit, so that each block is freed
    // by the same pair of functions that made it.
    btAlignedAllocSetCustomAligned(SolverAlignedAllocate, SolverAlignedFree);
    return s_Foundation;
}

PxPhysics* RealCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, PxProfileZoneManager*)
{
    if (!CheckVersion(version, "PxCreateBasePhysics"))
        return nullptr;
    // Compares identity: only the current foundation is accepted, and a different one gives null
    // without a report.
    if (&foundation != s_Foundation)
        return nullptr;
    return KitNew<KitPhysics>(*s_Foundation, scale);
}

// Nothing needs registering: CreateSolverShape handles height fields in its switch directly. The
// two extension functions likewise have no work to do.
void RealRegisterHeightFields(PxPhysics&) {}
bool RealInitExtensions(PxPhysics&) { return true; }
void RealCloseExtensions() {}

PxCooking* RealCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (!CheckVersion(version, "PxCreateCooking") || &foundation != s_Foundation)
        return nullptr;
    return CreateKitCooking(params);
}

// Filled by position, so the order must follow the fields of PxKitCreateFunctions.
const PxKitCreateFunctions kRealEntryPoints = {RealCreateFoundation, RealCreateBasePhysics, RealRegisterHeightFields, RealInitExtensions,
    RealCloseExtensions, RealCreateCooking};
const PxKitCreateFunctions* s_EntryPoints = &kRealEntryPoints;
}

// The public Px creation functions below all go through this table, so exchanging it redirects
// every one of them at once.
const PxKitCreateFunctions& GetPxKitCreateFunctions()
{
    return *s_EntryPoints;
}

// Null brings back the real functions. Only the pointer is kept, so the table passed in must
// outlive its use.
void SetPxKitCreateFunctionsForTests(const PxKitCreateFunctions* functions)
{
    s_EntryPoints = functions != nullptr ? functions : &kRealEntryPoints;
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    return GetPxKitCreateFunctions().createFoundation(version, allocator, errorCallback);
}
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool track, PxProfileZoneManager* zones)
{
    return GetPxKitCreateFunctions().createBasePhysics(version, foundation, scale, track, zones);
}
void PxRegisterHeightFields(PxPhysics& physics)
{
    GetPxKitCreateFunctions().registerHeightFields(physics);
}
bool PxInitExtensions(PxPhysics& physics)
{
    return GetPxKitCreateFunctions().initExtensions(physics);
}
void PxCloseExtensions()
{
    GetPxKitCreateFunctions().closeExtensions();
}
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    return GetPxKitCreateFunctions().createCooking(version, foundation, params);
}

KitFoundation* GetKitFoundation()
{
    return s_Foundation;
}

void* KitAllocate(size_t size)
{
    return s_Foundation != nullptr ? s_Foundation->getAllocatorCallback().allocate(size, "kit", __FILE__, __LINE__) : nullptr;
}

void KitFree(void* memory)
{
    if (memory != nullptr && s_Foundation != nullptr)
        s_Foundation->getAllocatorCallback().deallocate(memory);
}

// The code is tested as a bit against the foundation's error level, so masked reports return
// before any formatting is done.
void KitReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    if (s_Foundation == nullptr || (s_Foundation->getErrorLevel() & code) == 0)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 1023 characters and the terminator.
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    s_Foundation->GetErrorCallback().reportError(code, text, file, line);
}

void KitFoundation::release()
{
    // The solver's allocations go back to its own allocator from here on; every solver object
    // went with the physics object before.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    // Done while s_Foundation is still set, because KitFree ignores blocks once it is null.
    ReleaseQueryScratch();
    // Fetched before the destructor runs, since the member cannot be read afterwards and the
    // allocator is still needed to free this object's own memory.
    PxAllocatorCallback& allocator = m_Allocator;
    s_Foundation = nullptr;
    this->~KitFoundation();
    allocator.deallocate(this);
}

void KitMaterial::release()
{
    // The physics object must drop its pointer before the memory goes; KitPhysics::release also
    // relies on this, since its loop ends only when m_Materials is empty.
    m_Physics.ForgetMaterial(this);
    KitDelete(this);
}

KitPhysics::~KitPhysics() = default;

void KitPhysics::release()
{
    // What the user left behind goes with the physics object: joints (on their actors), scenes
    // (they hold actors), then the rest.
    while (!m_Joints.empty())
        m_Joints[m_Joints.size() - 1]->m_Joint.release();
    while (!m_Scenes.empty())
        m_Scenes[m_Scenes.size() - 1]->release();
    while (!m_Actors.empty())
        m_Actors[m_Actors.size() - 1]->release();
    while (!m_Materials.empty())
        m_Materials[m_Materials.size() - 1]->release();
    // Meshes whose creators never released them; no shape holds them any more.
    while (!m_ConvexMeshes.empty())
    {
        // These are deleted directly and not through release(), so the loop itself takes the entry
        // off the list first.
        KitConvexMesh* mesh = m_ConvexMeshes[m_ConvexMeshes.size() - 1];
        m_ConvexMeshes.eraseAt(m_ConvexMeshes.size() - 1);
        KitDelete(mesh);
    }
    while (!m_TriangleMeshes.empty())
    {
        KitTriangleMesh* mesh = m_TriangleMeshes[m_TriangleMeshes.size() - 1];
        m_TriangleMeshes.eraseAt(m_TriangleMeshes.size() - 1);
        KitDelete(mesh);
    }
    while (!m_HeightFields.empty())
    {
        KitHeightField* field = m_HeightFields[m_HeightFields.size() - 1];
        m_HeightFields.eraseAt(m_HeightFields.size() - 1);
        KitDelete(field);
    }
    KitDelete(this);
}

PxScene* KitPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene descriptor");
        return nullptr;
    }
    KitScene* scene = KitNew<KitScene>(*this, desc);
    if (scene == nullptr)
        return nullptr;
    // A scene that cannot be entered in m_Scenes is deleted as well, since release() would have no
    // way to find it later.
    if (!scene->IsValid() || !m_Scenes.push_back(scene))
    {
        KitDelete(scene);
        return nullptr;
    }
    return scene;
}

// An actor whose solver object could not be made is given back at once.
template<class Actor>
Actor* KitPhysics::MakeActor(const PxTransform& pose)
{
    Actor* actor = KitNew<Actor>(*this, pose);
    if (actor == nullptr)
        return nullptr;
    // Tested before TrackActor, so an actor without a solver object never gets onto the physics
    // object's list.
    if (actor->m_Core.object == nullptr)
    {
        KitDelete(actor);
        return nullptr;
    }
    TrackActor(actor);
    return actor;
}

PxRigidStatic* KitPhysics::createRigidStatic(const PxTransform& pose)
{
    return MakeActor<KitRigidStatic>(pose);
}

PxRigidDynamic* KitPhysics::createRigidDynamic(const PxTransform& pose)
{
    return MakeActor<KitRigidDynamic>(pose);
}

KitShape* KitPhysics::MakeShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, bool exclusive, PxShapeFlags flags)
{
    // Made before the kit's shape, so a bad geometry is turned down early. Null can also mean that
    // memory ran out; both cases give the same report.
    btCollisionShape* solverShape = CreateSolverShape(geometry);
    if (solverShape == nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "createShape: the geometry is invalid or not supported");
        return nullptr;
    }
    KitShape* shape = KitNew<KitShape>(*this, geometry, solverShape, flags, exclusive);
    if (shape == nullptr)
    {
        // No KitShape exists to take over the solver shape, so it has to be destroyed here.
        DestroySolverShape(solverShape);
        return nullptr;
    }
    shape->setMaterials(materials, materialCount);
    // Raised only once the shape is complete, so failed attempts are not counted.
    ++m_ShapeCount;
    return shape;
}

PxShape* KitPhysics::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, bool isExclusive, PxShapeFlags flags)
{
    return MakeShape(geometry, materials, materialCount, isExclusive, flags);
}

PxMaterial* KitPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    if (m_Materials.size() >= kPxMaxMaterialCount)
    {
        KIT_ERROR(PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createMaterial: at most %u materials can exist", kPxMaxMaterialCount);
        return nullptr;
    }
    KitMaterial* material = KitNew<KitMaterial>(*this, staticFriction, dynamicFriction, restitution);
    // An untracked material would be missed by KitPhysics::release, so it is deleted when the list
    // cannot grow.
    if (material != nullptr && !m_Materials.push_back(material))
    {
        KitDelete(material);
        return nullptr;
    }
    return material;
}

// Lets a caller read the list in pages. With 10 materials, a buffer of 4 and startIndex 8, it
// writes 2; a startIndex past the end writes none.
PxU32 KitPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

// Returns null for invalid geometry, an unsupported type or lack of memory. The caller owns the
// result and must give it to DestroySolverShape, which matches the aligned allocation and
// placement new used here.
btCollisionShape* CreateSolverShape(const PxGeometry& geometry)
{
    void* memory = nullptr;
    switch (geometry.getType())
    {
        case PxGeometryType::eBOX:
        {
            const PxBoxGeometry& box = static_cast<const PxBoxGeometry&>(geometry);
            if (!box.isValid())
                return nullptr;
            memory = btAlignedAlloc(sizeof(btBoxShape), 16);
            if (memory == nullptr)
                return nullptr;
            // The solver's box constructor takes half extents too, so nothing is doubled here,
            // unlike the capsule's height.
            return new (memory) btBoxShape(btVector3(box.halfExtents.x, box.halfExtents.y, box.halfExtents.z));
        }
        case PxGeometryType::eSPHERE:
        {
            const PxSphereGeometry& sphere = static_cast<const PxSphereGeometry&>(geometry);
            if (!sphere.isValid())
                return nullptr;
            memory = btAlignedAlloc(sizeof(btSphereShape), 16);
            if (memory == nullptr)
                return nullptr;
            return new (memory) btSphereShape(sphere.radius);
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            if (!capsule.isValid())
                return nullptr;
            memory = btAlignedAlloc(sizeof(btCapsuleShapeX), 16);
            if (memory == nullptr)
                return nullptr;
            // The X variant matches the kit's capsule axis. The solver's height runs between the
            // centres of the two caps: radius 0.5 and halfHeight 1 give a height of 2 and an
            // overall length of 3.
            return new (memory) btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
        }
        case PxGeometryType::ePLANE:
        {
            memory = btAlignedAlloc(sizeof(btStaticPlaneShape), 16);
            if (memory == nullptr)
                return nullptr;
            // The kit's plane is x <= 0; the solver's keeps the side its normal points away from.
            return new (memory) btStaticPlaneShape(btVector3(1, 0, 0), 0);
        }
        case PxGeometryType::eCONVEXMESH: return CreateConvexMeshSolverShape(static_cast<const PxConvexMeshGeometry&>(geometry));
        case PxGeometryType::eTRIANGLEMESH: return CreateTriangleMeshSolverShape(static_cast<const PxTriangleMeshGeometry&>(geometry));
        case PxGeometryType::eHEIGHTFIELD: return CreateHeightFieldSolverShape(static_cast<const PxHeightFieldGeometry&>(geometry));
        default:
            return nullptr;
    }
}

void DestroySolverShape(btCollisionShape* shape)
{
    if (shape == nullptr)
        return;
    // The destructor is virtual, so the derived shape is torn down through the base pointer. The
    // storage is then freed separately, because plain delete would not match btAlignedAlloc.
    shape->~btCollisionShape();
    btAlignedFree(shape);
}

// Cuts the bounds into a grid of nbSubdiv by nbSubdiv boxes across the two axes other than upAxis.
// The caller's array must have room for nbSubdiv squared entries; bad arguments give 0 and write
// nothing.
PxU32 PxBroadPhaseExt::createRegionsFromWorldBounds(PxBounds3* regions, const PxBounds3& globalBounds, PxU32 nbSubdiv, PxU32 upAxis)
{
    if (regions == nullptr || nbSubdiv == 0 || upAxis > 2)
        return 0;
    // Picks the two axes to divide: up axis 0 gives 1 and 2, 1 gives 0 and 2, and 2 gives 0 and 1.
    const PxU32 axis0 = upAxis == 0 ? 1 : 0;
    const PxU32 axis1 = upAxis == 2 ? 1 : 2;
    const PxVec3 size = globalBounds.maximum - globalBounds.minimum;
    const PxReal step0 = size[axis0] / PxReal(nbSubdiv);
    const PxReal step1 = size[axis1] / PxReal(nbSubdiv);
    PxU32 count = 0;
    for (PxU32 j = 0; j < nbSubdiv; ++j)
    {
        for (PxU32 i = 0; i < nbSubdiv; ++i)
        {
            // Starting from a copy of the whole bounds leaves each region at full extent along the
            // up axis.
            PxBounds3 region = globalBounds;
            // With bounds from 0 to 100 and 4 subdivisions the step is 25, so i = 2 covers 50 to
            // 75.
            region.minimum[axis0] = globalBounds.minimum[axis0] + step0 * PxReal(i);
            region.maximum[axis0] = region.minimum[axis0] + step0;
            region.minimum[axis1] = globalBounds.minimum[axis1] + step1 * PxReal(j);
            region.maximum[axis1] = region.minimum[axis1] + step1;
            // Regions come out row by row, so cell (i, j) is at index j * nbSubdiv + i.
            regions[count++] = region;
        }
    }
    return count;
}

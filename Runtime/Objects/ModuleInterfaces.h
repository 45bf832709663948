// Module interface pointers: one global per interface through which a module offers services to
// other modules; null while the module is absent or cleaned up.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class PhysicsModuleInterface;
class IRaycast;
class Physics2DModuleInterface;
class VehiclesModuleInterface;
class ClothModuleInterface;
class TerrainModuleInterface;
class TerrainPhysicsModuleInterface;
class IAnimationModule;
class AnimationStateSyncModuleInterface;
class AudioModuleInterface;
class VideoModuleInterface;
class ParticleSystemModuleInterface;
class TextRenderingModuleInterface;
class IMGUIModuleInterface;
class UIModuleInterface;
class OcclusionCullingModuleInterface;
class RealtimeGIModuleInterface;
class VRDeviceInterface;
class ClusterInputModuleInterface;
class ScreenCaptureModuleInterface;
class KNETModuleInterface;
class UninstalledModuleInterfaceInterface;

PhysicsModuleInterface* GetPhysicsModule();
void SetPhysicsModule(PhysicsModuleInterface* moduleInterface);
IRaycast* GetPhysicsRaycastModule();
void SetPhysicsRaycastModule(IRaycast* moduleInterface);
Physics2DModuleInterface* GetPhysics2DModule();
void SetPhysics2DModule(Physics2DModuleInterface* moduleInterface);
VehiclesModuleInterface* GetVehiclesModule();
void SetVehiclesModule(VehiclesModuleInterface* moduleInterface);
ClothModuleInterface* GetClothModule();
void SetClothModule(ClothModuleInterface* moduleInterface);
TerrainModuleInterface* GetTerrainModule();
void SetTerrainModule(TerrainModuleInterface* moduleInterface);
TerrainPhysicsModuleInterface* GetTerrainPhysicsModule();
void SetTerrainPhysicsModule(TerrainPhysicsModuleInterface* moduleInterface);
IAnimationModule* GetAnimationModule();
void SetAnimationModule(IAnimationModule* moduleInterface);
AnimationStateSyncModuleInterface* GetAnimationStateSyncModule();
void SetAnimationStateSyncModule(AnimationStateSyncModuleInterface* moduleInterface);
AudioModuleInterface* GetAudioModule();
void SetAudioModule(AudioModuleInterface* moduleInterface);
VideoModuleInterface* GetVideoModule();
void SetVideoModule(VideoModuleInterface* moduleInterface);
ParticleSystemModuleInterface* GetParticleSystemModule();
void SetParticleSystemModule(ParticleSystemModuleInterface* moduleInterface);
TextRenderingModuleInterface* GetTextRenderingModule();
void SetTextRenderingModule(TextRenderingModuleInterface* moduleInterface);
IMGUIModuleInterface* GetIMGUIModule();
void SetIMGUIModule(IMGUIModuleInterface* moduleInterface);
UIModuleInterface* GetUIModule();
void SetUIModule(UIModuleInterface* moduleInterface);
OcclusionCullingModuleInterface* GetOcclusionCullingModule();
void SetOcclusionCullingModule(OcclusionCullingModuleInterface* moduleInterface);
RealtimeGIModuleInterface* GetRealtimeGIModule();
void SetRealtimeGIModule(RealtimeGIModuleInterface* moduleInterface);
VRDeviceInterface* GetVRDevice();
void SetVRDevice(VRDeviceInterface* moduleInterface);
ClusterInputModuleInterface* GetClusterInputModule();
void SetClusterInputModule(ClusterInputModuleInterface* moduleInterface);
ScreenCaptureModuleInterface* GetScreenCaptureModule();
void SetScreenCaptureModule(ScreenCaptureModuleInterface* moduleInterface);
KNETModuleInterface* GetKNETModule();
void SetKNETModule(KNETModuleInterface* moduleInterface);
UninstalledModuleInterfaceInterface* GetUninstalledModuleInterface();
void SetUninstalledModuleInterface(UninstalledModuleInterfaceInterface* moduleInterface);
// The UI module's manager in the global pointer table; nothing in the player reads it back.
void SetUIManagerPointer(void* manager);
void* GetUIManagerPointer();

class Mesh;
class Matrix4x4f;
struct Ray;
struct Vector3f;
class Component;
// The physics modules' hit records; callers that do not read them pass null.
struct RaycastHit;
struct RaycastHit2D;

class Collider;
class GameObject;
template<typename T, size_t Alignment> class dynamic_array;
typedef struct _MonoObject MonoObject;

// Receives each collider a box overlap finds (the terrain's tree and detail clearing).
class OverlapColliderCallback
{
public:
    virtual ~OverlapColliderCallback() {}
    virtual void OnCollider(Collider& collider) = 0;
};

// A rigidbody's pose and motion as the legacy networking sends it.
struct PhysicsRigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// A collider's shape as navigation sees it: kind 0 mesh, 1 box, 2 sphere, 3 capsule; its world
// position and rotation (a capsule's Y axis runs along its own axis) and its size; the mesh only
// for kind 0.
struct PhysicsColliderShape
{
    Component* collider;
    int32_t kind;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    Mesh* mesh;
};

// The physics module's services to other modules, in their fixed order: scene queries,
// colliders and bodies (navigation, networking, particle systems, primitives), the script
// handlers' "Collision", collision meshes cooked from a mesh or made from cooked bytes and their
// release (meshes), the height fields of terrains, and the transform synchronisation with its
// automatic setting ("m_AutoSyncTransforms"), which code that queries from jobs switches off
// while they run. Callers test GetPhysicsModule() for null first and keep their own defaults
// without the module. The defaults below are what an interface that does not answer gives.
class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() {}
    // 0: every collider overlapping the box reaches the callback once.
    virtual bool OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
        int queryTriggerInteraction, OverlapColliderCallback& callback);
    // 1: false for anything but a box, sphere, capsule or mesh collider with a mesh.
    virtual bool DescribeColliderShape(Component* collider, PhysicsColliderShape& out);
    // 2: appends the colliders of the game object and its children; disabled ones only when
    // asked for (dropping them does not keep the order).
    virtual void GetCollidersInChildren(GameObject* gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*, 0>& out);
    // 3 and 4: position, rotation, velocity and angular velocity, set in that order.
    virtual void SetRigidbodyState(Component* rigidbody, const PhysicsRigidbodyState& state);
    virtual void GetRigidbodyState(Component* rigidbody, PhysicsRigidbodyState& state);
    // 5 to 7: what particle systems read; no velocity, not kinematic and the standard gravity
    // (0, -9.81, 0) until the module answers.
    virtual Vector3f GetRigidbodyVelocity(Component* rigidbody);
    virtual Vector3f GetGravity();
    virtual bool GetRigidbodyIsKinematic(Component* rigidbody);
    // 8: the cylinder primitive's capsule.
    virtual void SetCapsuleColliderHeight(Component* capsuleCollider, float height);
    // 9: the managed "Collision" of a buffered collision record.
    virtual MonoObject* ToManagedCollision(intptr_t record);
    // 10 and 11: instance ids (0 for none).
    virtual int32_t GetColliderMaterial(Component* collider);
    virtual int32_t GetMeshColliderMesh(Component* meshCollider);
    // 12: a triangle mesh (convex false) or a convex mesh cooked from the mesh, or null.
    virtual void* CookMesh(Mesh* mesh, bool convex, int cookingOptions, const Matrix4x4f& transform, int scaleKind, float skinWidth) = 0;
    // 13: the cooked bytes of the mesh; false when it cannot be cooked.
    virtual bool CookMeshToBytes(Mesh* mesh, bool convex, bool inflate, bool alternativePlatform, dynamic_array<uint8_t, 0>& out);
    // 14: no operation.
    virtual void Unused14() {}
    // 15: releases a kit object the module made; anything else is refused.
    virtual void ReleasePhysXObject(void* kitObject);
    // 16: a height field from a descriptor of the kit's layout, or null.
    virtual void* CreateHeightField(const void* descriptor);
    // 17 to 19: the meshes' cached collision meshes.
    virtual void ReleaseTriangleMesh(void* mesh) = 0;
    virtual void ReleaseConvexMesh(void* mesh) = 0;
    virtual void* CreateMeshFromCookedData(bool convex, const void* bytes, unsigned byteCount) = 0;
    // 20: frees a block the module handed out with its own allocation; anything else is refused.
    virtual void DeletePointer(void* pointer);
    // 21 to 23: brings the physics scene up to date with moved transforms while automatic
    // synchronisation is on; nothing otherwise.
    virtual void SyncTransformsIfAutoSync() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool enabled) = 0;
};

// The 3D physics scene queries other modules reach without linking physics: cameras (picking,
// lens flares), particle collision and trigger modules. The records are the physics module's
// (Modules/Physics/RaycastHit.h). Rays have unit directions; queryTriggerInteraction 0 takes the
// physics settings' default for trigger colliders.
struct ParticleCollision;
struct CollisionForce;
struct CollisionQuerySettings;
class GameObject;
class Collider;
template<typename T, size_t Alignment> class dynamic_array;
class Component;

// What a module outside physics may read of a ray's first hit: the point on the surface, the
// surface normal there and the collider hit (a component whose game object receives messages).
struct RaycastContact
{
    Vector3f point;
    Vector3f normal;
    Component* collider;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
    // Particles in blocks of four (8 vectors of 4 floats each): collisions with colliders found
    // along their moves, and the forces to apply to the rigidbodies hit.
    virtual void CollideParticles(const float timeVector[4], const void* particleBlocks, int blockCount, int particleCount,
        const CollisionQuerySettings& settings, dynamic_array<ParticleCollision, 0>& collisions, dynamic_array<CollisionForce, 0>& forces) = 0;
    virtual void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>& forces) = 0;
    // Blocks of 9 vectors: the ninth gets 1 for each particle that touches one of the colliders.
    virtual void TestParticlesAgainstColliders(void* particleBlocks, int blockCount, Collider* const* colliders, int colliderCount) = 0;
    // True when a collider on one of the layers of layerMask lies on the ray within length; hit
    // may be null.
    virtual bool Raycast(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastHit* hit) = 0;
    // The same query for callers that cannot see the hit record: true with the contact filled in.
    virtual bool RaycastContactPoint(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastContact& contact) = 0;
    // Appends every hit; the count appended.
    virtual int RaycastAll(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, dynamic_array<RaycastHit, 0>& hits) = 0;
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

struct Vector2f;
// What the physics module asks of the terrain physics module: the two factors that turn a hit
// point's x and z offsets from a terrain collider's position into texture coordinates. False for
// anything that is not a terrain collider.
class TerrainPhysicsModuleInterface
{
public:
    virtual ~TerrainPhysicsModuleInterface() {}
    virtual bool GetTerrainColliderTexCoordFactors(Component* collider, Vector2f& factors) = 0;
};

struct Vector2f;
class Component;
class GameObject;
typedef struct _MonoObject MonoObject;

// A force a particle system hands to the 2D physics module: its x and y act at the position's
// x and y on the rigid body (a Rigidbody2D component).
struct Physics2DForceRecord
{
    float force[3];
    float position[3];
    Component* rigidbody;
};

// The 2D physics module's services (its PhysicsManager2D): the fixed step and the per-frame
// interpolation, the managed collision record of a message, the 3D-ray query, particle collision
// and forces, rigid-body questions, and the automatic transform synchronisation with its setting.
class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() {}
    virtual void SimulateFixedStep() = 0;
    virtual void Interpolate() = 0;
    // The message value of an OnCollision*2D message into its managed Collision2D.
    virtual MonoObject* CreateManagedCollision2D(const void* collision) = 0;
    // True when a hit was written (the direction has unit length).
    virtual bool GetRayIntersection(const Ray& ray, float distance, int layerMask, RaycastHit2D* hit) = 0;
    virtual GameObject* GetHitGameObject(const RaycastHit2D& hit) = 0;
    // The particle services' arguments are the module's own records: a ParticleCollisionRequest2D
    // and a ParticleTriggerRequest2D (Runtime/Objects/Physics2DParticleRecords.h).
    virtual void CollideParticles(void* arguments) = 0;
    virtual void TestParticlesInColliders(void* arguments) = 0;
    virtual void ApplyForces(const Physics2DForceRecord* records, int count) = 0;
    virtual Vector2f GetRigidbodyVelocity(Component* rigidbody) = 0;
    virtual bool IsRigidbodyKinematic(Component* rigidbody) = 0;
    // Brings the world up to date with moved transforms while automatic synchronisation is on.
    virtual void AutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool enabled) = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void Unused() = 0;
};

// The particle module's service to the core: every particle system's pending update finished
// (its job waited for and its main-thread results applied) before the scene's renderers are
// updated. Freed by the module through its own type.
class ParticleSystemModuleInterface
{
public:
    virtual void SyncAllPendingUpdates() = 0;

protected:
    ~ParticleSystemModuleInterface() = default;
};

class Object;

// What skinned renderers ask of the cloth module. The cloth object is the module's own simulation
// record, opaque to the renderer; vertex pointers step by the stride in bytes.
class ClothModuleInterface
{
public:
    virtual ~ClothModuleInterface() {}
    virtual void ReceiveSkinnedVertices(void* cloth, const void* positions, const void* normals, const void* tangents, int stride,
        bool first) = 0;
    // Before and after the renderer prepares the skinned pose the cloth starts from.
    virtual void NotifyPrepare(void* cloth, Object& renderer) = 0;
    virtual void NotifyPrepared(void* cloth) = 0;
    // The renderer is deactivated or about to be destroyed.
    virtual void OnRendererDeactivated(void* cloth) = 0;
    // Centre then extent, in world space.
    virtual void GetWorldBounds(void* cloth, float out[6]) = 0;
    // What the physics module tells the cloth module about its scene.
    virtual void OnPhysicsStarted() {}
    virtual void OnPhysicsSceneCreated() {}
    virtual void OnPhysicsSceneAboutToBeReleased() {}
    virtual void OnGravityChanged(const float gravity[3]) {}
    virtual void SetInterCollisionDistance(float distance) {}
    virtual void SetInterCollisionStiffness(float stiffness) {}
};

// What the physics module asks of and tells the vehicles module. A vehicle is the module's own
// record kept by a rigidbody (with a handle, -1 for none).
class VehiclesModuleInterface
{
public:
    virtual ~VehiclesModuleInterface() {}
    // True makes the physics step run even without dynamic bodies.
    virtual bool HasPendingWork() { return false; }
    virtual void OnStepBegins(float stepLength) {}
    virtual void OnPhysicsStarted() {}
    virtual void OnSceneCreated() {}
    virtual void OnSceneAboutToBeReleased() {}
    virtual void OnPhysicsShutdown() {}
    virtual void SetMass(void* vehicle, float mass) {}
    virtual int GetWheelColliderCount(void* vehicle) { return 0; }
    virtual Collider* GetWheelCollider(void* vehicle, int index) { return nullptr; }
    virtual void OnShapesChanged(int vehicleHandle) {}
    virtual void OnColliderRemoved(Collider* collider) {}
};

class IAnimationBinding;
class ManagedFieldCurveSet;
class Component;
struct AnimatorPoseJob;
struct JobFence;
struct TypeRecord;

// What other subsystems ask of the animation module, published between the module's initialise
// and cleanup callbacks (GetAnimationModule is null outside them). The animator is the module's
// Animator component; code outside the module knows it only as a component of that type. The
// slots keep this order: skinned renderers, the classes with custom bindings and script playables
// reach them through the table.
class IAnimationModule
{
public:
    // The skeleton index of each bone name hash in the optimised animator's avatar skeleton, as
    // 16 bits (0xFFFF for the first hash not found, where the walk stops). False without a message
    // for an animator that keeps its transforms; false with an error for a hash not in the skeleton.
    virtual bool MapBonesToSkeleton(Component& animator, const uint32_t* hashes, uint32_t count, uint16_t* outIndices) = 0;
    // Curves on objects of the class that the binding accepts (its BindPath) are read and written
    // through it. Registering null for the same class and type withdraws a binding before its
    // owner frees it.
    virtual void RegisterCustomBinding(const TypeRecord* type, int customBindingType, IAnimationBinding* binding) = 0;
    // The fence of the last job that reads or writes the animator's pose. A job that reads the
    // pose depends on it and stores its own fence in its place, so that the animator's next
    // evaluation waits for that job too.
    virtual JobFence& GetAnimatorJobFence(Component& animator) = 0;
    // The object that writes an animation clip's float curves into the fields of a script
    // playable's managed instance, or null (no clip); released through DestroyAnimatedProperties,
    // which frees it and nulls the pointer.
    virtual ManagedFieldCurveSet* CreateAnimatedProperties(Object* clip, void* scriptInstance) { return nullptr; }
    virtual void DestroyAnimatedProperties(ManagedFieldCurveSet** properties)
    {
        if (properties != nullptr)
            *properties = nullptr;
    }
    virtual ~IAnimationModule() {}
};

// Made by the animation module for a clip and a script instance: evaluates the bound curves at
// the time and writes the values into the instance's fields.
class ManagedFieldCurveSet
{
public:
    virtual ~ManagedFieldCurveSet() {}
    virtual void Update(float time, void* fieldData) = 0;
};

// The animation module's skin-pose function, installed when the module registers (null without
// it): writes the request's bone world matrices, or skin matrices with the bind poses of its mesh
// data, from the animator's skeleton pose into its 16-byte-aligned output. Called on the main
// thread and from jobs.
typedef void (*AnimatorSkinPoseFunction)(const AnimatorPoseJob& job);
AnimatorSkinPoseFunction GetAnimatorSkinPoseFunction();
void SetAnimatorSkinPoseFunction(AnimatorSkinPoseFunction function);

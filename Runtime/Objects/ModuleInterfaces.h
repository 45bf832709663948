// Module interface pointers: one global per interface through which a module offers services to
// other modules; null while the module is absent or cleaned up.
#pragma once

class PhysicsModuleInterface;
class PhysicsRaycastModuleInterface;
class Physics2DModuleInterface;
class VehiclesModuleInterface;
class ClothModuleInterface;
class TerrainModuleInterface;
class TerrainPhysicsModuleInterface;
class AnimationModuleInterface;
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
PhysicsRaycastModuleInterface* GetPhysicsRaycastModule();
void SetPhysicsRaycastModule(PhysicsRaycastModuleInterface* moduleInterface);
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
AnimationModuleInterface* GetAnimationModule();
void SetAnimationModule(AnimationModuleInterface* moduleInterface);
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

class Mesh;
class Matrix4x4f;
struct Ray;
// The physics modules' hit records; callers that do not read them pass null.
struct RaycastHit;
struct RaycastHit2D;

// What meshes ask of the physics module: collision meshes cooked from a mesh or made from cooked
// bytes, and their release; and what code that queries the physics scene from jobs asks: the
// transform synchronisation and its automatic setting ("m_AutoSyncTransforms"), which such code
// switches off while its jobs run. Callers test GetPhysicsModule() for null first.
class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() {}
    // A triangle mesh (convex false) or a convex mesh cooked from the mesh, or null.
    virtual void* CreateCollisionMesh(Mesh* mesh, bool convex, int cookingOptions, const Matrix4x4f& transform,
        int scaleKind, float skinWidth) = 0;
    virtual void* CreateCookedCollisionMesh(bool convex, const void* bytes, unsigned byteCount) = 0;
    virtual void ReleaseTriangleMesh(void* mesh) = 0;
    virtual void ReleaseConvexMesh(void* mesh) = 0;
    // Brings the physics scene up to date with moved transforms while automatic
    // synchronisation is on; nothing otherwise.
    virtual void SyncTransformsIfAutomatic() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool enabled) = 0;
};

// The 3D physics scene queries: true when a collider on one of the layers of layerMask lies on
// the ray within length (the direction has unit length). queryTriggerInteraction 0 takes the
// physics settings' default for trigger colliders.
class PhysicsRaycastModuleInterface
{
public:
    virtual ~PhysicsRaycastModuleInterface() {}
    virtual bool Raycast(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastHit* hit) = 0;
};

// The 2D physics module: the same synchronisation and setting as the 3D one, and its ray query.
class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() {}
    virtual void SyncTransformsIfAutomatic() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool enabled) = 0;
    virtual bool Raycast(const Ray& ray, float length, unsigned layerMask, RaycastHit2D* hit) = 0;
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
};

class IAnimationBinding;
struct TypeRecord;

// What classes ask of the animation module: curves on objects of the class that the binding
// accepts (its BindPath) are read and written through it. Registering null for the same class and
// type withdraws a binding before its owner frees it.
class AnimationModuleInterface
{
public:
    virtual ~AnimationModuleInterface() {}
    virtual void RegisterCustomBinding(const TypeRecord* type, int customBindingType, IAnimationBinding* binding) = 0;
};

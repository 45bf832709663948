// Storage of the module interface pointers (null at start) and their getters and setters.
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"
#include "Runtime/Math/Vector3.h"

// Keeps one plain pointer for each service that a module publishes to the rest of the program. A
// module passes its interface to the setter, callers fetch it through the getter and test it for
// null, and passing null withdraws it. The setters just overwrite the pointer: they neither free
// the old object nor take ownership of the new one, and there is no locking. Since each pointer
// starts as a constant null, a getter is already usable during static initialisation. The end of
// the file holds the default answers of PhysicsModuleInterface for functions that an
// implementation does not override.
static PhysicsModuleInterface* s_PhysicsModule = nullptr;
PhysicsModuleInterface* GetPhysicsModule() { return s_PhysicsModule; }
void SetPhysicsModule(PhysicsModuleInterface* moduleInterface) { s_PhysicsModule = moduleInterface; }

// Stored apart from the physics module pointer and set by its own call, so a caller needs a null
// test for this one even when GetPhysicsModule returns an object.
static IRaycast* s_PhysicsRaycastModule = nullptr;
IRaycast* GetPhysicsRaycastModule() { return s_PhysicsRaycastModule; }
void SetPhysicsRaycastModule(IRaycast* moduleInterface) { s_PhysicsRaycastModule = moduleInterface; }

static Physics2DModuleInterface* s_Physics2DModule = nullptr;
Physics2DModuleInterface* GetPhysics2DModule() { return s_Physics2DModule; }
void SetPhysics2DModule(Physics2DModuleInterface* moduleInterface) { s_Physics2DModule = moduleInterface; }

static VehiclesModuleInterface* s_VehiclesModule = nullptr;
VehiclesModuleInterface* GetVehiclesModule() { return s_VehiclesModule; }
void SetVehiclesModule(VehiclesModuleInterface* moduleInterface) { s_VehiclesModule = moduleInterface; }

static ClothModuleInterface* s_ClothModule = nullptr;
ClothModuleInterface* GetClothModule() { return s_ClothModule; }
void SetClothModule(ClothModuleInterface* moduleInterface) { s_ClothModule = moduleInterface; }

static TerrainModuleInterface* s_TerrainModule = nullptr;
TerrainModuleInterface* GetTerrainModule() { return s_TerrainModule; }
void SetTerrainModule(TerrainModuleInterface* moduleInterface) { s_TerrainModule = moduleInterface; }

// Separate from the terrain module above: either may be set while the other is null.
static TerrainPhysicsModuleInterface* s_TerrainPhysicsModule = nullptr;
TerrainPhysicsModuleInterface* GetTerrainPhysicsModule() { return s_TerrainPhysicsModule; }
void SetTerrainPhysicsModule(TerrainPhysicsModuleInterface* moduleInterface) { s_TerrainPhysicsModule = moduleInterface; }

static IAnimationModule* s_AnimationModule = nullptr;
IAnimationModule* GetAnimationModule() { return s_AnimationModule; }
void SetAnimationModule(IAnimationModule* moduleInterface) { s_AnimationModule = moduleInterface; }

// A bare function pointer rather than an interface object; calling it while it is null is
// undefined, so callers test it first.
static AnimatorSkinPoseFunction s_AnimatorSkinPoseFunction = nullptr;
AnimatorSkinPoseFunction GetAnimatorSkinPoseFunction() { return s_AnimatorSkinPoseFunction; }
void SetAnimatorSkinPoseFunction(AnimatorSkinPoseFunction function) { s_AnimatorSkinPoseFunction = function; }

static AnimationStateSyncModuleInterface* s_AnimationStateSyncModule = nullptr;
AnimationStateSyncModuleInterface* GetAnimationStateSyncModule() { return s_AnimationStateSyncModule; }
void SetAnimationStateSyncModule(AnimationStateSyncModuleInterface* moduleInterface) { s_AnimationStateSyncModule = moduleInterface; }

static AudioModuleInterface* s_AudioModule = nullptr;
AudioModuleInterface* GetAudioModule() { return s_AudioModule; }
void SetAudioModule(AudioModuleInterface* moduleInterface) { s_AudioModule = moduleInterface; }

static VideoModuleInterface* s_VideoModule = nullptr;
VideoModuleInterface* GetVideoModule() { return s_VideoModule; }
void SetVideoModule(VideoModuleInterface* moduleInterface) { s_VideoModule = moduleInterface; }

// This interface has a protected, non-virtual destructor, so the object cannot be deleted through
// this pointer; its owner frees it through its own type.
static ParticleSystemModuleInterface* s_ParticleSystemModule = nullptr;
ParticleSystemModuleInterface* GetParticleSystemModule() { return s_ParticleSystemModule; }
void SetParticleSystemModule(ParticleSystemModuleInterface* moduleInterface) { s_ParticleSystemModule = moduleInterface; }

static TextRenderingModuleInterface* s_TextRenderingModule = nullptr;
TextRenderingModuleInterface* GetTextRenderingModule() { return s_TextRenderingModule; }
void SetTextRenderingModule(TextRenderingModuleInterface* moduleInterface) { s_TextRenderingModule = moduleInterface; }

static IMGUIModuleInterface* s_IMGUIModule = nullptr;
IMGUIModuleInterface* GetIMGUIModule() { return s_IMGUIModule; }
void SetIMGUIModule(IMGUIModuleInterface* moduleInterface) { s_IMGUIModule = moduleInterface; }

static UIModuleInterface* s_UIModule = nullptr;
UIModuleInterface* GetUIModule() { return s_UIModule; }
void SetUIModule(UIModuleInterface* moduleInterface) { s_UIModule = moduleInterface; }

static OcclusionCullingModuleInterface* s_OcclusionCullingModule = nullptr;
OcclusionCullingModuleInterface* GetOcclusionCullingModule() { return s_OcclusionCullingModule; }
void SetOcclusionCullingModule(OcclusionCullingModuleInterface* moduleInterface) { s_OcclusionCullingModule = moduleInterface; }

static RealtimeGIModuleInterface* s_RealtimeGIModule = nullptr;
RealtimeGIModuleInterface* GetRealtimeGIModule() { return s_RealtimeGIModule; }
void SetRealtimeGIModule(RealtimeGIModuleInterface* moduleInterface) { s_RealtimeGIModule = moduleInterface; }

static VRDeviceInterface* s_VRDevice = nullptr;
VRDeviceInterface* GetVRDevice() { return s_VRDevice; }
void SetVRDevice(VRDeviceInterface* moduleInterface) { s_VRDevice = moduleInterface; }

static ClusterInputModuleInterface* s_ClusterInputModule = nullptr;
ClusterInputModuleInterface* GetClusterInputModule() { return s_ClusterInputModule; }
void SetClusterInputModule(ClusterInputModuleInterface* moduleInterface) { s_ClusterInputModule = moduleInterface; }

static ScreenCaptureModuleInterface* s_ScreenCaptureModule = nullptr;
ScreenCaptureModuleInterface* GetScreenCaptureModule() { return s_ScreenCaptureModule; }
void SetScreenCaptureModule(ScreenCaptureModuleInterface* moduleInterface) { s_ScreenCaptureModule = moduleInterface; }

static KNETModuleInterface* s_KNETModule = nullptr;
KNETModuleInterface* GetKNETModule() { return s_KNETModule; }
void SetKNETModule(KNETModuleInterface* moduleInterface) { s_KNETModule = moduleInterface; }

static UninstalledModuleInterfaceInterface* s_UninstalledModuleInterface = nullptr;
UninstalledModuleInterfaceInterface* GetUninstalledModuleInterface() { return s_UninstalledModuleInterface; }
void SetUninstalledModuleInterface(UninstalledModuleInterfaceInterface* moduleInterface) { s_UninstalledModuleInterface = moduleInterface; }

// Untyped, so the compiler checks nothing: a reader has to cast back to the very pointer type that
// was stored.
static void* s_UIManagerPointer = nullptr;
void SetUIManagerPointer(void* manager) { s_UIManagerPointer = manager; }
void* GetUIManagerPointer() { return s_UIManagerPointer; }

// Reports no overlap and never calls the callback, so a caller that collects colliders there ends
// up with none.
bool PhysicsModuleInterface::OverlapBoxWithCallback(const Vector3f&, const Vector3f&, const Quaternionf&, uint32_t, int, OverlapColliderCallback&)
{
    return false;
}
// Leaves the output shape unwritten; its fields may be read only after a true result.
bool PhysicsModuleInterface::DescribeColliderShape(Component*, PhysicsColliderShape&) { return false; }
// Appends nothing and does not clear the array, so entries that were already there remain.
void PhysicsModuleInterface::GetCollidersInChildren(GameObject*, bool, bool, dynamic_array<Component*, 0>&) {}
void PhysicsModuleInterface::SetRigidbodyState(Component*, const PhysicsRigidbodyState&) {}
// The state is not written, so a caller that needs defined values must fill it in beforehand.
void PhysicsModuleInterface::GetRigidbodyState(Component*, PhysicsRigidbodyState&) {}
Vector3f PhysicsModuleInterface::GetRigidbodyVelocity(Component*) { return Vector3f(0.0f, 0.0f, 0.0f); }
// The one default here that is not an empty answer: downward acceleration along Y, so particles
// that use gravity still fall without an override.
Vector3f PhysicsModuleInterface::GetGravity() { return Vector3f(0.0f, -9.81f, 0.0f); }
bool PhysicsModuleInterface::GetRigidbodyIsKinematic(Component*) { return false; }
void PhysicsModuleInterface::SetCapsuleColliderHeight(Component*, float) {}
// Null means no managed collision object was made, and the record is not touched.
MonoObject* PhysicsModuleInterface::ToManagedCollision(intptr_t) { return nullptr; }
// Instance id 0 stands for no material, as it does for no mesh in the next function.
int32_t PhysicsModuleInterface::GetColliderMaterial(Component*) { return 0; }
int32_t PhysicsModuleInterface::GetMeshColliderMesh(Component*) { return 0; }
// The output array is left as it was, so the false result, not an empty array, is the sign of
// failure. CookMesh has no such default: it is pure virtual, and an implementation has to supply
// it.
bool PhysicsModuleInterface::CookMeshToBytes(Mesh*, bool, bool, bool, dynamic_array<uint8_t, 0>&) { return false; }
// Releases nothing; the object stays alive and remains the caller's concern.
void PhysicsModuleInterface::ReleasePhysXObject(void*) {}
// Null is also the documented answer for a failed creation, so callers need one test for both
// cases.
void* PhysicsModuleInterface::CreateHeightField(const void*) { return nullptr; }
// Frees nothing. The block came from the module's own allocation, so this base class has no
// matching way to release it.
void PhysicsModuleInterface::DeletePointer(void*) {}

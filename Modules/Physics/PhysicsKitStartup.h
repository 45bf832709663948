// The module-wide kit objects (foundation, physics, cooking, the default scene and material) with
// their start-up and shutdown, and the three callback objects the kit calls back into: memory
// under "Physics", error reports into the log, and tasks on the engine's job queue.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"

class PhysXAllocator final : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class PhysXErrorCallback final : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysXCpuDispatcher final : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override;
    PxU32 getWorkerCount() const override;
};

inline constexpr const char kCouldNotLoadPhysicsMessage[] = "Couldn't load physics";
inline constexpr const char kInitExtensionsFailedMessage[] = "PxInitExtensions failed!";
inline constexpr const char kKitErrorPrefix[] = "[Physics.PhysX] %s";
// Kit texts are formatted into a buffer of this size (the last byte ends the text).
inline constexpr size_t kKitErrorBufferSize = 10240;

// Null before start-up, after a failed start-up and after shutdown.
PxFoundation* GetPxFoundation();
PxPhysics* GetPxPhysics();
PxCooking* GetPxCooking();
PxScene* GetDefaultPxScene();
PxMaterial* GetDefaultPxMaterial();
PhysXCpuDispatcher& GetPhysXCpuDispatcher();
bool IsPhysicsModuleRunning();

// The class start-up and clean-up of PhysicsManager: the kit objects, the default scene, the
// raycast interface, the player-loop slots and the scene re-creation after scene unloads.
void InitializePhysicsClass();
void CleanupPhysicsClass();

// Scene creation and release (the manager's scene re-creation uses them too).
bool CreateDefaultScene(bool adaptiveForce, bool usePCM, int broadphaseType, int contactPairsMode, const PxBounds3& worldBounds, int subdivisions);
void ReleaseDefaultScene();

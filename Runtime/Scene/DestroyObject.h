// Destroying objects: the immediate destruction of components and whole game-object subtrees with
// their refusals, the destruction guard of the scripting API, and the process-wide queues of
// objects released at the end of a frame from any thread.
#pragma once

#include <cstdint>

class GameObject;
class Object;
struct ObjectDeletionBatch;

inline constexpr const char kDestroyAssetBundleMessage[] = "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.";
inline constexpr const char kDestroyMultipleTimesMessage[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
inline constexpr const char kDestroyComponentDisallowedMessage[] = "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.";
inline constexpr const char kDestroyComponentDuringActivationMessage[] = "Cannot destroy Component while GameObject is being activated or deactivated.";
inline constexpr const char kDestroyTransformComponentMessage[] = "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.";
inline constexpr const char kComponentRemovingFailureMessage[] = "Component Removing internal failure";
inline constexpr const char kDestroyGameObjectDisallowedMessage[] = "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.";
inline constexpr const char kDestroyGameObjectDuringActivationMessage[] = "Cannot destroy GameObject while it is being activated or deactivated.";
inline constexpr const char kDestroyWhileParentActivatingMessage[] = "Cannot destroy GameObject while it's parent is being activated or deactivated.";
inline constexpr const char kDestroyNotAllowedMessage[] = "Destroying object \"%s\" is not allowed at this time.";

// Hide flag of an object that may not be destroyed.
inline constexpr uint32_t kHideFlagDontDestroy = 64;

// Destroys now, or refuses with a logged error. Components that others depend on are refused
// unless the dependency check is skipped; a game object takes its whole subtree with it.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck);
// What engine code calls to destroy an object with every rule: DestroyObjectImmediate with the
// dependency check.
inline void DestroyObjectHighLevel(Object* object)
{
    DestroyObjectImmediate(object, false);
}

// The game-object part after its checks: deactivate, tell every component, detach the subtree,
// delete in batches (deepest subtrees first).
void DestroyGameObjectHierarchy(GameObject& gameObject);
void WillDestroyHierarchy(GameObject& gameObject, uint32_t& count);
void CollectHierarchyForDeletion(GameObject& gameObject, ObjectDeletionBatch& batch);

// The scripting API's guard: an object with hide flag 64 is refused (logged); null and every
// other object pass.
bool CanDestroyObject(Object* object);

// --- Deferred destruction (any thread) ---
// An object released at the end of a frame; Release runs its destruction and frees its memory.
class DeferredDestructionObject
{
public:
    virtual void Release() = 0;

protected:
    ~DeferredDestructionObject() {}
};

// Released at the end of the current frame, or of the next one with oneFrameLater.
void ScheduleDeferredDestruction(DeferredDestructionObject* object, bool oneFrameLater);
// The end-of-frame step (main thread): releases the current queue, then the other becomes current.
void DestroyDeferredObjectsAtFrameEnd();
// The runtime initialiser and cleanup pair; the cleanup releases what is still queued.
void InitDeferredDestruction();
void CleanupDeferredDestruction();

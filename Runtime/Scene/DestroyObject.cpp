// Immediate destruction of components and game-object subtrees with their refusals, the
// destruction guard, and the two deferred-destruction queues that any thread may feed.
#include "Runtime/Scene/DestroyObject.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstring>

namespace
{
    // Every refusal is an error with an empty file name, attributed to the given id (0: none).
    void LogDestroyError(const char* message, int32_t instanceID)
    {
        ReportLogEntry(message, 0, "", 0, kLogModeError, instanceID);
    }

    // Accepts null because a root has no parent transform and callers pass GetParent's result
    // straight in.
    GameObject* GameObjectOfTransform(Transform* transform)
    {
        return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }

    // The first game object of the subtree, the root included, that is walking its children or
    // components; null when none is.
    GameObject* FindGameObjectInActivation(GameObject& gameObject)
    {
        // The object itself is tested before its children, so the search runs depth first and
        // stops at the first hit. A game object without a transform ends its branch here.
        if (gameObject.IsInActivationPass())
            return &gameObject;
        Transform* transform = gameObject.GetTransform();
        if (transform == nullptr)
            return nullptr;
        const dynamic_array<Transform*>& children = transform->GetChildren();
        for (size_t i = 0; i < children.size(); ++i)
        {
            GameObject* child = GameObjectOfTransform(children[i]);
            if (child == nullptr)
                continue;
            if (GameObject* found = FindGameObjectInActivation(*child))
                return found;
        }
        return nullptr;
    }

    // The pointer is only compared, never dereferenced, so it may already dangle. The ID must
    // therefore be read before the callback that might delete the object.
    bool StillResolvesTo(const Object* object, int32_t instanceID)
    {
        return FindObjectByInstanceID(instanceID) == object;
    }

    // All refusals come before the first callback, so a refused component has been neither
    // deactivated nor told of its destruction. After that the order is deactivate, notify, unlist,
    // delete.
    void DestroyComponentImmediate(Component& component, bool skipDependencyCheck)
    {
        if (IsScriptComponentBeingDestroyed(&component))
        {
            LogDestroyError(kDestroyMultipleTimesMessage, 0);
            return;
        }
        GameObject* gameObject = component.GetGameObjectPtr();
        // With no game object there is no component list to leave and no activation pass to
        // disturb, so the remaining checks are skipped.
        if (gameObject == nullptr)
        {
            component.OnWillDestroy();
            DeleteObject(&component);
            return;
        }
        if ((GetDisallowedCallFlags() & kDisallowDestroyImmediate) != 0)
        {
            LogDestroyError(kDestroyComponentDisallowedMessage, component.GetInstanceID());
            return;
        }
        if (gameObject->IsBeingDestroyed())
        {
            LogDestroyError(kDestroyMultipleTimesMessage, 0);
            return;
        }
        if (gameObject->IsInActivationPass())
        {
            // Attributed to the game object, since its pass is what blocks the removal.
            LogDestroyError(kDestroyComponentDuringActivationMessage, gameObject->GetInstanceID());
            return;
        }
        if (!skipDependencyCheck)
        {
            EngineString refusal(kMemTempAlloc);
            if (!CanRemoveComponent(component, &refusal))
            {
                // A component missing from its game object's list answers false without a text.
                if (!refusal.empty())
                    LogDestroyError(refusal.c_str(), component.GetInstanceID());
                return;
            }
        }
        // This holds even when the dependency check is skipped, and also for types derived from
        // Transform. The class name fills the first and third placeholders, the game object's name
        // the second.
        if (component.IsDerivedFrom(&kTypeRecordTransform))
        {
            const char* className = component.GetType()->className;
            EngineString message = Format(kDestroyTransformComponentMessage, className, gameObject->GetName(), className);
            LogDestroyError(message.c_str(), component.GetInstanceID());
            return;
        }

        // Code run by the deactivation or the destruction callback may destroy the component itself.
        const int32_t instanceID = component.GetInstanceID();
        // The ID is already saved at this point, because the component's memory may be gone once a
        // callback returns.
        if (gameObject->IsActive())
        {
            component.Deactivate(1);
            if (!StillResolvesTo(&component, instanceID))
                return;
        }
        component.OnWillDestroy();
        if (!StillResolvesTo(&component, instanceID))
            return;

        // The index is looked up only now because the callbacks may have changed the list.
        // Unlisting comes before deletion so that the list does not keep a pointer to a deleted
        // component; a component that is not found is reported and still deleted.
        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
            LogDestroyError(kComponentRemovingFailureMessage, 0);
        else
            gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
        DeleteObject(&component);
    }

    // Checks the object, then its parent, then its whole subtree, and starts destroying only when
    // none of them objects.
    void DestroyGameObjectImmediate(GameObject& gameObject)
    {
        if ((GetDisallowedCallFlags() & kDisallowDestroyImmediate) != 0)
        {
            LogDestroyError(kDestroyGameObjectDisallowedMessage, gameObject.GetInstanceID());
            return;
        }
        if (gameObject.IsBeingDestroyed())
        {
            LogDestroyError(kDestroyMultipleTimesMessage, 0);
            return;
        }
        if (gameObject.IsInActivationPass())
        {
            LogDestroyError(kDestroyGameObjectDuringActivationMessage, gameObject.GetInstanceID());
            return;
        }
        Transform* transform = gameObject.GetTransform();
        GameObject* parent = transform != nullptr ? GameObjectOfTransform(transform->GetParent()) : nullptr;
        // Destruction detaches the object from its parent, which would change the child list while
        // the parent walks it. Only the two child bits matter: a parent that is busy with just its
        // components does not block this.
        if (parent != nullptr && (parent->GetActivationState() & (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)) != 0)
        {
            LogDestroyError(kDestroyWhileParentActivatingMessage, gameObject.GetInstanceID());
            return;
        }
        // A game object deeper in the subtree that is being activated or deactivated would be left
        // half destroyed, linked to deleted objects: the whole destruction is refused instead.
        if (GameObject* busy = FindGameObjectInActivation(gameObject))
        {
            // Names the busy descendant, not the object whose destruction was requested.
            LogDestroyError(kDestroyGameObjectDuringActivationMessage, busy->GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
    }

    void AddToDeletionBatch(ObjectDeletionBatch& batch, Object* object)
    {
        // Never read from its file again.
        if (object->IsPersistent())
            GetObjectLoader().ForgetObject(object->GetInstanceID(), 1);
        ObjectDeletionBatch::Add(batch, object);
    }
}

// Chooses the path by type, and classes without special rules are deleted directly. Hide flags are
// not consulted here; CanDestroyObject is a separate question for the caller.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(&kTypeRecordComponent))
        DestroyComponentImmediate(*static_cast<Component*>(object), skipDependencyCheck);
    else if (object->IsDerivedFrom(&kTypeRecordGameObject))
        DestroyGameObjectImmediate(*static_cast<GameObject*>(object));
    else if (object->IsDerivedFrom(&kTypeRecordAssetBundle))
        LogDestroyError(kDestroyAssetBundleMessage, object->GetInstanceID());
    else
        DeleteObject(object);
}

// Delayed destructions of the object model run through the same rules.
static const bool s_DestroyObjectProviderInstalled = (SetDestroyObjectProvider(DestroyObjectImmediate), true);

// Works in two passes: the first notifies and counts, the second collects into a batch made for
// that count. Both walk the child links inside the subtree, so those have to stay intact until the
// collection is done.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    gameObject.Deactivate(2);
    // Disable callbacks may have destroyed the game object already.
    if (!StillResolvesTo(&gameObject, instanceID))
        return;

    // A root with three components and one child with two gives (3 + 1) + (2 + 1) = 7.
    uint32_t count = 0;
    WillDestroyHierarchy(gameObject, count);
    // Only the top of the subtree is detached, so that a surviving parent keeps no link to a
    // deleted child. It happens after the callbacks, which can thus still see the parent.
    if (Transform* transform = gameObject.GetTransform())
        Transform::DetachFromParentForDestroy(transform, 1);
    // The count is still 0 when the first pass refused the root itself, which leaves nothing to
    // collect.
    if (count == 0)
        return;
    ObjectDeletionBatch batch;
    ObjectDeletionBatch::Init(batch, count);
    CollectHierarchyForDeletion(gameObject, batch);
    ObjectDeletionBatch::Flush(batch);
}

// Notifies a parent before its children. A game object found in an activation pass is logged and
// skipped together with its subtree, adding nothing to the count.
void WillDestroyHierarchy(GameObject& gameObject, uint32_t& count)
{
    // Tested again although the immediate path has searched the subtree, because callbacks have
    // run since then.
    if (gameObject.IsInActivationPass())
    {
        LogDestroyError(kDestroyGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }
    gameObject.WillDestroyGameObject();
    // Counted after the notification, so components that callbacks added or removed are reflected;
    // the 1 is the game object.
    count += static_cast<uint32_t>(gameObject.GetComponentCount()) + 1;
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    // The child list is read again each time: destruction callbacks may change it.
    for (size_t i = 0; i < transform->GetChildren().size(); ++i)
    {
        if (GameObject* child = GameObjectOfTransform(transform->GetChildren()[i]))
            WillDestroyHierarchy(*child, count);
    }
}

// Children are collected before their parent, and components before their game object. For A with
// child B and grandchild C the order is C, B, A.
void CollectHierarchyForDeletion(GameObject& gameObject, ObjectDeletionBatch& batch)
{
    if (Transform* transform = gameObject.GetTransform())
    {
        for (size_t i = 0; i < transform->GetChildren().size(); ++i)
        {
            if (GameObject* child = GameObjectOfTransform(transform->GetChildren()[i]))
                CollectHierarchyForDeletion(*child, batch);
        }
    }
    if (gameObject.IsInActivationPass())
    {
        LogDestroyError(kDestroyGameObjectDuringActivationMessage, gameObject.GetInstanceID());
        return;
    }
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // A null entry was included in the count but adds nothing here, so the batch may receive
        // fewer objects than were counted.
        if (Component* component = gameObject.GetComponentAtIndex(i))
            AddToDeletionBatch(batch, component);
    }
    AddToDeletionBatch(batch, &gameObject);
}

bool CanDestroyObject(Object* object)
{
    // Tests a single bit: flags of 68 (64 + 4) refuse, flags of 4 pass.
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontDestroy) == 0)
        return true;
    EngineString message = Format(kDestroyNotAllowedMessage, object->GetName());
    LogDestroyError(message.c_str(), object->GetInstanceID());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Deferred destruction

namespace
{
    // The index is 0 or 1, so 1 - current is the queue for the following frame.
    struct DeferredDestructionQueues
    {
        // The queue drained at the end of this frame; read by scheduling threads without a lock.
        std::atomic<uint32_t> current;
        LockFreeQueue* queues[2];
    };

    // Null before initialisation and after cleanup, which tells schedulers to release at once.
    std::atomic<DeferredDestructionQueues*> s_DeferredQueues{nullptr};

    // Reverses the copy made when scheduling: the payload begins with the pointer's own bytes, not
    // with the object.
    DeferredDestructionObject* ObjectOfNode(const LockFreeQueueNode* node)
    {
        DeferredDestructionObject* object;
        std::memcpy(&object, node->payload, sizeof(object));
        return object;
    }

    // Runs until the queue is empty, so an object that a Release schedules for the current frame
    // is still released in this drain. The switch comes last; until then, one frame later keeps
    // meaning the other queue.
    void DrainCurrentQueue(DeferredDestructionQueues& record)
    {
        const uint32_t current = record.current.load(std::memory_order_acquire);
        LockFreeQueue* queue = record.queues[current];
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            // The pointer lives in the node, so it has to be read before the node is freed.
            ObjectOfNode(node)->Release();
            KAVRI_FREE(kMemThread, node);
        }
        // Alternates: (0 + 1) & 1 is 1, and (1 + 1) & 1 is 0.
        record.current.store((current + 1) & 1, std::memory_order_release);
    }

    void InitDeferredDestructionCallback(void*)
    {
        InitDeferredDestruction();
    }

    void CleanupDeferredDestructionCallback(void*)
    {
        CleanupDeferredDestruction();
    }

    // Constructing this static object registers the pair; nothing else in the file calls the two
    // callbacks.
    RegisterRuntimeInitializeAndCleanup s_DeferredDestructionRegistration(InitDeferredDestructionCallback, CleanupDeferredDestructionCallback, 0);
}

void InitDeferredDestruction()
{
    // A repeated call keeps the existing record and whatever is queued in it.
    if (s_DeferredQueues.load() != nullptr)
        return;
    DeferredDestructionQueues* record = KAVRI_NEW(DeferredDestructionQueues, kMemDefault)();
    // Out of memory (already reported): objects are then released at once, as outside the runtime.
    if (record == nullptr)
        return;
    record->current.store(0);
    record->queues[0] = CreateLockFreeQueue(kMemThread);
    record->queues[1] = CreateLockFreeQueue(kMemThread);
    // Published last and with release order, so a thread that sees the record also sees both
    // queues.
    s_DeferredQueues.store(record, std::memory_order_release);
}

void CleanupDeferredDestruction()
{
    DeferredDestructionQueues* record = s_DeferredQueues.load();
    if (record == nullptr)
        return;
    // Each drain switches the index, so two calls cover both queues: starting at 1, the first
    // empties queue 1 and the second queue 0.
    DrainCurrentQueue(*record);
    DrainCurrentQueue(*record);
    // Cleared before the queues are destroyed, so later calls to schedule take the immediate path.
    s_DeferredQueues.store(nullptr, std::memory_order_release);
    DestroyLockFreeQueue(record->queues[0], kMemThread);
    DestroyLockFreeQueue(record->queues[1], kMemThread);
    KAVRI_DELETE(record, kMemDefault);
}

void ScheduleDeferredDestruction(DeferredDestructionObject* object, bool oneFrameLater)
{
    if (object == nullptr)
        return;
    DeferredDestructionQueues* record = s_DeferredQueues.load(std::memory_order_acquire);
    if (record == nullptr)
    {
        // Outside the runtime's lifetime there is no frame end to wait for.
        object->Release();
        return;
    }
    // The drain frees the node under the same label, kMemThread, so the two must be changed
    // together.
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(KAVRI_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16));
    // Out of memory (already reported): the object is kept rather than released while still in use.
    if (node == nullptr)
        return;
    node->next = nullptr;
    std::memset(node->payload, 0, sizeof(node->payload));
    std::memcpy(node->payload, &object, sizeof(object));
    const uint32_t current = record->current.load(std::memory_order_acquire);
    // With current at 0, a plain call goes to queue 0 and is released at the next frame end. With
    // oneFrameLater it goes to queue 1, which becomes current only after that drain.
    record->queues[oneFrameLater ? 1 - current : current]->Enqueue(node);
}

// Does nothing while there is no record, so it may be called before initialisation or after
// cleanup.
void DestroyDeferredObjectsAtFrameEnd()
{
    if (DeferredDestructionQueues* record = s_DeferredQueues.load(std::memory_order_acquire))
        DrainCurrentQueue(*record);
}

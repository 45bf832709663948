// The root of every engine object: instance id (4 bytes from the start, where scripts read it),
// label, hide flags, runtime type index, event list and managed wrapper; production and deletion.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/TypeRecord.h"

#include <cstddef>
#include <cstdint>

class StreamWriteTransfer;
class StreamReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class ReferenceCollectTransfer;
class TypeTreeReadTransfer;
struct EventCallbackNode;

// Declares a class's virtual transfers; IMPLEMENT_OBJECT_SERIALIZE(Class) (ObjectSerialize.h)
// in its .cpp defines them from the class's template Transfer.
#define DECLARE_OBJECT_SERIALIZE()                                   \
    void VirtualTransfer(StreamWriteTransfer& transfer) override;    \
    void VirtualTransfer(StreamReadTransfer& transfer) override;     \
    void VirtualTransfer(PPtrRemapTransfer& transfer) override;      \
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override;  \
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override;

// Registered when the object model starts (id 0, abstract, size 28).
extern TypeRecord kTypeRecordObject;

class Object
{
public:
    static constexpr uint32_t kLabelBits = 12;
    static constexpr uint32_t kHideFlagBits = 7;
    static constexpr uint32_t kTypeIndexBits = 11;
    static constexpr uint32_t kUnknownTypeIndex = (1u << kTypeIndexBits) - 1;

    enum EventKind
    {
        kRendererBecameVisible = 0,
        kRendererBecameInvisible = 1,
        kWillDestroyEvent = 2,
        kAnimatorClearEvent = 3,
    };
    typedef void (*EventCallback)(void* userData, Object* object, int eventKind);

    explicit Object(MemLabel label);
    // Every virtual is defined here, so that code built with or without compiler type information
    // can derive from Object.
    virtual ~Object() {}

    virtual void CleanupBeforeDestroy() {}
    virtual void OnLoaded() {}
    // Run by the persistent store right after the object's data was read, on the reading thread.
    virtual void PostRead() {}
    virtual void OnGraphicsResourcesReset() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ScriptReset() {}
    virtual bool IsSerializedInScenes() const { return false; }
    virtual const TypeRecord* GetType() const { return &kTypeRecordObject; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool HasCustomTransfer() const { return false; }
    virtual void SetHideFlags(uint32_t flags) { m_HideFlags = flags & 0x7F; }
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(void* managedObject) { SetCachedScriptingObjectDefault(managedObject); }
    // True for objects whose managed counterpart they create themselves (script components):
    // no wrapper is ever made for them on demand.
    virtual bool ManagesOwnScriptingObject() const { return false; }
    virtual bool ShouldSkipReferenceScan() const { return false; }
    virtual void VirtualTransfer(StreamWriteTransfer& transfer) {}
    virtual void VirtualTransfer(StreamReadTransfer& transfer) {}
    virtual void VirtualTransfer(PPtrRemapTransfer& transfer) {}
    virtual void VirtualTransfer(TypeTreeBuildTransfer& transfer) {}
    virtual void VirtualTransfer(ReferenceCollectTransfer& transfer) {}
    virtual void VirtualTransfer(TypeTreeReadTransfer& transfer) {}
    virtual void AfterTransferHook() {}
    // Whether objects of the class can have different serialized layouts (copies then compare
    // type trees first).
    virtual bool HasVariableSerializationLayout() const { return false; }

    // The fields of Object itself: none are stored in the player. Derived classes start their
    // Transfer with Super::Transfer(transfer).
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    // For the persistent manager and loading code that hand out ids themselves.
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    MemLabel GetMemoryLabel() const { return MemLabel{static_cast<int32_t>(m_MemLabel)}; }
    uint32_t GetHideFlags() const { return m_HideFlags; }
    bool IsPersistent() const { return m_IsPersistent != 0; }
    uint32_t GetRuntimeTypeIndex() const { return m_CachedTypeIndex; }
    const ManagedHandle& GetManagedWrapper() const { return m_ManagedWrapper; }
    EventCallbackNode* GetEventList() const { return m_EventList; }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed != 0; }
    // The byte offset of the instance id, which managed code reads directly.
    static size_t GetOffsetOfInstanceID();

    // The type range test, without a virtual call.
    bool IsDerivedFrom(const TypeRecord* type) const
    {
        return type != nullptr && m_CachedTypeIndex - type->runtimeTypeIndex < type->descendantCount;
    }
    template<typename T>
    bool Is() const { return IsDerivedFrom(T::GetTypeRecord()); }

    static Object* AssignInstanceID(Object* object);
    static void CacheTypeIndex(Object* object);
    static void CacheTypeIndexAndRegister(Object* object);
    static void SetIsPersistent(Object* object, bool persistent);

    // Object's own handling: a strong handle on a wrapper, or detach and release it.
    void SetCachedScriptingObjectDefault(void* managedObject);

    void AddEventCallback(EventCallback callback, void* userData);
    void RemoveEventCallback(EventCallback callback, void* userData);
    bool HasEventCallback(EventCallback callback, void* userData) const;
    void InvokeEvent(int eventKind);

private:
    friend void UnregisterObject(Object* object);

    int32_t m_InstanceID;
    uint32_t m_MemLabel : kLabelBits;
    uint32_t m_HideFlags : kHideFlagBits;
    uint32_t m_IsPersistent : 1;
    uint32_t m_CachedTypeIndex : kTypeIndexBits;
    // Set when unregistration begins, so that an event callback cannot start a second destruction.
    uint32_t m_IsBeingDestroyed : 1;
    EventCallbackNode* m_EventList;
    ManagedHandle m_ManagedWrapper;
};

inline void Object::CacheTypeIndex(Object* object)
{
    const TypeRecord* type = object->GetType();
    uint32_t index = type != nullptr ? type->runtimeTypeIndex : kInvalidRuntimeTypeIndex;
    object->m_CachedTypeIndex = index < kUnknownTypeIndex ? index : kUnknownTypeIndex;
}

int32_t NextInstanceID();
void RegisterObjectInMap(Object* object);
void RegisterObjectInMapLocked(Object* object);
Object* ProduceObject(const TypeRecord* expectedBase, const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode);
// A produced object not derived from the class asked for: reset, forgotten by the loader when
// persistent, unregistered and freed. Always null.
Object* DiscardProducedOfOtherClass(Object* object);
// ProduceObject for a loading thread (kCreateObjectFromNonMainThread): the given id is stored and
// the object stays out of the instance-id map. Inline, as every object a load reads is made
// through it; the same answers as ProduceObject in that mode.
inline Object* ProduceObjectFromNonMainThread(const TypeRecord* expectedBase, const TypeRecord* type, int32_t instanceID, MemLabel label)
{
    if (instanceID == 0)
        return ProduceObject(expectedBase, type, instanceID, label, kCreateObjectFromNonMainThread);
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    object->SetInstanceID(instanceID);
    Object::CacheTypeIndex(object);
    return object->IsDerivedFrom(expectedBase != nullptr ? expectedBase : &kTypeRecordObject) ? object : DiscardProducedOfOtherClass(object);
}
// The caller holds the object mutex.
void UnregisterObject(Object* object);
void DeleteObject(Object* object);
void DeleteObjectByInstanceID(int32_t instanceID, bool forgetPersistent);
void DeleteObjectLocked(Object* object);
void DeleteObjectUnlocked(Object* object);
void DestroyObjectMemory(Object* object);
void DestroyObjectDelayed(Object* object, float delaySeconds);
int32_t DestroyDelayedCallback(Object* object, void* userData);
// What a delayed destruction runs when it is due: the scene graph installs its immediate
// destruction with every rule (DestroyObjectImmediate, Runtime/Scene/DestroyObject.h); until then
// the object is deleted.
typedef void (*DestroyObjectProvider)(Object* object, bool skipDependencyCheck);
void SetDestroyObjectProvider(DestroyObjectProvider function);

// Call restrictions: bit 0 immediate destruction refused, bit 2 message sending refused.
enum DisallowedCallFlags : uint32_t
{
    kDisallowDestroyImmediate = 1u << 0,
    kDisallowSendMessage = 1u << 2,
};
uint32_t GetDisallowedCallFlags();
uint32_t SetDisallowedCallFlags(uint32_t flags);

bool IsInPlayMode();
void LockObjectMutex();
void UnlockObjectMutex();

// The ids a fresh process starts from: the first run-time id is the start value minus 2.
inline constexpr int32_t kInstanceIDCounterStart = -10;
// Test seam: puts the run-time id counter back to a value.
void ResetInstanceIDCounterForTests(int32_t value);

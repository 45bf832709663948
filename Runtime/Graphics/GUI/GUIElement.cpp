// GUI elements: the queued registry changes, hit tests and depth, and the registry's node pool.
#include "Runtime/Graphics/GUI/GUIElement.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
    // Abstract: the factory makes nothing.
    Object* ProduceNoElement(MemLabel, ObjectCreationMode) { return nullptr; }
    // The flag exists only so that its initialiser runs during static initialisation: that call
    // hands the class record its factory and instance size before ordinary code asks for either.
    const bool s_GUIElementFunctions = SetEngineClassFunctions(kTypeRecordGUIElement, ProduceNoElement, sizeof(GUIElement));

    // A set node of 32-bit ids: three links, the colour and the id.
    constexpr int kElementNodeBlockSize = 4 * int(sizeof(void*)) + 8;
    // With 8-byte pointers a node block is 4 * 8 + 8 = 40 bytes, so one bubble has room for at
    // most 819 nodes.
    constexpr int kElementNodeBubbleSize = 32768;

    // Raw storage: ElementPool() builds the pool here with placement new and
    // CleanupGUIElementPool() ends it, so static construction order plays no part in its lifetime.
    alignas(MemoryPool) unsigned char s_PoolStorage[sizeof(MemoryPool)];
    MemoryPool* s_Pool = nullptr;
    GUIElementRegistry* s_Registry = nullptr;

    // s_Pool doubles as the "is built" flag. Clean-up sets it back to null, so a later call builds
    // a new pool in the same storage.
    MemoryPool& ElementPool()
    {
        if (s_Pool == nullptr)
        {
            s_Pool = new (s_PoolStorage) MemoryPool(kMemPoolAlloc, false, "mempoolalloc", kElementNodeBlockSize, kElementNodeBubbleSize);
            RegisterMemoryPool(s_Pool);
        }
        return *s_Pool;
    }

    void InitializePool(void*) { InitializeGUIElementPool(); }
    void CleanupPool(void*) { CleanupGUIElementPool(); }
    RegisterRuntimeInitializeAndCleanup s_PoolRegistration(InitializePool, CleanupPool, 1);
}

const TypeRecord* GUIElement::GetTypeRecord() { return &kTypeRecordGUIElement; }

// The id is queued, not the pointer, so an entry for an element that has since been destroyed
// holds no dangling address.
void GUIElement::AddToManager() { GetGUIElementRegistry().QueueChange(1, GetInstanceID()); }

void GUIElement::RemoveFromManager() { GetGUIElementRegistry().QueueChange(0, GetInstanceID()); }

bool GUIElement::HitTest(const Vector2f& screenPosition, const Rectf& cameraRect)
{
    const Rectf rect = GetScreenRect(cameraRect);
    // For a rect with x 368 and width 64, 431.9 is inside and 432 is not. A zero or negative width
    // or height contains no point.
    return screenPosition.x >= rect.x && screenPosition.x < rect.x + rect.width && screenPosition.y >= rect.y
        && screenPosition.y < rect.y + rect.height;
}

float GUIElement::GetDepth() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

uint32_t GUIElement::GetLayerOfGameObject() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// Strictly less, as std::sort needs; elements of equal depth have no defined order among
// themselves.
bool CompareGUIElementDepth(const GUIElement* a, const GUIElement* b) { return a->GetDepth() < b->GetDepth(); }

// The set takes its nodes from the pool, which therefore has to outlive the registry; the pending
// list allocates under its own label.
GUIElementRegistry::GUIElementRegistry(MemoryPool* pool)
    : m_Elements(std::less<int32_t>(), MemoryPoolAllocator<int32_t>(pool))
    , m_Pending(kMemRenderer)
{
}

void GUIElementRegistry::QueueChange(uint8_t kind, int32_t instanceID) { m_Pending.push_back(GUIElementChange{kind, instanceID}); }

// Replaying in order lets the last change to an id win: add 7, remove 7 leaves it out, while
// remove 7, add 7 leaves it in. Adding a present id or removing an absent one changes nothing.
void GUIElementRegistry::ApplyPendingChanges()
{
    for (const GUIElementChange& change : m_Pending)
    {
        if (change.kind == 1)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElementRegistry& GetGUIElementRegistry()
{
    if (s_Registry == nullptr)
        CreateGUIElementRegistry();
    return *s_Registry;
}

void CreateGUIElementRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = KAVRI_NEW(GUIElementRegistry, kMemRenderer)(&ElementPool());
}

void DestroyGUIElementRegistry()
{
    if (s_Registry == nullptr)
        return;
    KAVRI_DELETE(s_Registry, kMemRenderer);
    // Back to null, so the next GetGUIElementRegistry() makes a fresh, empty registry.
    s_Registry = nullptr;
}

void InitializeGUIElementPool() { ElementPool(); }

void CleanupGUIElementPool()
{
    // The set's nodes live in the pool: a registry still alive goes first.
    DestroyGUIElementRegistry();
    if (s_Pool == nullptr)
        return;
    // Only the destructor is called: the storage is static and has nothing to free.
    s_Pool->~MemoryPool();
    s_Pool = nullptr;
}

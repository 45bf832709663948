// Event callback lists: a growing pool of nodes (16 bytes on i386) in 4096-byte bubbles, and the
// delivery that pins the nodes present when an event starts.
#include "Runtime/Objects/EventManager.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
    struct Bubble
    {
        Bubble* next;
    };

    struct FreeBlock
    {
        FreeBlock* next;
    };

    // Deletions may run on loading threads under the object mutex, so the pool takes a lock.
    Mutex s_PoolMutex;
    Bubble* s_Bubbles = nullptr;
    FreeBlock* s_FreeBlocks = nullptr;
    int32_t s_LiveNodes = 0;

    bool AddBubble()
    {
        char* memory = static_cast<char*>(KAVRI_MALLOC(kMemPoolAlloc, EventManager::kBubbleSize));
        if (memory == nullptr)
            return false;
        Bubble* bubble = reinterpret_cast<Bubble*>(memory);
        bubble->next = s_Bubbles;
        s_Bubbles = bubble;
        size_t first = (sizeof(Bubble) + alignof(EventCallbackNode) - 1) / alignof(EventCallbackNode) * alignof(EventCallbackNode);
        if (first < sizeof(EventCallbackNode))
            first = sizeof(EventCallbackNode);
        for (size_t offset = first; offset + sizeof(EventCallbackNode) <= EventManager::kBubbleSize; offset += sizeof(EventCallbackNode))
        {
            FreeBlock* block = reinterpret_cast<FreeBlock*>(memory + offset);
            block->next = s_FreeBlocks;
            s_FreeBlocks = block;
        }
        return true;
    }
}

EventCallbackNode* EventManager::AllocateNode()
{
    Mutex::AutoLock lock(s_PoolMutex);
    if (s_FreeBlocks == nullptr && !AddBubble())
        return nullptr;
    FreeBlock* block = s_FreeBlocks;
    s_FreeBlocks = block->next;
    ++s_LiveNodes;
    EventCallbackNode* node = reinterpret_cast<EventCallbackNode*>(block);
    new (node) EventCallbackNode();
    return node;
}

void EventManager::ReleaseNode(EventCallbackNode* node)
{
    if (node->referenceCount.fetch_sub(1) != 1)
        return;
    Mutex::AutoLock lock(s_PoolMutex);
    node->~EventCallbackNode();
    FreeBlock* block = reinterpret_cast<FreeBlock*>(node);
    block->next = s_FreeBlocks;
    s_FreeBlocks = block;
    --s_LiveNodes;
}

void EventManager::FreeList(EventCallbackNode* first)
{
    while (first != nullptr)
    {
        EventCallbackNode* next = first->next;
        ReleaseNode(first);
        first = next;
    }
}

int32_t EventManager::GetLiveNodeCount()
{
    Mutex::AutoLock lock(s_PoolMutex);
    return s_LiveNodes;
}

void EventManager::Initialize()
{
}

void EventManager::Cleanup()
{
    Mutex::AutoLock lock(s_PoolMutex);
    while (s_Bubbles != nullptr)
    {
        Bubble* next = s_Bubbles->next;
        KAVRI_FREE(kMemPoolAlloc, s_Bubbles);
        s_Bubbles = next;
    }
    s_FreeBlocks = nullptr;
    s_LiveNodes = 0;
}

static void InitializeEventManagerCallback(void*) { EventManager::Initialize(); }
static void CleanupEventManagerCallback(void*) { EventManager::Cleanup(); }
static RegisterRuntimeInitializeAndCleanup s_EventManagerRegistration(InitializeEventManagerCallback, CleanupEventManagerCallback, 0);

// ---- per-object lists ----

void Object::AddEventCallback(EventCallback callback, void* userData)
{
    EventCallbackNode* node = EventManager::AllocateNode();
    if (node == nullptr)
        return;
    node->userData = userData;
    node->callback = callback;
    node->referenceCount.store(1);
    node->next = m_EventList;
    m_EventList = node;
}

void Object::RemoveEventCallback(EventCallback callback, void* userData)
{
    for (EventCallbackNode** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventCallbackNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            // The unlinked node keeps its next pointer, so a delivery walking through it goes on.
            *link = node->next;
            EventManager::ReleaseNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(EventCallback callback, void* userData) const
{
    for (EventCallbackNode* node = m_EventList; node != nullptr; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventKind)
{
    EventCallbackNode* first = m_EventList;
    if (first == nullptr)
        return;
    // The pinned nodes are kept aside: a callback may unlink any of them, and each must still be
    // passed (and released) by this walk.
    dynamic_array<EventCallbackNode*> pinned(kMemTempAlloc);
    for (EventCallbackNode* node = first; node != nullptr; node = node->next)
    {
        node->referenceCount.fetch_add(1);
        pinned.push_back(node);
    }
    for (size_t i = 0; i < pinned.size(); ++i)
    {
        EventCallbackNode* node = pinned[i];
        if (node->referenceCount.load() > 1)
            node->callback(node->userData, this, eventKind);
        EventManager::ReleaseNode(node);
    }
}

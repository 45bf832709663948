// The pool of event callback nodes behind every object's event list, and the node record.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

class Object;

struct EventCallbackNode
{
    void* userData;
    EventCallbackNode* next;
    void (*callback)(void* userData, Object* object, int eventKind);
    // Pinned by a delivery in progress as well as by the list itself.
    std::atomic<int32_t> referenceCount;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(EventCallbackNode) == 16, "one node per pool block");
#endif

class EventManager
{
public:
    static constexpr uint32_t kBubbleSize = 4096;

    static EventCallbackNode* AllocateNode();
    // Decrements the count; at zero the node goes back to the pool.
    static void ReleaseNode(EventCallbackNode* node);
    // Releases every node of a list.
    static void FreeList(EventCallbackNode* first);

    // Nodes handed out and not yet returned (for leak checks).
    static int32_t GetLiveNodeCount();
    static void Initialize();
    static void Cleanup();
};

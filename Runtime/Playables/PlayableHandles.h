// Versioned handles to graphs, playables and outputs: the pooled handle node each object owns, the
// three node pools, and the handle types that scripts and native code keep instead of pointers.
#pragma once

#include "Runtime/Threads/LockFree.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;

// A node stands for one object at a time; its version only grows, so a handle taken before the
// object went away never becomes valid again, even after the node is reused.
struct PlayableHandleNode
{
    LockFreeNode link; // first: the free list's link word
    uint32_t version;
    void* target;
};

inline constexpr uint32_t kNewHandleNodeVersion = 10;
inline constexpr uint32_t kNullPlayableHandleVersion = 10;
inline constexpr uint32_t kNullPlayableGraphHandleVersion = 69;

// A lock-free free list of nodes, safe from any thread. Nodes go back to the allocator only when
// the pool is torn down.
class PlayableHandleNodePool
{
public:
    // Pops a free node (its version unchanged), or makes one at version 10. Never null.
    PlayableHandleNode* Acquire();
    // Clears the target, bumps the version and pushes the node.
    void Release(PlayableHandleNode* node);
    // Frees the nodes in the free list (nodes still held by objects are theirs).
    void FreeAll();
    bool IsEmpty() const { return m_FreeList.IsEmpty(); }

private:
    LockFreeStack m_FreeList;
};

// The three handle types share their layout with the managed structs: {node, version}.
struct PlayableHandle
{
    PlayableHandleNode* node;
    uint32_t version;

    bool IsValid() const { return node != nullptr && node->version == version; }
    // The object; the caller tested IsValid.
    Playable* Resolve() const { return static_cast<Playable*>(node->target); }
    Playable* ResolveOrNull() const { return IsValid() ? Resolve() : nullptr; }
    static PlayableHandle Null() { return PlayableHandle{nullptr, kNullPlayableHandleVersion}; }
    bool operator==(const PlayableHandle& other) const { return node == other.node && version == other.version; }
    bool operator!=(const PlayableHandle& other) const { return !(*this == other); }

    // Argument validation (PlayableValidation.cpp): true, or a managed exception that does not return.
    static bool CheckValidArgument(const PlayableHandle& handle, bool allowNull);
    // Capability tests of a valid handle; the caller validated it.
    static bool CanChangeInputs(const PlayableHandle& handle);
    static bool CanSetWeights(const PlayableHandle& handle);
    static bool CanDestroy(const PlayableHandle& handle);
};

struct PlayableGraphHandle
{
    PlayableHandleNode* node;
    uint32_t version;

    bool IsValid() const { return node != nullptr && node->version == version; }
    PlayableGraph* Resolve() const { return static_cast<PlayableGraph*>(node->target); }
    PlayableGraph* ResolveOrNull() const { return IsValid() ? Resolve() : nullptr; }
    static PlayableGraphHandle Null() { return PlayableGraphHandle{nullptr, kNullPlayableGraphHandleVersion}; }
    bool operator==(const PlayableGraphHandle& other) const { return node == other.node && version == other.version; }

    static bool CheckValid(const PlayableGraphHandle& handle);
    // Raises for an invalid graph or playable; false, without a report, for a playable of another graph.
    static bool OwnsPlayable(const PlayableGraphHandle& graph, const PlayableHandle& playable);
};

struct PlayableOutputHandle
{
    PlayableHandleNode* node;
    uint32_t version;

    bool IsValid() const { return node != nullptr && node->version == version; }
    PlayableOutput* Resolve() const { return static_cast<PlayableOutput*>(node->target); }
    PlayableOutput* ResolveOrNull() const { return IsValid() ? Resolve() : nullptr; }
    bool operator==(const PlayableOutputHandle& other) const { return node == other.node && version == other.version; }

    static bool CheckValid(const PlayableOutputHandle& handle);
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(PlayableHandle) == 8 && sizeof(PlayableGraphHandle) == 8 && sizeof(PlayableOutputHandle) == 8,
    "handles are the managed structs {IntPtr, int}");
#endif
static_assert(sizeof(PlayableHandle) == 2 * sizeof(void*), "pointer then version, padded as the managed struct");

// The object's node: taken from the pool on first use and aimed at the object every time.
PlayableHandleNode* TakeHandleNode(PlayableHandleNodePool& pool, PlayableHandleNode*& slot, void* target);

// Lock-free structures for passing small nodes between threads: the tagged cell, a LIFO stack, a
// many-producer many-consumer FIFO queue and a many-writer one-reader message ring. Every change
// of a head goes with a 32-bit tag in one double-word compare-exchange (ABA protection); nodes
// are recycled, never returned to the system while the structure is in use.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A node is any block whose first word is its next pointer; the rest belongs to the user.
struct LockFreeNode
{
    LockFreeNode* next;
};

// The payload holds one pointer and two 32-bit words: 12 bytes with 4-byte pointers, 16 with 8.
inline constexpr int kLockFreeQueuePayloadWords = static_cast<int>((sizeof(void*) + 8) / 4);

// The queue's fixed node: next pointer and the payload.
struct LockFreeQueueNode : LockFreeNode
{
    uint32_t payload[kLockFreeQueuePayloadWords];
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(LockFreeQueueNode) == 16, "queue nodes are 16 bytes");
#endif
static_assert(sizeof(LockFreeQueueNode) == 2 * sizeof(void*) + 8, "next pointer, then the payload without padding");

// A consumer copies the payload of the node after the head before it knows it won that node, so
// the node may meanwhile belong to a thread that refills it: payload words and next pointers of
// nodes that pass through a queue are written (and read) as single atomic words, never plainly.
inline uint32_t GetPayloadWord(const LockFreeQueueNode* node, int index)
{
    return __atomic_load_n(&node->payload[index], __ATOMIC_RELAXED);
}
inline void SetPayloadWord(LockFreeQueueNode* node, int index, uint32_t value)
{
    __atomic_store_n(&node->payload[index], value, __ATOMIC_RELAXED);
}
inline void SetNodeNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

// The pointer a payload starts with (a job group, a callback record, an object).
inline void* GetPayloadPointer(const LockFreeQueueNode* node)
{
    uint32_t words[sizeof(void*) / 4];
    for (size_t i = 0; i < sizeof(void*) / 4; ++i)
        words[i] = GetPayloadWord(node, static_cast<int>(i));
    void* pointer;
    __builtin_memcpy(&pointer, words, sizeof(pointer));
    return pointer;
}
inline void SetPayloadPointer(LockFreeQueueNode* node, const void* pointer)
{
    uint32_t words[sizeof(void*) / 4];
    __builtin_memcpy(words, &pointer, sizeof(pointer));
    for (size_t i = 0; i < sizeof(void*) / 4; ++i)
        SetPayloadWord(node, static_cast<int>(i), words[i]);
}

struct TaggedValue
{
    void* value;
    uint32_t tag;
};

// {pointer or 32-bit value, 32-bit tag} read and written as one unit: 8 bytes with 4-byte
// pointers, 16 (a 64-bit pointer, the tag and 4 spare bytes) with 8-byte ones.
#if KAVRI_I386_LAYOUT
typedef uint64_t TaggedBits;
#else
typedef unsigned __int128 TaggedBits;
#endif
inline constexpr int kTaggedValueBits = static_cast<int>(sizeof(void*) * 8);

struct alignas(sizeof(TaggedBits)) TaggedCell
{
    TaggedBits m_Bits = 0;

    static TaggedBits Pack(const void* value, uint32_t tag)
    {
        return static_cast<TaggedBits>(reinterpret_cast<uintptr_t>(value)) | (static_cast<TaggedBits>(tag) << kTaggedValueBits);
    }
    static void* ValueOf(TaggedBits bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits)); }
    static uint32_t TagOf(TaggedBits bits) { return static_cast<uint32_t>(bits >> kTaggedValueBits); }

    // The whole unit at once. The 16-byte unit has no plain atomic load or store on x86-64, so
    // there these go through the compare-exchange (which always writes: cells live in writable
    // memory).
    TaggedBits LoadBits() const
    {
#if KAVRI_I386_LAYOUT
        return __atomic_load_n(&m_Bits, __ATOMIC_ACQUIRE);
#else
        return __sync_val_compare_and_swap(const_cast<TaggedBits*>(&m_Bits), TaggedBits(0), TaggedBits(0));
#endif
    }
    // One compare-exchange; on failure expected receives the current bits.
    bool CompareExchange(TaggedBits& expected, TaggedBits desired)
    {
#if KAVRI_I386_LAYOUT
        return __atomic_compare_exchange_n(&m_Bits, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
#else
        TaggedBits previous = __sync_val_compare_and_swap(&m_Bits, expected, desired);
        if (previous == expected)
            return true;
        expected = previous;
        return false;
#endif
    }
    TaggedBits ExchangeBits(TaggedBits desired)
    {
#if KAVRI_I386_LAYOUT
        return __atomic_exchange_n(&m_Bits, desired, __ATOMIC_ACQ_REL);
#else
        TaggedBits current = LoadBits();
        while (!CompareExchange(current, desired))
        {
        }
        return current;
#endif
    }
    void StoreBits(TaggedBits bits)
    {
#if KAVRI_I386_LAYOUT
        __atomic_store_n(&m_Bits, bits, __ATOMIC_RELEASE);
#else
        ExchangeBits(bits);
#endif
    }

    void Clear() { StoreBits(0); }
    void Set(const void* value, uint32_t tag) { StoreBits(Pack(value, tag)); }
    void* Load() const { return ValueOf(LoadBits()); }
    void* LoadWithTag(uint32_t& tag) const
    {
        TaggedBits bits = LoadBits();
        tag = TagOf(bits);
        return ValueOf(bits);
    }
    uint32_t GetTag() const { return TagOf(LoadBits()); }
    TaggedValue LoadPair() const
    {
        TaggedBits bits = LoadBits();
        return TaggedValue{ValueOf(bits), TagOf(bits)};
    }
    // Replaces the pair unconditionally; returns the previous one.
    TaggedValue Exchange(const void* value, uint32_t tag)
    {
        TaggedBits previous = ExchangeBits(Pack(value, tag));
        return TaggedValue{ValueOf(previous), TagOf(previous)};
    }

    // While the tag equals expectedTag: last->next = current value, then {current, tag} ->
    // {first, tag} (tag unchanged). False as soon as the tag differs; the chain then ends at last
    // again (its next link is cleared).
    bool PushChainIfTag(LockFreeNode* first, LockFreeNode* last, uint32_t expectedTag);
    // {value, tag} -> {null, tag + 1}; the value on success, null otherwise.
    void* TakeIfTag(void* value, uint32_t tag);
    // Replaces the cell with {null, newTag}; returns the previous pair.
    TaggedValue ResetTag(uint32_t newTag);
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(TaggedCell) == 8 && alignof(TaggedCell) == 8, "a tagged cell is one aligned 64-bit unit");
// Asked of the compiler for an 8-byte-aligned unit: one library's is_always_lock_free answers no on
// i386 under some compilers even where the 8-byte compare-exchange is inline.
static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0), "tagged cells need a true 64-bit compare-exchange");
#else
static_assert(sizeof(TaggedCell) == 16 && alignof(TaggedCell) == 16, "a tagged cell is one aligned 128-bit unit");
#ifndef __GCC_HAVE_SYNC_COMPARE_AND_SWAP_16
#error "tagged cells need the 16-byte compare-exchange: build with -mcx16"
#endif
#endif

// LIFO list of nodes, mostly used as a free list. Zero-initialised when embedded (Init or
// construction clears the cell); releasing it in place does nothing. Pushes are lock-free; a pop
// claims the head before it reads the head's next pointer (a node handed out is the caller's plain
// memory at once), so pops and PopAll wait for one another's claim. Nodes are word-aligned.
struct LockFreeStack
{
    TaggedCell m_Head;

    LockFreeStack() { m_Head.Clear(); }
    void Init() { m_Head.Clear(); }

    void Push(LockFreeNode* node);
    // Pushes a chain already linked from first to last (last->next is overwritten).
    void PushChain(LockFreeNode* first, LockFreeNode* last);
    LockFreeNode* Pop();
    // The whole chain, or null; the stack becomes empty.
    LockFreeNode* PopAll();
    // A snapshot.
    bool IsEmpty() const { return m_Head.Load() == nullptr; }
    uint32_t GetTag() const { return m_Head.GetTag(); }
};

// Allocated on its own (label Thread, aligned as its cell) with both words 0.
LockFreeStack* CreateLockFreeStack();
// Frees the record (label Thread); the nodes are left alone.
void DestroyLockFreeStack(LockFreeStack* stack);

// FIFO for many producers and many consumers. It always holds one node more than it has
// elements: the head node is a dummy whose payload is stale.
struct LockFreeQueue
{
    TaggedCell m_Head;
    std::atomic<LockFreeQueueNode*> m_Tail;
    MemLabel m_Label;

    // Wait-free; the caller fills the node's payload. Returns the former tail node.
    LockFreeQueueNode* Enqueue(LockFreeQueueNode* node);
    // Appends a chain already linked from first to last in one step.
    void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // A node carrying the oldest element's payload (owned by the caller from then on), or null.
    LockFreeQueueNode* Dequeue();
    // A snapshot.
    bool IsEmpty() const;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(LockFreeQueue) == 16, "queue record: head cell, tail, label");
#endif

// The record (aligned as its cell) and one dummy node (alignment 16), both with the label.
LockFreeQueue* CreateLockFreeQueue(MemLabel label);
// Frees the current dummy node with the queue's label, then the record with the given label;
// elements still queued are not freed.
void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabel label);

// Ring of variable-length records written by many threads and read by one. A record is a
// 4-byte header holding the payload length, then the payload rounded up to a multiple of 4;
// a record may wrap around the end of the buffer.
struct LockFreeMessageRing
{
    uint8_t* m_Data;
    uint8_t* m_DataEnd;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_ReadOffset;
    std::atomic<uint32_t> m_CommittedOffset;
    std::atomic<uint32_t> m_ReservedOffset;

    // capacity must be a power of two (any other is reported and leaves the ring empty). Data: label Thread, alignment 16.
    void Init(uint32_t capacity);
    void Free();

    // The new record's header (length already stored), or null when it does not fit.
    uint32_t* Reserve(uint32_t length);
    void Write(uint32_t* header, const void* source, uint32_t offset, uint32_t length);
    // Optionally writes (source non-null), then publishes the record in reservation order.
    void Commit(uint32_t* header, const void* source, uint32_t offset, uint32_t length);
    // Payload length of the oldest committed record, 0 when none.
    uint32_t PeekSize() const;
    // Copies the oldest committed record's padded payload into destination and consumes it.
    bool Read(void* destination);
};

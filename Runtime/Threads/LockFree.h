// Lock-free structures for passing small nodes between threads: the tagged 64-bit cell, a
// LIFO stack, a many-producer many-consumer FIFO queue and a many-writer one-reader message ring.
// Every change of a head goes with a 32-bit tag in one 64-bit compare-exchange (ABA protection);
// nodes are recycled, never returned to the system while the structure is in use.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

// A node is any block whose first word is its next pointer; the rest belongs to the user.
struct LockFreeNode
{
    LockFreeNode* next;
};

// The queue's fixed 16-byte node: next pointer and a 12-byte payload.
struct LockFreeQueueNode : LockFreeNode
{
    uint32_t payload[3];
};
static_assert(sizeof(LockFreeQueueNode) == 16, "queue nodes are 16 bytes");

struct TaggedValue
{
    void* value;
    uint32_t tag;
};

// {pointer or 32-bit value, 32-bit tag}: 8 bytes, aligned to 8, read and written as one unit.
struct alignas(8) TaggedCell
{
    std::atomic<uint64_t> m_Bits;

    static uint64_t Pack(const void* value, uint32_t tag)
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)) | (static_cast<uint64_t>(tag) << 32);
    }
    static void* ValueOf(uint64_t bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits & 0xFFFFFFFFu)); }
    static uint32_t TagOf(uint64_t bits) { return static_cast<uint32_t>(bits >> 32); }

    void Clear() { m_Bits.store(0, std::memory_order_release); }
    void Set(const void* value, uint32_t tag) { m_Bits.store(Pack(value, tag), std::memory_order_release); }
    void* Load() const { return ValueOf(m_Bits.load(std::memory_order_acquire)); }
    void* LoadWithTag(uint32_t& tag) const
    {
        uint64_t bits = m_Bits.load(std::memory_order_acquire);
        tag = TagOf(bits);
        return ValueOf(bits);
    }
    uint32_t GetTag() const { return TagOf(m_Bits.load(std::memory_order_acquire)); }
    TaggedValue LoadPair() const
    {
        uint64_t bits = m_Bits.load(std::memory_order_acquire);
        return TaggedValue{ValueOf(bits), TagOf(bits)};
    }

    // One 64-bit compare-exchange; on failure expected receives the current bits.
    bool CompareExchange(uint64_t& expected, uint64_t desired)
    {
        return m_Bits.compare_exchange_strong(expected, desired, std::memory_order_acq_rel, std::memory_order_acquire);
    }

    // While the tag equals expectedTag: last->next = current value, then {current, tag} ->
    // {first, tag} (tag unchanged). False as soon as the tag differs.
    bool PushChainIfTag(LockFreeNode* first, LockFreeNode* last, uint32_t expectedTag);
    // {value, tag} -> {null, tag + 1}; the value on success, null otherwise.
    void* TakeIfTag(void* value, uint32_t tag);
    // Replaces the cell with {null, newTag}; returns the previous pair.
    TaggedValue ResetTag(uint32_t newTag);
};
static_assert(sizeof(TaggedCell) == 8 && alignof(TaggedCell) == 8, "a tagged cell is one aligned 64-bit unit");
// Asked of the compiler for an 8-byte-aligned unit: one library's is_always_lock_free answers no on
// i386 under some compilers even where the 8-byte compare-exchange is inline.
static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0), "tagged cells need a true 64-bit compare-exchange");

// LIFO list of nodes, mostly used as a free list. Zero-initialised when embedded (Init or
// construction stores 64 zero bits); releasing it in place does nothing.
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

// Allocated on its own (label Thread, alignment 8) with both words 0.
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
static_assert(sizeof(LockFreeQueue) == 16, "queue record: head cell, tail, label");

// The record (alignment 8) and one dummy node (16 bytes, alignment 16), both with the label.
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

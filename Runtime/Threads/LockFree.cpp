// Lock-free stack, queue and message ring over tagged double-word compare-exchanges.
#include "Runtime/Threads/LockFree.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadReport.h"

#include <cassert>
#include <cstring>

// Next pointers are read by threads racing for a node that another thread may just have taken
// and relinked; such reads are discarded by the failing compare-exchange, but must still be
// single, untorn accesses.
static inline LockFreeNode* LoadNext(LockFreeNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_ACQUIRE);
}

static inline void StoreNext(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELEASE);
}

// A stack's nodes are often plain memory to whoever pops them (allocator free lists hand the node
// out as the block asked for), so no thread may read the next pointer of a head that another
// popper could take and hand out meanwhile. A popper therefore first claims the head (the low bit
// of the head pointer; nodes are word-aligned), reads its next pointer while the node is sure to
// stay in the stack, and its pop clears the claim. Pushes go on while a pop holds the claim (they
// keep the bit); other pops and PopAll wait for it, which lasts one read and one compare-exchange.
static const uintptr_t kPopClaim = 1;

static inline bool IsClaimed(TaggedBits bits)
{
    return (reinterpret_cast<uintptr_t>(TaggedCell::ValueOf(bits)) & kPopClaim) != 0;
}

static inline LockFreeNode* HeadOf(TaggedBits bits)
{
    return reinterpret_cast<LockFreeNode*>(reinterpret_cast<uintptr_t>(TaggedCell::ValueOf(bits)) & ~kPopClaim);
}

static inline TaggedBits WithClaim(TaggedBits bits)
{
    return bits | static_cast<TaggedBits>(kPopClaim);
}

// The cell's current bits as a first expectation for a compare-exchange: on x86-64 two 8-byte
// reads, which may be torn (the compare-exchange then fails and answers the true bits), instead of
// the 16-byte compare-exchange a whole read costs there. Relaxed: nothing is read through a guess
// before an exchange on it has succeeded, and that exchange orders what follows.
static inline TaggedBits GuessBits(const TaggedCell& cell)
{
#if KAVRI_I386_LAYOUT
    return __atomic_load_n(&cell.m_Bits, __ATOMIC_RELAXED);
#else
    const uint64_t* halves = reinterpret_cast<const uint64_t*>(&cell.m_Bits);
    uint64_t low = __atomic_load_n(&halves[0], __ATOMIC_RELAXED);
    uint64_t high = __atomic_load_n(&halves[1], __ATOMIC_RELAXED);
    return (static_cast<TaggedBits>(high) << 64) | low;
#endif
}

// Waits a little longer after each lost exchange on a stack's head. Trying again at once takes the
// head's cache line back from the thread that just won it before that thread's next step, and
// under contention most tries then fail; after a pause the winner has usually finished. The retry
// keeps the bits the failed exchange answered: reading the cell again would pull the line away
// once more without making the next exchange more likely to succeed.
class ExchangeBackOff
{
public:
    void Wait()
    {
        for (int i = 0; i < m_Pauses; ++i)
            CpuPause();
        if (m_Pauses < kMaxPauses)
            m_Pauses *= 2;
    }

private:
    // 64 pauses: about 1.5 microseconds where a pause is long (recent cores), far less on older ones.
    static const int kMaxPauses = 64;
    int m_Pauses = 1;
};

// Waits out another thread's claim (reading only, so that the waiting keeps the cell's cache line
// shared); returns the cell's bits once no pop holds it. Kept out of line: inlined, its registers
// would be saved and restored on every pop, waiting or not.
__attribute__((noinline)) static TaggedBits WaitForUnclaimed(const TaggedCell& cell)
{
    TaggedBits current = GuessBits(cell);
    for (int spins = 0; IsClaimed(current); ++spins)
    {
        if (spins < 256)
            CpuPause();
        else
            Thread::Sleep(0);
        current = GuessBits(cell);
    }
    return current;
}

bool TaggedCell::PushChainIfTag(LockFreeNode* first, LockFreeNode* last, uint32_t expectedTag)
{
    TaggedBits current = LoadBits();
    for (;;)
    {
        if (TagOf(current) != expectedTag)
        {
            // An earlier try may have linked last to the cell's old value: a caller that takes
            // its chain elsewhere would otherwise walk on into a list that is not its own.
            StoreNext(last, nullptr);
            return false;
        }
        StoreNext(last, static_cast<LockFreeNode*>(ValueOf(current)));
        if (CompareExchange(current, Pack(first, expectedTag)))
            return true;
    }
}

void* TaggedCell::TakeIfTag(void* value, uint32_t tag)
{
    TaggedBits expected = Pack(value, tag);
    if (CompareExchange(expected, Pack(nullptr, tag + 1)))
        return value;
    return nullptr;
}

TaggedValue TaggedCell::ResetTag(uint32_t newTag)
{
    TaggedBits expected = Pack(nullptr, newTag - 1);
    TaggedBits desired = Pack(nullptr, newTag);
    while (!CompareExchange(expected, desired))
    {
    }
    return TaggedValue{ValueOf(expected), TagOf(expected)};
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushChain(node, node);
}

void LockFreeStack::PushChain(LockFreeNode* first, LockFreeNode* last)
{
    assert((reinterpret_cast<uintptr_t>(first) & kPopClaim) == 0 && "stack nodes are word-aligned");
    TaggedBits current = GuessBits(m_Head);
    ExchangeBackOff backOff;
    for (;;)
    {
        StoreNext(last, HeadOf(current));
        // A pop's claim stays on the cell: that pop then takes the new head instead.
        uintptr_t claim = IsClaimed(current) ? kPopClaim : 0;
        TaggedBits desired = TaggedCell::Pack(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(first) | claim), TaggedCell::TagOf(current) + 1);
        if (m_Head.CompareExchange(current, desired))
            return;
        backOff.Wait();
    }
}

LockFreeNode* LockFreeStack::Pop()
{
    TaggedBits current = GuessBits(m_Head);
    ExchangeBackOff backOff;
    for (;;)
    {
        if (HeadOf(current) == nullptr)
            return nullptr;
        if (IsClaimed(current))
        {
            current = WaitForUnclaimed(m_Head);
            continue;
        }
        if (m_Head.CompareExchange(current, WithClaim(current)))
            break;
        backOff.Wait();
    }
    // Claimed: the head stays in the stack until the exchange below, so its next pointer (written
    // before the push that published it) is read in order: the exchange that answered this head,
    // the claim or a failed try below, was ordered after that push, so a relaxed read suffices. A
    // push meanwhile makes its node the head to take. No back-off here: the other pops wait for
    // this one.
    current = WithClaim(current);
    for (;;)
    {
        LockFreeNode* head = HeadOf(current);
        LockFreeNode* next = __atomic_load_n(&head->next, __ATOMIC_RELAXED);
        if (m_Head.CompareExchange(current, TaggedCell::Pack(next, TaggedCell::TagOf(current) + 1)))
            return head;
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    TaggedBits current = GuessBits(m_Head);
    ExchangeBackOff backOff;
    for (;;)
    {
        if (HeadOf(current) == nullptr)
            return nullptr;
        if (IsClaimed(current))
        {
            current = WaitForUnclaimed(m_Head);
            continue;
        }
        if (m_Head.CompareExchange(current, TaggedCell::Pack(nullptr, TaggedCell::TagOf(current) + 1)))
            return HeadOf(current);
        backOff.Wait();
    }
}

LockFreeStack* CreateLockFreeStack()
{
    void* memory = KavriMalloc(sizeof(LockFreeStack), alignof(LockFreeStack), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) LockFreeStack();
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~LockFreeStack();
    KavriFree(stack, kMemThread);
}

LockFreeQueueNode* LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    StoreNext(node, nullptr);
    LockFreeQueueNode* previous = m_Tail.exchange(node, std::memory_order_acq_rel);
    StoreNext(previous, node);
    return previous;
}

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    StoreNext(last, nullptr);
    LockFreeQueueNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    StoreNext(previous, first);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    TaggedBits current = m_Head.LoadBits();
    for (;;)
    {
        LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(TaggedCell::ValueOf(current));
        LockFreeQueueNode* next = static_cast<LockFreeQueueNode*>(LoadNext(head));
        if (next == nullptr)
            return nullptr;
        // The payload may be overwritten by a consumer that already moved on; such a copy is
        // thrown away by the failing compare-exchange.
        uint32_t payload[kLockFreeQueuePayloadWords];
        for (int i = 0; i < kLockFreeQueuePayloadWords; ++i)
            payload[i] = __atomic_load_n(&next->payload[i], __ATOMIC_RELAXED);
        if (m_Head.CompareExchange(current, TaggedCell::Pack(next, TaggedCell::TagOf(current) + 1)))
        {
            // The old dummy leaves carrying the element; next is the new dummy.
            for (int i = 0; i < kLockFreeQueuePayloadWords; ++i)
                __atomic_store_n(&head->payload[i], payload[i], __ATOMIC_RELAXED);
            return head;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(m_Head.Load());
    return LoadNext(head) == nullptr;
}

LockFreeQueue* CreateLockFreeQueue(MemLabel label)
{
    void* record = KavriMalloc(sizeof(LockFreeQueue), alignof(LockFreeQueue), label, kAllocateOptionNone, __FILE__, __LINE__);
    if (record == nullptr)
        return nullptr;
    LockFreeQueueNode* dummy = static_cast<LockFreeQueueNode*>(KavriMalloc(sizeof(LockFreeQueueNode), 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (dummy == nullptr)
    {
        KavriFree(record, label);
        return nullptr;
    }
    memset(dummy, 0, sizeof(LockFreeQueueNode));
    LockFreeQueue* queue = static_cast<LockFreeQueue*>(record);
    new (&queue->m_Head) TaggedCell();
    queue->m_Head.Set(dummy, 0);
    new (&queue->m_Tail) std::atomic<LockFreeQueueNode*>(dummy);
    queue->m_Label = label;
    return queue;
}

void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabel label)
{
    if (queue == nullptr)
        return;
    KavriFree(queue->m_Head.Load(), queue->m_Label);
    KavriFree(queue, label);
}

static inline uint32_t PaddedLength(uint32_t length)
{
    return (length + 3u) & ~3u;
}

void LockFreeMessageRing::Init(uint32_t capacity)
{
    // Offsets wrap with capacity - 1 as a mask: any other size would hand out overlapping space.
    // Such a ring is refused and stays empty (every reservation fails).
    if (capacity == 0 || (capacity & (capacity - 1)) != 0)
    {
        assert(false && "message ring capacity must be a power of two");
        ReportThreadError("Lock-free message ring capacity must be a power of two", __LINE__);
        capacity = 0;
    }
    m_Data = capacity != 0 ? static_cast<uint8_t*>(KavriMalloc(capacity, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__)) : nullptr;
    m_Capacity = m_Data != nullptr ? capacity : 0;
    m_DataEnd = m_Data + m_Capacity;
    m_ReadOffset.store(0, std::memory_order_relaxed);
    m_CommittedOffset.store(0, std::memory_order_relaxed);
    m_ReservedOffset.store(0, std::memory_order_release);
}

void LockFreeMessageRing::Free()
{
    KavriFree(m_Data, kMemThread);
    m_Data = nullptr;
    m_DataEnd = nullptr;
    m_Capacity = 0;
}

uint32_t* LockFreeMessageRing::Reserve(uint32_t length)
{
    // A record must leave at least one word free, or the offsets below would wrap more than
    // once and hand out space that is still unread.
    if (m_Capacity < 8 || length > m_Capacity - 8)
        return nullptr;
    uint32_t padded = PaddedLength(length);
    uint32_t reserved = m_ReservedOffset.load(std::memory_order_acquire);
    // Whether [reserved, reserved + 4 + padded) stays clear of the unread records from read on.
    auto fits = [this, padded](uint32_t reserved, uint32_t read) {
        uint32_t next = reserved + 4 + padded;
        uint32_t wrapped = next & (m_Capacity - 1);
        return reserved < read ? next < read : (next < m_Capacity || wrapped < read);
    };
    for (;;)
    {
        uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if (!fits(reserved, read))
            return nullptr;
        uint32_t wrapped = (reserved + 4 + padded) & (m_Capacity - 1);
        if (m_ReservedOffset.compare_exchange_weak(reserved, wrapped, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            // Offsets are positions, so the exchange succeeds as well when the other writers have
            // gone once round the ring since the read offset above was loaded: that offset may then
            // be a lap old and the space still hold records the reader has not read. The reader
            // reaches this record only after reading those, so wait until it has passed them
            // (at once when the offset was current; the acquire orders its reads before the writes).
            while (!fits(reserved, m_ReadOffset.load(std::memory_order_acquire)))
                Thread::Sleep(0.000001);
            uint32_t* header = reinterpret_cast<uint32_t*>(m_Data + reserved);
            *header = length;
            return header;
        }
    }
}

void LockFreeMessageRing::Write(uint32_t* header, const void* source, uint32_t offset, uint32_t length)
{
    uint8_t* destination = reinterpret_cast<uint8_t*>(header) + 4 + offset;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (destination >= m_DataEnd)
    {
        memcpy(destination - m_Capacity, bytes, length);
        return;
    }
    uint32_t room = static_cast<uint32_t>(m_DataEnd - destination);
    uint32_t first = length < room ? length : room;
    memcpy(destination, bytes, first);
    if (first < length)
        memcpy(m_Data, bytes + first, length - first);
}

void LockFreeMessageRing::Commit(uint32_t* header, const void* source, uint32_t offset, uint32_t length)
{
    if (source != nullptr)
        Write(header, source, offset, length);
    uint32_t recordOffset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(header) - m_Data);
    uint32_t end = (recordOffset + 4 + PaddedLength(*header)) & (m_Capacity - 1);
    for (;;)
    {
        uint32_t expected = recordOffset;
        if (m_CommittedOffset.compare_exchange_strong(expected, end, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
        // An earlier record is not committed yet: records become readable in reservation order.
        Thread::Sleep(0.000001);
    }
}

uint32_t LockFreeMessageRing::PeekSize() const
{
    uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommittedOffset.load(std::memory_order_acquire))
        return 0;
    return *reinterpret_cast<const uint32_t*>(m_Data + read);
}

bool LockFreeMessageRing::Read(void* destination)
{
    uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommittedOffset.load(std::memory_order_acquire))
        return false;
    uint32_t padded = PaddedLength(*reinterpret_cast<const uint32_t*>(m_Data + read));
    uint32_t payloadOffset = (read + 4) & (m_Capacity - 1);
    uint32_t room = m_Capacity - payloadOffset;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    uint32_t first = padded < room ? padded : room;
    memcpy(bytes, m_Data + payloadOffset, first);
    if (first < padded)
        memcpy(bytes + first, m_Data, padded - first);
    m_ReadOffset.store((read + 4 + padded) & (m_Capacity - 1), std::memory_order_release);
    return true;
}

// BlockFifo: single-producer single-consumer byte queue; blocks are appended by the writer and
// released by the reader, so neither side ever takes a lock.
#include "Runtime/Assets/BlockFifo.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>

// Moves bytes from one writing thread to one reading thread through a linked chain of ring
// buffers. Write fills the block at m_Tail and appends another when it is full; Read drains the
// block at m_Head and frees it once it has a successor. Positions count upwards unmasked, and only
// the writer advances writePosition and only the reader readPosition. m_BytesInQueue is the gate
// between the sides: raised after a whole entry is copied in, lowered after it is copied out.
// FreeAllBlocks resets both ends, which is why the writer must have stopped.
uint32_t BlockFifo::RoundUpToPowerOfTwo(uint32_t value)
{
    // Starting at 1 makes 0 give 1, while 4097 doubles up to 8192. The bound at 0x80000000 ends
    // the loop for larger values, where one more shift would give 0 and the loop would never
    // finish.
    uint32_t result = 1;
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}

BlockFifo::BlockFifo(uint32_t requestedBlockSize, MemLabel label, uint32_t maximumBytes)
    : m_MaximumBytes(maximumBytes)
    , m_RequestedBlockSize(requestedBlockSize)
    , m_Label(label)
    , m_TotalCapacity(0)
    , m_BytesInQueue(0)
    , m_Head(nullptr)
    , m_Tail(nullptr)
{
    // Head and tail name the same block until the first growth. CreateBlock adds the capacity to
    // m_TotalCapacity, which therefore starts at 0.
    Block* block = CreateBlock(RoundUpToPowerOfTwo(requestedBlockSize));
    m_Head.store(block, std::memory_order_release);
    m_Tail = block;
}

BlockFifo::~BlockFifo()
{
    FreeAllBlocks();
}

BlockFifo::Block* BlockFifo::CreateBlock(uint32_t capacity)
{
    void* memory = KAVRI_MALLOC(m_Label, sizeof(Block));
    Block* block = new (memory) Block;
    block->data = static_cast<uint8_t*>(KAVRI_MALLOC(m_Label, capacity));
    block->ownsData = 1;
    block->label = m_Label;
    block->capacity = capacity;
    // Relaxed stores are enough here, since the other thread can't reach the block until it is
    // published by a release store to m_Head or to the previous block's next.
    block->readPosition.store(0, std::memory_order_relaxed);
    block->writePosition.store(0, std::memory_order_relaxed);
    block->next.store(nullptr, std::memory_order_relaxed);
    m_TotalCapacity.fetch_add(capacity, std::memory_order_acq_rel);
    return block;
}

void BlockFifo::FreeBlock(Block* block)
{
    m_TotalCapacity.fetch_sub(block->capacity, std::memory_order_acq_rel);
    if (block->ownsData)
        KAVRI_FREE(block->label, block->data);
    // The label is copied out because it lives in the block, which is destroyed before its own
    // memory is freed.
    MemLabel label = block->label;
    block->~Block();
    KAVRI_FREE(label, block);
}

uint32_t BlockFifo::GetBlockCount() const
{
    uint32_t count = 0;
    // The walk follows next pointers that ReleaseReadHead may free, so call this from the reading
    // thread or while no read is running.
    for (Block* block = m_Head.load(std::memory_order_acquire); block != nullptr; block = block->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

bool BlockFifo::Write(const void* data, uint32_t size)
{
    if (size == 0)
        return true;
    // The sum is 64-bit so it cannot wrap. Only the reader lowers the count meanwhile, so an
    // outdated value may refuse an entry but never lets the queue pass its limit. With a maximum
    // of 8 and 8 queued, 4 more make 12 and nothing is copied.
    uint64_t queued = m_BytesInQueue.load(std::memory_order_acquire);
    if (m_MaximumBytes != kNoLimit && queued + size > m_MaximumBytes)
        return false;

    // True only after FreeAllBlocks. The new head is stored before any bytes are counted, so a
    // reader that sees bytes also finds a block.
    if (m_Tail == nullptr)
    {
        Block* block = CreateBlock(RoundUpToPowerOfTwo(m_RequestedBlockSize));
        m_Tail = block;
        m_Head.store(block, std::memory_order_release);
    }

    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t remaining = size;
    while (remaining != 0)
    {
        Block* tail = m_Tail;
        uint32_t write = tail->writePosition.load(std::memory_order_relaxed);
        // Acquire pairs with the reader's release store, so the reader has finished copying bytes
        // out before they are overwritten here.
        uint32_t read = tail->readPosition.load(std::memory_order_acquire);
        uint32_t room = tail->capacity - (write - read);
        if (room == 0)
        {
            // The tail is full: the new block doubles the total, and the writer never comes
            // back to the old one, so the reader may free it once drained.
            Block* block = CreateBlock(RoundUpToPowerOfTwo(GetTotalCapacity()));
            // Publishing next tells the reader that the old tail's writePosition is final, so
            // nothing may be written to that block afterwards. If 8 of 32 bytes of capacity were
            // already freed, the remaining 24 round up to a new block of 32.
            tail->next.store(block, std::memory_order_release);
            m_Tail = block;
            continue;
        }
        // The mask works because capacity is a power of two. With capacity 8, write 6 and read 4,
        // room is 6 but only 2 bytes lie before the end, so a 6-byte entry copies 2 and then 4
        // from offset 0.
        uint32_t offset = write & (tail->capacity - 1);
        uint32_t contiguous = tail->capacity - offset;
        uint32_t count = remaining;
        if (count > room)
            count = room;
        if (count > contiguous)
            count = contiguous;
        std::memcpy(tail->data + offset, source, count);
        tail->writePosition.store(write + count, std::memory_order_release);
        source += count;
        remaining -= count;
    }
    // Raised only after the whole entry is in place, so the reader never sees half of it.
    m_BytesInQueue.fetch_add(size, std::memory_order_acq_rel);
    return true;
}

void BlockFifo::ReleaseReadHead()
{
    for (;;)
    {
        Block* head = m_Head.load(std::memory_order_acquire);
        if (head == nullptr)
            return;
        // next must be loaded before the positions are compared. In the other order the writer
        // could add bytes and then a new block between the two loads, and a block with unread data
        // would be freed.
        Block* next = head->next.load(std::memory_order_acquire);
        // The last block is kept even when drained, because the writer's m_Tail still points to
        // it.
        if (next == nullptr)
            return;
        // Once next is published the writer has finished with this block for good.
        if (head->readPosition.load(std::memory_order_relaxed) != head->writePosition.load(std::memory_order_acquire))
            return;
        m_Head.store(next, std::memory_order_release);
        FreeBlock(head);
    }
}

bool BlockFifo::Read(void* data, uint32_t size)
{
    if (size == 0)
        return true;
    // Past this check the whole entry is in the chain, so the loop below never meets a null head.
    if (GetBytesAvailable() < size)
        return false;

    uint8_t* destination = static_cast<uint8_t*>(data);
    uint32_t remaining = size;
    while (remaining != 0)
    {
        // An entry may continue in the next block. Without stepping past the drained head,
        // available would be 0 and the loop would never advance.
        ReleaseReadHead();
        Block* head = m_Head.load(std::memory_order_acquire);
        uint32_t read = head->readPosition.load(std::memory_order_relaxed);
        uint32_t write = head->writePosition.load(std::memory_order_acquire);
        uint32_t available = write - read;
        uint32_t offset = read & (head->capacity - 1);
        uint32_t contiguous = head->capacity - offset;
        uint32_t count = remaining;
        if (count > available)
            count = available;
        if (count > contiguous)
            count = contiguous;
        std::memcpy(destination, head->data + offset, count);
        head->readPosition.store(read + count, std::memory_order_release);
        destination += count;
        remaining -= count;
    }
    m_BytesInQueue.fetch_sub(size, std::memory_order_acq_rel);
    // Frees a block that this read has just drained, rather than holding it until the next read.
    ReleaseReadHead();
    return true;
}

bool BlockFifo::Peek(void* data, uint32_t size) const
{
    if (GetBytesAvailable() < size)
        return false;
    uint8_t* destination = static_cast<uint8_t*>(data);
    uint32_t remaining = size;
    // Works on a local block and position and stores nothing shared, so a later Read starts from
    // the same byte.
    Block* block = m_Head.load(std::memory_order_acquire);
    uint32_t position = block != nullptr ? block->readPosition.load(std::memory_order_relaxed) : 0;
    while (remaining != 0 && block != nullptr)
    {
        uint32_t write = block->writePosition.load(std::memory_order_acquire);
        if (position == write)
        {
            block = block->next.load(std::memory_order_acquire);
            if (block != nullptr)
                position = block->readPosition.load(std::memory_order_relaxed);
            continue;
        }
        uint32_t offset = position & (block->capacity - 1);
        uint32_t contiguous = block->capacity - offset;
        uint32_t count = remaining;
        if (count > write - position)
            count = write - position;
        if (count > contiguous)
            count = contiguous;
        std::memcpy(destination, block->data + offset, count);
        position += count;
        destination += count;
        remaining -= count;
    }
    return remaining == 0;
}

void BlockFifo::FreeAllBlocks()
{
    Block* block = m_Head.load(std::memory_order_acquire);
    while (block != nullptr)
    {
        // Read before FreeBlock destroys the node that holds it.
        Block* next = block->next.load(std::memory_order_acquire);
        FreeBlock(block);
        block = next;
    }
    m_Head.store(nullptr, std::memory_order_release);
    // A null tail makes the next Write start a chain at the requested block size, whatever size
    // the old chain had grown to.
    m_Tail = nullptr;
    m_BytesInQueue.store(0, std::memory_order_release);
}

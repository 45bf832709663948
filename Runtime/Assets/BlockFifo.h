// BlockFifo: a byte queue from one writing thread to one reading thread, kept in a chain of
// power-of-two blocks that grows on the writer's side and is released on the reader's side.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class BlockFifo
{
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    BlockFifo(uint32_t requestedBlockSize, MemLabel label, uint32_t maximumBytes = kNoLimit);
    ~BlockFifo();
    BlockFifo(const BlockFifo&) = delete;
    BlockFifo& operator=(const BlockFifo&) = delete;

    // Writer. False (nothing written) when the entry would take the queue past its maximum.
    bool Write(const void* data, uint32_t size);
    bool Write4(uint32_t value) { return Write(&value, 4); }
    bool Write12(const void* entry) { return Write(entry, 12); }

    // Reader. False (nothing consumed) when fewer than size bytes are in the queue.
    bool Read(void* data, uint32_t size);
    // Reader. Copies the next size bytes without consuming them.
    bool Peek(void* data, uint32_t size) const;
    uint32_t GetBytesAvailable() const { return m_BytesInQueue.load(std::memory_order_acquire); }

    // Reader, once the writer is done: frees every block; a later write starts a new chain.
    void FreeAllBlocks();

    uint32_t GetTotalCapacity() const { return m_TotalCapacity.load(std::memory_order_acquire); }
    uint32_t GetBlockCount() const;

    static uint32_t RoundUpToPowerOfTwo(uint32_t value);

private:
    struct Block
    {
        uint8_t* data;
        uint8_t ownsData;
        MemLabel label;
        uint32_t capacity;
        std::atomic<uint32_t> readPosition;
        std::atomic<uint32_t> writePosition;
        std::atomic<Block*> next;
    };

    Block* CreateBlock(uint32_t capacity);
    void FreeBlock(Block* block);
    void ReleaseReadHead();

    uint32_t m_MaximumBytes;
    uint32_t m_RequestedBlockSize;
    MemLabel m_Label;
    std::atomic<uint32_t> m_TotalCapacity;
    std::atomic<uint32_t> m_BytesInQueue;
    std::atomic<Block*> m_Head;
    Block* m_Tail;
};

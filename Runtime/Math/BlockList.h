// BlockList: an append-only list of 32-bit values stored in a chain of doubling blocks, collapsed
// into one contiguous array on demand.
#pragma once

#include <cstdint>

class BlockList
{
public:
    static constexpr uint32_t kFirstBlockBytes = 4096;

    BlockList() = default;
    ~BlockList();
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    BlockList& Append(uint32_t value);
    // All blocks in order in one new array kept by the list (the previous copy is freed); null when
    // empty or when the copy could not be allocated.
    uint32_t* Collapse();
    uint32_t GetTotalSize() const { return m_TotalBytes; }
    // False once an append could not get memory (the value was dropped).
    bool IsValid() const { return !m_Failed; }

private:
    struct Block
    {
        Block* next;
        uint8_t* buffer;
        uint32_t used;
        uint32_t capacity;
    };

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    uint32_t* m_Collapsed = nullptr;
    uint32_t m_TotalBytes = 0;
    bool m_Failed = false;
};

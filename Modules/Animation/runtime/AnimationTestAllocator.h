// Test helper: an AnimationAllocator that fills what it hands out with a poison byte, records
// every allocation and release, refuses unknown pointers and frees what is left when it goes. A
// default that is not written shows as poison; a release of memory it never gave counts as a fault.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class PoisoningAllocator final : public AnimationAllocator
{
public:
    struct Record
    {
        void* pointer;
        size_t size;
        size_t alignment;
    };

    explicit PoisoningAllocator(uint8_t poison = 0xCD) : m_Poison(poison) {}
    ~PoisoningAllocator()
    {
        for (const Record& record : m_Live)
            KavriFree(record.pointer, kMemAnimation);
    }
    PoisoningAllocator(const PoisoningAllocator&) = delete;
    PoisoningAllocator& operator=(const PoisoningAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Fail)
            return nullptr;
        void* pointer = KavriMalloc(size == 0 ? 1 : size, alignment < 4 ? 4 : alignment, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
        if (pointer == nullptr)
            return nullptr;
        memset(pointer, m_Poison, size);
        m_Live.push_back(Record{pointer, size, alignment});
        m_History.push_back(Record{pointer, size, alignment});
        return pointer;
    }

    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        auto found = std::find_if(m_Live.begin(), m_Live.end(), [pointer](const Record& record) { return record.pointer == pointer; });
        if (found == m_Live.end())
        {
            ++m_UnknownReleases;
            return;
        }
        KavriFree(pointer, kMemAnimation);
        m_Live.erase(found);
    }

    // Every allocation from now on gives null.
    void SetFailing(bool fail) { m_Fail = fail; }
    size_t GetLiveCount() const { return m_Live.size(); }
    const std::vector<Record>& GetHistory() const { return m_History; }
    size_t GetUnknownReleases() const { return m_UnknownReleases; }
    uint8_t GetPoison() const { return m_Poison; }

private:
    uint8_t m_Poison;
    bool m_Fail = false;
    size_t m_UnknownReleases = 0;
    std::vector<Record> m_Live;
    std::vector<Record> m_History;
};

// The storage of one loaded archive as the file system sees it: counted references, uses, and
// positioned reads. The archive reader derives its storage from this.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class ArchiveStorage
{
public:
    explicit ArchiveStorage(MemLabel label) : m_Label(label), m_RefCount(1), m_Uses(0) {}
    virtual ~ArchiveStorage() {}
    ArchiveStorage(const ArchiveStorage&) = delete;
    ArchiveStorage& operator=(const ArchiveStorage&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys and frees the storage with its label.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // A use opens what the storage reads from; the last use given back may close it.
    void AddUse() { if (m_Uses.fetch_add(1, std::memory_order_acq_rel) == 0) OnFirstUse(); }
    void ReleaseUse() { if (m_Uses.fetch_sub(1, std::memory_order_acq_rel) == 1) OnLastUse(); }
    int GetUseCount() const { return m_Uses.load(std::memory_order_acquire); }

    // Absolute position in the storage.
    virtual bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;

protected:
    virtual void OnFirstUse() {}
    virtual void OnLastUse() {}

private:
    MemLabel m_Label;
    std::atomic<int> m_RefCount;
    std::atomic<int> m_Uses;
};

// GPUFence: the native object behind a script's GPU fence: the device fence id and a reference
// count shared by the script wrapper and every command buffer that records the fence, so the
// device fence lives until the last of them lets go.
//
// GPUFencePool: the process-wide pool of the fences scripts ask for. Scripts keep a fence's raw
// pointer with the version it had when they got it, so the pool's records are never freed: a
// record whose last reference goes is recycled with a new version, and a script that still holds
// the old pointer sees the version change instead of freed memory. A destroyed pool's records
// (the device went, scripts did not) are kept for the process with their versions moved on, and
// the next pool takes them before it makes new ones.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class GPUFencePool;

class GPUFence
{
public:
    // A fence with one reference and a fresh device fence id; null when out of memory. Not pooled:
    // the last release frees it.
    static GPUFence* Create(MemLabel label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // At zero the device fence is released on the backend; the object is freed, or a pooled one
    // goes back to its pool with its version moved on (or, its pool gone, to the kept records).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    uint32_t GetDeviceFence() const { return m_DeviceFence; }
    // 1 for a new record; moves on each time the fence is seen to have passed and each time the
    // record is recycled.
    int32_t GetVersion() const { return m_Version.load(std::memory_order_acquire); }
    // The backend device's answer for this fence (true without a backend device).
    bool HasPassed() const;

    GPUFence(MemLabel label, uint32_t deviceFence) : m_Label(label), m_DeviceFence(deviceFence) {}

private:
    friend class GPUFencePool;

    MemLabel m_Label;
    uint32_t m_DeviceFence;
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<int32_t> m_Version{1};
    // Set while the record belongs to a pool; the free or pending list it is on, and every record
    // the pool made.
    std::atomic<GPUFencePool*> m_Pool{nullptr};
    // Made by a pool: never freed, since a script may still read its version.
    bool m_PoolRecord = false;
    GPUFence* m_Next = nullptr;
    GPUFence* m_NextMade = nullptr;
};

class GPUFencePool
{
public:
    // Records made up front, so the first fences of a run allocate nothing.
    static constexpr int kInitialRecords = 32;

    GPUFencePool();
    ~GPUFencePool();
    GPUFencePool(const GPUFencePool&) = delete;
    GPUFencePool& operator=(const GPUFencePool&) = delete;

    // A recycled record or a new one with a fresh device fence id, holding one reference for the
    // pending list, which drops it once the fence has passed. Null when out of memory.
    GPUFence* Allocate();
    // Once per frame: each pending fence that has passed moves its version on and drops the
    // pending list's reference; the others stay pending.
    void ProcessPending();

    int32_t GetFreeCount() const;
    int32_t GetPendingCount() const;

private:
    friend class GPUFence;
    void Recycle(GPUFence* fence);
    // The process-wide records of destroyed pools.
    static void Retire(GPUFence* fence);
    static GPUFence* TakeRetired();

    // A retired record when there is one, else a new one.
    GPUFence* MakeRecord();

    mutable Mutex m_Lock;
    GPUFence* m_Free = nullptr;
    GPUFence* m_Pending = nullptr;
    GPUFence* m_Made = nullptr;
};

// The pool exists only while a device that supports GPU fences exists: null otherwise, and the
// fence calls of scripts then hand out null fences.
GPUFencePool* GetGPUFencePool();
// Creating a second pool keeps the first. Destroying moves every record's version on and keeps the
// records (fences still referenced stay valid until their last release, which keeps them too).
void CreateGPUFencePool();
void DestroyGPUFencePool();
// The pool's frame poll; nothing without a pool.
void ProcessPendingGPUFences();
// Hands the three to the device layer, which creates the pool with a device that supports fences,
// polls it once per frame and destroys it with the device.
void InstallGPUFencePoolHooks();
// The records of destroyed pools that no pool has taken back yet.
int32_t GetKeptGPUFenceRecordCount();

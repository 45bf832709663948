// GpuFence: the native object behind a script's GPU fence: the device fence id and a reference
// count shared by the script wrapper and every command buffer that records the fence, so the
// device fence lives until the last of them lets go.
//
// GpuFencePool: the process-wide pool of the fences scripts ask for. Scripts keep a fence's raw
// pointer with the version it had when they got it, so the pool's records are never freed: a
// record whose last reference goes is recycled with a new version, and a script that still holds
// the old pointer sees the version change instead of freed memory. A destroyed pool's records
// (the device went, scripts did not) are kept for the process with their versions moved on, and
// the next pool takes them before it makes new ones.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/LockFree.h"

#include <atomic>
#include <cstdint>

class GpuFencePool;

// The record begins with its stack link: it sits on the pool's free or pending stacks.
class GpuFence : public LockFreeNode
{
public:
    // A fence with one reference and a fresh device fence id; null when out of memory. Not pooled:
    // the last release frees it.
    static GpuFence* Create(MemLabel label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // At zero the device fence is released on the backend; the object is freed, or a pooled one
    // goes back to its pool with its version moved on (or, its pool gone, to the kept records).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    uint32_t GetDeviceFence() const { return m_DeviceFence; }
    // 1 for a new record; moves on each time the fence is seen to have passed and each time the
    // record is recycled. Scripts compare it with the one they were given.
    int32_t GetVersion() const { return m_Version.load(std::memory_order_acquire); }
    // 1 when the record is made; one more each time the pool sees the fence passed.
    int32_t GetPassCount() const { return m_PassCount.load(std::memory_order_acquire); }
    // The backend device's answer for this fence (true without a backend device).
    bool HasPassed() const;

    GpuFence(MemLabel label, uint32_t deviceFence) : LockFreeNode{nullptr}, m_Label(label), m_DeviceFence(deviceFence) {}

private:
    friend class GpuFencePool;

    MemLabel m_Label;
    uint32_t m_DeviceFence;
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<int32_t> m_PassCount{1};
    std::atomic<int32_t> m_Version{1};
    // The pending references: the record sits on a pending list once however many it holds (an
    // intrusive stack holds a node once), and all of them go when the fence is seen passed.
    std::atomic<int32_t> m_PendingEntries{0};
    // Set while the record belongs to a pool.
    std::atomic<GpuFencePool*> m_Pool{nullptr};
    // Made by a pool: never freed, since a script may still read its version.
    bool m_PoolRecord = false;
    // Every record the pool made, for its destruction.
    GpuFence* m_NextMade = nullptr;
};

// Drops one reference (the last recycles the record); null is ignored.
void ReleaseGpuFence(GpuFence* fence);

// Lock-free: allocation and release may race on any threads (the render thread releases what
// command buffers held while the main thread allocates), and no thread waits on another (an
// allocation that finds another one busy makes a new record); the frame poll runs on the thread
// that drives the frame.
class GpuFencePool
{
public:
    // Records made up front, so the first fences of a run allocate nothing.
    static constexpr int kInitialRecords = 32;

    GpuFencePool();
    ~GpuFencePool();
    GpuFencePool(const GpuFencePool&) = delete;
    GpuFencePool& operator=(const GpuFencePool&) = delete;

    // A recycled record or a new one with a fresh device fence id, holding one reference for the
    // pending list, which drops it once the fence has passed. Null when out of memory.
    GpuFence* Allocate();
    // One more reference, held by the pending list until the fence has passed.
    void AddPending(GpuFence* fence);
    // Once per frame: each pending fence that has passed counts the pass, moves its version on and
    // drops the pending list's references; the others move to the other pending list, which
    // becomes the current one.
    void ProcessPending();

    // Snapshots (they walk the stacks; for tests and diagnostics).
    int32_t GetFreeCount() const;
    int32_t GetPendingCount() const;

private:
    friend class GpuFence;
    // Records pushed from any thread and taken a whole chain at a time (the pending fences by the
    // frame poll, the free records by an allocation). Nothing pops a single node, so there is no
    // reuse of a head to guard against and one word serves.
    struct RecordList
    {
        std::atomic<LockFreeNode*> head{nullptr};
        void PushChain(LockFreeNode* first, LockFreeNode* last);
        LockFreeNode* TakeAll() { return head.exchange(nullptr, std::memory_order_acquire); }
    };

    void Recycle(GpuFence* fence);
    // The process-wide records of destroyed pools.
    static void Retire(GpuFence* fence);
    static GpuFence* TakeRetired();

    // A retired record when there is one, else a new one.
    GpuFence* MakeRecord();
    static int32_t CountList(const RecordList& list);
    // A free record (null when there is none or the flag stayed held) and a device fence id (0
    // when the flag stayed held).
    GpuFence* TakeFreeRecord(uint32_t& deviceFence);

    // Free records: recycled ones land on m_Free from any thread; an allocation takes them from
    // m_Allocating, refilled from m_Free a chain at a time, while it holds m_AllocatingTaken. An
    // allocation that finds the flag held never waits on it: it makes a new record instead.
    RecordList m_Free;
    LockFreeNode* m_Allocating = nullptr;
    std::atomic<bool> m_AllocatingTaken{false};
    // Device fence ids handed out under the same flag from a block taken from the process-wide
    // count, so that a fence costs no shared increment of its own.
    uint32_t m_NextId = 0;
    uint32_t m_IdBlockEnd = 0;
    RecordList m_PendingA;
    RecordList m_PendingB;
    std::atomic<RecordList*> m_CurrentPending;
    std::atomic<GpuFence*> m_Made{nullptr};
};

// The pool exists while a graphics device exists: null otherwise, and the fence calls of scripts
// then hand out null fences.
GpuFencePool* GetGPUFencePool();
// Creating a second pool keeps the first; destroying without a pool does nothing. Destroying
// moves every record's version on and keeps the records (fences still referenced stay valid until
// their last release, which keeps them too).
void CreateGPUFencePool();
void DestroyGPUFencePool();
// The pool's frame poll; nothing without a pool.
void ProcessPendingGPUFences();
// Hands the three to the device layer, which creates the pool with every device, polls it once
// per frame and destroys it with the device.
void InstallGPUFencePoolHooks();
// The records of destroyed pools that no pool has taken back yet.
int32_t GetKeptGPUFenceRecordCount();

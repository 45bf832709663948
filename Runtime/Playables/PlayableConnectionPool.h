// A playable's input and output arrays in one pooled connection record, and the pool of records by
// capacity class that the Director module keeps (refilled at frame start, usable from any thread).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/LockFree.h"

#include <atomic>
#include <cstdint>

class Playable;

// A source or consumer word: a playable, nothing, or the reserved value 2 that some native
// consumers store. The reserved value is kept as a plain word; no Playable* is ever made of it.
class PlayableLink
{
public:
    PlayableLink() = default;
    PlayableLink(Playable* playable) : m_Word(reinterpret_cast<uintptr_t>(playable)) {}
    static PlayableLink Sentinel()
    {
        PlayableLink link;
        link.m_Word = kSentinelWord;
        return link;
    }

    // A playable or the sentinel.
    bool IsSet() const { return m_Word != 0; }
    bool IsSentinel() const { return m_Word == kSentinelWord; }
    // The playable; null for nothing and for the sentinel.
    Playable* GetPlayable() const { return m_Word == kSentinelWord ? nullptr : reinterpret_cast<Playable*>(m_Word); }
    uintptr_t GetWord() const { return m_Word; }
    bool operator==(const PlayableLink& other) const { return m_Word == other.m_Word; }
    bool operator!=(const PlayableLink& other) const { return m_Word != other.m_Word; }

private:
    static constexpr uintptr_t kSentinelWord = 2;
    uintptr_t m_Word = 0;
};

struct PlayableInputRecord
{
    float weight;
    PlayableLink source;
    // -1 when none.
    int32_t sourceOutputPort;
};

struct PlayableOutputRecord
{
    // 1.0 after a disconnect, 0 for new slots; not read by the graph.
    float weight;
    PlayableLink consumer;
    int32_t reserved;
};

inline constexpr int kConnectionSizeClassCount = 5;

struct PlayableConnectionRecord
{
    LockFreeNode link; // first: the free list's link word
    dynamic_array<PlayableInputRecord> inputs;
    dynamic_array<PlayableOutputRecord> outputs;
    int32_t sizeClass;
};

class PlayableConnectionPool
{
public:
    // Capacity of both arrays of a new record of the class: 4, 8, 16, 32, 64.
    static int32_t GetClassCapacity(int sizeClass) { return 4 << sizeClass; }

    // Pops a record of the class or makes one (asking for a refill at the next frame start);
    // both arrays empty.
    PlayableConnectionRecord* Acquire(int sizeClass);
    // Back on its class's free list; the arrays keep their memory.
    void Release(PlayableConnectionRecord* record);
    // A record of the next class holding copies of both arrays (the old one released); a class-4
    // record doubles its arrays in place.
    PlayableConnectionRecord* Grow(PlayableConnectionRecord* record);
    // When a refill was asked for: every class that has made records and whose free list is empty
    // gets as many new ones as it has made (times the growth factor). Main thread.
    void RefillIfRequested();
    // Frees the records on the free lists.
    void FreeAll();

    int32_t GetCreatedCount(int sizeClass) const { return m_Created[sizeClass].load(std::memory_order_relaxed); }
    int32_t GetInUseCount(int sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }
    bool IsRefillRequested() const { return m_RefillRequested.load(std::memory_order_relaxed); }
    bool IsFreeListEmpty(int sizeClass) const { return m_FreeLists[sizeClass].IsEmpty(); }

private:
    PlayableConnectionRecord* Create(int sizeClass);

    LockFreeStack m_FreeLists[kConnectionSizeClassCount];
    std::atomic<int32_t> m_Created[kConnectionSizeClassCount] = {};
    std::atomic<int32_t> m_InUse[kConnectionSizeClassCount] = {};
    std::atomic<bool> m_RefillRequested{false};
    float m_GrowthFactor = 1.0f;
};

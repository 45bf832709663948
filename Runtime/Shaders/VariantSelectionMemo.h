// VariantSelectionMemo: the calling thread's last few variant choices of a pass state, so that a
// pass applied again with the same keywords skips the per-stage keyword hashing and cache locks.
#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

#include <atomic>
#include <cstdint>
#include <cstring>

class SubProgram;

class VariantSelectionMemo
{
public:
    static constexpr int kEntryCount = 8;
    static constexpr int kSlotCount = 6;

    // The calling thread's memo.
    static VariantSelectionMemo& ForCurrentThread();
    // Forgets every thread's choices: any change to a program's variants, its lookup cache, a pass
    // state's programs, or the destruction of either (whose address may be reused) calls it.
    static void InvalidateAll() { s_Epoch.fetch_add(1, std::memory_order_acq_rel); }
    // Read before choosing and handed to Store, so that a change made meanwhile retires the entry.
    static uint32_t CurrentEpoch() { return s_Epoch.load(std::memory_order_acquire); }

    // True with the choices of a clean selection of this owner for exactly these keywords.
    // Inline: a repeated pass application asks it first, before any layer of the search.
    bool Find(const void* owner, const ShaderKeywordSet& keywords, SubProgram* out[kSlotCount]) const
    {
        const Entry& entry = m_Entries[EntryOf(owner)];
        if (entry.owner != owner || entry.epoch != CurrentEpoch())
            return false;
        if (std::memcmp(entry.keywords.words, keywords.words, sizeof(keywords.words)) != 0)
            return false;
        std::memcpy(out, entry.selected, sizeof(entry.selected));
        return true;
    }
    void Store(const void* owner, const ShaderKeywordSet& keywords, SubProgram* const selected[kSlotCount], uint32_t epoch);

    constexpr VariantSelectionMemo() = default;

private:
    struct Entry
    {
        const void* owner = nullptr;
        uint32_t epoch = 0; // never current: the epoch starts at 1
        ShaderKeywordSet keywords;
        SubProgram* selected[kSlotCount] = {};
    };
    static int EntryOf(const void* owner) { return int((uintptr_t(owner) >> 4) & (kEntryCount - 1)); }

    static std::atomic<uint32_t> s_Epoch;
    Entry m_Entries[kEntryCount];
};

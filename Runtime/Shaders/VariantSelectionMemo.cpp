// The per-thread variant choices and the epoch that retires them all at once.
#include "Runtime/Shaders/VariantSelectionMemo.h"

std::atomic<uint32_t> VariantSelectionMemo::s_Epoch{1};

namespace
{
    // Constant-initialised: no guard on the drawing path.
    thread_local VariantSelectionMemo t_Memo;
}

VariantSelectionMemo& VariantSelectionMemo::ForCurrentThread()
{
    return t_Memo;
}

bool VariantSelectionMemo::Find(const void* owner, const ShaderKeywordSet& keywords, SubProgram* out[kSlotCount]) const
{
    const Entry& entry = m_Entries[EntryOf(owner)];
    if (entry.owner != owner || entry.epoch != CurrentEpoch())
        return false;
    for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
        if (entry.keywords.words[i] != keywords.words[i])
            return false;
    for (int e = 0; e < kSlotCount; ++e)
        out[e] = entry.selected[e];
    return true;
}

void VariantSelectionMemo::Store(const void* owner, const ShaderKeywordSet& keywords, SubProgram* const selected[kSlotCount], uint32_t epoch)
{
    Entry& entry = m_Entries[EntryOf(owner)];
    entry.owner = owner;
    entry.epoch = epoch;
    entry.keywords = keywords;
    for (int e = 0; e < kSlotCount; ++e)
        entry.selected[e] = selected[e];
}

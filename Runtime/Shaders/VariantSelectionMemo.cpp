// The per-thread variant choices and the epoch that retires them all at once.
#include "Runtime/Shaders/VariantSelectionMemo.h"

#include <cstring>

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

void VariantSelectionMemo::Store(const void* owner, const ShaderKeywordSet& keywords, SubProgram* const selected[kSlotCount], uint32_t epoch)
{
    Entry& entry = m_Entries[EntryOf(owner)];
    entry.owner = owner;
    entry.epoch = epoch;
    entry.keywords = keywords;
    std::memcpy(entry.selected, selected, sizeof(entry.selected));
}

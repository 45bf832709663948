// The one-pass merge of pending float, vector and matrix entries into their sections.
#include "Runtime/Shaders/PendingPropertySheet.h"

#include <cstring>

// Collects float, vector and matrix entries and merges them into the sheet in one pass. Adding an
// entry writes its bytes to the end of the sheet's values at once, while its name and description
// wait in the pending list. The merge widens the sections from the back and puts the waiting
// entries at their ends. Until then the sheet's own lookups miss them and IsPending has to be
// asked. Adding a name twice gives two entries.
bool PendingPropertySheet::AddPending(PropertyKind kind, int32_t name, const float* values, int count)
{
    if (kind > kPropertyKindMatrix || kind < kPropertyKindFloat || count < 1 || count > PropertySheet::kMaxArrayElements || values == nullptr)
        return false;
    sheet.MakeOwned();
    const size_t bytes = PropertySheet::kElementSizes[kind] * size_t(count);
    const size_t offset = sheet.m_Values.size();
    if (offset + bytes > PropertySheet::kOffsetMask)
        return false;
    sheet.m_Values.resize_uninitialized(offset + bytes);
    std::memcpy(sheet.m_Values.data() + offset, values, bytes);
    const uint32_t description = uint32_t(offset) | (uint32_t(count) << PropertySheet::kCountShift);
    pending.push_back(PendingPropertyEntry{int32_t(kind), name, description});
    return true;
}

bool PendingPropertySheet::IsPending(int32_t name, PropertyKind kind) const
{
    for (const PendingPropertyEntry& entry : pending)
        if (entry.name == name && entry.kind == int32_t(kind))
            return true;
    return false;
}

void PendingPropertySheet::FlushPending()
{
    if (pending.empty())
        return;
    int32_t counts[3] = {};
    for (const PendingPropertyEntry& entry : pending)
        ++counts[entry.kind];
    // How far each section moves up: by the pending entries of the kinds before it.
    int32_t shift[kPropertyKindCount + 1] = {0, counts[0], counts[0] + counts[1], 0, 0, 0};
    // Textures, buffers and the total count all lie behind the three mergeable kinds, so they move
    // by the whole pending count.
    shift[3] = shift[4] = shift[5] = counts[0] + counts[1] + counts[2];

    sheet.MakeOwned();
    int32_t* bounds = sheet.m_Bounds;
    const int32_t oldCount = bounds[kPropertyKindCount];
    const size_t total = size_t(oldCount) + pending.size();
    sheet.m_Names.resize_uninitialized(total);
    sheet.m_Descriptions.resize_uninitialized(total);
    int32_t* names = sheet.m_Names.data();
    uint32_t* descriptions = sheet.m_Descriptions.data();
    for (int kind = kPropertyKindCount - 1; kind >= kPropertyKindVector; --kind)
    {
        const int32_t by = shift[kind];
        if (by == 0)
            continue;
        // Old and new ranges can overlap, so the walk runs downward; upward it would overwrite
        // names not yet moved.
        for (int32_t i = bounds[kind + 1] - 1; i >= bounds[kind]; --i)
        {
            names[i + by] = names[i];
            descriptions[i + by] = descriptions[i];
        }
    }
    // Saved before the bounds change, since the placement below counts from the old ends.
    int32_t oldEnds[3] = {bounds[1], bounds[2], bounds[3]};
    for (int k = 1; k <= kPropertyKindCount; ++k)
        bounds[k] += shift[k];
    int32_t placed[3] = {};
    for (const PendingPropertyEntry& entry : pending)
    {
        // With bounds {0,1,2,3,3,4} and one float and two vectors pending, the vectors land at 2 +
        // 1 + 0 = 3 and 2 + 1 + 1 = 4.
        const int32_t index = oldEnds[entry.kind] + shift[entry.kind] + placed[entry.kind]++;
        names[index] = entry.name;
        descriptions[index] = entry.description;
    }
    sheet.RecomputeNameMask();
    sheet.NoteLayoutChange();
    pending.resize_uninitialized(0);
}

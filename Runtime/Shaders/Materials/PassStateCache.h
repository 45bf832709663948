// The pass state cache of a material state block: per shader pass, up to four device recordings
// of the pass's application, each keyed by the 256 keyword bits it was applied with. Applying the
// same pass with the same keywords again replays the recording instead of applying the pass.
// Only a device client records; on backend devices the cache stays empty.
#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class GfxDisplayList;
class SubProgram;

inline constexpr int kPassStateCacheEntries = 4;
// The per-stage program records a pass application hands out.
inline constexpr int kPassStateCacheStages = 6;
// Set in an order byte while its entry holds a recording.
inline constexpr uint8_t kPassStateCacheEntryInUse = 0x80;

struct PassStateCacheEntry
{
    // One reference owned; null while the entry is free.
    GfxDisplayList* list;
    // The keyword mask the pass was applied with (global keywords with the material's).
    uint32_t keywords[ShaderKeywordSet::kWordCount];
    // What the pass application wrote into its out record; not owned.
    SubProgram* stages[kPassStateCacheStages];

    // Releases the recording and clears the stage records.
    void Reset();
};

// A plain record, stored by value: entries are taken into use in index order, so while fewer
// than four are in use they are entries 0 .. n-1.
struct PassStateCacheRecord
{
    PassStateCacheEntry entries[kPassStateCacheEntries];
    // Recency list of entry indices: byte 0 the most recently used, byte 3 the least.
    uint8_t order[kPassStateCacheEntries];
    // The serial of the pass the recordings were made with: a block can outlive its shader's
    // passes, and a new pass may take a freed one's address.
    uint32_t passSerial;

    // All entries free, order (3, 2, 1, 0).
    void Init();
    // The entry in use whose keywords equal these, or null.
    PassStateCacheEntry* Find(const uint32_t keywords[ShaderKeywordSet::kWordCount]);
    // The entry (one of this record's) becomes the most recently used.
    void MakeMostRecent(const PassStateCacheEntry* entry);
    // Replaces the least recently used entry with this one (whose list reference it takes over);
    // that entry becomes the most recently used.
    void Insert(const PassStateCacheEntry& entry);
    // Releases the four recordings and resets the order.
    void Clear();
    void ResetOrder();
};

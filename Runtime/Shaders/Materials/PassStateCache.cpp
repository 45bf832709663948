// The pass state cache: its records, and applying a pass through it.
#include "Runtime/Shaders/Materials/PassStateCache.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SubProgram.h"

#include <cstring>

// Keeps a short recency list of recordings for a pass and sends pass applications through it.
// ApplyPassWithCache gets the pass's record from the block and searches it by keyword mask: a hit
// plays the recording and copies out the stored stage records, a miss applies the pass between
// BeginDisplayList and EndDisplayList and inserts the result. The order bytes carry both recency
// and the in-use bit, so they must change in step with the entries. A list reference moves from
// EndDisplayList into one entry, and Reset gives it up.
static_assert(kPassStateCacheStages == kShaderStateProgramSlots, "an entry keeps every stage record of a pass application");
static_assert(sizeof(PassPrograms) == sizeof(PassStateCacheEntry::stages), "stage records are copied as a block");

// Leaves the keywords and the order byte alone, so the caller must also update the order, or Find
// could return this entry with a null list.
void PassStateCacheEntry::Reset()
{
    if (list != nullptr)
        list->Release();
    list = nullptr;
    std::memset(stages, 0, sizeof(stages));
}

// Overwrites the list pointers without releasing them, so it suits only storage that holds no
// recordings; Clear empties a record that does.
void PassStateCacheRecord::Init()
{
    std::memset(entries, 0, sizeof(entries));
    ResetOrder();
    passSerial = 0;
}

void PassStateCacheRecord::ResetOrder()
{
    for (int i = 0; i < kPassStateCacheEntries; ++i)
        order[i] = uint8_t(kPassStateCacheEntries - 1 - i);
}

PassStateCacheEntry* PassStateCacheRecord::Find(const uint32_t keywords[ShaderKeywordSet::kWordCount])
{
    for (uint8_t slot : order)
    {
        if ((slot & kPassStateCacheEntryInUse) == 0)
            continue;
        PassStateCacheEntry& entry = entries[slot & 3];
        // Sized by the entry's array, because the parameter is really a pointer and its sizeof
        // would not be the size of the mask.
        if (std::memcmp(entry.keywords, keywords, sizeof(entry.keywords)) == 0)
            return &entry;
    }
    return nullptr;
}

// Example: order (0x83, 0x82, 0x81, 0x80) and entry 1 stop at position 2, and the bytes before it
// move back one place: (0x81, 0x83, 0x82, 0x80). The byte moves whole, which keeps its in-use bit.
void PassStateCacheRecord::MakeMostRecent(const PassStateCacheEntry* entry)
{
    const uint8_t index = uint8_t(entry - entries);
    int position = 0;
    while (position < kPassStateCacheEntries - 1 && (order[position] & 3) != index)
        ++position;
    const uint8_t slot = order[position];
    for (; position > 0; --position)
        order[position] = order[position - 1];
    order[0] = slot;
}

void PassStateCacheRecord::Insert(const PassStateCacheEntry& entry)
{
    // From the reset order (3, 2, 1, 0) this picks entry 0 and leaves (0x80, 3, 2, 1), so free
    // entries are used up before a recording is replaced.
    const uint8_t index = uint8_t(order[kPassStateCacheEntries - 1] & 3);
    entries[index].Reset();
    entries[index] = entry;
    for (int position = kPassStateCacheEntries - 1; position > 0; --position)
        order[position] = order[position - 1];
    order[0] = uint8_t(index | kPassStateCacheEntryInUse);
}

void PassStateCacheRecord::Clear()
{
    for (PassStateCacheEntry& entry : entries)
        entry.Reset();
    ResetOrder();
}

// The command-building threading modes hand passes to jobs that cannot replay a recording.
static bool ThreadingModeAllowsPassCache()
{
    const int32_t mode = GetGfxThreadingMode();
    return mode != kGfxThreadingModeClientWorkerJobs && mode != kGfxThreadingModeNativeJobs;
}

int32_t ApplyPassWithCache(MaterialStateBlock& block, ShaderPassContext* state, Shader* shader, ShaderPass* pass, int32_t passIndex,
    bool allowCache, const GrabPassSource* grabArgument, PassPrograms* out, const RenderStateOverride* extraArgument)
{
    PassStateCacheRecord* record = nullptr;
    if (allowCache && extraArgument == nullptr && state != nullptr && ThreadingModeAllowsPassCache())
    {
        record = block.GetPassCacheRecord(pass);
        if (record != nullptr)
        {
            if (PassStateCacheEntry* entry = record->Find(state->keywords.words))
            {
                record->MakeMostRecent(entry);
                // The replay is given the current global sheet, so global values changed since the
                // recording still take effect.
                entry->list->Play(&state->properties);
                if (out != nullptr)
                    std::memcpy(out->stages, entry->stages, sizeof(entry->stages));
                const SubProgram* vertex = entry->stages[1];
                return vertex != nullptr ? vertex->GetInputChannelMask() : -1;
            }
        }
    }

    // Grab passes copy the screen each time, and a render state that reads a global value would
    // be frozen at its recorded value: neither is recorded.
    GfxDevice* device = GetGfxDevice();
    // BeginDisplayList stands last so that it runs only when the other conditions hold; once it
    // succeeds, the EndDisplayList below has to follow. A non-null record also implies a non-null
    // state.
    const bool recording = record != nullptr && device != nullptr && pass->GetType() != kShaderPassGrab
        && !pass->GetState().GetEvaluateOnApply() && device->BeginDisplayList();
    // Filled even when the caller passes no out record, because a new entry needs the stage
    // records.
    PassPrograms programs = {};
    const int32_t result = pass->Apply(int32_t(block.renderStateHash), &block.sheet, state, shader, passIndex, grabArgument, &programs, extraArgument);
    if (out != nullptr)
        *out = programs;
    if (recording)
    {
        PassStateCacheEntry entry = {};
        if (device->EndDisplayList(&entry.list, &state->properties) && entry.list != nullptr)
        {
            std::memcpy(entry.keywords, state->keywords.words, sizeof(entry.keywords));
            std::memcpy(entry.stages, programs.stages, sizeof(entry.stages));
            // Looked up again: the application may have reached this block's cache.
            block.GetPassCacheRecord(pass)->Insert(entry);
        }
    }
    return result;
}

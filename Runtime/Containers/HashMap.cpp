// HashMap's shared empty slot, slot array allocation and the byte hash used for text keys.
#include "Runtime/Containers/HashMap.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/BuildInfo.h"

#if KAVRI_I386_LAYOUT
// Supplies what every HashMap shares: one constant slot that empty maps point to, and the raw slot
// arrays that a map fills and frees itself. The i386 sizes hold only while the hash and equality
// members take no room.
static_assert(sizeof(IntPointerHashMap) == 20, "HashMap is {slots, mask, count, free budget, label}");
static_assert(sizeof(IntPointerHashMap::Slot) == 12, "IntPointerHashMap slots are {hash, key, value}");
#endif

namespace HashMapDetail
{
    // A lookup in an empty map has mask 0, so it reads the first word here as the slot's hash and
    // stops at once.
    alignas(16) const uint32_t kSharedEmptySlot[kSharedEmptySlotWords] = {kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash};

    void* AllocateSlots(size_t count, size_t slotSize, size_t alignment, MemLabel label)
    {
        return KavriMalloc(count * slotSize, alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    }

    void FreeSlots(void* slots, MemLabel label)
    {
        KavriFree(slots, label);
    }
}

uint32_t FNV1aHash(const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= bytes[i];
        // The product wraps modulo 2^32; zero bytes of input return the starting value unchanged.
        hash *= 16777619u;
    }
    return hash;
}

uint32_t HashFunction<EngineString, void>::operator()(const EngineString& key) const
{
    return FNV1aHash(key.c_str(), key.size());
}

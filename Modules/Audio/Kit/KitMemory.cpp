// The kit's memory: every allocation through the caller's three callbacks (or the C library),
// with a small header that keeps the size for the statistics; the debug level; small helpers.
#include "KitInternal.h"

#include <cmath>
#include <cstdlib>

namespace AudioKit
{
namespace
{
// 16 bytes keep the caller's alignment of 16 for what follows the header.
constexpr size_t kHeaderSize = 16;

struct MemoryCallbacks
{
    FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
    FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
    FMOD_MEMORY_FREECALLBACK free = nullptr;
};

// Written only by Memory_Initialize, which refuses a change while systems are counted or bytes are
// outstanding.
MemoryCallbacks s_Callbacks;
// Counts the sizes callers asked for; the 16 header bytes of a block are not included.
std::atomic<int64_t> s_Current{0};
std::atomic<int64_t> s_Maximum{0};
std::atomic<int> s_Systems{0};
std::atomic<FMOD_DEBUGLEVEL> s_DebugLevel{FMOD_DEBUG_LEVEL_NONE};

// Takes a signed change, so a shrinking reallocation lowers the current total through the same
// path.
void NoteAllocated(int64_t bytes)
{
    const int64_t now = s_Current.fetch_add(bytes) + bytes;
    int64_t seen = s_Maximum.load();
    // A failed exchange reloads seen, so the loop ends once this thread has stored its total or
    // another has stored one at least as high. The peak never goes down.
    while (now > seen && !s_Maximum.compare_exchange_weak(seen, now))
    {
    }
}

void* RawAllocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (s_Callbacks.alloc != nullptr)
        return s_Callbacks.alloc(static_cast<unsigned int>(size), type);
    return std::malloc(size);
}

void* RawReallocate(void* pointer, size_t size, FMOD_MEMORY_TYPE type)
{
    if (s_Callbacks.realloc != nullptr)
        return s_Callbacks.realloc(pointer, static_cast<unsigned int>(size), type);
    return std::realloc(pointer, size);
}

void RawFree(void* pointer, FMOD_MEMORY_TYPE type)
{
    if (s_Callbacks.free != nullptr)
        s_Callbacks.free(pointer, type);
    else
        std::free(pointer);
}

// The callbacks take 32-bit sizes: larger requests fail rather than wrap.
bool SizeFits(size_t size)
{
    // The header is taken off the limit rather than added to size, because that sum could itself
    // wrap. The largest size that passes is 4294967279.
    return size <= size_t(0xFFFFFFFFu) - kHeaderSize;
}
}

void* Allocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (!SizeFits(size))
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(RawAllocate(size + kHeaderSize, type));
    if (block == nullptr)
        return nullptr;
    // Reallocate and Free find the size here by stepping back 16 bytes, so they may be given only
    // pointers that came from Allocate or Reallocate.
    std::memcpy(block, &size, sizeof(size));
    NoteAllocated(int64_t(size));
    return block + kHeaderSize;
}

void* Reallocate(void* pointer, size_t size, FMOD_MEMORY_TYPE type)
{
    if (pointer == nullptr)
        return Allocate(size, type);
    if (!SizeFits(size))
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kHeaderSize;
    size_t old = 0;
    std::memcpy(&old, block, sizeof(old));
    uint8_t* grown = static_cast<uint8_t*>(RawReallocate(block, size + kHeaderSize, type));
    // On failure neither the header nor the statistics have been touched yet, so they still
    // describe the old block.
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, &size, sizeof(size));
    // Only the difference is counted: growing from 100 to 250 bytes adds 150, shrinking back
    // subtracts 150.
    NoteAllocated(int64_t(size) - int64_t(old));
    return grown + kHeaderSize;
}

void Free(void* pointer, FMOD_MEMORY_TYPE type)
{
    if (pointer == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kHeaderSize;
    size_t size = 0;
    // The size has to be read before RawFree, after which the header is gone.
    std::memcpy(&size, block, sizeof(size));
    s_Current.fetch_sub(int64_t(size));
    RawFree(block, type);
}

bool MemoryCallbacksLocked()
{
    return s_Systems.load() > 0;
}

// This is a count, not a flag: two locks need two unlocks before the callbacks may change again.
void LockMemoryCallbacks(bool locked)
{
    if (locked)
        s_Systems.fetch_add(1);
    else
        s_Systems.fetch_sub(1);
}

// Cuts the name to capacity - 1 bytes and always ends it with a zero: "drum" into 4 bytes becomes
// "dru". A null source gives an empty string. The cut counts bytes, so it can split a multi-byte
// character.
void CopyName(char* to, int capacity, const char* from)
{
    if (to == nullptr || capacity <= 0)
        return;
    int i = 0;
    for (; from != nullptr && from[i] != 0 && i < capacity - 1; ++i)
        to[i] = from[i];
    to[i] = 0;
}

float MillibelsToGain(float millibels)
{
    // A hundred millibels are one decibel of amplitude: 0 gives 1.0 and -2000 gives 0.1.
    return std::pow(10.0f, millibels / 2000.0f);
}

FMOD_GUID GuidFromName(const char* name)
{
    // Two FNV-1a hashes over the name give the 16 bytes; the same name always gives the same id.
    uint64_t a = 1469598103934665603ull;
    uint64_t b = 1099511628211ull ^ 0x5bd1e995u;
    // A null name skips the loop and so gets the same id as an empty one. The cast to uint8_t
    // makes the result independent of whether char is signed.
    for (const char* c = name; c != nullptr && *c != 0; ++c)
    {
        a = (a ^ uint8_t(*c)) * 1099511628211ull;
        b = (b ^ uint8_t(*c)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    FMOD_GUID guid;
    guid.Data1 = uint32_t(a);
    guid.Data2 = uint16_t(a >> 32);
    guid.Data3 = uint16_t(a >> 48);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = uint8_t(b >> (8 * i));
    return guid;
}
}

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
    FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags)
{
    (void)memtypeflags;
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    // All three or none: a mix would free blocks with another allocator than made them.
    const bool any = useralloc != nullptr || userrealloc != nullptr || userfree != nullptr;
    const bool all = useralloc != nullptr && userrealloc != nullptr && userfree != nullptr;
    if (any && !all)
        return FMOD_ERR_INVALID_PARAM;
    const bool same = AudioKit::s_Callbacks.alloc == useralloc && AudioKit::s_Callbacks.realloc == userrealloc
        && AudioKit::s_Callbacks.free == userfree;
    // Tested before the lock check, so repeating the current setup succeeds even while systems
    // exist.
    if (same)
        return FMOD_OK;
    // Blocks already handed out must go back to the allocator that made them.
    if (AudioKit::MemoryCallbacksLocked() || AudioKit::s_Current.load() != 0)
        return FMOD_ERR_INITIALIZED;
    AudioKit::s_Callbacks.alloc = useralloc;
    AudioKit::s_Callbacks.realloc = userrealloc;
    AudioKit::s_Callbacks.free = userfree;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Memory_GetStats(int* currentalloced, int* maxalloced, bool blocking)
{
    (void)blocking;
    // The totals are 64-bit but the interface returns int, so values above 2147483647 are reported
    // as that maximum.
    const auto clamp = [](int64_t value) { return value > 0x7FFFFFFF ? 0x7FFFFFFF : int(value); };
    if (currentalloced != nullptr)
        *currentalloced = clamp(AudioKit::s_Current.load());
    if (maxalloced != nullptr)
        *maxalloced = clamp(AudioKit::s_Maximum.load());
    return FMOD_OK;
}

FMOD_RESULT FMOD::Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    AudioKit::s_DebugLevel.store(level);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = AudioKit::s_DebugLevel.load();
    return FMOD_OK;
}

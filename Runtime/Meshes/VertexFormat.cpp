/*
 * Turns the channels a draw asks for into a device vertex declaration and remembers the answer per
 * format. A look-up packs mask, second format and flags into a key and probes the format's table;
 * on a miss it takes the mutex, builds the combined layout, asks the provider and stores the
 * answer, null included. The registry numbers the formats, and those ids tell second formats apart
 * in the keys. It must exist before static handles are resolved, and the provider should be
 * installed before the first look-up, since a cached null stays until the declarations are
 * cleared.
 */
#include "Runtime/Meshes/VertexFormat.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/StaticSingleton.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Utilities/Hash32.h"

#include <cstring>
#include <map>
#include <new>

// Open addressing over a power-of-two bucket count. Readers probe without a lock, so a bucket
// only ever goes from empty to filled: key words first (the declaration still the pending marker),
// the declaration after. A table that must grow is replaced by a copy, and the old one waits for
// the deferred-destruction flush because another thread may still be probing it.
struct VertexDeclarationBucket
{
    std::atomic<uint32_t> keyLow;
    std::atomic<uint32_t> keyHigh;
    std::atomic<VertexDeclaration*> declaration;
};

// bucketCount and the buckets pointer are fixed before the table is published, so lock-free
// readers may use them; elementCount belongs to the insertion path, which holds the format's
// mutex.
struct VertexDeclarationTable final : DeferredDestructionObject
{
    uint32_t bucketCount = 0;
    uint32_t elementCount = 0;
    VertexDeclarationBucket* buckets = nullptr;
    // Unique process-wide; moved on when an answer was not cached in this table.
    std::atomic<uint32_t> generation{0};

    void Release() override;
};

namespace
{
// A marker counts only when both key words hold it, so a real key may have one word equal to a
// marker.
constexpr uint32_t kEmptyKeyWord = 0xFEFEFEFEu;
constexpr uint32_t kDeletedKeyWord = 0xFFFFFFFFu;
constexpr uint32_t kMinimumBucketCount = 32;

std::atomic<const VertexDeclarationProvider*> s_DeclarationProvider{nullptr};

// A bucket whose declaration is still being made. Null is a cached answer of its own (no
// provider, or a layout the device refused), which readers take without the lock.
char s_PendingDeclarationMarker;
// Only the address matters: it is compared and never dereferenced, and it differs from null and
// from any real declaration.
VertexDeclaration* const kPendingDeclaration = reinterpret_cast<VertexDeclaration*>(&s_PendingDeclarationMarker);

// Declaration generations are numbered process-wide, so that no two tables ever share one.
std::atomic<uint32_t> s_LastDeclarationGeneration{0};

uint32_t NextDeclarationGeneration()
{
    // Uniqueness needs only the atomic increment, not ordering with other memory. The first number
    // is 1, which leaves 0 to mean that no table exists.
    return s_LastDeclarationGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Returns null when either allocation fails, with nothing left allocated. bucketCount must be a
// power of two, because probing wraps with a mask.
VertexDeclarationTable* NewDeclarationTable(uint32_t bucketCount)
{
    VertexDeclarationTable* table = KAVRI_NEW(VertexDeclarationTable, kMemGfxDevice)();
    if (table == nullptr)
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VertexDeclarationBucket) * bucketCount, 16);
    if (memory == nullptr)
    {
        KAVRI_DELETE(table, kMemGfxDevice);
        return nullptr;
    }
    table->buckets = static_cast<VertexDeclarationBucket*>(memory);
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        // The memory is raw, so each bucket is constructed in place before its atomics are used.
        // Relaxed stores are enough here: no other thread sees the table until it is published
        // with a release store.
        VertexDeclarationBucket* bucket = new (&table->buckets[i]) VertexDeclarationBucket;
        bucket->keyLow.store(kEmptyKeyWord, std::memory_order_relaxed);
        bucket->keyHigh.store(kEmptyKeyWord, std::memory_order_relaxed);
        bucket->declaration.store(kPendingDeclaration, std::memory_order_relaxed);
    }
    table->bucketCount = bucketCount;
    table->generation.store(NextDeclarationGeneration(), std::memory_order_relaxed);
    return table;
}

// Frees at once, so no reader may still hold the table; a table that was already published to
// readers goes through ScheduleDeferredDestruction instead, except when its format is destroyed.
void FreeDeclarationTable(VertexDeclarationTable* table)
{
    if (table == nullptr)
        return;
    KAVRI_FREE(kMemGfxDevice, table->buckets);
    KAVRI_DELETE(table, kMemGfxDevice);
}

uint32_t BucketOfKey(uint32_t keyLow, uint32_t keyHigh, uint32_t bucketCount)
{
    const uint32_t words[2] = {keyLow, keyHigh};
    return ComputeHash32(words, sizeof(words)) & (bucketCount - 1);
}

struct ProbeResult
{
    VertexDeclarationBucket* found;
    VertexDeclarationBucket* free; // the first empty or deleted bucket met on the way
};

// Walks the key's bucket sequence until it meets the key, an empty bucket or the end of the table.
// With no lock held a miss is only a hint, since another thread may be inserting the same key.
ProbeResult Probe(const VertexDeclarationTable* table, uint32_t keyLow, uint32_t keyHigh)
{
    ProbeResult result = {nullptr, nullptr};
    if (table == nullptr)
        return result;
    const uint32_t mask = table->bucketCount - 1;
    uint32_t index = BucketOfKey(keyLow, keyHigh, table->bucketCount);
    for (uint32_t step = 1; step <= table->bucketCount; ++step)
    {
        VertexDeclarationBucket& bucket = table->buckets[index];
        const uint32_t low = bucket.keyLow.load(std::memory_order_acquire);
        const uint32_t high = bucket.keyHigh.load(std::memory_order_acquire);
        if (low == keyLow && high == keyHigh)
        {
            result.found = &bucket;
            return result;
        }
        // An empty bucket ends the search: insertion takes the first free bucket on this same path
        // and filled buckets never become empty again, so the key cannot lie further on.
        if (low == kEmptyKeyWord && high == kEmptyKeyWord)
        {
            if (result.free == nullptr)
                result.free = &bucket;
            return result;
        }
        if (low == kDeletedKeyWord && high == kDeletedKeyWord && result.free == nullptr)
            result.free = &bucket;
        // The step grows by one each time, so start bucket 5 leads to 6, 8, 11 and 15. With a
        // power-of-two count this sequence visits every bucket once within bucketCount steps.
        index = (index + step) & mask;
    }
    return result;
}

// The key words go in before the declaration, the high word before the low one, so that a
// reader that matches the low word also sees the high word.
void FillBucket(VertexDeclarationBucket& bucket, uint32_t keyLow, uint32_t keyHigh, VertexDeclaration* declaration)
{
    bucket.keyHigh.store(keyHigh, std::memory_order_relaxed);
    bucket.keyLow.store(keyLow, std::memory_order_release);
    bucket.declaration.store(declaration, std::memory_order_release);
}

uint32_t ChannelMaskOfLayout(const VertexChannelLayout& layout)
{
    uint32_t mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (layout.channels[i].dimension != 0)
            mask |= 1u << i;
    return mask;
}

// Unused streams below the highest one count too: channels on streams 0 and 2 give 3.
uint32_t StreamCountOfLayout(const VertexChannelLayout& layout)
{
    uint32_t count = 1;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (layout.channels[i].dimension != 0 && uint32_t(layout.channels[i].stream) + 1 > count)
            count = uint32_t(layout.channels[i].stream) + 1;
    return count;
}
}

// Frees the bucket array and the object itself, so the table must not be touched after this call.
void VertexDeclarationTable::Release()
{
    FreeDeclarationTable(this);
}

// Only the pointer is kept, so the provider must outlive its use. Answers already cached by
// formats, nulls included, are not dropped here; ClearAllDeclarations does that for registered
// formats.
void SetVertexDeclarationProvider(const VertexDeclarationProvider* provider)
{
    s_DeclarationProvider.store(provider, std::memory_order_release);
}

const VertexDeclarationProvider* GetVertexDeclarationProvider()
{
    return s_DeclarationProvider.load(std::memory_order_acquire);
}

uint32_t GetVertexDeclarationDefaultChannelMask()
{
    const VertexDeclarationProvider* provider = s_DeclarationProvider.load(std::memory_order_acquire);
    return provider != nullptr && provider->getDefaultChannelMask != nullptr ? provider->getDefaultChannelMask() : 0;
}

// ---------------------------------------------------------------------------------------------
// VertexFormat

VertexFormat::VertexFormat(const VertexChannelLayout& layout, uint32_t id, bool onBackendDevice)
    : m_ID(id), m_Channels(ChannelMaskOfLayout(layout)), m_Layout(layout), m_Table(nullptr), m_DeclarationCount(0),
      m_OnBackendDevice(onBackendDevice ? 1 : 0)
{
}

// The table is freed immediately rather than deferred, so no thread may still be looking up a
// declaration in this format.
VertexFormat::~VertexFormat()
{
    Mutex::AutoLock lock(m_Mutex);
    FreeDeclarationTable(m_Table.exchange(nullptr));
}

VertexChannelLayout VertexFormat::GetLayoutForChannels(uint32_t channelMask) const
{
    VertexChannelLayout result = m_Layout;
    // The channels that remain keep their stream and offset: the result describes the same vertex
    // data, not a repacked one.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((channelMask & (1u << i)) == 0)
            result.channels[i] = ChannelInfo{0, 0, 0, 0};
    return result;
}

uint32_t VertexFormat::GetStreamCount() const
{
    return StreamCountOfLayout(m_Layout);
}

// Takes no lock: a table replaced meanwhile stays readable until the deferred flush.
uint32_t VertexFormat::GetDeclarationGeneration() const
{
    const VertexDeclarationTable* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->generation.load(std::memory_order_acquire) : 0;
}

uint32_t VertexFormat::GetDeclarationBucketCount() const
{
    const VertexDeclarationTable* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->bucketCount : 0;
}

// Tries a lock-free probe first, then repeats it under the mutex, and only then asks the device. A
// null return is a valid answer and is cached like any other.
VertexDeclaration* VertexFormat::LookUpDeclaration(uint32_t channelMask, const VertexFormat* second, uint8_t flags)
{
    // Channels neither present nor defaulted cannot change the declaration; texcoords stay in
    // the key because a missing one reads a lower texcoord's data.
    channelMask &= m_Channels | GetVertexDeclarationDefaultChannelMask() | kShaderChannelTexCoordsMask;
    // The low word holds the mask with the flags from bit 24 up, the high word the second format's
    // id. Mask 0x0B with flags 1 and second id 7 gives low 0x0100000B and high 7.
    const uint64_t key = MakeVertexDeclarationKey(channelMask, second != nullptr ? second->GetID() : 0, flags);
    const uint32_t keyLow = uint32_t(key);
    const uint32_t keyHigh = uint32_t(key >> 32);

    ProbeResult probe = Probe(m_Table.load(std::memory_order_acquire), keyLow, keyHigh);
    if (probe.found != nullptr)
    {
        VertexDeclaration* declaration = probe.found->declaration.load(std::memory_order_acquire);
        if (declaration != kPendingDeclaration)
            return declaration;
    }

    Mutex::AutoLock lock(m_Mutex);
    VertexDeclarationTable* table = m_Table.load(std::memory_order_relaxed);
    // Another thread may have inserted the key or replaced the table between the first probe and
    // the lock, so the earlier result cannot be reused.
    probe = Probe(table, keyLow, keyHigh);
    if (probe.found != nullptr)
    {
        // Still pending here only when the device asks for this key while making it: no declaration yet.
        VertexDeclaration* declaration = probe.found->declaration.load(std::memory_order_acquire);
        return declaration != kPendingDeclaration ? declaration : nullptr;
    }

    // Keeps the table at most half full, which keeps probes short and leaves empty buckets to end
    // them. With 32 buckets the 16th key still fits, since 16 * 2 <= 32; the 17th does not.
    if (table != nullptr && probe.free != nullptr && (table->elementCount + 1) * 2 <= table->bucketCount)
    {
        // The key becomes visible as pending before the device call, so another thread that finds
        // it goes on to the mutex and waits for this answer instead of requesting its own.
        FillBucket(*probe.free, keyLow, keyHigh, kPendingDeclaration);
        ++table->elementCount;
        ++m_DeclarationCount;
        VertexDeclaration* declaration = CreateDeclaration(channelMask, second, flags);
        probe.free->declaration.store(declaration, std::memory_order_release);
        return declaration;
    }

    // First insertion, or the table is half full: a copy of the new size takes every live entry.
    VertexDeclaration* declaration = CreateDeclaration(channelMask, second, flags);
    // The 17th key of a 32-bucket table moves all entries to one with 64 buckets.
    const uint32_t newCount = table == nullptr ? kMinimumBucketCount : table->bucketCount * 2;
    VertexDeclarationTable* grown = NewDeclarationTable(newCount);
    if (grown == nullptr)
    {
        // Out of memory (reported): the answer is right, only not cached.
        if (table != nullptr)
            table->generation.store(NextDeclarationGeneration(), std::memory_order_release);
        // The old table, if any, still serves its keys, while this key misses again and repeats
        // the device call and the allocation attempt at its next look-up.
        return declaration;
    }
    if (table != nullptr)
    {
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            const VertexDeclarationBucket& bucket = table->buckets[i];
            const uint32_t low = bucket.keyLow.load(std::memory_order_relaxed);
            const uint32_t high = bucket.keyHigh.load(std::memory_order_relaxed);
            if ((low == kEmptyKeyWord && high == kEmptyKeyWord) || (low == kDeletedKeyWord && high == kDeletedKeyWord))
                continue;
            // Bucket positions depend on the table size, so each key is probed afresh. The new
            // table has twice the buckets, so an empty one is always found and slot.free is not
            // null.
            ProbeResult slot = Probe(grown, low, high);
            FillBucket(*slot.free, low, high, bucket.declaration.load(std::memory_order_relaxed));
            ++grown->elementCount;
        }
    }
    ProbeResult slot = Probe(grown, keyLow, keyHigh);
    FillBucket(*slot.free, keyLow, keyHigh, declaration);
    ++grown->elementCount;
    m_DeclarationCount = grown->elementCount;
    // The release store makes the filled buckets visible to readers that load the pointer with
    // acquire. It comes before the old table is scheduled for destruction, so that no new reader
    // can pick up a retired table.
    m_Table.store(grown, std::memory_order_release);
    if (table != nullptr)
        ScheduleDeferredDestruction(table, false);
    return declaration;
}

// Walks the channels upwards and gives each requested one the first source that applies: the
// second format, this format, a lower texcoord, then a default stream. A channel with no source
// stays absent, with dimension 0.
VertexChannelLayout VertexFormat::BuildDeclarationLayout(uint32_t channelMask, const VertexFormat* second, uint8_t flags) const
{
    VertexChannelLayout result = {};
    const uint32_t ownStreams = GetStreamCount();
    uint32_t nextStream = ownStreams;
    VertexChannelLayout secondLayout = {};
    if (second != nullptr)
    {
        secondLayout = second->GetLayout();
        // The second format's streams are bound after this one's. With one own stream and two in
        // the second format, its streams 0 and 1 become 1 and 2, and the first default stream is
        // 3.
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (secondLayout.channels[i].dimension != 0)
                secondLayout.channels[i].stream = uint8_t(secondLayout.channels[i].stream + ownStreams);
        nextStream = ownStreams + second->GetStreamCount();
    }
    const uint32_t defaults = GetVertexDeclarationDefaultChannelMask();
    int colorStream = -1;     // kind 0: four Color x 4 values per vertex
    int normalTangentStream = -1; // kind 1: Float x 3 normal, Float x 4 tangent
    ChannelInfo latestTexCoord = {0, 0, 0, 0};

    for (int i = 0; i < kShaderChannelCount && (channelMask >> i) != 0; ++i)
    {
        const uint32_t bit = 1u << i;
        const bool requested = (channelMask & bit) != 0;
        ChannelInfo candidate = m_Layout.channels[i];
        // When both formats hold the channel, the second one wins.
        if (second != nullptr && secondLayout.channels[i].dimension != 0)
            candidate = secondLayout.channels[i];

        if (i >= kShaderChannelTexCoord0 && i <= kShaderChannelTexCoord3)
        {
            if (candidate.dimension != 0)
            {
                // Remembered even when this texcoord was not requested, because a higher one that
                // is missing may still read it.
                latestTexCoord = candidate;
                if (requested)
                    result.channels[i] = candidate;
                continue;
            }
            // A missing texcoord repeats the nearest lower one present: with only texcoord0 in the
            // data, a requested texcoord2 gets texcoord0's stream, offset and format.
            if (requested && latestTexCoord.dimension != 0)
            {
                result.channels[i] = latestTexCoord;
                continue;
            }
        }
        else if (candidate.dimension != 0)
        {
            if (requested)
                result.channels[i] = candidate;
            continue;
        }
        // Without a default from the device the channel is left out of the layout.
        if (!requested || (defaults & bit) == 0)
            continue;

        if (flags != 0 && (i == kShaderChannelNormal || i == kShaderChannelTangent))
        {
            // The stream number is taken by the first channel that needs it, so an unused default
            // stream takes no slot. Normal fills bytes 0 to 11 and tangent bytes 12 to 27.
            if (normalTangentStream < 0)
                normalTangentStream = int(nextStream++);
            result.channels[i] = i == kShaderChannelNormal
                ? ChannelInfo{uint8_t(normalTangentStream), 0, kVertexFormatFloat, 3}
                : ChannelInfo{uint8_t(normalTangentStream), 12, kVertexFormatFloat, 4};
            continue;
        }
        if (colorStream < 0)
            colorStream = int(nextStream++);
        // The shared stream holds 4 bytes per value: normal at 0, tangent at 4, colour at 8. Every
        // other channel reads offset 12, so several missing texcoords share one value.
        uint8_t offset = 12;
        if (i == kShaderChannelNormal)
            offset = 0;
        else if (i == kShaderChannelTangent)
            offset = 4;
        else if (i == kShaderChannelColor)
            offset = 8;
        result.channels[i] = ChannelInfo{uint8_t(colorStream), offset, kVertexFormatColor, 4};
    }
    return result;
}

// Asks the device on every call and caches nothing; LookUpDeclaration stores the result. Null
// means no provider or a refusal by the device.
VertexDeclaration* VertexFormat::CreateDeclaration(uint32_t channelMask, const VertexFormat* second, uint8_t flags)
{
    const VertexChannelLayout layout = BuildDeclarationLayout(channelMask, second, flags);
    const VertexDeclarationProvider* provider = s_DeclarationProvider.load(std::memory_order_acquire);
    if (provider == nullptr || provider->getVertexDeclaration == nullptr)
        return nullptr;
    return provider->getVertexDeclaration(layout, m_OnBackendDevice != 0);
}

// Until the next insertion the generation reads 0; that insertion then starts a new table of 32
// buckets under a new number.
void VertexFormat::ClearDeclarations()
{
    Mutex::AutoLock lock(m_Mutex);
    // Readers may still be probing the old table: it goes the way of a replaced one.
    VertexDeclarationTable* table = m_Table.exchange(nullptr, std::memory_order_acq_rel);
    m_DeclarationCount = 0;
    if (table != nullptr)
        ScheduleDeferredDestruction(table, false);
}

// ---------------------------------------------------------------------------------------------
// VertexFormatRegistry

namespace
{
// Lets the map's nodes come from the engine's geometry memory. The allocator has no state, so
// instances compare equal and one may free what another allocated.
template<typename T>
struct GeometryNodeAllocator
{
    using value_type = T;
    // Must be spelled out, since the converting constructor below suppresses the implicit one; the
    // map needs that constructor to rebind the allocator to its node type.
    GeometryNodeAllocator() = default;
    template<typename U>
    GeometryNodeAllocator(const GeometryNodeAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemGeometry, sizeof(T) * count, alignof(T) > 16 ? alignof(T) : 16)); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(kMemGeometry, pointer); }
    template<typename U>
    bool operator==(const GeometryNodeAllocator<U>&) const
    {
        return true;
    }
};

StaticSingletonRecord s_VertexFormatRegistryRecord = {nullptr, kMemGeometry, 16, "Managers", "MeshVertexFormatManager"};
// Initialising this constant is what performs the registration, during static initialisation.
const uint64_t s_VertexFormatRegistryRegistration = RegisterStaticSingleton<VertexFormatRegistry>(s_VertexFormatRegistryRecord, 0);
}

struct VertexFormatRegistry::FormatMap
{
    std::map<VertexChannelLayout, VertexFormat*, std::less<VertexChannelLayout>,
        GeometryNodeAllocator<std::pair<const VertexChannelLayout, VertexFormat*>>>
        formats;
};

VertexFormatRegistry* GetVertexFormatRegistry()
{
    return static_cast<VertexFormatRegistry*>(s_VertexFormatRegistryRecord.instance);
}

// If the map cannot be allocated the registry still exists, and its methods then return null, 0 or
// do nothing.
VertexFormatRegistry::VertexFormatRegistry() : m_Formats(KAVRI_NEW(FormatMap, kMemGeometry)()), m_LastID(0)
{
}

VertexFormatRegistry::~VertexFormatRegistry()
{
    if (m_Formats == nullptr)
        return;
    // The map holds plain pointers, so the formats must be deleted before it. Each goes back to
    // the memory label it was allocated under.
    for (auto& entry : m_Formats->formats)
        KAVRI_DELETE(entry.second, kMemGfxDevice);
    KAVRI_DELETE(m_Formats, kMemGeometry);
}

// Takes no lock, so callers must not run it concurrently with itself or with a walk over the
// formats. Returned pointers stay valid as the map grows, because each format is its own
// allocation.
VertexFormat* VertexFormatRegistry::FindOrCreateFormat(const VertexChannelLayout& layout)
{
    if (m_Formats == nullptr)
        return nullptr;
    auto found = m_Formats->formats.find(layout);
    if (found != m_Formats->formats.end())
        return found->second;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VertexFormat), 16);
    if (memory == nullptr)
        return nullptr;
    // The id is incremented first, so registered formats start at 1 and cannot be confused with
    // the 0 that stands for no second format in a key. A failed allocation uses up no id.
    VertexFormat* format = new (memory) VertexFormat(layout, ++m_LastID, false);
    m_Formats->formats.emplace(layout, format);
    return format;
}

// Equal masks produce equal layouts and therefore the same shared format.
VertexFormat* VertexFormatRegistry::GetDefaultFormat(uint32_t channelMask)
{
    VertexChannelLayout layout = {};
    BuildPackedVertexLayout(channelMask, kDefaultVertexChannelFormats, layout);
    return FindOrCreateFormat(layout);
}

// Formats, ids and pointers held elsewhere stay valid; only the cached declarations go.
void VertexFormatRegistry::ClearAllDeclarations()
{
    if (m_Formats == nullptr)
        return;
    for (auto& entry : m_Formats->formats)
        entry.second->ClearDeclarations();
}

size_t VertexFormatRegistry::GetFormatCount() const
{
    return m_Formats != nullptr ? m_Formats->formats.size() : 0;
}

// ---------------------------------------------------------------------------------------------
// StaticVertexFormat

namespace
{
// Filled by static initialisers before main: constant-initialised, so its order among them
// does not matter.
StaticVertexFormat* s_StaticFormats[StaticVertexFormat::kMaxHandles] = {};
int s_StaticFormatCount = 0;
}

// Keeps the handle's address, so the handle must live as long as the table.
void StaticVertexFormat::Register(StaticVertexFormat& handle, uint32_t channelMask)
{
    handle.channelMask = channelMask;
    handle.format = nullptr;
    // The table is fixed: a 25th handle stays unresolved (its owner sees a null format).
    if (s_StaticFormatCount >= kMaxHandles)
        return;
    s_StaticFormats[s_StaticFormatCount++] = &handle;
}

// Does nothing before the registry exists. Calling it again is harmless, as the registry returns
// the same formats for the same masks.
void StaticVertexFormat::InitializeAll()
{
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    if (registry == nullptr)
        return;
    for (int i = 0; i < s_StaticFormatCount; ++i)
        s_StaticFormats[i]->format = registry->GetDefaultFormat(s_StaticFormats[i]->channelMask);
}

// Only forgets the pointers, since the registry owns the formats; a handle left set past the
// registry's destruction would dangle.
void StaticVertexFormat::ClearAll()
{
    for (int i = 0; i < s_StaticFormatCount; ++i)
        s_StaticFormats[i]->format = nullptr;
}

int StaticVertexFormat::GetRegisteredCount()
{
    return s_StaticFormatCount;
}

StaticVertexFormat* StaticVertexFormat::GetRegistered(int index)
{
    return index >= 0 && index < s_StaticFormatCount ? s_StaticFormats[index] : nullptr;
}

uint32_t GetChannelsNeedingDefaults(uint32_t requiredChannels, uint32_t availableChannels)
{
    const uint32_t missing = requiredChannels & ~availableChannels;
    uint32_t result = missing & ((1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent));
    // A missing texcoord1 needs no default while texcoord0 is available, since it reads that data.
    // If texcoord0 is absent, one default at texcoord0 stands for all the missing ones.
    if ((missing & kShaderChannelTexCoordsMask) != 0 && (availableChannels & (1u << kShaderChannelTexCoord0)) == 0)
        result |= 1u << kShaderChannelTexCoord0;
    return result;
}

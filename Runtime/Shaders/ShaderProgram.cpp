/*
 * Picks one compiled variant of a program stage for a requested keyword set and remembers the
 * answer. FindSubProgram looks in VariantLookupCache, and on a miss scores the variants with
 * FindBestMatch, has the winner's GPU program made and caches the result, null included. A winner
 * the device cannot run is recorded as unsupported instead of cached, so that the caller can
 * choose again. In that path m_CacheLock guards the cache and m_ListLock the unsupported list.
 * m_Variants and m_VariantKeywords stay parallel, index for index, and methods that change them
 * call VariantSelectionMemo::InvalidateAll first.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/VariantSelectionMemo.h"
#include "Runtime/Utilities/Hash32.h"

#include <climits>

#if defined(__i386__)
static_assert(sizeof(ShaderKeywordSet) + 4 + sizeof(void*) == 40, "a cache bucket is 40 bytes on the 32-bit build");
#endif

namespace
{
    bool SameKeywords(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
            if (a.words[i] != b.words[i])
                return false;
        return true;
    }

    bool Contains(const dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& keywords)
    {
        for (const ShaderKeywordSet& entry : list)
            if (SameKeywords(entry, keywords))
                return true;
        return false;
    }

    // The set with all 256 bits on is reserved to mark a free bucket. The set without keywords
    // cannot play that part, since it is an ordinary request.
    ShaderKeywordSet EmptyKey()
    {
        ShaderKeywordSet key;
        for (uint32_t& word : key.words)
            word = 0xFFFFFFFFu;
        return key;
    }

    const ShaderKeywordSet kEmptyKey = EmptyKey();
    // Must stay below kEmptyKey: objects in one source file are initialized in the order of their
    // definitions, and this one reads the key.
    const uint32_t kEmptyHash = HashShaderKeywordSet(kEmptyKey);
}

uint32_t HashShaderKeywordSet(const ShaderKeywordSet& keywords)
{
    return ComputeHash32(keywords.words, sizeof(keywords.words));
}

// ---- VariantLookupCache ----

VariantLookupCache::VariantLookupCache()
{
    Allocate(kMinimumBuckets);
}

VariantLookupCache::~VariantLookupCache()
{
    KAVRI_FREE(kMemSTL, m_Buckets);
}

// Replaces m_Buckets without freeing it, so the caller frees the old array, before the call as in
// Reset or after it as in Insert. The count must be a power of two because the probes use count -
// 1 as a mask. The threshold is half the buckets, 16 of 32, which keeps free buckets around to end
// a probe.
void VariantLookupCache::Allocate(uint32_t bucketCount)
{
    m_Buckets = static_cast<Bucket*>(KavriMallocAligned(sizeof(Bucket) * bucketCount, kMemSTL, 16, __FILE__, __LINE__));
    for (uint32_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, kEmptyHash, nullptr};
    m_BucketCount = bucketCount;
    m_ElementCount = 0;
    m_Threshold = bucketCount / 2;
}

void VariantLookupCache::Reset()
{
    VariantSelectionMemo::InvalidateAll();
    KAVRI_FREE(kMemSTL, m_Buckets);
    Allocate(kMinimumBuckets);
}

// The growing step visits offsets 0, 1, 3, 6 and so on from the home bucket, which in a
// power-of-two table reaches every bucket once within m_BucketCount steps. A free bucket ends the
// search early, because InsertNew would have put the key there. outValue is left untouched on a
// miss.
bool VariantLookupCache::Find(const ShaderKeywordSet& key, uint32_t hash, SubProgram*& outValue) const
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = hash & mask;
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        if (SameKeywords(bucket.key, key))
        {
            outValue = bucket.value;
            return true;
        }
        if (SameKeywords(bucket.key, kEmptyKey))
            return false;
        index = (index + step) & mask;
    }
    return false;
}

// Follows the same probe sequence as Find and takes the first free bucket. It neither looks for
// the key nor checks for room, so Insert has to rule out duplicates and keep the table at most
// half full.
void VariantLookupCache::InsertNew(Bucket* buckets, uint32_t bucketCount, const Bucket& entry)
{
    const uint32_t mask = bucketCount - 1;
    uint32_t index = entry.hash & mask;
    for (uint32_t step = 1; !SameKeywords(buckets[index].key, kEmptyKey); ++step)
        index = (index + step) & mask;
    buckets[index] = entry;
}

void VariantLookupCache::Insert(const ShaderKeywordSet& key, uint32_t hash, SubProgram* value)
{
    SubProgram* existing;
    // Two threads can miss the same key and both arrive here, one after the other; the later one
    // finds the entry and leaves it.
    if (Find(key, hash, existing))
        return;
    if (m_ElementCount + 1 > m_Threshold)
    {
        uint32_t bucketCount = kMinimumBuckets;
        // Sizes the table from the minimum up. For the 17th entry 34 >= 32 doubles 32 to 64, and
        // 34 < 64 stops there.
        while ((m_ElementCount + 1) * 2 >= bucketCount)
            bucketCount *= 2;
        Bucket* old = m_Buckets;
        const uint32_t oldCount = m_BucketCount;
        // Saved because Allocate sets the count to zero and InsertNew does not count; it is put
        // back once the old entries have moved.
        const uint32_t elements = m_ElementCount;
        Allocate(bucketCount);
        for (uint32_t i = 0; i < oldCount; ++i)
            if (!SameKeywords(old[i].key, kEmptyKey))
                InsertNew(m_Buckets, m_BucketCount, old[i]);
        m_ElementCount = elements;
        KAVRI_FREE(kMemSTL, old);
    }
    InsertNew(m_Buckets, m_BucketCount, Bucket{key, hash, value});
    ++m_ElementCount;
}

// ---- ShaderProgram ----

ShaderProgram::ShaderProgram(MemLabel label, int32_t expectedVariants, int32_t stage)
    : m_Label(label)
    , m_Variants(kMemDynamicArray)
    , m_VariantKeywords(kMemDynamicArray)
    , m_UnsupportedKeywords(kMemDynamicArray)
    , m_Stage(stage)
{
    // A negative count cast to size_t would ask for an enormous reservation.
    if (expectedVariants > 0)
    {
        m_Variants.reserve(size_t(expectedVariants));
        m_VariantKeywords.reserve(size_t(expectedVariants));
    }
}

void ShaderProgram::SetGpuProgramID(int32_t id)
{
    VariantSelectionMemo::InvalidateAll();
    m_GpuProgramID = id;
}

ShaderProgram::~ShaderProgram()
{
    VariantSelectionMemo::InvalidateAll();
    const ShaderProgramDeviceProvider& device = GetShaderProgramDeviceProvider();
    for (SubProgram* variant : m_Variants)
        if (variant != nullptr)
            device.destroySubProgram(variant);
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other owners' earlier writes visible before the object
    // is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, m_Label);
}

// A requested keyword the candidate has earns 1, and one it has without being asked costs 16. For
// a request of {A, B}, {A} scores 1, {} scores 0 and {A, B, C} scores 2 - 16 = -14, so {A} wins.
// The strict comparison keeps the earliest candidate on a tie. A penalized candidate can still win
// when nothing better exists.
int32_t ShaderProgram::FindBestMatch(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& candidates,
    const dynamic_array<ShaderKeywordSet>& unsupported)
{
    int32_t best = -1;
    int32_t bestScore = INT_MIN;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const ShaderKeywordSet& candidate = candidates[i];
        if (Contains(unsupported, candidate))
            continue;
        int32_t matched = 0, extra = 0;
        for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        {
            matched += __builtin_popcount(requested.words[w] & candidate.words[w]);
            extra += __builtin_popcount(candidate.words[w] & ~requested.words[w]);
        }
        const int32_t score = matched - 16 * extra;
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

void ShaderProgram::AddSubProgram(SubProgram* variant)
{
    VariantSelectionMemo::InvalidateAll();
    m_Filled = true;
    GpuProgram* program = variant->GetGpuProgram();
    const ShaderProgramDeviceProvider& device = GetShaderProgramDeviceProvider();
    // A variant whose program has not been made yet passes this test; FindSubProgram judges it
    // after EnsureGpuProgram.
    if (program != nullptr && !program->IsSupported() && !device.isNullDevice())
    {
        {
            ReadWriteLock::AutoWriteLock lock(m_ListLock);
            m_UnsupportedKeywords.push_back(variant->GetKeywords());
        }
        KAVRI_DELETE(variant, kSubProgramLabel);
        return;
    }
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->GetKeywords());
}

SubProgram* ShaderProgram::FindSubProgram(Shader*, ShaderPass*, const ShaderKeywordSet& keywords, int32_t,
    ShaderKeywordSet* outRejected, int32_t* status)
{
    *status = 0;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    // No native rendering plugins ask for keywords in this player, so a cached answer always holds.
    const uint32_t hash = HashShaderKeywordSet(keywords);
    {
        ReadWriteLock::AutoReadLock lock(m_CacheLock);
        SubProgram* cached;
        // A hit may carry null, meaning that an earlier search found no variant, so the return
        // value of Find decides and not the pointer.
        if (m_LookupCache.GetElementCount() != 0 && m_LookupCache.Find(keywords, hash, cached))
            return cached;
    }
    SubProgram* result = nullptr;
    {
        // The lock ends with this block because AddUnsupportedKeywords below takes the same lock
        // for writing.
        ReadWriteLock::AutoReadLock lock(m_ListLock);
        const int32_t index = FindBestMatch(keywords, m_VariantKeywords, m_UnsupportedKeywords);
        if (index >= 0)
            result = m_Variants[size_t(index)];
    }
    if (result != nullptr)
    {
        result->EnsureGpuProgram();
        GpuProgram* program = result->GetGpuProgram();
        if ((program == nullptr || !program->IsSupported()) && !GetShaderProgramDeviceProvider().isNullDevice())
        {
            AddUnsupportedKeywords(keywords);
            if (outRejected != nullptr)
            {
                // FindBestMatch compares the list with the variants' own sets, so this entry is
                // what excludes the variant next time. The requested set recorded above does so
                // only if it equals the variant's set.
                AddUnsupportedKeywords(result->GetKeywords());
                *outRejected = result->GetKeywords();
            }
            *status = 2;
            return result;
        }
    }
    ReadWriteLock::AutoWriteLock lock(m_CacheLock);
    m_LookupCache.Insert(keywords, hash, result);
    return result;
}

void ShaderProgram::AddUnsupportedKeywords(const ShaderKeywordSet& keywords)
{
    ReadWriteLock::AutoWriteLock lock(m_ListLock);
    if (!Contains(m_UnsupportedKeywords, keywords))
        m_UnsupportedKeywords.push_back(keywords);
}

dynamic_array<ShaderKeywordSet> ShaderProgram::CopyUnsupportedKeywords()
{
    // The returned copy is built before the lock is released at the end of the scope.
    ReadWriteLock::AutoReadLock lock(m_ListLock);
    return m_UnsupportedKeywords;
}

bool ShaderProgram::HasVariantWithKeywords(const dynamic_array<ShaderKeywordSet>& list)
{
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
        if (Contains(list, keywords))
            return true;
    return false;
}

void ShaderProgram::RemoveVariantsWithKeywords(const dynamic_array<ShaderKeywordSet>& list)
{
    VariantSelectionMemo::InvalidateAll();
    // The cache holds plain pointers to variants, so it is emptied before any of them is
    // destroyed.
    m_LookupCache.Reset();
    const ShaderProgramDeviceProvider& device = GetShaderProgramDeviceProvider();
    for (const ShaderKeywordSet& keywords : list)
    {
        size_t i = 0;
        while (i < m_Variants.size())
        {
            if (!SameKeywords(m_VariantKeywords[i], keywords))
            {
                ++i;
                continue;
            }
            device.destroySubProgram(m_Variants[i]);
            const size_t last = m_Variants.size() - 1;
            // The last variant fills the gap in both arrays, and i stays put because the moved
            // variant has not been compared yet. Removal therefore changes the order, which
            // decides ties in FindBestMatch.
            m_Variants[i] = m_Variants[last];
            m_VariantKeywords[i] = m_VariantKeywords[last];
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

// The flag is not kept up to date by adding or removing variants, so this has to run after such
// changes. The mask 0xE0 is bits 5, 6 and 7 of the first word.
void ShaderProgram::UpdateShadowKeywordFlag()
{
    // "SHADOWS_DEPTH", "SHADOWS_SCREEN" and "SHADOWS_CUBE" are built-in keywords 5, 6 and 7.
    m_HasShadowKeywords = false;
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
        if ((keywords.words[0] & 0xE0u) != 0)
        {
            m_HasShadowKeywords = true;
            return;
        }
}

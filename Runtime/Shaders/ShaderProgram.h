// ShaderProgram: the compiled variants of one program stage of a pass, and how a keyword set
// turns into one of them: an exact-key lookup cache in front of the best-match search, the
// keyword sets known not to work on the device, and the removal of unusable variants.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

class Shader;
class ShaderPass;
class ShaderPropertyNameSet;
class SubProgram;

// Open addressing over keyword sets with triangular probing; a null value is a cached answer.
// Never shrinks until Reset (32 buckets again).
class VariantLookupCache
{
public:
    static constexpr uint32_t kMinimumBuckets = 32;

    VariantLookupCache();
    ~VariantLookupCache();
    VariantLookupCache(const VariantLookupCache&) = delete;
    VariantLookupCache& operator=(const VariantLookupCache&) = delete;

    // True with the cached value when the key is present.
    bool Find(const ShaderKeywordSet& key, uint32_t hash, SubProgram*& outValue) const;
    // Keeps an existing entry of the key; grows first when one more would pass the threshold.
    void Insert(const ShaderKeywordSet& key, uint32_t hash, SubProgram* value);
    void Reset();
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetElementCount() const { return m_ElementCount; }

private:
    struct Bucket
    {
        ShaderKeywordSet key;
        uint32_t hash;
        SubProgram* value;
    };
#if KAVRI_I386_LAYOUT
    static_assert(sizeof(Bucket) == 40, "a bucket is the 32-byte keyword set, its hash and the value pointer");
#endif
    void Allocate(uint32_t bucketCount);
    void InsertNew(Bucket* buckets, uint32_t bucketCount, const Bucket& entry);

    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_ElementCount = 0;
    uint32_t m_Threshold = 0;
};

struct SerializedSubProgram;

class ShaderProgram
{
public:
    // One reference, possibly without variants; the first variant gets its GPU program at once.
    // Defined with the shader asset (Asset/SubProgramCreation.cpp).
    static ShaderProgram* CreateFromSerialized(int32_t stage, const dynamic_array<SerializedSubProgram>& records, int32_t gpuProgramID,
        ShaderPropertyNameSet* passNames, Shader* shader);

    ShaderProgram(MemLabel label, int32_t expectedVariants, int32_t stage);
    // Every variant goes to the device for destruction.
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the program (label of its creation).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Takes the variant, unless its GPU program exists and reports itself unsupported (not on the
    // null device): then its keyword set is recorded as unusable and the variant destroyed.
    void AddSubProgram(SubProgram* variant);
    // The best variant for the keyword set (null when none). status 2: the chosen variant proved
    // unusable; its keyword set was recorded (with outRejected, the variant's own set too) and the
    // caller should choose again. shader, pass and stageMask are not used by the lookup.
    SubProgram* FindSubProgram(Shader* shader, ShaderPass* pass, const ShaderKeywordSet& keywords, int32_t stageMask,
        ShaderKeywordSet* outRejected, int32_t* status);
    void AddUnsupportedKeywords(const ShaderKeywordSet& keywords);
    bool HasVariantWithKeywords(const dynamic_array<ShaderKeywordSet>& list);
    // Not safe while lookups run: the caller refuses it in jobified rendering.
    void RemoveVariantsWithKeywords(const dynamic_array<ShaderKeywordSet>& list);
    bool HasUsableVariants() const { return m_Filled && !m_Variants.empty(); }
    void UpdateShadowKeywordFlag();

    int32_t GetVariantCount() const { return int32_t(m_Variants.size()); }
    SubProgram* GetVariant(int32_t index) const { return m_Variants[size_t(index)]; }
    dynamic_array<ShaderKeywordSet> CopyUnsupportedKeywords();
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id);
    int32_t GetStage() const { return m_Stage; }
    bool HasShadowKeywords() const { return m_HasShadowKeywords; }
    const VariantLookupCache& GetLookupCache() const { return m_LookupCache; }

    // Index of the best variant for the requested set, skipping unusable sets; -1 when none.
    static int32_t FindBestMatch(const ShaderKeywordSet& requested, const dynamic_array<ShaderKeywordSet>& candidates,
        const dynamic_array<ShaderKeywordSet>& unsupported);

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<SubProgram*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    VariantLookupCache m_LookupCache;
    ReadWriteLock m_CacheLock;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywords;
    ReadWriteLock m_ListLock;
    int32_t m_GpuProgramID = -1;
    int32_t m_Stage;
    bool m_Filled = false;
    bool m_HasShadowKeywords = false;
};

// The 32-bit hash of a keyword set's 32 bytes.
uint32_t HashShaderKeywordSet(const ShaderKeywordSet& keywords);

// MaterialStateBlock: a material's runtime state (sheet, keyword mask, derived hashes, tag
// overrides, disabled passes), reference counted and shared copy-on-write with renderers and the
// render thread. A block with more than one reference is never changed.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Materials/PassStateCache.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <atomic>
#include <cstdint>

class Shader;
class ShaderPass;
struct GrabPassSource;
struct PassPrograms;
struct RenderStateOverride;
struct ShaderPassContext;

class MaterialStateBlock
{
public:
    enum : uint8_t
    {
        kSheetBuilt = 1 << 0,
        kInstancingVariants = 1 << 1,
        kDerivedStateStale = 1 << 2,
    };
    struct TagOverride
    {
        int32_t tag;
        int32_t value;
    };

    // Reference count 1, empty sheet, cleared mask, hashes and flags.
    static MaterialStateBlock* Create(MemLabel label);
    // A copy with reference count 1 and an empty pass state cache.
    static MaterialStateBlock* CreateCopy(const MaterialStateBlock& source);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Takes count references at once (count >= 1), as count AddRef calls would.
    void AddRef(int32_t count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    // Destroys and frees the block when this was the last reference.
    void Release();
    // Gives back count references at once (count >= 1), as count Release calls would.
    void Release(int32_t count);
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Drops every recording of the pass state cache; the arrays keep their capacity.
    void InvalidatePassCache();
    // The same, without the call while nothing is recorded (every property write asks it).
    void InvalidatePassCacheIfRecorded()
    {
        if (!m_CachedPasses.empty() || !m_PassCacheRecords.empty())
            InvalidatePassCache();
    }
    // The cache record of the pass, appended (all entries free) when the pass has none.
    PassStateCacheRecord* GetPassCacheRecord(ShaderPass* pass);
    // Passes with a cache record, in the order they were first applied since the last invalidation.
    size_t GetPassCacheSize() const { return m_CachedPasses.size(); }
    // For holders of a block rather than a material: the block's keywords ORed into the context's
    // for the application, then restored.
    int32_t ApplyPass(ShaderPassContext* state, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache,
        const GrabPassSource* grabArgument, PassPrograms* out, const RenderStateOverride* extraArgument);

    bool HasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    // Sorted by tag id; the entry of a tag or null.
    const TagOverride* FindTagOverride(int32_t tag) const;

    MemLabel label;
    Shader* shader = nullptr;
    PropertySheet sheet;
    ShaderKeywordSet keywords;
    uint32_t variantHash = 0;
    uint32_t renderStateHash = 0;
    uint8_t flags = 0;
    int32_t ownerID = 0;
    dynamic_array<int32_t> disabledPasses;
    dynamic_array<TagOverride> tagOverrides;

private:
    MaterialStateBlock(MemLabel memoryLabel);
    MaterialStateBlock(const MaterialStateBlock& source);
    virtual ~MaterialStateBlock();
    MaterialStateBlock& operator=(const MaterialStateBlock&) = delete;

    std::atomic<int32_t> m_RefCount{1};
    // The pass state cache: m_PassCacheRecords[i] belongs to m_CachedPasses[i] (not owned).
    dynamic_array<ShaderPass*> m_CachedPasses{kMemDynamicArray};
    dynamic_array<PassStateCacheRecord> m_PassCacheRecords{kMemDynamicArray};
};

// Applies one pass for a block. The state's keywords already hold the material's. Through the
// cache when allowed, no extra argument is given and the threading mode is not a job mode: a
// recording of the same keywords is replayed with the state's global values, otherwise the pass
// is applied and, on a device that records, its recording kept.
int32_t ApplyPassWithCache(MaterialStateBlock& block, ShaderPassContext* state, Shader* shader, ShaderPass* pass, int32_t passIndex,
    bool allowCache, const GrabPassSource* grabArgument, PassPrograms* out, const RenderStateOverride* extraArgument);

// The material state block: creation, copy-on-write copies and release.
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <new>

MaterialStateBlock::MaterialStateBlock(MemLabel memoryLabel)
    : label(memoryLabel)
    , sheet(memoryLabel)
    , disabledPasses(memoryLabel)
    , tagOverrides(memoryLabel)
{
}

// The pass cache is not copied, so the new block starts without recordings and never shares any
// with the source. Of the flags only the three named ones pass over; the stale mark is among them
// because the hashes are copied as they stand and may be out of date.
MaterialStateBlock::MaterialStateBlock(const MaterialStateBlock& source)
    : label(source.label)
    , shader(source.shader)
    , sheet(source.sheet.GetMemoryLabel(), source.sheet)
    , keywords(source.keywords)
    , variantHash(source.variantHash)
    , renderStateHash(source.renderStateHash)
    , flags(uint8_t(source.flags & (kSheetBuilt | kInstancingVariants | kDerivedStateStale)))
    , ownerID(source.ownerID)
    , disabledPasses(source.label)
    , tagOverrides(source.label)
{
    disabledPasses.assign(source.disabledPasses.begin(), source.disabledPasses.end());
    // Copied in order, which keeps the list sorted for FindTagOverride.
    tagOverrides.assign(source.tagOverrides.begin(), source.tagOverrides.end());
}

MaterialStateBlock::~MaterialStateBlock()
{
    InvalidatePassCache();
}

MaterialStateBlock* MaterialStateBlock::Create(MemLabel label)
{
    // The label parameter serves the block's containers; the block's own memory is always taken
    // under kMemMaterial, and Release frees it under that same label.
    void* memory = KavriMallocAligned(sizeof(MaterialStateBlock), kMemMaterial, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) MaterialStateBlock(label) : nullptr;
}

MaterialStateBlock* MaterialStateBlock::CreateCopy(const MaterialStateBlock& source)
{
    void* memory = KavriMallocAligned(sizeof(MaterialStateBlock), kMemMaterial, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) MaterialStateBlock(source) : nullptr;
}

void MaterialStateBlock::Release() { Release(1); }

void MaterialStateBlock::Release(int32_t count)
{
    // fetch_sub returns the count before the subtraction, so equality means these were the last
    // references: from 3, Release(1) sees 3 and returns, while from 2, Release(2) sees 2 and
    // destroys the block. The acquire-release order makes other threads' earlier writes visible
    // before destruction. A caller must hold the references it gives back and not touch the block
    // afterwards.
    if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    // The block was built by placement new in raw memory, so destructor and free are separate
    // steps.
    this->~MaterialStateBlock();
    KavriFree(this, kMemMaterial);
}

void MaterialStateBlock::InvalidatePassCache()
{
    for (PassStateCacheRecord& record : m_PassCacheRecords)
        record.Clear();
    // Both arrays are emptied together because entry i of one belongs to entry i of the other.
    m_PassCacheRecords.resize_uninitialized(0);
    m_CachedPasses.resize_uninitialized(0);
}

// The pointer returned refers into the record array; a later call that adds a pass may move it,
// and InvalidatePassCache ends its use.
PassStateCacheRecord* MaterialStateBlock::GetPassCacheRecord(ShaderPass* pass)
{
    for (size_t i = 0; i < m_CachedPasses.size(); ++i)
        if (m_CachedPasses[i] == pass)
        {
            PassStateCacheRecord& record = m_PassCacheRecords[i];
            // Recordings of a destroyed pass whose address this one took: never replayed.
            if (record.passSerial != pass->GetSerial())
            {
                record.Clear();
                record.passSerial = pass->GetSerial();
            }
            return &record;
        }
    m_CachedPasses.push_back(pass);
    PassStateCacheRecord record;
    record.Init();
    record.passSerial = pass->GetSerial();
    m_PassCacheRecords.push_back(record);
    return &m_PassCacheRecords.back();
}

const MaterialStateBlock::TagOverride* MaterialStateBlock::FindTagOverride(int32_t tag) const
{
    // Needs tagOverrides sorted by ascending tag. With tags 3, 8 and 12, a search for 9 stops at
    // 12, and the equality test turns that into null.
    auto it = std::lower_bound(tagOverrides.begin(), tagOverrides.end(), tag, [](const TagOverride& entry, int32_t key) { return entry.tag < key; });
    return it != tagOverrides.end() && it->tag == tag ? &*it : nullptr;
}

int32_t MaterialStateBlock::ApplyPass(ShaderPassContext* state, Shader* shader, ShaderPass* pass, int32_t passIndex, bool allowCache,
    const GrabPassSource* grabArgument, PassPrograms* out, const RenderStateOverride* extraArgument)
{
    // The whole set is saved because a union cannot be undone by subtraction. With A and B in the
    // context and B and C in the material, the pass runs with A, B and C; removing the material's
    // keywords afterwards would lose B.
    const ShaderKeywordSet saved = state->keywords;
    state->keywords.Union(keywords);
    const int32_t result = ApplyPassWithCache(*this, state, shader, pass, passIndex, allowCache, grabArgument, out, extraArgument);
    state->keywords = saved;
    return result;
}

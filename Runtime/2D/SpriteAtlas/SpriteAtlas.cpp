// The sprite atlas asset: its stored form, the placement lookup by render-data key and the
// packed sprites by name.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// Stores a sprite atlas and answers two lookups on it: the placement of a sprite by its
// render-data key, and the packed sprites by name. Placements lie in an insertion-ordered array,
// while a hash index maps each key to a position in that array, so the two must be filled and
// cleared together. Names and packed sprites are parallel arrays matched by position. The transfer
// method moves all of this to and from stored form, and the static registration below ties the
// producer to the class record.
Object* ProduceSpriteAtlas(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SpriteAtlas), 16);
    return new (memory) SpriteAtlas(label);
}

const bool s_SpriteAtlasFunctions = SetEngineClassFunctions(kTypeRecordSpriteAtlas, ProduceSpriteAtlas, sizeof(SpriteAtlas));

}

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    // The key is copied field by field into a flat buffer, 16 bytes then 8, so padding in the key
    // type cannot reach the hash and equal keys hash alike.
    uint8_t bytes[24];
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
    Hash128 hash;
    SpookyHash128(bytes, sizeof(bytes), hash);
    return hash.Fold32();
}

void SpriteAtlasRenderDataMap::clear()
{
    m_Entries.clear();
    m_Index.clear();
}

SpriteAtlasData& SpriteAtlasRenderDataMap::operator[](const SpriteRenderDataKey& key)
{
    bool inserted = false;
    auto* slot = m_Index.Insert(key, &inserted);
    if (!inserted)
    {
        // The scratch is reset first, so a reader filling it starts from defaults and not from the
        // previous duplicate.
        m_Scratch = SpriteAtlasData();
        return m_Scratch;
    }
    // The position is taken before the append, so the first key gets 0 and the next 1. Appending
    // first would leave every index one too high.
    slot->value = uint32_t(m_Entries.size());
    Entry& entry = m_Entries.emplace_back();
    entry.key = key;
    return entry.value;
}

const SpriteAtlasData* SpriteAtlasRenderDataMap::Find(const SpriteRenderDataKey& key) const
{
    const auto* slot = m_Index.Find(key);
    return slot != nullptr && slot->value < m_Entries.size() ? &m_Entries[slot->value].value : nullptr;
}

const TypeRecord* SpriteAtlas::GetTypeRecord() { return &kTypeRecordSpriteAtlas; }

SpriteAtlas::SpriteAtlas(MemLabel label)
    : NamedObject(label), m_RenderDataMap(label), m_PackedSprites(kMemDynamicArray), m_PackedSpriteNamesToIndex(kMemDynamicArray), m_Tag(kMemString)
{
}

SpriteAtlas::~SpriteAtlas() = default;

const SpriteAtlasData* SpriteAtlas::FindRenderData(const Sprite& sprite) const
{
    return m_RenderDataMap.Find(sprite.GetRenderDataKey());
}

void SpriteAtlas::GetPackedSpritesByName(dynamic_array<PPtr<Sprite>>& out, const EngineString& name, bool firstOnly) const
{
    // Stored data may hold more names than sprites: neither array is read past.
    const size_t count = std::min(m_PackedSpriteNamesToIndex.size(), m_PackedSprites.size());
    for (size_t i = 0; i < count; ++i)
    {
        const EngineString& packed = m_PackedSpriteNamesToIndex[i];
        // Equal lengths are required before the bytes are compared, so "her" does not match "hero"
        // and memcmp stays inside both strings.
        if (packed.size() != name.size() || std::memcmp(packed.c_str(), name.c_str(), name.size()) != 0)
            continue;
        out.push_back(m_PackedSprites[i]);
        if (firstOnly)
            return;
    }
}

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Remapping only concerns object references, so it visits the packed sprites and the
    // placements and leaves names, tag and variant flag alone.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_PackedSprites, "m_PackedSprites");
        for (auto& entry : m_RenderDataMap)
            entry.value.Transfer(transfer);
        return;
    }
    else
    {
        // The order of these calls and the alignments between them define the stored layout;
        // moving one makes existing data unreadable.
        transfer.Transfer(m_PackedSprites, "m_PackedSprites");
        transfer.Align();
        transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
        transfer.Align();
        transfer.Transfer(m_RenderDataMap, "m_RenderDataMap");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Align();
        transfer.Transfer(m_IsVariant, "m_IsVariant");
        transfer.Align();
    }
}

// The template body lives in this source file, so each transfer type used elsewhere needs its
// instantiation here.
template void SpriteAtlas::Transfer(StreamWriteTransfer& transfer);
template void SpriteAtlas::Transfer(StreamReadTransfer& transfer);
template void SpriteAtlas::Transfer(PPtrRemapTransfer& transfer);
template void SpriteAtlas::Transfer(TypeTreeBuildTransfer& transfer);
template void SpriteAtlas::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)

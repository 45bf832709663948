// SpriteAtlas: a named asset that lists sprites packed into shared atlas textures and, for every
// packed sprite (by its render-data key), the placement the sprite takes when it is bound to the
// atlas. Atlases register nowhere when they load: scripts register them with the manager.
#pragma once

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

// The 128-bit SpookyHash of the 24 key bytes, folded to 32 bits.
struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

// The placements by key: the entries in insertion order, found through an index by key (the
// entries stay out of the hash table, whose slots are small). Reading keeps the first value of a
// key stored twice.
class SpriteAtlasRenderDataMap
{
public:
    struct Entry
    {
        SpriteRenderDataKey key;
        SpriteAtlasData value;
    };
    explicit SpriteAtlasRenderDataMap(MemLabel label) : m_Entries(label), m_Index(label) {}
    size_t size() const { return m_Entries.size(); }
    void clear();
    Entry* begin() { return m_Entries.begin(); }
    Entry* end() { return m_Entries.end(); }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }
    // A key seen before hands out a scratch value, so the stored first value stays.
    SpriteAtlasData& operator[](const SpriteRenderDataKey& key);
    const SpriteAtlasData* Find(const SpriteRenderDataKey& key) const;

private:
    dynamic_array<Entry> m_Entries;
    HashMap<SpriteRenderDataKey, uint32_t, SpriteRenderDataKeyHash> m_Index;
    SpriteAtlasData m_Scratch;
};

template<>
struct SerializeTraits<SpriteAtlasRenderDataMap> : SerializeMapTraits<SpriteAtlasRenderDataMap, SpriteRenderDataKey, SpriteAtlasData>
{
};

class SpriteAtlas : public NamedObject
{
public:
    explicit SpriteAtlas(MemLabel label);
    ~SpriteAtlas() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const SpriteAtlasData* FindRenderData(const Sprite& sprite) const;
    bool HasRenderData(const Sprite& sprite) const { return FindRenderData(sprite) != nullptr; }
    // Appends every packed sprite of exactly that name (case-sensitive) in packing order; only the
    // first with firstOnly. out is not cleared.
    void GetPackedSpritesByName(dynamic_array<PPtr<Sprite>>& out, const EngineString& name, bool firstOnly) const;
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    SpriteAtlasRenderDataMap& GetRenderDataMap() { return m_RenderDataMap; }
    const EngineString& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }

    // Stored members (the builder and tests fill them).
    SpriteAtlasRenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<EngineString> m_PackedSpriteNamesToIndex;
    EngineString m_Tag;
    bool m_IsVariant = false;
};

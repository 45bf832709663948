// The stored form of a Material: version 6 with the saved-property block of version 3 (names as
// strings, written sorted by name whatever the run-time ids are), the older block whose keys are
// "FastPropertyName" nodes, and the reference visit.
#include "Runtime/Shaders/Materials/Material.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
    // A saved texture entry as stored.
    struct StoredTexEnv
    {
        // Saved as a reference, while the run-time MaterialTexEnv keeps only an instance id.
        // ToStored and FromStored convert between the two.
        PPtr<Texture> m_Texture;
        Vector2f m_Scale{1.0f, 1.0f};
        Vector2f m_Offset{0.0f, 0.0f};

        static const char* GetTypeString() { return "KavriTexEnv"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Texture, "m_Texture");
            // The flag value goes into the type tree with the node, so changing it changes the
            // tree although the stored bytes stay the same.
            transfer.Transfer(m_Scale, "m_Scale", 0x200000);
            transfer.Transfer(m_Offset, "m_Offset", 0x200000);
        }
    };

    // The key of the older saved-property block.
    struct LegacyPropertyKey
    {
        EngineString name{kMemTempAlloc};

        // This text and the single "name" child make up the node shape of the older block. Both
        // have to stay as they are for old trees to match.
        static const char* GetTypeString() { return "FastPropertyName"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "name");
        }
        bool operator==(const LegacyPropertyKey& other) const { return name == other.name; }
    };

    // A saved colour as stored: its node and its four channels carry flags of their own.
    struct StoredColor
    {
        ColorRGBAf value;

        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Each channel adds flag 1 to what the colour's node passes down: 2097152 (0x200000)
            // on the node becomes 2097153 on "r".
            transfer.Transfer(value.r, "r", 1);
            transfer.Transfer(value.g, "g", 1);
            transfer.Transfer(value.b, "b", 1);
            transfer.Transfer(value.a, "a", 1);
        }
    };
    constexpr uint32_t kStoredColorFlags = 0x200000;
}

// The specialization sits outside the unnamed namespace because the primary template is declared
// there, and it must come before the first use of StoredColor in a transfer.
template<>
struct SerializeTraits<StoredColor>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kIsBasicType = false;
    // Four channels of four bytes each.
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(StoredColor& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// The colour maps' pairs hand their colour its node flags, which the general pair does not.
template<class Key>
struct StoredColorPair
{
    // Both members are references to a key and a colour owned elsewhere. A read through the pair
    // writes straight into them, so they must outlive it.
    Key& first;
    StoredColor& second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second", kStoredColorFlags);
    }
};
// Both key types need their own specialization, and both must be declared before StoredMaps makes
// the compiler instantiate the general pair for StoredColor.
template<>
struct SerializePair<EngineString, StoredColor> : StoredColorPair<EngineString>
{
};
template<>
struct SerializePair<LegacyPropertyKey, StoredColor> : StoredColorPair<LegacyPropertyKey>
{
};

namespace
{

    // One layout serves both ages of the block: Key is EngineString for version 3 and
    // LegacyPropertyKey for what came before. The field names and their order are the same in
    // both.
    template<class Key, class Value>
    struct StoredMaps
    {
        TransferPairList<Key, StoredTexEnv> texEnvs;
        TransferPairList<Key, float> floats;
        TransferPairList<Key, StoredColor> colors;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The order of these three calls is the byte order in the stream, so moving one makes
            // existing data unreadable.
            transfer.Transfer(texEnvs, "m_TexEnvs");
            transfer.Transfer(floats, "m_Floats");
            transfer.Transfer(colors, "m_Colors");
        }
    };

    // The two overloads let ApplyStored take either key type without knowing how its text is held.
    const char* KeyText(const EngineString& key) { return key.c_str(); }
    const char* KeyText(const LegacyPropertyKey& key) { return key.name.c_str(); }

    // Ids follow the order in which names are first registered, so they can differ from run to
    // run. That is why ids are turned into text before they are stored.
    int32_t PropertyID(const char* name)
    {
        FastPropertyName property;
        property.InitFromName(name);
        return property.index;
    }

    const char* PropertyText(int32_t id)
    {
        FastPropertyName property;
        property.index = id;
        return property.GetName();
    }

    // Entries of one saved map as stored pairs, sorted by name.
    template<class Stored, class Saved, class Convert>
    void FillSorted(TransferPairList<EngineString, Stored>& out, const SortedFlatMap<int32_t, Saved>& map, Convert convert)
    {
        // Pointers are sorted rather than entries, which leaves the map in its id order. They stay
        // valid because the map isn't changed before the last Append.
        dynamic_array<const typename SortedFlatMap<int32_t, Saved>::Entry*> entries(kMemTempAlloc);
        for (const auto& entry : map)
            entries.push_back(&entry);
        // strcmp compares bytes, not letters of a language, so "_B" comes before "_a" on every
        // machine and the output does not depend on locale.
        std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return std::strcmp(PropertyText(a->first), PropertyText(b->first)) < 0; });
        for (const auto* entry : entries)
            out.Append(EngineString(PropertyText(entry->first), kMemTempAlloc), convert(entry->second));
    }

    // The stored pairs into a saved map: the first entry of a name wins.
    template<class Key, class Stored, class Saved, class Convert>
    void ApplyStored(const TransferPairList<Key, Stored>& pairs, SortedFlatMap<int32_t, Saved>& map, Convert convert)
    {
        // Without the clear, values from before the load would survive, and emplace would even
        // prefer them to the stored ones.
        map.clear();
        // emplace leaves an id that is already present alone: "_A" = 1 followed by "_A" = 2 loads
        // as 1.
        for (const auto& pair : pairs)
            map.emplace(PropertyID(KeyText(pair.key)), convert(pair.value));
    }

    StoredTexEnv ToStored(const MaterialTexEnv& texEnv)
    {
        StoredTexEnv stored;
        stored.m_Texture = PPtr<Texture>(texEnv.m_Texture);
        stored.m_Scale = texEnv.m_Scale;
        stored.m_Offset = texEnv.m_Offset;
        return stored;
    }

    MaterialTexEnv FromStored(const StoredTexEnv& stored)
    {
        MaterialTexEnv texEnv;
        texEnv.m_Texture = stored.m_Texture.GetInstanceID();
        texEnv.m_Scale = stored.m_Scale;
        texEnv.m_Offset = stored.m_Offset;
        return texEnv;
    }

    // All three maps are replaced as a whole. A list that is empty in the data therefore empties
    // its map instead of leaving it as it was.
    template<class Key>
    void ApplyStoredMaps(const StoredMaps<Key, void>& stored, MaterialSavedProperties& saved)
    {
        ApplyStored(stored.texEnvs, saved.m_TexEnvs, FromStored);
        ApplyStored(stored.floats, saved.m_Floats, [](float value) { return value; });
        ApplyStored(stored.colors, saved.m_Colors, [](const StoredColor& stored) { return stored.value; });
    }

    // The saved-property block as its own stored type.
    struct StoredPropertySheet
    {
        // Points at the material's own maps and does not own them, so a read through the sheet
        // fills the material directly.
        MaterialSavedProperties* saved;

        static const char* GetTypeString() { return "KavriPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            // Only the type-tree reader knows the version of the data. For the other transfer
            // types this branch is not compiled, so they need no IsStoredVersionAtMost.
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                if (transfer.IsStoredVersionAtMost(2))
                {
                    StoredMaps<LegacyPropertyKey, void> legacy;
                    // Called on the maps directly, not through transfer.Transfer, because the
                    // three lists are children of the sheet's node and have no node of their own
                    // in between.
                    legacy.Transfer(transfer);
                    ApplyStoredMaps(legacy, *saved);
                    return;
                }
            }
            StoredMaps<EngineString, void> maps;
            // Tests for "not reading" rather than "writing", so visits that do neither also see
            // filled lists. On a read the lists start empty and are filled by the transfer below.
            if constexpr (!TransferFunction::IsReading())
            {
                FillSorted(maps.texEnvs, saved->m_TexEnvs, ToStored);
                FillSorted(maps.floats, saved->m_Floats, [](float value) { return value; });
                FillSorted(maps.colors, saved->m_Colors, [](const ColorRGBAf& value) { return StoredColor{value}; });
            }
            maps.Transfer(transfer);
            if constexpr (TransferFunction::IsReading())
                ApplyStoredMaps(maps, *saved);
        }
    };
}

// The calls below fix the stored layout. Data whose run-time form differs, such as tags, passes
// and property maps, goes through temporary lists: filled before the transfer when not reading,
// unpacked after it when reading.
template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    // A remap only concerns references, so the shader and the textures are visited and the text
    // and numbers are skipped.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Shader, "m_Shader");
        for (auto& entry : m_SavedProperties.m_TexEnvs)
        {
            // The map holds a bare instance id, so a temporary reference is built for the visit
            // and its possibly changed id is copied back.
            PPtr<Texture> texture(entry.second.m_Texture);
            transfer.Transfer(texture, "m_Texture");
            // The cast touches the value only. The key stays as it was, so the map remains sorted.
            const_cast<MaterialTexEnv&>(entry.second).m_Texture = texture.GetInstanceID();
        }
        return;
    }
    else
    {
        // A material whose sheet was never built still saves an entry for every shader property.
        if constexpr (TransferFunction::IsWriting())
            if (m_State == nullptr || !m_State->HasFlag(MaterialStateBlock::kSheetBuilt))
                if (const PropertySheet* defaults = GetShaderDefaultProperties(ResolveShader(m_Shader.GetInstanceID())))
                    AddMissingSavedProperties(*defaults);

        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
        // Pads after the flags so that the render queue starts at an aligned offset. Reader and
        // writer must both do this at the same place or every later field shifts.
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

        TransferPairList<EngineString, EngineString> tags;
        dynamic_array<EngineString> disabled(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            // A material without a state block has no overrides, and both lists are then stored
            // empty.
            if (m_State != nullptr)
            {
                // Ordered by tag name; of two equal names the first value stays.
                dynamic_array<EngineString> names(kMemTempAlloc);
                dynamic_array<EngineString> values(kMemTempAlloc);
                for (const MaterialStateBlock::TagOverride& entry : m_State->tagOverrides)
                {
                    names.push_back(GetShaderTagName(entry.tag));
                    values.push_back(GetShaderTagName(entry.value));
                }
                // Indices are sorted so that each name keeps its value. Names {B, A, B} with
                // values {1, 2, 3} give the order {1, 0, 2}, and A = 2, B = 1 are stored.
                dynamic_array<size_t> order(kMemTempAlloc);
                for (size_t i = 0; i < names.size(); ++i)
                    order.push_back(i);
                std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return std::strcmp(names[a].c_str(), names[b].c_str()) < 0; });
                for (size_t k = 0; k < order.size(); ++k)
                    if (k == 0 || names[order[k]] != names[order[k - 1]])
                        tags.Append(names[order[k]], values[order[k]]);
                // Passes keep the order they have in the state block; they are neither sorted nor
                // stripped of duplicates.
                for (int32_t id : m_State->disabledPasses)
                    disabled.push_back(GetShaderTagName(id));
            }
        }
        transfer.Transfer(tags, "stringTagMap");
        transfer.Transfer(disabled, "disabledShaderPasses");

        StoredPropertySheet sheet{&m_SavedProperties};
        transfer.Transfer(sheet, "m_SavedProperties");

        if constexpr (TransferFunction::IsReading())
        {
            // The block has to exist, and belong to this material alone, before the edits below.
            // The order matters: m_State is dereferenced right after these two calls.
            CreateStateBlockIfNeeded();
            EnsureUniqueState();
            m_State->tagOverrides.clear();
            dynamic_array<const TransferPairList<EngineString, EngineString>::Entry*> byName(kMemTempAlloc);
            for (const auto& entry : tags)
                byName.push_back(&entry);
            // Sorting by name brings equal names together, and stability keeps the one stored
            // first in front, so the loop need only look at its neighbour.
            std::stable_sort(byName.begin(), byName.end(), [](const auto* a, const auto* b) { return std::strcmp(a->key.c_str(), b->key.c_str()) < 0; });
            for (size_t k = 0; k < byName.size(); ++k)
            {
                if (k > 0 && byName[k]->key == byName[k - 1]->key)
                    continue;
                const int32_t tag = GetShaderTagID(byName[k]->key);
                // An empty value gets id 0 and is still kept as an override.
                const int32_t value = GetShaderTagID(byName[k]->value);
                dynamic_array<MaterialStateBlock::TagOverride>& overrides = m_State->tagOverrides;
                // Names arrive in text order but tagOverrides is kept in id order, so each one
                // needs its own search: tag 5 goes between 3 and 9.
                auto at = std::lower_bound(overrides.begin(), overrides.end(), tag, [](const MaterialStateBlock::TagOverride& entry, int32_t key) { return entry.tag < key; });
                // An id that is already there has its value replaced, which keeps each tag id
                // single in the list.
                if (at != overrides.end() && at->tag == tag)
                    at->value = value;
                else
                    overrides.insert(at, MaterialStateBlock::TagOverride{tag, value});
            }
            // Cleared first for the same reason as the overrides: a material that is read again
            // must not keep passes from its earlier state.
            m_State->disabledPasses.clear();
            for (const EngineString& name : disabled)
                m_State->disabledPasses.push_back(GetShaderTagID(name));
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
template void Material::Transfer(StreamWriteTransfer& transfer);
// The template's body is in this source file alone, so a transfer type used from elsewhere has to
// be instantiated here to link.
template void Material::Transfer(StreamWriteTransferSwapped& transfer);
template void Material::Transfer(TypeTreeBuildTransfer& transfer);

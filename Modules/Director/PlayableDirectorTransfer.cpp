// The director's stored form (version 3) in every transfer kind, and the conversions of the older
// versions' wrap mode and scene references.
#include "Modules/Director/PlayableDirector.h"

#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <algorithm>
#include <type_traits>

namespace
{
// A property name in files: a "string" node whose only child is the id.
struct StoredPropertyName
{
    int32_t id = 0;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
    }
};

// One entry of the stored map: the id, wrapped as a property name, followed by the reference it
// stands for.
struct StoredExposedReference
{
    StoredPropertyName first;
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        // The id already fills four bytes, so this adds no padding to the stream: a pair takes 4 +
        // 12 = 16 bytes.
        transfer.Align();
        transfer.Transfer(second, "second");
    }
};

// The exposed references as the "map" m_References of files: pairs in stored order.
struct StoredExposedReferences : dynamic_array<StoredExposedReference>
{
    // Fixes the temporary allocator in the default constructor, so the table below can hold the
    // array as an ordinary member.
    StoredExposedReferences() : dynamic_array<StoredExposedReference>(kMemTempAlloc) {}
};

struct StoredExposedReferenceTable
{
    StoredExposedReferences references;
    static const char* GetTypeString() { return "ExposedReferenceTable"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(references, "m_References");
    }
};

// Data of version 2 or lower: each asset with the scene game objects it used.
struct DirectorSceneReferences
{
    PPtr<Object> asset;
    dynamic_array<PPtr<Object>> sceneReferences{kMemTempAlloc};
    static const char* GetTypeString() { return "DirectorSceneReferences"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "asset");
        transfer.Transfer(sceneReferences, "sceneReferences");
    }
};

// Id 0 means no object and gives null without a lookup.
Object* Resolve(int32_t instanceID)
{
    return instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
}

// Orders by signed id, so negative ids come first.
void SortByID(dynamic_array<ExposedReference>& references)
{
    std::sort(references.begin(), references.end(), [](const ExposedReference& a, const ExposedReference& b) { return a.nameID < b.nameID; });
}
}

// Gives the array the type name "map" in files while its elements are still transferred as a plain
// array of pairs.
template<>
struct SerializeTraits<StoredExposedReferences>
{
    typedef StoredExposedReference ElementType;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredExposedReferences& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// Builds on the traits of int32_t but replaces the type name and the transfer, so that the id
// appears as a child node instead of as a bare number.
template<>
struct SerializeTraits<StoredPropertyName> : SerializeTraits<int32_t>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(StoredPropertyName& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    // Hides the inherited value: this type has to go through its own Transfer, or the "id" child
    // would be missing.
    static constexpr bool kIsBasicType = false;
};

IMPLEMENT_OBJECT_SERIALIZE(PlayableDirector)

template<typename TransferFunction>
void PlayableDirector::TransferExposedReferences(TransferFunction& transfer)
{
    // A reference to the live table: the remap branch edits its ids in place, and a read replaces
    // its contents.
    dynamic_array<ExposedReference>& table = m_ExposedReferences.GetReferences();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        for (ExposedReference& reference : table)
        {
            // The table holds bare instance ids, which a remap cannot visit, so each one is
            // wrapped in a PPtr for the call and the resulting id is copied back.
            PPtr<Object> value(reference.instanceID);
            transfer.Transfer(value, "second");
            reference.instanceID = value.GetInstanceID();
        }
        return;
    }
    else
    {
        // Written from the table; read data replaces it (an absent field keeps it).
        StoredExposedReferenceTable stored;
        // Sorting the live table before the copy makes the stored order independent of insertion:
        // ids set as 900, -5, 40 are written as -5, 40, 900.
        SortByID(table);
        stored.references.resize_initialized(table.size());
        for (size_t i = 0; i < table.size(); ++i)
        {
            stored.references[i].first.id = table[i].nameID;
            stored.references[i].second = PPtr<Object>(table[i].instanceID);
        }
        transfer.Transfer(stored, "m_ExposedReferences");
        if constexpr (TransferFunction::IsReading())
        {
            table.clear();
            for (const StoredExposedReference& reference : stored.references)
                table.push_back(ExposedReference{reference.first.id, reference.second.GetInstanceID()});
            // Stored pairs may come in any order, and the merge below finds duplicates only when
            // equal ids are neighbours.
            SortByID(table);
            // One entry per id: a later duplicate in the data wins.
            size_t kept = 0;
            // Compacts the table in place. `kept` counts the entries accepted so far and never
            // passes `i`, so no unread entry is overwritten: ids 1, 3, 3, 7 end with `kept` at 3
            // and the ids 1, 3, 7.
            for (size_t i = 0; i < table.size(); ++i)
            {
                if (kept > 0 && table[kept - 1].nameID == table[i].nameID)
                    table[kept - 1] = table[i];
                else
                    table[kept++] = table[i];
            }
            // Cuts off the leftover entries behind the merged ones.
            table.resize_initialized(kept);
        }
    }
}

// The order of these calls is the order of the bytes in a stream, which has no field names to
// search by; moving a line changes the stored form.
template<typename TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_PlayableAsset, "m_PlayableAsset");
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // A remap concerns object references only, so the plain settings are left out and both
        // sides of each binding are visited directly.
        for (DirectorGenericBinding& binding : m_SceneBindings)
        {
            transfer.Transfer(binding.key, "key");
            transfer.Transfer(binding.value, "value");
        }
    }
    else
    {
        transfer.Transfer(m_InitialState, "m_InitialState");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_DirectorUpdateMode, "m_DirectorUpdateMode");
        transfer.Transfer(m_InitialTime, "m_InitialTime");
        transfer.Transfer(m_SceneBindings, "m_SceneBindings");
    }
    TransferExposedReferences(transfer);

    // The type-tree reader is the one that knows the stored version, so the conversions are
    // compiled for it alone.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Version 1 data has no m_WrapMode field, so the transfer above found nothing and the
        // value is fetched here under its old name.
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(m_WrapMode, "m_ExtrapolationMode");
        // Version 1 data passes this test as well and so goes through both conversions.
        if (transfer.IsStoredVersionAtMost(2))
        {
            dynamic_array<DirectorSceneReferences> old(kMemTempAlloc);
            transfer.Transfer(old, "m_SceneReferences");
            // Runs after m_SceneBindings has been transferred, since it looks up and extends that
            // table.
            ConvertSceneReferences(&old);
        }
    }
}

// Takes an untyped pointer because the element type is local to this file; the caller must pass a
// dynamic_array of DirectorSceneReferences. Elements are handled in stored order, and each adds or
// fills at most one binding.
void PlayableDirector::ConvertSceneReferences(const void* references)
{
    const dynamic_array<DirectorSceneReferences>& old = *static_cast<const dynamic_array<DirectorSceneReferences>*>(references);
    for (const DirectorSceneReferences& element : old)
    {
        if (element.sceneReferences.empty())
            continue;
        const int32_t asset = element.asset.GetInstanceID();
        if (Resolve(asset) == nullptr)
            continue;
        const int32_t index = FindBinding(asset);
        // A binding whose value resolves is left alone, so the first usable element for an asset
        // wins. One whose value does not resolve is filled by a later element for the same asset.
        if (index >= 0 && Resolve(m_SceneBindings[size_t(index)].value.GetInstanceID()) != nullptr)
            continue;
        const int32_t first = element.sceneReferences[0].GetInstanceID();
        // An unresolvable scene object still makes an entry, with value 0, so the key is kept and
        // a later element can overwrite it.
        const PPtr<Object> value(Resolve(first) != nullptr ? first : 0);
        if (index >= 0)
            m_SceneBindings[size_t(index)].value = value;
        else
            m_SceneBindings.push_back(DirectorGenericBinding{element.asset, value});
    }
}

// TagManager: built-in tags and layers, registration with its collision messages, sorting-layer
// queries and the stored form ("tags", "layers", m_SortingLayers; version 1 stored 32 layer fields).
#include "Runtime/Scene/TagManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
    // Translates between names and numbers for tags and layers, and between ids, names and
    // relative values for sorting layers. Tags sit in a pair of hash maps, layers in a name map
    // beside a fixed array, and sorting layers in an ordered list where the entry with id 0 marks
    // value 0. Construction and every read begin with Reset, which puts the built-in names in
    // place; reading then adds the user entries through the same registration methods, so an
    // earlier holder of a name or number keeps it. After the sorting list changes, the index of
    // its default entry has to be looked up again, because values are offsets from it.
    Object* ProduceTagManager(MemLabel label, ObjectCreationMode)
    {
        void* memory = KavriMallocAligned(sizeof(TagManager), label, 16, __FILE__, __LINE__);
        // Constructing into a null block would be undefined, so a failed allocation is passed on
        // as a null object.
        return memory != nullptr ? new (memory) TagManager(label) : nullptr;
    }

    // The constant exists for its initializer: the call ties the producer and the object size to
    // the type record during static initialization.
    const bool s_TagManagerFunctions = SetEngineClassFunctions(kTypeRecordTagManager, ProduceTagManager, sizeof(TagManager));

    // The label the three name maps are allocated with.
    const MemLabel kTagManagerMapLabel = kMemResource;

    const char kDefaultSortingLayerName[] = "Default";
    const char kUnknownSortingLayerName[] = "<unknown layer>";

    struct BuiltinName
    {
        int32_t number;
        const char* name;
    };
    // Registration order matters only for which of two colliding names would win.
    const BuiltinName kBuiltinTags[] = {
        {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
    };
    // Numbers 3, 6 and 7 have no entry, so those slots stay unnamed. All numbers here lie below
    // kFirstUserLayer, the range that reading never takes from stored data.
    const BuiltinName kBuiltinLayers[] = {
        {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
    };

    void LogAlreadyRegistered(const char* prefix, const EngineString& name)
    {
        EngineString message(prefix, kMemTempAlloc);
        message += name;
        message += " already registered";
        LogString(message.c_str());
    }

    // Byte for byte, length first.
    bool SameName(const EngineString& a, const EngineString& b)
    {
        // Sizes are compared first, so memcmp never runs past the shorter name, and two empty
        // names match without it being called.
        return a.size() == b.size() && (a.size() == 0 || memcmp(a.c_str(), b.c_str(), a.size()) == 0);
    }

    // Stream reads find every field; the type-tree read says whether the stored data had it.
    template<class TransferFunction>
    bool DidReadLastField(TransferFunction& transfer)
    {
        // The requires test is settled at compile time for each transfer type, so a type without
        // this query still compiles and counts every field as read. The answer concerns the latest
        // Transfer call only, so ask before transferring another field.
        if constexpr (requires { transfer.DidReadLastField(); })
            return transfer.DidReadLastField();
        else
            return true;
    }

    // Only the type-tree read meets data stored before the layers became one list.
    template<class TransferFunction>
    bool IsStoredLayerFieldsVersion(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
            return transfer.IsStoredVersionAtMost(1);
        else
            return false;
    }
}

const TypeRecord* TagManager::GetTypeRecord()
{
    return &kTypeRecordTagManager;
}

TagManager& GetTagManager()
{
    // The reference is formed without a null check, so the manager must already be in its slot.
    // GetTagManagerIfPresent returns a pointer the caller can test instead.
    return *static_cast<TagManager*>(GetManagerByIndex(kManagerTagManager));
}

TagManager* GetTagManagerIfPresent()
{
    return GetManagerAs<TagManager>(kManagerTagManager);
}

TagManager::TagManager(MemLabel label)
    : GlobalGameManager(label)
    , m_TagIDsByName(kTagManagerMapLabel)
    , m_TagNamesByID(kTagManagerMapLabel)
    , m_MapLabel(&kTagManagerMapLabel)
    , m_LayerIndicesByName(kTagManagerMapLabel)
    , m_SortingLayers(kMemDynamicArray)
    , m_DefaultSortingLayerIndex(0)
{
    // Runs last because registration copies its keys with the label behind m_MapLabel, which the
    // initializer list has to set first.
    Reset();
}

TagManager::~TagManager()
{
}

const char* TagManager::GetName() const
{
    return GetType()->className;
}

void TagManager::Reset()
{
    // The maps are emptied before the built-ins are registered below; otherwise a second Reset
    // would find each built-in already taken and log it as a collision.
    m_TagIDsByName.clear();
    m_TagNamesByID.clear();
    m_LayerIndicesByName.clear();
    // RegisterLayer only fills an empty slot, so a name left here would survive the reset.
    for (EngineString& name : m_LayerNames)
        name.clear();

    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, EngineString(tag.name, kMemTempAlloc));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(static_cast<uint32_t>(layer.number), EngineString(layer.name, kMemTempAlloc));
}

// The two maps are filled independently, so a collision in one does not stop the other.
// RegisterTag(20000, "Player") logs a message and leaves "Player" mapped to 6, yet 20000 still
// gets the name "Player". The tag therefore keeps its place in the written list, and the tags
// after it keep their numbers.
void TagManager::RegisterTag(int32_t tag, const EngineString& name)
{
    bool inserted = false;
    // Keys live as long as the manager: they take the maps' label, not the caller's.
    HashMap<EngineString, int32_t>::Slot* byName = m_TagIDsByName.Insert(EngineString(name, *m_MapLabel), &inserted);
    if (byName != nullptr && inserted)
        byName->value = tag;
    else if (!name.empty())
        LogAlreadyRegistered("Default GameObject Tag: ", name);

    HashMap<int32_t, EngineString>::Slot* byID = m_TagNamesByID.Insert(tag, &inserted);
    if (byID != nullptr && inserted)
        byID->value = name;
    else
        LogAlreadyRegistered("Default GameObject Tag for name: ", name);
}

// As with tags, the two directions are independent: RegisterLayer(8, "Water") leaves the name
// mapped to 4 but still names slot 8 "Water". Unnamed layers are common in stored data, so an
// empty name that is already in the map is not logged.
void TagManager::RegisterLayer(uint32_t layer, const EngineString& name)
{
    if (layer >= static_cast<uint32_t>(kLayerCount))
        return;
    bool inserted = false;
    HashMap<EngineString, int32_t>::Slot* byName = m_LayerIndicesByName.Insert(EngineString(name, *m_MapLabel), &inserted);
    if (byName != nullptr && inserted)
        byName->value = static_cast<int32_t>(layer);
    else if (!name.empty())
        LogAlreadyRegistered("Default GameObject BitMask: ", name);

    if (m_LayerNames[layer].empty())
        m_LayerNames[layer] = name;
    else
        LogAlreadyRegistered("Default GameObject BitMask for name: ", name);
}

int32_t TagManager::StringToTag(const EngineString& name) const
{
    const HashMap<EngineString, int32_t>::Slot* slot = m_TagIDsByName.Find(name);
    return slot != nullptr ? slot->value : -1;
}

EngineString TagManager::TagToString(int32_t tag) const
{
    const HashMap<int32_t, EngineString>::Slot* slot = m_TagNamesByID.Find(tag);
    return slot != nullptr ? slot->value : EngineString(kMemString);
}

EngineString TagManager::LayerToName(uint32_t layer) const
{
    // The parameter is unsigned, so a -1 from NameToLayer arrives as 4294967295 and is refused
    // here too.
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return EngineString(kMemString);
    }
    return m_LayerNames[layer];
}

int32_t TagManager::NameToLayer(const EngineString& name) const
{
    const HashMap<EngineString, int32_t>::Slot* slot = m_LayerIndicesByName.Find(name);
    return slot != nullptr ? slot->value : -1;
}

int32_t TagManager::FindSortingLayerByID(uint32_t uniqueID) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TagManager::FindSortingLayerByName(const EngineString& name) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (SameName(m_SortingLayers[i].name, name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// An empty name and an unknown one both answer 0, the default layer's id, so the result alone does
// not tell a caller whether the name exists.
uint32_t TagManager::GetSortingLayerIDFromName(const EngineString& name) const
{
    if (name.empty())
        return 0;
    int32_t position = FindSortingLayerByName(name);
    return position >= 0 ? m_SortingLayers[position].uniqueID : 0;
}

EngineString TagManager::GetSortingLayerNameFromID(uint32_t uniqueID) const
{
    // The default layer answers its fixed name whatever its entry is called.
    if (uniqueID == 0)
        return EngineString(kDefaultSortingLayerName, kMemString);
    int32_t position = FindSortingLayerByID(uniqueID);
    return position >= 0 ? m_SortingLayers[position].name : EngineString(kUnknownSortingLayerName, kMemString);
}

// A value is the distance from the default entry, negative for layers before it. With ids 5, 0, 9
// in the list the default index is 1, so id 5 gives 0 - 1 = -1 and id 9 gives 2 - 1 = 1. An
// unknown id gives 0, the same as the default layer.
int32_t TagManager::GetSortingLayerValueFromID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    int32_t position = FindSortingLayerByID(uniqueID);
    return position >= 0 ? position - m_DefaultSortingLayerIndex : 0;
}

int32_t TagManager::GetSortingLayerValueFromName(const EngineString& name) const
{
    if (name.empty())
        return 0;
    int32_t position = FindSortingLayerByName(name);
    return position >= 0 ? position - m_DefaultSortingLayerIndex : 0;
}

// Inverse of GetSortingLayerValueFromID. With ids 5, 0, 9 and default index 1, value -1 reaches
// position 0 and returns 5, while value 2 reaches position 3, past the end, and returns 0.
uint32_t TagManager::GetSortingLayerIDFromValue(int32_t value) const
{
    // In 64 bits: a value near the int range must not wrap into the list.
    int64_t position = int64_t(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(position)].uniqueID;
}

EngineString TagManager::GetSortingLayerNameFromValue(int32_t value) const
{
    // The same 64-bit sum as in GetSortingLayerIDFromValue, but a value outside the list gets the
    // placeholder name here rather than falling back to the default layer.
    int64_t position = int64_t(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= int64_t(m_SortingLayers.size()))
        return EngineString(kUnknownSortingLayerName, kMemString);
    return m_SortingLayers[size_t(position)].name;
}

bool TagManager::IsSortingLayerIDValid(uint32_t uniqueID) const
{
    return uniqueID == 0 || FindSortingLayerByID(uniqueID) >= 0;
}

// Takes an absolute list position, not a value relative to the default: with ids 5, 0, 9, position
// 0 is id 5 whereas value 0 is id 0.
uint32_t TagManager::GetSortingLayerIDAt(int32_t position) const
{
    if (position < 0 || position >= GetSortingLayerCount())
        return 0;
    return m_SortingLayers[size_t(position)].uniqueID;
}

// Inserting at the front moves every other entry up by one and leaves m_DefaultSortingLayerIndex
// untouched, so call FindDefaultSortingLayer afterwards.
void TagManager::EnsureDefaultSortingLayer()
{
    if (FindSortingLayerByID(0) >= 0)
        return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
}

void TagManager::FindDefaultSortingLayer()
{
    int32_t position = FindSortingLayerByID(0);
    m_DefaultSortingLayerIndex = position >= 0 ? position : 0;
}

template<class TransferFunction>
void TagManager::ReadFields(TransferFunction& transfer)
{
    // Starts again from the built-ins, so user tags and layers from an earlier read neither linger
    // nor collide with the ones about to be registered.
    Reset();

    dynamic_array<EngineString> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    if (DidReadLastField(transfer))
    {
        // Tag ids are not stored; they follow from the position, so the third name in the list
        // becomes 20002. Reordering the stored list would renumber the tags.
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + static_cast<int32_t>(i), tags[i]);
    }

    if (IsStoredLayerFieldsVersion(transfer))
    {
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            // Version 1 kept each layer in a field of its own, numbered straight through: "Builtin
            // Layer 7" is followed by "User Layer 8".
            EngineString fieldName = layer < kFirstUserLayer ? Format("Builtin Layer %d", layer) : Format("User Layer %d", layer);
            EngineString name(kMemTempAlloc);
            transfer.Transfer(name, fieldName.c_str());
            // Built-in layers always keep their own names.
            if (DidReadLastField(transfer) && layer >= kFirstUserLayer)
                RegisterLayer(static_cast<uint32_t>(layer), name);
        }
    }
    else
    {
        dynamic_array<EngineString> layers(kMemTempAlloc);
        layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        if (DidReadLastField(transfer))
        {
            // A stored list may have any length. One of 40 names is cut at 32, and one of 10
            // registers only layers 8 and 9, leaving the rest unnamed.
            size_t end = std::min(layers.size(), static_cast<size_t>(kLayerCount));
            for (size_t layer = kFirstUserLayer; layer < end; ++layer)
                RegisterLayer(static_cast<uint32_t>(layer), layers[layer]);
        }
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    // The stored list may lack an entry with id 0. It has to be added before the index is looked
    // up, since the insertion shifts positions.
    EnsureDefaultSortingLayer();
    FindDefaultSortingLayer();
}

template<class TransferFunction>
void TagManager::WriteFields(TransferFunction& transfer)
{
    dynamic_array<int32_t> userTagIDs(kMemTempAlloc);
    for (auto it = m_TagNamesByID.begin(); it != m_TagNamesByID.end(); ++it)
    {
        if (it->key >= kFirstUserTag)
            userTagIDs.push_back(it->key);
    }
    // The ids were gathered in hash map order, while reading numbers the names by position from
    // 20000, so they must be written in ascending order. Only ids that run from 20000 without gaps
    // come back unchanged: 20000 and 20002 would return as 20000 and 20001.
    std::sort(userTagIDs.begin(), userTagIDs.end());
    dynamic_array<EngineString> tags(kMemTempAlloc);
    tags.reserve(userTagIDs.size());
    // Find cannot miss here, since the ids were just taken from this same map.
    for (int32_t tag : userTagIDs)
        tags.push_back(m_TagNamesByID.Find(tag)->value);
    transfer.Transfer(tags, "tags");

    dynamic_array<EngineString> layers(kMemTempAlloc);
    // All 32 slots are written, built-in and empty ones included, so that a name's position in the
    // list is its layer number.
    layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
    transfer.Transfer(layers, "layers");

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // Version 2 is the form with a single "layers" list; ReadFields still accepts version 1 with
    // its separate fields.
    transfer.SetVersion(2);
    // The direction is chosen at compile time, so ReadFields is instantiated only for reading
    // transfers and WriteFields only for the others, apart from the remapping one.
    if constexpr (TransferFunction::IsReading())
        ReadFields(transfer);
    else if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        WriteFields(transfer);
    // Tags and layers hold no object references: the remapping transfer has nothing to visit.
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)

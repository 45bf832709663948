// TagManager: the global manager of the project's tags, the 32 layers and the sorting layers,
// translating between the numbers game objects and renderers store and their names.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

struct SortingLayerEntry
{
    EngineString name;
    // 0 is the default sorting layer.
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

// A stored entry takes at least its name's length and its id: counts read from data are bounded by it.
template<>
struct SerializeTraits<SortingLayerEntry>
{
    static const char* GetTypeString() { return SortingLayerEntry::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(SortingLayerEntry& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

class TagManager : public GlobalGameManager
{
public:
    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static constexpr int32_t kFirstUserTag = 20000;

    explicit TagManager(MemLabel label);
    ~TagManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    const char* GetName() const override;
    bool HasCustomTransfer() const override { return true; }
    void Reset() override;

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // -1 when the name is no tag.
    int32_t StringToTag(const EngineString& name) const;
    // Empty for an id that is not registered.
    EngineString TagToString(int32_t tag) const;
    // Empty for an unnamed layer; above 31 the error "Layer index out of bounds".
    EngineString LayerToName(uint32_t layer) const;
    // -1 when no layer has the name.
    int32_t NameToLayer(const EngineString& name) const;

    // Colliding names are logged and the first registration stays; a layer above 31 is ignored.
    void RegisterTag(int32_t tag, const EngineString& name);
    void RegisterLayer(uint32_t layer, const EngineString& name);

    uint32_t GetSortingLayerIDFromName(const EngineString& name) const;
    EngineString GetSortingLayerNameFromID(uint32_t uniqueID) const;
    int32_t GetSortingLayerValueFromID(uint32_t uniqueID) const;
    int32_t GetSortingLayerValueFromName(const EngineString& name) const;
    uint32_t GetSortingLayerIDFromValue(int32_t value) const;
    EngineString GetSortingLayerNameFromValue(int32_t value) const;
    bool IsSortingLayerIDValid(uint32_t uniqueID) const;
    int32_t GetSortingLayerCount() const { return static_cast<int32_t>(m_SortingLayers.size()); }
    // 0 for a position outside the list.
    uint32_t GetSortingLayerIDAt(int32_t position) const;
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    void EnsureDefaultSortingLayer();
    void FindDefaultSortingLayer();

private:
    template<class TransferFunction>
    void ReadFields(TransferFunction& transfer);
    template<class TransferFunction>
    void WriteFields(TransferFunction& transfer);
    // Position of the first entry with the id or name, -1 when none.
    int32_t FindSortingLayerByID(uint32_t uniqueID) const;
    int32_t FindSortingLayerByName(const EngineString& name) const;

    HashMap<EngineString, int32_t> m_TagIDsByName;
    HashMap<int32_t, EngineString> m_TagNamesByID;
    const MemLabel* m_MapLabel;
    HashMap<EngineString, int32_t> m_LayerIndicesByName;
    EngineString m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

// The manager in slot 2 of the manager table.
TagManager& GetTagManager();
TagManager* GetTagManagerIfPresent();

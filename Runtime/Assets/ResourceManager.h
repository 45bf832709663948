// ResourceManager: the global manager that finds the assets of the Resources folders by path and
// knows, for each, the assets it depends on.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

// One "Resources" path and the asset stored under it.
struct ResourceContainerEntry
{
    EngineString key;
    PPtr<Object> value;
};

// Paths to assets, ordered byte-wise (a proper prefix first); equal paths keep their insertion order.
class ResourceContainer
{
public:
    typedef const ResourceContainerEntry* const_iterator;
    struct Range
    {
        const ResourceContainerEntry* first;
        const ResourceContainerEntry* last;
        const ResourceContainerEntry* begin() const { return first; }
        const ResourceContainerEntry* end() const { return last; }
        size_t size() const { return size_t(last - first); }
        bool empty() const { return first == last; }
    };

    ResourceContainer() : m_Entries(kMemResource) {}

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    ResourceContainerEntry* begin() { return m_Entries.begin(); }
    ResourceContainerEntry* end() { return m_Entries.end(); }
    const ResourceContainerEntry* begin() const { return m_Entries.begin(); }
    const ResourceContainerEntry* end() const { return m_Entries.end(); }

    // Always a new entry, placed behind every entry with an equal path.
    PPtr<Object>& Insert(const EngineString& path, PPtr<Object> value = PPtr<Object>());
    // What the stored-map readers call for each element: an insertion, as in a multimap.
    PPtr<Object>& operator[](const EngineString& path) { return Insert(path); }
    Range EqualRange(const EngineString& path) const;

private:
    dynamic_array<ResourceContainerEntry> m_Entries;
};

template<>
struct SerializeTraits<ResourceContainer> : SerializeMapTraits<ResourceContainer, EngineString, PPtr<Object>>
{
};

// The assets one resource needs loaded before it.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies{kMemResource};

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

// A stored record takes at least its pointer and its count.
template<>
struct SerializeTraits<ResourceManager_Dependency>
{
    static const char* GetTypeString() { return ResourceManager_Dependency::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(ResourceManager_Dependency& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    typedef ResourceContainer::Range range;

    explicit ResourceManager(MemLabel label);
    ~ResourceManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    const char* GetName() const override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The entries whose path equals the given one with A-Z lower-cased.
    range GetPathRange(const EngineString& path) const;
    // Every entry, in path order.
    range GetContainerRange() const;
    // Loads the transitive dependencies of a resource: scripts in a first pass, then the rest.
    void PreloadDependencies(int32_t instanceID);
    // Appends the id and its transitive dependencies (depth-first pre-order), each once.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& dependencies) const;
    void ClearDependentAssets();

    // For building the manager from code (the data writer, tests); the records are sorted again.
    ResourceContainer& GetContainer() { return m_Container; }
    dynamic_array<ResourceManager_Dependency>& GetDependentAssets() { return m_DependentAssets; }
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }
    void SortDependentAssets();
    // Set on construction and again when loaded asset bundles were patched in place.
    void SetContentsChanged() { m_ContentsChanged = 1; }
    void ClearContentsChanged() { m_ContentsChanged = 0; }
    bool GetContentsChanged() const { return m_ContentsChanged != 0; }

private:
    // Index of the record of an asset, -1 when it has none.
    int32_t FindDependencyRecord(int32_t instanceID) const;
    void PreloadDependenciesPass(int32_t instanceID, bool scriptsOnly);

    ResourceContainer m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
    uint8_t m_ContentsChanged;
};

// What the scripting call that loads one resource does: backslashes become slashes, then the first
// entry of the path whose object exists (loaded on demand) and is of the type (or derived; any type
// for null), after its dependencies were preloaded. Null when none fits.
Object* LoadResourceAtPath(ResourceManager& manager, const EngineString& path, const TypeRecord* type);

// The manager in slot 12 of the manager table.
ResourceManager& GetResourceManager();
ResourceManager* GetResourceManagerIfPresent();

// BuildSettings: construction with the plugin-preload callback, level file names, scene-name
// matching, hash lookups and the stored layout shared by every transfer kind.
#include "Runtime/Settings/BuildSettings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"
#include "Runtime/Utilities/VersionNumber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

// Creates the global manager that records a build's contents, moves its fields to and from storage
// through one Transfer template, and answers scene and hash queries from memory. A read checks the
// version as soon as it is known and re-sorts the class hashes; OnLoaded must follow, because it
// derives levelFileNames, which are not stored, from scenes. The hash lookups are binary searches,
// so code that fills those arrays by hand has to keep them ordered. Plugin preloading goes through
// a process-wide callback and a provider pointer that the settings objects share.
static Object* ProduceBuildSettings(MemLabel label, ObjectCreationMode)
{
    // The object is built in this block with placement new, so its owner calls the destructor
    // explicitly and frees the block. A failed allocation yields null.
    void* memory = KavriMallocAligned(sizeof(BuildSettings), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) BuildSettings(label) : nullptr;
}

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordBuildSettings, ProduceBuildSettings, sizeof(BuildSettings));

const TypeRecord* BuildSettings::GetTypeRecord()
{
    return &kTypeRecordBuildSettings;
}

BuildSettings& GetBuildSettings()
{
    return *static_cast<BuildSettings*>(GetManagerByIndex(kManagerBuildSettings));
}

BuildSettings* GetBuildSettingsIfPresent()
{
    return GetManagerAs<BuildSettings>(kManagerBuildSettings);
}

static PluginPreloadProvider s_PluginPreloadProvider = nullptr;

void SetPluginPreloadProvider(PluginPreloadProvider provider)
{
    s_PluginPreloadProvider = provider;
}

// The pointer is read when the event fires, so a provider may be installed after the settings
// object is constructed.
static void PreloadPluginsAfterGlobalGameManagersLoaded()
{
    if (s_PluginPreloadProvider != nullptr)
        s_PluginPreloadProvider();
}

// These defaults also remain for fields that the data being read does not have. With no stored
// version, m_Version stays "1.6.0", which CheckBuildSettingsVersion refuses as older than 5.0.0a1.
BuildSettings::BuildSettings(MemLabel label)
    : GlobalGameManager(label)
    , scenes(kMemString)
    , levelFileNames(kMemString)
    , preloadedPlugins(kMemString)
    , enabledVRDevices(kMemString)
    , buildTags(kMemString)
    , isEmbedded(false)
    , hasShadows(true)
    , hasSoftShadows(true)
    , hasLocalLightShadows(true)
    , enableDynamicBatching(true)
    , isDebugBuild(true)
    , usesOnMouseEvents(true)
    , hasClusterRendering(false)
    , m_Version("1.6.0", kMemString)
    , runtimeClassHashes(kMemDynamicArray)
    , scriptHashes(kMemDynamicArray)
    , m_GraphicsAPIs(kMemDynamicArray)
    , m_ReservedText(kMemString)
{
    // The array has no entry in the initializer list, so without this loop the flags would be
    // indeterminate and could reach the stored bytes.
    for (bool& flag : m_ReservedFlags)
        flag = false;
    // A second BuildSettings must not preload the plugins twice.
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().globalGameManagersLoaded;
    // Register accepts the same function more than once, hence the test. The callback holds no
    // object pointer, so it can stay registered after this object is gone.
    if (!loaded.IsRegistered(PreloadPluginsAfterGlobalGameManagersLoaded))
        loaded.Register(PreloadPluginsAfterGlobalGameManagersLoaded);
}

BuildSettings::~BuildSettings()
{
}

// Index i in scenes names the file "level" plus i, so three scenes give level0 to level2. Run it
// again after changing scenes: the resize also drops surplus names, and until then
// GetLevelFileName answers from the old list.
void BuildSettings::OnLoaded()
{
    levelFileNames.resize_initialized(scenes.size(), EngineString(kMemString));
    for (size_t i = 0; i < levelFileNames.size(); ++i)
        levelFileNames[i] = Format("level%d", static_cast<int>(i));
}

EngineString BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= scenes.size())
        return EngineString();
    return RemovePathExtension(GetLastPathComponent(scenes[index]));
}

EngineString BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= levelFileNames.size())
        return EngineString();
    return levelFileNames[index];
}

static bool EqualIgnoringCase(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
}

static bool StartsWithAssetsFolder(const EngineString& path)
{
    // A size above 6 means at least the 7 characters of "Assets/", so the folder name without its
    // slash does not count.
    return path.size() > 6 && StrNICmp(path.c_str(), "Assets/", 7) == 0;
}

EngineString GetSceneShortPath(const EngineString& scenePath)
{
    if (StartsWithAssetsFolder(scenePath))
        return RemovePathExtension(RemoveFirstPathComponent(scenePath));
    return RemovePathExtension(scenePath);
}

EngineString GetSceneAssetPath(const EngineString& sceneName)
{
    EngineString path(sceneName);
    if (!StartsWithAssetsFolder(sceneName))
        path = Concat("Assets/", sceneName);
    // Both tests look at the input, so folder and extension are added independently: "Menu.kavri"
    // gains only the folder, "Assets/Menu" only the extension.
    if (!EndsWithCaseInsensitive(sceneName.c_str(), sceneName.size(), ".kavri", 6))
        path += ".kavri";
    return path;
}

int BuildSettings::FindSceneIndex(const EngineString& sceneName) const
{
    const int count = static_cast<int>(scenes.size());
    // A name without a slash is compared with bare file names, so it must leave out the extension.
    // With "Assets/A/Menu.kavri" before "Assets/B/Menu.kavri", "menu" finds the first.
    if (sceneName.find('/') == EngineString::npos)
    {
        for (int i = 0; i < count; ++i)
        {
            if (EqualIgnoringCase(RemovePathExtension(GetLastPathComponent(scenes[i])), sceneName))
                return i;
        }
        return -1;
    }
    for (int i = 0; i < count; ++i)
    {
        if (EqualIgnoringCase(scenes[i], sceneName))
            return i;
    }
    // Runs only after no whole path matched, so an exact path beats another scene's short path.
    // "Assets/A/Menu" fails both passes: the whole path has an extension and the short path has
    // lost the Assets folder.
    for (int i = 0; i < count; ++i)
    {
        if (EqualIgnoringCase(GetSceneShortPath(scenes[i]), sceneName))
            return i;
    }
    return -1;
}

int BuildSettings::FindSceneIndexOrReport(const EngineString& sceneName) const
{
    const int index = FindSceneIndex(sceneName);
    if (index == -1)
    {
        ErrorString(Format("Level %s couldn't be found because it has not been added to the build settings.\n"
                           "To add a level to the build settings use the menu File->Build Settings...",
            sceneName.c_str())
                        .c_str());
    }
    return index;
}

EngineString BuildSettings::GetLevelFileNameForScene(const EngineString& sceneName) const
{
    const int index = FindSceneIndex(sceneName);
    if (index == -1)
        return EngineString();
    return GetLevelFileName(index);
}

static bool RuntimeClassHashLess(const RuntimeClassHashEntry& a, const RuntimeClassHashEntry& b)
{
    // std::less gives a total order over pointers to unrelated records, which the built-in < does
    // not promise. The hash breaks ties between entries of the same type.
    if (a.type != b.type)
        return std::less<const TypeRecord*>()(a.type, b.type);
    return Hash128Less(a.hash, b.hash);
}

void BuildSettings::SortRuntimeClassHashes()
{
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), RuntimeClassHashLess);
}

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    // Comparing types alone agrees with the sort, whose first key is the type; among duplicates
    // the smallest hash is found. lower_bound may stop at a larger type, so the equality test
    // below is needed.
    const RuntimeClassHashEntry* found = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), type,
        [](const RuntimeClassHashEntry& entry, const TypeRecord* wanted) { return std::less<const TypeRecord*>()(entry.type, wanted); });
    if (found != runtimeClassHashes.end() && found->type == type)
        return found->hash;
    return Hash128();
}

// Transfer does not sort scriptHashes, so the entries must already be stored in Hash128Less order
// of their keys. A missing key gives a default Hash128.
Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    const ScriptHashEntry* found = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), key,
        [](const ScriptHashEntry& entry, const Hash128& wanted) { return Hash128Less(entry.key, wanted); });
    if (found != scriptHashes.end() && found->key == key)
        return found->value;
    return Hash128();
}

void CheckBuildSettingsVersion(const EngineString& version)
{
    VersionNumber stored;
    VersionNumber::Parse(stored, version.c_str());
    VersionNumber oldestSupported;
    VersionNumber::Parse(oldestSupported, "5.0.0a1");
    // Compare is true when its first argument is the older version: 4.7.2f1 is refused, 5.0.0a1
    // itself passes. The message goes out first because exit does not return.
    if (VersionNumber::Compare(stored, oldestSupported))
    {
        ErrorString("Incompatible build settings.");
        exit(1);
    }
}

namespace
{
// A runtimeClassHashes entry as stored: the class as its persistent type id.
struct StoredRuntimeClassHash
{
    StoredTypeID first;
    Hash128 second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A sorted array stored as a "map": count and elements, no alignment after them.
template<class Element>
struct StoredMapView
{
    typedef Element* iterator;
    // A reference, not a copy: a read through the view resizes and fills the caller's array, which
    // must outlive the view.
    dynamic_array<Element>& elements;

    size_t size() const { return elements.size(); }
    Element* begin() { return elements.begin(); }
    Element* end() { return elements.end(); }
    Element* data() { return elements.data(); }
    void resize_initialized(size_t count) { elements.resize_initialized(count); }
};
}

template<class Element>
struct SerializeTraits<StoredMapView<Element>>
{
    typedef Element ElementType;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredMapView<Element>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    template<class TransferFunction>
    static void TransferUnaligned(StoredMapView<Element>& data, TransferFunction& transfer)
    {
        // Same as Transfer, since there is no trailing alignment to leave out.
        transfer.TransferSTLStyleArray(data);
    }
};

static int32_t PersistentTypeIDOf(const TypeRecord* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}

// An id that no class is registered for gets the registry's placeholder record.
static const TypeRecord* TypeOfPersistentTypeID(int32_t persistentTypeID)
{
    // Tested before the lookup so that -1, which PersistentTypeIDOf gives for null, comes back as
    // null and creates no placeholder.
    if (persistentTypeID == -1)
        return nullptr;
    const TypeRecord* type = FindTypeByPersistentID(persistentTypeID);
    return type != nullptr ? type : GetOrCreateTypeForPersistentID(persistentTypeID);
}

// The order and names of these calls are the stored layout for writing, reading and type trees
// alike, so moving or renaming one changes the format.
template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // The GlobalGameManager base stores no fields.
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    transfer.Transfer(m_ReservedFlags[0], "m_ReservedFlag0");
    transfer.Transfer(m_ReservedFlags[1], "m_ReservedFlag1");
    transfer.Transfer(m_ReservedFlags[2], "m_ReservedFlag2");
    transfer.Transfer(m_ReservedFlags[3], "m_ReservedFlag3");
    transfer.Transfer(isEmbedded, "isEmbedded");
    transfer.Transfer(m_ReservedFlags[4], "m_ReservedFlag4");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_ReservedFlags[5], "m_ReservedFlag5");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // The 14 flags, 6 reserved and 8 named, follow the lists and the GUID. In a default object
    // they fill bytes 32 to 45, and two padding bytes put the version's length at 48.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_ReservedText, "m_ReservedText");
    transfer.Align();
    // Done before the hash arrays are read, so refused data is abandoned here. Writing skips the
    // check, which lets an object with the default "1.6.0" be written.
    if (transfer.IsReading())
        CheckBuildSettingsVersion(m_Version);

    // Stored by persistent type id: the in-memory key (the record's address) means nothing in a file.
    dynamic_array<StoredRuntimeClassHash> storedClassHashes(kMemTempAlloc);
    // Left uninitialized because the loop sets both members of each slot. The copy is made on
    // reads too, so a read that leaves the view untouched puts the present entries back.
    storedClassHashes.resize_uninitialized(runtimeClassHashes.size());
    for (size_t i = 0; i < runtimeClassHashes.size(); ++i)
    {
        storedClassHashes[i].first.persistentTypeID = PersistentTypeIDOf(runtimeClassHashes[i].type);
        storedClassHashes[i].second = runtimeClassHashes[i].hash;
    }
    StoredMapView<StoredRuntimeClassHash> classHashView{storedClassHashes};
    transfer.Transfer(classHashView, "runtimeClassHashes");
    if (transfer.IsReading())
    {
        runtimeClassHashes.resize_uninitialized(storedClassHashes.size());
        for (size_t i = 0; i < storedClassHashes.size(); ++i)
        {
            runtimeClassHashes[i].type = TypeOfPersistentTypeID(storedClassHashes[i].first.persistentTypeID);
            runtimeClassHashes[i].hash = storedClassHashes[i].second;
        }
        // The stored order is that of the writer's keys, not of this process's record addresses.
        SortRuntimeClassHashes();
    }

    StoredMapView<ScriptHashEntry> scriptHashView{scriptHashes};
    transfer.Transfer(scriptHashView, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

// A virtual method cannot be a template, so the writing, reading and type-tree overloads forward
// to the shared Transfer.
void BuildSettings::VirtualTransfer(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void BuildSettings::VirtualTransfer(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

// No object references: only the (empty) base visit.
void BuildSettings::VirtualTransfer(PPtrRemapTransfer&)
{
}

void BuildSettings::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}

void BuildSettings::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    Transfer(transfer);
}

// Native plugin preloading, loading by name, the record of loaded plugins and their entry points.
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Player/NativePlugins.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PreloadedPlugins.h"
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

// Finds, opens and registers native plugin libraries, then passes engine events on to them.
// LoadPlugin resolves a name to a path, keeps the result in a name-ordered list under a mutex,
// opens the library and reads its optional entry points. RegisterPluginEntryPoints keeps one
// record per library handle, and the render and device events walk those records in load order.
// Folder preloading stands apart: it opens libraries without making records. Plugins reach the
// engine through a function table backed by a registry sorted by identifier.
const char* const kPluginEntryPointNames[8] = {
    "KavriSetGraphicsDevice",
    "KavriRenderEvent",
    "KavriGetAudioEffectDefinitions",
    "KavriPluginLoad",
    "KavriPluginUnload",
    "KavriRenderingExtEvent",
    "KavriRenderingExtQuery",
    "KavriShaderCompilerExtEvent",
};

namespace
{
// The null device: the only device a plugin can be told of today.
constexpr int32_t kPluginDeviceTypeNull = 4;
// Only these two event values change the renderer plugins are told of. Any other value, such as 2,
// still reaches every listener but leaves the renderer as it was.
constexpr int32_t kGfxDeviceEventInitialize = 0;
constexpr int32_t kGfxDeviceEventShutdown = 1;

// Interfaces registered by plugins or the engine, looked up by identifier: kept sorted by the
// identifier's halves, first half first. Registered pointers belong to whoever registered them.
struct InterfaceEntry
{
    KavriInterfaceGUID guid;
    void* pointer;
};
dynamic_array<InterfaceEntry>* s_Interfaces = nullptr;

// Strict ordering for the binary searches: {1, 9} sorts before {1, 10}, and both sort before {2,
// 0}. Lookup and registration must share this order, or the searches would miss entries that are
// present.
bool InterfaceLess(const InterfaceEntry& entry, const KavriInterfaceGUID& guid)
{
    return entry.guid.high != guid.high ? entry.guid.high < guid.high : entry.guid.low < guid.low;
}

// Creates the registry when it is missing, so a registration works whether or not the start-up
// step has run.
dynamic_array<InterfaceEntry>& GetInterfaceRegistry()
{
    if (s_Interfaces == nullptr)
        s_Interfaces = KAVRI_NEW(dynamic_array<InterfaceEntry>, kMemPermanent)(kMemPermanent);
    return *s_Interfaces;
}

void CreatePluginInterfaceRegistry(void*)
{
    GetInterfaceRegistry();
}

void DestroyPluginInterfaceRegistry(void*)
{
    // The pointer is cleared as well, so a lookup after clean-up answers null instead of reading
    // freed memory.
    KAVRI_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
}

// Made before anything registers into it.
RegisterRuntimeInitializeAndCleanup s_PluginInterfaceRegistryRegistration(CreatePluginInterfaceRegistry, DestroyPluginInterfaceRegistry, -1);

// A lookup does not create the registry: with none present, every identifier is simply unknown.
KAVRI_PLUGIN_CALLABLE void* GetInterfaceImpl(KavriInterfaceGUID guid)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    const InterfaceEntry* found = std::lower_bound(s_Interfaces->begin(), s_Interfaces->end(), guid, InterfaceLess);
    // The search gives the first entry not less than the identifier, which may be the end or a
    // neighbour with a different identifier, so both halves are compared before the pointer is
    // handed out.
    if (found == s_Interfaces->end() || found->guid.high != guid.high || found->guid.low != guid.low)
        return nullptr;
    return found->pointer;
}

// An identifier already present keeps its first interface: a plugin cannot replace the engine's.
KAVRI_PLUGIN_CALLABLE void RegisterInterfaceImpl(KavriInterfaceGUID guid, void* pointer)
{
    dynamic_array<InterfaceEntry>& registry = GetInterfaceRegistry();
    InterfaceEntry* at = std::lower_bound(registry.begin(), registry.end(), guid, InterfaceLess);
    if (at != registry.end() && at->guid.high == guid.high && at->guid.low == guid.low)
        return;
    // Inserting at the position the search gave keeps the array sorted without a separate sort.
    registry.insert(at, InterfaceEntry{ guid, pointer });
}

// Takes the identifier as two integers and forwards to the same lookup, so what is registered
// through either form is found through the other.
KAVRI_PLUGIN_CALLABLE void* GetInterfaceByHalvesImpl(uint64_t high, uint64_t low)
{
    return GetInterfaceImpl(KavriInterfaceGUID{ high, low });
}

KAVRI_PLUGIN_CALLABLE void RegisterInterfaceByHalvesImpl(uint64_t high, uint64_t low, void* pointer)
{
    RegisterInterfaceImpl(KavriInterfaceGUID{ high, low }, pointer);
}

// The initialiser is positional, so the functions must stay in the order of the fields of
// KavriInterfaces.
KavriInterfaces s_KavriInterfaces = { GetInterfaceImpl, RegisterInterfaceImpl, GetInterfaceByHalvesImpl, RegisterInterfaceByHalvesImpl };

void RegisterGraphicsPluginInterface(void*)
{
    RegisterInterfaceImpl(KavriInterfaceGUID{ kGraphicsPluginInterfaceIdFirstHalf, kGraphicsPluginInterfaceIdSecondHalf },
        GetGraphicsPluginInterface());
}

// Runs at order 0, after the registry's own -1. It needs no clean-up step, because the registry
// holds just a pointer to the interface.
RegisterRuntimeInitializeAndCleanup s_GraphicsPluginInterfaceRegistration(RegisterGraphicsPluginInterface, nullptr, 0);

// Loaded-plugin map: name as asked -> resolved path, ordered byte-wise by name. Nodes never move,
// so the path text handed out stays valid until the map is cleared.
struct LoadedPluginNode
{
    EngineString name;
    EngineString path;
    LoadedPluginNode* next;
};
LoadedPluginNode* s_LoadedPlugins = nullptr;
Mutex* s_PluginMutex = nullptr;
dynamic_array<PluginRecord>* s_PluginRecords = nullptr;

Mutex& GetPluginMutex()
{
    if (s_PluginMutex == nullptr)
        s_PluginMutex = KAVRI_NEW(Mutex, kMemManager)();
    return *s_PluginMutex;
}

dynamic_array<PluginRecord>& GetPluginRecords()
{
    if (s_PluginRecords == nullptr)
        s_PluginRecords = KAVRI_NEW(dynamic_array<PluginRecord>, kMemManager)(kMemManager);
    return *s_PluginRecords;
}

// Each node is unlinked before it is deleted, so the head never points at freed memory. Path text
// returned earlier by LoadPlugin is no longer valid after this.
void ClearLoadedPluginMap()
{
    while (s_LoadedPlugins != nullptr)
    {
        LoadedPluginNode* node = s_LoadedPlugins;
        s_LoadedPlugins = node->next;
        KAVRI_DELETE(node, kMemManager);
    }
}

// Frees the bookkeeping alone: libraries are closed and their unload functions called by
// UnloadAllPlugins. The cleared pointers let the on-demand getters build fresh objects if they are
// used again.
void ReleasePluginState(void*)
{
    ClearLoadedPluginMap();
    KAVRI_DELETE(s_PluginRecords, kMemManager);
    s_PluginRecords = nullptr;
    KAVRI_DELETE(s_PluginMutex, kMemManager);
    s_PluginMutex = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PluginStateCleanup(nullptr, ReleasePluginState);

// The list is sorted, so the walk stops at the first name greater than the one asked for: looking
// for "m" in a, k, z ends at z. The caller holds the plugin mutex.
LoadedPluginNode* FindLoadedPlugin(const char* name)
{
    for (LoadedPluginNode* node = s_LoadedPlugins; node != nullptr; node = node->next)
    {
        const int order = strcmp(node->name.c_str(), name);
        if (order == 0)
            return node;
        if (order > 0)
            break;
    }
    return nullptr;
}

// Call with the plugin mutex held and after FindLoadedPlugin has found nothing, since duplicates
// are not checked here.
LoadedPluginNode* InsertLoadedPlugin(const char* name, const EngineString& path)
{
    LoadedPluginNode* node = KAVRI_NEW(LoadedPluginNode, kMemManager)();
    if (node == nullptr)
        return nullptr;
    node->name = EngineString(name);
    node->path = path;
    // Walking the address of each link lets a new head and a middle insertion use the same code:
    // adding "b" to a, c stops at the link inside a, which then points to b, and b to c.
    LoadedPluginNode** link = &s_LoadedPlugins;
    while (*link != nullptr && strcmp((*link)->name.c_str(), name) < 0)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
    return node;
}

bool EndsWith(const char* text, const char* suffix, bool ignoreCase)
{
    const size_t length = strlen(text);
    const size_t suffixLength = strlen(suffix);
    // Without this check, a text shorter than the suffix would put the tail pointer before the
    // start of the text.
    if (length < suffixLength)
        return false;
    const char* tail = text + length - suffixLength;
    return ignoreCase ? strcasecmp(tail, suffix) == 0 : strcmp(tail, suffix) == 0;
}

// Accepts "libz.so" and versioned names such as "libz.so.1". The ".so." test would also accept
// "foo.so.meta", so that ending is ruled out separately, in any letter case.
bool IsPreloadCandidate(const char* fileName)
{
    const bool sharedLibrary = EndsWith(fileName, ".so", false) || strstr(fileName, ".so.") != nullptr;
    return sharedLibrary && !EndsWith(fileName, ".meta", true);
}

// Walks the folder and everything below it, appending full paths in whatever order the directory
// yields them. The caller sorts. A folder that cannot be opened adds nothing.
void CollectPreloadCandidates(const EngineString& folder, dynamic_array<EngineString>& out)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const EngineString path = JoinPath(folder, EngineString(entry->d_name));
        struct stat status;
        // stat follows symbolic links, so a link to a library counts as a file. An entry that
        // cannot be examined, such as a dangling link, is skipped.
        if (stat(path.c_str(), &status) != 0)
            continue;
        // The directory test comes first, so a folder named "bar.so" is searched and never offered
        // as a library.
        if (S_ISDIR(status.st_mode))
            CollectPreloadCandidates(path, out);
        else if (IsPreloadCandidate(entry->d_name))
            out.push_back(path);
    }
    closedir(directory);
}

// Reports whether a whole component equals "..". For "sub/../../evil" the second component
// matches, while "a..b" passes because its component is four characters long. The terminator also
// ends a component, so a bare ".." is caught.
bool HasParentComponent(const char* name)
{
    // Either separator counts: names are normalised to '/' before they are joined.
    const char* component = name;
    for (const char* p = name;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            component = p + 1;
        }
    }
}

void CallWithDevice(const PluginRecord& record)
{
    // No device thread exists yet, so the calls need no device acquisition.
    if (record.entryPoints.pluginLoad != nullptr)
        record.entryPoints.pluginLoad(&s_KavriInterfaces);
}

// LoadPlugin returns text on success and failure alike, so the handle tells them apart. The event
// goes straight to this library: the engine's listeners and other plugins do not hear it, and the
// reported renderer is left alone.
bool LoadPreloadedPluginByName(const char* plainName)
{
    void* handle = nullptr;
    LoadPlugin(plainName, &handle);
    if (handle == nullptr)
        return false;
    // The build's preloaded plugins hear of the null device as soon as they are loaded.
    for (const PluginRecord& record : GetPluginRecords())
    {
        if (record.libraryHandle == handle && record.entryPoints.setGraphicsDevice != nullptr)
            record.entryPoints.setGraphicsDevice(nullptr, kPluginDeviceTypeNull, kGfxDeviceEventInitialize);
    }
    return true;
}
}

KavriInterfaces* GetKavriInterfaces()
{
    return &s_KavriInterfaces;
}

EngineString GetPluginsFolder()
{
    return JoinPath(GetPlayerDataFolder(), EngineString("Plugins"));
}

bool PreloadPluginsFromFolder(const EngineString& pluginsFolder)
{
    dynamic_array<EngineString> remaining(kMemTempAlloc);
    CollectPreloadCandidates(pluginsFolder, remaining);
    // Directory order is unspecified, so sorting makes the order of opening and the printed report
    // repeatable.
    std::sort(remaining.begin(), remaining.end(), [](const EngineString& a, const EngineString& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    bool loadedAny = false;
    // A library whose dependency sorts after it opens in a later pass.
    for (bool loadedInPass = true; loadedInPass && !remaining.empty();)
    {
        // A pass that opens nothing ends the loop, since another would fail the same way. Each
        // other pass shortens the list, so n files take at most n passes.
        loadedInPass = false;
        dynamic_array<EngineString> next(kMemTempAlloc);
        for (const EngineString& path : remaining)
        {
            // RTLD_NOW resolves every symbol at once, so a missing dependency fails here, where it
            // can be retried, rather than at a later call. The handle is dropped on purpose of
            // nothing else: the library stays open and gets no plugin record.
            if (dlopen(path.c_str(), RTLD_NOW) != nullptr)
            {
                PrintConsole("Preloaded '%s'\n", GetLastPathComponent(path).c_str());
                loadedInPass = true;
                loadedAny = true;
            }
            else
            {
                next.push_back(path);
            }
        }
        remaining.swap(next);
    }
    if (!remaining.empty())
    {
        PrintConsole("Unable to preload the following plugins:\n");
        for (const EngineString& path : remaining)
            PrintConsole("\t%s\n", GetLastPathComponent(path).c_str());
    }
    return loadedAny;
}

bool PreloadPlugins()
{
    return PreloadPluginsFromFolder(GetPluginsFolder());
}

// For "tools\gamma" the directory part is "tools" and the last component "gamma", so the first
// candidate is "x86/tools/libgamma.so" when the x86 folder exists.
EngineString FindPluginPathInFolder(const EngineString& pluginsFolder, const EngineString& name)
{
    EngineString normalized = name;
    ConvertStringBackslashesToSlashes(normalized);
    const EngineString architectureFolder = JoinPath(pluginsFolder, EngineString("x86"));
    // Without an x86 folder both entries are the plugins folder; the second round then repeats the
    // same checks and changes nothing.
    const EngineString folders[2] = { DirectoryExists(architectureFolder) ? architectureFolder : pluginsFolder, pluginsFolder };
    const EngineString directoryPart = RemoveLastPathComponent(normalized);
    const EngineString lastComponent = GetLastPathComponent(normalized);
    static const char* const kPrefixes[2] = { "lib", "" };
    for (const EngineString& folder : folders)
    {
        const EngineString base = directoryPart.empty() ? folder : JoinPath(folder, directoryPart);
        for (const char* prefix : kPrefixes)
        {
            const EngineString candidate = JoinPath(base, Format("%s%s.so", prefix, lastComponent.c_str()));
            if (FileExists(candidate))
                return candidate;
        }
    }
    // The name goes back exactly as given, backslashes included. LoadPlugin recognises "nothing
    // found" by comparing the result with the name, and a normalised copy could differ from it.
    return name;
}

EngineString FindPluginPath(const EngineString& name)
{
    return FindPluginPathInFolder(GetPluginsFolder(), name);
}

// Resolves, opens and registers in that order. Each failure returns the caller's own pointer,
// while success returns the text stored in the map, so a caller wanting a plain answer should look
// at outHandle, which is null unless the library opened.
const char* LoadPlugin(const char* name, void** outHandle)
{
    if (outHandle != nullptr)
        *outHandle = nullptr;
    if (name == nullptr)
        return name;
    // A ".." component would let game data reach libraries outside the data folder.
    if (HasParentComponent(name))
    {
        WarningString(Format("Plugins: refused plugin name '%s': it leaves the plugin folder", name).c_str());
        return name;
    }
    const char* path = nullptr;
    {
        // The lock covers just the lookup and the insertion. Opening the library and running its
        // load function happen after it is released.
        Mutex::AutoLock lock(GetPluginMutex());
        LoadedPluginNode* node = FindLoadedPlugin(name);
        if (node == nullptr)
        {
            const bool latestRuntime = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest;
            // The scripting runtime's folder is tried first, using the last component exactly as
            // written: no "lib" or ".so" is added there, unlike in the plugins folder.
            const EngineString runtimeCandidate = JoinPath(JoinPath(JoinPath(GetPlayerDataFolder(), EngineString(latestRuntime ? "MonoBleedingEdge" : "Mono")),
                EngineString("x86")), GetLastPathComponent(EngineString(name)));
            // A failed search is stored too, with the name as its own path, so the files are not
            // searched again for that name until the map is cleared.
            node = InsertLoadedPlugin(name, FileExists(runtimeCandidate) ? runtimeCandidate : FindPluginPath(EngineString(name)));
            if (node == nullptr)
                return name;
        }
        path = node->path.c_str();
    }
    // An unresolved name never reaches dlopen, which would look for a name without a slash in the
    // system's library directories.
    if (path[0] == '\0' || strcmp(path, name) == 0)
        return name;
    void* handle = dlopen(path, RTLD_NOW);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        WarningString(Format("Plugins: Couldn't open %s, error: %s", path, error != nullptr ? error : "").c_str());
        return name;
    }
    PluginEntryPoints entryPoints = {};
    // Slot i receives the symbol named by kPluginEntryPointNames[i], so the two lists must keep
    // the same order. dlsym gives null for an entry point the library lacks, and callers test for
    // that.
    void** slots[8] = {
        reinterpret_cast<void**>(&entryPoints.setGraphicsDevice),
        reinterpret_cast<void**>(&entryPoints.renderEvent),
        &entryPoints.getAudioEffectDefinitions,
        reinterpret_cast<void**>(&entryPoints.pluginLoad),
        reinterpret_cast<void**>(&entryPoints.pluginUnload),
        &entryPoints.renderingExtEvent,
        &entryPoints.renderingExtQuery,
        &entryPoints.shaderCompilerExtEvent,
    };
    for (int i = 0; i < 8; ++i)
        *slots[i] = dlsym(handle, kPluginEntryPointNames[i]);
    RegisterPluginEntryPoints(handle, entryPoints);
    if (outHandle != nullptr)
        *outHandle = handle;
    return path;
}

// dlopen returns the same handle for a library that is already open, so loading it again finds its
// record and does not run its load function twice. The record is stored before that function runs.
void RegisterPluginEntryPoints(void* libraryHandle, const PluginEntryPoints& entryPoints)
{
    dynamic_array<PluginRecord>& records = GetPluginRecords();
    for (const PluginRecord& record : records)
    {
        if (record.libraryHandle == libraryHandle)
            return;
    }
    records.push_back(PluginRecord{ libraryHandle, entryPoints });
    CallWithDevice(records.back());
    // No graphics device exists at registration yet.
    RegisterNativePluginFunctions(libraryHandle, entryPoints.renderingExtEvent, entryPoints.renderingExtQuery, entryPoints.shaderCompilerExtEvent);
}

void UnloadAllPlugins()
{
    dynamic_array<PluginRecord>& records = GetPluginRecords();
    for (const PluginRecord& record : records)
    {
        // The unload function lives in the library, so it must run before the close.
        if (record.entryPoints.pluginUnload != nullptr)
            record.entryPoints.pluginUnload();
        dlclose(record.libraryHandle);
    }
    // The records and the native function lists hold addresses inside the libraries just closed,
    // so both are emptied before anything walks them again.
    records.clear();
    ClearNativePluginFunctions();
    Mutex::AutoLock lock(GetPluginMutex());
    ClearLoadedPluginMap();
}

// Reads the array without creating it, so asking before the first plugin or after clean-up gives
// 0.
int GetPluginRecordCount()
{
    return s_PluginRecords != nullptr ? static_cast<int>(s_PluginRecords->size()) : 0;
}

// The count is 0 while there is no array, so the range check also guards the dereference. The
// pointer refers into the array and should not be held across a load or unload.
const PluginRecord* GetPluginRecord(int index)
{
    if (index < 0 || index >= GetPluginRecordCount())
        return nullptr;
    return &(*s_PluginRecords)[index];
}

int GetNativePluginCount()
{
    return GetPluginRecordCount();
}

int GetNativePluginAudioEffectDefinitions(int index, void*** definitions)
{
    *definitions = nullptr;
    const PluginRecord* record = GetPluginRecord(index);
    if (record == nullptr || record->entryPoints.getAudioEffectDefinitions == nullptr)
        return 0;
    // Count and pointer are made to agree: a plugin that returns 3 but leaves the pointer null is
    // reported as 0 and null. The caller's pointer must not be null, as it is written before any
    // check.
    const int count = reinterpret_cast<KavriGetAudioEffectDefinitionsFunction>(record->entryPoints.getAudioEffectDefinitions)(definitions);
    if (count <= 0 || *definitions == nullptr)
    {
        *definitions = nullptr;
        return 0;
    }
    return count;
}

void SendPluginRenderEvent(int32_t eventID)
{
    for (const PluginRecord& record : GetPluginRecords())
    {
        if (record.entryPoints.renderEvent != nullptr)
            record.entryPoints.renderEvent(eventID);
    }
}

int32_t GetPluginRenderer() { return GetPluginRendererKind(); }

void PluginsSetGraphicsDevice(void* device, int32_t renderer, int32_t eventType)
{
    // Set before anyone is called, so a listener that asks for the renderer while handling the
    // event already sees the new one.
    if (eventType == kGfxDeviceEventInitialize)
        SetPluginRendererKind(renderer);
    GetEngineEventCallbacks().graphicsDeviceEvent.Invoke(eventType);
    // Bounds are read again after each call: a plugin may load another.
    dynamic_array<PluginRecord>& records = GetPluginRecords();
    for (size_t i = 0; i < records.size(); ++i)
    {
        // The function pointer is copied out of the record before the call, because a plugin that
        // loads another can make the array grow while its handler runs.
        const KavriSetGraphicsDeviceFunction entry = records[i].entryPoints.setGraphicsDevice;
        if (entry != nullptr)
            entry(device, renderer, eventType);
    }
    // Once every listener has heard of the shutdown, plugins asking see no device again.
    if (eventType == kGfxDeviceEventShutdown)
        SetPluginRendererKind(kPluginDeviceTypeNull);
}

// The comma expression exists for its side effect: initialising this constant installs the fan-out
// as the device layer's sink during static initialisation.
static const bool s_GraphicsDeviceEventSinkInstalled = (SetGraphicsDeviceEventSink(PluginsSetGraphicsDevice), true);

void InstallPluginLibraryLoader()
{
    SetPluginLibraryLoader(LoadPreloadedPluginByName);
}

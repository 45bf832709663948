// Loading the managed assemblies the script manager names and the reload sequence: release what
// refers to managed code, load the engine assemblies, rebuild the engine's views of them, load the
// game's assemblies, tell the engine. Also where each file is looked for and which folders hold
// trusted platform code.
#include "Runtime/Mono/Manager/MonoManager.h"

#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptReloadHooks.h"
#include "Runtime/Mono/Manager/ScriptingProfiler.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Profiler/ProfilerTime.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>

namespace
{
    const ScriptReloadProvider kNoScriptReload = {};
    // Never null: with no provider installed it points at the empty table, so callers test single
    // hooks and not the table.
    const ScriptReloadProvider* s_ScriptReload = &kNoScriptReload;

    // What the load error names as its origin, as the runtime's own reports do.
    const char* const kLoadErrorFile = "Runtime/Mono/MonoManager";
    const int kLoadErrorLine = 964;

    int64_t NowMicroseconds()
    {
        timeval now;
        gettimeofday(&now, nullptr);
        return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
    }

    const dynamic_array<EngineString>& SearchPaths()
    {
        static const dynamic_array<EngineString> kNone(kMemMono);
        const dynamic_array<EngineString>* paths = GetAssemblySearchPaths();
        return paths != nullptr ? *paths : kNone;
    }

    EngineString WithForwardSlashes(const EngineString& path)
    {
        EngineString converted(path, kMemTempAlloc);
        for (size_t i = 0; i < converted.size(); ++i)
            if (converted[i] == '\\')
                converted[i] = '/';
        return converted;
    }

    // Compares device and inode, so two spellings of a path, or a symbolic link to it, count as
    // the same file. If either path cannot be examined, the answer is false.
    bool IsSameFile(const char* first, const char* second)
    {
        struct stat a;
        struct stat b;
        if (stat(first, &a) != 0 || stat(second, &b) != 0)
            return false;
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    bool IsDirectoryInSearchPaths(const EngineString& folder)
    {
        for (const EngineString& searchPath : SearchPaths())
            if (IsSameFile(folder.c_str(), searchPath.c_str()))
                return true;
        return false;
    }

    // A static method of the engine assembly (its forwarded classes included), looked up by name;
    // a thrown exception is logged for the manager.
    void InvokeEngineMethod(const MonoManager& manager, const char* nameSpace, const char* className, const char* methodName)
    {
        MonoClass* klass = manager.GetClassInAssembly(EngineString::MakeReference(className), EngineString::MakeReference(nameSpace),
            EngineString::MakeReference("KavriEngine.dll"));
        // -1 accepts any parameter count, yet the invoke passes no arguments, so the named method
        // must take none. A missing class or method is skipped without a report.
        MonoMethod* method = klass != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
        if (method == nullptr)
            return;
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(method, nullptr, nullptr, &exception);
        if (exception != nullptr)
            LogManagedException(exception, manager.GetInstanceID(), nullptr, true);
    }

    // A static method of the core class table; a thrown exception is logged for the manager.
    void InvokeCoreMethod(const MonoManager& manager, MonoMethod* method, void** arguments)
    {
        if (method == nullptr)
            return;
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
            LogManagedException(exception, manager.GetInstanceID(), nullptr, true);
    }

    void RunCallbacks(FixedCallbackList<>& list)
    {
        list.Invoke();
    }
}

// Keeps the pointer, not a copy, so the provider must stay alive until it is replaced. Null goes
// back to the empty table.
void SetScriptReloadProvider(const ScriptReloadProvider* provider)
{
    s_ScriptReload = provider != nullptr ? provider : &kNoScriptReload;
}

const ScriptReloadProvider& GetScriptReloadProvider()
{
    return *s_ScriptReload;
}

// Each ID is resolved at its turn; 0 and IDs that yield no object are skipped. A behaviour is
// removed from its manager only while it is in one, and any other object goes to the disable hook
// if one is installed.
void DisableScriptObjects(const int32_t* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (instanceIDs[i] == 0)
            continue;
        Object* object = FindOrLoadObject(instanceIDs[i]);
        if (object == nullptr)
            continue;
        if (object->IsDerivedFrom(&kTypeRecordBehaviour))
        {
            Behaviour* behaviour = static_cast<Behaviour*>(object);
            if (behaviour->IsAddedToManager())
                behaviour->RemoveFromManager();
        }
        else if (s_ScriptReload->callScriptableObjectDisable != nullptr)
            s_ScriptReload->callScriptableObjectDisable(*object);
    }
}

// Uses the folder that AssemblyFileExists remembered, and that only in override mode; otherwise it
// passes kFolderNotFound, as the lookup without an override does.
EngineString MonoManager::GetAssemblyPath(int index) const
{
    int folder = kFolderNotFound;
    if (m_OverrideState == 1 && index >= 0 && size_t(index) < m_FoundFolderIndices.size())
        folder = m_FoundFolderIndices[size_t(index)];
    return GetAssemblyPath(index, folder);
}

// Folder 1 of the search paths {A, B} gives the assembly's name inside B; an index outside the
// paths gives it inside Managed. An index outside the names leaves the name empty rather than
// failing.
EngineString MonoManager::GetAssemblyPath(int index, int folderIndex) const
{
    EngineString name(kMemString);
    if (index >= 0 && size_t(index) < m_AssemblyNames.size())
        name = m_AssemblyNames[size_t(index)];
    const dynamic_array<EngineString>& paths = SearchPaths();
    if (folderIndex >= 0 && size_t(folderIndex) < paths.size())
        return JoinPath(paths[size_t(folderIndex)], name);
    return JoinPath(EngineString("Managed", kMemTempAlloc), name);
}

bool MonoManager::AssemblyFileExists(int index)
{
    // Past the list there is no file to look for (a list shorter than the engine's 47 names).
    if (index < 0 || size_t(index) >= m_AssemblyNames.size())
        return false;
    // -1 means undecided. The command line is read once and the answer kept until
    // BeginReloadAssembly sets -1 again.
    if (m_OverrideState == -1)
        m_OverrideState = GetCommandLineOptionValue("overrideMonoSearchPath").empty() ? 0 : 1;
    if (m_OverrideState == 0)
        return FileExists(GetAssemblyPath(index, kFolderNotFound));
    if (size_t(index) < m_FoundFolderIndices.size() && m_FoundFolderIndices[size_t(index)] != kFolderNotSearched)
        return FileExists(GetAssemblyPath(index, m_FoundFolderIndices[size_t(index)]));
    if (size_t(index) >= m_FoundFolderIndices.size())
        m_FoundFolderIndices.resize_initialized(size_t(index) + 1, kFolderNotSearched);
    const dynamic_array<EngineString>& paths = SearchPaths();
    // The first folder that holds the file wins, so earlier search paths shadow later ones.
    for (size_t folder = 0; folder < paths.size(); ++folder)
    {
        if (!FileExists(JoinPath(paths[folder], m_AssemblyNames[size_t(index)])))
            continue;
        // Must be stored before the message is printed, because GetAssemblyPath(index) reads the
        // folder from this entry.
        m_FoundFolderIndices[size_t(index)] = static_cast<int32_t>(folder);
        PrintConsole("Found Assembly:%s\n", GetAssemblyPath(index).c_str());
        return true;
    }
    m_FoundFolderIndices[size_t(index)] = kFolderNotFound;
    return false;
}

AssemblyAvailabilitySet MonoManager::GetAvailableAssemblies()
{
    const int count = static_cast<int>(m_AssemblyNames.size());
    AssemblyAvailabilitySet available(count);
    for (int i = 0; i < count; ++i)
        if (i != kUnusedAssemblyIndex)
            available.Set(i, AssemblyFileExists(i));
    return available;
}

AssemblyAvailabilitySet MonoManager::GetAvailableEngineAssemblies(bool check)
{
    AssemblyAvailabilitySet available(kEngineAssemblyBitCount);
    if (check)
        for (int i = kEngineAssemblyIndex; i <= kLastEngineAssemblyIndex; ++i)
            available.Set(i, AssemblyFileExists(i));
    return available;
}

// Returns true on failure, not on success. An empty list or set means there is nothing to do,
// hence false. One failed assembly does not stop the loop: the rest are still tried.
bool MonoManager::LoadAssemblies(const AssemblyAvailabilitySet& available)
{
    bool failed = false;
    bool engineLoaded = false;
    if (m_AssemblyNames.empty() || !available.Any())
        return false;
    // Slots past the set's bit count are left as they are, which differs from a clear bit: that
    // one empties the slot.
    for (int i = 0; size_t(i) < m_AssemblyNames.size() && i < available.GetBitCount(); ++i)
    {
        if (m_Images.size() <= size_t(i))
            m_Images.resize_initialized(size_t(i) + 1, nullptr);
        if (!available.Test(i))
        {
            m_Images[size_t(i)] = nullptr;
            continue;
        }
        // Indices above kUnusedAssemblyIndex have no such test and are loaded again whenever their
        // bit is set. EndReloadAssembly relies on the skip: its set names the engine assemblies
        // too, and those from the first pass stay.
        if (i <= kUnusedAssemblyIndex)
        {
            // An engine assembly stays loaded.
            if (m_Images[size_t(i)] != nullptr)
                continue;
            engineLoaded = true;
        }
        const EngineString path = GetAssemblyPath(i);
        m_Images[size_t(i)] = nullptr;
        const EngineString absolute = MakeAbsolutePath(path);
        dynamic_array<uint8_t, 0> bytes(kMemTempAlloc);
        MonoAssembly* assembly = nullptr;
        if (ReadWholeFileToArray(bytes, absolute))
        {
            KavriMonoImageOpenStatus status = 0;
            // The 1 asks the runtime to copy the data; bytes is freed at the end of this
            // iteration, while the image lives on.
            MonoImage* image = g_MonoFunctions.mono_image_open_from_data_with_name(reinterpret_cast<char*>(bytes.data()),
                static_cast<uint32_t>(bytes.size()), 1, &status, 0, absolute.c_str());
            if (status != 0 || image == nullptr)
                PrintConsole("Failed loading assembly %s\n", path.c_str());
            else
            {
                assembly = g_MonoFunctions.mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
                // The assembly keeps its own reference to the image.
                g_MonoFunctions.mono_image_close(image);
                if (status != 0 || assembly == nullptr)
                {
                    // An assembly that comes with a bad status is discarded too, so the null test
                    // below covers both outcomes.
                    assembly = nullptr;
                    PrintConsole("Failed loading assembly '%s'\n", path.c_str());
                }
            }
        }
        if (assembly != nullptr)
            m_Images[size_t(i)] = g_MonoFunctions.mono_assembly_get_image(assembly);
        // One check covers an unreadable file, a rejected image and a failed load. With
        // mono-codegen set to aotgen a null image is tolerated: neither reported nor counted as a
        // failure.
        if (m_Images[size_t(i)] == nullptr && !BootConfigValueEquals("mono-codegen", "aotgen"))
        {
            EngineString message("Loading script assembly \"", kMemTempAlloc);
            message += path;
            message += "\" failed!";
            ReportLogEntry(message.c_str(), 0, kLoadErrorFile, kLoadErrorLine, kLogModeError, GetInstanceID());
            failed = true;
        }
    }
    // Waits for the end of the loop, so the initializer runs once per pass, after every assembly
    // of that pass has been tried. A pass that finds the engine assemblies already loaded does not
    // run it again.
    if (engineLoaded)
        InvokeEngineMethod(*this, "KavriEngine", "ClassLibraryInitializer", "Init");
    return failed;
}

// The order matters: pending preloads finish, native objects drop their managed references, the
// unload callbacks run and the images go, and only then are the engine assemblies loaded. Script
// assemblies wait for EndReloadAssembly, because the class tables are rebuilt in between.
int MonoManager::BeginReloadAssembly(AssemblyReloadState& state)
{
    PrintConsole("Begin MonoManager ReloadAssembly\n");
    // No queue yet means nothing is pending.
    if (PreloadQueue* queue = GetCreatedPreloadQueue())
        queue->WaitForAll();
    // Taken after the wait, so time spent on pending preloads is not part of the duration printed
    // at the end.
    state.startMicroseconds = NowMicroseconds();
    InvokeInstalledHook(reinterpret_cast<void*>(static_cast<intptr_t>(GetInstanceID())));
    if (!m_Images.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    CollectInstanceIDsOfType(&kTypeRecordMonoBehaviour, state.behaviourIDs);
    for (int32_t id : state.behaviourIDs)
    {
        Object* behaviour = FindOrLoadObject(id);
        if (behaviour != nullptr && s_ScriptReload->releaseForDomainReload != nullptr)
            s_ScriptReload->releaseForDomainReload(*behaviour);
    }
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        CollectObjectsOfType(&kTypeRecordObject, objects);
        for (Object* object : objects)
            if (object->GetManagedWrapper().GetTarget() != nullptr)
                object->SetCachedScriptingObject(nullptr);
    }

    // What holds managed classes (the core class table among them) lets go before the images do.
    RunBeforeAssemblyUnloadCallbacks(m_CommonClasses);
    // An engine slot that is not null makes LoadAssemblies skip that assembly, so leftovers here
    // would keep the old images in use.
    for (MonoImage*& image : m_Images)
        image = nullptr;

    // Installed before the engine assemblies are loaded below, so the runtime can already ask
    // IsPlatformCodeAssembly about them.
    g_MonoFunctions.mono_security_set_core_clr_platform_callback(IsPlatformCodeAssembly);
    g_MonoFunctions.mono_security_set_mode(0);
    g_MonoFunctions.mono_verifier_set_mode(0);
    g_MonoFunctions.mono_kavri_socket_security_enabled_set(0);
    ResetScriptingProfilerEvents(GetScriptingProfiler());

    // Forgets the override decision and the remembered folders, so each file is looked for afresh.
    // This must precede the loop below, whose AssemblyFileExists calls fill them in again.
    m_OverrideState = -1;
    m_FoundFolderIndices.clear_dealloc();
    m_FoundFolderIndices.resize_initialized(m_AssemblyNames.size(), kFolderNotSearched);

    AssemblyAvailabilitySet engine(kEngineAssemblyBitCount);
    for (int i = kEngineAssemblyIndex; i <= kLastEngineAssemblyIndex; ++i)
        engine.Set(i, AssemblyFileExists(i));
    const AssemblyAvailabilitySet copy = engine;
    const bool failed = LoadAssemblies(copy);

    // Comes after the old references are dropped, so objects that only they kept alive can be
    // collected; it runs after a failed load too.
    CollectManagedGarbage(GetGCMaxGeneration());

    if (!failed)
        return kReloadSucceeded;
    // The engine slots are emptied together with the tables that refer to their classes, so
    // nothing keeps pointing into a load that did not complete.
    for (size_t i = 0; i <= size_t(kUnusedAssemblyIndex) && i < m_Images.size(); ++i)
        m_Images[i] = nullptr;
    m_TypeToManagedClass.clear();
    m_ClassNativeTypes.clear();
    ClearCommonManagedClasses(m_CommonClasses);
    return kReloadFailed;
}

void MonoManager::OnEngineAssembliesLoaded()
{
    // Rebuilds the core class table (here, on the main thread) and whatever else caches classes.
    RunAfterAssemblyLoadCallbacks(m_CommonClasses);
    CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(m_CommonClasses.genericListClass), reinterpret_cast<MonoClass*>(m_CommonClasses.byteClass));
    RebuildTypeTables();
    if (MonoMethod* setProjectFolder = GetCoreScriptingClasses().stackTraceUtilitySetProjectFolder)
    {
        EngineString folder = GetCurrentDirectory();
        // An unknown folder stays empty; adding the slash regardless would name the root of the
        // file system.
        if (!folder.empty())
            folder += "/";
        void* arguments[] = {g_MonoFunctions.mono_string_new_wrapper(folder.c_str())};
        InvokeCoreMethod(*this, setProjectFolder, arguments);
    }
}

// True means that at least one assembly failed. The remaining steps do not depend on it, so the
// callbacks run after a partial load too.
bool MonoManager::EndReloadAssembly(AssemblyReloadState& state, const AssemblyAvailabilitySet& available)
{
    const AssemblyAvailabilitySet copy = available;
    const bool failed = LoadAssemblies(copy);
    InvokeCoreMethod(*this, GetCoreScriptingClasses().kavriSynchronizationContextInitializeSynchronizationContext, nullptr);
    if (s_ScriptReload->clearScriptSerializationCaches != nullptr)
        s_ScriptReload->clearScriptSerializationCaches();
    if (s_ScriptReload->rebuildScriptSerializationTables != nullptr)
        s_ScriptReload->rebuildScriptSerializationTables();
    RunCallbacks(GetEngineEventCallbacks().scriptAssembliesLoaded);

    // No script instance is expected to exist here. The check sits between the two callback lists,
    // so it also sees what the scriptAssembliesLoaded callbacks created.
    dynamic_array<int32_t> alive(kMemTempAlloc);
    CollectInstanceIDsOfTypes(&kTypeRecordMonoBehaviour, alive, &kTypeRecordMonoScript, nullptr);
    if (!alive.empty())
        ErrorString("Instances of MonoBehaviour or MonoScript found during assembly reload.");

    RunCallbacks(GetEngineEventCallbacks().didReloadScriptAssemblies);
    // 2500000 microseconds become 2.5e9 nanoseconds and are printed as 2.500.
    const int64_t elapsed = MicrosecondsToNanoseconds(NowMicroseconds() - state.startMicroseconds);
    PrintConsole("- Completed reload, in %6.3f seconds\n", double(elapsed) * 1e-9);
    return failed;
}

// Failed engine assemblies end the reload at once with kReloadFailed; a failure in the second pass
// gives 1, after the whole sequence has run.
int MonoManager::ReloadAssembly(bool flag)
{
    AssemblyReloadState state;
    state.flag = flag;
    if (BeginReloadAssembly(state) == kReloadFailed)
        return kReloadFailed;
    OnEngineAssembliesLoaded();
    if (s_ScriptReload->buildTypeToManagedClassTable != nullptr)
        s_ScriptReload->buildTypeToManagedClassTable(*this);
    return EndReloadAssembly(state, GetAvailableAssemblies()) ? 1 : kReloadSucceeded;
}

void MonoManager::ReloadAllAssemblies()
{
    // Without a root domain there is nothing to load into: a game without scripts has no runtime.
    if (!IsScriptingDomainInitialized())
        return;
    ReloadAssembly(false);
}

// Both sides are made absolute and given forward slashes before an exact text comparison, so
// "Managed\Game.dll" matches "Managed/Game.dll" while a different letter case does not.
bool MonoManager::IsScriptAssemblyPath(const EngineString& path) const
{
    if (m_AssemblyNames.size() <= size_t(kFirstScriptAssemblyIndex))
        return false;
    const EngineString wanted = WithForwardSlashes(MakeAbsolutePath(path));
    for (int i = kFirstScriptAssemblyIndex; size_t(i) < m_AssemblyNames.size(); ++i)
        if (WithForwardSlashes(MakeAbsolutePath(GetAssemblyPath(i))) == wanted)
            return true;
    return false;
}

// A path counts when its immediate folder is one of the search paths; a file in a subfolder does
// not, unless that subfolder is listed itself. A null path is answered with 0.
mono_bool IsPlatformCodeAssembly(const char* imagePath)
{
    if (imagePath == nullptr)
        return 0;
    const EngineString folder = RemoveLastPathComponent(WithForwardSlashes(EngineString(imagePath, kMemTempAlloc)));
    return IsDirectoryInSearchPaths(folder) ? 1 : 0;
}

// The extension goes after the full name, so "Game.dll" becomes "Game.dll.mdb", unlike the pdb
// form.
EngineString GetAssemblyMdbPath(const EngineString& path)
{
    return AppendPathExtension(path, EngineString("mdb", kMemTempAlloc));
}

// "Game.dll" gives "Game.pdb": the text before ".dll" is kept. The match is case-sensitive, and a
// path without it gets the extension added to the whole.
EngineString GetAssemblyPdbPath(const EngineString& path)
{
    const char* text = path.c_str();
    const char* dll = std::strstr(text, ".dll");
    const EngineString stem = dll != nullptr ? EngineString(text, size_t(dll - text), kMemString) : EngineString(path, kMemString);
    return AppendPathExtension(stem, EngineString("pdb", kMemTempAlloc));
}

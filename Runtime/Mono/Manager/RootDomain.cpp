/*
 * Brings the Mono root domain up and takes it down again, reaching the runtime through the table
 * g_MonoFunctions. CreateRootDomain first sets what has to be in place before the runtime starts:
 * library callbacks, search folders, crash handlers and arguments. It then calls
 * mono_jit_init_version, and only with a domain in hand applies the configuration and adds
 * internal calls, seams and the profiler. CleanupScriptingDomain takes the seams away first and
 * the domain state last, so it can only follow a set-up.
 */
#include "Runtime/Mono/Manager/RootDomain.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/Manager/CrashSignals.h"
#include "Runtime/Mono/Manager/NativeLibraryResolution.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingProfiler.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Utilities/CommandLine.h"

#include <signal.h>
#include <string.h>

namespace
{
const char kRootDomainName[] = "Kavri Root Domain";
const char kLegacyRuntimeVersion[] = "v2.0.50727";
const char kLatestRuntimeVersion[] = "v4.0.30319";

void RestoreDefaultSignalAction(int signalNumber)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}
}

// Folders "lib" and "etc" give nine chars: l i b NUL e t c NUL NUL. An empty list gives a single
// NUL, so the buffer's data can be handed over in that case too.
dynamic_array<char> BuildAssemblySearchPathBuffer(const dynamic_array<EngineString>& folders)
{
    dynamic_array<char> buffer(kMemMono);
    for (const EngineString& folder : folders)
    {
        for (size_t i = 0; i < folder.size(); ++i)
            buffer.push_back(folder.c_str()[i]);
        buffer.push_back('\0');
    }
    buffer.push_back('\0');
    return buffer;
}

void SetAssemblySearchPaths(const dynamic_array<EngineString>& folders, const EngineString& configFolder)
{
    for (size_t i = 0; i < folders.size(); ++i)
        PrintConsole("Mono path[%d] = '%s'\n", int(i), folders[i].c_str());
    PrintConsole("Mono config path = '%s'\n", configFolder.c_str());
    // The first folder also serves as Mono's assembly directory, so the order of the list matters.
    // With an empty list an empty string is passed, as there is no first element to read.
    g_MonoFunctions.mono_set_dirs(folders.empty() ? "" : folders[0].c_str(), configFolder.c_str());
    const dynamic_array<char> buffer = BuildAssemblySearchPathBuffer(folders);
    g_MonoFunctions.mono_set_assemblies_path_null_separated(buffer.data());
    ReplaceAssemblySearchPaths(folders);
}

bool CreateRootDomain(const dynamic_array<EngineString>& assemblyFolders, const EngineString& configFolder,
    const EngineString& managedFolder, int argc, char** argv)
{
    const ScriptingHostProvider& host = GetScriptingHostProvider();
    g_MonoFunctions.mono_set_find_plugin_callback(FindPluginLibrary);
    SetScriptingRuntimeFolder(host.getManagedRuntimeFolder());
    g_MonoFunctions.mono_dl_fallback_register(FallbackLoadLibrary, FallbackLoadSymbol, FallbackCloseLibrary, nullptr);
    SetClassUserDataOffset(g_MonoFunctions.mono_class_get_userdata_offset());
    CreateScriptingDomainState();

    // Comes before the search paths, the crash handlers and the runtime's start, so that a native
    // debugger attached here can step through all of them.
    host.waitForNativeDebugger();

    const EngineString overrideFolder = GetCommandLineOptionValue("overrideMonoSearchPath");
    // An override that names no existing folder is ignored without a message. With override "/o"
    // and folders A and B the list becomes /o, A, B, which also makes /o the folder given to
    // mono_set_dirs.
    if (!overrideFolder.empty() && DirectoryExists(overrideFolder))
    {
        dynamic_array<EngineString> folders(kMemMono);
        folders.push_back(EngineString(overrideFolder, kMemMono));
        for (const EngineString& folder : assemblyFolders)
            folders.push_back(EngineString(folder, kMemMono));
        SetAssemblySearchPaths(folders, configFolder);
    }
    else
    {
        SetAssemblySearchPaths(assemblyFolders, configFolder);
    }

    InstallCrashSignalHandlers();
    // Has to precede mono_jit_init_version, so that the optimisation flags hold from the first
    // method the JIT compiles.
    g_MonoFunctions.mono_set_defaults(0, g_MonoFunctions.mono_parse_default_optimizations(nullptr));

    // The runtime keeps the vector for the life of the process.
    static char s_EmptyArgument[1] = {'\0'};
    static char* s_EmptyArgumentVector[2] = {s_EmptyArgument, nullptr};
    // Without an argv the given argc is ignored and the runtime sees one empty argument. A
    // caller's own argv is handed over as it is, so it must live as long as the static one.
    if (argv == nullptr)
        g_MonoFunctions.mono_kavri_runtime_set_main_args(1, s_EmptyArgumentVector);
    else
        g_MonoFunctions.mono_kavri_runtime_set_main_args(argc, argv);
    g_MonoFunctions.mono_kavri_set_data_dir(managedFolder.c_str());

    const char* runtimeVersion = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest ? kLatestRuntimeVersion : kLegacyRuntimeVersion;
    MonoDomain* domain = g_MonoFunctions.mono_jit_init_version(kRootDomainName, runtimeVersion);
    // The callbacks, search paths and crash handlers are set by now, and a false return leaves
    // them in place.
    if (domain == nullptr)
        return false;

    g_MonoFunctions.mono_config_parse(nullptr);
    // Makes the calling thread the runtime's main thread, so CreateRootDomain must be called on
    // the engine's main thread.
    g_MonoFunctions.mono_thread_set_main(g_MonoFunctions.mono_thread_current());
    EngineString configFile = GetApplicationPath();
    // The suffix is added to the whole path, extension included: "/app/Game.exe" becomes
    // "/app/Game.exe.config".
    configFile += ".config";
    g_MonoFunctions.mono_kavri_domain_set_config(domain, GetApplicationFolder().c_str(), configFile.c_str());
    g_MonoFunctions.mono_kavri_set_embeddinghostname("Kavri");
    g_MonoFunctions.mono_runtime_unhandled_exception_policy_set(0);

    // Managed code can call into the engine only once its internal calls are registered, so this
    // has to come before any game assembly runs.
    RegisterAllInternalCalls();
    InstallScriptingRuntimeSeams();
    CreateScriptingProfiler();

    host.waitForManagedDebugger();
    return true;
}

void CleanupScriptingDomain()
{
    if (!IsScriptingDomainInitialized())
        return;
    // Nothing may reach the runtime through a seam while it goes down.
    RemoveScriptingRuntimeSeams();
    // Where these entries are not bound, or no root domain is found, only the JIT clean-up is
    // skipped; the steps below still run.
    if (g_MonoFunctions.mono_kavri_jit_cleanup != nullptr && g_MonoFunctions.mono_get_root_domain != nullptr)
    {
        if (MonoDomain* root = g_MonoFunctions.mono_get_root_domain())
            g_MonoFunctions.mono_kavri_jit_cleanup(root);
    }
    DestroyScriptingProfiler();
    // With the runtime down, a late fault or abort now takes the system's default action instead
    // of entering a handler that was installed while the runtime was up.
    RestoreDefaultSignalAction(SIGSEGV);
    RestoreDefaultSignalAction(SIGABRT);
    DestroyScriptingDomainState();
}

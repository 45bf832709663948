// The data builder's managed runtime, started and cleaned up as the player does it.
#include "Tools/DataBuilder/BuilderScriptRuntime.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Manager/RootDomain.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

#include <climits>
#include <cstdlib>

namespace
{
enum class HostState
{
    kNotStarted,
    kRunning,
    kFailed,
    kShutDown,
};
HostState s_State = HostState::kNotStarted;
std::string s_DataFolder;
std::string s_RuntimeFolder;

// Native libraries of managed code are looked for in the runtime folder being written.
EngineString BuilderRuntimeFolder()
{
    return EngineString(s_RuntimeFolder.c_str());
}
} // namespace

bool StartBuilderScriptRuntime(const std::string& dataFolder, std::string& error)
{
    if (s_State == HostState::kRunning && s_DataFolder == dataFolder)
        return true;
    if (s_State != HostState::kNotStarted)
    {
        error = s_State == HostState::kRunning ? "this process already writes the scripts of " + s_DataFolder
                                               : std::string("the managed runtime cannot start again in this process");
        return false;
    }
    s_State = HostState::kFailed;
    s_DataFolder = dataFolder;
    char absolute[PATH_MAX];
    if (realpath(dataFolder.c_str(), absolute) == nullptr)
    {
        error = "cannot find " + dataFolder;
        return false;
    }
    const std::string folder = absolute;
    s_RuntimeFolder = folder + "/Mono/x86";
    // The script manager finds the assemblies through the engine's file system, below the engine's
    // current directory, which the player sets to its data folder.
    if (!HasFileSystem())
        CreateFileSystem();
    SetCurrentDirectory(EngineString(folder.c_str()));
    ScriptingHostProvider host = GetScriptingHostProvider();
    host.getManagedRuntimeFolder = BuilderRuntimeFolder;
    SetScriptingHostProvider(host);
    const std::string managed = folder + "/Managed";
    dynamic_array<EngineString> folders(kMemMono);
    folders.push_back(EngineString(managed.c_str(), kMemMono));
    if (!InitializeScriptingRuntime(folders, EngineString((folder + "/Mono/etc").c_str()), EngineString(managed.c_str()),
            EngineString((s_RuntimeFolder + "/libmono.so").c_str()), 0, nullptr, nullptr))
    {
        error = "the managed runtime of " + dataFolder + " did not start";
        return false;
    }
    s_State = HostState::kRunning;
    return true;
}

bool IsBuilderScriptRuntimeRunning()
{
    return s_State == HostState::kRunning;
}

void ShutDownBuilderScriptRuntime()
{
    if (s_State != HostState::kRunning)
        return;
    DestroySerializationHandlerSets();
    CleanupScriptingDomain();
    s_State = HostState::kShutDown;
}

// The cost of the engine's root domain start against the runtime's bare start, each measured as
// one child process of this run from fork to exit (a runtime starts once per process): the
// engine's InitializeScriptingRuntime (bind, CreateRootDomain with every module's internal calls)
// with the engine's assemblies and a game assembly loaded, against binding the same library and a
// bare mono_jit_init_version. Host build only; registered before the call-cost benchmarks, which
// start a runtime in this process.
#include "KavriBuildPaths.h"
#include "KavriManagedRuntimeFiles.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Settings/DynamicLibrary.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// One data folder for the whole run, with the test fixtures as the game's assembly.
const std::string* DataFolder(benchmark::State& state)
{
    if (KAVRI_UNDER_EMULATOR)
    {
        state.SkipWithError("not measured under the emulator");
        return nullptr;
    }
    if (MonoTestRuntime::Get().IsRunning() || IsMonoLibraryLoaded())
    {
        state.SkipWithError("a runtime already runs in this process: run these on their own (--benchmark_filter=RootDomain)");
        return nullptr;
    }
    static TemporaryFolder scratch("kavri-rootdomain-bench-");
    static std::string folder;
    if (folder.empty() && scratch.IsValid())
    {
        GameDescription description;
        description.scripting.enabled = true;
        description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_FIXTURES);
        std::string error;
        if (BuildDataFolder(description, scratch.Full("Game_Data"), error))
            folder = scratch.Full("Game_Data");
    }
    if (folder.empty())
    {
        state.SkipWithError("the data builder failed");
        return nullptr;
    }
    return &folder;
}

bool OpenAssembly(MonoDomain* domain, const std::string& path)
{
    MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(domain, path.c_str());
    return assembly != nullptr && g_MonoFunctions.mono_assembly_get_image(assembly) != nullptr;
}

// The engine's start as the player makes it, then the engine's assemblies and the game's.
int EngineStart(const std::string& data)
{
    const std::string managed = data + "/Managed";
    dynamic_array<EngineString> folders;
    folders.push_back(EngineString(managed.c_str()));
    if (!InitializeScriptingRuntime(folders, EngineString((data + "/Mono/etc").c_str()), EngineString(managed.c_str()),
            EngineString((data + "/Mono/x86/libmono.so").c_str()), 0, nullptr, nullptr))
        return 2;
    MonoDomain* domain = g_MonoFunctions.mono_get_root_domain();
    const char* const assemblies[] = {kEngineAssemblyNames[0], kEngineAssemblyNames[1], "KavriTestFixtures.dll"};
    for (const char* name : assemblies)
    {
        if (!OpenAssembly(domain, managed + "/" + name))
            return 3;
    }
    return 0;
}

// The same library bound the same way, the folders the runtime needs to find its class library,
// and the root domain: nothing else.
int BareStart(const std::string& data)
{
    const std::string managed = data + "/Managed";
    const std::string config = data + "/Mono/etc";
    void* library = LoadDynamicLibrary(EngineString((data + "/Mono/x86/libmono.so").c_str()), true);
    if (library == nullptr || BindMonoFunctionTable(g_MonoFunctions, library, nullptr, nullptr) != 0)
        return 2;
    g_MonoFunctions.mono_set_dirs(managed.c_str(), config.c_str());
    std::string searchPath = managed;
    searchPath.push_back('\0');
    searchPath.push_back('\0');
    g_MonoFunctions.mono_set_assemblies_path_null_separated(searchPath.c_str());
    return g_MonoFunctions.mono_jit_init_version("Kavri Root Domain", "v2.0.50727") != nullptr ? 0 : 3;
}

// Seconds from fork to the child's end; negative when the child failed.
double TimeChild(int (*start)(const std::string&), const std::string& data)
{
    fflush(stdout);
    fflush(stderr);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        // The start's console lines are not part of the figure's output.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
        {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // No clean-up: the figure is the start alone.
        _exit(start(data));
    }
    if (child < 0)
        return -1.0;
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

void RunChildren(benchmark::State& state, int (*start)(const std::string&))
{
    const std::string* data = DataFolder(state);
    if (data == nullptr)
        return;
    for (auto _ : state)
    {
        const double seconds = TimeChild(start, *data);
        if (seconds < 0.0)
        {
            state.SkipWithError("the child's runtime start failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_RootDomainEngineStartInChild(benchmark::State& state)
{
    RunChildren(state, EngineStart);
}
BENCHMARK(BM_RootDomainEngineStartInChild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RootDomainBareJitInitInChild(benchmark::State& state)
{
    RunChildren(state, BareStart);
}
BENCHMARK(BM_RootDomainBareJitInitInChild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

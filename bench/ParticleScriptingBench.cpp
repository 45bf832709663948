// The particle system's scripting calls on the real runtime, each against its baseline in the
// same run: GetParticles of 10,000 particles from C# through the internal call against the
// native copy into script records (CopyToScriptParticles; target: at most 1.2 times), and a module
// property's set and get from C# against as many empty internal calls (reported). Host build
// only: under the emulator every crossing costs some twenty times the native figure.
#include "KavriBuildPaths.h"
#include "KavriManagedRuntimeFiles.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr int kParticles = 10000;
constexpr int kCallsPerRound = 1000;

MonoImage* OpenImage(MonoTestRuntime& runtime, const std::string& path)
{
    MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), path.c_str());
    return assembly != nullptr ? runtime.Table().mono_assembly_get_image(assembly) : nullptr;
}

// The module's assembly and its test scripts in the script manager's image table, the module's
// calls registered, one system with kParticles live particles and its managed wrapper; made once
// per process.
struct ParticleScriptingWorld
{
    explicit ParticleScriptingWorld(MonoTestRuntime& runtime) : runtime(runtime)
    {
        manager = CreateFixtureScriptManager();
        module = OpenImage(runtime, runtime.GetDataFolder() + "/Managed/KavriEngine.ParticleSystemModule.dll");
        fixtures = OpenImage(runtime, std::string(KAVRI_MANAGED_ENGINE_FOLDER) + "/KavriTestParticleSystemFixtures.dll");
        if (module == nullptr || fixtures == nullptr)
            return;
        FixtureImageTable& table = GetFixtureImageTable();
        table.names.push_back(EngineString("KavriEngine.ParticleSystemModule.dll"));
        table.images.push_back(module);
        table.names.push_back(EngineString("KavriTestParticleSystemFixtures.dll"));
        table.images.push_back(fixtures);
        manager->RebuildTypeTables();
        RegisterParticleSystemBindings();
        RegisterGradientBindings();
        world.reset(new ParticleTest::World());
        system = world->MakeSystem("bench");
        ParticleTest::UseOnlyMainModule(*system);
        system->GetModules().initial.maxNumParticles = kParticles;
        system->GetModules().initial.startLifetime.scalar = 1000.0f;
        system->Play(false);
        system->EmitCount(kParticles);
        managed = GetOrCreateScriptingWrapper(system);
        if (managed != nullptr)
            handle = runtime.Table().mono_gchandle_new(managed, 1);
    }
    MonoMethod* Method(const char* name, int parameters) const
    {
        MonoClass* klass = runtime.FindClass(fixtures, "KavriTest.ParticleSystemScripting", "ParticleSystemFixtures");
        return klass != nullptr ? runtime.FindMethod(klass, name, parameters) : nullptr;
    }
    bool Ready() const { return managed != nullptr && system->GetParticles().GetParticleCount() == size_t(kParticles); }

    MonoTestRuntime& runtime;
    MonoManager* manager = nullptr;
    MonoImage* module = nullptr;
    MonoImage* fixtures = nullptr;
    std::unique_ptr<ParticleTest::World> world;
    ParticleSystem* system = nullptr;
    MonoObject* managed = nullptr;
    uint32_t handle = 0;
};

ParticleScriptingWorld* BenchWorld(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return nullptr;
    static ParticleScriptingWorld* world = new ParticleScriptingWorld(*runtime);
    if (!world->Ready())
    {
        state.SkipWithError("the particle system's scripting world could not be made");
        return nullptr;
    }
    return world;
}

double Invoke(MonoTestRuntime& runtime, MonoMethod* method, void** arguments)
{
    const auto start = std::chrono::steady_clock::now();
    MonoObject* exception = nullptr;
    benchmark::DoNotOptimize(runtime.Table().mono_runtime_invoke(method, nullptr, arguments, &exception));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// GetParticles of every particle from C# (kCallsPerRound / 100 calls per invoke) against the
// native copy of the same particles into a native record array.
void BM_GetParticlesInternalCallAgainstNativeCopy(benchmark::State& state)
{
    ParticleScriptingWorld* world = BenchWorld(state);
    if (world == nullptr)
        return;
    MonoMethod* method = world->Method("GetParticlesRepeatedly", 2);
    if (method == nullptr)
    {
        state.SkipWithError("ParticleSystemFixtures.GetParticlesRepeatedly is missing");
        return;
    }
    constexpr int kCopies = 10;
    int copies = kCopies;
    void* arguments[] = {world->managed, &copies};
    std::vector<ManagedParticle> records(kParticles);
    ParticleSystemParticles& particles = world->system->GetParticles();
    particles.EnableAxisOfRotation();
    double managedSeconds = 0;
    double nativeSeconds = 0;
    for (auto _ : state)
    {
        managedSeconds += Invoke(world->runtime, method, arguments);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i)
        {
            particles.CopyToScriptParticles(records.data(), kParticles, 0);
            benchmark::ClobberMemory();
        }
        nativeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double copiesDone = double(state.iterations()) * kCopies;
    state.counters["internal_call_us"] = managedSeconds * 1e6 / copiesDone;
    state.counters["native_copy_us"] = nativeSeconds * 1e6 / copiesDone;
    state.counters["ratio"] = nativeSeconds > 0 ? managedSeconds / nativeSeconds : 0;
    state.SetItemsProcessed(int64_t(copiesDone * kParticles));
}
BENCHMARK(BM_GetParticlesInternalCallAgainstNativeCopy)->Repetitions(5)->ReportAggregatesOnly(true);

// A module property set and read back from C# against two empty internal calls per round.
void BM_ModuleSetterRoundTripAgainstEmptyInternalCalls(benchmark::State& state)
{
    ParticleScriptingWorld* world = BenchWorld(state);
    if (world == nullptr)
        return;
    MonoMethod* roundTrips = world->Method("SetterRoundTrips", 2);
    MonoMethod* empty = world->runtime.FindFixtureMethod("CallCostFixture", "CallInternal", 1);
    if (roundTrips == nullptr || empty == nullptr)
    {
        state.SkipWithError("ParticleSystemFixtures.SetterRoundTrips or CallCostFixture.CallInternal is missing");
        return;
    }
    int count = kCallsPerRound;
    int emptyCount = 2 * kCallsPerRound;
    void* roundArguments[] = {world->managed, &count};
    void* emptyArguments[] = {&emptyCount};
    double roundSeconds = 0;
    double emptySeconds = 0;
    for (auto _ : state)
    {
        roundSeconds += Invoke(world->runtime, roundTrips, roundArguments);
        emptySeconds += Invoke(world->runtime, empty, emptyArguments);
    }
    const double rounds = double(state.iterations()) * kCallsPerRound;
    state.counters["round_trip_ns"] = roundSeconds * 1e9 / rounds;
    state.counters["two_empty_calls_ns"] = emptySeconds * 1e9 / rounds;
    state.counters["ratio"] = emptySeconds > 0 ? roundSeconds / emptySeconds : 0;
    state.SetItemsProcessed(int64_t(rounds));
}
BENCHMARK(BM_ModuleSetterRoundTripAgainstEmptyInternalCalls)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace

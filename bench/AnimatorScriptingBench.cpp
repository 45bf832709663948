// The Animator's script calls from C# on the benchmarks' runtime, each against an empty internal
// call of the same signature in the same run: Animator.SetFloat(string, float) (target: at most
// 1.2x the empty call plus the name's CRC-32, which is measured and reported apart) and
// GetCurrentAnimatorStateInfo against a call that copies the same 36 bytes. Each loop makes
// 1,000 calls from one script invoke; the ratios are counters.
#include "KavriBuildPaths.h"
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/AnimatorBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

namespace
{
// Entering the script once per 1,000 calls spreads the cost of the invoke thin: a loop of 20
// microseconds reads as 20 ns per call, of which the invoke itself is a thousandth part of its
// cost.
constexpr int kCallsPerLoop = 1000;

// Nine values of four bytes make up the 36 bytes. The benchmark needs them to be copied and reads
// none of them back.
AnimatorStateInfoScripting g_CopiedStateInfo = {{10, 11, 12, 0, 0x3f800000, 0x3f800000, 0x3f800000, 13, 1}};

// Has the parameters of the real call, so the script pays the same transition and argument passing
// and no work behind it. The clobber is a compiler barrier and emits no instructions of its own.
void EmptySetFloatString(MonoObject*, ScriptingStringPtr, float)
{
    benchmark::ClobberMemory();
}

// Returns the struct by value so that the baseline includes handing 36 bytes back to the script,
// leaving the difference to the real query as the cost of gathering the state.
AnimatorStateInfoScripting CopyStateInfo(MonoObject*, int32_t)
{
    return g_CopiedStateInfo;
}

// One Animator on a one-state controller with a float "Speed", its script wrapper, and the
// animation assembly with its test scripts, as a player's domain start has them.
class AnimatorScripts
{
public:
    // Builds the environment in dependency order: type records and images first, then the type
    // tables, the seams and internal calls, and last the Animator, whose script wrapper relies on
    // them. A failure on the way leaves members null, which Ready reports and the destructor
    // tolerates.
    explicit AnimatorScripts(MonoTestRuntime& runtime) : m_Runtime(runtime)
    {
        EnsureEngineClassesNumbered();
        m_OwnsCache = GetBindingCache() == nullptr;
        if (m_OwnsCache)
            InitializeBindingCache(nullptr);
        // The records are changed before RebuildTypeTables, so the tables are built with the
        // module name in place.
        for (TypeRecord* type : {&kTypeRecordAnimator, &kTypeRecordRuntimeAnimatorController, &kTypeRecordAnimatorController})
            type->module = "Animation";
        m_Manager = CreateFixtureScriptManager();
        MonoImage* module = Open(runtime.GetDataFolder() + "/Managed/KavriEngine.AnimationModule.dll");
        MonoImage* fixtures = Open(std::string(KAVRI_MANAGED_ENGINE_FOLDER) + "/KavriTestAnimationFixtures.dll");
        // Leaves m_Bench, m_Managed and m_Animator null, so Ready answers false and no loop is
        // run.
        if (module == nullptr || fixtures == nullptr)
            return;
        FixtureImageTable& table = GetFixtureImageTable();
        // names and images are parallel lists, so a name and its image must be pushed as a pair
        // and in the same order.
        table.names.push_back(EngineString("KavriEngine.AnimationModule.dll"));
        table.images.push_back(module);
        table.names.push_back(EngineString("KavriTestAnimationFixtures.dll"));
        table.images.push_back(fixtures);
        m_Manager->RebuildTypeTables();
        InstallScriptingRuntimeSeams();
        RegisterAnimationModuleInternalCalls();
        // The string has to match namespace, class and method of the C# declaration exactly. The
        // cast drops the function's type, so a changed signature must be changed on both sides by
        // hand; the compiler won't notice a mismatch.
        RegisterInternalCall("KavriTest.Animation.AnimatorBench::EmptySetFloatString", reinterpret_cast<const void*>(&EmptySetFloatString));
        RegisterInternalCall("KavriTest.Animation.AnimatorBench::CopyStateInfo", reinterpret_cast<const void*>(&CopyStateInfo));
        m_Bench = runtime.FindClass(fixtures, "KavriTest.Animation", "AnimatorBench");
        DestroyDirectorManager();
        CreateDirectorManager();
        MakeAnimator();
    }
    // Undoes the constructor roughly in reverse. The Animator goes first, while the director
    // manager, seams and script manager it was made with are still up.
    ~AnimatorScripts()
    {
        {
            // The inner block confines the log capture to destroying the Animator and processing
            // the commands that follow from it.
            LogTestCapture quiet;
            if (m_Animator != nullptr)
                DestroyObjectImmediate(m_Animator, false);
            GetDirectorManager()->ProcessCommands();
        }
        DestroyDirectorManager();
        CreateDirectorManager();
        InvalidateAnimationScriptingClasses();
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
        if (m_OwnsCache)
            ReleaseBindingCache(nullptr);
    }
    // Must be checked before Loop or GetAnimator, as neither tests the pointers it uses.
    bool Ready() const { return m_Bench != nullptr && m_Managed != nullptr && m_Animator != nullptr && m_Animator->IsInitialized(); }
    Animator& GetAnimator() { return *m_Animator; }
    // Seconds of one script loop of kCallsPerLoop calls; negative when it is missing or threw.
    double Loop(const char* method)
    {
        // The method is looked up by name and parameter count before the clock starts, so the
        // search isn't part of the measured time.
        MonoMethod* found = m_Runtime.FindMethod(m_Bench, method, 2);
        if (found == nullptr)
            return -1.0;
        int32_t count = kCallsPerLoop;
        // Following Mono's convention, an object argument is passed as the object pointer itself
        // and a value type as a pointer to the value. The null instance in the call below makes it
        // a static method.
        void* arguments[] = {m_Managed, &count};
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        m_Runtime.Invoke(found, nullptr, arguments, &failure);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A loop that threw may have stopped early, so its time would look too good; it is dropped
        // by returning -1.
        return failure.empty() ? seconds : -1.0;
    }
    // One iteration: the measured loop and then its baseline loop, each added to its sum; false,
    // with the benchmark skipped, when either is missing or threw.
    bool AddLoops(benchmark::State& state, const char* measured, const char* baseline, double& measuredSeconds, double& baselineSeconds)
    {
        const double measuredLoop = Loop(measured);
        const double baselineLoop = Loop(baseline);
        if (measuredLoop < 0 || baselineLoop < 0)
        {
            state.SkipWithError("a script loop did not run");
            return false;
        }
        measuredSeconds += measuredLoop;
        baselineSeconds += baselineLoop;
        return true;
    }

private:
    void MakeAnimator()
    {
        AnimationClip* clip = m_Objects.Make<AnimationClip>();
        AnimatorController* controller = m_Objects.Make<AnimatorController>();
        // Holds the parts until they are copied into the controller's own allocator; it is gone
        // when this method returns.
        BlobAllocator scratch(kMemTempAlloc);
        StateMachineTest::MachinePlan plan;
        plan.states = {StateMachineTest::StatePlan{10, 0}};
        StateMachineConstant* machine = StateMachineTest::BuildStateMachine(plan, scratch);
        // The parameter is stored under the hash of its name, the same hash that the benchmark
        // later uses to read the value back.
        ValueArrayConstant* parameters = StateMachineTest::BuildParameters({{uint32_t(Animator::StringToHash("Speed")), kValueTypeFloat}}, scratch);
        ValueArray* defaults = AllocateValueArray(*parameters, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, scratch);
        uint32_t size = 0;
        controller->SetControllerConstant(CopyConstantBlob(*built, controller->GetBlobAllocator(), &size), size);
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
        controller->OnLoaded();
        GameObject* root = m_Objects.MakeGameObject("Root");
        m_Animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(m_Animator);
        root->AddComponentInternal(m_Animator);
        m_Animator->SetRuntimeAnimatorController(controller);
        m_Animator->OnLoaded();
        // A zero-length update runs the Animator once without moving time forward, before any
        // script call is measured.
        m_Animator->Update(0.0f);
        m_Managed = GetOrCreateScriptingWrapper(m_Animator);
    }
    // Returns null when the assembly can't be opened, and the constructor checks for that.
    MonoImage* Open(const std::string& path)
    {
        MonoAssembly* assembly = m_Runtime.Table().mono_domain_assembly_open(m_Runtime.GetDomain(), path.c_str());
        return assembly != nullptr ? m_Runtime.Table().mono_assembly_get_image(assembly) : nullptr;
    }

    MonoTestRuntime& m_Runtime;
    MonoManager* m_Manager = nullptr;
    MonoClass* m_Bench = nullptr;
    // Holds the clip, the controller and the root object. The Animator is made outside it, so the
    // destructor destroys that one explicitly.
    SceneObjects m_Objects;
    Animator* m_Animator = nullptr;
    MonoObject* m_Managed = nullptr;
    bool m_OwnsCache = false;
};

// The name's hash alone, as SetFloat(string) computes it on every call.
double CrcSecondsPerCall()
{
    // The string is created before the clock starts, so its allocation isn't counted as hashing.
    ScriptingStringPtr name = NewManagedString("Speed");
    int32_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerLoop; ++i)
    {
        // Makes the compiler treat the name as possibly changed on each pass. Without it the hash
        // of an unchanging string could be computed once and reused.
        benchmark::DoNotOptimize(name);
        sum += HashManagedStringCRC32(name);
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCallsPerLoop;
}

// Runs body with the bench's Animator and its scripts, or skips the benchmark when either is missing.
template <typename Body>
void WithAnimatorScripts(benchmark::State& state, Body body)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    AnimatorScripts scripts(*runtime);
    if (!scripts.Ready())
    {
        state.SkipWithError("the Animator or its scripts are missing");
        return;
    }
    body(scripts);
}

void BM_AnimatorSetFloatByNameFromScript(benchmark::State& state)
{
    WithAnimatorScripts(state, [&](AnimatorScripts& scripts) {
        double setSeconds = 0, emptySeconds = 0, crcSeconds = 0;
        for (auto _ : state)
        {
            if (!scripts.AddLoops(state, "SetFloats", "EmptySetFloats", setSeconds, emptySeconds))
                return;
            // The hash time comes back per call and is scaled up again, so crcSeconds covers as
            // many calls as the other two sums.
            crcSeconds += CrcSecondsPerCall() * kCallsPerLoop;
        }
        // Reading the parameter back after the loops puts into the report what the script's calls
        // left in the Animator.
        float speed = 0.0f;
        scripts.GetAnimator().GetFloat(Animator::StringToHash("Speed"), speed);
        const double calls = double(state.iterations()) * kCallsPerLoop;
        state.counters["set_float_ns"] = setSeconds * 1e9 / calls;
        state.counters["empty_call_ns"] = emptySeconds * 1e9 / calls;
        state.counters["name_crc_ns"] = crcSeconds * 1e9 / calls;
        state.counters["ratio"] = emptySeconds > 0 ? setSeconds / emptySeconds : 0;
        // Takes the hash out before comparing. With 30 ns per SetFloat, 20 ns per empty call and 8
        // ns of hashing, ratio is 1.5 and ratio_less_crc is (30 - 8) / 20 = 1.1.
        state.counters["ratio_less_crc"] = emptySeconds > 0 ? (setSeconds - crcSeconds) / emptySeconds : 0;
        state.counters["last_speed"] = speed;
    });
}
// The library's own time per iteration covers the measured loop, the baseline and the hashing
// together, so the counters are the figures to read. Five repetitions are reported as aggregates,
// which shows how far they scatter.
BENCHMARK(BM_AnimatorSetFloatByNameFromScript)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AnimatorCurrentStateInfoFromScript(benchmark::State& state)
{
    WithAnimatorScripts(state, [&](AnimatorScripts& scripts) {
        double querySeconds = 0, copySeconds = 0;
        for (auto _ : state)
        {
            if (!scripts.AddLoops(state, "StateInfos", "CopiedStateInfos", querySeconds, copySeconds))
                return;
        }
        // Both sums cover this many calls, so 10 iterations stand for 10,000 queries and 10,000
        // copies.
        const double calls = double(state.iterations()) * kCallsPerLoop;
        state.counters["state_info_ns"] = querySeconds * 1e9 / calls;
        state.counters["copy_36_bytes_ns"] = copySeconds * 1e9 / calls;
        state.counters["ratio"] = copySeconds > 0 ? querySeconds / copySeconds : 0;
    });
}
BENCHMARK(BM_AnimatorCurrentStateInfoFromScript)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Script samplers over doubles of the runtime's method and class calls and a registry of the
// test's own: sampler names in both forms, the exclusions, the map's growth, two threads asking
// for one new method, the lock's kept semaphore fault and the singleton's life.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/ScriptingProfiler.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/SamplerRegistry.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <deque>
#include <string>
#include <thread>

namespace
{
// Stands behind the opaque MonoClass pointer: the profiler only passes such pointers around, and
// the doubles cast them back to read the name.
struct FakeClass
{
    const char* name;
};

struct FakeMethod
{
    const char* name;
    FakeClass* klass;
    // False makes the signature double return null, as for a method that does not load.
    bool signatureLoads = true;
};

// Counts how often a sampler's creation got as far as the signature check, which shows whether an
// answer came from the map. Atomic because one test asks from two threads.
std::atomic<int> s_SignatureChecks{0};

MonoMethod* AsMethod(FakeMethod& method) { return reinterpret_cast<MonoMethod*>(&method); }
MonoClass* AsClass(FakeClass& klass) { return reinterpret_cast<MonoClass*>(&klass); }

class ScriptSamplers : public ::testing::Test
{
protected:
    // Puts doubles under the calls that sampler creation makes, so no runtime is needed. Only the
    // two core classes that the exclusion test compares are filled in.
    void SetUp() override
    {
        g_MonoFunctions.mono_method_get_name = [](MonoMethod* method) { return reinterpret_cast<FakeMethod*>(method)->name; };
        g_MonoFunctions.mono_method_get_class = [](MonoMethod* method) {
            return reinterpret_cast<MonoClass*>(reinterpret_cast<FakeMethod*>(method)->klass);
        };
        g_MonoFunctions.mono_class_get_name = [](MonoClass* klass) { return reinterpret_cast<FakeClass*>(klass)->name; };
        g_MonoFunctions.mono_method_signature = [](MonoMethod* method) {
            s_SignatureChecks.fetch_add(1);
            FakeMethod* fake = reinterpret_cast<FakeMethod*>(method);
            // Any non-null pointer will do as a signature, since the profiler tests it against
            // null and does not look inside.
            return fake->signatureLoads ? reinterpret_cast<MonoMethodSignature*>(method) : nullptr;
        };
        g_MonoFunctions.mono_kavri_loader_get_last_error_and_error_prepare_exception = []() -> MonoException* { return nullptr; };
        m_Core.customSampler = AsClass(m_CustomSampler);
        m_Core.profiler = AsClass(m_Profiler);
        m_PreviousCore = ReplaceCoreScriptingClassesForTests(&m_Core);
        SetScriptSamplerRegistryForTests(&m_Registry);
        // The counter is static and would otherwise carry over from the test before.
        s_SignatureChecks = 0;
    }
    // The registry and the core classes are members of this fixture, so both process-wide pointers
    // must be set back before it is destroyed.
    void TearDown() override
    {
        SetScriptSamplerRegistryForTests(nullptr);
        ReplaceCoreScriptingClassesForTests(m_PreviousCore);
    }

    // Each call makes a new method with its own address, and so a new map key, even when name and
    // class repeat.
    MonoMethod* Method(const char* name, FakeClass& klass)
    {
        m_Methods.push_back({name, &klass});
        return AsMethod(m_Methods.back());
    }

    ScopedMonoFunctionTable m_Table;
    FakeClass m_CustomSampler{"CustomSampler"};
    FakeClass m_Profiler{"Profiler"};
    FakeClass m_Player{"PlayerController"};
    FakeClass m_Nameless{""};
    CoreScriptingClasses m_Core = {};
    const CoreScriptingClasses* m_PreviousCore = nullptr;
    SamplerRegistry m_Registry{kMemProfiler};
    // A deque keeps its elements in place when it grows at the end. The map's keys are the
    // addresses of these elements, which a growing vector would change.
    std::deque<FakeMethod> m_Methods;
};
}

// The rows pair names and classes so that each half of the exclusion rule is seen alone:
// "BeginFrame" has the prefix but an ordinary class, "Sample" has the excluded class but no
// prefix. "runtime_invoke" is refused whatever its class.
TEST_F(ScriptSamplers, MethodSamplersAreNamedAfterClassAndMethodUnlessExcluded)
{
    struct Case
    {
        const char* method;
        FakeClass* klass;
        const char* sampler; // null: excluded
    } const cases[] = {
        {"Update", &m_Player, "PlayerController.Update()"},
        {"BeginFrame", &m_Player, "PlayerController.BeginFrame()"},
        {"runtime_invoke_void", &m_Player, nullptr},
        {"runtime_invoke", &m_Nameless, nullptr},
        {"BeginSample", &m_Profiler, nullptr},
        {"EndSample", &m_CustomSampler, nullptr},
        {"End", &m_CustomSampler, nullptr},
        {"Sample", &m_Profiler, "Profiler.Sample()"},
        {"Tick", &m_Nameless, ".Tick()"},
        {"", &m_Player, "PlayerController.()"},
    };
    // FindExcludedClass is not called, so only the two core classes take part in the exclusions
    // here.
    ScriptingProfiler profiler(kMemProfiler);
    for (const Case& c : cases)
    {
        ProfilerMarker* sampler = profiler.GetMethodSampler(Method(c.method, *c.klass));
        if (c.sampler == nullptr)
        {
            EXPECT_EQ(nullptr, sampler) << c.method;
            continue;
        }
        ASSERT_NE(nullptr, sampler) << c.method;
        EXPECT_STREQ(c.sampler, sampler->name.c_str());
        EXPECT_EQ(kScriptSamplerGroup, sampler->category);
        // 64 | 0x80 = 192 comes from the profiler; the runtime flag is expected on top because the
        // registry makes the sampler.
        EXPECT_EQ(kMethodSamplerFlags | kScriptSamplerFlag | SamplerRegistry::kRuntimeSamplerFlag, sampler->flags);
        // The registry must know the sampler under exactly the expected name, not just return one
        // that carries it.
        EXPECT_EQ(sampler, m_Registry.FindSampler(c.sampler));
    }
}

TEST_F(ScriptSamplers, AnswersAreCachedExcludedOnesAsNull)
{
    ScriptingProfiler profiler(kMemProfiler);
    MonoMethod* wrapper = Method("runtime_invoke_void", m_Player);
    MonoMethod* update = Method("Update", m_Player);
    EXPECT_EQ(nullptr, profiler.GetMethodSampler(wrapper));
    ProfilerMarker* sampler = profiler.GetMethodSampler(update);
    // Both counts are taken after the first round of calls; the second round must leave them
    // unchanged.
    const int checks = s_SignatureChecks;
    const int samplers = m_Registry.GetSamplerCount();
    EXPECT_EQ(nullptr, profiler.GetMethodSampler(wrapper));
    EXPECT_EQ(sampler, profiler.GetMethodSampler(update));
    EXPECT_EQ(checks, s_SignatureChecks) << "a known method is answered from the map alone";
    EXPECT_EQ(samplers, m_Registry.GetSamplerCount());
    // The excluded method takes up an entry as well, with null as its value: one for the wrapper
    // and one for Update.
    EXPECT_EQ(2, profiler.GetSamplersForTests().size());

    // A method whose signature does not load gets no sampler.
    m_Methods.push_back({"Broken", &m_Player, false});
    LogTestCapture capture;
    EXPECT_EQ(nullptr, profiler.GetMethodSampler(AsMethod(m_Methods.back())));
}

TEST_F(ScriptSamplers, CoroutineSamplersNameTheOwnerAndTheIteratorsCoroutine)
{
    // The class names cover the ways the iterator part can turn out: a name between the brackets,
    // empty brackets, no brackets, and an opening bracket that is never closed.
    FakeClass fadeIterator{"<Fade>c__Iterator0"};
    FakeClass anonymousIterator{"<>c__Iterator1"};
    FakeClass plainIterator{"Stepper"};
    FakeClass unclosed{"<Open"};
    FakeClass owner{"Owner"};
    struct Case
    {
        FakeClass* keyClass;
        const char* givenName;
        FakeClass* ownerClass;
        FakeClass* iteratorClass; // null: no iterator method
        const char* iteratorName;
        const char* sampler;
    } const cases[] = {
        {&fadeIterator, "MoveNext", &m_Player, nullptr, nullptr, "PlayerController.Fade() [Coroutine: MoveNext]"},
        {&anonymousIterator, "MoveNext", &owner, nullptr, nullptr, "Owner.() [Coroutine: MoveNext]"},
        {&plainIterator, "MoveNext", &owner, nullptr, nullptr, "Owner.Stepper() [Coroutine: MoveNext]"},
        {&unclosed, "MoveNext", &owner, nullptr, nullptr, "Owner.<Open() [Coroutine: MoveNext]"},
        {&plainIterator, "", &owner, nullptr, nullptr, "Owner.Stepper() [Coroutine: ]"},
        {&m_Nameless, "MoveNext", &m_Nameless, nullptr, nullptr, "() [Coroutine: MoveNext]"},
        // The iterator method gives both the class part and the method name.
        {&plainIterator, "Given", &owner, &fadeIterator, "Step", "Owner.Fade() [Coroutine: Step]"},
    };
    ScriptingProfiler profiler(kMemProfiler);
    for (const Case& c : cases)
    {
        // The key method's name is "Key" in every row and appears in no expected name, which shows
        // that the text comes from the given name or the iterator method instead.
        MonoMethod* key = Method("Key", *c.keyClass);
        MonoMethod* iterator = c.iteratorClass != nullptr ? Method(c.iteratorName, *c.iteratorClass) : nullptr;
        ProfilerMarker* sampler = profiler.GetCoroutineSampler(key, c.givenName, AsClass(*c.ownerClass), iterator, 5);
        ASSERT_NE(nullptr, sampler) << c.sampler;
        EXPECT_STREQ(c.sampler, sampler->name.c_str());
        // 5 | 0x80 = 133, plus the registry's runtime flag: the caller's flags are kept, not
        // replaced by those of method samplers.
        EXPECT_EQ(5 | kScriptSamplerFlag | SamplerRegistry::kRuntimeSamplerFlag, sampler->flags);
        // Another name and owner with the same key must give the first sampler back.
        EXPECT_EQ(sampler, profiler.GetCoroutineSampler(key, "Other", AsClass(owner), nullptr, 5)) << "stored under the key method";
    }
    // No exclusion test in the coroutine form.
    MonoMethod* begin = Method("BeginSample", m_Profiler);
    // GetMethodSampler would answer null for this very name and class.
    EXPECT_NE(nullptr, profiler.GetCoroutineSampler(begin, "BeginSample", AsClass(owner), nullptr, 0));
}

// The map fills to two thirds: 64 slots take 2 * 64 / 3 = 42 entries, so the 43rd needs 128 slots.
// Sampler pointers have to survive that move, since callers may hold them.
TEST_F(ScriptSamplers, TheFortyThirdMethodGrowsTheMapAndEveryEarlierSamplerStays)
{
    ScriptingProfiler profiler(kMemProfiler);
    // An unused map owns no slots; the first insertion brings them.
    EXPECT_EQ(0u, profiler.GetSamplersForTests().GetSlotCount());
    std::vector<std::string> names;
    std::vector<MonoMethod*> methods;
    std::vector<ProfilerMarker*> samplers;
    // All names are built before the first c_str() is taken. Growing the vector later could move
    // the strings and leave the fake methods with dangling names.
    for (int i = 0; i < 43; ++i)
        names.push_back("M" + std::to_string(i));
    for (int i = 0; i < 43; ++i)
    {
        methods.push_back(Method(names[size_t(i)].c_str(), m_Player));
        samplers.push_back(profiler.GetMethodSampler(methods.back()));
        ASSERT_NE(nullptr, samplers.back());
        // Index 41 is the 42nd method, the last one that fits before growth, so the free budget
        // must be exactly 0.
        if (i == 41)
        {
            EXPECT_EQ(64u, profiler.GetSamplersForTests().GetSlotCount());
            EXPECT_EQ(0, profiler.GetSamplersForTests().GetFreeBudget());
        }
    }
    EXPECT_EQ(128u, profiler.GetSamplersForTests().GetSlotCount());
    // 2 * 128 / 3 is 85 in whole numbers; less the 43 entries that leaves room for 42 more.
    EXPECT_EQ(2 * 128 / 3 - 43, profiler.GetSamplersForTests().GetFreeBudget());
    for (size_t i = 0; i < methods.size(); ++i)
        EXPECT_EQ(samplers[i], profiler.GetMethodSampler(methods[i])) << names[i];

    profiler.Reset();
    // Reset gives the slots back as well, returning the map to the state it had before the first
    // method.
    EXPECT_EQ(0u, profiler.GetSamplersForTests().GetSlotCount());
    EXPECT_EQ(0, profiler.GetSamplersForTests().size());
    EXPECT_EQ(nullptr, profiler.GetExcludedClass());
}

// Both threads can miss the key under the reader lock and then queue for the writer lock. The
// second must find the first one's entry instead of making its own.
TEST_F(ScriptSamplers, TwoThreadsAskingForOneNewMethodGetOneSampler)
{
    ScriptingProfiler profiler(kMemProfiler);
    // The overlap depends on timing, so it is tried many times, each round with a method the map
    // has not seen.
    for (int round = 0; round < 50; ++round)
    {
        MonoMethod* method = Method("Shared", m_Player);
        std::atomic<bool> go{false};
        ProfilerMarker* seen[2] = {};
        // Both threads spin on the flag so that they ask as close together as possible; starting a
        // thread takes far longer than the lookup itself.
        auto ask = [&](int index) {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            seen[index] = profiler.GetMethodSampler(method);
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        go.store(true, std::memory_order_release);
        first.join();
        second.join();
        // The array is read only after both joins, which make the threads' plain writes visible
        // here.
        ASSERT_NE(nullptr, seen[0]);
        EXPECT_EQ(seen[0], seen[1]);
    }
    // One entry per round: the methods all carry the same name, but the map goes by address.
    EXPECT_EQ(50, profiler.GetSamplersForTests().size());
}

namespace
{
// A two-way signal: the writer reports that it is inside the creation, and the test tells it when
// to go on. This fixes the order of events without sleeping.
std::atomic<bool> s_CreationEntered{false};
std::atomic<bool> s_CreationMayFinish{false};
}

// Kept fault: a failed wait is reported and the lookup goes on as if the hand-over had come. A
// reader that arrives while a writer creates a sampler then reads the map without waiting and
// answers the entry not yet filled in.
TEST_F(ScriptSamplers, AFailedSemaphoreWaitIsReportedAndTheLookupGoesOnWithoutWaiting)
{
    // Only the blocking wait is replaced; it fails at once with EINVAL, while the other semaphore
    // calls stay real. The table is static because the lock code is handed its address.
    static const ReadWriteLockFunctions kFailingWaits = {
        sem_init, sem_destroy,
        [](sem_t*) {
            errno = EINVAL;
            return -1;
        },
        sem_trywait, sem_post};
    // The writer's sampler creation checks the signature: the double holds it there.
    g_MonoFunctions.mono_method_signature = [](MonoMethod* method) {
        s_CreationEntered.store(true, std::memory_order_release);
        while (!s_CreationMayFinish.load(std::memory_order_acquire))
            std::this_thread::yield();
        return reinterpret_cast<MonoMethodSignature*>(method);
    };
    // Static flags, set back so that the test can run more than once in a process.
    s_CreationEntered = false;
    s_CreationMayFinish = false;
    // Installed before the profiler is built and removed after the inner scope has destroyed it,
    // so the lock spends its whole life on one set of functions.
    SetReadWriteLockFunctionsForTests(&kFailingWaits);
    {
        ScriptingProfiler profiler(kMemProfiler);
        MonoMethod* method = Method("Update", m_Player);
        ProfilerMarker* created = nullptr;
        std::thread writer([&] { created = profiler.GetMethodSampler(method); });
        // Asking earlier could make this thread the creator, and it would then spin in the double
        // with nobody left to release it.
        while (!s_CreationEntered.load(std::memory_order_acquire))
            std::this_thread::yield();
        LogTestCapture capture;
        EXPECT_EQ(nullptr, profiler.GetMethodSampler(method));
        // The writer must be released before the join, which would otherwise never return.
        s_CreationMayFinish.store(true, std::memory_order_release);
        writer.join();
        // The writer still completes its sampler, and the value is read only after the join.
        EXPECT_NE(nullptr, created);
        // Just the reader met a held lock, so one report is expected.
        ASSERT_EQ(1u, capture.listened.size());
        const std::string expected = std::string("Failed to wait on a semaphore (") + strerror(EINVAL) + ")\n";
        // Only the beginning is compared, because the logged text may go on after the message.
        EXPECT_EQ(expected, capture.listened[0].text.substr(0, expected.size()));
    }
    SetReadWriteLockFunctionsForTests(nullptr);
}

TEST_F(ScriptSamplers, TheProcessProfilerIsMadeAndDestroyedOnce)
{
    // Clears a profiler that an earlier test may have left, so the steps below start from none.
    // The second call then covers destroying when there is nothing to destroy.
    DestroyScriptingProfiler();
    EXPECT_EQ(nullptr, GetScriptingProfiler());
    DestroyScriptingProfiler();
    CreateScriptingProfiler();
    ScriptingProfiler* profiler = GetScriptingProfiler();
    ASSERT_NE(nullptr, profiler);
    // Matches the alignment requested when the profiler is allocated.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(profiler) % 16);
    CreateScriptingProfiler();
    // A second creation must keep the existing profiler; replacing it would lose the samplers
    // already mapped.
    EXPECT_EQ(profiler, GetScriptingProfiler());
    EXPECT_NE(nullptr, profiler->GetMethodSampler(Method("Update", m_Player)));
    profiler->SetDeepProfiling(true);
    EXPECT_TRUE(profiler->IsDeepProfiling());
    // Leaves the process without a profiler, so no map outlives this fixture's registry and
    // methods.
    DestroyScriptingProfiler();
    EXPECT_EQ(nullptr, GetScriptingProfiler());
}

TEST_F(ScriptSamplers, EveryReloadSetsTheRuntimesProfilerEventsToTheFixedMask)
{
    // The table takes a plain function pointer, so the lambda may not capture; a static variable
    // can be written without a capture.
    static int s_Events = 0;
    g_MonoFunctions.mono_profiler_set_events = [](int events) { s_Events = events; };
    // The profiler argument is not used, so null is enough here.
    ResetScriptingProfilerEvents(nullptr);
    EXPECT_EQ(256, s_Events);
}

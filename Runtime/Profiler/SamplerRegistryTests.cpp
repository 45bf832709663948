// Tests of the sampler registry: static samplers, lookups by name, hashing, growth, callbacks and races.
#include "Runtime/Profiler/SamplerRegistry.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerTime.h"
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    // A private list of static samplers, linked as the global list links them (the global list
    // of this process is left to the engine's own markers).
    struct StaticSamplerList
    {
        // Chained as shared, sharedAgain, unique. The links are addresses of these members, so an
        // instance must stay where it was constructed.
        ProfilerMarker shared, sharedAgain, unique;
        StaticSamplerList()
        {
            Fill(shared, "SamplerRegistryTests.SharedName", 3, &sharedAgain);
            Fill(sharedAgain, "SamplerRegistryTests.SharedName", 3, &unique);
            Fill(unique, "SamplerRegistryTests.Unique", 7, nullptr);
        }
        static void Fill(ProfilerMarker& marker, const char* name, int16_t group, ProfilerMarker* next)
        {
            marker.flags = 0;
            marker.category = group;
            // Zero means not numbered yet, which makes the registry assign an id on entry.
            marker.id = 0;
            // The marker only refers to the characters, which suits the string literals passed in.
            marker.name.SetReference(name, strlen(name));
            marker.metadata = nullptr;
            marker.nextMarker = next;
        }
    };

    struct CallbackLog
    {
        // One entry per call in the order made, such as "first:One", so a single comparison checks
        // both order and count.
        std::vector<std::string> calls;
    };

    void RecordFirst(void* userData, ProfilerMarker* sampler)
    {
        static_cast<CallbackLog*>(userData)->calls.push_back(std::string("first:") + sampler->name.c_str());
    }

    void RecordSecond(void* userData, ProfilerMarker* sampler)
    {
        static_cast<CallbackLog*>(userData)->calls.push_back(std::string("second:") + sampler->name.c_str());
    }

    // Counts into a plain int, so a counter must not be reached from two threads at once.
    void CountCall(void* userData, ProfilerMarker*)
    {
        ++*static_cast<int*>(userData);
    }
}

TEST(SamplerRegistry, StaticSamplersWithTheSameNameShareOneId)
{
    StaticSamplerList list;
    SamplerRegistry registry(kMemProfiler);
    // Starting at the head of the private list keeps the engine's own markers out of the count
    // below.
    registry.RegisterStaticSamplers(&list.shared);
    EXPECT_EQ(&list.shared, registry.FindSampler("SamplerRegistryTests.SharedName"));
    EXPECT_NE(0u, list.shared.id);
    EXPECT_EQ(list.shared.id, list.sharedAgain.id);
    EXPECT_EQ(&list.unique, registry.FindSampler("SamplerRegistryTests.Unique"));
    EXPECT_NE(list.shared.id, list.unique.id);
    // Three markers but two names: sharedAgain gets an id but no entry of its own.
    EXPECT_EQ(2, registry.GetSamplerCount());
}

TEST(SamplerRegistry, StaticSamplerKeepsAnIdGivenBeforeAndNewNamesGetLaterIds)
{
    StaticSamplerList list;
    // Stands for a marker that another registry has already numbered.
    list.unique.id = 5;
    SamplerRegistry registry(kMemProfiler);
    registry.RegisterStaticSamplers(&list.shared);
    EXPECT_EQ(5u, list.unique.id);
    ProfilerMarker* created = registry.GetOrCreateSampler("SamplerRegistryTests.Later", 3, 0);
    // Compared with shared, which drew its id from the same process-wide counter shortly before,
    // and not with the preset 5.
    EXPECT_GT(created->id, list.shared.id);
}

TEST(SamplerRegistry, GetOrCreateReturnsTheStaticSamplerOfThatName)
{
    StaticSamplerList list;
    SamplerRegistry registry(kMemProfiler);
    registry.RegisterStaticSamplers(&list.shared);
    // The group matches the static marker's 7, so this takes the plain lookup path without a
    // mismatch report.
    EXPECT_EQ(&list.unique, registry.GetOrCreateSampler("SamplerRegistryTests.Unique", 7, 0));
}

TEST(SamplerRegistry, NewSamplerOwnsItsNameAndIsFlaggedAsRuntime)
{
    SamplerRegistry registry(kMemProfiler);
    // A writable array, so that the text can be changed after the call. A sampler that merely
    // referred to it would show the X in its name.
    char name[] = "[Coroutine: Spawn]";
    ProfilerMarker* sampler = registry.GetOrCreateSampler(name, 12, 0x10);
    ASSERT_NE(nullptr, sampler);
    name[1] = 'X';
    EXPECT_STREQ("[Coroutine: Spawn]", sampler->name.c_str());
    // The requested 0x10 plus the run-time bit 1.
    EXPECT_EQ(0x11, sampler->flags);
    EXPECT_EQ(12, sampler->category);
    EXPECT_NE(0u, sampler->id);
    // Flags differ from the first call, yet the same sampler comes back: only the name selects it,
    // and the group is merely checked.
    EXPECT_EQ(sampler, registry.GetOrCreateSampler("[Coroutine: Spawn]", 12, 0));
    EXPECT_EQ(sampler, registry.FindSampler("[Coroutine: Spawn]"));
}

TEST(SamplerRegistry, DifferentGroupReportsAndReturnsTheExistingSampler)
{
    SamplerRegistry registry(kMemProfiler);
    ProfilerMarker* sampler = registry.GetOrCreateSampler("Physics.Step", 5, 0);
    // Opened after the first creation, so that only the mismatching request is captured.
    LogTestCapture capture;
    EXPECT_EQ(sampler, registry.GetOrCreateSampler("Physics.Step", 6, 0));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Profiler sampler Physics.Step exists but has a different group\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    // The second request's group 6 must not overwrite the first.
    EXPECT_EQ(5, sampler->category);
}

TEST(SamplerRegistry, NamesAreHashedWithXXH32AndTheRegistrySeed)
{
    const char* names[] = {"", "FrameTime", "GC.Alloc", "[Coroutine: Update]"};
    // Checked against the xxhash library itself, so a change of algorithm or seed in the engine's
    // hash shows up here.
    for (const char* name : names)
        EXPECT_EQ(XXH32(name, strlen(name), 0x8f37154bu), HashSamplerName(name, strlen(name))) << name;
    // The same name under seed 0 must differ, which shows that the seed takes part in the result.
    EXPECT_NE(XXH32("FrameTime", 9, 0), HashSamplerName("FrameTime", 9));
}

TEST(SamplerRegistry, FirstInsertionMakes64BucketsAndThe43rdNameDoublesThem)
{
    SamplerRegistry registry(kMemProfiler);
    // The table has no buckets until something is inserted.
    EXPECT_EQ(0u, registry.GetBucketCount());
    for (int i = 0; i < 42; ++i)
    {
        // The formatted text is a temporary that dies after this statement, which works because
        // the registry copies the name.
        registry.GetOrCreateSampler(Format("Sampler%d", i).c_str(), 1, 0);
        EXPECT_EQ(64u, registry.GetBucketCount()) << i;
    }
    registry.GetOrCreateSampler("Sampler42", 1, 0);
    EXPECT_EQ(128u, registry.GetBucketCount());
    EXPECT_EQ(43, registry.GetSamplerCount());
    // Every name is looked up again, since doubling the table must not lose entries made while it
    // had 64 buckets.
    for (int i = 0; i < 43; ++i)
        EXPECT_NE(nullptr, registry.FindSampler(Format("Sampler%d", i).c_str())) << i;
}

TEST(SamplerRegistry, SamplersCreatedSinceAnIdAndTheHighestId)
{
    SamplerRegistry registry(kMemProfiler);
    ProfilerMarker* a = registry.GetOrCreateSampler("A", 1, 0);
    ProfilerMarker* b = registry.GetOrCreateSampler("B", 1, 0);
    ProfilerMarker* c = registry.GetOrCreateSampler("C", 1, 0);
    // Only the order of the ids is required. They come from a process-wide counter, so neither
    // their start nor gaps between them are fixed.
    ASSERT_LT(a->id, b->id);
    ASSERT_LT(b->id, c->id);

    dynamic_array<ProfilerMarker*> since;
    EXPECT_EQ(c->id, registry.GetSamplersCreatedSince(a->id, since));
    ASSERT_EQ(2u, since.size());
    // Samplers come out in table order, which depends on the hashes, so both orders are accepted.
    EXPECT_TRUE((since[0] == b && since[1] == c) || (since[0] == c && since[1] == b));

    dynamic_array<ProfilerMarker*> none;
    // The comparison is strict, so passing the highest id back yields nothing new and returns the
    // same id. A caller can poll this way.
    EXPECT_EQ(c->id, registry.GetSamplersCreatedSince(c->id, none));
    EXPECT_EQ(0u, none.size());
}

TEST(SamplerRegistry, CallbacksRunInRegistrationOrderUntilUnregistered)
{
    SamplerRegistry registry(kMemProfiler);
    CallbackLog log;
    registry.RegisterSamplerCreatedCallback(RecordFirst, &log);
    registry.RegisterSamplerCreatedCallback(RecordSecond, &log);
    registry.GetOrCreateSampler("One", 1, 0);
    registry.GetOrCreateSampler("One", 1, 0); // found: no callback
    // The entry to drop is named by the function together with its user data, so both must match
    // what was registered.
    registry.UnregisterSamplerCreatedCallback(RecordFirst, &log);
    registry.GetOrCreateSampler("Two", 1, 0);
    // Creating "One" calls both functions, finding it again calls neither, and "Two" reaches only
    // the function still registered.
    std::vector<std::string> expected = {"first:One", "second:One", "second:Two"};
    EXPECT_EQ(expected, log.calls);
}

TEST(SamplerRegistry, The66thCallbackIsRefusedAndTheOthersStillRun)
{
    SamplerRegistry registry(kMemProfiler);
    // A counter for each callback, one more than the list accepts, so that a skipped or repeated
    // call can be traced to its registration.
    int counters[66] = {};
    for (int i = 0; i < 65; ++i)
        registry.RegisterSamplerCreatedCallback(CountCall, &counters[i]);
    // Opened after the 65 accepted registrations, so the single message belongs to the refused
    // one.
    LogTestCapture capture;
    registry.RegisterSamplerCreatedCallback(CountCall, &counters[65]);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    EXPECT_EQ(65, registry.GetCallbackCount());
    registry.GetOrCreateSampler("Counted", 1, 0);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(1, counters[i]) << i;
    // The refused callback must not have replaced one of the accepted ones or run beside them.
    EXPECT_EQ(0, counters[65]);
}

TEST(SamplerRegistry, ThreadsCreatingTheSameNameGetTheOneInsertedSampler)
{
    // One round may happen to run without any overlap, so the race is tried 20 times, each with an
    // empty registry.
    for (int round = 0; round < 20; ++round)
    {
        SamplerRegistry registry(kMemProfiler);
        // A plain int is enough: only the thread whose insertion succeeds makes the call, and the
        // count is read after all threads are joined.
        int created = 0;
        registry.RegisterSamplerCreatedCallback(CountCall, &created);
        ProfilerMarker* results[4] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&registry, &results, t] {
                // The first call may compete for the insertion, while later ones find the sampler
                // under the read lock. Each thread writes only its own element of results.
                for (int i = 0; i < 8; ++i)
                    results[t] = registry.GetOrCreateSampler("Raced", 2, 0);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(results[0], results[t]);
        EXPECT_EQ(results[0], registry.FindSampler("Raced"));
        EXPECT_EQ(1, registry.GetSamplerCount());
        // Threads that lose the race delete their candidate without running callbacks, so one
        // creation is announced however many candidates were built.
        EXPECT_EQ(1, created);
    }
}

TEST(SamplerRegistry, GlobalRegistryEntersTheStaticSamplersOnCreation)
{
    // The registry is global to the process, so this test needs every earlier user to have
    // destroyed it.
    ASSERT_EQ(nullptr, GetSamplerRegistry());
    CreateSamplerRegistry();
    SamplerRegistry* registry = GetSamplerRegistry();
    ASSERT_NE(nullptr, registry);
    // A second creation must leave the existing registry in place, since callers may already hold
    // its pointer.
    CreateSamplerRegistry();
    EXPECT_EQ(registry, GetSamplerRegistry());
    ProfilerMarker* frameTime = registry->FindSampler("FrameTime");
    ASSERT_NE(nullptr, frameTime);
    // A clear run-time bit shows that the marker came from the static list and was not created by
    // name.
    EXPECT_EQ(0, frameTime->flags & SamplerRegistry::kRuntimeSamplerFlag);
    EXPECT_NE(0u, frameTime->id);
    EXPECT_NE(nullptr, registry->FindSampler("GC.Alloc"));
    DestroySamplerRegistry();
    EXPECT_EQ(nullptr, GetSamplerRegistry());
}

TEST(ProfilerTime, MicrosecondsBecomeNanoseconds)
{
    EXPECT_EQ(0, MicrosecondsToNanoseconds(0));
    EXPECT_EQ(1500000, MicrosecondsToNanoseconds(1500));
    // The input does not fit in 32 bits, so narrowing anywhere in the conversion would change the
    // result.
    EXPECT_EQ(int64_t(5000000000) * 1000, MicrosecondsToNanoseconds(int64_t(5000000000)));
    // The ratio must agree with the inline conversion: 1500 ticks times 1000 over 1 gives the same
    // 1500000 nanoseconds.
    TicksToNanosecondsRatio ratio = GetTicksToNanosecondsRatio();
    EXPECT_EQ(1000u, ratio.numerator);
    EXPECT_EQ(1u, ratio.denominator);
}

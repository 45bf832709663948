// Test helpers only: an output that keeps the stream in memory (and fails on request), a GPU
// provider that records every call, and a fixture owning a manager without a sender thread.
#pragma once

#include "Runtime/Profiler/ProfilerDispatcher.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerOutputWriter.h"
#include "Runtime/Profiler/ProfilerStreamParser.h"
#include "Runtime/Profiler/ThreadBlockWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

// Gives a test an output it can inspect, a scripted GPU provider and a ready manager, so it can
// drive the profiler and check the resulting stream. The output appends delivered bytes to one
// string, and Parse runs a new parser over it. The fixture publishes a marker registry, starts the
// manager and adds the output. A test then emits samples and calls Finish, which stops the
// capture, pumps the dispatcher itself and parses. TearDown takes the pieces apart in reverse
// order.
class MemoryProfilerOutput : public ProfilerOutputWriter
{
public:
    MemoryProfilerOutput(ProfilerManager* manager, ProfilerMarkerRegistry* registry, ProfilerDispatcher* dispatcher)
        : ProfilerOutputWriter(kMemProfiler, manager, registry, dispatcher)
    {
    }
    bool WriteData(const void* data, uint32_t count) override
    {
        // Counted before the failure check, so refused writes count too: one failure in three
        // writes leaves writeCalls at 3 but only two chunks in bytes.
        ++writeCalls;
        if (failWrites.load())
            return false;
        bytes.append(static_cast<const char*>(data), count);
        return true;
    }
    ProfilerStreamParser Parse(bool expectClean = true, bool allowDroppedBlocks = false) const
    {
        // Returned by value together with its faults, so a test that expects damage passes
        // expectClean as false and examines them itself.
        ProfilerStreamParser parser;
        parser.allowDroppedBlocks = allowDroppedBlocks;
        bool clean = parser.Parse(bytes);
        if (expectClean)
        {
            EXPECT_TRUE(clean);
            for (const std::string& fault : parser.faults)
                ADD_FAILURE() << fault;
        }
        return parser;
    }
    // Not atomic like the two members below: while a sender thread runs, hold the dispatcher's
    // outputs mutex to read it, as the stress test does.
    std::string bytes;
    std::atomic<bool> failWrites{false};
    std::atomic<int> writeCalls{0};
};

class RecordingGpuProvider : public ProfilerGpuProvider
{
public:
    bool SupportsTimerQueries() override { return supportsTimerQueries; }
    bool UsesGraphicsJobs() override { return graphicsJobs; }
    bool IsPlayingThisFrame() override { return playing; }
    bool UseVRTimerQueryOption() override { return vrOption; }
    ProfilerTimerQuery CreateTimerQuery() override
    {
        calls.push_back("create");
        // The handle is just the counter after its increment, so handles run 1, 2, 3, none is
        // zero, and the log shows them as "measure 1".
        return reinterpret_cast<ProfilerTimerQuery>(++created);
    }
    void DeleteTimerQuery(ProfilerTimerQuery query) override { calls.push_back("delete " + Name(query)); }
    void BeginTimerQueries() override { calls.push_back("begin"); }
    void EndTimerQueries() override { calls.push_back("end"); }
    void MeasureTimerQuery(ProfilerTimerQuery query) override { calls.push_back("measure " + Name(query)); }
    uint64_t GetTimerQueryElapsed(ProfilerTimerQuery query, int option) override
    {
        calls.push_back("elapsed " + Name(query) + " " + std::to_string(option));
        return elapsed;
    }
    static std::string Name(ProfilerTimerQuery query) { return std::to_string(reinterpret_cast<uintptr_t>(query)); }

    bool supportsTimerQueries = true;
    bool graphicsJobs = false;
    bool playing = true;
    bool vrOption = false;
    uint64_t elapsed = 2500000;
    uintptr_t created = 0;
    std::vector<std::string> calls;
};

// A manager created on this thread without a sender thread, a marker registry and one memory
// output added to the manager.
class ProfilerManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Registry = new ProfilerMarkerRegistry(kMemProfiler);
        SetProfilerMarkerRegistry(m_Registry);
        InitializeProfilerManager(false);
        m_Manager = GetProfilerManager();
        // A failure here leaves m_Output null, which TearDown allows for.
        ASSERT_NE(nullptr, m_Manager);
        m_Output = new MemoryProfilerOutput(m_Manager, m_Registry, &m_Manager->GetDispatcher());
        m_Manager->AddOutput(m_Output);
    }
    void TearDown() override
    {
        // A test's provider is usually a local of the test body, already destroyed by now, so the
        // global pointer is cleared before the manager goes down.
        SetProfilerGpuProvider(nullptr);
        if (m_Output != nullptr)
            RemoveOutput();
        DestroyProfilerManager();
        SetProfilerMarkerRegistry(nullptr);
        delete m_Registry;
    }
    void RemoveOutput()
    {
        // The manager must let go of the output before it is deleted.
        m_Manager->RemoveOutput(m_Output);
        delete m_Output;
        m_Output = nullptr;
    }
    // Ends the capture (if any) and parses what the output received.
    ProfilerStreamParser Finish()
    {
        m_Manager->SetEnabled(false);
        // Pumped after the capture has ended, so that what is still queued reaches the output
        // before parsing.
        m_Manager->GetDispatcher().Pump();
        return m_Output->Parse();
    }
    uint64_t MainThreadId() const { return m_Manager->GetMainThreadIdForStream(); }

    ProfilerMarkerRegistry* m_Registry = nullptr;
    ProfilerManager* m_Manager = nullptr;
    MemoryProfilerOutput* m_Output = nullptr;
};

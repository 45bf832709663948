// Tests of the profiler manager in deterministic mode (no sender thread; NextFrame pumps).
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerTestSupport.h"
#include "Runtime/Threads/Thread.h"

#include <chrono>
#include <future>
#include <thread>

namespace
{
// Widens the native thread id through uintptr_t, the same conversion that GetMainThreadIdForStream
// uses, so the result can be compared directly with the thread ids found in a parsed stream.
uint64_t CurrentThreadId() { return uint64_t(uintptr_t(Thread::GetCurrentThreadID())); }

// Returns the frame indexes of a stream in message order, and an empty vector for a null stream. A
// caller that must tell a missing stream from one without boundaries has to check the pointer
// itself.
std::vector<uint64_t> FrameIndexesOf(const ParsedProfilerStream* stream)
{
    std::vector<uint64_t> indexes;
    // The cast through int32_t sign-extends the index: a boundary holding 0xFFFFFFFF becomes
    // uint64_t(-1), which the unregister test compares against, whichever way the parser widened
    // the 32-bit value.
    if (stream != nullptr)
        for (const ParsedProfilerMessage* message : stream->OfKind(kProfilerMessageFrameBoundary))
            indexes.push_back(uint64_t(int32_t(message->numbers[0])));
    return indexes;
}

// Collects the capture switches in order as pairs of on/off state and the frame index at that
// moment. A capture stopped after one frame gives {1, 0}, {0, 1}. Without a control stream the
// result is empty.
std::vector<std::pair<uint64_t, int32_t>> CaptureStates(const ProfilerStreamParser& parser)
{
    std::vector<std::pair<uint64_t, int32_t>> states;
    if (const ParsedProfilerStream* control = parser.ControlStream())
        for (const ParsedProfilerMessage* message : control->OfKind(kProfilerMessageCaptureState))
            states.push_back({message->numbers[0], int32_t(message->numbers[2])});
    return states;
}

// Upper bound for the timed waits on futures and for the yield loop in the last test, so that a
// signal that never comes ends the wait instead of blocking there forever.
constexpr auto kDeadline = std::chrono::seconds(20);

// Runs body on a thread of its own and waits for it with a deadline before joining.
template<typename Body>
void RunOnThread(Body body)
{
    // The body is copied into the task, but anything its lambda captured by reference stays valid,
    // because this function doesn't return until the thread is joined.
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    // EXPECT and not ASSERT: an early return here would destroy a joinable std::thread, which
    // terminates the process.
    EXPECT_EQ(std::future_status::ready, done.wait_for(kDeadline));
    thread.join();
}
}

// TEST_F takes the suite name from the class name, so the alias names the plain tests while the
// GPU tests derive from the same fixture.
typedef ProfilerManagerFixture ProfilerManagerTest;

// Checks the smallest possible capture: enabled and finished without a frame. The header, the
// thread and marker infos and both state messages must be there although no test code recorded
// anything.
TEST_F(ProfilerManagerTest, ACaptureThatRecordsNothingStillHasHeaderInfosAndBothStates)
{
    m_Manager->SetEnabled(true);
    ProfilerStreamParser parser = Finish();
    EXPECT_EQ(kProfilerFileMagic, parser.header.magic);
    EXPECT_EQ(1u, parser.header.firstByte);
    EXPECT_EQ(0u, parser.header.secondByte);
    EXPECT_EQ(kProfilerFileVersion, parser.header.version);
    EXPECT_EQ(1000u, parser.header.timeRatioNumerator);
    EXPECT_EQ(1u, parser.header.timeRatioDenominator);
    EXPECT_EQ(MainThreadId(), parser.header.mainThreadId);

    const ParsedProfilerStream* control = parser.ControlStream();
    ASSERT_FALSE(control->blocks.empty());
    std::vector<const ParsedProfilerMessage*> threads = control->OfKind(kProfilerMessageThreadInfo);
    // ASSERT, because the checks below index threads[0].
    ASSERT_EQ(1u, threads.size());
    EXPECT_EQ(MainThreadId(), threads[0]->numbers[0]);
    // The main thread's flags are 0 although its boundaries come from NextFrame; a thread
    // registered without a callback carries 1 here, as the test with the "Plain" thread shows.
    EXPECT_EQ(0u, threads[0]->numbers[1]);
    EXPECT_EQ(std::vector<std::string>({"", "Main Thread"}), threads[0]->texts);

    bool frameTimeListed = false;
    // The id and the third number must match on the same message. Each message named FrameTime
    // overwrites the flag, so if there were several the last one would decide.
    for (const ParsedProfilerMessage* info : control->OfKind(kProfilerMessageMarkerInfo))
        if (info->texts[0] == "FrameTime")
            frameTimeListed = info->numbers[0] == GetFrameTimeProfilerMarker().id && info->numbers[2] == 20;
    EXPECT_TRUE(frameTimeListed);
    // No NextFrame ran between start and stop, so both states carry frame 0.
    EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{1, 0}, {0, 0}}), CaptureStates(parser));
    // The main thread's own stream begins with its thread info, written at registration.
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(kProfilerMessageThreadInfo, main->messages[0].kind);
}

TEST_F(ProfilerManagerTest, FramesAfterEnablingStartAtOneAndCarryFrameTimeSamples)
{
    m_Manager->SetEnabled(true);
    // Enabling moves the index from -1 to 0 without writing a boundary; the first boundary, with
    // index 1, comes from the first NextFrame.
    EXPECT_EQ(0, m_Manager->GetFrameIndex());
    m_Manager->NextFrame();
    m_Manager->NextFrame();
    EXPECT_EQ(2, m_Manager->GetFrameIndex());
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(std::vector<uint64_t>({1, 2}), FrameIndexesOf(main));
    uint32_t frameTime = GetFrameTimeProfilerMarker().id;
    // Checks the neighbours of each boundary: the FrameTime sample of the ending frame closes just
    // before it and the next one opens just after it, so boundaries sit between samples and never
    // inside one.
    for (size_t i = 0; i < main->messages.size(); ++i)
    {
        if (main->messages[i].kind != kProfilerMessageFrameBoundary)
            continue;
        // Guards the i - 1 and i + 1 accesses below; a boundary as the first or last message would
        // already break the expected order.
        ASSERT_GT(i, 0u);
        ASSERT_LT(i + 1, main->messages.size());
        EXPECT_EQ(kProfilerMessageEndSample, main->messages[i - 1].kind);
        EXPECT_EQ(frameTime, main->messages[i - 1].numbers[1]);
        EXPECT_EQ(kProfilerMessageBeginSample, main->messages[i + 1].kind);
        EXPECT_EQ(frameTime, main->messages[i + 1].numbers[1]);
    }
}

// NextFrame has two guards, a running capture and the calling thread. The index stays -1 before
// the first capture, and a call from another thread leaves it at 0.
TEST_F(ProfilerManagerTest, NextFrameDoesNothingBeforeACaptureOrOnAnotherThread)
{
    m_Manager->NextFrame();
    EXPECT_EQ(-1, m_Manager->GetFrameIndex());
    m_Manager->SetEnabled(true);
    // RunOnThread has joined by the time it returns, so the index read next already reflects the
    // finished call.
    RunOnThread([this] { m_Manager->NextFrame(); });
    EXPECT_EQ(0, m_Manager->GetFrameIndex());
}

// A repeated call must not write a second state message or restart the frame count. The output is
// parsed directly because the test has already ended the capture itself.
TEST_F(ProfilerManagerTest, EnablingOrDisablingTwiceChangesNothingTheSecondTime)
{
    m_Manager->SetEnabled(true);
    m_Manager->SetEnabled(true);
    EXPECT_EQ(m_Manager, GetActiveProfilerManager());
    m_Manager->SetEnabled(false);
    m_Manager->SetEnabled(false);
    EXPECT_EQ(nullptr, GetActiveProfilerManager());
    ProfilerStreamParser parser = m_Output->Parse();
    EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{1, 0}, {0, 0}}), CaptureStates(parser));
}

TEST_F(ProfilerManagerTest, AThreadWithAFrameCallbackIsCalledEachFrameAndGetsNoBoundariesFromMain)
{
    // Reached from the callback through userData. The main thread runs the callback inside
    // NextFrame and also does the checks, so the vectors need no lock.
    struct Calls
    {
        std::vector<int32_t> frames;
        std::vector<bool> onMainThread;
        ThreadId main;
    } calls;
    calls.main = Thread::GetCurrentThreadID();
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // ProfilerFrameCallback; its state has to come in through userData.
    auto callback = [](int32_t frameIndex, void* userData) {
        Calls* c = static_cast<Calls*>(userData);
        c->frames.push_back(frameIndex);
        // Thread ids are opaque under pthreads, so they are compared with pthread_equal, which
        // returns nonzero for the same thread.
        c->onMainThread.push_back(pthread_equal(Thread::GetCurrentThreadID(), c->main) != 0);
    };
    // Two signals order the threads: registered makes sure the entry exists before the first
    // frame, and framesDone keeps the worker registered until the capture has been parsed.
    std::promise<void> registered, framesDone;
    std::future<void> framesDoneFuture = framesDone.get_future();
    uint64_t workerId = 0;
    std::thread worker([&] {
        workerId = CurrentThreadId();
        m_Manager->RegisterThread("Workers", "Callback", callback, &calls);
        registered.set_value();
        framesDoneFuture.wait_for(kDeadline);
        m_Manager->UnregisterThread();
    });
    ASSERT_EQ(std::future_status::ready, registered.get_future().wait_for(kDeadline));
    m_Manager->SetEnabled(true);
    m_Manager->NextFrame();
    m_Manager->NextFrame();
    ProfilerStreamParser parser = Finish();
    // Released after Finish on purpose: unregistering during a capture writes a boundary with
    // frame -1, which would break the check for no boundaries.
    framesDone.set_value();
    worker.join();
    EXPECT_EQ(std::vector<int32_t>({1, 2}), calls.frames);
    EXPECT_EQ(std::vector<bool>({true, true}), calls.onMainThread);
    // Passes both for a missing stream and for one without boundaries, since the helper returns an
    // empty vector in either case.
    EXPECT_TRUE(FrameIndexesOf(parser.Stream(workerId)).empty());
}

// Counterpart of the callback test: with a null callback the main thread writes the boundary into
// the worker's stream while the worker just waits on its future.
TEST_F(ProfilerManagerTest, AThreadWithoutCallbackGetsItsBoundariesWrittenByTheMainThread)
{
    std::promise<void> registered, captureDone;
    std::future<void> captureDoneFuture = captureDone.get_future();
    uint64_t workerId = 0;
    std::thread worker([&] {
        workerId = CurrentThreadId();
        m_Manager->RegisterThread("Workers", "Plain", nullptr, nullptr);
        registered.set_value();
        captureDoneFuture.wait_for(kDeadline);
        m_Manager->UnregisterThread();
    });
    ASSERT_EQ(std::future_status::ready, registered.get_future().wait_for(kDeadline));
    // The worker registered before this point, yet its thread info must still reach the capture,
    // exactly once.
    m_Manager->SetEnabled(true);
    m_Manager->NextFrame();
    ProfilerStreamParser parser = Finish();
    captureDone.set_value();
    worker.join();
    const ParsedProfilerStream* stream = parser.Stream(workerId);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(std::vector<uint64_t>({1}), FrameIndexesOf(stream));
    std::vector<const ParsedProfilerMessage*> infos = stream->OfKind(kProfilerMessageThreadInfo);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(1u, infos[0]->numbers[1]);
    EXPECT_EQ(std::vector<std::string>({"Workers", "Plain"}), infos[0]->texts);
}

// No NextFrame runs here, so the one boundary in the worker's stream comes from UnregisterThread,
// which marks the end of the stream with index -1.
TEST_F(ProfilerManagerTest, UnregisteringDuringACaptureEndsTheStreamWithFrameMinusOne)
{
    uint64_t workerId = 0;
    m_Manager->SetEnabled(true);
    RunOnThread([&] {
        workerId = CurrentThreadId();
        m_Manager->RegisterThread("Workers", "Short", nullptr, nullptr);
        m_Manager->EmitSample(5, kProfilerMessageBeginSample);
        m_Manager->UnregisterThread();
        EXPECT_EQ(nullptr, m_Manager->GetCurrentThreadWriter());
    });
    ProfilerStreamParser parser = Finish();
    EXPECT_EQ(std::vector<uint64_t>({uint64_t(-1)}), FrameIndexesOf(parser.Stream(workerId)));
    // The entry left is the main thread's; the worker's was removed when it unregistered.
    EXPECT_EQ(1u, m_Manager->GetThreadEntryCount());
}

// A null name is stored as an empty string. The thread is registered all the same and its samples
// are recorded, but its stream gets no thread info message.
TEST_F(ProfilerManagerTest, RegisteringWithOneNameMissingStoresTheOtherAndWritesNoThreadInfo)
{
    uint64_t workerId = 0;
    std::promise<void> checked;
    std::future<void> checkedFuture = checked.get_future();
    std::promise<void> registered;
    std::thread worker([&] {
        workerId = CurrentThreadId();
        m_Manager->RegisterThread("OnlyGroup", nullptr, nullptr, nullptr);
        m_Manager->EmitSample(3, kProfilerMessageBeginSample);
        registered.set_value();
        checkedFuture.wait_for(kDeadline);
        m_Manager->UnregisterThread();
    });
    ASSERT_EQ(std::future_status::ready, registered.get_future().wait_for(kDeadline));
    dynamic_array<ProfilerThreadInfo> infos(kMemProfiler);
    m_Manager->GetThreadInfos(infos);
    ASSERT_EQ(2u, infos.size());
    // The main thread registered first and holds entry 0, so the worker is entry 1.
    EXPECT_EQ(workerId, infos[1].threadId);
    EXPECT_EQ(std::string("OnlyGroup"), infos[1].groupName.c_str());
    EXPECT_EQ(std::string(""), infos[1].threadName.c_str());
    m_Manager->SetEnabled(true);
    ProfilerStreamParser parser = Finish();
    checked.set_value();
    worker.join();
    const ParsedProfilerStream* stream = parser.Stream(workerId);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(0u, stream->CountKind(kProfilerMessageThreadInfo));
    EXPECT_EQ(1u, stream->CountKind(kProfilerMessageBeginSample));
}

// The main thread already has a writer, so registering it again logs one warning with its id in
// decimal and keeps the first names.
TEST_F(ProfilerManagerTest, RegisteringAThreadThatHasAWriterWarnsAndChangesNothing)
{
    LogTestCapture capture;
    m_Manager->RegisterThread("Again", "Main", nullptr, nullptr);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Thread " + std::to_string(MainThreadId()) + "(\"Again\"/\"Main\") already initialized\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[0].mode);
    dynamic_array<ProfilerThreadInfo> infos(kMemProfiler);
    m_Manager->GetThreadInfos(infos);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(std::string("Main Thread"), infos[0].threadName.c_str());
}

// A writer made by the free function starts disabled. RegisterThread then refuses the thread
// because a writer exists, so it doesn't enable that writer either.
TEST_F(ProfilerManagerTest, AThreadGivenAWriterByGetOrCreateCannotRegisterAfterwards)
{
    LogTestCapture capture;
    bool stillDisabled = false;
    RunOnThread([&] {
        ThreadBlockWriter* writer = GetOrCreateThreadWriter();
        m_Manager->RegisterThread("Late", "Thread", nullptr, nullptr);
        stillDisabled = writer->IsDisabled();
        m_Manager->UnregisterThread();
    });
    ASSERT_EQ(1u, capture.listened.size());
    // Matches just the end of the text, as the beginning holds the id of the temporary worker
    // thread.
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("(\"Late\"/\"Thread\") already initialized\n"));
    EXPECT_TRUE(stillDisabled);
}

TEST_F(ProfilerManagerTest, RecordAllocationWritesExactlyThreeMessagesAndNothingWhenDisabled)
{
    m_Manager->SetEnabled(true);
    m_Manager->RecordAllocation(123);
    // Acts on the calling thread's writer while the capture goes on, so the allocation of 456 must
    // leave no message at all.
    m_Manager->SetThreadEnabled(false);
    m_Manager->RecordAllocation(456);
    m_Manager->SetThreadEnabled(true);
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    // Thread info at index 0, then begin, size and end for the allocation of 123.
    ASSERT_EQ(4u, main->messages.size());
    uint32_t gcAlloc = GetGCAllocProfilerMarker().id;
    EXPECT_NE(0u, gcAlloc);
    EXPECT_EQ(kProfilerMessageBeginSample, main->messages[1].kind);
    EXPECT_EQ(gcAlloc, main->messages[1].numbers[1]);
    EXPECT_EQ(kProfilerMessageAllocationSize, main->messages[2].kind);
    EXPECT_EQ(123u, main->messages[2].numbers[0]);
    EXPECT_EQ(kProfilerMessageEndSample, main->messages[3].kind);
    EXPECT_EQ(gcAlloc, main->messages[3].numbers[1]);
    // The two numbers may be equal, so the check fails only if the value goes down from begin to
    // end.
    EXPECT_LE(main->messages[1].numbers[2], main->messages[3].numbers[2]);
}

TEST_F(ProfilerManagerTest, SampleVariantsAndMetadataKeepTheirFieldsAndOrder)
{
    m_Manager->SetEnabled(true);
    m_Manager->EmitSample(7, 36);
    m_Manager->EmitSampleFlagged(7, 37);
    m_Manager->EmitSampleWithValue(8, 40, 99);
    // Announces three metadata values, and exactly three calls must follow: the writer's lock,
    // when needed, is held until the last announced value is in.
    m_Manager->EmitSampleWithMetadata(9, 41, 3);
    m_Manager->AddMetadataInt32(-5);
    m_Manager->AddMetadataString(EngineString("hi"));
    m_Manager->AddMetadataDouble(2.5);
    // The parser is set up by hand instead of through Finish, because it must know before parsing
    // that kind 40 carries an extra value and kind 41 a metadata count.
    ProfilerStreamParser parser;
    parser.sampleKinds[40] = ProfilerStreamParser::kSampleWithValue;
    parser.sampleKinds[41] = ProfilerStreamParser::kSampleWithMetadata;
    m_Manager->SetEnabled(false);
    ASSERT_TRUE(parser.Parse(m_Output->bytes));
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    // Thread info, four samples and three metadata values.
    ASSERT_EQ(8u, main->messages.size());
    EXPECT_EQ(0u, main->messages[1].numbers[0]);
    EXPECT_EQ(7u, main->messages[1].numbers[1]);
    EXPECT_EQ(1u, main->messages[2].numbers[0]);
    EXPECT_EQ(99u, main->messages[3].numbers[3]);
    EXPECT_EQ(3u, main->messages[4].numbers[3]);
    // The value is kept as 32 bits and widened without sign: -5 reads back as 4294967291.
    EXPECT_EQ(uint64_t(uint32_t(-5)), main->messages[5].numbers[0]);
    EXPECT_EQ("hi", main->messages[6].texts[0]);
    EXPECT_EQ(kProfilerMetadataDouble, main->messages[7].tag);
}

// Samples recorded while no capture runs stay in the thread's block and go out with the next
// capture, here right after the thread info and within the first block.
TEST_F(ProfilerManagerTest, MessagesRecordedBeforeTheCaptureComeWithItsFirstBlocks)
{
    m_Manager->EmitSample(55, kProfilerMessageBeginSample);
    m_Manager->SetEnabled(true);
    m_Manager->NextFrame();
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    ASSERT_GE(main->messages.size(), 2u);
    EXPECT_EQ(55u, main->messages[1].numbers[1]);
    EXPECT_EQ(0u, main->messages[1].firstBlock);
}

// Runs the whole overflow cycle by calling the pool's callback directly: capture stopped, queued
// frame dropped, one warning, then a restart by the next NextFrame.
TEST_F(ProfilerManagerTest, AnOverflowDropsTheFrameWarnsAndRestartsAtFrameZero)
{
    m_Manager->SetEnabled(true);
    m_Manager->NextFrame();
    m_Manager->EmitSample(77, kProfilerMessageBeginSample);
    m_Manager->NextFrame();
    {
        LogTestCapture capture;
        ProfilerManager::OnPoolOverflow(true, m_Manager);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Skipping profile frame. Receiver can not keep up with the amount of data sent\n", capture.listened[0].text);
        EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[0].mode);
    }
    EXPECT_EQ(nullptr, GetActiveProfilerManager());
    EXPECT_TRUE(m_Manager->IsReenablePending());
    ProfilerManager::OnPoolOverflow(false, m_Manager);
    m_Manager->NextFrame();
    EXPECT_EQ(m_Manager, GetActiveProfilerManager());
    // NextFrame first restarts the capture at frame 0 and then advances it, which gives 1 and not
    // 3.
    EXPECT_EQ(1, m_Manager->GetFrameIndex());
    EXPECT_FALSE(m_Manager->IsReenablePending());
    m_Manager->SetEnabled(false);
    ProfilerStreamParser parser = m_Output->Parse(true, true);
    // The first capture stops at frame 2, where the overflow hit; the second starts again at 0 and
    // is disabled after one frame.
    EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{1, 0}, {0, 2}, {1, 0}, {0, 1}}), CaptureStates(parser));
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    for (const ParsedProfilerMessage& message : main->messages)
        EXPECT_FALSE(message.kind == kProfilerMessageBeginSample && message.numbers[1] == 77);
    // One boundary per capture: frame 1 of the first had already been delivered, while its frame 2
    // was dropped together with sample 77.
    EXPECT_EQ(std::vector<uint64_t>({1, 1}), FrameIndexesOf(main));
}

// With no capture to stop, the report must neither log nor leave a restart pending, or a later
// NextFrame could start a capture nobody asked for.
TEST_F(ProfilerManagerTest, AnOverflowBeforeAnyCaptureIsIgnored)
{
    LogTestCapture capture;
    ProfilerManager::OnPoolOverflow(true, m_Manager);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_FALSE(m_Manager->IsReenablePending());
}

// The overflow callback can run in the middle of a write, with that writer's spin lock held by the
// same thread. If it waited for the lock, this test would hang.
TEST_F(ProfilerManagerTest, ThePoolOverflowingInsideALockedWriteDoesNotWaitForThatLock)
{
    m_Manager->SetEnabled(true);
    ThreadBlockWriter* writer = m_Manager->GetCurrentThreadWriter();
    writer->SetNeedsLock(true);
    m_Manager->EmitSample(1, kProfilerMessageBeginSample);
    // Hold blocks until the pool is exactly at its 16 MiB threshold with an empty free stack.
    ProfilerBlockPool& pool = m_Manager->GetBlockPool();
    std::vector<ProfilerBlock*> held;
    // Uses up the free blocks first, so that later requests have to grow the pool's total.
    while (pool.GetFreeBytes() != 0)
        held.push_back(m_Manager->GetDispatcher().AcquireBlock(16384));
    // Goes up in steps of 8 MiB as long as another one still fits under 16 MiB; the loop after it
    // fills the rest in 16 KiB steps.
    while (pool.GetTotalBytes() + 8388608 <= 16777216)
        held.push_back(m_Manager->GetDispatcher().AcquireBlock(8388608));
    while (pool.GetTotalBytes() < 16777216)
        held.push_back(m_Manager->GetDispatcher().AcquireBlock(16384));
    // The small steps hit the threshold exactly only if the total was a multiple of 16 KiB; going
    // past it would have set off the overflow too early.
    ASSERT_EQ(16777216u, pool.GetTotalBytes());
    {
        LogTestCapture capture;
        // Enough samples to need a new block while the writer's spin lock is held.
        for (int i = 0; i < 1100; ++i)
            m_Manager->EmitSample(2, kProfilerMessageBeginSample);
        // One warning for the whole loop, even though the samples go on after the overflow.
        EXPECT_EQ(1u, capture.listened.size());
    }
    EXPECT_FALSE(writer->IsLockHeld());
    EXPECT_EQ(nullptr, GetActiveProfilerManager());
    for (ProfilerBlock* block : held)
        m_Manager->GetDispatcher().ReleaseBlock(block);
    // The safe point: NextFrame runs outside any locked write, so the stopped capture can be
    // completed and a new one started here.
    m_Manager->NextFrame();
    EXPECT_EQ(m_Manager, GetActiveProfilerManager());
    writer->SetNeedsLock(false);
}

// Unlike after an overflow, no restart follows. With a single NextFrame nothing of the main
// thread's stream has been delivered yet, so even its thread info is lost, while the control
// stream still gets its end state.
TEST_F(ProfilerManagerTest, DisableAndDiscardDropsQueuedDataButEndsTheCapture)
{
    m_Manager->SetEnabled(true);
    m_Manager->EmitSample(91, kProfilerMessageBeginSample);
    m_Manager->NextFrame();
    m_Manager->DisableAndDiscard();
    EXPECT_EQ(nullptr, GetActiveProfilerManager());
    ProfilerStreamParser parser = m_Output->Parse();
    EXPECT_EQ(nullptr, parser.Stream(MainThreadId()));
    EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{1, 0}, {0, 1}}), CaptureStates(parser));
}

// On a thread without a writer the recording calls must return quietly and must not create one.
// The id 0 means that no id was given; real ids start at 1.
TEST_F(ProfilerManagerTest, GuardedOperationsOnAThreadWithoutWriterDoNothing)
{
    RunOnThread([this] {
        m_Manager->EmitSample(1, 36);
        m_Manager->RecordAllocation(5);
        EXPECT_EQ(0u, m_Manager->NewGPUSampleId());
        m_Manager->AddMetadataInt32(3);
        m_Manager->SetThreadEnabled(false);
        EXPECT_EQ(nullptr, m_Manager->GetCurrentThreadWriter());
    });
    EXPECT_EQ(1u, m_Manager->GetThreadEntryCount());
}

// ---- GPU timing ----

class ProfilerManagerGpuTest : public ProfilerManagerFixture
{
protected:
    // The base SetUp must come first because m_Manager is used right after it. GPU timing is
    // merely requested here; it becomes active with the first NextFrame.
    void SetUp() override
    {
        ProfilerManagerFixture::SetUp();
        // The manager calls the provider through this pointer during the tests, so the provider is
        // a fixture member and outlives the test body.
        SetProfilerGpuProvider(&m_Gpu);
        m_Manager->SetGPUProfilingEnabled(true);
        m_Manager->SetEnabled(true);
    }
    RecordingGpuProvider m_Gpu;
};

TEST_F(ProfilerManagerGpuTest, ASampleResultIsWrittenWhenItsListComesRoundTwoFramesLater)
{
    m_Manager->NextFrame();
    EXPECT_TRUE(m_Manager->IsGPUActive());
    m_Manager->BeginGPUSample(0x1205);
    // Query 1 is made by NextFrame at the start of the frame, query 2 by BeginGPUSample.
    EXPECT_EQ(std::vector<std::string>({"begin", "create", "measure 1", "create", "measure 2"}), m_Gpu.calls);
    m_Manager->NextFrame();
    m_Manager->NextFrame();
    // The list of the first frame is read at the third frame boundary after it was filled.
    EXPECT_EQ(0u, std::count_if(m_Gpu.calls.begin(), m_Gpu.calls.end(), [](const std::string& c) { return c.rfind("elapsed", 0) == 0; }));
    // Fourth call: the first one opened the list, the second closed it with query 3 and opened the
    // next list with query 4, and the third passed without a read. Now the first list comes round
    // again and is read.
    m_Manager->NextFrame();
    std::vector<std::string> reads;
    for (const std::string& call : m_Gpu.calls)
        if (call.rfind("elapsed", 0) == 0)
            reads.push_back(call);
    EXPECT_EQ(std::vector<std::string>({"elapsed 1 3", "elapsed 2 3", "elapsed 3 3"}), reads);
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    std::vector<const ParsedProfilerMessage*> results = main->OfKind(kProfilerMessageGPUSampleResult);
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(std::vector<uint64_t>({1, 2500, 0}), results[0]->numbers);
    // Of the section 0x1205 the result holds 0x05, the low byte. Queries 1 and 3, made by
    // NextFrame itself, have section 0.
    EXPECT_EQ(std::vector<uint64_t>({2, 2500, 0x05}), results[1]->numbers);
    EXPECT_EQ(std::vector<uint64_t>({3, 2500, 0}), results[2]->numbers);
}

TEST_F(ProfilerManagerGpuTest, ResultsWithoutValueAndTheVROptionAreReported)
{
    m_Gpu.vrOption = true;
    // 2^64 - 2, a reading without a usable time, which must come out as kProfilerNoGPUResult and
    // not as a huge duration.
    m_Gpu.elapsed = ~uint64_t(0) - 1;
    // Four frames are the least that bring the first list back for reading.
    for (int i = 0; i < 4; ++i)
        m_Manager->NextFrame();
    EXPECT_NE(m_Gpu.calls.end(), std::find(m_Gpu.calls.begin(), m_Gpu.calls.end(), "elapsed 1 1"));
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    std::vector<const ParsedProfilerMessage*> results = main->OfKind(kProfilerMessageGPUSampleResult);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(uint64_t(kProfilerNoGPUResult), results[0]->numbers[1]);
}

// Graphics jobs keep timing inactive, so the provider gets no calls. NewGPUSampleId doesn't depend
// on that: it still counts, from 1, and writes its message.
TEST_F(ProfilerManagerGpuTest, WithGraphicsJobsNoTimedSampleIsMadeButIdsAreStillWritten)
{
    m_Gpu.graphicsJobs = true;
    for (int i = 0; i < 4; ++i)
        m_Manager->NextFrame();
    m_Manager->BeginGPUSample(1);
    EXPECT_FALSE(m_Manager->IsGPUActive());
    EXPECT_TRUE(m_Gpu.calls.empty());
    EXPECT_EQ(1u, m_Manager->NewGPUSampleId());
    ProfilerStreamParser parser = Finish();
    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(1u, main->CountKind(kProfilerMessageGPUSampleId));
    EXPECT_EQ(0u, main->CountKind(kProfilerMessageGPUSampleResult));
}

// Four queries exist by then: one from each of the first NextFrame and BeginGPUSample, and two
// from the second NextFrame, which closes one list and opens another. All must go, including those
// never read.
TEST_F(ProfilerManagerGpuTest, ReleasingGPUResourcesDeletesEveryQuery)
{
    m_Manager->NextFrame();
    m_Manager->BeginGPUSample(2);
    m_Manager->NextFrame();
    m_Manager->ReleaseGPUResources();
    EXPECT_FALSE(m_Manager->IsGPUActive());
    std::vector<std::string> deleted;
    for (const std::string& call : m_Gpu.calls)
        if (call.rfind("delete", 0) == 0)
            deleted.push_back(call);
    // The order of deletion isn't part of the check.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(std::vector<std::string>({"delete 1", "delete 2", "delete 3", "delete 4"}), deleted);
}

// The main thread writes boundaries into this worker's stream, so one could land between a sample
// and its values. The writer's lock is therefore taken with the sample and kept until the last
// announced value.
TEST_F(ProfilerManagerTest, ASampleWithMetadataKeepsItsValuesTogetherWhenTheMainThreadWritesFrames)
{
    std::atomic<bool> frameStarting{false};
    std::atomic<bool> heldDuringValues{false};
    uint64_t workerId = 0;
    std::promise<void> sampled, done;
    std::future<void> doneFuture = done.get_future();
    m_Manager->SetEnabled(true);
    std::thread worker([&] {
        workerId = CurrentThreadId();
        m_Manager->RegisterThread("Workers", "Metadata", nullptr, nullptr);
        ThreadBlockWriter* writer = m_Manager->GetCurrentThreadWriter();
        m_Manager->EmitSampleWithMetadata(8, 41, 2);
        sampled.set_value();
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // Waits until the main thread is about to enter NextFrame, so that both threads compete
        // for the stream; at the deadline it goes on regardless.
        while (!frameStarting.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        m_Manager->AddMetadataUInt32(1);
        // Still held for the second value: the main thread's frame writes wait for it.
        heldDuringValues = writer->IsLockHeld();
        // The second of two announced values releases the lock, which lets a waiting NextFrame
        // write its boundary.
        m_Manager->AddMetadataUInt32(2);
        doneFuture.wait_for(kDeadline);
        m_Manager->UnregisterThread();
    });
    ASSERT_EQ(std::future_status::ready, sampled.get_future().wait_for(kDeadline));
    frameStarting = true;
    m_Manager->NextFrame();
    ProfilerStreamParser parser;
    parser.sampleKinds[41] = ProfilerStreamParser::kSampleWithMetadata;
    m_Manager->SetEnabled(false);
    done.set_value();
    worker.join();
    EXPECT_TRUE(heldDuringValues.load());
    EXPECT_TRUE(parser.Parse(m_Output->bytes));
    const ParsedProfilerStream* stream = parser.Stream(workerId);
    ASSERT_NE(nullptr, stream);
    size_t sample = 0;
    // Looks at the tag too, because metadata messages are told apart by their tag, so the kind
    // alone wouldn't identify the sample.
    while (sample < stream->messages.size() && !(stream->messages[sample].tag == 0 && stream->messages[sample].kind == 41))
        ++sample;
    ASSERT_LT(sample + 2, stream->messages.size());
    EXPECT_EQ(kProfilerMetadataUInt32, stream->messages[sample + 1].tag);
    EXPECT_EQ(kProfilerMetadataUInt32, stream->messages[sample + 2].tag);
    // The boundary is still written, once and outside the sample. No -1 follows because the worker
    // unregisters after the capture has ended.
    EXPECT_EQ(std::vector<uint64_t>({1}), FrameIndexesOf(stream));
}

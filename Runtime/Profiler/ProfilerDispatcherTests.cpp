// Tests of the dispatcher: delivery, capture switching, output order, pending blocks and the
// sender thread's pause while an output keeps failing.
#include "Runtime/Profiler/ProfilerDispatcher.h"

#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerTestSupport.h"

#include <chrono>
#include <thread>

namespace
{
// A writer of one fake thread stream whose blocks go to a dispatcher.
class QueueingWriter : public ProfilerBlockWriter
{
public:
    // The writer keeps a reference to the dispatcher, so each test declares its dispatcher first
    // and its writer after it. Locals are destroyed in reverse order, which keeps the reference
    // valid in the writer's destructor.
    QueueingWriter(ProfilerDispatcher& dispatcher, uint64_t threadId) : m_Dispatcher(dispatcher)
    {
        // The id under which the parser later finds this writer's blocks, apart from those of the
        // control stream.
        m_ThreadId = threadId;
        SetNeedsLock(false);
    }
    ~QueueingWriter() override
    {
        // A block acquired but not submitted still belongs to the writer. Without this return the
        // pool would stay short of it, and a comparison of total and free bytes would fail.
        if (m_Block != nullptr)
            m_Dispatcher.ReleaseBlock(m_Block);
    }
    ProfilerBlock* AcquireBlock(uint32_t size) override { return m_Dispatcher.AcquireBlock(size); }
    void SubmitBlock(ProfilerBlock* block) override { m_Dispatcher.Enqueue(block); }
    // One block holding one sample.
    void SubmitOne(uint32_t markerId)
    {
        WriteSample(kProfilerMessageBeginSample, 0, markerId, 1);
        // Closing at once keeps one sample per block, so the tests can equate calls with blocks:
        // three calls appear as three pending blocks.
        CloseBlock();
    }

private:
    ProfilerDispatcher& m_Dispatcher;
};

// The pool is a member of the fixture, so it outlives the dispatcher that each test creates as a
// local. Tests compare its total and free bytes at the end to show that the blocks taken came
// back.
class ProfilerDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Pool.Init(kMemProfiler, 4096, 8); }
    ProfilerBlockPool m_Pool;
};

constexpr uint64_t kStream = 0x51;

// Outputs are not owned by the dispatcher: each test takes its own out before they go away.
struct OutputsRemover
{
    // A reference, so the guard has to be declared after the dispatcher and the outputs. It is
    // then destroyed before them and can still remove the outputs while both sides exist.
    ProfilerDispatcher& dispatcher;
    std::vector<ProfilerOutputWriter*> outputs;
    ~OutputsRemover()
    {
        // A failed ASSERT returns from the test function, and this destructor still runs then, so
        // the dispatcher is not left with pointers to dead outputs.
        for (ProfilerOutputWriter* output : outputs)
            dispatcher.RemoveOutput(output);
    }
};
}

TEST_F(ProfilerDispatcherTest, PumpHandsQueuedBlocksToEveryOutputInOrder)
{
    // With false as the last argument the test delivers by calling Pump itself, which makes the
    // moment of delivery exact. The tests that start a sender thread pass true.
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput first(nullptr, nullptr, &dispatcher), second(nullptr, nullptr, &dispatcher);
    dispatcher.AddOutput(&first);
    dispatcher.AddOutput(&second);
    OutputsRemover remover{dispatcher, {&first, &second}};
    // The capture has to begin before the writer submits: a block submitted while the dispatcher
    // is inactive does not reach an output.
    dispatcher.BeginCapture(0);
    QueueingWriter writer(dispatcher, kStream);
    for (uint32_t i = 1; i <= 3; ++i)
        writer.SubmitOne(i);
    dispatcher.Pump();
    for (MemoryProfilerOutput* output : {&first, &second})
    {
        ProfilerStreamParser parser = output->Parse();
        const ParsedProfilerStream* stream = parser.Stream(kStream);
        ASSERT_NE(nullptr, stream);
        ASSERT_EQ(3u, stream->messages.size());
        // numbers[1] of a sample message is its marker id, so ids 1, 2, 3 at positions 0, 1, 2
        // prove the order as well as the delivery.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(i + 1, stream->messages[i].numbers[1]);
        // A manager-less output writes main thread id 0 in its header.
        EXPECT_EQ(0u, parser.header.mainThreadId);
    }
    dispatcher.EndCapture(0, false);
    // The same three blocks went to two outputs, and the pool must still be whole once the capture
    // has ended.
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

TEST_F(ProfilerDispatcherTest, ABlockSubmittedWhileInactiveNeverReachesAnOutput)
{
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput output(nullptr, nullptr, &dispatcher);
    dispatcher.AddOutput(&output);
    OutputsRemover remover{dispatcher, {&output}};
    dispatcher.BeginCapture(0);
    // Beginning and ending a capture first tests a dispatcher that has gone inactive again, not
    // one that was never used.
    dispatcher.EndCapture(3, false);
    EXPECT_FALSE(dispatcher.IsActive());
    QueueingWriter writer(dispatcher, kStream);
    // The writer still takes a block from the pool here, so the byte comparison at the end shows
    // that the unwanted block is given back and not merely dropped.
    writer.SubmitOne(9);
    dispatcher.Pump();
    ProfilerStreamParser parser = output.Parse();
    EXPECT_EQ(nullptr, parser.Stream(kStream));
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

// Removal does not keep the order of insertion: a, b, c becomes c, b, as when the last output
// moves into the gap. Code that holds an output's index across a removal would find another output
// there.
TEST_F(ProfilerDispatcherTest, RemovingTheFirstOfThreeOutputsLeavesThirdThenSecond)
{
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput a(nullptr, nullptr, &dispatcher), b(nullptr, nullptr, &dispatcher), c(nullptr, nullptr, &dispatcher);
    dispatcher.AddOutput(&a);
    dispatcher.AddOutput(&b);
    dispatcher.AddOutput(&c);
    // Only the two outputs that remain are listed, since the test removes the first one itself.
    OutputsRemover remover{dispatcher, {&b, &c}};
    dispatcher.RemoveOutput(&a);
    ASSERT_EQ(2u, dispatcher.GetOutputCount());
    EXPECT_EQ(&c, dispatcher.GetOutput(0));
    EXPECT_EQ(&b, dispatcher.GetOutput(1));
}

TEST_F(ProfilerDispatcherTest, BlocksAnOutputCannotWriteStayPendingAndGoOutInOrderLater)
{
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput output(nullptr, nullptr, &dispatcher);
    dispatcher.AddOutput(&output);
    OutputsRemover remover{dispatcher, {&output}};
    dispatcher.BeginCapture(0);
    // Set after BeginCapture, so the start of the capture is written normally and only the three
    // sample blocks get stuck.
    output.failWrites = true;
    QueueingWriter writer(dispatcher, kStream);
    for (uint32_t i = 1; i <= 3; ++i)
        writer.SubmitOne(i);
    dispatcher.Pump();
    EXPECT_EQ(3u, output.GetPendingCount());
    // A false result reports that an output still holds data it could not write.
    EXPECT_FALSE(dispatcher.FlushOutputs());
    output.failWrites = false;
    // Nothing new was queued since the failure, so this call must retry the pending blocks by
    // itself.
    dispatcher.Pump();
    EXPECT_EQ(0u, output.GetPendingCount());
    ProfilerStreamParser parser = output.Parse();
    const ParsedProfilerStream* stream = parser.Stream(kStream);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(3u, stream->messages.size());
    EXPECT_EQ(1u, stream->messages[0].numbers[1]);
    EXPECT_EQ(3u, stream->messages[2].numbers[1]);
    dispatcher.EndCapture(0, false);
    // Pending blocks stay out of the pool until they are written; equal byte counts show that the
    // late write released them too.
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

TEST_F(ProfilerDispatcherTest, EndingWithDiscardDropsQueuedAndPendingBlocksButSendsTheFinalState)
{
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput output(nullptr, nullptr, &dispatcher);
    dispatcher.AddOutput(&output);
    OutputsRemover remover{dispatcher, {&output}};
    dispatcher.BeginCapture(0);
    QueueingWriter writer(dispatcher, kStream);
    output.failWrites = true;
    writer.SubmitOne(1);
    // After this call block 1 is pending in the output. Block 2 is submitted with no Pump after
    // it, so it is still queued in the dispatcher when the capture ends.
    dispatcher.Pump();
    EXPECT_EQ(1u, output.GetPendingCount());
    writer.SubmitOne(2);
    // Writing works again before the end, so a missing sample stream can only come from the
    // discard and not from a failing output.
    output.failWrites = false;
    dispatcher.EndCapture(4, true);
    ProfilerStreamParser parser = output.Parse();
    EXPECT_EQ(nullptr, parser.Stream(kStream));
    // The control stream survives the discard. Its first state message has numbers[0] = 1 for the
    // start, its second has 0 for the end, and numbers[2] carries the 4 passed to EndCapture.
    std::vector<const ParsedProfilerMessage*> states = parser.ControlStream()->OfKind(kProfilerMessageCaptureState);
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(1u, states[0]->numbers[0]);
    EXPECT_EQ(0u, states[1]->numbers[0]);
    EXPECT_EQ(4u, states[1]->numbers[2]);
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

TEST_F(ProfilerDispatcherTest, AnOutputContinuingAStreamSendsOnlyMarkersCreatedAfterwards)
{
    ProfilerMarkerRegistry registry(kMemProfiler);
    registry.CreateMarker("Old", 1, 0);
    ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, false);
    MemoryProfilerOutput output(nullptr, &registry, &dispatcher);
    // Done before the output is added, so from its first data on it behaves as if header, thread
    // infos and existing markers had already gone out.
    output.MarkPreambleSent();
    dispatcher.AddOutput(&output);
    OutputsRemover remover{dispatcher, {&output}};
    dispatcher.BeginCapture(0);
    const ProfilerMarkerMetadataDesc descriptors[] = {{2, "value"}};
    // Created while the capture runs, so this marker is the only one the output has to describe.
    ProfilerMarker* fresh = registry.CreateMarker("New", 3, 1, descriptors, 1);
    dispatcher.EndCapture(1, false);

    ProfilerStreamParser parser;
    // The bytes begin without the file header, and the parser must be told not to expect one.
    parser.hasFileHeader = false;
    ASSERT_TRUE(parser.Parse(output.bytes));
    std::vector<const ParsedProfilerMessage*> infos = parser.ControlStream()->OfKind(kProfilerMessageMarkerInfo);
    // One info and not two: "Old" existed before the output was told that its preamble was sent.
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(std::vector<uint64_t>({fresh->id, 1, 3, 1, 2}), infos[0]->numbers);
    EXPECT_EQ(std::vector<std::string>({"New", "value"}), infos[0]->texts);
    EXPECT_EQ(0u, parser.ControlStream()->CountKind(kProfilerMessageThreadInfo));
}

namespace
{
// Atomic because the sender thread writes these counters while the test thread polls them.
std::atomic<uint32_t> s_Pauses{0};
std::atomic<uint32_t> s_LastFailureCount{0};
void CountingPause(uint32_t failures)
{
    // Stored before the pause is counted, so a test that sees five pauses also sees the failure
    // count of the fifth or a later one.
    s_LastFailureCount = failures;
    ++s_Pauses;
    std::this_thread::yield();
}

// Polls until the condition holds or 20 seconds have passed. The limit costs time only when the
// condition stays false, so it can be generous for slow machines. The steady clock keeps changes
// of the system time from shortening or stretching it.
template<typename Condition>
bool WaitFor(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
}

TEST_F(ProfilerDispatcherTest, TheSenderPausesBetweenRetriesWhileAnOutputKeepsFailing)
{
    // The counter is a global and keeps its value if the test is repeated in one process.
    s_Pauses = 0;
    // Installed before the sender starts, so its first retry already goes through the counting
    // function.
    ProfilerDispatcher::SetRetryPauseFunctionForTests(CountingPause);
    {
        ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, true);
        MemoryProfilerOutput output(nullptr, nullptr, &dispatcher);
        // Failing from before it is added, the output cannot get even its header out, and the
        // sender has something to retry at once.
        output.failWrites = true;
        dispatcher.AddOutput(&output);
        dispatcher.BeginCapture(0);
        dispatcher.Start();
        ASSERT_TRUE(dispatcher.IsSenderRunning());
        QueueingWriter writer(dispatcher, kStream);
        writer.SubmitOne(1);
        EXPECT_TRUE(WaitFor([] { return s_Pauses.load() >= 5; }));
        // Each failure in a row is counted, so the pause can grow.
        EXPECT_GE(s_LastFailureCount.load(), 5u);
        output.failWrites = false;
        EXPECT_TRUE(WaitFor([&] {
            // The sender changes the pending list and the bytes on its own thread, so both are
            // read under the mutex that guards the outputs.
            Mutex::AutoLock lock(dispatcher.GetOutputsMutex());
            // Nothing pending could also mean that nothing has been handed over yet. More than the
            // 36 header bytes shows that block data has been written as well.
            return output.GetPendingCount() == 0 && output.bytes.size() > 36;
        }));
        dispatcher.EndCapture(0, false);
        // The output is declared after the dispatcher and so dies first; it has to be taken out
        // while the sender may still be using it.
        dispatcher.RemoveOutput(&output);
    }
    // Reset after the inner scope, when the dispatcher has been destroyed and no longer calls the
    // function.
    ProfilerDispatcher::SetRetryPauseFunctionForTests(nullptr);
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

TEST_F(ProfilerDispatcherTest, DestroyingTheDispatcherStopsItsSenderAndReturnsQueuedBlocks)
{
    {
        // No output is added and no capture begun, so the twenty blocks have nowhere to go. The
        // inner scope destroys the writer and then the dispatcher, which leaves the pool to be
        // checked after both are gone.
        ProfilerDispatcher dispatcher(kMemProfiler, &m_Pool, true);
        dispatcher.Start();
        QueueingWriter writer(dispatcher, kStream);
        for (uint32_t i = 0; i < 20; ++i)
            writer.SubmitOne(i);
    }
    EXPECT_EQ(m_Pool.GetTotalBytes(), m_Pool.GetFreeBytes());
}

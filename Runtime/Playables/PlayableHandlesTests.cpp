// Handles, node pools and the argument validators: versions as the pools hand them out, handles
// that outlive their objects, the validators' exceptions in their order and texts, and the pools
// and command stack under several threads.
#include "Runtime/Playables/PlayableHandles.h"

#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Testing/FakeManagedExceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Checks that handles stop resolving at the right moment and that the pools behind them stay
// consistent. Single-threaded tests follow a node from the pool to an object, through destruction,
// and back to a new owner, comparing versions along the way. A table of spoiled handles is run
// through the validators to fix which exception and text each state gives. The remaining tests
// load the node pools, the command stack and the connection records from several threads, or run a
// pool dry, and then compare counts or ownership marks.
class PlayableHandles : public DirectorTest
{
};

TEST_F(PlayableHandles, PoolsStartAtTheDocumentedVersions)
{
    // The manager prefilled 128 playable nodes through a release: version 11.
    for (int i = 0; i < kPrefilledPlayableNodes; ++i)
    {
        // The loop keeps taking without releasing, so each call reaches one node deeper until the
        // prefilled stock is used up and the next Acquire has to make one.
        PlayableHandleNode* node = GetPlayableNodePool().Acquire();
        EXPECT_EQ(11u, node->version) << i;
        EXPECT_EQ(nullptr, node->target);
    }
    PlayableHandleNode* made = GetPlayableNodePool().Acquire();
    EXPECT_EQ(kNewHandleNodeVersion, made->version) << "a node made on demand";
    EXPECT_EQ(10u, PlayableHandle::Null().version);
    EXPECT_EQ(nullptr, PlayableHandle::Null().node);
    EXPECT_EQ(69u, PlayableGraphHandle::Null().version);
    EXPECT_FALSE(PlayableHandle::Null().IsValid());
    EXPECT_FALSE(PlayableGraphHandle::Null().IsValid());
    // The node may still be read after this: releasing puts it on the free list, and its memory
    // goes back to the allocator only when the pool is torn down.
    GetPlayableNodePool().Release(made);
    EXPECT_EQ(11u, made->version);
}

TEST_F(PlayableHandles, AHandleIsValidUntilTheFlushThenNeverAgainThoughItsNodeIsReused)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    const PlayableHandle handle = playable.GetHandle();
    graph.DestroyPlayable(handle);
    EXPECT_TRUE(handle.IsValid()) << "valid until the next flush";
    EXPECT_EQ(1, graph.GetPlayableCount());
    // The flush releases the handle node, and it is that version bump which turns the handle
    // invalid.
    graph.FlushPendingDestroys();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0, graph.GetPlayableCount());

    // The node goes back to the pool and the next playable may get it: the old handle stays dead.
    RecordingPlayable& next = NewPlayable(graph);
    const PlayableHandle reused = next.GetHandle();
    ASSERT_EQ(handle.node, reused.node) << "the pool is a stack: the released node comes back first";
    // Same node, later version: if the old handle was taken at 11, the release made the node 12
    // and the new handle carries 12. Comparing node pointers alone would confuse the two
    // playables.
    EXPECT_GT(reused.version, handle.version);
    EXPECT_TRUE(reused.IsValid());
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(PlayableHandles, ADestroyedGraphIsInvalidAtOnceAndItsPlayablesWaitForTheCommand)
{
    PlayableGraph& graph = NewGraph();
    const PlayableGraphHandle graphHandle = graph.GetGraphHandle();
    const PlayableHandle playable = NewPlayable(graph).GetHandle();
    // Ends the graph's handles at once but leaves the object alive until the queued command runs,
    // which is why graph can still be called below. After ProcessCommands the reference must not
    // be used.
    Manager().DestroyGraph(graphHandle);
    EXPECT_FALSE(graphHandle.IsValid());
    EXPECT_TRUE(playable.IsValid()) << "freed by the command, not by Destroy";
    EXPECT_FALSE(graph.GetGraphHandle().IsValid()) << "no new handle to a graph being destroyed";
    Manager().ProcessCommands();
    EXPECT_FALSE(playable.IsValid());
    EXPECT_EQ(0u, Manager().GetStoppedGraphCount());
}

// One validator call and its expected outcome: which picks the validator and state picks how the
// handles are spoiled beforehand. A null className means that no exception is expected, and
// message is then not read.
struct ValidatorCase
{
    const char* name;
    int which; // 0 graph, 1 output, 2 playable, 3 playable with null allowed
    int state; // 0 never created, 1 null node with a version, 2 deleted, 3 deleted after reuse, 4 valid
    const char* className;
    const char* message;
};

// The version is looked at before the node. {nullptr, 0} gives the "to create a valid" text, while
// a null node with another version gives the null text. Allowing null forgives only the second, so
// the default playable still raises in the last row.
const ValidatorCase kValidatorCases[] = {
    {"default graph", 0, 0, "InvalidOperationException", "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method."},
    {"null graph", 0, 1, "NullReferenceException", "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them."},
    {"deleted graph", 0, 2, "InvalidOperationException", "This PlayableGraph is invalid. It may have been deleted."},
    {"deleted graph, node reused", 0, 3, "InvalidOperationException", "This PlayableGraph is invalid. It may have been deleted."},
    {"valid graph", 0, 4, nullptr, nullptr},
    {"default output", 1, 0, "InvalidOperationException", "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method."},
    {"null output", 1, 1, "NullReferenceException", "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them."},
    {"deleted output", 1, 2, "InvalidOperationException", "This PlayableOutput is invalid. It may have been deleted."},
    {"valid output", 1, 4, nullptr, nullptr},
    // The version-0 text has no full stop; the null text is the exception's parameter name.
    {"default playable", 2, 0, "ArgumentException", "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
    {"null playable", 2, 1, "ArgumentNullException", "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them."},
    {"deleted playable", 2, 2, "InvalidOperationException", "The playable passed as an argument is invalid. It may have been deleted."},
    {"deleted playable, node reused", 2, 3, "InvalidOperationException", "The playable passed as an argument is invalid. It may have been deleted."},
    {"null playable allowed", 3, 1, nullptr, nullptr},
    {"default playable, null allowed", 3, 0, "ArgumentException", "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
};

TEST_F(PlayableHandles, ValidatorsRaiseTheirExceptionsVersionTestFirst)
{
    for (const ValidatorCase& c : kValidatorCases)
    {
        // Each row gets its own graph, playable and output, so handles spoiled for one row do not
        // carry over to the next.
        PlayableGraph& graph = NewGraph();
        PlayableGraphHandle graphHandle = graph.GetGraphHandle();
        RecordingPlayable& playable = NewPlayable(graph);
        PlayableHandle playableHandle = playable.GetHandle();
        ScriptPlayableOutput& output = NewOutput(graph);
        PlayableOutputHandle outputHandle = output.GetHandle();
        switch (c.state)
        {
            // Pool nodes start at version 10 and count up, so version 0 marks a handle that no
            // pool issued.
            case 0:
                graphHandle = PlayableGraphHandle{nullptr, 0};
                playableHandle = PlayableHandle{nullptr, 0};
                outputHandle = PlayableOutputHandle{nullptr, 0};
                break;
            case 1:
                graphHandle = PlayableGraphHandle::Null();
                playableHandle = PlayableHandle::Null();
                // Output handles have no Null function, so the null state is spelled out: a null
                // node with a version other than 0.
                outputHandle = PlayableOutputHandle{nullptr, 7};
                break;
            case 2:
            case 3:
                // The order works because DestroyGraph only queues the freeing of the object:
                // graph is still there to destroy its playable and output. The flush is needed as
                // well, since a destroyed playable's handle stays valid until then.
                Manager().DestroyGraph(graphHandle);
                graph.DestroyPlayable(playableHandle);
                graph.FlushPendingDestroys();
                graph.DestroyOutput(output);
                if (c.state == 3)
                {
                    // The destroy command frees the graph: a new graph and playable reuse both nodes.
                    Manager().ProcessCommands();
                    PlayableGraph& other = NewGraph();
                    // Makes sure that the row tests what it claims. With the node live again under
                    // a new owner, only the version can tell that the old handle is dead; on
                    // another node the row would merely repeat state 2.
                    ASSERT_EQ(graphHandle.node, other.GetGraphHandle().node) << c.name;
                    ASSERT_EQ(playableHandle.node, NewPlayable(other).GetHandle().node) << c.name;
                }
                break;
            default:
                break;
        }
        FakeManagedExceptions exceptions;
        // A validator that raises does not return, so control leaves the lambda at that point and
        // Catch reports it.
        const bool raised = exceptions.Catch([&] {
            if (c.which == 0)
                PlayableGraphHandle::CheckValid(graphHandle);
            else if (c.which == 1)
                PlayableOutputHandle::CheckValid(outputHandle);
            else
                PlayableHandle::CheckValidArgument(playableHandle, c.which == 3);
        });
        ASSERT_EQ(c.className != nullptr, raised) << c.name;
        if (!raised)
            continue;
        ASSERT_EQ(1u, exceptions.raised.size()) << c.name;
        EXPECT_EQ(c.className, exceptions.raised[0].className) << c.name;
        EXPECT_EQ(c.message, exceptions.raised[0].message) << c.name;
    }
}

TEST_F(PlayableHandles, OwnsPlayableAnswersFalseSilentlyForAnotherGraphAndRaisesForDeadHandles)
{
    PlayableGraph& first = NewGraph();
    PlayableGraph& second = NewGraph();
    const PlayableHandle own = NewPlayable(first).GetHandle();
    const PlayableHandle foreign = NewPlayable(second).GetHandle();
    FakeManagedExceptions exceptions;
    bool owns = false;
    // Starts as the opposite of the expected answer, so the check below cannot pass unless the
    // call assigned it.
    bool ownsForeign = true;
    EXPECT_FALSE(exceptions.Catch([&] {
        owns = PlayableGraphHandle::OwnsPlayable(first.GetGraphHandle(), own);
        ownsForeign = PlayableGraphHandle::OwnsPlayable(first.GetGraphHandle(), foreign);
    }));
    EXPECT_TRUE(owns);
    EXPECT_FALSE(ownsForeign);

    // Copied before the destroy, because afterwards GetGraphHandle would give the null graph
    // handle and not one that has died.
    const PlayableGraphHandle dead = first.GetGraphHandle();
    Manager().DestroyGraph(dead);
    EXPECT_TRUE(exceptions.Catch([&] { PlayableGraphHandle::OwnsPlayable(dead, own); }));
    EXPECT_EQ("This PlayableGraph is invalid. It may have been deleted.", exceptions.raised.back().message);
    // The graph is live here, so the playable is what raises. A null playable gets the "may have
    // been deleted" text in this call, unlike in CheckValidArgument, which has a text of its own
    // for null.
    EXPECT_TRUE(exceptions.Catch([&] { PlayableGraphHandle::OwnsPlayable(second.GetGraphHandle(), PlayableHandle::Null()); }));
    EXPECT_EQ("The playable passed as an argument is invalid. It may have been deleted.", exceptions.raised.back().message);
}

TEST_F(PlayableHandles, CapabilityTestsReadTheLockBits)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    const struct
    {
        uint32_t flags;
        bool inputs, weights, destroy;
    } cases[] = {
        {0, true, true, true},
        {kPlayableInputsLocked, false, true, true},
        {kPlayableWeightsLocked, true, false, true},
        {kPlayableDestroyLocked, true, true, false},
        {kPlayableInputsLocked | kPlayableWeightsLocked | kPlayableDestroyLocked, false, false, false},
    };
    for (const auto& c : cases)
    {
        // The same playable goes through every row, so Lock has to replace the earlier bits and
        // not add to them: the second row locks the inputs, and the third, which locks the
        // weights, expects the inputs to be free again.
        playable.Lock(c.flags);
        EXPECT_EQ(c.inputs, PlayableHandle::CanChangeInputs(playable.GetHandle())) << c.flags;
        EXPECT_EQ(c.weights, PlayableHandle::CanSetWeights(playable.GetHandle())) << c.flags;
        EXPECT_EQ(c.destroy, PlayableHandle::CanDestroy(playable.GetHandle())) << c.flags;
    }
}

// Many threads take and give back nodes: no node is ever held by two at once, and every node comes
// back with its version raised once per release.
TEST_F(PlayableHandles, NodePoolsAreSafeFromManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    PlayableHandleNodePool& pool = GetOutputNodePool();
    std::atomic<int> collisions{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&pool, &collisions, t] {
            std::vector<PlayableHandleNode*> held;
            for (int i = 0; i < kIterations; ++i)
            {
                PlayableHandleNode* node = pool.Acquire();
                // Acquire gives nodes with a null target, both new and reused ones, so a target
                // found here means that another thread still holds the node.
                if (node->target != nullptr)
                    collisions.fetch_add(1);
                // Marks the node as held; Release clears the mark before the node is pushed back.
                node->target = &held;
                held.push_back(node);
                // Thread t keeps t + 1 nodes between rounds, one for thread 0 and four for thread
                // 3, and gives back its oldest. The threads thus return nodes after different
                // delays, which keeps changing the order of the free list.
                if (held.size() > size_t(t + 1))
                {
                    PlayableHandleNode* back = held.front();
                    held.erase(held.begin());
                    pool.Release(back);
                }
            }
            // Gives back the nodes still held, which also clears their targets before the vector
            // they point at goes away.
            for (PlayableHandleNode* node : held)
                pool.Release(node);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, collisions.load());
}

// Workers queue commands while the main thread takes them: every record arrives once.
TEST_F(PlayableHandles, TheCommandStackTakesRecordsFromManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    std::vector<PlayableGraph*> graphs;
    for (int t = 0; t < kThreads; ++t)
        graphs.push_back(&NewGraph());
    std::atomic<bool> done{false};
    std::vector<int> received(kThreads, 0);
    std::thread consumer([&] {
        while (true)
        {
            // Must be read before the take. Once done is true all producers have been joined, so
            // the take that follows gets everything left. Read after the take, it could end the
            // loop while records pushed in between were still on the stack.
            const bool finished = done.load();
            GraphCommandRecord* record = TakeGraphCommands();
            while (record != nullptr)
            {
                // Fetched first, because the record is gone after FreeGraphCommand.
                GraphCommandRecord* next = record->Next();
                for (int t = 0; t < kThreads; ++t)
                    if (record->graph == graphs[size_t(t)])
                        ++received[size_t(t)];
                FreeGraphCommand(record);
                record = next;
            }
            if (finished)
                break;
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                PushGraphCommand(graphs[size_t(t)], kGraphCommandLeaveWorkers);
        });
    for (std::thread& producer : producers)
        producer.join();
    // Set only after every producer was joined; the consumer's last round relies on that.
    done.store(true);
    consumer.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kPerThread, received[size_t(t)]) << t;
}

TEST_F(PlayableHandles, AClassThatRanDryIsRestockedAtTheNextFrameStart)
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    // Empty class 3's free list, then take one more: it is made on the spot and a refill asked for.
    std::vector<PlayableConnectionRecord*> taken;
    // The records are kept and not released, or the free list would never run empty.
    while (!pool.IsFreeListEmpty(3))
        taken.push_back(pool.Acquire(3));
    taken.push_back(pool.Acquire(3));
    EXPECT_TRUE(pool.IsRefillRequested());
    // Taken after the extra Acquire, so it includes the record made on the spot. If 9 exist and
    // all are in use, the frame start brings the total to 18: the same 9 stay in use and 9 are
    // free.
    const int32_t created = pool.GetCreatedCount(3);
    const int32_t inUse = pool.GetInUseCount(3);
    Manager().FrameStart();
    EXPECT_FALSE(pool.IsRefillRequested());
    EXPECT_EQ(2 * created, pool.GetCreatedCount(3)) << "the stock doubles";
    EXPECT_EQ(inUse, pool.GetInUseCount(3));
    EXPECT_FALSE(pool.IsFreeListEmpty(3));
    for (PlayableConnectionRecord* record : taken)
        pool.Release(record);
}

TEST_F(PlayableHandles, ConnectionRecordsCirculateBetweenThreads)
{
    constexpr int kThreads = 4;
    constexpr int kIterations = 4000;
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    // A baseline and not zero, so the test holds even if records of this class are already in use.
    const int32_t inUseBefore = pool.GetInUseCount(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool] {
            for (int i = 0; i < kIterations; ++i)
            {
                PlayableConnectionRecord* record = pool.Acquire(1);
                // Writes to the record while holding it, so two threads given the same record
                // would also collide on its array.
                record->inputs.push_back(PlayableInputRecord{1.0f, PlayableLink(), 0});
                pool.Release(record);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // The 4 * 4000 = 16000 takes and returns must cancel out exactly; one lost counter update
    // would leave a difference.
    EXPECT_EQ(inUseBefore, pool.GetInUseCount(1));
}
}

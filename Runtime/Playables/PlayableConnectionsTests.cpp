// Connections: both ends kept in step by connect and disconnect, their refusals and messages, the
// pooled records' growth, and the ends that resizing, reconnecting and destruction must not leave
// pointing at a playable that is gone.
#include "Runtime/Playables/PlayableConnections.h"

#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Testing/FakeManagedExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Exercises the linking and unlinking of playables inside a real graph, checking the consumer's
// input and the source's output slot after a change. Each test builds its own graph through
// NewGraph and NewPlayable, links playables with Connect, ConnectInput or the Feed helper, and
// reads the ends back with GetInputPlayable and GetOutputPlayable. Refusals are judged by the
// return value and, where a report matters, by the texts a LogTestCapture collected. Tests that
// need the memory really freed call FlushPendingDestroys after DestroyPlayable, because destroying
// only disconnects, flags and queues.
class PlayableConnectionsTest : public DirectorTest
{
};

// Comparing the whole list of captured texts makes a missing or an additional message fail a test,
// not just a wrong one.
typedef std::vector<std::string> Texts;

TEST_F(PlayableConnectionsTest, ConnectLinksBothEndsAndDisconnectUndoesThem)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& destination = NewPlayable(graph);
    // Two inputs, so that connecting input 1 shows the port number is honoured; with a single
    // input a fallback to 0 would go unnoticed.
    destination.SetInputCount(2);
    ASSERT_TRUE(PlayableConnections::Connect(&source, -1, &destination, 1));
    EXPECT_EQ(&destination, source.GetOutputPlayable(0)) << "port -1 connects output 0";
    EXPECT_EQ(&source, destination.GetInputPlayable(1));
    EXPECT_EQ(0, destination.GetInput(1).sourceOutputPort) << "and records port 0";
    EXPECT_EQ(1, PlayableConnections::FindInputIndex(destination, &source));

    // Only the consumer's end is named. The source and its slot are found through what the input
    // recorded, which is why port -1 had to be stored as 0 above.
    PlayableConnections::Disconnect(destination, 1);
    EXPECT_EQ(nullptr, destination.GetInputPlayable(1));
    EXPECT_EQ(-1, destination.GetInput(1).sourceOutputPort);
    // An emptied input reads weight 1, not 0, and it still exists: disconnecting does not shrink
    // the input count.
    EXPECT_FLOAT_EQ(1.0f, destination.GetInput(1).weight);
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0));
    EXPECT_EQ(-1, PlayableConnections::FindInputIndex(destination, &source));
}

TEST_F(PlayableConnectionsTest, ASecondConsumerOfAConnectedOutputIsRefusedAndTheDestinationKeepsItsInput)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& first = NewPlayable(graph);
    RecordingPlayable& second = NewPlayable(graph);
    RecordingPlayable& other = NewPlayable(graph);
    // Occupies the source's output 0, the slot that the refused call below asks for again.
    ASSERT_TRUE(Feed(source, first, 0));
    second.SetInputCount(1);
    // The contested input gets a source of its own first. This way a refusal that had already
    // cleared the input would show up as a null instead of &other.
    ASSERT_TRUE(PlayableConnections::Connect(&other, 0, &second, 0));
    LogTestCapture capture;
    EXPECT_FALSE(PlayableConnections::Connect(&source, 0, &second, 0));
    EXPECT_EQ(Texts{"Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"}, capture.ListenedTexts());
    EXPECT_EQ(&other, second.GetInputPlayable(0)) << "the destination's input is untouched";
    EXPECT_EQ(&first, source.GetOutputPlayable(0));
}

TEST_F(PlayableConnectionsTest, BadPortsAreReportedAndChangeNothing)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    RecordingPlayable& empty = NewPlayable(graph);
    // A new playable has one output, so the count must be taken to 0 before output 0 is an invalid
    // port.
    empty.SetOutputCount(0);
    const struct
    {
        const char* name;
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {"output of a playable without outputs", [&] { empty.DisconnectOutput(0); }, "Attempt to disconnect invalid output (0)"},
        {"input past the end", [&] { playable.DisconnectInput(0); }, "Attempt to disconnect invalid input (0)"},
        {"negative input", [&] { PlayableConnections::Disconnect(playable, -1); }, "Attempt to disconnect invalid input (-1)"},
        {"connect to a missing output", [&] { playable.ConnectOutput(&empty, 3); }, "attempting to explicitely set an output connection to a non-existing port"},
    };
    // A fresh capture per case ties each message to the action that raised it, and the case name
    // identifies a failure.
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        c.action();
        EXPECT_EQ(Texts{c.message}, capture.ListenedTexts()) << c.name;
    }
    // Past the table only the return values are checked. The playable was created without inputs
    // and -1 is the one negative port with a meaning (append), so 0 and -2 both fail, and neither
    // may create an input on the way.
    EXPECT_FALSE(playable.ConnectInput(&empty, 0, 0)) << "input 0 of a playable without inputs";
    EXPECT_FALSE(playable.ConnectInput(&empty, -2, 0)) << "a port below -1 names no input";
    EXPECT_EQ(0, playable.GetInputCount());
}

TEST_F(PlayableConnectionsTest, NegativeCountsRaiseArgumentExceptions)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    playable.SetInputCount(2);
    FakeManagedExceptions exceptions;
    // Catch reports whether the action raised. The raise has to come before any resizing, or the
    // counts checked at the end would have changed.
    EXPECT_TRUE(exceptions.Catch([&] { playable.SetInputCount(-1); }));
    EXPECT_EQ("ArgumentException", exceptions.raised.back().className);
    EXPECT_EQ("Playable Input Count cannot be a negative number.", exceptions.raised.back().message);
    EXPECT_TRUE(exceptions.Catch([&] { playable.SetOutputCount(-1); }));
    EXPECT_EQ("Playable Output Count cannot be a negative number.", exceptions.raised.back().message);
    // The 2 inputs set above and the single output a new playable starts with both survive the
    // refused calls.
    EXPECT_EQ(2, playable.GetInputCount());
    EXPECT_EQ(1, playable.GetOutputCount());
}

// Class 0 holds 4 entries, but the record moves as soon as count + 1 reaches that number. Appends
// at counts 0, 1 and 2 give 1, 2 and 3 and stay; the append at count 3 gives 4 and moves, so the
// fourth entry of class 0 is not used by appending.
TEST_F(PlayableConnectionsTest, AppendingGrowsTheRecordWhenCountPlusOneReachesItsCapacity)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& destination = NewPlayable(graph);
    std::vector<RecordingPlayable*> sources;
    for (int i = 0; i < 4; ++i)
        sources.push_back(&NewPlayable(graph));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Feed(*sources[size_t(i)], destination));
    EXPECT_EQ(0, destination.GetConnectionRecord()->sizeClass) << "three inputs fit class 0";
    ASSERT_TRUE(Feed(*sources[3], destination));
    EXPECT_EQ(1, destination.GetConnectionRecord()->sizeClass) << "3 + 1 >= 4: moved to class 1 before appending";
    EXPECT_EQ(8u, destination.GetConnectionRecord()->inputs.capacity());
    // The move must keep both the sources and their order, since consumers address inputs by
    // index.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sources[size_t(i)], destination.GetInputPlayable(i)) << "copied across";
}

TEST_F(PlayableConnectionsTest, ShrinkingDisconnectsTheDroppedEndsFirst)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& consumer = NewPlayable(graph);
    RecordingPlayable& kept = NewPlayable(graph);
    RecordingPlayable& dropped = NewPlayable(graph);
    ASSERT_TRUE(Feed(kept, consumer));
    ASSERT_TRUE(Feed(dropped, consumer));
    // Drops input 1, the one fed by the second Feed call; input 0 must stay connected.
    consumer.SetInputCount(1);
    EXPECT_EQ(&kept, consumer.GetInputPlayable(0));
    EXPECT_EQ(nullptr, dropped.GetOutputPlayable(0)) << "the dropped input's source no longer names the consumer";

    // The same from the output side: a dropped output slot frees its consumer's input.
    RecordingPlayable& source = NewPlayable(graph);
    source.SetOutputCount(2);
    RecordingPlayable& second = NewPlayable(graph);
    // Uses output 1 because shrinking to one output drops exactly that slot.
    ASSERT_TRUE(PlayableConnections::Connect(&source, 1, &second, -1));
    source.SetOutputCount(1);
    EXPECT_EQ(nullptr, second.GetInputPlayable(0));

    // Destroying the dropped playables and then the others reaches nothing freed.
    graph.DestroyPlayable(dropped.GetHandle());
    graph.DestroyPlayable(source.GetHandle());
    // The flush between the two pairs matters: it frees the dropped source and its counterpart
    // while the playables that were once linked to them live on. A stale end in consumer or second
    // would then be followed into freed memory when those are disconnected next.
    graph.FlushPendingDestroys();
    graph.DestroyPlayable(second.GetHandle());
    graph.DestroyPlayable(consumer.GetHandle());
    graph.FlushPendingDestroys();
    // Destroying the consumer freed the slot of its remaining source, so the survivor names
    // nobody.
    EXPECT_EQ(nullptr, kept.GetOutputPlayable(0));
}

TEST_F(PlayableConnectionsTest, ReconnectingAnInputFreesItsFormerSourcesSlot)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& consumer = NewPlayable(graph);
    RecordingPlayable& first = NewPlayable(graph);
    RecordingPlayable& second = NewPlayable(graph);
    consumer.SetInputCount(1);
    ASSERT_TRUE(PlayableConnections::Connect(&first, 0, &consumer, 0));
    // Input 0 is already fed by first. Taking it over must free first's slot too, or first would
    // still name a consumer that no longer reads from it.
    ASSERT_TRUE(PlayableConnections::Connect(&second, 0, &consumer, 0));
    EXPECT_EQ(&second, consumer.GetInputPlayable(0));
    EXPECT_EQ(nullptr, first.GetOutputPlayable(0));
    ASSERT_TRUE(PlayableConnections::Connect(nullptr, 0, &consumer, 0)) << "no source clears the input";
    EXPECT_EQ(nullptr, consumer.GetInputPlayable(0));
    EXPECT_EQ(nullptr, second.GetOutputPlayable(0));
}

TEST_F(PlayableConnectionsTest, AFailedInputConnectionFreesTheSourcesSlotWithoutAReport)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& destination = NewPlayable(graph);
    LogTestCapture capture;
    // The destination has no inputs, so port 5 fails on the input side although the source's
    // output is fine. The source must not be left holding a consumer that never accepted it.
    EXPECT_FALSE(PlayableConnections::Connect(&source, 0, &destination, 5));
    EXPECT_TRUE(capture.ListenedTexts().empty());
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0));
    // A slot still marked as connected would make this call fail with the "already connected"
    // refusal.
    EXPECT_TRUE(PlayableConnections::Connect(&source, 0, &destination, -1)) << "the slot is free again";
}

TEST_F(PlayableConnectionsTest, ConnectionsThatWouldCloseACycleAreRefused)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& top = NewPlayable(graph);
    RecordingPlayable& middle = NewPlayable(graph);
    RecordingPlayable& bottom = NewPlayable(graph);
    // Builds the chain bottom -> middle -> top, where each playable feeds the next.
    ASSERT_TRUE(Feed(middle, top));
    ASSERT_TRUE(Feed(bottom, middle));
    top.SetOutputCount(2);
    LogTestCapture capture;
    // Top's output 1 is unused, so the port gives no reason to refuse. The link would close bottom
    // -> middle -> top -> bottom, and a walk through the inputs would never end.
    EXPECT_FALSE(PlayableConnections::Connect(&top, 1, &bottom, -1));
    EXPECT_FALSE(PlayableConnections::Connect(&bottom, 0, &bottom, -1));
    ASSERT_EQ(2u, capture.ListenedTexts().size());
    EXPECT_EQ("Cannot connect a playable to an input of itself or of a playable it feeds, the tree topology would contain a cycle.",
        capture.ListenedTexts()[0]);
    EXPECT_EQ(nullptr, top.GetOutputPlayable(1));
    // A diamond is no cycle.
    RecordingPlayable& shared = NewPlayable(graph);
    shared.SetOutputCount(2);
    // Shared feeds middle and top, and middle feeds top as well. Top is reached by two paths, but
    // none leads back to shared, so both links are allowed.
    ASSERT_TRUE(PlayableConnections::Connect(&shared, 0, &middle, -1));
    EXPECT_TRUE(PlayableConnections::Connect(&shared, 1, &top, -1));
}

TEST_F(PlayableConnectionsTest, TheSentinelIsAFreeSlotForOutputsAndAFixedOneForInputs)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& destination = NewPlayable(graph);
    ASSERT_TRUE(PlayableConnections::Connect(&source, 0, PlayableLink::Sentinel(), 0));
    EXPECT_TRUE(source.GetOutput(0).consumer.IsSentinel());
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0)) << "never read as a playable";
    // The slot still holds the sentinel from the call above. It differs from a slot holding a real
    // consumer, which would have to be disconnected first.
    ASSERT_TRUE(PlayableConnections::Connect(&source, 0, &destination, -1)) << "a sentinel slot counts as free";
    EXPECT_EQ(&destination, source.GetOutputPlayable(0));

    ASSERT_TRUE(destination.ConnectInput(PlayableLink::Sentinel(), -1, 0));
    // The source already fills input 0, so the sentinel was appended as input 1, and that is the
    // input asked for here.
    EXPECT_FALSE(destination.ConnectInput(&source, 1, 0)) << "an input holding the sentinel is not replaced";
    EXPECT_EQ(nullptr, destination.GetInputPlayable(1));
    // With neither a source nor a real destination there is nothing to link, and the call still
    // counts as a success.
    EXPECT_TRUE(PlayableConnections::Connect(nullptr, 0, PlayableLink::Sentinel(), 0));

    // Walks and destruction pass the sentinel input by.
    ScriptPlayableOutput& output = NewOutput(graph, &destination);
    (void)output;
    LogTestCapture quiet;
    // The traversal starts at the output, visits destination and goes on to its inputs, one of
    // which is the sentinel. It must be skipped without being dereferenced, and destination must
    // still be prepared exactly once.
    graph.Evaluate(0.1);
    EXPECT_EQ(1, destination.prepareFrameCount);
    graph.DestroyPlayable(destination.GetHandle());
    graph.FlushPendingDestroys();
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0));
}

TEST_F(PlayableConnectionsTest, DisconnectingFromConsumersFindsTheInputOfEachSlot)
{
    // Two outputs into two inputs of one consumer, recorded crosswise: each slot frees its own input.
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& consumer = NewPlayable(graph);
    source.SetOutputCount(2);
    consumer.SetInputCount(2);
    // Slot 1 feeds input 0 and slot 0 feeds input 1, so an input has to be matched by the output
    // port it recorded, not by its own index.
    ASSERT_TRUE(PlayableConnections::Connect(&source, 1, &consumer, 0));
    ASSERT_TRUE(PlayableConnections::Connect(&source, 0, &consumer, 1));
    PlayableConnections::DisconnectFromConsumers(source);
    EXPECT_EQ(nullptr, consumer.GetInputPlayable(0));
    EXPECT_EQ(nullptr, consumer.GetInputPlayable(1));
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0));
    EXPECT_EQ(nullptr, source.GetOutputPlayable(1));
}

TEST_F(PlayableConnectionsTest, ResetConnectionsLeavesNoEndBehind)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& source = NewPlayable(graph);
    RecordingPlayable& middle = NewPlayable(graph);
    RecordingPlayable& consumer = NewPlayable(graph);
    ASSERT_TRUE(Feed(source, middle));
    ASSERT_TRUE(Feed(middle, consumer));
    // Middle has a neighbour on each side, so one call has to free an output slot on the source
    // and an input on the consumer, besides dropping its own ports.
    middle.ResetConnections();
    EXPECT_EQ(0, middle.GetInputCount());
    EXPECT_EQ(0, middle.GetOutputCount());
    EXPECT_EQ(nullptr, source.GetOutputPlayable(0));
    EXPECT_EQ(nullptr, consumer.GetInputPlayable(0));
}

TEST_F(PlayableConnectionsTest, ClearInputsCanDestroyTheSubtree)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = NewPlayable(graph);
    RecordingPlayable& child = NewPlayable(graph);
    RecordingPlayable& grandChild = NewPlayable(graph);
    ASSERT_TRUE(Feed(child, root));
    ASSERT_TRUE(Feed(grandChild, child));
    PlayableConnections::ClearInputs(root, true);
    EXPECT_EQ(0, root.GetInputCount());
    // Child and grandChild can still be read because no flush has run: they are flagged and
    // queued, and their memory stays until FlushPendingDestroys.
    EXPECT_TRUE(child.IsDestroyed());
    EXPECT_TRUE(grandChild.IsDestroyed());
    EXPECT_FALSE(root.IsDestroyed());
}
}

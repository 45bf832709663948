// Both-end connections and the bulk disconnects.
#include "Runtime/Playables/PlayableConnections.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Keeps the two ends of a connection in step: the consumer's input record names the source and its
// output port, and the source's output record names the consumer. Connecting first rejects cycles,
// then claims the output slot, then fills the input, and frees the slot again if the input
// refuses. The bulk operations go through the single disconnect, which clears both ends. Cycle
// checks share one stamp counter and write marks into the playables, so two walks must not
// overlap.
const char kCycleMessage[] = "Cannot connect a playable to an input of itself or of a playable it feeds, the tree topology would contain a cycle.";

// The stamp of one tree walk (main thread): a playable whose mark equals it was visited.
uint32_t s_TreeWalkStamp = 0;

// Frees the output slot through which the input's current source feeds the playable.
void DetachCurrentSource(Playable& playable, int32_t inputIndex)
{
    if (inputIndex < 0 || inputIndex >= playable.GetInputCount())
        return;
    const PlayableInputRecord& input = playable.GetInput(inputIndex);
    Playable* source = input.source.GetPlayable();
    const int32_t port = input.sourceOutputPort;
    if (source == nullptr || port < 0 || port >= source->GetOutputCount())
        return;
    // The slot is freed only if it still names this playable; otherwise it belongs to another
    // consumer. The input record itself is not changed here.
    if (source->GetOutput(port).consumer.GetPlayable() == &playable)
        source->DisconnectOutput(port);
}
}

// Walks from the root through its inputs with an explicit stack, and the root counts as part of
// its own tree. If A feeds B and B feeds C, a walk from C reaches B and then A, so connecting C
// into A is refused.
bool PlayableConnections::IsInTree(Playable& root, const Playable* target)
{
    if (&root == target)
        return true;
    // A new stamp makes the marks of earlier walks stale without resetting them. A source that
    // feeds several playables is expanded once per walk.
    const uint32_t stamp = ++s_TreeWalkStamp;
    dynamic_array<Playable*> pending(kMemTempAlloc);
    pending.push_back(&root);
    root.m_TopologyMark = stamp;
    while (!pending.empty())
    {
        Playable* playable = pending.back();
        pending.pop_back();
        for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        {
            Playable* source = playable->GetInputPlayable(i);
            if (source == nullptr || source->m_TopologyMark == stamp)
                continue;
            if (source == target)
                return true;
            source->m_TopologyMark = stamp;
            pending.push_back(source);
        }
    }
    return false;
}

bool PlayableConnections::Connect(Playable* source, int32_t sourceOutputPort, PlayableLink destination, int32_t destinationInputPort)
{
    // Neither case has a destination input to fill. For the sentinel only the source's output slot
    // is written; with no destination at all the call succeeds without doing anything.
    if (!destination.IsSet() || destination.IsSentinel())
    {
        if (source == nullptr)
            return true;
        return destination.IsSentinel() ? source->ConnectOutput(destination, sourceOutputPort) : true;
    }
    Playable* target = destination.GetPlayable();
    if (source == nullptr)
    {
        // Connecting a null source empties the input. The old source's slot is freed first, while
        // the input record still tells which port it used.
        DetachCurrentSource(*target, destinationInputPort);
        return target->ConnectInput(PlayableLink(), destinationInputPort, sourceOutputPort);
    }
    // The walk starts at the new source: if the target already feeds it, directly or through
    // others, the new connection would close a loop.
    if (IsInTree(*source, target))
    {
        ReportLogEntry(kCycleMessage, 0, "", 0, kLogModeError, 0);
        return false;
    }
    // The output end goes first, so a refusal here leaves the target and its present source as
    // they were.
    if (!source->ConnectOutput(target, sourceOutputPort))
        return false;
    // The destination records the port the source actually used.
    const int32_t port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
    // GetInput does not check its index, so the range is tested here; a bad port is left for
    // ConnectInput to judge.
    if (destinationInputPort >= 0 && destinationInputPort < target->GetInputCount()
        && target->GetInput(destinationInputPort).source.GetPlayable() != nullptr)
        DetachCurrentSource(*target, destinationInputPort);
    if (!target->ConnectInput(source, destinationInputPort, port))
    {
        source->ClearOutputSlot(port);
        return false;
    }
    return true;
}

void PlayableConnections::Disconnect(Playable& playable, int32_t inputIndex)
{
    if (inputIndex < 0 || inputIndex >= playable.GetInputCount())
    {
        ReportLogEntry(Format("Attempt to disconnect invalid input (%d)", inputIndex).c_str(), 0, "", 0, kLogModeError, 0);
        return;
    }
    // Copied by value, because DisconnectInput changes the record and the source and port are
    // needed afterwards.
    const PlayableInputRecord input = playable.GetInput(inputIndex);
    playable.DisconnectInput(inputIndex);
    if (Playable* source = input.source.GetPlayable())
        if (input.sourceOutputPort != -1)
            source->DisconnectOutput(input.sourceOutputPort);
}

// Sentinel inputs count as set and are cleared too, though they have no source end to free.
void PlayableConnections::DisconnectAllInputs(Playable& playable)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (playable.GetInput(i).source.IsSet())
            Disconnect(playable, i);
}

// Looks for the consumer's input that this slot feeds. An exact port match wins; otherwise the
// first input fed by the playable is taken. For slot 2, with input 0 on port 0 and input 1 on port
// 2, input 0 is noted first and then replaced by input 1.
void PlayableConnections::DisconnectConsumerOfSlot(Playable& playable, Playable& consumer, int32_t outputIndex)
{
    int32_t found = -1;
    for (int32_t i = 0; i < consumer.GetInputCount(); ++i)
    {
        const PlayableInputRecord& input = consumer.GetInput(i);
        if (input.source.GetPlayable() != &playable)
            continue;
        if (input.sourceOutputPort == outputIndex)
        {
            found = i;
            break;
        }
        if (found < 0)
            found = i;
    }
    if (found >= 0)
        Disconnect(consumer, found);
    // Disconnect frees the port noted in the input, which after a fallback match can differ from
    // this slot, so the slot is checked again.
    if (outputIndex < playable.GetOutputCount() && playable.GetOutput(outputIndex).consumer.GetPlayable() == &consumer)
        playable.DisconnectOutput(outputIndex);
}

void PlayableConnections::DisconnectFromConsumers(Playable& playable)
{
    // A sentinel consumer yields no playable, so its slot is skipped and stays set.
    for (int32_t i = 0; i < playable.GetOutputCount(); ++i)
        if (Playable* consumer = playable.GetOutput(i).consumer.GetPlayable())
            DisconnectConsumerOfSlot(playable, *consumer, i);
}

void PlayableConnections::ClearInputs(Playable& playable, bool destroySubtree)
{
    if (destroySubtree)
    {
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        {
            Playable* source = playable.GetInputPlayable(i);
            if (source == nullptr)
                continue;
            // Depth first: a source's own inputs are cleared and destroyed before the source is. A
            // source without a graph is not destroyed, only disconnected below.
            ClearInputs(*source, true);
            if (PlayableGraph* graph = source->GetGraph())
                graph->DestroyPlayable(source->GetHandle());
        }
    }
    // Clears whatever is still set, sentinels included, before the count drops to zero.
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (playable.GetInput(i).source.IsSet())
            Disconnect(playable, i);
    playable.SetInputCount(0);
}

// Returns the lowest index when the source feeds several inputs. Null is rejected first, since it
// would otherwise match an empty or sentinel input.
int32_t PlayableConnections::FindInputIndex(const Playable& playable, const Playable* source)
{
    if (source == nullptr)
        return -1;
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (playable.GetInput(i).source.GetPlayable() == source)
            return i;
    return -1;
}

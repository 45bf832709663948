// Connections that change both ends together: the graph-level connect and disconnect behind the
// scripting API, and the bulk disconnects that destruction uses.
#pragma once

#include "Runtime/Playables/PlayableConnectionPool.h"

#include <cstdint>

class Playable;

struct PlayableConnections
{
    // Links the source's output port to the destination's input port (port -1 appends an input).
    // A destination of nothing or the sentinel, and a null source, follow the one-end rules. An
    // input that already has a source is taken from it (that source's output slot is freed). The
    // connection is refused with an error when the destination is the source or feeds it, since
    // the walks of the graph would then never end.
    static bool Connect(Playable* source, int32_t sourceOutputPort, PlayableLink destination, int32_t destinationInputPort);
    // Disconnects the input and the output of its source that feeds it.
    static void Disconnect(Playable& playable, int32_t inputIndex);
    static void DisconnectAllInputs(Playable& playable);
    // Every consumer's input that this playable feeds is disconnected.
    static void DisconnectFromConsumers(Playable& playable);
    // The consumer's input fed by this playable's output slot, with the slot.
    static void DisconnectConsumerOfSlot(Playable& playable, Playable& consumer, int32_t outputIndex);
    // With destroySubtree, the sources' subtrees are destroyed first (depth first); then every input
    // is disconnected and the input count becomes 0.
    static void ClearInputs(Playable& playable, bool destroySubtree);
    // The first input whose source is the playable; -1 when none.
    static int32_t FindInputIndex(const Playable& playable, const Playable* source);
    // Whether target is the root itself or feeds it (is reached through inputs).
    static bool IsInTree(Playable& root, const Playable* target);
};

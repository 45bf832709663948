// The walks of a graph's trees: the traversal that derives each playable's effective weight,
// speed, delay and play state on the way down, the prepare traversal of an output (time, delays,
// prepare operations) and the process traversal of script outputs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/PlayableFrameInfo.h"

#include <cstdint>

class PlayableOutput;

struct PlayableVisitor
{
    // False stops the visit: the playable's subtree is not visited.
    bool (*callback)(PlayableVisit& visit, PlayableVisitor& visitor);
    // And of CanEvaluateOnWorkerThread over the playables met so far; kept by worker evaluations
    // only (a main-thread evaluation leaves it at 1).
    uint8_t workerSafe;
    // True while the visit is the walk's first (the start values are applied to it).
    bool atStart;
};

// Visits the playable and, when the visitor agrees, its inputs' trees in index order.
void TraversePlayables(PlayableVisit& visit, PlayableVisitor& visitor, bool isStart);

// The prepare pass of one output within an evaluation.
void PrepareTraversal(PlayableOutput& output, PlayableFrameInfo& frame);

// The script output's process function (process phase 2; also run by manual evaluation).
void ProcessScriptOutputs(dynamic_array<PlayableOutput*>& outputs);

// The traversals of outputs' trees.
#include "Runtime/Playables/PlayableTraversal.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"

// Walks playable trees from an output's source down through its inputs, with one mutable frame
// record shared by the whole walk. Before each input the frame's weight, speed, delay and state
// are overwritten from the parent's values, and nothing restores them afterwards. The prepare pass
// counts down delays, advances times and stamps playables with the frame id; the process pass
// builds a new frame from that stamp and the graph's last delta, then processes what plays. Both
// use the same recursive template and differ in the visitor that runs before a playable's inputs.
PlayableFrameInfo MakeFrameInfo(uint64_t frameId, double deltaTime, uint64_t updateClock, int32_t updateValue, int32_t evaluationKind,
    int32_t workerEvaluation)
{
    PlayableFrameInfo frame{};
    frame.frameId = frameId;
    frame.deltaTime = deltaTime;
    frame.rootTime = 0.0;
    frame.reservedWeight = 1.0f;
    frame.updateClock = updateClock;
    frame.updateValue = updateValue;
    frame.reservedWord = 0;
    frame.playerData = nullptr;
    frame.effectiveWeight = 1.0f;
    frame.localWeight = 1.0f;
    frame.effectiveParentDelay = 0.0;
    frame.effectiveParentSpeed = 1.0f;
    frame.parentPlayState = kPlayStatePlaying;
    frame.effectiveSpeed = 1.0f;
    // Stop and destroy evaluations seed the walk with a paused state, so the source comes out
    // paused, or delayed while it has a delay, whatever its own state is.
    frame.effectivePlayState = (evaluationKind == kEvaluationGraphStop || evaluationKind == kEvaluationGraphDestroy) ? kPlayStatePaused : kPlayStatePlaying;
    frame.evaluationKind = evaluationKind;
    frame.workerEvaluation = workerEvaluation;
    return frame;
}

namespace
{
// The effective play state of a playable reached from a parent in the given state.
int32_t EffectivePlayStateBelow(int32_t parentState, const Playable& playable)
{
    // A paused parent hides the child's own state but not its delay: with delay 1.0 the child is
    // delayed, with delay 0 it is paused even if it was set to play.
    if (parentState == kPlayStatePaused)
        return playable.GetDelay() > 0.0 ? kPlayStateDelayed : kPlayStatePaused;
    if (parentState == kPlayStatePlaying)
        return playable.GetPlayState();
    // Below a delayed parent the child's own state and delay are not consulted.
    return parentState;
}

bool PrepareVisitor(PlayableVisit& visit, PlayableVisitor& visitor)
{
    PlayableFrameInfo& frame = *visit.frame;
    Playable& playable = *visit.playable;
    const bool atStart = visitor.atStart;
    // The other kinds only pass on play states. They neither read nor write the frame id stamp, so
    // a playable reached by two paths is updated twice.
    if (frame.evaluationKind != kEvaluationUpdate && frame.evaluationKind != kEvaluationManual)
    {
        playable.UpdatePlayState(visit);
        return true;
    }
    // Prepared already in this evaluation, through another output or path.
    if (playable.GetLastPreparedFrameId() == frame.frameId)
        return false;
    // Stamped before the calls below, so a nested visit with the same frame id is turned away at
    // the test above.
    playable.SetLastPreparedFrameId(frame.frameId);

    // A delay runs down only under a playing parent; under a paused one it keeps its value.
    if (frame.parentPlayState == kPlayStatePlaying && playable.GetDelay() > 0.0)
    {
        const double remaining = playable.GetDelay() - double(frame.effectiveParentSpeed) * visit.localDeltaTime;
        if (remaining > 0.0)
        {
            playable.SetDelayValue(remaining);
            // The inputs inherit this delta, so the whole subtree stands still while the delay
            // lasts.
            visit.localDeltaTime = 0.0;
        }
        else
        {
            // The delay ends within this frame: the playable plays the rest of the delta.
            playable.SetStoredPlayState(kPlayStatePlaying);
            playable.SetDelayValue(0.0);
            // With delay 0.25, parent speed 0.5 and delta 1.0, remaining is -0.25 and 0.5 of the
            // delta is left to play. A parent speed of 0 cannot get here, because remaining would
            // then equal the positive delay.
            visit.localDeltaTime = -remaining / double(frame.effectiveParentSpeed);
            // The state was derived before the delay ended; without this the playable would not
            // advance until the next frame.
            frame.effectivePlayState = frame.parentPlayState;
        }
    }

    if (frame.parentPlayState == kPlayStateDelayed || playable.GetDelay() > 0.0)
    {
        playable.UpdatePlayState(visit);
        playable.PrepareData(visit);
    }
    else
    {
        if (frame.effectivePlayState == kPlayStatePlaying)
        {
            playable.AdvanceTime(double(frame.effectiveSpeed) * visit.localDeltaTime);
            if (atStart)
                frame.rootTime = playable.GetTime();
        }
        // Comes after the time has advanced and before PrepareFrame, so both calls find the
        // playable at its new time. A paused playable gets this call alone.
        playable.UpdatePlayState(visit);
        if (frame.effectivePlayState == kPlayStatePlaying)
            playable.PrepareFrame(visit);
    }
    if (playable.TakeConnectionsChanged())
        visit.changed = 1;
    playable.SetLastPreparedFrameId(frame.frameId);
    // True for paused and delayed playables too, so that their inputs still receive the state
    // passed down.
    return true;
}

bool ProcessVisitor(PlayableVisit& visit, PlayableVisitor&)
{
    const PlayableFrameInfo& frame = *visit.frame;
    Playable& playable = *visit.playable;
    // Returning false cuts off the whole subtree: inputs of a paused playable are not processed
    // through it, even if they play themselves.
    if (frame.effectiveParentDelay > 0.0 || playable.GetPlayState() != kPlayStatePlaying)
        return false;
    playable.ProcessFrame(visit.callerWord0, frame, visit.callerWord1);
    return true;
}

// The walk with its visitor known at compile time (the traversals of this file), or called through
// the visitor's function (native visitors of other subsystems).
template<bool (*Callback)(PlayableVisit&, PlayableVisitor&)>
void Traverse(PlayableVisit& visit, PlayableVisitor& visitor, bool isStart)
{
    Playable* playable = visit.playable;
    if (playable == nullptr)
        return;
    PlayableFrameInfo& frame = *visit.frame;
    if (isStart)
    {
        frame.rootTime = playable->GetTime();
        frame.effectiveWeight = 1.0f;
        frame.localWeight = 1.0f;
        frame.effectiveParentDelay = 0.0;
        frame.effectiveParentSpeed = 1.0f;
        // The incoming effective state stands in for the parent that the source lacks;
        // parentPlayState stays as the caller set it.
        frame.effectivePlayState = EffectivePlayStateBelow(frame.effectivePlayState, *playable);
        frame.effectiveSpeed = float(playable->GetSpeed());
        visitor.workerSafe = 1;
    }
    // The answer only matters to a worker evaluation, which stops at the first playable that
    // cannot run there.
    if (frame.workerEvaluation != 0)
    {
        // The visitor is shared by the whole walk, so once this is 0 the remaining siblings return
        // here before their callback runs.
        visitor.workerSafe = (visitor.workerSafe != 0 && playable->CanEvaluateOnWorkerThread()) ? 1 : 0;
        if (visitor.workerSafe == 0)
            return;
    }
    visitor.atStart = isStart;
    if (!(Callback != nullptr ? Callback(visit, visitor) : visitor.callback(visit, visitor)))
        return;

    // The playable's values, so that every sibling starts from them.
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    // Read after the callback, which may have turned a delayed state into a playing one.
    const int32_t state = frame.effectivePlayState;
    const double parentDelay = frame.effectiveParentDelay;
    // Inputs are read afresh each step: a script method may have changed them.
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
    {
        const PlayableInputRecord& input = playable->GetInput(i);
        Playable* source = input.source.GetPlayable();
        if (source == nullptr)
            continue;
        const float inputWeight = input.weight;
        PlayableVisit child{&frame, source, playable, visit.callerWord0, visit.callerWord1, visit.localDeltaTime, inputWeight, visit.changed};
        frame.effectiveWeight = weight * inputWeight;
        frame.localWeight = inputWeight;
        // Delays add up in scaled form: effective speed 2, own delay 0.5 and 1.0 from above give
        // 2.0.
        frame.effectiveParentDelay = double(speed) * playable->GetDelay() + parentDelay;
        frame.effectiveParentSpeed = speed;
        frame.parentPlayState = state;
        frame.effectivePlayState = EffectivePlayStateBelow(state, *source);
        frame.effectiveSpeed = float(double(speed) * source->GetSpeed());
        Traverse<Callback>(child, visitor, false);
        visit.changed |= child.changed;
    }
}

}

// The null template argument makes the walk call visitor.callback, which must therefore be set.
void TraversePlayables(PlayableVisit& visit, PlayableVisitor& visitor, bool isStart)
{
    Traverse<nullptr>(visit, visitor, isStart);
}


void PrepareTraversal(PlayableOutput& output, PlayableFrameInfo& frame)
{
    output.PrepareOutput(frame);
    Playable* source = output.GetSourcePlayable();
    if (source == nullptr)
        return;
    // The walk overwrites its frame, so it gets a copy and the caller's frame keeps its starting
    // values.
    PlayableFrameInfo local = frame;
    PlayableVisit visit{&local, source, nullptr, 0, 0, frame.deltaTime, 1.0f, 0};
    PlayableVisitor visitor{PrepareVisitor, 1, true};
    Traverse<PrepareVisitor>(visit, visitor, true);
    if (visitor.workerSafe == 0 && frame.workerEvaluation != 0)
        if (PlayableGraph* graph = output.GetGraph())
            graph->QueuePendingCommand();
    if (visit.changed != 0)
        output.SetTopologyChanged();
}

void ProcessScriptOutputs(dynamic_array<PlayableOutput*>& outputs)
{
    // Indexed afresh each step: a destroyed output becomes null in place.
    for (size_t o = 0; o < outputs.size(); ++o)
    {
        PlayableOutput* output = outputs[o];
        if (output == nullptr || output->IsDestroyPending())
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        PlayableGraph* graph = output->GetGraph();
        // Met when a process method leads back here for the same graph. This output is skipped
        // with a log entry and the loop goes on.
        if (graph->IsEvaluating())
        {
            ReportLogEntry(kRecursiveEvaluationMessage, 0, "", 0, kLogModeError, 0);
            continue;
        }
        graph->SetEvaluating(true);
        graph->BeginBusy();
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output->GetSourceInputPort();
        // A port outside the range, such as -1 or 3 of 3 inputs, means the source itself. A port
        // in range with nothing connected leaves start null, and nothing is processed.
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInputPlayable(port);
            parent = source;
        }
        if (start != nullptr)
        {
            PlayableFrameInfo frame = MakeFrameInfo(source->GetLastPreparedFrameId(), graph->GetLastDeltaTime(), 0, 0, kEvaluationUpdate, 0);
            frame.playerData = output->GetUserData();
            PlayableVisit visit{&frame, start, parent, 0, 0, graph->GetLastDeltaTime(), 1.0f, 0};
            PlayableVisitor visitor{ProcessVisitor, 1, true};
            Traverse<ProcessVisitor>(visit, visitor, true);
        }
        // Both marks are dropped before the next output, which may belong to the same graph and
        // would otherwise be reported as recursive.
        graph->SetEvaluating(false);
        graph->EndBusy();
    }
}

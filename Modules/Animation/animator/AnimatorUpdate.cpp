// The Animator frame driver and the per-Animator steps it calls: collection of jobs per stage,
// the root-motion and pose passes in job batches, events, behaviour messages and root motion on
// the main thread, transform writes grouped by hierarchy, and the update tail.
#include "Modules/Animation/animator/AnimatorUpdate.h"

#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/AnimationPlayableOutput.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarSteps.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <cstddef>

// Drives Animators through a frame in two stages, preparation and processing, which
// UpdateAnimators runs separately or back to back, building a new job list for each. Preparation
// computes root motion on workers, then returns to the main thread for events, behaviour messages
// and moving the root. Processing evaluates poses on workers, runs the human pose and IK steps,
// writes transforms and ends with a main-thread tail. Each batch is waited for before the next
// step begins, so a step can rely on the results of the one before. State that outlives a job list
// is kept in the Animator and its avatar data, and since callbacks may unbind an Animator, IsBound
// is tested again after them.
MessageIdentifier kAnimatorMoveMessage("OnAnimatorMove", MessageIdentifier::kSendToScripts);

namespace
{
AnimatorTraceFunction s_Trace = nullptr;

// Reached from inside batch bodies as well as from the main thread, so an installed function must
// accept concurrent calls from several workers.
void Trace(AnimatorTraceStep step, const Animator* animator, const TransformHierarchy* hierarchy)
{
    if (s_Trace != nullptr)
        s_Trace(step, animator, hierarchy);
}

// Raised around every script callback, restored after.
struct DisallowedCallScope
{
    // Holding the earlier flags, rather than clearing the bit on exit, lets scopes nest: an inner
    // scope ends with the outer one's restriction still in force.
    uint32_t previous;
    DisallowedCallScope() : previous(SetDisallowedCallFlags(GetDisallowedCallFlags() | 1u)) {}
    ~DisallowedCallScope() { SetDisallowedCallFlags(previous); }
};

// Inside a batch window the main thread must not touch what the jobs reallocate.
bool s_InBatchWindow = false;
// With 8 workers and 100 Animators this gives min(100, 32) = 32 runs of three or four Animators
// each; with 5 Animators it gives 5 runs of one.
constexpr uint32_t kAnimatorRunsPerWorker = 4;

// Opened and closed only by RunJobBatch. The flag is a plain bool and not a counter, so windows
// must not nest: an inner one would clear the flag while the outer one was still running.
struct BatchWindow
{
    BatchWindow() { s_InBatchWindow = true; }
    ~BatchWindow() { s_InBatchWindow = false; }
};

// Runs Body on every item and returns only when all are done, so consecutive calls act as barriers
// between steps. Items may run at the same time and in no set order when a job queue exists, so a
// Body must not depend on another item of the same batch. Body is a template argument so that the
// captureless lambda below can call it directly.
template<class Job, void (*Body)(Job&)>
void RunJobBatch(dynamic_array<Job>& jobs)
{
    // Also keeps the run count from being zero, which is the divisor in the range arithmetic
    // below.
    if (jobs.empty())
        return;
    BatchWindow window;
    // Without a job system (tools, tests) the batch runs here, in order.
    if (!HasJobQueue())
    {
        for (Job& job : jobs)
            Body(job);
        return;
    }
    // One job per item costs more than a small Animator's work: each job takes a run of items,
    // a few runs per worker so that uneven Animators still spread.
    const uint32_t workers = GetJobWorkerCount();
    const uint32_t count = uint32_t(jobs.size());
    const uint32_t runs = std::min(count, std::max(1u, workers * kAnimatorRunsPerWorker));
    // Lives on this stack frame and is reached by the jobs through a raw pointer, which is valid
    // only because the function waits on the fence before returning.
    struct Runs
    {
        Job* items;
        uint32_t count;
        uint32_t runs;
    } batch{jobs.data(), count, runs};
    JobFence fence;
    ScheduleJobBatch(
        fence,
        [](void* data, unsigned index) {
            const Runs& all = *static_cast<const Runs*>(data);
            // Neighbouring runs share a boundary, so no item is skipped or done twice. For 10
            // items in 4 runs the boundaries are 0, 2, 5, 7 and 10, giving runs of 2, 3, 2 and 3.
            // The product is taken in 64 bits so that a large count times the index can't wrap
            // before the division.
            const uint32_t begin = uint32_t((uint64_t(all.count) * index) / all.runs);
            const uint32_t end = uint32_t((uint64_t(all.count) * (index + 1)) / all.runs);
            for (uint32_t i = begin; i < end; ++i)
                Body(all.items[i]);
        },
        &batch, int(runs), nullptr, 1);
    // The batch window closes only after this wait, when the function's locals are destroyed, so
    // it covers the whole time that workers are running.
    WaitForJobFence(fence);
}

// Walks through script playables, which only forward an input, until it reaches a playable of
// another kind. The port selects the input to follow and is replaced at each hop by the output
// port on the source side. For example, port 2 on a script playable whose input 2 comes from
// output 1 of another script playable continues at input 1 of that one. A negative port counts as
// 0; a port out of range or an unconnected input gives null.
Playable* ResolvePassThrough(Playable* playable, int32_t port)
{
    port = port < 0 ? 0 : port;
    while (playable != nullptr && playable->GetOutputKind() == kPlayableOutputScript)
    {
        if (port >= playable->GetInputCount())
            return nullptr;
        const PlayableInputRecord& input = playable->GetInput(port);
        Playable* next = input.source.GetPlayable();
        if (next == nullptr)
            return nullptr;
        port = input.sourceOutputPort < 0 ? 0 : input.sourceOutputPort;
        playable = next;
    }
    return playable;
}

Playable* FollowPassthrough(PlayableOutput& output)
{
    return ResolvePassThrough(output.GetSourcePlayable(), output.GetSourceInputPort());
}

// The kind test must come before the cast, since the list may hold outputs that are not animation
// outputs. Null is a normal result here and callers skip it.
Animator* TargetOf(PlayableOutput* output)
{
    if (output == nullptr || output->GetOutputKind() != kPlayableOutputAnimation)
        return nullptr;
    return static_cast<AnimationPlayableOutput*>(output)->GetTarget();
}

float StepFor(const Animator& animator, float delta, float unscaledDelta)
{
    return animator.GetUpdateMode() == kAnimatorUpdateUnscaledTime ? unscaledDelta : delta;
}

// Turns the outputs of a stage into one job per Animator, leaving out those that are disabled,
// can't be bound, are culled for this stage or lead to no real playable. Several outputs of one
// Animator are merged into a single job, because two jobs would write the same avatar data at the
// same time. The human list, when asked for, holds pointers into the job list, so the caller must
// not grow that list afterwards.
void CollectAnimatorJobs(dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs, dynamic_array<AnimatorJob*>* human, bool prepareStage,
    bool includeDisabled)
{
    // There is at most one job per output, so the list doesn't reallocate while it is being
    // filled.
    jobs.reserve(outputs.size());
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const uint64_t physicsMask = dispatch != nullptr ? dispatch->GetInterestMask(64) : 0;
    for (PlayableOutput* output : outputs)
    {
        Animator* animator = TargetOf(output);
        if (animator == nullptr || output->GetSourcePlayable() == nullptr)
            continue;
        if (!animator->GetEnabled() && !includeDisabled)
            continue;
        if (!animator->EnsureBound())
            continue;
        const AnimatorAvatarData& data = animator->GetAvatarData();
        const bool firstEvaluation = data.avatarMemory != nullptr && data.avatarMemory->m_FirstEval;
        // The stages cull differently. Preparation drops an Animator only if it is invisible, set
        // to cull completely and past its first evaluation, so an invisible one in another culling
        // mode still gets its root motion and events. Processing needs visibility, because its
        // product is the written pose.
        if (prepareStage ? !(firstEvaluation || animator->GetVisible() || animator->GetCullingMode() != kCullCompletely) : !animator->GetVisible())
            continue;
        Playable* playable = FollowPassthrough(*output);
        if (playable == nullptr)
            continue;
        AnimatorJobOutput item{output->GetWeight(), playable->GetHandle()};
        const bool own = playable == animator->GetControllerPlayable();
        AnimatorJob* existing = nullptr;
        // The search is linear over the jobs so far, so it is made only for Animators with more
        // than one output; the others can't already be listed.
        if (animator->GetOutputs().size() > 1)
            for (AnimatorJob& job : jobs)
                if (job.animator == animator)
                    existing = &job;
        if (existing != nullptr)
        {
            // The Animator's own controller goes first because outputs are blended in list order,
            // each over the result so far. With outputs A, controller, B the job's order becomes
            // controller, A, B.
            if (own)
                existing->outputs.items.insert(existing->outputs.items.begin(), item);
            else
                existing->outputs.items.push_back(item);
            continue;
        }
        jobs.emplace_back();
        AnimatorJob& job = jobs.back();
        Transform* transform = animator->GetGameObjectPtr()->GetTransform();
        job.hierarchy = transform != nullptr ? transform->GetHierarchy() : nullptr;
        // The mask is non-zero only for Animators updated with physics. It travels with the job to
        // the transform writes.
        job.changeMask = animator->GetUpdateMode() == kAnimatorUpdateAnimatePhysics ? physicsMask : 0;
        job.animator = animator;
        job.outputs.items.push_back(item);
    }
    // The humans of the process stage, taken once the job list no longer moves; an Animator
    // with several outputs has one job, so it is listed once.
    if (human != nullptr)
        for (AnimatorJob& job : jobs)
            if (job.animator->IsHumanBound())
            {
                human->push_back(&job);
                // Both flags are set for every human at the start of the stage, so the first IK
                // job solves without a request. The per-layer passes in UpdateAnimators then set
                // them again for each pass.
                job.animator->GetAvatarData().ikFirstPass = true;
                job.animator->GetAvatarData().runIK = true;
            }
}

// The root is read first because the root-motion pass turns local velocities into world deltas
// with the position, rotation and scale stored by that read. Clip states are gathered here on the
// worker and kept in the job, ready for the main thread to fire events from them.
void PrepareAnimatorJob(AnimatorJob& job)
{
    Trace(kTracePrepareJob, job.animator, job.hierarchy);
    if (!job.animator->IsBound())
        return;
    job.animator->ReadRootWorldTransform();
    job.animator->RootMotionPass(job.outputs);
    job.animator->GatherClipStates(job.outputs, job.clipStates);
}

// The root is read again because root motion, applied on the main thread after the prepare jobs,
// may have moved the Transform since their reading.
void EvaluateAnimatorJob(AnimatorJob& job)
{
    Trace(kTraceEvaluateJob, job.animator, job.hierarchy);
    if (job.animator->IsBound())
    {
        job.animator->ReadRootWorldTransform();
        job.animator->PosePass(job.outputs);
    }
}

// The batch item is itself a pointer, as the human batches run over the list of pointers taken
// from the main job list. The same goes for HumanIKJob.
void HumanPoseJob(AnimatorJob*& job)
{
    Trace(kTraceHumanPoseJob, job->animator, job->hierarchy);
    if (job->animator->IsBound())
        job->animator->EvaluateHumanPose();
}

void HumanIKJob(AnimatorJob*& job)
{
    Trace(kTraceHumanIKJob, job->animator, job->hierarchy);
    if (job->animator->IsBound())
        job->animator->EvaluateHumanIK();
}

// The Animators of one transform hierarchy, written by one job in sorted order.
struct TransformWriteGroup
{
    dynamic_array<AnimatorJob*> jobs{kMemTempJobAlloc};
};

void WriteTransformGroup(TransformWriteGroup& group)
{
    for (AnimatorJob* job : group.jobs)
    {
        Trace(kTraceWriteJob, job->animator, job->hierarchy);
        if (job->animator->IsBound())
            job->animator->WriteTransforms(job->changeMask);
    }
}

// Sorts by hierarchy and starts a new group wherever the hierarchy changes. Jobs 0, 1, 2 on
// hierarchies H, K, H give the groups {0, 2} and {1}. Jobs without a hierarchy share the null key
// and land together in one group.
void BuildTransformWriteGroups(const dynamic_array<AnimatorJob*>& jobs, dynamic_array<TransformWriteGroup>& groups)
{
    dynamic_array<AnimatorJob*> sorted(kMemTempAlloc);
    for (AnimatorJob* job : jobs)
        sorted.push_back(job);
    // The sort has to be stable: Animators in one hierarchy keep their job order, so where two of
    // them write the same Transform the later job wins in every frame.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AnimatorJob* a, const AnimatorJob* b) { return a->hierarchy < b->hierarchy; });
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        if (i == 0 || sorted[i]->hierarchy != sorted[i - 1]->hierarchy)
            groups.emplace_back();
        groups.back().jobs.push_back(sorted[i]);
    }
}
}

// The view refers to the avatar output's own buffers, so evaluating into the view fills the avatar
// output directly. The human poses are attached only for a human; otherwise that part of the view
// is left as its constructor set it, and EvaluateOutputs tests the pose pointers before it blends.
AnimationEvaluationOutput AvatarOutputView(const AvatarOutput& avatarOutput, bool human)
{
    AnimationEvaluationOutput view;
    view.m_Values = avatarOutput.m_Values;
    view.m_ValuesMask = avatarOutput.m_ValuesMask;
    view.m_MotionOutput = avatarOutput.m_MotionOutput;
    if (human)
    {
        // The base pose places the body; the IK pose receives the muscles the retarget reads.
        view.m_HumanPose = avatarOutput.m_HumanPose;
        view.m_HumanPoseSecondary = avatarOutput.m_HumanPoseIK;
    }
    return view;
}

Playable* ResolveSourcePlayable(const PlayableHandle& handle, int32_t port)
{
    return ResolvePassThrough(handle.ResolveOrNull(), port);
}

// Only neighbouring repeats are dropped, so curves bound to renderers A, A, B, A yield A, B, A. A
// caller that needs unique ids must remove the remaining duplicates itself. A curve whose target
// is null is reported as id 0.
void CollectAnimatedPropertyRenderers(const AnimatorGenericBindings& bindings, dynamic_array<int32_t>& renderers)
{
    // Material properties are float values; a renderer may be bound in separated runs.
    const Object* previous = nullptr;
    // Tells "nothing added yet" apart from "the last target was null". Without it a null target on
    // the first matching curve would look like a repeat and be dropped.
    bool any = false;
    for (uint32_t i = 0; i < bindings.floatBoundCurveCount; ++i)
    {
        const BoundCurve& curve = bindings.floatBoundCurves[i];
        if (curve.bindType != kBindRendererSecond)
            continue;
        if (any && curve.targetObject == previous)
            continue;
        renderers.push_back(curve.targetObject != nullptr ? curve.targetObject->GetInstanceID() : 0);
        previous = curve.targetObject;
        any = true;
    }
}

bool IsAnimatorBatchWindowOpen()
{
    return s_InBatchWindow;
}

void SetAnimatorTraceFunctionForTests(AnimatorTraceFunction function)
{
    s_Trace = function;
}

// Runs the first half of the frame only. The process stage is a separate call that collects its
// jobs afresh, so an Animator disabled or made invisible in between gets root motion but no pose.
void AnimatorPrepareStage(dynamic_array<PlayableOutput*>& outputs)
{
    UpdateAnimators(outputs, true, false, false);
}

void AnimatorProcessStage(dynamic_array<PlayableOutput*>& outputs)
{
    UpdateAnimators(outputs, false, true, false);
}

// Runs the requested stages over the list, preparation first. Must be called on the main thread,
// since it sends script callbacks between the batches. With includeDisabled, Animators that are
// switched off are updated too, as the manual Animator::Update needs.
void UpdateAnimators(dynamic_array<PlayableOutput*>& outputs, bool prepare, bool process, bool includeDisabled)
{
    // Process lists replace destroyed outputs with null.
    dynamic_array<PlayableOutput*> live(kMemTempAlloc);
    for (PlayableOutput* output : outputs)
        if (output != nullptr)
            live.push_back(output);
    if (live.empty())
        return;
    // The step is taken from the first output's graph and used for the whole list, so the outputs
    // passed in are expected to belong to one graph. Without a graph the step is 0, and without a
    // time manager the unscaled step equals the scaled one.
    const PlayableGraph* graph = live[0]->GetGraph();
    const float delta = graph != nullptr ? float(graph->GetLastDeltaTime()) : 0.0f;
    const TimeManager* time = GetTimeManagerIfPresent();
    const float unscaledDelta = time != nullptr ? time->GetUnscaledDeltaTime() : delta;

    if (prepare)
    {
        // Outputs without a source playable get no job, so their Animators would not be bound by
        // the collection below. They are bound here instead.
        for (PlayableOutput* output : live)
            if (Animator* animator = TargetOf(output))
                if (output->GetSourcePlayable() == nullptr)
                    animator->EnsureBound();
        dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
        CollectAnimatorJobs(live, jobs, nullptr, true, includeDisabled);
        for (AnimatorJob& job : jobs)
        {
            job.animator->SetFrameTimeStep(StepFor(*job.animator, delta, unscaledDelta));
            WaitForJobFence(job.animator->GetEvaluationFence());
            job.animator->GetAvatarData().poseWritten = false;
            // Uses the step that SetFrameTimeStep has just stored, which in playback is the
            // playback step and not the frame's.
            if (job.animator->IsInPlayback())
                job.animator->PlaybackStateMachineStep(job.animator->GetAvatarData().avatarInput->m_DeltaTime);
        }
        RunJobBatch<AnimatorJob, PrepareAnimatorJob>(jobs);
        {
            DisallowedCallScope scope;
            // Callbacks run for all Animators before any root motion is applied in the next loop.
            // The binding is tested for each one in turn, because a callback of an earlier
            // Animator may have unbound a later one.
            for (AnimatorJob& job : jobs)
            {
                Trace(kTraceMainCallbacks, job.animator, job.hierarchy);
                if (!job.animator->IsBound())
                    continue;
                job.animator->FireAnimationEvents(job.clipStates);
                // The events just fired can unbind this Animator, so the earlier test no longer
                // holds.
                if (job.animator->IsBound() && job.animator->HasStateMachineBehaviours())
                    job.animator->SendStateMachineBehaviourMessages(7);
            }
        }
        for (AnimatorJob& job : jobs)
        {
            // Comes before the binding test, so controllers leave their first-update state even
            // when a callback has unbound the Animator.
            job.animator->AdvanceControllerStartState();
            if (!job.animator->IsBound())
                continue;
            job.animator->ApplyRootMotion();
            AnimatorAvatarData& data = job.animator->GetAvatarData();
            // An invisible Animator is not collected by the process stage and so never reaches
            // UpdateTail, where the first-evaluation state is otherwise updated. It is updated
            // here instead.
            if (!job.animator->GetVisible() && data.avatarMemory != nullptr)
                UpdateFirstEval(*data.avatarMemory, StepFor(*job.animator, delta, unscaledDelta));
        }
    }

    if (process)
    {
        dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
        dynamic_array<AnimatorJob*> humans(kMemTempAlloc);
        CollectAnimatorJobs(live, jobs, &humans, false, includeDisabled);
        dynamic_array<AnimatorJob*> all(kMemTempAlloc);
        int32_t passCount = 0;
        for (AnimatorJob& job : jobs)
        {
            job.animator->GetAvatarData().writePose = true;
            // The highest layer count among all jobs bounds the number of IK passes below.
            // Animators with fewer layers simply don't request the higher ones.
            passCount = std::max(passCount, job.animator->GetMaxLayerCount());
            all.push_back(&job);
        }
        dynamic_array<TransformWriteGroup> groups(kMemTempAlloc);
        dynamic_array<TransformWriteGroup> humanGroups(kMemTempAlloc);
        // Groups keep pointers to the jobs, and the job list stays unchanged from here on. An
        // Animator that is human appears in both sets of groups; its writePose flag decides which
        // of the two writes actually happens.
        BuildTransformWriteGroups(all, groups);
        BuildTransformWriteGroups(humans, humanGroups);
        RunJobBatch<AnimatorJob, EvaluateAnimatorJob>(jobs);
        if (!humans.empty())
        {
            // The steps are separate batches because each needs the whole result of the one
            // before: the retarget reads the evaluated pose, the IK reads the retargeted pose, and
            // the write reads the solved skeleton. The bones are written before the callback
            // passes, so IK callbacks see Transforms that already hold this frame's pose.
            RunJobBatch<AnimatorJob*, HumanPoseJob>(humans);
            RunJobBatch<AnimatorJob*, HumanIKJob>(humans);
            RunJobBatch<TransformWriteGroup, WriteTransformGroup>(humanGroups);
            // One IK callback pass per layer that asks for one; each pass that ran solves the
            // IK again and rewrites that human's bones.
            for (int32_t pass = 0; pass < passCount; ++pass)
            {
                for (AnimatorJob* job : humans)
                {
                    Animator& animator = *job->animator;
                    // With human A asking for IK on layer 1 only and human B on none, pass 0
                    // solves and writes nothing, while pass 1 solves and writes A alone. B keeps
                    // the bones from the first write.
                    const bool request = animator.IsBound() && animator.IsIKPassRequested(pass);
                    if (request)
                    {
                        Trace(kTraceIKPass, &animator, job->hierarchy);
                        animator.RunIKPass(pass);
                    }
                    if (animator.IsBound())
                    {
                        AnimatorAvatarData& data = animator.GetAvatarData();
                        // Cleared whether or not this layer asked for IK, so that any solve from
                        // here on counts as a repeat and not as the first of the frame.
                        data.ikFirstPass = false;
                        data.runIK = request;
                        data.writePose = request;
                    }
                }
                // The callbacks above ran on the main thread for all humans; the solve and the
                // write go back to the workers. Humans without a request return early from both.
                RunJobBatch<AnimatorJob*, HumanIKJob>(humans);
                RunJobBatch<TransformWriteGroup, WriteTransformGroup>(humanGroups);
            }
        }
        // Only the Animators whose pose is still unwritten: the generic ones.
        RunJobBatch<TransformWriteGroup, WriteTransformGroup>(groups);
        DisallowedCallScope scope;
        for (AnimatorJob& job : jobs)
        {
            Trace(kTraceUpdateTail, job.animator, job.hierarchy);
            if (job.animator->IsBound())
                job.animator->UpdateTail(delta, unscaledDelta);
        }
    }
}

// --- The per-Animator steps ---

void Animator::Update(float deltaTime)
{
    if (!HasUsableGameObject())
        return;
    EnsureBound();
    PlayableGraph* graph = GetGraph();
    if (m_ControllerPlayable == nullptr || graph == nullptr)
        return;
    graph->IncrementFrameId();
    graph->EvaluateOutputs(kEvaluationManual, double(deltaTime), 0, 0, 0);
    graph->IncrementFrameId();
    // Tested again because evaluating the graph can change what the Animator holds.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->AdvanceStartState();
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    if (PlayableOutput* output = m_Output.ResolveOrNull())
        outputs.push_back(output);
    UpdateAnimators(outputs, true, true, true);
}

// Stores the step that this frame's evaluation uses. It must run before the prepare batch, whose
// root-motion results are derived from it.
void Animator::SetFrameTimeStep(float step)
{
    if (!IsBound())
        return;
    AvatarInput& input = *m_AvatarData.avatarInput;
    // A recording Animator given a negative speed is posed from its own recording.
    if (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f)
        SetPlaybackTimeInternal(m_Recorder.CurrentTime() + step);
    else
        input.m_DeltaTime = step;
    if (IsInPlayback())
    {
        // The playback step replaces the frame's step and is used up here. If no new playback time
        // is set before the next frame, that frame gets a step of 0 and the pose stands still.
        input.m_DeltaTime = m_PlaybackDeltaTime;
        m_PlaybackDeltaTime = 0.0f;
    }
    input.m_LinearVelocityBlending = m_LinearVelocityBlending;
}

namespace
{
// Every value the mask selects that the evaluation left unwritten takes its default.
template<class T>
void CompleteGroup(uint32_t count, T* values, const T* defaults, const uint8_t* written, const uint8_t* selected)
{
    for (uint32_t i = 0; i < count; ++i)
        if (selected[i] != 0 && written[i] == 0)
            values[i] = defaults[i];
}

// Run after each playable, so that values no clip animates hold their default and not whatever an
// earlier evaluation left in the buffer. Values outside the mask are not touched, which keeps the
// root-motion pass from disturbing the pose and the pose pass from disturbing the root.
void CompleteMaskedValues(AnimationEvaluationOutput& output, const ValueArrayMask& mask, const ValueArray* defaults)
{
    if (defaults == nullptr || output.m_Values == nullptr || output.m_ValuesMask == nullptr)
        return;
    ValueArray& values = *output.m_Values;
    const ValueArrayMask& written = *output.m_ValuesMask;
    CompleteGroup(values.m_PositionCount, values.m_PositionValues.Get(), defaults->m_PositionValues.Get(), written.m_PositionValues.Get(), mask.m_PositionValues.Get());
    CompleteGroup(values.m_QuaternionCount, values.m_QuaternionValues.Get(), defaults->m_QuaternionValues.Get(), written.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get());
    CompleteGroup(values.m_ScaleCount, values.m_ScaleValues.Get(), defaults->m_ScaleValues.Get(), written.m_ScaleValues.Get(), mask.m_ScaleValues.Get());
    CompleteGroup(values.m_FloatCount, values.m_FloatValues.Get(), defaults->m_FloatValues.Get(), written.m_FloatValues.Get(), mask.m_FloatValues.Get());
    CompleteGroup(values.m_IntCount, values.m_IntValues.Get(), defaults->m_IntValues.Get(), written.m_IntValues.Get(), mask.m_IntValues.Get());
}

// Deallocates and allocates where bindings changed, then walks dirty subtrees.
void RefreshPlayableCaches(AnimationPlayable& top, const AnimationEvaluationConstant& constant)
{
    if (top.GetBindingsDirty() || !top.GetCachesAllocated())
    {
        DeallocateCachesRecursive(top);
        AllocateCachesRecursive(top, constant);
    }
    else if (top.GetSubtreeDirty())
    {
        DeallocateCachesRecursive(top);
        AllocateCachesRecursive(top, constant);
    }
    // The root-motion pass and the pose pass both come through here. Clearing the flag keeps the
    // second one from rebuilding the same caches again for the same change.
    top.SetSubtreeDirty(false);
}

// The root's position, rotation and scale and the gravity weight form one set that is switched
// together. The gravity weight is optional, so its index is checked against the float count before
// it is used.
void SetRootMask(const AnimationEvaluationConstant& constant, ValueArrayMask& mask, uint8_t value)
{
    ValueArrayMaskSetTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, mask, value);
    if (constant.m_GravityWeightIndex >= 0 && uint32_t(constant.m_GravityWeightIndex) < mask.m_FloatCount)
        mask.m_FloatValues.Get()[constant.m_GravityWeightIndex] = value;
}

// One pass over the job's outputs into the avatar output; several outputs or a partial weight
// blend through a temporary output. The root-motion pass selects the root values only
// (rootOnly), the pose pass everything else.
template<class Pass>
void EvaluateOutputs(const AnimationEvaluationConstant& constant, ValueArrayMask* passMask, AvatarOutput& avatarOutput, AvatarInput& frame,
    const AnimatorJobOutputs& outputs, bool rootOnly, bool evaluateValues, Pass pass)
{
    if (constant.m_ValueConstant == nullptr || avatarOutput.m_Values == nullptr)
        return;
    MemLabelAllocatorAdapter temp(kMemTempJobAlloc);
    // The Animator's own mask is reused when it has one. Otherwise a temporary is made, and only
    // that temporary is destroyed at the end.
    ValueArrayMask* selected = passMask != nullptr ? passMask : AllocateValueArrayMask(*constant.m_ValueConstant, temp);
    if (selected == nullptr)
        return;
    ValueArrayMask& mask = *selected;
    // The two passes use complementary masks: rootOnly starts from all zeros and sets the root
    // values, the pose pass starts from all ones and clears them. Together they cover each value
    // once.
    mask.Fill(rootOnly ? 0 : 1);
    SetRootMask(constant, mask, rootOnly ? 1 : 0);
    AnimationEvaluationInput input;
    input.m_EvaluateValues = evaluateValues;
    input.m_EvaluationMask = const_cast<ValueArrayMask*>(&mask);
    input.m_FrameInfo = &frame;
    AnimationEvaluationOutput view = AvatarOutputView(avatarOutput, constant.m_IsHuman);
    // A lone output at full weight is evaluated straight into the avatar output, with no temporary
    // and no blend. A lone output at weight 0.5 still goes through the blend.
    const bool single = outputs.items.size() == 1 && outputs.items[0].weight == 1.0f;
    AnimationEvaluationOutput* blend = nullptr;
    if (!single)
        blend = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_HasRootMotion, constant.m_IsHuman, true, temp);
    for (const AnimatorJobOutput& item : outputs.items)
    {
        AnimationPlayable* playable = AsAnimationPlayable(item.playable.ResolveOrNull());
        if (playable == nullptr)
            continue;
        RefreshPlayableCaches(*playable, constant);
        AnimationEvaluationOutput& target = single ? view : (blend != nullptr ? *blend : view);
        // Cleared for each playable, because the completion step takes a zero in this mask to mean
        // that the playable left the value unwritten. Marks from an earlier output would hide
        // missing values.
        if (target.m_ValuesMask != nullptr)
            target.m_ValuesMask->Fill(0);
        AnimationEvaluationTarget wrapped{&target, false};
        pass(*playable, input, wrapped);
        CompleteMaskedValues(target, mask, constant.m_DefaultValues);
        // Destination and first operand are the same array, so each output is blended over the
        // result of those before it. That is why the order set in CollectAnimatorJobs matters.
        if (!single && blend != nullptr && view.m_Values != nullptr)
            ValueArrayBlend(*view.m_Values, *blend->m_Values, mask, item.weight, false, *view.m_Values, *view.m_ValuesMask);
        if (!single && blend != nullptr && blend->m_HumanPoseWritten && view.m_HumanPose != nullptr && blend->m_HumanPose != nullptr)
        {
            // If the temporary output has no separate secondary pose, its main pose is blended
            // into the secondary one in its place, so both poses of the avatar output move by the
            // same weight.
            HumanPoseBlendMasked(*view.m_HumanPose, *blend->m_HumanPose, item.weight, FullHumanPoseMask());
            if (view.m_HumanPoseSecondary != nullptr)
                HumanPoseBlendMasked(*view.m_HumanPoseSecondary, blend->m_HumanPoseSecondary != nullptr ? *blend->m_HumanPoseSecondary : *blend->m_HumanPose,
                    item.weight, FullHumanPoseMask());
        }
    }
    DestroyPlayableEvaluationOutput(blend, temp);
    if (selected != passMask)
        DestroyValueArrayMask(selected, temp);
}
}

// The results are zeroed before the early returns, so scripts read no motion and not last frame's
// when nothing can be evaluated.
void Animator::RootMotionPass(const AnimatorJobOutputs& outputs)
{
    m_DeltaPosition = Vector3f(0, 0, 0);
    m_Velocity = Vector3f(0, 0, 0);
    m_AngularVelocity = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    if (m_AvatarData.avatarOutput == nullptr)
        return;
    // This pass is mostly after the motion output. Values are evaluated only when a gravity weight
    // is bound, as that is a plain float curve among the values.
    const bool evaluateValues = constant.m_GravityWeightIndex >= 0;
    for (const AnimatorJobOutput& item : outputs.items)
        if (AnimationPlayable* playable = AsAnimationPlayable(item.playable.ResolveOrNull()))
            if (playable->GetStateChanged())
                playable->PrepareEvaluation(constant, nullptr);
    EvaluateOutputs(constant, m_PassMask, *m_AvatarData.avatarOutput, *m_AvatarData.avatarInput, outputs, true, evaluateValues,
        [&](AnimationPlayable& playable, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target) {
            // Reset before every playable, so that the motion it produces doesn't add to what an
            // earlier pass left behind.
            if (target.m_Output->m_MotionOutput != nullptr)
                ResetOutputMotion(*target.m_Output);
            playable.ProcessRootMotion(constant, input, target);
        });
    ComputeRootMotionResults();
}

// Copies the world transform of the GameObject into the avatar memory, the form in which the
// runtime steps read it. Called at the start of the prepare, evaluate and human IK jobs, since the
// Transform may have moved between them.
void Animator::ReadRootWorldTransform()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_AvatarData.avatarMemory == nullptr || root == nullptr)
        return;
    const Vector3f p = root->GetPosition();
    const Quaternionf q = root->GetRotation();
    const Vector3f s = root->GetLossyScale();
    xform& x = m_AvatarData.avatarMemory->m_AvatarX;
    x.t = float3{p.x, p.y, p.z, 0.0f};
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3{s.x, s.y, s.z, 1.0f};
}

// Turns the evaluated motion into the world-space values that scripts read: deltas, velocities,
// target and pivot. It returns early for rigs that are neither human nor have root motion, which
// leaves the zeroed results from RootMotionPass in place.
void Animator::ComputeRootMotionResults()
{
    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    MotionOutput* motion = m_AvatarData.avatarOutput->m_MotionOutput;
    if ((!constant.m_IsHuman && !constant.m_HasRootMotion) || motion == nullptr || m_AvatarData.avatarMemory == nullptr ||
        m_AvatarData.avatarInput == nullptr || m_AvatarData.avatarConstant == nullptr)
        return;
    const float step = m_AvatarData.avatarInput->m_DeltaTime;
    motion->m_DeltaTime = step;
    // Without linear velocity blending the layers accumulated the step's deltas: per second here.
    if (!m_AvatarData.avatarInput->m_LinearVelocityBlending)
    {
        // With a step of 0.02 a movement of 0.1 becomes a velocity of 5 per second, and the
        // multiplication by the step further down gives 0.1 again. A step of 0 yields zero
        // velocity in place of a division by zero.
        const float inverse = step != 0.0f ? 1.0f / step : 0.0f;
        for (float4* v : {&motion->m_Velocity, &motion->m_AngularVelocity})
        {
            v->x *= inverse;
            v->y *= inverse;
            v->z *= inverse;
        }
    }
    AvatarMemory& memory = *m_AvatarData.avatarMemory;
    // The feet pivot shifts a humanoid's step before the deltas are taken; no-op for a generic one.
    if (m_AvatarData.avatarWorkspace != nullptr)
        ComputeAvatarBodyX(*m_AvatarData.avatarConstant, *m_AvatarData.avatarInput, memory, *m_AvatarData.avatarWorkspace, *m_AvatarData.avatarOutput);
    // Human motion is stored for a normalised body, so lengths are multiplied by the avatar's
    // scale: target, velocity and pivot alike. The target is scaled in place here, before target
    // matching reads it.
    const float humanScale = constant.m_IsHuman ? GetHumanScale() : 1.0f;
    if (constant.m_IsHuman)
    {
        motion->m_TargetX.t.x *= humanScale;
        motion->m_TargetX.t.y *= humanScale;
        motion->m_TargetX.t.z *= humanScale;
    }
    MatchTargetStep();
    m_MatchCompleteRequested = false;

    // Taken by value on purpose: ApplyAvatarMotion below moves the stored root, while the target
    // and pivot positions after it still have to be measured from where the root stood before the
    // step.
    const xform root = memory.m_AvatarX;
    const Vector3f P(root.t.x, root.t.y, root.t.z);
    const Quaternionf R = NormalizeSafe(Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w));
    const Vector3f S(root.s.x, root.s.y, root.s.z);
    const float dt = motion->m_DeltaTime;
    const Vector3f v(motion->m_Velocity.x, motion->m_Velocity.y, motion->m_Velocity.z);
    const Vector3f w(motion->m_AngularVelocity.x, motion->m_AngularVelocity.y, motion->m_AngularVelocity.z);
    // Velocity is in the root's local space, so it is scaled axis by axis first and rotated into
    // the world afterwards. The other order would apply the scale along the wrong axes for a
    // rotated root.
    const Vector3f scaledVelocity(v.x * S.x * humanScale, v.y * S.y * humanScale, v.z * S.z * humanScale);
    m_DeltaPosition = RotateVectorByQuat(R, scaledVelocity * dt);
    const Vector3f axis = w * dt;
    const float angle = Magnitude(axis);
    if (angle > 0.0f)
    {
        // The axis vector has the angle as its length, so dividing the sine by the angle
        // normalises it in the same step. For a quarter turn about y, angle = 1.571 and k = 0.707
        // / 1.571 = 0.45, giving y = 0.707 and w = 0.707. The test above keeps a zero angle out of
        // the division.
        const float k = std::sin(0.5f * angle) / angle;
        m_DeltaRotation = NormalizeSafe(Quaternionf(axis.x * k, axis.y * k, axis.z * k, std::cos(0.5f * angle)));
    }
    else
        m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    m_Velocity = RotateVectorByQuat(R, scaledVelocity);
    m_AngularVelocity = RotateVectorByQuat(R, w);

    // The avatar root moves by the step: the built-in root motion puts it on the Transform.
    ApplyAvatarMotion(*m_AvatarData.avatarConstant, *m_AvatarData.avatarInput, *m_AvatarData.avatarOutput, memory);
    const xform& target = motion->m_TargetX;
    m_TargetPosition = P + RotateVectorByQuat(R, Vector3f(target.t.x * S.x, target.t.y * S.y, target.t.z * S.z));
    m_TargetRotation = NormalizeSafe(R * Quaternionf(target.q.x, target.q.y, target.q.z, target.q.w));
    const float3& pivot = memory.m_Pivot;
    m_PivotPosition = P + RotateVectorByQuat(R, Vector3f(humanScale * pivot.x * S.x, humanScale * pivot.y * S.y, humanScale * pivot.z * S.z));
}

// Evaluates everything except the root values, which the root-motion pass has already produced for
// this frame. Values are always evaluated here.
void Animator::PosePass(const AnimatorJobOutputs& outputs)
{
    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    if (m_AvatarData.avatarOutput == nullptr)
        return;
    EvaluateOutputs(constant, m_PassMask, *m_AvatarData.avatarOutput, *m_AvatarData.avatarInput, outputs, false, true,
        [&](AnimationPlayable& playable, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target) { playable.ProcessAnimation(constant, input, target); });
}

// Returns nothing while events are being fired, so an update started from inside an event callback
// can't collect the same clips and fire them again.
void Animator::GatherClipStates(const AnimatorJobOutputs& outputs, dynamic_array<AnimationClipState>& states)
{
    if ((m_StateFlags & kAnimatorFiringEvents) != 0)
        return;
    for (const AnimatorJobOutput& item : outputs.items)
        if (AnimationPlayable* playable = AsAnimationPlayable(item.playable.ResolveOrNull()))
            playable->GatherClipStates(1.0f, states);
}

// The flag guards against re-entry: a callback that updates this Animator gets back here and
// returns at once. The list is emptied even when events are switched off, so old clip states can't
// be carried forward.
void Animator::FireAnimationEvents(dynamic_array<AnimationClipState>& states)
{
    if ((m_StateFlags & kAnimatorFiringEvents) != 0)
        return;
    m_StateFlags |= kAnimatorFiringEvents;
    if (m_FireEvents)
    {
        // A callback may unbind the Animator: the list is re-read and the binding re-tested per clip.
        for (size_t i = 0; i < states.size() && IsBound(); ++i)
        {
            // Copied out of the list, because the event window below points into this state and
            // must stay valid while callbacks run.
            const AnimationClipState state = states[i];
            if (state.m_Clip == nullptr)
                continue;
            ClipEventWindow window;
            window.clip = state.m_Clip;
            window.currentTime = state.m_Time;
            window.previousTime = state.m_PreviousTime;
            window.stateInfo = state.m_StateInfo;
            // {clip instance id, weight}, as scripts receive the clip information.
            static_assert(offsetof(AnimationClipState, m_Weight) == offsetof(AnimationClipState, m_ClipInstanceID) + 4, "clip information pair");
            window.clipInfo = &state.m_ClipInstanceID;
            window.speed = state.m_Speed;
            window.fireAtZeroOnLastLoop = state.m_FireAtEnd;
            state.m_Clip->FireAnimationEvents(window, this);
        }
    }
    states.clear();
    m_StateFlags &= ~uint32_t(kAnimatorFiringEvents);
}

void Animator::AdvanceControllerStartState()
{
    // Works on a copy, so the walk doesn't depend on the member list staying unchanged while start
    // states are being set.
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playables.assign(m_ControllerPlayables.begin(), m_ControllerPlayables.end());
    for (AnimatorControllerPlayable* playable : playables)
        if (playable->IsValid() && playable->GetStartState() == kControllerFirstUpdate)
            playable->SetStartState(kControllerRunning);
}

// Offers the motion to scripts first, then to state machine behaviours, and applies it itself only
// if neither took it. If the built-in application takes the motion, the root is finished; in all
// other cases root values bound as ordinary curves are still written. The state flag is set for
// the whole step and has to be cleared on both exits.
void Animator::ApplyRootMotion()
{
    if (!IsBound())
        return;
    m_StateFlags |= kAnimatorInRootMotionPass;
    GameObject* gameObject = GetGameObjectPtr();
    bool scriptHandled = false;
    if (gameObject != nullptr && gameObject->WillHandleMessage(kAnimatorMoveMessage))
    {
        DisallowedCallScope scope;
        gameObject->SendMessage(kAnimatorMoveMessage, nullptr);
        scriptHandled = true;
    }
    if (m_HasStateMachineBehaviours && IsBound())
    {
        DisallowedCallScope scope;
        // The send stands on the left of the "or" so that behaviours get their message even when a
        // script has already handled the motion.
        scriptHandled = SendStateMachineBehaviourMessages(8) != 0 || scriptHandled;
    }
    // Without a script or behaviour taking the motion, the built-in application (a receiver of
    // "OnAnimatorMoveBuiltin" may take it instead).
    if (!scriptHandled && m_ApplyRootMotion && IsBound() && !IsInPlayback() && ApplyBuiltinRootMotion())
    {
        m_StateFlags &= ~uint32_t(kAnimatorInRootMotionPass);
        return;
    }
    AnimatorGenericBindings* bindings = m_ControllerBindings.bindings;
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Bound again is required here, as the callbacks above may have released the values and
    // bindings that are about to be read.
    if (IsBound() && bindings != nullptr && root != nullptr && HasRootTransformValues(*bindings, m_ApplyRootMotion))
        WriteRootTransformValues(*bindings, *m_AvatarData.avatarOutput->m_Values, *root, m_ApplyRootMotion, m_UpdateMode == kAnimatorUpdateAnimatePhysics);
    m_StateFlags &= ~uint32_t(kAnimatorInRootMotionPass);
}

// Runs on a worker, with the Animators of one hierarchy in sequence. writePose is a one-shot
// request: it is cleared on entry, so a second call in the same frame writes nothing unless an IK
// pass has set it again.
void Animator::WriteTransforms(uint64_t changeMask)
{
    if (!m_AvatarData.writePose)
        return;
    m_AvatarData.writePose = false;
    AnimatorGenericBindings* bindings = m_ControllerBindings.bindings;
    if (bindings == nullptr || m_AvatarData.avatarOutput == nullptr || m_AvatarData.avatarOutput->m_Values == nullptr || !m_HasTransformHierarchy)
        return;
    // The root's own values were written by the root-motion step.
    Transform* root = GetGameObjectPtr()->GetTransform();
    // The skeleton pose is written first and the generic transform values after it, so a Transform
    // reached by both ends with its generic value.
    if (m_EvaluationConstant.m_IsHuman && m_AvatarData.skeletonBindings != nullptr && m_AvatarData.avatarOutput->m_SkeletonPose != nullptr)
        WriteSkeletonPose(*m_AvatarData.skeletonBindings, *m_AvatarData.avatarOutput->m_SkeletonPose, true, changeMask);
    WriteTransformValues(*bindings, *m_AvatarData.avatarOutput->m_Values, root, changeMask);
    m_AvatarData.poseWritten = true;
}

void Animator::EvaluateHumanPose()
{
    AnimatorAvatarData& data = m_AvatarData;
    if (!IsHumanBound() || data.avatarOutput == nullptr)
        return;
    // The evaluated pose places the body itself when the layers may move the mass centre, or
    // when every output is a one-layer controller (there is then no other layer to keep it).
    bool singleBodyPose = data.avatarInput->m_LayersAffectMassCenter;
    // The sizes match only when each output belongs to a controller. With two outputs and one
    // controller playable, some other playable feeds the Animator and the flag stays false.
    if (!singleBodyPose && !m_ControllerPlayables.empty() && m_ControllerPlayables.size() == m_Outputs.size())
    {
        singleBodyPose = true;
        for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
            if (playable->GetLayerCount() > 1)
                singleBodyPose = false;
    }
    AvatarRetargetStep(*data.avatarConstant, *data.avatarInput, *data.avatarOutput, *data.avatarMemory, *data.avatarWorkspace, singleBodyPose);
}

// Solves the IK and then rebuilds the skeleton pose from it, which is what WriteTransforms puts on
// the bones. It may run several times in a frame, once for the base solve and once per requested
// pass.
void Animator::EvaluateHumanIK()
{
    AnimatorAvatarData& data = m_AvatarData;
    if (!IsHumanBound() || data.avatarOutput == nullptr)
        return;
    ReadRootWorldTransform();
    if (!data.runIK)
        return;
    AvatarIKStep(*data.avatarConstant, *data.avatarInput, *data.avatarOutput, *data.avatarMemory, *data.avatarWorkspace, data.ikFirstPass);
    AvatarSkeletonPoseStep(*data.avatarConstant, *data.avatarInput, *data.avatarOutput, *data.avatarMemory, *data.avatarWorkspace);
}

// One controller asking for IK on this layer is enough. Controllers with fewer layers are passed
// over: with layer counts 1 and 3, layer 2 is looked up only in the second.
bool Animator::IsIKPassRequested(int32_t layer) const
{
    if (layer < 0)
        return false;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const ControllerConstant* constant = playable != nullptr ? playable->GetControllerConstant() : nullptr;
        if (constant == nullptr || uint32_t(layer) >= constant->m_LayerCount)
            continue;
        const LayerConstant* entry = constant->GetLayer(uint32_t(layer));
        if (entry != nullptr && entry->m_IKPass)
            return true;
    }
    return false;
}

// Main-thread end of the process stage: writes the values that are not transforms, queues the
// root's changes, records the frame and clears per-frame state. It comes after all pose writes, so
// the queued changes include them.
void Animator::UpdateTail(float step, float unscaledStep)
{
    if (!HasUsableGameObject())
        return;
    m_StateFlags |= kAnimatorInUpdateTail;
    AnimatorGenericBindings* bindings = m_ControllerBindings.bindings;
    if (bindings != nullptr && m_AvatarData.avatarOutput != nullptr && m_AvatarData.avatarOutput->m_Values != nullptr)
    {
        const ValueArray& values = *m_AvatarData.avatarOutput->m_Values;
        WriteFloatValues(*bindings, values);
        // Writing float values can reach other objects and unbind the Animator, so the binding is
        // tested again before the remaining values are read.
        if (IsBound())
        {
            WriteIntValues(*bindings, values);
            WritePPtrValues(*bindings, values);
        }
    }
    if (Transform* root = GetGameObjectPtr()->GetTransform())
        root->QueueChanges();
    // Records with the same choice of step that StepFor makes for the evaluation, so that recorded
    // times match the time by which the pose advanced.
    RecordFrame(m_UpdateMode == kAnimatorUpdateUnscaledTime ? unscaledStep : step);
    if (m_AvatarData.avatarMemory != nullptr)
        UpdateFirstEval(*m_AvatarData.avatarMemory, step);
    // Bone rotations set by scripts hold for one frame.
    if (m_AvatarData.avatarWorkspace != nullptr)
        ClearAvatarBoneRotations(*m_AvatarData.avatarWorkspace);
    m_StateFlags &= ~uint32_t(kAnimatorInUpdateTail);
}

// The Animator frame: the prepare and process stages every animation output registers, one call
// per phase for all Animators of that phase. Heavy work runs in job batches (one job per
// Animator; one transform-write job per transform hierarchy), script callbacks on the main thread
// between the batches with immediate destruction forbidden.
#pragma once

#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

class Animator;
class PlayableOutput;

struct AnimatorJobOutput
{
    float weight = 1.0f;
    PlayableHandle playable = PlayableHandle::Null();
};

// The outputs one job evaluates; the Animator's own controller playable first.
struct AnimatorJobOutputs
{
    dynamic_array<AnimatorJobOutput> items{kMemTempJobAlloc};
};

struct AnimatorJob
{
    TransformHierarchy* hierarchy = nullptr;
    uint64_t changeMask = 0;
    Animator* animator = nullptr;
    AnimatorJobOutputs outputs;
    dynamic_array<AnimationClipState> clipStates{kMemTempJobAlloc};
};

void AnimatorPrepareStage(dynamic_array<PlayableOutput*>& outputs);
void AnimatorProcessStage(dynamic_array<PlayableOutput*>& outputs);
void UpdateAnimators(dynamic_array<PlayableOutput*>& outputs, bool prepare, bool process, bool includeDisabled);
// The evaluation's view of an Animator's avatar output (with both human poses for a human).
struct AvatarOutput;
AnimationEvaluationOutput AvatarOutputView(const AvatarOutput& avatarOutput, bool human);
// The playable that really feeds a port: the handle's own playable unless it passes its input
// through (a script playable), else the first playable reached by following the input at the
// port, then at each connection's recorded port, that does not. Null for an invalid handle, a
// missing input or a port out of range.
Playable* ResolveSourcePlayable(const PlayableHandle& handle, int32_t port);
// Collects the renderers whose material properties the bindings animate, in binding order,
// skipping only consecutive repeats (0 for a binding without an object).
struct AnimatorGenericBindings;
void CollectAnimatedPropertyRenderers(const AnimatorGenericBindings& bindings, dynamic_array<int32_t>& renderers);
// True while a job batch of the driver runs: the main thread must not change what the jobs read.
bool IsAnimatorBatchWindowOpen();

// Test seams: the thread and stage of every step, when a recorder is installed.
enum AnimatorTraceStep : int32_t
{
    kTracePrepareJob = 0,
    kTraceEvaluateJob = 1,
    kTraceWriteJob = 2,
    kTraceMainCallbacks = 3,
    kTraceUpdateTail = 4,
    kTraceHumanPoseJob = 5,
    kTraceHumanIKJob = 6,
    kTraceIKPass = 7,
};
typedef void (*AnimatorTraceFunction)(AnimatorTraceStep step, const Animator* animator, const TransformHierarchy* hierarchy);
void SetAnimatorTraceFunctionForTests(AnimatorTraceFunction function);

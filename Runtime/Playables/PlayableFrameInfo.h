// The records of one evaluation: the frame record every traversal works on, the record handed to
// script methods, and the visit of one playable.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Playable;

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2,
};

// The kinds of outputs; a playable feeds outputs of its own kind, script playables (3) any.
enum PlayableOutputKind : int32_t
{
    kPlayableOutputAnimation = 0,
    kPlayableOutputAudio = 1,
    kPlayableOutputTexture = 2,
    kPlayableOutputScript = 3,
};

enum PlayableEvaluationKind : int32_t
{
    kEvaluationUpdate = 0,
    kEvaluationGraphStart = 1,
    kEvaluationGraphStop = 2,
    kEvaluationManual = 3,
    kEvaluationGraphDestroy = 4,
};

// Built on the stack by every evaluation; each output's traversal works on its own copy and
// overwrites the per-playable fields as it descends.
struct PlayableFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    double rootTime;
    float reservedWeight;
    // The Director's update clock: a 64-bit sample position, and the sample rate it counts in.
    uint64_t updateClock;
    int32_t updateValue;
    int32_t reservedWord;
    // Null while preparing; a script output's user data while processing.
    MonoObject* playerData;
    float effectiveWeight;
    float localWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    int32_t parentPlayState;
    float effectiveSpeed;
    int32_t effectivePlayState;
    int32_t evaluationKind;
    // Non-zero on a worker thread.
    int32_t workerEvaluation;
};

// The initial record of an evaluation.
PlayableFrameInfo MakeFrameInfo(uint64_t frameId, double deltaTime, uint64_t updateClock, int32_t updateValue, int32_t evaluationKind,
    int32_t workerEvaluation);

enum ScriptFrameFlags : uint32_t
{
    kScriptFrameManualEvaluation = 1u << 0,
    kScriptFrameTimeSet = 1u << 1,
    kScriptFrameTimeLooped = 1u << 2,
    kScriptFrameTimeHeld = 1u << 3,
};

// The managed FrameData, handed to scripts by pointer. The trailing word pads it to the size the
// managed struct has where doubles are 8-byte aligned, so the runtime never reads past it.
struct ScriptFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(ScriptFrameInfo) == 48, "the managed FrameData record");
static_assert(offsetof(ScriptFrameInfo, weight) == 16 && offsetof(ScriptFrameInfo, effectiveParentDelay) == 24
        && offsetof(ScriptFrameInfo, flags) == 40,
    "field offsets of the managed FrameData");

// One visited playable. The frame record is shared by the visits of a traversal.
struct PlayableVisit
{
    PlayableFrameInfo* frame;
    Playable* playable;
    Playable* parent;
    // Free for native visitors; 0 in every traversal of the core.
    uintptr_t callerWord0;
    uintptr_t callerWord1;
    double localDeltaTime;
    float inputWeight;
    uint8_t changed;
};

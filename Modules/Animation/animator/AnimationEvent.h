// An animation event: the record a clip stores, its stored and managed forms, the window of one
// played clip and update, and the dispatch of one event to the script components of the animated
// game object (a test may replace the dispatch).
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

class AnimationClip;
class MonoBehaviour;
class Object;

struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName{kMemAnimation};
    EngineString data{kMemAnimation};
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Filled only in the copy handed to scripts; null in every event a clip stores.
    const void* stateSender = nullptr;
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }

    // Calls the event's method on every script component of the sender's game object, enabled or
    // not; nothing when the game object is inactive (false). Main thread only.
    static bool Fire(const AnimationEvent& event, Object* sender, const void* stateSender, const void* stateInfo, const void* clipInfo);
    // One component: false without a managed instance or method; true otherwise, also after the
    // signature error was reported and the method not called.
    static bool Invoke(MonoBehaviour& behaviour, AnimationEvent& event, const void* stateSender, const void* stateInfo, const void* clipInfo,
        MonoMethod* method);
    // The remap kind visits only the object parameter (the other fields hold no references).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// One played clip in one update, as the Animator builds it.
struct ClipEventWindow
{
    AnimationClip* clip = nullptr;
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    const void* stateInfo = nullptr;
    const void* clipInfo = nullptr;
    float speed = 1.0f;
    bool fireAtZeroOnLastLoop = false;
};

// (event, owner component, animation state or null, state information or null, clip information
// or null) -> whether the method ran; callers ignore the result. The call may change the clip.
typedef bool (*AnimationEventFireFunction)(const AnimationEvent& event, Object* owner, const void* state,
    const void* stateInfo, const void* clipInfo);

bool FireAnimationEvent(const AnimationEvent& event, Object* owner, const void* state, const void* stateInfo, const void* clipInfo);
// Null puts back the default, AnimationEvent::Fire.
void SetAnimationEventFireFunctionForTests(AnimationEventFireFunction function);

// The managed AnimationEvent made from the event (its dispatch pointers included); null without
// the managed class. Source 1 with a state sender, 2 with clip information, else 0.
MonoObject* AnimationEventToScripting(const AnimationEvent& event);
// The managed event's time, names, object (its native instance id), numbers and options.
void AnimationEventFromScripting(MonoObject* managed, AnimationEvent& event);

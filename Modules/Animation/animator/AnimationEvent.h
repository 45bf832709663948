// What the clips need of the animator's event dispatch until the Animator files take it over: the
// event record and its stored form, the window of one played clip and update, and the function
// that invokes an event's script method (answers false until the Animator gives it its body).
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

class AnimationClip;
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
// Null puts back the default, which invokes nothing.
void SetAnimationEventFireFunctionForTests(AnimationEventFireFunction function);

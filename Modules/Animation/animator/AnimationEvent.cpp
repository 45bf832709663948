// The event dispatch seam: nothing is invoked until the Animator gives the dispatch its body.
#include "Modules/Animation/animator/AnimationEvent.h"

namespace
{
    bool FireNothing(const AnimationEvent&, Object*, const void*, const void*, const void*)
    {
        return false;
    }

    AnimationEventFireFunction s_FireFunction = FireNothing;
}

bool FireAnimationEvent(const AnimationEvent& event, Object* owner, const void* state, const void* stateInfo, const void* clipInfo)
{
    return s_FireFunction(event, owner, state, stateInfo, clipInfo);
}

void SetAnimationEventFireFunctionForTests(AnimationEventFireFunction function)
{
    s_FireFunction = function != nullptr ? function : FireNothing;
}

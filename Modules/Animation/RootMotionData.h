// The root-motion record the Animator sends to the components of its game object with
// "OnAnimatorMoveBuiltin". A receiver that applies the motion sets didApply; a set flag tells the
// receivers after it that the motion was applied already.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct MessageIdentifier;

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf deltaRotation;
    float gravityWeight;
    bool didApply;
};

// Its data is a pointer to a RootMotionData.
extern MessageIdentifier kAnimatorMoveBuiltin;

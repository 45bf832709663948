// The root-motion record the Animator sends to the components of its game object with
// "OnAnimatorMoveBuiltin": the step's position change and the root's rotation to reach. A receiver
// that applies the motion sets handled; a set flag tells the receivers after it (the 2D and 3D
// rigid bodies, the character controller) that the motion was applied already. One record and one
// message for every module: two registrations of the name would be two messages.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct MessageIdentifier;

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool handled;
};

// Its data is a pointer to a RootMotionData.
extern MessageIdentifier kAnimatorMoveBuiltin;

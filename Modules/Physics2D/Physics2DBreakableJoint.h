// What the step asks of a joint in the manager's breakable list: its limits and reactions. The
// joint components implement it; the step resolves each joint again by instance id after the
// "OnJointBreak2D" scripts ran, since they may have destroyed or unlinked it.
#pragma once

#include "Modules/Physics2D/Physics2DLists.h"

#include <cstdint>

class Component;

class BreakableJoint2D
{
public:
    virtual ~BreakableJoint2D() {}
    virtual Component& GetJointComponent() = 0;
    virtual float GetBreakForce() const = 0;
    virtual float GetBreakTorque() const = 0;
    // Zero without a library joint or for a time step below 0.0001.
    virtual float GetReactionForceMagnitude(float timeStep) const = 0;
    virtual float GetReactionTorque(float timeStep) const = 0;

    // The manager's list link; its owner is this interface.
    Physics2DListLink m_BreakableLink;
};

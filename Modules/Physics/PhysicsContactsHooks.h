// What the joints supply to the contact reporting: the current linear force of a joint component
// when it breaks. Installed by the joints when they exist; without them broken joints report 0.
#pragma once

class Component;

struct JointBreakProvider
{
    float (*currentLinearForce)(Component& joint);
};
void SetJointBreakProvider(const JointBreakProvider& provider);

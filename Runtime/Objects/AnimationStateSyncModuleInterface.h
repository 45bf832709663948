// What other modules (legacy networking) read and write of a legacy Animation component's states,
// as plain records, through the animation module's published interface object.
#pragma once

#include <cstdint>

class Object;

struct AnimationStateRecord
{
    uint8_t enabled;
    float weight;
    float time;
};

class AnimationStateSyncModuleInterface
{
public:
    // The component's states are built first; count never exceeds GetStateCount.
    virtual int GetStateCount(Object& animation) = 0;
    virtual void GetStates(Object& animation, AnimationStateRecord* out, int count) = 0;
    virtual void SetStates(Object& animation, const AnimationStateRecord* records, int count) = 0;

protected:
    ~AnimationStateSyncModuleInterface() = default;
};

// The sender of state-machine-behaviour messages that a state machine step is given: its owner's
// validity (false once the owner's controller state is gone, which ends the step at once), whether
// behaviours are attached, the owner playable's query that holds sub-state-machine messages back,
// and the delivery itself, which the animator implements through the scripting runtime.
#pragma once

#include <cstdint>

class StateMachineMessageDispatcher
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    // True: no StateMachineEnter or StateMachineExit message is sent.
    virtual bool SuppressesStateMachineMessages() const = 0;
    // Sends the message to every behaviour attached to the state machine of that full path id;
    // true when one received it. The one path for sub-state-machine messages: an id without a
    // script method is reported there, once per enabled behaviour.
    virtual bool DeliverStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) = 0;

protected:
    ~StateMachineMessageDispatcher() = default;
};

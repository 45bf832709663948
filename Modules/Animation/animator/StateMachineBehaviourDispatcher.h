// Delivery of state machine behaviour messages: each report of the state machine step or of the
// animator (a state entered, updated, exited, moved, had its IK pass; a sub-state machine entered
// or exited) becomes a call of the matching script method on every enabled behaviour attached to
// that state or state machine, found through the controller's behaviour ranges.
#pragma once

#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;
class Playable;
struct StateMachineBehaviourVectorDescription;

// What a controller playable tells its dispatcher: whether a controller is attached, whether it
// has behaviours, their instance ids by behaviour number and the controller's ranges.
class StateMachineBehaviourPlayer
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    virtual const dynamic_array<int32_t>* GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;

protected:
    ~StateMachineBehaviourPlayer() = default;
};

struct BehaviourRange
{
    uint32_t first = 0;
    uint32_t count = 0;
};
// The run of behaviour indices stored for a state (or state machine) hash on a layer; an empty
// run when the sorted table has no such key.
BehaviourRange FindBehaviourRange(uint32_t keyHash, int32_t layerIndex, const StateMachineBehaviourVectorDescription& table);

// State messages take (Animator, AnimatorStateInfo, int) with an optional controller playable,
// state-machine messages (Animator, int) with the same option: 3 or 4, and 2 or 3 parameters.
inline bool IsAcceptedBehaviourParameterCount(bool stateMessage, int32_t count)
{
    return stateMessage ? (count == 3 || count == 4) : (count == 2 || count == 3);
}

class StateMachineBehaviourDispatcher final : public StateMachineMessageDispatcher
{
public:
    // The nine words of a state's description as scripts receive it.
    struct StateInfo
    {
        uint32_t words[9];
    };

    explicit StateMachineBehaviourDispatcher(StateMachineBehaviourPlayer* source) : m_Source(source) {}

    // The Animator that plays the controller (its managed wrapper goes first in every call) and
    // the playable whose handle scripts may ask for.
    void Bind(Object* owner, Playable* controllerPlayable)
    {
        m_Owner = owner;
        m_ControllerPlayable = controllerPlayable;
    }
    Object* GetOwner() const { return m_Owner; }

    bool IsValid() const override;
    bool HasBehaviours() const override;
    bool SuppressesStateMachineMessages() const override { return false; }
    bool DeliverStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) override;

    // Key {the state's full path hash (its third word), layer}.
    bool SendStateMessage(const StateInfo& state, int32_t layerIndex, uint32_t message);
    bool SendStateMachineMessage(uint32_t pathHash, int32_t layerIndex, uint32_t message);

private:
    struct Arguments
    {
        const StateInfo* state;
        uint32_t pathHash;
        int32_t layerIndex;
    };
    bool Dispatch(uint32_t keyHash, int32_t layerIndex, const Arguments& arguments, uint32_t message, bool stateMessage);

    Object* m_Owner = nullptr;
    Playable* m_ControllerPlayable = nullptr;
    StateMachineBehaviourPlayer* m_Source;
};

// The script method of a message id; null for an unknown id.
const char* GetStateMachineBehaviourMethodName(uint32_t message);

// A controller constant assembled at run time from separately built parts (the single-clip
// controller), its layers, the field renames its stored form honours, and the three records every
// running instance of a controller owns: its input (speed, go-to-state requests), its memory (state
// machine memories, layer weights, parameter values, flags) and its workspace (each state machine's
// workspace and output, trigger resets, motion-set timing weights).
#pragma once

#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;
struct ControllerConstant;
struct GotoStateInfo;
struct LayerConstant;
struct StateMachineConstant;
struct StateMachineMemory;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct ValueArray;
struct ValueArrayConstant;

struct ControllerInput
{
    float m_Speed = 1.0f;
    uint32_t m_Reserved[2] = {0, 0};
    // One request per layer; null without layers.
    GotoStateInfo* m_GotoStateInfos = nullptr;
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    StateMachineMemory* GetStateMachineMemory(uint32_t index) const;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    // One byte per entry of the parameters' bool group (bools and triggers).
    bool* m_TriggerResets = nullptr;
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    uint32_t m_TriggerResetCount = 0;
    uint32_t m_MotionSetTimingWeightCount = 0;
};

// The constant refers to the given records (null entries stay null); it owns only its two
// pointer arrays.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
    ValueArrayConstant* values, ValueArray* defaultValues, AnimationAllocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator);
// No body or skeleton mask, binding 0, blending mode 0, default weight 1, IK pass.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, AnimationAllocator& allocator);
// Stored data naming "m_HumanLayerCount" and "m_HumanLayerArray" reads into the layer fields.
void RegisterControllerConstantRenames();

ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator);
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator);

// The largest node count of the trees of every state and motion set of the state machine.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine);

// Test and fuzz helpers: a controller constant with every record kind (layers with and without a
// skeleton mask, state machines with exit-time and conditional transitions, any-state transitions,
// an entry selector, blend trees of every kind, parameters of every type with default values).
#pragma once

#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"

namespace ControllerConstantTestData
{
    using namespace StateMachineTest;

    // Two layers (one with a skeleton mask), two state machines with transitions, conditions,
    // selectors and any-state transitions, blend trees of every kind, and parameters of every type.
    inline ControllerConstant* MakeController(AnimationAllocator& allocator)
    {
        MachinePlan first;
        TransitionPlan exitTime{1};
        exitTime.hasExitTime = true;
        exitTime.exitTime = 0.6f;
        exitTime.duration = 0.3f;
        exitTime.interruption = kInterruptionSourceDestinationThenSource;
        TransitionPlan conditional{kSelectorStateBase, {{kConditionModeGreater, 2, 0.5f}, {kConditionModeIf, 3}}};
        conditional.fixed = true;
        first.states = {StatePlan{10, 0, {exitTime, conditional}}, StatePlan{11, 1}, StatePlan{12}};
        first.anyState = {TransitionPlan{2, {{kConditionModeEquals, 4, 3.0f}}}};
        first.selectors = {SelectorPlan{500, true, {{2, {{kConditionModeIfNot, 3}}}, {1}}}};
        first.motionSets = 2;
        MachinePlan second;
        second.states = {StatePlan{20, 2}};
        StateMachineConstant* machines[2] = {BuildStateMachine(first, allocator), BuildStateMachine(second, allocator)};

        // State 1 of the first machine gets a tree of every kind in its second motion set.
        const uint32_t rootChildren[] = {1, 2, 3};
        const float thresholds[] = {0.0f, 0.5f, 1.0f};
        const uint32_t gradientChildren[] = {4, 5, 6};
        const Vector2f positions[] = {{0, 0}, {1, 0}, {0, 1}};
        const uint32_t directChildren[] = {7, 8};
        const uint32_t directIDs[] = {2, kBlendTreeNoParameter};
        BlendTreeNodeConstant* nodes[] = {CreateBlend1dNode(2, 3, rootChildren, thresholds, allocator),
            CreateBlend2dNode(2, 2, kBlendTreePolarGradientBand2D, 3, gradientChildren, positions, allocator),
            CreateBlend2dNode(2, 2, kBlendTreeCartesianGradientBand2D, 0, nullptr, nullptr, allocator), CreateDirectNode(2, directChildren, directIDs, true, allocator),
            CreateLeafNode(0, 1.0f, true, 0.25f, allocator), CreateLeafNode(1, 0.5f, false, 0.0f, allocator), CreateLeafNode(2, 2.0f, false, 0.5f, allocator),
            CreateLeafNode(0, 1.0f, false, 0.0f, allocator), CreateLeafNode(1, 1.0f, false, 0.0f, allocator)};
        StateConstant* state = machines[0]->m_StateConstantArray[1].Get();
        state->m_BlendTreeConstantArray[1].Set(CreateBlendTreeConstant(nodes, 9, allocator));
        state->m_SpeedParamID = 2;
        state->m_CycleOffset = 0.125f;
        state->m_Mirror = true;

        LayerConstant* layers[2] = {CreateLayerConstant(0, 1, allocator), CreateLayerConstant(1, 0, allocator)};
        layers[0]->m_DefaultWeight = 0.75f;
        layers[0]->m_BodyMask.word1 = 0x12345678u;
        layers[1]->m_LayerBlendingMode = 1;
        SkeletonMask* mask = New<SkeletonMask>(allocator);
        SkeletonMaskElement* elements = static_cast<SkeletonMaskElement*>(allocator.Allocate(sizeof(SkeletonMaskElement) * 2, 4));
        elements[0] = SkeletonMaskElement{7, 1.0f};
        elements[1] = SkeletonMaskElement{9, 0.5f};
        mask->m_Data.Set(elements);
        mask->m_Count = 2;
        layers[1]->m_SkeletonMask.Set(mask);

        const uint32_t types[] = {kValueTypeTrigger, kValueTypeFloat, kValueTypeBool, kValueTypeInt, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat};
        ValueArrayConstant* values = CreateValueArrayConstant(types, 8, allocator);
        for (uint32_t i = 0; i < 8; ++i)
            values->m_ValueArray[i].m_ID = i + 1;
        ValueArray* defaults = AllocateValueArray(*values, allocator);
        defaults->m_FloatValues[1] = 3.5f;
        defaults->m_IntValues[0] = -4;
        defaults->m_BoolValues[1] = true;
        defaults->m_PositionValues[0] = float4{1, 2, 3, 0};
        defaults->m_QuaternionValues[0] = float4{0, 0.6f, 0, 0.8f};
        defaults->m_ScaleValues[0] = float4{2, 3, 4, 1}; // as a created value array holds it, and a read one
        return CreateControllerConstant(2, layers, 2, machines, values, defaults, allocator);
    }
}

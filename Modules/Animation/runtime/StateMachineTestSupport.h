// Test, fuzz and benchmark helpers for the state machine step: a builder of small state machine
// constants from plain descriptions (states with one clip each, transitions with conditions,
// any-state transitions, entry and exit selectors), parameters and clips of known lengths, a
// recording fake of the playables the step drives, a dispatcher fake that can turn invalid, and
// a rig that owns the records of one state machine and steps it.
#pragma once

#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"
#include "Modules/Animation/animator/StateMachineSupport.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/StateMachinePlayables.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/BlendTree.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachine.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace StateMachineTest
{
    // Builds a value-initialized record in allocator memory. The allocator owns the memory and New
    // registers no destructor, so callers just keep the raw pointer.
    template<class T>
    T* New(AnimationAllocator& allocator)
    {
        // The alignment is raised to at least 4: a record made only of bools, with alignment 1, is
        // still placed on a 4-byte boundary.
        return new (allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T();
    }

    // An array of offset pointers to the records, in the allocator.
    template<class T>
    void Link(OffsetPtr<OffsetPtr<T>>& array, uint32_t& count, const std::vector<T*>& records, AnimationAllocator& allocator)
    {
        // The count is written even for an empty list. The array pointer then stays as the
        // record's constructor left it, so readers have to go by the count.
        count = uint32_t(records.size());
        if (records.empty())
            return;
        OffsetPtr<T>* entries = static_cast<OffsetPtr<T>*>(allocator.Allocate(sizeof(OffsetPtr<T>) * records.size(), 4));
        for (size_t i = 0; i < records.size(); ++i)
        {
            // The allocator hands out raw memory, so each offset pointer is constructed in its
            // final place before Set stores its target.
            new (&entries[i]) OffsetPtr<T>();
            entries[i].Set(records[i]);
        }
        array.Set(entries);
    }

    // Mode and parameter have no default, so a plan has to name both. They are copied unchecked
    // into the condition constant.
    struct ConditionPlan
    {
        uint32_t mode;
        uint32_t parameter;
        float threshold = 0.0f;
    };

    // A plan with only a destination gives a transition with no conditions, no exit time and zero
    // duration. The exitTime of 0.9 reaches the constant even when hasExitTime is false.
    struct TransitionPlan
    {
        uint32_t destination;
        std::vector<ConditionPlan> conditions = {};
        float duration = 0.0f;
        float offset = 0.0f;
        float exitTime = 0.9f;
        bool hasExitTime = false;
        bool fixed = false;
        int32_t interruption = kInterruptionSourceNone;
        bool ordered = false;
        bool toSelf = false;
    };

    // A plan gives one id and BuildState derives the three ids of the constant from it. Ids that
    // differ by 1000 or 2000 would make one state's derived id equal to another state's id.
    struct StatePlan
    {
        uint32_t id;
        // The clip of the state's one-leaf tree, in every motion set; -1 for no tree.
        int32_t clip = -1;
        std::vector<TransitionPlan> transitions = {};
        float speed = 1.0f;
        bool writeDefaults = true;
        bool ikOnFeet = false;
        uint32_t speedParameter = 0;
        uint32_t timeParameter = 0;
        bool loop = true;
    };

    struct SelectorTransitionPlan
    {
        uint32_t destination;
        std::vector<ConditionPlan> conditions = {};
    };

    // The fullPathID is used exactly as given, unlike a state's, which gets 2000 added. A test
    // comparing message ids has to allow for that.
    struct SelectorPlan
    {
        uint32_t fullPathID;
        bool entry;
        std::vector<SelectorTransitionPlan> transitions = {};
    };

    // The motion set count applies to the whole machine: each state gets one tree index per motion
    // set, and the Rig makes one mixer for each.
    struct MachinePlan
    {
        std::vector<StatePlan> states;
        std::vector<TransitionPlan> anyState;
        std::vector<SelectorPlan> selectors;
        uint32_t defaultState = 0;
        uint32_t motionSets = 1;
    };

    // Returns the records in plan order. The vector only carries the pointers until Link copies
    // them into an offset pointer array; the records themselves stay in the allocator.
    inline std::vector<ConditionConstant*> BuildConditions(const std::vector<ConditionPlan>& plans, AnimationAllocator& allocator)
    {
        std::vector<ConditionConstant*> conditions;
        for (const ConditionPlan& plan : plans)
        {
            ConditionConstant* condition = New<ConditionConstant>(allocator);
            condition->m_ConditionMode = plan.mode;
            condition->m_EventID = plan.parameter;
            condition->m_EventThreshold = plan.threshold;
            conditions.push_back(condition);
        }
        return conditions;
    }

    // Fields that the plan does not cover keep the values that New gave them, so a new plan field
    // has no effect until it is copied here.
    inline TransitionConstant* BuildTransition(const TransitionPlan& plan, AnimationAllocator& allocator)
    {
        TransitionConstant* transition = New<TransitionConstant>(allocator);
        Link(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, BuildConditions(plan.conditions, allocator), allocator);
        transition->m_DestinationState = plan.destination;
        transition->m_TransitionDuration = plan.duration;
        transition->m_TransitionOffset = plan.offset;
        transition->m_ExitTime = plan.exitTime;
        transition->m_HasExitTime = plan.hasExitTime;
        transition->m_HasFixedDuration = plan.fixed;
        transition->m_InterruptionSource = plan.interruption;
        transition->m_OrderedInterruption = plan.ordered;
        transition->m_CanTransitionToSelf = plan.toSelf;
        return transition;
    }

    // Order is kept, so transition i of the plan is transition i of the constant, and a test can
    // compare a transition index with its plan.
    inline std::vector<TransitionConstant*> BuildTransitions(const std::vector<TransitionPlan>& plans, AnimationAllocator& allocator)
    {
        std::vector<TransitionConstant*> transitions;
        for (const TransitionPlan& plan : plans)
            transitions.push_back(BuildTransition(plan, allocator));
        return transitions;
    }

    // With zero motion sets the state gets neither an index array nor trees, and both counts keep
    // their initial values.
    inline StateConstant* BuildState(const StatePlan& plan, uint32_t motionSets, AnimationAllocator& allocator)
    {
        StateConstant* state = New<StateConstant>(allocator);
        Link(state->m_TransitionConstantArray, state->m_TransitionConstantCount, BuildTransitions(plan.transitions, allocator), allocator);
        if (motionSets != 0)
        {
            int32_t* indices = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * motionSets, 4));
            std::vector<BlendTreeConstant*> trees;
            for (uint32_t m = 0; m < motionSets; ++m)
            {
                // Each motion set gets a tree of its own, so tree index and motion set agree. With
                // clip 3 and two motion sets the indices are 0 and 1, and both trees hold clip 3.
                // With clip -1 both indices are -1 and no tree is built.
                indices[m] = plan.clip < 0 ? -1 : int32_t(m);
                if (plan.clip >= 0)
                    trees.push_back(CreateSingleClipBlendTree(uint32_t(plan.clip), allocator));
            }
            state->m_BlendTreeConstantIndexArray.Set(indices);
            state->m_BlendTreeConstantIndexCount = motionSets;
            // For a state without a clip this writes a tree count of 0, while the index count
            // above still equals the number of motion sets.
            Link(state->m_BlendTreeConstantArray, state->m_BlendTreeConstantCount, trees, allocator);
        }
        state->m_NameID = plan.id;
        // The offsets keep the three ids distinct, so a mix-up between them shows in a test: id 7
        // gives name 7, path 1007 and full path 2007.
        state->m_PathID = plan.id + 1000;
        state->m_FullPathID = plan.id + 2000;
        state->m_Speed = plan.speed;
        state->m_WriteDefaultValues = plan.writeDefaults;
        state->m_IKOnFeet = plan.ikOnFeet;
        state->m_SpeedParamID = plan.speedParameter;
        state->m_TimeParamID = plan.timeParameter;
        state->m_Loop = plan.loop;
        return state;
    }

    // Builds from the leaves up: the conditions, transitions and trees of a record exist before
    // Link stores pointers to them. Plan order is kept for states, any-state transitions and
    // selectors.
    inline StateMachineConstant* BuildStateMachine(const MachinePlan& plan, AnimationAllocator& allocator)
    {
        StateMachineConstant* machine = New<StateMachineConstant>(allocator);
        std::vector<StateConstant*> states;
        for (const StatePlan& state : plan.states)
            states.push_back(BuildState(state, plan.motionSets, allocator));
        Link(machine->m_StateConstantArray, machine->m_StateConstantCount, states, allocator);
        Link(machine->m_AnyStateTransitionConstantArray, machine->m_AnyStateTransitionConstantCount, BuildTransitions(plan.anyState, allocator), allocator);
        std::vector<SelectorStateConstant*> selectors;
        for (const SelectorPlan& selectorPlan : plan.selectors)
        {
            SelectorStateConstant* selector = New<SelectorStateConstant>(allocator);
            std::vector<SelectorTransitionConstant*> transitions;
            for (const SelectorTransitionPlan& transitionPlan : selectorPlan.transitions)
            {
                SelectorTransitionConstant* transition = New<SelectorTransitionConstant>(allocator);
                transition->m_Destination = transitionPlan.destination;
                // Selector transitions share the condition builder with state transitions, but
                // take only a destination and conditions: they have no timing to set.
                Link(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, BuildConditions(transitionPlan.conditions, allocator), allocator);
                transitions.push_back(transition);
            }
            Link(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount, transitions, allocator);
            selector->m_FullPathID = selectorPlan.fullPathID;
            selector->m_IsEntry = selectorPlan.entry;
            selectors.push_back(selector);
        }
        Link(machine->m_SelectorStateConstantArray, machine->m_SelectorStateConstantCount, selectors, allocator);
        machine->m_DefaultState = plan.defaultState;
        machine->m_MotionSetCount = plan.motionSets;
        return machine;
    }

    struct ParameterPlan
    {
        uint32_t id;
        uint32_t type;
    };

    // The parameter layout with the ids given, in the allocator.
    inline ValueArrayConstant* BuildParameters(const std::vector<ParameterPlan>& plans, AnimationAllocator& allocator)
    {
        std::vector<uint32_t> types;
        for (const ParameterPlan& plan : plans)
            types.push_back(plan.type);
        // The layout is created from the types alone, so the ids are filled in afterwards, entry
        // by entry in plan order.
        ValueArrayConstant* constant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        for (size_t i = 0; i < plans.size(); ++i)
            constant->m_ValueArray[uint32_t(i)].m_ID = plans[i].id;
        return constant;
    }

    // A clip whose compiled constant runs from 0 to the length given.
    inline std::unique_ptr<AnimationClip> MakeClip(float length)
    {
        std::unique_ptr<AnimationClip> clip(new AnimationClip(kMemAnimation));
        // The curves and the constant go into the clip's own blob allocator, so they live as long
        // as the clip that the returned pointer owns.
        BlobAllocator& blob = clip->GetBlobAllocator();
        Clip* curves = CreateClip(blob);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(curves, blob);
        constant->m_StopTime = length;
        clip->SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        return clip;
    }

    // One log is shared by the playables and mixers of a Rig, so the order of entries also shows
    // the order of calls between different objects.
    struct CallLog
    {
        std::vector<std::string> calls;
        void Add(const std::string& call) { calls.push_back(call); }
        size_t Count(const std::string& call) const
        {
            size_t count = 0;
            // Entries have to match in full: counting "SetActive A0" does not include "SetActive
            // clipA0".
            for (const std::string& entry : calls)
                count += entry == call ? 1 : 0;
            return count;
        }
    };

    // One class plays several roles: state mixer, clip playable, empty input and interruption
    // cache. The clipPlayable flag decides whether it has a clip and state fields; without it
    // GetClip and GetClipPlayableFields answer null and SetClip does nothing.
    class FakePlayable final : public StateMachinePlayable
    {
    public:
        // The input does not own its playable; in a Rig, m_Playables does.
        struct Input
        {
            StateMachinePlayable* playable = nullptr;
            float weight = 0.0f;
        };

        FakePlayable(std::string name, CallLog* log, bool clipPlayable = false) : m_Name(std::move(name)), m_Log(log), m_IsClipPlayable(clipPlayable) {}

        void SetActive(bool active) override
        {
            m_Active = active;
            // Each call is logged, also one that leaves the active state unchanged, so a test can
            // detect repeated calls. A playable without a log just keeps the flag.
            if (m_Log != nullptr)
                m_Log->Add("SetActive " + m_Name);
        }
        AnimationClip* GetClip() const override { return m_IsClipPlayable ? m_Clip : nullptr; }
        void SetClip(AnimationClip* clip) override
        {
            // Setting the clip already bound is ignored, so m_Rebinds counts real changes. Setting
            // clip X, X again and then null counts 2: the bind and the unbind.
            if (!m_IsClipPlayable || clip == m_Clip)
                return;
            m_Clip = clip;
            ++m_Rebinds;
        }
        ClipPlayableStateFields* GetClipPlayableFields() override { return m_IsClipPlayable ? &m_Fields : nullptr; }
        void SetLocalTime(double seconds) override { m_LocalTime = seconds; }

        std::string m_Name;
        CallLog* m_Log;
        bool m_IsClipPlayable;
        std::vector<Input> m_Inputs;
        bool m_Active = false;
        AnimationClip* m_Clip = nullptr;
        int m_Rebinds = 0;
        ClipPlayableStateFields m_Fields;
        double m_LocalTime = 0.0;
        // Written by the motion set mixer rather than by this class: set when an interruption
        // begins and cleared when the interrupted transition finishes.
        bool m_FootIK = false;

    protected:
        int32_t DoGetInputCount() const override { return int32_t(m_Inputs.size()); }
        // The index goes straight into the vector, so it has to lie between 0 and the input count
        // minus 1.
        StateMachinePlayable* DoGetInput(int32_t index) const override { return m_Inputs[size_t(index)].playable; }
        float DoGetInputWeight(int32_t index) const override { return m_Inputs[size_t(index)].weight; }
        void DoSetInputWeight(int32_t index, float weight) override { m_Inputs[size_t(index)].weight = weight; }
    };

    // The three ports of a motion set, moved as the controller's transition mixer moves them.
    class FakeMotionSetMixer final : public StateMachineMotionSetMixer
    {
    public:
        // Ports start as current, next and interruption, with weight 0. The log may not be null
        // here, unlike a FakePlayable's, because the calls below use it without a test.
        FakeMotionSetMixer(FakePlayable* current, FakePlayable* next, FakePlayable* interruption, CallLog* log) : m_Log(log)
        {
            m_Ports[0] = Port{current, 0.0f};
            m_Ports[1] = Port{next, 0.0f};
            m_Ports[2] = Port{interruption, 0.0f};
        }

        void SetActive(bool) override {}
        // The current side is read from port 0 and the next side from port 1. A change of roles
        // therefore moves playables between ports, and a pointer fetched before such a move may
        // stand for another side afterwards.
        StateMachinePlayable* GetStateMixer(bool current) const override { return m_Ports[current ? 0 : 1].playable; }
        StateMachinePlayable* GetInterruptionInput() const override { return m_Ports[m_InterruptionPort].playable; }
        // Puts the interruption playable in the current side's place and parks the current mixer.
        // Ports A0, B0, cache0 become cache0, B0, A0, and m_InterruptionPort goes from 2 to 0. The
        // next side stays at port 1.
        void BeginInterruption(bool ikOnFeet, bool currentEmpty) override
        {
            m_Log->Add("BeginInterruption");
            m_CurrentEmpty = currentEmpty;
            FakePlayable* interruption = m_Ports[m_InterruptionPort].playable;
            interruption->m_FootIK = ikOnFeet;
            FakePlayable* current = m_Ports[0].playable;
            // Only the playable is replaced, so port 0 keeps its weight. The parked mixer below
            // starts at weight 0.
            m_Ports[0].playable = interruption;
            m_Ports[2] = Port{current, 0.0f};
            m_InterruptionPort = 0;
        }
        // Makes the next side the current one. m_InterruptionPort tells which of two port layouts
        // is in place: 2 for a plain transition, 0 for an interrupted one.
        void FinishTransition() override
        {
            m_Log->Add("FinishTransition");
            // Plain transition: ports 0 and 1 trade places, so A0, B0, cache0 become B0, A0,
            // cache0 and the interruption port stays untouched.
            if (m_InterruptionPort != 0)
            {
                FakePlayable* former = m_Ports[0].playable;
                m_Ports[0].playable = m_Ports[1].playable;
                m_Ports[1].playable = former;
                // Resets the former current mixer for reuse as the next side, leaving out its last
                // input, which in a Rig is the empty one. Writing i + 1 < size instead of i < size
                // - 1 keeps a mixer without inputs from wrapping the unsigned size.
                for (size_t i = 0; i + 1 < former->m_Inputs.size(); ++i)
                {
                    former->m_Inputs[i].weight = 0.0f;
                    if (StateMachinePlayable* input = former->m_Inputs[i].playable)
                        input->SetClip(nullptr);
                }
            }
            else
            {
                // Interrupted transition: the ports rotate, so cache0, B0, A0 become B0, A0,
                // cache0. The parked mixer becomes the next side and the cache returns to port 2,
                // ready for another interruption.
                FakePlayable* interruption = m_Ports[0].playable;
                m_Ports[0].playable = m_Ports[1].playable;
                m_Ports[1].playable = m_Ports[2].playable;
                m_Ports[2].playable = interruption;
                interruption->m_FootIK = false;
                m_InterruptionPort = 2;
            }
            // In both cases ports 1 and 2 end at weight 0. Port 0 keeps its weight, which is left
            // to the caller to set.
            m_Ports[1].weight = 0.0f;
            m_Ports[2].weight = 0.0f;
        }
        // Reports what the latest BeginInterruption was told, and false before the first one.
        bool IsCurrentEmpty() const override { return m_CurrentEmpty; }

        float PortWeight(int port) const { return m_Ports[port].weight; }
        FakePlayable* PortPlayable(int port) const { return m_Ports[port].playable; }
        int InterruptionPort() const { return m_InterruptionPort; }

    protected:
        int32_t DoGetInputCount() const override { return 3; }
        StateMachinePlayable* DoGetInput(int32_t index) const override { return m_Ports[index].playable; }
        float DoGetInputWeight(int32_t index) const override { return m_Ports[index].weight; }
        void DoSetInputWeight(int32_t index, float weight) override { m_Ports[index].weight = weight; }

    private:
        struct Port
        {
            FakePlayable* playable = nullptr;
            float weight = 0.0f;
        };
        Port m_Ports[3];
        // Holds 2 while the interruption playable is parked and 0 while it stands in for the
        // current side.
        int m_InterruptionPort = 2;
        bool m_CurrentEmpty = false;
        CallLog* m_Log;
    };

    class FakeDispatcher final : public StateMachineMessageDispatcher
    {
    public:
        struct Message
        {
            uint32_t fullPathID;
            int32_t layer;
            uint32_t message;
        };

        bool IsValid() const override
        {
            // The count grows with each query and is not reset between steps. With
            // m_InvalidFromQuery at 3, queries 1 and 2 answer true and the third and later ones
            // false, which lets a test end a step at a chosen message.
            ++m_ValidityQueries;
            return m_InvalidFromQuery <= 0 || m_ValidityQueries < m_InvalidFromQuery;
        }
        bool HasBehaviours() const override { return m_HasBehaviours; }
        bool SuppressesStateMachineMessages() const override { return m_Suppress; }
        bool DeliverStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) override
        {
            // Messages are recorded in order of delivery, whatever IsValid last answered, so a
            // test can see whether anything was sent after the dispatcher turned invalid.
            m_Messages.push_back(Message{fullPathID, layerIndex, message});
            return true;
        }

        // IsValid answers false from this query on (counting from 1); 0: always valid.
        int m_InvalidFromQuery = 0;
        // Mutable because IsValid is const yet has to count its calls.
        mutable int m_ValidityQueries = 0;
        bool m_HasBehaviours = true;
        bool m_Suppress = false;
        std::vector<Message> m_Messages;
    };

    // The records of one state machine with its playables: clip inputs for one leaf per state
    // mixer and the empty input, per motion set.
    class Rig
    {
    public:
        // The constants live in a block allocator of their own, as a controller asset's do; the
        // records come from the allocator given.
        Rig(const MachinePlan& plan, const std::vector<ParameterPlan>& parameters, const std::vector<float>& clipLengths, AnimationAllocator& allocator)
            : m_Allocator(allocator), m_Constants(kMemAnimation)
        {
            // The constants come first because the values, memory, workspace and output below are
            // all created from them.
            m_Machine = BuildStateMachine(plan, m_Constants);
            m_Parameters = BuildParameters(parameters, m_Constants);
            m_Values = AllocateValueArray(*m_Parameters, allocator);
            for (float length : clipLengths)
                m_Clips.push_back(MakeClip(length));
            m_Set = CreateAnimationSet(uint32_t(m_Clips.size()), allocator);
            // Slot i of the set holds the clip made from clipLengths[i]. The set only gets raw
            // pointers, so m_Clips has to keep the clips alive.
            for (size_t i = 0; i < m_Clips.size(); ++i)
                m_Set->m_ClipArray[i].m_Clip = m_Clips[i].get();
            m_Memory = CreateStateMachineMemory(*m_Machine, allocator);
            // The workspace and the output are given the same node count, that of the machine's
            // largest tree, so any of its states fits.
            const uint32_t nodes = GetLargestBlendTreeNodeCount(*m_Machine);
            m_Workspace = CreateStateMachineWorkspace(*m_Machine, nodes, allocator);
            m_Output = CreateStateMachineOutput(*m_Machine, nodes, allocator);
            m_Workspace->m_ValuesConstant = m_Parameters;
            // The spare element keeps data() from being null when there are no bools. With 3 bools
            // there are 4 bytes, but the step is told of 3. Bytes are used because vector<bool>
            // packs its flags and has no bool array to point to.
            m_TriggerResets.assign(m_Values->m_BoolCount + 1, 0);
            m_Workspace->m_TriggerResets = reinterpret_cast<bool*>(m_TriggerResets.data());
            m_Workspace->m_TriggerResetCount = m_Values->m_BoolCount;
            for (uint32_t m = 0; m < plan.motionSets; ++m)
            {
                FakePlayable* mixers[2];
                for (int side = 0; side < 2; ++side)
                {
                    // Each motion set adds seven playables, for set 0 in this order: A0, clipA0,
                    // emptyA0, B0, clipB0, emptyB0, cache0. They are held by unique_ptr, so the
                    // raw pointers kept in mixers stay valid when m_Playables grows.
                    m_Playables.emplace_back(new FakePlayable(std::string(side == 0 ? "A" : "B") + std::to_string(m), &m_Log));
                    mixers[side] = m_Playables.back().get();
                    m_Playables.emplace_back(new FakePlayable("clip" + std::string(side == 0 ? "A" : "B") + std::to_string(m), &m_Log, true));
                    mixers[side]->m_Inputs.push_back(FakePlayable::Input{m_Playables.back().get(), 0.0f});
                    m_Playables.emplace_back(new FakePlayable("empty" + std::string(side == 0 ? "A" : "B") + std::to_string(m), &m_Log));
                    // The empty input has to come last, because FinishTransition leaves a mixer's
                    // last input alone when it resets the others.
                    mixers[side]->m_Inputs.push_back(FakePlayable::Input{m_Playables.back().get(), 0.0f});
                }
                m_Playables.emplace_back(new FakePlayable("cache" + std::to_string(m), &m_Log));
                m_Mixers.emplace_back(new FakeMotionSetMixer(mixers[0], mixers[1], m_Playables.back().get(), &m_Log));
                m_MixerPointers.push_back(m_Mixers.back().get());
            }
            // Taken only after the loop, since the vector may move its buffer while it grows.
            m_Output->m_Mixers = m_MixerPointers.data();
            m_Output->m_MixerCount = uint32_t(m_MixerPointers.size());
            // Each motion set counts fully toward a state's duration by default; the extra element
            // keeps the array from being empty.
            m_TimingWeights.assign(plan.motionSets + 1, 1.0f);
            m_Input.m_AnimationSet = m_Set;
            m_Input.m_Values = m_Values;
            m_Input.m_MotionSetTimingWeights = m_TimingWeights.data();
            m_Input.m_GotoState = &m_Request;
            m_Input.m_Dispatcher = &m_Dispatcher;
            m_Input.m_FirstEval = 1;
        }

        // The body runs before the members are destroyed, so the mixers and constants still exist
        // while the records are released. The allocator is held by reference and has to outlive
        // the Rig.
        ~Rig()
        {
            DestroyStateMachineOutput(m_Output, m_Allocator);
            DestroyStateMachineWorkspace(m_Workspace, m_Allocator);
            DestroyStateMachineMemory(m_Memory, m_Allocator);
        }
        // The input, output and playables point to members of this Rig, so a copy would still
        // refer to the original's members.
        Rig(const Rig&) = delete;
        Rig& operator=(const Rig&) = delete;

        void Step(float deltaTime)
        {
            m_Input.m_DeltaTime = deltaTime;
            EvaluateStateMachine(*m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
            // Only the first Step runs with the flag set. Step itself leaves the log, the recorded
            // messages and the trigger flags alone, so a test clears them where it needs a fresh
            // start.
            m_Input.m_FirstEval = 0;
        }

        // Looks up the id's entry in the layout, then that entry's index within its type's value
        // group. For a float, a bool and a float, the last is entry 2 but float 1. The id has to
        // be one given to the constructor.
        uint32_t ParameterIndex(uint32_t id) const
        {
            const int32_t entry = ValueArrayConstant::FindValueIndex(m_Parameters, id);
            return m_Parameters->m_ValueArray[uint32_t(entry)].m_Index;
        }
        // The setter has to match the parameter's type, as the index counts only within that
        // type's group.
        void SetFloat(uint32_t id, float value) { m_Values->m_FloatValues[ParameterIndex(id)] = value; }
        void SetInt(uint32_t id, int32_t value) { m_Values->m_IntValues[ParameterIndex(id)] = value; }
        void SetBool(uint32_t id, bool value) { m_Values->m_BoolValues[ParameterIndex(id)] = value; }
        // The flags are indexed like the bool group, so this suits only parameters held there.
        bool TriggerReset(uint32_t id) const { return m_TriggerResets[ParameterIndex(id)] != 0; }
        void ClearTriggerResets() { std::fill(m_TriggerResets.begin(), m_TriggerResets.end(), uint8_t(0)); }
        FakeMotionSetMixer& Mixer(uint32_t motionSet = 0) { return *m_Mixers[motionSet]; }

        AnimationAllocator& m_Allocator;
        BlobAllocator m_Constants;
        StateMachineConstant* m_Machine = nullptr;
        ValueArrayConstant* m_Parameters = nullptr;
        ValueArray* m_Values = nullptr;
        std::vector<std::unique_ptr<AnimationClip>> m_Clips;
        AnimationSet* m_Set = nullptr;
        StateMachineMemory* m_Memory = nullptr;
        StateMachineWorkspace* m_Workspace = nullptr;
        StateMachineOutput* m_Output = nullptr;
        std::vector<uint8_t> m_TriggerResets;
        std::vector<float> m_TimingWeights;
        // A test fills this in to ask for a state; the step reaches it through m_GotoState.
        GotoStateInfo m_Request;
        StateMachineInput m_Input;
        FakeDispatcher m_Dispatcher;
        CallLog m_Log;
        std::vector<std::unique_ptr<FakePlayable>> m_Playables;
        std::vector<std::unique_ptr<FakeMotionSetMixer>> m_Mixers;
        // Runs parallel to m_Mixers without owning anything. The output points to this buffer, so
        // it may not grow after construction.
        std::vector<StateMachineMotionSetMixer*> m_MixerPointers;
    };
}

// What the Animator tests share: a real compiled controller (two states, Idle and Run, each
// playing a clip that moves the child "Child" along x; a parameter of every type), Animators on
// fresh hierarchies, a recorder of the frame driver's steps and a frame over several Animators.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorUpdate.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationPlayableOutput.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>


namespace AnimatorTestSupport
{
    using namespace StateMachineTest;
    constexpr uint32_t kSpeedID = 2;
    constexpr uint32_t kFlagID = 3;
    constexpr uint32_t kCountID = 4;
    constexpr uint32_t kJumpID = 5;
    constexpr uint32_t kIdleState = 10;
    constexpr uint32_t kRunState = 11;

    // A dense clip of two frames one second apart: values holds every curve's first sample, then
    // every curve's second; the first three curves move path's local position. Returns the clip's
    // constant for the caller's timing flags.
    inline ClipMuscleConstant* MakeTwoFrameClip(AnimationClip& clip, const float* values, uint32_t curveCount, const char* path = "Child")
    {
        BlobAllocator& blob = clip.GetBlobAllocator();
        ::Clip* data = CreateClip(blob);
        float* samples = static_cast<float*>(blob.Allocate(sizeof(float) * 2 * curveCount, 4));
        for (uint32_t i = 0; i < 2 * curveCount; ++i)
            samples[i] = values[i];
        data->m_DenseClip.m_FrameCount = 2;
        data->m_DenseClip.m_CurveCount = curveCount;
        data->m_DenseClip.m_SampleRate = 1.0f;
        data->m_DenseClip.m_SampleArrayCount = 2 * curveCount;
        data->m_DenseClip.m_SampleArray.Set(samples);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
        constant->m_StopTime = 1.0f;
        clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
        GenericBinding binding;
        MakeTransformBinding(path, kBindTransformPosition, binding);
        clip.GetBindingConstant().genericBindings.push_back(binding);
        return constant;
    }

    // The child's local x runs from 0 at 0 s to `to` at 1 s.
    inline void MakeMoveClip(AnimationClip& clip, float to, const char* path = "Child")
    {
        const float values[6] = {0.0f, 0.0f, 0.0f, to, 0.0f, 0.0f};
        MakeTwoFrameClip(clip, values, 3, path)->m_LoopTime = false;
    }

    // Idle (clip 0) and Run (clip 1), no transitions; four parameters of every type, with the
    // small ids above or, when hashedNames, the name hashes scripts use.
    inline void AttachConstant(AnimatorController& controller, bool hashedNames = false)
    {
        BlobAllocator scratch(kMemTempAlloc);
        MachinePlan plan;
        plan.states = {StatePlan{kIdleState, 0}, StatePlan{kRunState, 1}};
        StateMachineConstant* machine = BuildStateMachine(plan, scratch);
        auto id = [hashedNames](uint32_t small, const char* name) { return hashedNames ? uint32_t(Animator::StringToHash(name)) : small; };
        const uint32_t speed = id(kSpeedID, "Speed"), flag = id(kFlagID, "Flag"), count = id(kCountID, "Count"), jump = id(kJumpID, "Jump");
        ValueArrayConstant* parameters =
            BuildParameters({{speed, kValueTypeFloat}, {flag, kValueTypeBool}, {count, kValueTypeInt}, {jump, kValueTypeTrigger}}, scratch);
        ValueArray* defaults = AllocateValueArray(*parameters, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        layer->m_Binding = uint32_t(Animator::StringToHash("Base Layer"));
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, scratch);
        uint32_t size = 0;
        ControllerConstant* copy = CopyConstantBlob(*built, controller.GetBlobAllocator(), &size);
        controller.SetControllerConstant(copy, size);
        const std::pair<uint32_t, const char*> names[] = {
            {speed, "Speed"}, {flag, "Flag"}, {count, "Count"}, {jump, "Jump"}, {layer->m_Binding, "Base Layer"}};
        for (const auto& [id, name] : names)
            controller.GetStringTable().Insert(id, name);
    }

    // As the module's registration does: the module's engine classes name it, so that their
    // wrappers are made of the module's managed classes.
    inline void NameAnimationModuleTypes()
    {
        EnsureEngineClassesNumbered();
        TypeRecord* const types[] = {&kTypeRecordAnimation, &kTypeRecordAnimationClip, &kTypeRecordRuntimeAnimatorController, &kTypeRecordAnimatorController,
            &kTypeRecordAnimatorOverrideController, &kTypeRecordAnimator, &kTypeRecordAvatar, &kTypeRecordAvatarMask, &kTypeRecordMotion};
        SetModuleOfTypes("Animation", types, int(sizeof(types) / sizeof(types[0])));
    }

    // A game object with a child "Child" (under parent when given) and a new Animator on it, not
    // loaded yet.
    inline Animator* AddAnimatorWithChild(SceneObjects& objects, const char* name, GameObject* parent = nullptr)
    {
        GameObject* root = objects.MakeGameObject(name, parent);
        objects.MakeGameObject("Child", root);
        Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(animator);
        root->AddComponentInternal(animator);
        return animator;
    }

    // Idle (moving Child to 2) and Run (to 10) over a constant with hashed parameter names, both
    // clips in the controller's list; OnLoaded is left to the caller, who may add behaviours first.
    inline AnimatorController* MakeIdleRunController(SceneObjects& objects, AnimationClip** idleOut = nullptr, AnimationClip** runOut = nullptr)
    {
        AnimationClip* idle = objects.Make<AnimationClip>();
        AnimationClip* run = objects.Make<AnimationClip>();
        MakeMoveClip(*idle, 2.0f);
        MakeMoveClip(*run, 10.0f);
        AnimatorController* controller = objects.Make<AnimatorController>();
        AttachConstant(*controller, true);
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(idle->GetInstanceID()));
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(run->GetInstanceID()));
        if (idleOut != nullptr)
            *idleOut = idle;
        if (runOut != nullptr)
            *runOut = run;
        return controller;
    }

    struct TraceRecord
    {
        AnimatorTraceStep step;
        const Animator* animator;
        const TransformHierarchy* hierarchy;
        std::thread::id thread;
        uint32_t disallowed;
    };
    inline std::mutex s_TraceMutex;
    inline std::vector<TraceRecord> s_Trace;

    inline void RecordTrace(AnimatorTraceStep step, const Animator* animator, const TransformHierarchy* hierarchy)
    {
        std::lock_guard<std::mutex> lock(s_TraceMutex);
        s_Trace.push_back({step, animator, hierarchy, std::this_thread::get_id(), GetDisallowedCallFlags()});
    }

    class AnimatorTest : public DirectorTest
    {
    public:
        void SetUp() override
        {
            DirectorTest::SetUp();
            EnsureEngineClassesNumbered();
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
            Animator::RegisterMessageHandlers(*table);
            table->BuildMessageHandlerTable();
            m_Idle = m_Objects.Make<AnimationClip>();
            m_Run = m_Objects.Make<AnimationClip>();
            MakeMoveClip(*m_Idle, 2.0f);
            MakeMoveClip(*m_Run, 10.0f);
            m_Controller = m_Objects.Make<AnimatorController>();
            m_Controller->SetName("two states");
            AttachConstant(*m_Controller);
            m_Controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(m_Idle->GetInstanceID()));
            m_Controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(m_Run->GetInstanceID()));
            m_Controller->OnLoaded();
        }
        void TearDown() override
        {
            SetAnimatorTraceFunctionForTests(nullptr);
            for (size_t i = m_Animators.size(); i-- > 0;)
                DestroyAnimator(m_Animators[i]);
            DirectorTest::TearDown();
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
        }
        // A root with a child "Child" (under `parent` when given) and an Animator on the root.
        Animator* MakeAnimator(const char* name, GameObject* parent = nullptr)
        {
            Animator* animator = AddAnimatorWithChild(m_Objects, name, parent);
            animator->SetRuntimeAnimatorController(m_Controller);
            animator->OnLoaded();
            m_Animators.push_back(animator);
            return animator;
        }
        void DestroyAnimator(Animator* animator)
        {
            for (size_t i = 0; i < m_Animators.size(); ++i)
                if (m_Animators[i] == animator)
                    m_Animators.erase(m_Animators.begin() + long(i));
            DestroyObjectImmediate(animator, false);
        }
        static Transform* Child(Animator& animator)
        {
            Transform* root = animator.GetGameObjectPtr()->GetTransform();
            for (Transform* child : root->GetChildren())
                if (std::strcmp(child->GetGameObjectPtr()->GetName(), "Child") == 0)
                    return child;
            return nullptr;
        }
        // The graph's state machines advanced as a phase would, then both stages over all outputs.
        void Frame(const std::vector<Animator*>& animators, float deltaTime)
        {
            dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
            for (Animator* animator : animators)
            {
                PlayableGraph* graph = animator->GetGraphHandle().ResolveOrNull();
                ASSERT_NE(nullptr, graph);
                graph->IncrementFrameId();
                graph->EvaluateOutputs(kEvaluationUpdate, deltaTime, 0, 0, 0);
                outputs.push_back(animator->GetOutputHandle().ResolveOrNull());
            }
            UpdateAnimators(outputs, true, true, false);
        }

        ScopedTestBindingCache m_Cache;
        SceneObjects m_Objects;
        AnimationClip* m_Idle = nullptr;
        AnimationClip* m_Run = nullptr;
        AnimatorController* m_Controller = nullptr;
        std::vector<Animator*> m_Animators;
    };
}


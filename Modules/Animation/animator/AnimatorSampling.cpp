// Sampling one clip onto an Animator's hierarchy (a script posing a game object from a clip at a
// time). It runs through records of its own (avatar data, bindings of the clip's set and a
// private graph holding one clip playable), so the live bindings, graph and state machines are
// never touched; each sample releases and rebuilds the records.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/animator/AnimatorUpdate.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/controllers/SamplingControllerConstant.h"
#include "Modules/Animation/legacy/SampleAnimation.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarSteps.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

bool SampleClipIntoAnimator(Animator& animator, AnimationClip* clip, float time)
{
    return animator.SampleClip(clip, time);
}

namespace
{
// The legacy one-shot sampling hands non-legacy clips on a game object with an Animator here;
// false lets it fall back to its own curve walk.
bool SampleOntoGameObjectAnimator(GameObject& gameObject, AnimationClip& clip, float time)
{
    // Legacy clips are turned down before the component lookup, so the caller walks their curves
    // itself.
    if (clip.IsLegacy())
        return false;
    Animator* animator = static_cast<Animator*>(gameObject.GetComponentOfType(&kTypeRecordAnimator));
    return animator != nullptr && animator->SampleClip(&clip, time);
}
}

// Uninstalling stores null, which takes Animators out of the legacy sampling.
void InstallAnimatorClipSampling(bool install)
{
    SetAnimatorSampleClipFunction(install ? SampleOntoGameObjectAnimator : nullptr);
}

// Runs at the start of each sample, so one sample's records stay alive until the next call. The
// two controller pointers are set to null because SampleClip can return before it rebuilds them,
// and the next release would otherwise free them twice.
void Animator::ReleaseSamplingRecords()
{
    ReleaseBindingsOf(m_SamplingBindings);
    ClearAvatarDataOf(m_SamplingAvatarData);
    DestroySamplingControllerConstant(m_SamplingControllerConstant, m_Allocator);
    m_SamplingControllerConstant = nullptr;
    DestroyControllerMemory(m_SamplingControllerMemory, m_Allocator);
    m_SamplingControllerMemory = nullptr;
}

namespace
{
// Where a parameter's sampled value comes from: a float curve of the set (any parameter kind) or,
// for an int parameter, a discrete int curve.
enum SampledParameterSource : int32_t
{
    // These values are the lowest bit of a packed map entry, so they have to stay 0 and 1.
    kSampledFromFloat = 0,
    kSampledFromInt = 1,
};

bool IsOwnAnimatorCurve(const GenericBinding& binding)
{
    // The Animator's own object (the empty path); a muscle or a script field is no parameter.
    return binding.path == 0 && binding.customType == 0 && binding.isPPtrCurve == 0 && FindTypeByPersistentID(binding.typeID) == &kTypeRecordAnimator;
}

// Per parameter: the curve index times two plus its source, or -1.
void FindSampledParameterCurves(const ValueArrayConstant& layout, const AnimationSetBindings& description, int32_t* map)
{
    const ValueConstant* entries = layout.m_ValueArray.Get();
    for (uint32_t p = 0; p < layout.m_ValueCount; ++p)
        map[p] = -1;
    // Float curves go first and a parameter that has a curve is not given another, so a float
    // curve wins over an int curve for the same parameter, and the earlier of two float curves
    // wins.
    for (uint32_t i = 0; description.floatBindings != nullptr && i < description.floatBindingCount; ++i)
    {
        const GenericBinding& binding = description.floatBindings[i];
        // Bindings flagged as int curves are passed over here; int parameters take their discrete
        // curves from the separate list below.
        if (!IsOwnAnimatorCurve(binding) || binding.isIntCurve != 0)
            continue;
        for (uint32_t p = 0; p < layout.m_ValueCount; ++p)
            if (entries[p].m_ID == binding.attribute && map[p] < 0)
            {
                // Float curve 3 is stored as 6 and int curve 3 as 7. Doubling keeps the source in
                // the lowest bit and leaves negative values free to mean no curve.
                map[p] = int32_t(i) * 2 + kSampledFromFloat;
                // A curve feeds one parameter at most, the first one with its id that has no curve
                // yet.
                break;
            }
    }
    for (uint32_t i = 0; description.intBindings != nullptr && i < description.intBindingCount; ++i)
    {
        const GenericBinding& binding = description.intBindings[i];
        if (!IsOwnAnimatorCurve(binding))
            continue;
        // Unlike a float curve, an int curve drives int parameters only; a float or bool parameter
        // with the same id stays at -1.
        for (uint32_t p = 0; p < layout.m_ValueCount; ++p)
            if (entries[p].m_ID == binding.attribute && entries[p].m_Type == kValueTypeInt && map[p] < 0)
            {
                map[p] = int32_t(i) * 2 + kSampledFromInt;
                break;
            }
    }
}
}

// Maps each parameter to a curve, then writes the sampled value into the sampling controller's
// memory, converted to the parameter's type. Parameters without a curve keep what that memory
// held, and the live controller memory is not touched.
void Animator::CopySampledParameters(const AnimationSetBindings& description, const ValueArray& values)
{
    // Either pointer is null when SampleClip had no controller constant to build from or could not
    // create the memory; there is then nothing to write to.
    const ValueArrayConstant* layout = m_SamplingControllerConstant != nullptr ? m_SamplingControllerConstant->m_Values.Get() : nullptr;
    ValueArray* parameters = m_SamplingControllerMemory != nullptr ? m_SamplingControllerMemory->m_Values.Get() : nullptr;
    if (layout == nullptr || parameters == nullptr || layout->m_ValueCount == 0)
        return;
    // Small maps live on the stack, larger ones in temporary memory.
    const uint32_t count = layout->m_ValueCount;
    int32_t stackMap[kMaxStackParameterMap];
    int32_t* map = count <= kMaxStackParameterMap ? stackMap : static_cast<int32_t*>(KAVRI_MALLOC(kMemTempAlloc, count * sizeof(int32_t)));
    // Without memory for the map the parameters keep their values; the rest of the sample still
    // goes ahead.
    if (map == nullptr)
        return;
    FindSampledParameterCurves(*layout, description, map);
    const ValueConstant* entries = layout->m_ValueArray.Get();
    for (uint32_t p = 0; p < count; ++p)
    {
        if (map[p] < 0)
            continue;
        // Undoes the packing: 7 gives curve 3 from the int values, 6 gives curve 3 from the float
        // values.
        const uint32_t curve = uint32_t(map[p]) / 2;
        const bool fromInt = (map[p] & 1) == kSampledFromInt;
        // The curve's position in the binding list is used directly as its index into the sampled
        // values, so it is checked against the array it will be read from.
        if (fromInt ? curve >= values.m_IntCount : curve >= values.m_FloatCount)
            continue;
        const float sampled = fromInt ? float(values.m_IntValues[curve]) : values.m_FloatValues[curve];
        // The slot counts within the array of the parameter's own type, hence the separate bounds
        // check in each case.
        const uint32_t slot = entries[p].m_Index;
        switch (entries[p].m_Type)
        {
            case kValueTypeFloat:
                if (slot < parameters->m_FloatCount)
                    parameters->m_FloatValues[slot] = sampled;
                break;
            case kValueTypeInt:
                // An int curve's value is taken straight from the int array. Going through the
                // float would lose precision above 2^24: 16777217 would come back as 16777216.
                if (slot < parameters->m_IntCount)
                    parameters->m_IntValues[slot] = fromInt ? values.m_IntValues[curve] : RoundFloatToInt32(sampled);
                break;
            // Triggers are bools that the state machine consumes.
            case kValueTypeBool:
            case kValueTypeTrigger:
                // Anything but 0 counts as set, so a curve value of 0.25 already turns the bool
                // on.
                if (slot < parameters->m_BoolCount)
                    parameters->m_BoolValues[slot] = sampled != 0.0f;
                break;
            default:
                break;
        }
    }
    // Only the temporary allocation is freed; a map on the stack must not reach the allocator.
    if (map != stackMap)
        KAVRI_FREE(kMemTempAlloc, map);
}

// Rebuilds the sampling records, evaluates the clip through EvaluateSampledClip and writes the
// result to the hierarchy. True means that the clip was evaluated; a human put into its default
// pose is written too but still gives false.
bool Animator::SampleClip(AnimationClip* clip, float time)
{
    if (clip == nullptr || clip->IsLegacy() || GetRuntimeAnimatorController() == nullptr || !HasUsableGameObject())
        return false;
    // The sample writes transforms on the main thread: never while the frame's jobs read them.
    if (IsAnimatorBatchWindowOpen())
    {
        ReportAssertion("An animation clip cannot be sampled while the Animators' jobs run", __FILE__, 0, __LINE__);
        return false;
    }
    // Released before the rebuild and not after the sample, so what a failed attempt left behind
    // is also cleaned up here.
    ReleaseSamplingRecords();
    AnimatorAvatarData& data = m_SamplingAvatarData;
    if (!CreateAvatarDataInto(data, true, false))
        return false;
    Transform* root = GetGameObjectPtr()->GetTransform();
    if (root == nullptr)
        return false;
    // Set after the last early return. A new return between here and the end would leave the
    // Animator marked as sampling.
    m_StateFlags |= kAnimatorSamplingClip;

    // The one-state controller built from the controller's own parameters; its memory receives
    // what the clip's curves on the Animator itself write.
    if (const ControllerConstant* own = GetRuntimeAnimatorController()->GetControllerConstant(true))
    {
        m_SamplingControllerConstant = BuildSamplingControllerConstant(clip, own, m_Allocator);
        if (m_SamplingControllerConstant != nullptr)
            m_SamplingControllerMemory = CreateControllerMemory(*m_SamplingControllerConstant, m_Allocator);
    }

    // The set holds this one clip, so the curve positions in the description match the value
    // arrays the clip is evaluated into.
    AnimationSetBindings* description = CreateAnimationSetBindings(&clip, 1, m_Allocator);
    // Stored before the bindings are made, so the next release finds the description even if
    // creating the bindings fails.
    m_SamplingBindings.ownedDescription = description;
    m_SamplingBindings.description = description;
    AnimatorGenericBindings* bindings = description != nullptr
        ? CreateAnimatorGenericBindings(*description, *root, data.avatarConstant, m_AllowConstantClipSamplingOptimization, m_Allocator)
        : nullptr;
    m_SamplingBindings.bindings = bindings;
    bool written = false;
    if (bindings != nullptr && bindings->bindingValues != nullptr && bindings->bindingValues->valueConstant != nullptr)
    {
        ReadDefaultValues(*bindings, data.avatarConstant, true);
        RegisterBoundTargetCallbacks(*bindings);
        // Has to come before the test of the output's values below, as it binds them to the layout
        // of this clip's bindings.
        BindAvatarOutputValues(*data.avatarOutput, false, *bindings->bindingValues->valueConstant, m_Allocator);
        const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        // The mask is 0 outside the animate-physics mode or without a dispatch. Both the skeleton
        // pose and the transform values are written with it.
        const uint64_t mask = m_UpdateMode == kAnimatorUpdateAnimatePhysics && dispatch != nullptr ? dispatch->GetInterestMask(64) : 0;
        AnimationEvaluationConstant constant;
        FillEvaluationConstant(constant, m_SamplingBindings, data);
        const bool human = constant.m_IsHuman;
        AvatarOutput& output = *data.avatarOutput;
        if (clip->GetMuscleClip() != nullptr && output.m_Values != nullptr)
            written = EvaluateSampledClip(*clip, time, constant, data);
        // A human goes on even when the clip was not evaluated, so that it still gets a pose.
        if (written || human)
        {
            if (!written && human && output.m_HumanPose != nullptr && output.m_HumanPoseIK != nullptr)
            {
                // No muscle data: the human takes its default pose.
                HumanPoseClear(*output.m_HumanPose);
                *output.m_HumanPoseIK = *output.m_HumanPose;
            }
            if (human)
            {
                // The order matters: the retarget step works from the human pose, the next step
                // makes the skeleton pose, and only then is there a pose to write to the
                // transforms.
                AvatarRetargetStep(*data.avatarConstant, *data.avatarInput, output, *data.avatarMemory, *data.avatarWorkspace, true);
                AvatarSkeletonPoseStep(*data.avatarConstant, *data.avatarInput, output, *data.avatarMemory, *data.avatarWorkspace);
                if (data.skeletonBindings != nullptr && output.m_SkeletonPose != nullptr)
                    WriteSkeletonPose(*data.skeletonBindings, *output.m_SkeletonPose, true, mask);
            }
            if (written && output.m_Values != nullptr)
            {
                // Reads the same output values as the writes below, but its target is the sampling
                // controller's memory and not the scene.
                CopySampledParameters(*description, *output.m_Values);
                WriteFloatValues(*bindings, *output.m_Values);
                WriteIntValues(*bindings, *output.m_Values);
                WritePPtrValues(*bindings, *output.m_Values);
                WriteTransformValues(*bindings, *output.m_Values, nullptr, mask);
            }
            // Called once on the root after the skeleton and value writes, so the sample's
            // transform changes are queued together.
            root->QueueChanges();
        }
    }
    m_StateFlags &= ~uint32_t(kAnimatorSamplingClip);
    // A default pose alone returns false here, which sends the legacy sampling on to its own curve
    // walk.
    return written;
}

// Plays the clip through a graph that lives only for this call and leaves the result in the avatar
// output. The caller must have checked that the output has values, as they are dereferenced here.
bool Animator::EvaluateSampledClip(AnimationClip& clip, float time, const AnimationEvaluationConstant& constant, AnimatorAvatarData& data)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr || constant.m_ValueConstant == nullptr)
        return false;
    const PlayableGraphHandle handle = manager->CreateGraph();
    PlayableGraph* graph = handle.ResolveOrNull();
    if (graph == nullptr)
        return false;
    AnimationClipPlayable* playable = ::NewPlayable<AnimationClipPlayable>();
    // The playable is never deleted on its own here: it belongs to the graph and goes with it at
    // the end.
    graph->AddPlayable(*playable);
    playable->SetClip(&clip);
    playable->SetTime(double(time));
    // The caches are allocated before the evaluation is prepared and are released below while the
    // playable still exists.
    AllocateCachesRecursive(*playable, constant);
    playable->PrepareEvaluation(constant, nullptr);

    MemLabelAllocatorAdapter temp(kMemTempAlloc);
    ValueArrayMask* mask = AllocateValueArrayMask(*constant.m_ValueConstant, temp);
    AvatarOutput& avatarOutput = *data.avatarOutput;
    bool evaluated = false;
    if (mask != nullptr)
    {
        // The input mask asks for all values, while the output mask below starts cleared so that
        // no mark from before is left in it.
        mask->Fill(1);
        // The defaults go in first, so a value the clip does not write holds its default and not
        // an older result.
        if (constant.m_DefaultValues != nullptr)
            ValueArrayCopy(*constant.m_DefaultValues, *avatarOutput.m_Values);
        AnimationEvaluationInput input;
        input.m_EvaluateValues = true;
        input.m_EvaluationMask = mask;
        input.m_FrameInfo = data.avatarInput;
        AnimationEvaluationOutput view = AvatarOutputView(avatarOutput, constant.m_IsHuman);
        if (view.m_ValuesMask != nullptr)
            view.m_ValuesMask->Fill(0);
        AnimationEvaluationTarget target{&view, false};
        playable->ProcessAnimation(constant, input, target);
        // Tells that the evaluation ran, not that the clip changed a value. It stays false only
        // when the mask could not be allocated.
        evaluated = true;
        DestroyValueArrayMask(mask, temp);
    }
    DeallocateCachesRecursive(*playable);
    // The playable pointer must not be used after this, which is why its caches are freed one line
    // earlier.
    manager->DestroyGraph(handle);
    return evaluated;
}

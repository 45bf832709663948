/*
 * Stacks the inputs as layers, from input 0 upwards, each blended over or added to the result of
 * those below by its weight and masks. The root-motion and pose passes both go through Process: a
 * single override input evaluates straight into the target, and anything else goes to MixLayers,
 * where each child writes into its layer's own output before that is masked and blended. Layer
 * settings live in m_Layers, which SyncLayers keeps as long as the input list. AllocateCaches
 * derives value masks and root flags from those settings, so it must run before mixing and again
 * after a mask changes.
 */
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"

#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"

#include <cassert>

// Only the address serves as the class's identity; the value is not used.
const char AnimationLayerMixerPlayable::kClassTag = 0;

namespace
{
    // The copy belongs to the caller and must be destroyed through the same allocator. No mask
    // gives no copy.
    SkeletonMask* CopySkeletonMask(const SkeletonMask* mask, AnimationAllocator& allocator)
    {
        return mask != nullptr ? CreateSkeletonMask(mask->m_Count, mask->m_Data.Get(), allocator) : nullptr;
    }

    // A path counts as selected when an entry with its hash has a weight above zero, so a path the
    // mask does not list is left out. Id 0 matches no particular entry: it is selected as soon as
    // any entry has a positive weight.
    bool MaskSelects(const SkeletonMask& mask, uint32_t id)
    {
        for (uint32_t i = 0; i < mask.m_Count; ++i)
        {
            const SkeletonMaskElement& element = mask.m_Data[i];
            if (element.m_Weight > 0.0f && (id == 0 || element.m_PathHash == id))
                return true;
        }
        return false;
    }

    // Finds the mask bytes for one value type and their count. An unknown type gives null and a
    // count of 0, so callers test the pointer before they index.
    uint8_t* MaskGroup(ValueArrayMask& mask, uint32_t type, uint32_t& count)
    {
        switch (type)
        {
            case kValueTypeFloat: count = mask.m_FloatCount; return mask.m_FloatValues.Get();
            case kValueTypeInt: count = mask.m_IntCount; return mask.m_IntValues.Get();
            case kValueTypePosition: count = mask.m_PositionCount; return mask.m_PositionValues.Get();
            case kValueTypeQuaternion: count = mask.m_QuaternionCount; return mask.m_QuaternionValues.Get();
            case kValueTypeScale: count = mask.m_ScaleCount; return mask.m_ScaleValues.Get();
            default: count = 0; return nullptr;
        }
    }

    bool HasMotion(const AnimationEvaluationConstant& constant) { return constant.m_HasRootMotion || constant.m_IsHuman; }

    // The hand bits stay only for the hands the avatar has.
    HumanPoseMask LayerHumanMask(const AnimationEvaluationConstant& constant, const HumanPoseMask& mask)
    {
        HumanPoseMask result = mask;
        // Without an avatar or a human description both hand bits are cleared; the other bits pass
        // through as they are.
        const Human* human = constant.m_Avatar != nullptr ? constant.m_Avatar->m_Human.Get() : nullptr;
        if (human == nullptr || !human->m_HasLeftHand)
            result.Set(kMaskLeftHandIndex, false);
        if (human == nullptr || !human->m_HasRightHand)
            result.Set(kMaskRightHandIndex, false);
        return result;
    }
}

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(int32_t inputCount)
{
    // During construction this call resolves to this class's SetInputCount, so m_Layers gets its
    // size too.
    SetInputCount(inputCount);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // The call is qualified because a destructor must not count on dispatch to a derived class.
    // The layer caches have to go here, while the members they are freed through still exist.
    AnimationLayerMixerPlayable::DeallocateCaches();
    FreeLayerMasks();
}

void AnimationLayerMixerPlayable::FreeLayerMasks()
{
    for (AnimationLayerInfo& layer : m_Layers)
    {
        DestroySkeletonMask(layer.mask, m_Allocator);
        // Both OnDestroy and the destructor come through here; the null keeps the second pass from
        // freeing the same mask again.
        layer.mask = nullptr;
    }
}

// Makes m_Layers match the input count. Shrinking drops layers from the end together with their
// masks, and growing adds default ones: going from 3 inputs to 1 and back to 3 loses the settings
// of the last two.
void AnimationLayerMixerPlayable::SyncLayers()
{
    const size_t count = size_t(GetInputCount());
    while (m_Layers.size() > count)
    {
        // The layer holds its mask as a raw pointer, so the mask is destroyed before the entry is
        // removed.
        DestroySkeletonMask(m_Layers.back().mask, m_Allocator);
        m_Layers.pop_back();
    }
    while (m_Layers.size() < count)
        m_Layers.push_back(AnimationLayerInfo());
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    AnimationPlayable::SetInputCount(count);
    SyncLayers();
}

bool AnimationLayerMixerPlayable::ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, inputPort, sourceOutputPort);
    // Connecting can change the number of inputs; the layers are resized only if it did.
    if (connected && m_Layers.size() != size_t(GetInputCount()))
        SyncLayers();
    return connected;
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    AnimationPlayable::SetInputWeight(index, weight);
    SyncLayers();
    // The weight is read back from the base instead of taken from the argument, so the layer holds
    // the value that was really stored.
    if (index >= 0 && size_t(index) < m_Layers.size())
        m_Layers[size_t(index)].weight = GetInputWeight(index);
}

void AnimationLayerMixerPlayable::OnDestroy()
{
    FreeLayerMasks();
    AnimationPlayable::OnDestroy();
}

AnimationLayerInfo& AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    // Syncing first gives a newly added input its layer. The returned reference points into
    // m_Layers, so it should not be kept across a change of the input count.
    SyncLayers();
    assert(index >= 0 && size_t(index) < m_Layers.size() && "layer index out of range");
    return m_Layers[size_t(index)];
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(int32_t index) const
{
    // A const method cannot sync, so the index is checked against both the layer list and the
    // current input count.
    return index >= 0 && size_t(index) < m_Layers.size() && index < GetInputCount() && m_Layers[size_t(index)].additive;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    SyncLayers();
    if (index >= 0 && size_t(index) < m_Layers.size())
        m_Layers[size_t(index)].additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    SyncLayers();
    if (index >= 0 && size_t(index) < m_Layers.size())
        m_Layers[size_t(index)].weight = weight;
}

float AnimationLayerMixerPlayable::GetLayerWeight(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Layers.size() ? m_Layers[size_t(index)].weight : 0.0f;
}

void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const HumanPoseMask& humanMask, const SkeletonMask* mask)
{
    SyncLayers();
    if (index < 0 || size_t(index) >= m_Layers.size())
        return;
    AnimationLayerInfo& layer = m_Layers[size_t(index)];
    layer.humanMask = humanMask;
    DestroySkeletonMask(layer.mask, m_Allocator);
    // The layer keeps its own copy, so the caller still owns the mask it passed in.
    layer.mask = CopySkeletonMask(mask, m_Allocator);
    // The value masks and root flags in the caches were derived from the old mask; flagging the
    // subtree gets them rebuilt.
    FlagSubtreeDirty(*this);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& avatarMask)
{
    // The blob only has to last for the SetLayerMask call, which copies it, so temporary memory
    // will do.
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);
    SkeletonMask* blob = avatarMask.CreateSkeletonMask(temporary);
    SetLayerMask(index, avatarMask.GetHumanPoseMask(), blob);
    DestroySkeletonMask(blob, temporary);
}

const AnimationEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(int32_t index) const
{
    // Null for an index out of range, and for every index while no caches are allocated.
    return index >= 0 && size_t(index) < m_LayerOutputs.size() ? m_LayerOutputs[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::AllocateCaches(const AnimationEvaluationConstant& constant)
{
    // With caches already in place, allocating again would lose the arrays held now; without a
    // value layout there is nothing to size them by. Only the base runs in either case.
    if (m_CachesAllocated || constant.m_ValueConstant == nullptr)
    {
        AnimationPlayable::AllocateCaches(constant);
        return;
    }
    SyncLayers();
    const int32_t n = GetInputCount();
    if (m_LayerOutputs.size() != size_t(n))
    {
        for (AnimationEvaluationOutput* output : m_LayerOutputs)
            DestroyPlayableEvaluationOutput(output, m_Allocator);
        m_LayerOutputs.clear();
        for (int32_t i = 0; i < n; ++i)
            m_LayerOutputs.push_back(CreatePlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_HasRootMotion, constant.m_IsHuman, constant.m_SingleHumanPose, m_Allocator));
    }
    // Remembered because the input count can change before the caches are freed, and the arrays
    // below have exactly this many entries.
    m_LayerCount = n;
    if (n > 0)
    {
        m_LayerValueMasks = static_cast<ValueArrayMask**>(m_Allocator.Allocate(sizeof(ValueArrayMask*) * size_t(n), alignof(ValueArrayMask*)));
        m_LayerAffectsRoot = static_cast<bool*>(m_Allocator.Allocate(size_t(n), 1));
        const AvatarConstant* avatar = constant.m_Avatar;
        const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
        for (int32_t i = 0; i < n; ++i)
        {
            // Until the layer is first evaluated, its output holds the default values.
            if (m_LayerOutputs[size_t(i)] != nullptr && constant.m_DefaultValues != nullptr)
                ValueArrayCopy(*constant.m_DefaultValues, *m_LayerOutputs[size_t(i)]->m_Values);
            const SkeletonMask* layerMask = m_Layers[size_t(i)].mask;
            const bool hasEntries = layerMask != nullptr && layerMask->m_Count > 0;
            // A layer without mask entries selects every value: no mask to apply.
            ValueArrayMask* mask = m_LayerValueMasks != nullptr && hasEntries ? AllocateValueArrayMask(*constant.m_ValueConstant, m_Allocator) : nullptr;
            if (m_LayerValueMasks != nullptr)
                m_LayerValueMasks[i] = mask;
            if (mask != nullptr)
                mask->Fill(1);
            if (hasEntries && mask != nullptr)
            {
                const ValueConstant* values = constant.m_ValueConstant->m_ValueArray.Get();
                for (uint32_t v = 0; v < constant.m_ValueConstant->m_ValueCount; ++v)
                {
                    // Floats stay selected whatever the mask says; the other types follow the mask
                    // entry for their path. With a mask listing only one bone, another bone's
                    // position gets 0 while a float value keeps 1.
                    const bool selected = values[v].m_Type == kValueTypeFloat || MaskSelects(*layerMask, values[v].m_ID);
                    uint32_t groupCount = 0;
                    uint8_t* group = MaskGroup(*mask, values[v].m_Type, groupCount);
                    if (group != nullptr && values[v].m_Index < groupCount)
                        group[values[v].m_Index] = selected ? 1 : 0;
                }
            }
            // The bottom layer, and any layer without mask entries, drives the root. A higher
            // layer with entries does so only if they include the avatar's root motion bone with a
            // positive weight; no avatar, no such bone or no matching entry all mean no. The first
            // matching entry decides.
            bool affectsRoot = true;
            if (i > 0 && hasEntries)
            {
                affectsRoot = false;
                const int32_t bone = avatar != nullptr ? avatar->m_RootMotionBoneIndex : -1;
                if (bone >= 0 && skeleton != nullptr && uint32_t(bone) < skeleton->m_Count)
                {
                    const uint32_t id = skeleton->m_ID[uint32_t(bone)];
                    for (uint32_t e = 0; e < layerMask->m_Count; ++e)
                        if (layerMask->m_Data[e].m_PathHash == id)
                        {
                            affectsRoot = layerMask->m_Data[e].m_Weight > 0.0f;
                            break;
                        }
                }
            }
            if (m_LayerAffectsRoot != nullptr)
                m_LayerAffectsRoot[i] = affectsRoot;
        }
    }
    AnimationPlayable::AllocateCaches(constant);
}

void AnimationLayerMixerPlayable::DeallocateCaches()
{
    // The base call comes last, so the flag still tells whether this class has arrays to free.
    if (m_CachesAllocated)
    {
        // Counts by the size at allocation, not by the current number of inputs. Entries are null
        // for layers without mask entries.
        if (m_LayerValueMasks != nullptr)
            for (int32_t i = 0; i < m_LayerCount; ++i)
                DestroyValueArrayMask(m_LayerValueMasks[i], m_Allocator);
        m_Allocator.Deallocate(m_LayerValueMasks);
        m_Allocator.Deallocate(m_LayerAffectsRoot);
        m_LayerValueMasks = nullptr;
        m_LayerAffectsRoot = nullptr;
        for (AnimationEvaluationOutput* output : m_LayerOutputs)
            DestroyPlayableEvaluationOutput(output, m_Allocator);
        m_LayerOutputs.clear();
        m_LayerCount = 0;
    }
    AnimationPlayable::DeallocateCaches();
}

void AnimationLayerMixerPlayable::ApplyLayerMask(int32_t layer, AnimationEvaluationOutput& output) const
{
    // Limits the written marks to the values the layer selects, without touching the values: marks
    // 1,1,0 under a layer mask of 1,0,1 become 1,0,0. A layer with no value mask keeps all its
    // marks.
    if (m_LayerValueMasks != nullptr && layer < m_LayerCount && m_LayerValueMasks[layer] != nullptr && output.m_ValuesMask != nullptr)
        ValueArrayMaskAnd(*m_LayerValueMasks[layer], *output.m_ValuesMask);
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    Process(constant, input, target, true);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    Process(constant, input, target, false);
}

void AnimationLayerMixerPlayable::Process(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target, bool rootMotionPass)
{
    // Must come before m_Layers[0] is read below, as the input count may have changed since the
    // last call.
    SyncLayers();
    AnimationEvaluationOutput& output = *target.m_Output;
    // An additive layer needs something to add to, so even a lone one takes the mixing path. The
    // input weight is not read on this short path: a single override input counts in full.
    if (GetInputCount() == 1 && !m_Layers[0].additive)
    {
        // One override layer: its input evaluates straight into the output, then the layer keeps
        // a copy of what it wrote.
        AnimationPlayable* child = GetAnimationInputPlayable(this, 0);
        if (child == nullptr)
            return;
        AnimationEvaluationInput childInput = input;
        childInput.m_Additive = false;
        childInput.m_HumanPoseMask = m_Layers[0].humanMask;
        AnimationEvaluationOutput* layerOutput = GetLayerCount() > 0 ? m_LayerOutputs[0] : nullptr;
        // The child's incoming values are those the layer kept from an earlier evaluation, or the
        // defaults before the first one.
        childInput.m_LayerValues = layerOutput != nullptr ? layerOutput->m_Values : nullptr;
        if (rootMotionPass)
            child->ProcessRootMotion(constant, childInput, target);
        else
            child->ProcessAnimation(constant, childInput, target);
        if (layerOutput == nullptr)
            return;
        if (rootMotionPass)
        {
            CopyOutputMotion(output, *layerOutput, constant.m_HasRootMotion, constant.m_IsHuman, FullHumanPoseMask());
            layerOutput->m_MotionWritten = output.m_MotionWritten;
        }
        // The pose pass produces values every time, the root-motion pass only when a root
        // transform or full values are wanted. The mask is applied before the copy so that the
        // output and the layer's copy agree on what was written.
        if (!rootMotionPass || constant.m_HasRootTransform || input.m_EvaluateValues)
        {
            ApplyLayerMask(0, output);
            CopyOutputValues(output, *layerOutput);
        }
        if (!rootMotionPass && constant.m_IsHuman)
        {
            CopyOutputHumanPoses(output, *layerOutput, FullHumanPoseMask());
            layerOutput->m_HumanPoseWritten = output.m_HumanPoseWritten;
        }
        return;
    }

    // Each pass resets only what it produces itself. The pose pass leaves the motion alone, since
    // the root-motion pass may already have filled it in.
    if (rootMotionPass)
        ResetOutputMotion(output);
    if (output.m_ValuesMask != nullptr)
        output.m_ValuesMask->Clear();
    if (!rootMotionPass)
        ResetOutputHumanPoses(output);
    MixLayers(constant, input, target, rootMotionPass);
}

void AnimationLayerMixerPlayable::MixLayers(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target, bool rootMotionPass)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    const int32_t n = GetInputCount();
    // The loop indexes the layer outputs by input, so inputs added since the caches were made stop
    // the mix until the caches are rebuilt.
    if (n == 0 || GetLayerCount() < n)
        return;
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);
    // What the layers below wrote, handed to each layer as its incoming values.
    ValueArray* below = AllocateValueArray(*constant.m_ValueConstant, temporary);
    if (below == nullptr)
        return;
    ValueArrayCopy(*output.m_Values, *below);
    // Defaults from the input take precedence over the constant's. With neither, no values are
    // blended.
    const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
    for (int32_t i = 0; i < n; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* child = w > 0.0f ? GetAnimationInputPlayable(this, i) : nullptr;
        // A layer takes no part when it has no weight, no child or no output of its own, or while
        // its child is still waiting out a delay.
        if (child == nullptr || child->GetDelay() > 0.0 || m_LayerOutputs[size_t(i)] == nullptr)
            continue;
        const AnimationLayerInfo& layer = m_Layers[size_t(i)];
        AnimationEvaluationOutput& layerOutput = *m_LayerOutputs[size_t(i)];
        // Brings below up to date with what the earlier layers wrote, which must happen before
        // this child reads it. For the first layer the mask has just been cleared, so nothing is
        // copied and below keeps the output's incoming values.
        ValueArrayMaskedCopy(*output.m_Values, *below, *output.m_ValuesMask);
        AnimationEvaluationInput childInput = input;
        childInput.m_Additive = layer.additive;
        childInput.m_HumanPoseMask = layer.humanMask;
        childInput.m_LayerValues = below;
        // The child writes into its layer's own output, since its result has to be masked and
        // weighted before it may reach the shared one.
        AnimationEvaluationTarget childTarget{&layerOutput, false};
        if (rootMotionPass)
        {
            child->ProcessRootMotion(constant, childInput, childTarget);
            // The mask matters only when this pass evaluated values, and it has to be applied
            // before either blend reads the marks.
            if (constant.m_HasRootTransform || input.m_EvaluateValues)
                ApplyLayerMask(i, layerOutput);
            if (defaults != nullptr && constant.m_HasRootTransform)
                ValueArrayBlendTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *defaults, *layerOutput.m_Values, *layerOutput.m_ValuesMask, w, layer.additive, *output.m_Values, *output.m_ValuesMask);
            if (defaults != nullptr && input.m_EvaluateValues)
                ValueArrayBlend(*defaults, *layerOutput.m_Values, *layerOutput.m_ValuesMask, w, layer.additive, *output.m_Values, *output.m_ValuesMask);
            // Additive layers add nothing to the motion. The root part also needs the layer to
            // affect the root, while the human part follows the layer's human mask.
            if (layerOutput.m_MotionWritten && !layer.additive && HasMotion(constant) && output.m_MotionOutput != nullptr && layerOutput.m_MotionOutput != nullptr)
                BlendMotionOutput(*output.m_MotionOutput, *layerOutput.m_MotionOutput, w, GetLayerAffectsRoot(i) && constant.m_HasRootMotion, constant.m_IsHuman, layer.humanMask);
            output.m_MotionWritten = output.m_MotionWritten || layerOutput.m_MotionWritten;
            // The rest of the loop body belongs to the pose pass.
            continue;
        }
        child->ProcessAnimation(constant, childInput, childTarget);
        ApplyLayerMask(i, layerOutput);
        if (defaults != nullptr)
            ValueArrayBlend(*defaults, *layerOutput.m_Values, *layerOutput.m_ValuesMask, w, layer.additive, *output.m_Values, *output.m_ValuesMask);
        if (constant.m_IsHuman && layerOutput.m_HumanPoseWritten && output.m_HumanPose != nullptr && layerOutput.m_HumanPose != nullptr)
        {
            const HumanPoseMask mask = LayerHumanMask(constant, layer.humanMask);
            if (layer.additive)
                HumanPoseAddMasked(*output.m_HumanPose, *layerOutput.m_HumanPose, w, mask);
            else
                HumanPoseBlendMasked(*output.m_HumanPose, *layerOutput.m_HumanPose, w, mask);
            // One contributing human layer that asks for foot IK is enough to turn it on for the
            // whole result.
            target.m_ApplyFootIK = target.m_ApplyFootIK || childTarget.m_ApplyFootIK;
        }
        output.m_HumanPoseWritten = output.m_HumanPoseWritten || layerOutput.m_HumanPoseWritten;
    }
    // Skipped layers use continue, not return, so the temporary array is freed on every path that
    // allocated it.
    FreeValueArray(below, temporary);
}

void AnimationLayerMixerPlayable::GatherClipStates(float weight, dynamic_array<AnimationClipState>& states)
{
    SyncLayers();
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (m_Layers[size_t(i)].weight <= 0.0f)
            continue;
        // Weights multiply down the graph: an incoming 0.5 and an input weight of 0.5 reach the
        // child as 0.25.
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->GatherClipStates(weight * GetInputWeight(i), states);
    }
}

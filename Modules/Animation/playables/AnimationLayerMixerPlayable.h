// Layers: input 0 is the base layer and every further input is laid over the layers below it,
// replacing them by the layer weight (override) or adding to them (additive), within the body
// parts and transforms its mask selects. Each layer keeps its own last output between the passes.
#pragma once

#include "Modules/Animation/playables/AnimationPlayable.h"

class AvatarMask;
struct SkeletonMask;

struct AnimationLayerInfo
{
    // A copy made with the playable's allocator; null for none.
    SkeletonMask* mask = nullptr;
    HumanPoseMask humanMask = FullHumanPoseMask();
    float weight = 0.0f;
    bool reserved = false;
    bool additive = false;
};

class AnimationLayerMixerPlayable final : public AnimationPlayable
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimationLayerMixerPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimationLayerMixerPlayable*>(playable) : nullptr;
    }
    AnimationLayerMixerPlayable() = default;
    explicit AnimationLayerMixerPlayable(int32_t inputCount);
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int32_t count) override;
    bool ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort) override;
    void SetInputWeight(int32_t index, float weight) override;
    void OnDestroy() override;

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void AllocateCaches(const AnimationEvaluationConstant& constant) override;
    void DeallocateCaches() override;
    void GatherClipStates(float weight, dynamic_array<AnimationClipState>& states) override;

    // Internal callers only: the index must be below the input count.
    AnimationLayerInfo& GetLayer(int32_t index);

    bool IsLayerAdditive(int32_t index) const;
    void SetLayerAdditive(int32_t index, bool additive);
    void SetLayerWeight(int32_t index, float weight);
    float GetLayerWeight(int32_t index) const;
    void SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask);
    // No blob: no transform mask.
    void SetLayerMask(int32_t index, const HumanPoseMask& humanMask, const SkeletonMask* mask);

    // The layer's own result of the last pass; null before the caches exist.
    const AnimationEvaluationOutput* GetLayerOutput(int32_t index) const;
    int32_t GetLayerCount() const { return m_LayerCount; }
    bool GetLayerAffectsRoot(int32_t index) const { return index >= 0 && index < m_LayerCount && m_LayerAffectsRoot != nullptr && m_LayerAffectsRoot[index]; }

private:
    void SyncLayers();
    void FreeLayerMasks();
    void ApplyLayerMask(int32_t layer, AnimationEvaluationOutput& output) const;
    void Process(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target, bool rootMotionPass);
    // Every weighted layer laid over the output in order: override or additive, by its masks.
    void MixLayers(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target, bool rootMotionPass);

    dynamic_array<AnimationEvaluationOutput*> m_LayerOutputs{kMemDynamicArray};
    ValueArrayMask** m_LayerValueMasks = nullptr;
    int32_t m_LayerCount = 0;
    bool* m_LayerAffectsRoot = nullptr;
    dynamic_array<AnimationLayerInfo> m_Layers{kMemDynamicArray};
};

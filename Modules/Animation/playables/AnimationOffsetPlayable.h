// Two playables that change the root motion their inputs produce: the offset moves and turns the
// absolute motion transform by a fixed position and rotation; the motion-delta playable turns the
// absolute motion transform into the change since the previous frame.
#pragma once

#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Modules/Animation/runtime/AnimationTypes.h"

class AnimationOffsetPlayable final : public AnimationPlayable
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimationOffsetPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimationOffsetPlayable*>(playable) : nullptr;
    }
    AnimationOffsetPlayable();

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;

    float4 GetPosition() const { return float4{m_Position.x, m_Position.y, m_Position.z, 0.0f}; }
    void SetPosition(const float4& position) { m_Position = float4{position.x, position.y, position.z, 0.0f}; }
    // Normalised on the way out; the identity for a (near) zero quaternion. The pass uses it as stored.
    float4 GetRotation() const;
    void SetRotation(const float4& rotation) { m_Rotation = rotation; }

private:
    float4 m_Position{0.0f, 0.0f, 0.0f, 0.0f};
    float4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class AnimationMotionXToDeltaPlayable final : public AnimationPlayable
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimationMotionXToDeltaPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimationMotionXToDeltaPlayable*>(playable) : nullptr;
    }
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    bool HasMotionXToDelta() const override { return true; }

    bool HasPrevious() const { return m_HasPrevious; }

private:
    float4 m_PreviousPosition{0.0f, 0.0f, 0.0f, 0.0f};
    float4 m_PreviousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PreviousScale{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_HasPrevious = false;
};

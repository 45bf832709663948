// Posing a game object as one clip describes it at one moment, without an Animation component,
// and copying the keys of a time range of a clip into another clip.
#pragma once

#include <cstdint>

class AnimationClip;
class GameObject;

inline constexpr const char kNonLegacySampleMessage[] =
    "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an "
    "Animator Component to this GameObject";

// The Animator's sampling of non-legacy clips, installed by the Animator; answers false until then.
typedef bool (*AnimatorSampleClipFunction)(GameObject& gameObject, AnimationClip& clip, float time);
void SetAnimatorSampleClipFunction(AnimatorSampleClipFunction function);

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode);

// Appends to the destination's lists the source's keys between start and end, moved to start at
// 0, with a key closing the loop one frame after the end when asked; no notification.
void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, float start, float end, bool addLoopFrame);

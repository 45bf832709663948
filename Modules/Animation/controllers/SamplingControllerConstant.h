// The controller that samples one clip: a single looping state named after the clip (by the CRC-32
// of its name) in one layer driving every body part, with the values and defaults of a
// controller's compiled data. Clip sampling builds it from the Animator's controller.
#pragma once

class AnimationAllocator;
class AnimationClip;
struct ControllerConstant;

// One block from the allocator; null without a clip or a controller constant.
ControllerConstant* BuildSamplingControllerConstant(const AnimationClip* clip, const ControllerConstant* controller, AnimationAllocator& allocator);
void DestroySamplingControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator);

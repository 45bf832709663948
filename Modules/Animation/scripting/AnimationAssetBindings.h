// The scripts' calls of the animation assets: the override controller
// ("KavriEngine.AnimatorOverrideController"), the avatar mask ("KavriEngine.AvatarMask"), the
// motion queries ("KavriEngine.Motion"), the controller's clip list
// ("KavriEngine.RuntimeAnimatorController"), and the avatar with the human traits
// ("KavriEngine.Avatar", "KavriEngine.HumanTrait") and the human pose handler
// ("KavriEngine.HumanPoseHandler"). Human bones are named by scripts' human ids,
// mapped to the avatar's bone indices before `this` is checked.
#pragma once

extern const char* const kOverrideControllerCallNames[];
extern const void* const kOverrideControllerCallFunctions[];
extern const char* const kAvatarMaskCallNames[];
extern const void* const kAvatarMaskCallFunctions[];
extern const char* const kMotionCallNames[];
extern const void* const kMotionCallFunctions[];
extern const char* const kRuntimeControllerCallNames[];
extern const void* const kRuntimeControllerCallFunctions[];
extern const char* const kAvatarCallNames[];
extern const void* const kAvatarCallFunctions[];
extern const char* const kHumanPoseHandlerCallNames[];
extern const void* const kHumanPoseHandlerCallFunctions[];

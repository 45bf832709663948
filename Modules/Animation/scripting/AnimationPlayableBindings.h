// The scripts' calls of the animation playables ("KavriEngine.Animations"): creating clip, mixer,
// layer mixer, offset and controller playables and animation outputs, and their accessors. Every
// call checks the handle it is given first; a handle of another playable class gets the neutral
// answer, never the wrong object.
#pragma once

// The nine registration groups, called by the module's registration in this order.
void RegisterAnimatorControllerPlayableBindings();
void RegisterAnimationMixerPlayableBindings();
void RegisterAnimationMotionXToDeltaPlayableBindings();
void RegisterAnimationPlayableGraphExtensionsBindings();
void RegisterAnimationClipPlayableBindings();
void RegisterAnimationPlayableExtensionsBindings();
void RegisterAnimationOffsetPlayableBindings();
void RegisterAnimationLayerMixerPlayableBindings();
void RegisterAnimationPlayableOutputBindings();

// Step 11: the controller playable's clip infos into a list and its parameters.
extern const char* const kControllerPlayableModuleCallNames[];
extern const void* const kControllerPlayableModuleCallFunctions[];

// Tests: each group's names as it registers them, ending with a null entry.
extern const char* const* const kAnimationPlayableGroupNames[9];

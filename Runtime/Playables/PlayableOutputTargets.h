// The scene target of an output (an Animator, an AudioSource, a render texture) set by the owning
// module of the output's kind: the director binds outputs without knowing their classes.
#pragma once

#include <cstdint>

class PlayableOutput;

typedef void (*PlayableOutputTargetSetter)(PlayableOutput& output, int32_t targetInstanceID);

// Installed by the module that makes outputs of that kind (0 animation, 1 audio, 2 texture);
// null removes it.
void SetPlayableOutputTargetSetter(int32_t kind, PlayableOutputTargetSetter setter);
// The installed setter of the output's kind; without one nothing happens (no output of that kind
// can exist then). 0 clears the target.
void SetPlayableOutputTarget(PlayableOutput& output, int32_t targetInstanceID);

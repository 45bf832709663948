// The scene target of an output (an Animator, an AudioSource, a render texture) set by the owning
// module of the output's kind: the director binds outputs without knowing their classes.
#pragma once

#include <cstdint>

class BackReferenceList;
class PlayableOutput;

typedef void (*PlayableOutputTargetSetter)(PlayableOutput& output, int32_t targetInstanceID);

// Installed by the module that makes outputs of that kind (0 animation, 1 audio, 2 texture);
// null removes it.
void SetPlayableOutputTargetSetter(int32_t kind, PlayableOutputTargetSetter setter);
// The installed setter of the output's kind; without one nothing happens (no output of that kind
// can exist then). 0 clears the target.
void SetPlayableOutputTarget(PlayableOutput& output, int32_t targetInstanceID);

// The list of directors a target keeps (an Animator's), for the two-way link a binding makes;
// installed by the module whose outputs of that kind have such targets.
typedef BackReferenceList* (*PlayableOutputTargetDirectors)(int32_t targetInstanceID);
void SetPlayableOutputTargetDirectors(int32_t kind, PlayableOutputTargetDirectors directors);
// Null when the kind's targets keep no list or the target does not resolve.
BackReferenceList* GetPlayableOutputTargetDirectors(int32_t kind, int32_t targetInstanceID);

// The internal calls of the managed Animator in their registration order: the clip information's
// object lookup first, then the Animator's 140 (avatar queries, root motion, settings, body, IK
// and look-at, behaviours, layers, states, clips, parameters, target matching, plays, bones,
// culling, recorder, controller, avatar, statistics, graph and the parameter calls). Names end
// with a null entry; functions stand in the same order.
#pragma once

#include <cstdint>

inline constexpr int kAnimatorBindingCount = 141;
extern const char* const kAnimatorBindingNames[];
extern const void* const kAnimatorBindingFunctions[];

// The 36-byte managed AnimatorStateInfo, returned by value.
struct AnimatorStateInfoScripting
{
    uint32_t words[9];
};
static_assert(sizeof(AnimatorStateInfoScripting) == 36, "the managed record's size");

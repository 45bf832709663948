// The internal calls of the managed Animator that exist so far, in their registration order: the
// initialisation query, the stored settings, the speed, play and cross-fade, the culling mode,
// the state query, the name hash, the parameter calls by name and by id, the manual update, the
// rebind and the warning and event switches. Names end with a null entry; functions stand in the same order.
#pragma once

extern const char* const kAnimatorBindingNames[];
extern const void* const kAnimatorBindingFunctions[];

// The internal calls of the managed Animator that exist so far, in their registration order:
// the name hash, the initialisation query, the speed, the parameter calls by name and by id, and
// the manual update. Names end with a null entry; functions stand in the same order.
#pragma once

extern const char* const kAnimatorBindingNames[];
extern const void* const kAnimatorBindingFunctions[];

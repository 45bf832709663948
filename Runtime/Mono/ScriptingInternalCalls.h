// Internal-call registration: which native function implements which managed method declared
// as an internal call. Names are "Namespace.Class::Method" constants that live for the whole run
// (the runtime keeps referring to them). Registration runs once, while the root domain is set up.
#pragma once

// Hands the pair to the runtime; checks nothing, copies nothing.
void RegisterInternalCall(const char* name, const void* function);
// A group table: names ending with a null entry, functions in the same order (no terminator).
void RegisterInternalCallTable(const char* const* names, const void* const* functions);

// What every binding file of this folder shares: its registrar hands one table of managed names
// and native functions to the runtime.
#pragma once

// The names end with a null entry, the functions stand in the same order. Nothing happens
// without a bound runtime: the registration pass also runs in programs that have none.
void RegisterBindingTable(const char* const* names, const void* const* functions);

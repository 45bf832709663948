// The managed runtime's C interface as one table of function pointers, each named after the
// function it holds and typed with its signature. Nothing in the engine calls the runtime
// directly: the runtime library is loaded at start-up and bound into the table by name.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

struct MonoFunctionTable
{
#define KAVRI_MONO_TABLE_ENTRY(ret, name, params, args) ret(*name) params;
    KAVRI_MONO_FUNCTIONS(KAVRI_MONO_TABLE_ENTRY)
#undef KAVRI_MONO_TABLE_ENTRY
};

#define KAVRI_MONO_COUNT_ENTRY(ret, name, params, args) +1
inline constexpr int kMonoFunctionCount = 0 KAVRI_MONO_FUNCTIONS(KAVRI_MONO_COUNT_ENTRY);
#undef KAVRI_MONO_COUNT_ENTRY

// The process's one table: bound when the runtime library loads, null entries until then. Every
// call into the runtime reads its entry here at the call, so nothing keeps a stale copy.
extern MonoFunctionTable g_MonoFunctions;

// The names in list order (the order they are looked up and reported in).
extern const char* const kMonoFunctionNames[kMonoFunctionCount];

// Finds one symbol of an open library; null when it is missing.
typedef void* (*MonoSymbolLookup)(void* library, const char* name);
// Told each name the lookup did not find, in list order.
typedef void (*MonoMissingFunctionReport)(const char* name, void* userData);

// Looks every name up (never stopping at the first miss), stores each result, null ones included,
// and reports every miss. Returns the number of names not found: the table is usable only at 0.
int BindMonoFunctionTable(MonoFunctionTable& table, void* library, MonoSymbolLookup lookup,
    MonoMissingFunctionReport reportMissing, void* userData);
// The same over a dlopen handle with dlsym.
int BindMonoFunctionTable(MonoFunctionTable& table, void* dlHandle, MonoMissingFunctionReport reportMissing, void* userData);
// Sets every entry back to null.
void ClearMonoFunctionTable(MonoFunctionTable& table);
// For tests and wrappers that go by name: the index of a name in the list (-1 when absent) and
// untyped access to the entry at an index.
int FindMonoFunctionIndex(const char* name);
void* GetMonoFunctionEntry(const MonoFunctionTable& table, int index);
void SetMonoFunctionEntry(MonoFunctionTable& table, int index, void* function);

#include "Runtime/Mono/MonoFunctionTable.h"

#include <dlfcn.h>
#include <string.h>

static_assert(kMonoFunctionCount == 217, "the runtime interface the engine binds has 217 functions");
static_assert(sizeof(MonoFunctionTable) == kMonoFunctionCount * sizeof(void*), "one pointer per function");

MonoFunctionTable g_MonoFunctions = {};

const char* const kMonoFunctionNames[kMonoFunctionCount] = {
#define KAVRI_MONO_NAME_ENTRY(ret, name, params, args) #name,
    KAVRI_MONO_FUNCTIONS(KAVRI_MONO_NAME_ENTRY)
#undef KAVRI_MONO_NAME_ENTRY
};

namespace
{
    void* LookupWithDlsym(void* library, const char* name)
    {
        return dlsym(library, name);
    }
}

// The table is a plain array of pointers in list order. Entries are copied bytewise, which is the
// one way to move a data pointer into a typed function pointer without breaking aliasing rules.
void* GetMonoFunctionEntry(const MonoFunctionTable& table, int index)
{
    void* function = nullptr;
    if (index >= 0 && index < kMonoFunctionCount)
        memcpy(&function, reinterpret_cast<const char*>(&table) + size_t(index) * sizeof(void*), sizeof(void*));
    return function;
}

void SetMonoFunctionEntry(MonoFunctionTable& table, int index, void* function)
{
    if (index >= 0 && index < kMonoFunctionCount)
        memcpy(reinterpret_cast<char*>(&table) + size_t(index) * sizeof(void*), &function, sizeof(void*));
}

int BindMonoFunctionTable(MonoFunctionTable& table, void* library, MonoSymbolLookup lookup,
    MonoMissingFunctionReport reportMissing, void* userData)
{
    int missing = 0;
    for (int i = 0; i < kMonoFunctionCount; ++i)
    {
        void* function = lookup != nullptr ? lookup(library, kMonoFunctionNames[i]) : nullptr;
        SetMonoFunctionEntry(table, i, function);
        if (function == nullptr)
        {
            ++missing;
            if (reportMissing != nullptr)
                reportMissing(kMonoFunctionNames[i], userData);
        }
    }
    return missing;
}

int BindMonoFunctionTable(MonoFunctionTable& table, void* dlHandle, MonoMissingFunctionReport reportMissing, void* userData)
{
    return BindMonoFunctionTable(table, dlHandle, LookupWithDlsym, reportMissing, userData);
}

void ClearMonoFunctionTable(MonoFunctionTable& table)
{
    for (int i = 0; i < kMonoFunctionCount; ++i)
        SetMonoFunctionEntry(table, i, nullptr);
}

int FindMonoFunctionIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < kMonoFunctionCount; ++i)
    {
        if (strcmp(kMonoFunctionNames[i], name) == 0)
            return i;
    }
    return -1;
}

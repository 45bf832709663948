// Test support: the engine's classes registered and numbered once per program, for tests that
// make engine objects.
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

inline void EnsureEngineClassesNumbered()
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordGameObject.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
}

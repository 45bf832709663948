// Test and benchmark helper: registers a concrete renderer class of the tests' own under the
// Renderer type, once per record.
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

inline TypeRecord& RegisterTestRendererClass(TypeRecord& record, const char* className, int32_t persistentTypeID)
{
    if (record.className == kUnregisteredTypeName)
    {
        TypeRegistrationDesc desc = {};
        desc.init.base = &kTypeRecordRenderer;
        desc.init.className = className;
        desc.init.persistentTypeID = persistentTypeID;
        desc.type = &record;
        GetTypeRegistry()->Register(desc);
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    return record;
}

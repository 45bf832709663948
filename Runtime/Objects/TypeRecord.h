// The static description of one engine class: name, persistent id, base, factory and the runtime
// type index range that makes "is this object a T?" one subtraction and one unsigned compare.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class EngineString;
class Object;
struct TypeRecord;

enum ObjectCreationMode : int32_t
{
    // Id assigned and registered under the object mutex.
    kCreateObjectDefault = 0,
    // From a loading thread: a given id is stored, the object stays out of the instance-id map.
    kCreateObjectFromNonMainThread = 1,
    // Like the default, without taking the object mutex.
    kCreateObjectDefaultNoLock = 2,
};

typedef Object* (*ObjectFactoryFunction)(MemLabel label, ObjectCreationMode mode);
typedef void (*TypeCallbackFunction)();

struct TypeAttribute
{
    const TypeRecord* attributeType;
    const void* data;
};

inline constexpr uint32_t kInvalidRuntimeTypeIndex = 0x80000000u;
inline constexpr const char* kUnregisteredTypeName = "[UNREGISTERED]";

struct TypeRecord
{
    const TypeRecord* base = nullptr;
    ObjectFactoryFunction factory = nullptr;
    const char* className = kUnregisteredTypeName;
    const char* classNamespace = "";
    const char* module = "Core";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kInvalidRuntimeTypeIndex;
    uint32_t descendantCount = 0;
    uint8_t isAbstract = 0;
    uint8_t secondFlag = 0;
    uint8_t thirdFlag = 0;
    uint8_t isStripped = 0;
    const TypeAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;

    // This class or one derived from it; a record without index (or null) matches nothing.
    bool IsDerivedFrom(const TypeRecord* other) const
    {
        return other != nullptr && runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    bool HasValidRuntimeTypeIndex() const { return runtimeTypeIndex != kInvalidRuntimeTypeIndex; }
    const char* GetName() const { return className; }
    // "Namespace::Class", or the class name alone when there is no namespace (label String).
    EngineString GetQualifiedName() const;
};

// The static input of one registration: the record's fields, the record to fill and the class callbacks.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* type;
    TypeCallbackFunction initializeClass;
    TypeCallbackFunction postInitializeClass;
    TypeCallbackFunction cleanupClass;
};

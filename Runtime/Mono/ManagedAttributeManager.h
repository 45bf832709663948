// The engine's questions about attributes declared on script classes, answered by the core
// module's AttributeHelperEngine: the class that forbids several instances on one game object,
// the components a class requires and its default execution order. The service object lives from
// engine initialisation to engine cleanup.
//
// Threads: main thread (the queries run managed code).
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class ManagedAttributeManager
{
public:
    // The class (the script class or one of its bases) whose attribute forbids several
    // instances, or null (none, a null class, or an exception, which is logged).
    MonoClass* CallGetParentTypeDisallowingMultipleInclusion(MonoClass* scriptClass) const;
    // The managed array of System.Type objects, or null (none, or an exception).
    MonoArray* CallGetRequiredComponents(MonoClass* scriptClass) const;
    // 0 after an exception, which is logged with the given instance id (the object that asked).
    int32_t CallGetDefaultExecutionOrderFor(MonoClass* scriptClass, int32_t contextInstanceID = 0) const;
};

// Called by engine initialisation and cleanup; each is harmless when repeated.
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// The scripting subsystem's global object, made at engine start and freed at its cleanup, is the
// attribute manager: these create and destroy it.
void CreateScriptingGlobals();
void DestroyScriptingGlobals();
// Null outside the engine's life.
ManagedAttributeManager* GetManagedAttributeManager();

// The System.Type elements of a managed array as their classes (null stays null).
void GetClassesOfSystemTypeArray(MonoArray* types, MonoClass** classes, uint32_t capacity, uint32_t* count);

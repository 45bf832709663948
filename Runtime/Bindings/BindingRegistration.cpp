// The shared registrar step of the binding files.
#include "Runtime/Bindings/BindingRegistration.h"

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/PPtr.h"

// Hands tables of names and native functions to the script runtime, and turns managed objects into
// instance ids and back. The one-argument id lookup leaves the work to the wrapper layer; the
// typed one first resolves the native object, because it needs that object to check its type.
void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    if (g_MonoFunctions.mono_add_internal_call == nullptr)
        return;
    RegisterInternalCallTable(names, functions);
}

int32_t InstanceIDOfManaged(MonoObject* managed)
{
    return managed != nullptr ? GetInstanceIDOfManagedObject(managed) : 0;
}

int32_t InstanceIDOfManaged(MonoObject* managed, const TypeRecord& type)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&type) ? object->GetInstanceID() : 0;
}

MonoObject* WrapperOfInstanceID(int32_t instanceID)
{
    // Id 0 stands for no reference and skips the lookup, which could otherwise load something.
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

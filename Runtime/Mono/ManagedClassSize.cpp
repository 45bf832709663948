// The class instance size through the runtime's function table.
#include "Runtime/Mono/ManagedClassSize.h"

#include "Runtime/Mono/MonoFunctionTable.h"

int32_t GetManagedObjectInstanceSize(void* managedObject)
{
    if (managedObject == nullptr || g_MonoFunctions.mono_class_instance_size == nullptr)
        return 0;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(static_cast<MonoObject*>(managedObject));
    return klass != nullptr ? g_MonoFunctions.mono_class_instance_size(klass) : 0;
}

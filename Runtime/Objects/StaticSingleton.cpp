// Registration of static singleton records with the runtime initialise/cleanup list.
#include "Runtime/Objects/StaticSingleton.h"

#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

uint64_t RegisterStaticSingletonFunctions(StaticSingletonRecord& record, void (*initialize)(void*), void (*cleanup)(void*), int order)
{
    return RegisterRuntimeInitializeAndCleanup::Register(initialize, cleanup, order, &record);
}

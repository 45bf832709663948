// RuntimeInitializeOnLoadManager and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
Object* ProduceRuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(RuntimeInitializeOnLoadManager, label)(label);
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordRuntimeInitializeOnLoadManager, ProduceRuntimeInitializeOnLoadManager, sizeof(RuntimeInitializeOnLoadManager));
} // namespace

const TypeRecord* RuntimeInitializeOnLoadManager::GetTypeRecord()
{
    return &kTypeRecordRuntimeInitializeOnLoadManager;
}

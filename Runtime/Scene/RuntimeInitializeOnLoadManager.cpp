// RuntimeInitializeOnLoadManager and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Scene/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Objects/EngineClassRecords.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordRuntimeInitializeOnLoadManager, ProduceEngineObject<RuntimeInitializeOnLoadManager>, sizeof(RuntimeInitializeOnLoadManager));

const TypeRecord* RuntimeInitializeOnLoadManager::GetTypeRecord()
{
    return &kTypeRecordRuntimeInitializeOnLoadManager;
}

// InputManager and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
Object* ProduceInputManager(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(InputManager, label)(label);
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordInputManager, ProduceInputManager, sizeof(InputManager));
} // namespace

const TypeRecord* InputManager::GetTypeRecord()
{
    return &kTypeRecordInputManager;
}

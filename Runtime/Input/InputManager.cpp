// InputManager and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Objects/EngineClassRecords.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordInputManager, ProduceEngineObject<InputManager>, sizeof(InputManager));

const TypeRecord* InputManager::GetTypeRecord()
{
    return &kTypeRecordInputManager;
}

// InputManager and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordInputManager, ProduceEngineObject<InputManager>, sizeof(InputManager));

const TypeRecord* InputManager::GetTypeRecord()
{
    return &kTypeRecordInputManager;
}

InputManager* GetInputManagerOrNull()
{
    // Start-up fills slot 1 with the class the table names for it.
    return static_cast<InputManager*>(GetManagerByIndexOrNull(kManagerInputManager));
}

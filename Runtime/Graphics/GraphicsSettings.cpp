// GraphicsSettings and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Objects/EngineClassRecords.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordGraphicsSettings, ProduceEngineObject<GraphicsSettings>, sizeof(GraphicsSettings));

const TypeRecord* GraphicsSettings::GetTypeRecord()
{
    return &kTypeRecordGraphicsSettings;
}

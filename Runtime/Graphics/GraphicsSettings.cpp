// GraphicsSettings and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
Object* ProduceGraphicsSettings(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(GraphicsSettings, label)(label);
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordGraphicsSettings, ProduceGraphicsSettings, sizeof(GraphicsSettings));
} // namespace

const TypeRecord* GraphicsSettings::GetTypeRecord()
{
    return &kTypeRecordGraphicsSettings;
}

// QualitySettings and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
Object* ProduceQualitySettings(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(QualitySettings, label)(label);
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordQualitySettings, ProduceQualitySettings, sizeof(QualitySettings));
} // namespace

const TypeRecord* QualitySettings::GetTypeRecord()
{
    return &kTypeRecordQualitySettings;
}

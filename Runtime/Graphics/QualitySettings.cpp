// QualitySettings and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Objects/EngineClassRecords.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordQualitySettings, ProduceEngineObject<QualitySettings>, sizeof(QualitySettings));

const TypeRecord* QualitySettings::GetTypeRecord()
{
    return &kTypeRecordQualitySettings;
}

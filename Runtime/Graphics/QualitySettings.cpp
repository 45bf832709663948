// QualitySettings and its factory. Stored settings are read through the
// file's type tree, which skips the fields this class does not have yet.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Objects/EngineClassRecords.h"

#include <algorithm>
#include <atomic>

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordQualitySettings, ProduceEngineObject<QualitySettings>, sizeof(QualitySettings));

const TypeRecord* QualitySettings::GetTypeRecord()
{
    return &kTypeRecordQualitySettings;
}

// One level until the quality levels land; the values every level starts with.
static std::atomic<int32_t> s_AsyncUploadTimeSlice{2};
static std::atomic<int32_t> s_AsyncUploadBufferSize{4};
static std::atomic<bool> s_SoftVegetation{true};

bool QualitySettings::GetCurrentSoftVegetation()
{
    return s_SoftVegetation.load(std::memory_order_relaxed);
}

void QualitySettings::SetCurrentSoftVegetation(bool on)
{
    s_SoftVegetation.store(on, std::memory_order_relaxed);
}

int32_t QualitySettings::GetAsyncUploadTimeSlice()
{
    return s_AsyncUploadTimeSlice.load(std::memory_order_relaxed);
}

void QualitySettings::SetAsyncUploadTimeSlice(int32_t milliseconds)
{
    s_AsyncUploadTimeSlice.store(std::clamp(milliseconds, 1, 33), std::memory_order_relaxed);
}

int32_t QualitySettings::GetAsyncUploadBufferSize()
{
    return s_AsyncUploadBufferSize.load(std::memory_order_relaxed);
}

void QualitySettings::SetAsyncUploadBufferSize(int32_t megabytes)
{
    s_AsyncUploadBufferSize.store(std::clamp(megabytes, 2, 512), std::memory_order_relaxed);
}

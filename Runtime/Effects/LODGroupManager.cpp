#include "Runtime/Effects/LODGroupManager.h"

#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

namespace
{
VersionedIndexPool* s_ManagerIds = nullptr;
LODGroupManager* s_GlobalManager = nullptr;

LODGroupRecord MakeEmptyRecord()
{
    LODGroupRecord record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

void CreateManagerIdPool(void*)
{
    if (s_ManagerIds == nullptr)
        s_ManagerIds = KAVRI_NEW(VersionedIndexPool, kMemRenderer)(kMemUtility);
}

void DestroyManagerIdPool(void*)
{
    KAVRI_DELETE(s_ManagerIds, kMemRenderer);
    s_ManagerIds = nullptr;
}

void PushLODBias(float bias)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetLODBias(bias);
}

void PushMaximumLODLevel(int32_t level)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetMaximumLODLevel(level);
}

void CreateGlobalManager(void*)
{
    s_GlobalManager = KAVRI_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
    // The quality levels push their LOD settings here whenever a level is applied.
    QualitySettingsTargetsProvider targets = GetQualitySettingsTargetsProvider();
    targets.setLODBias = PushLODBias;
    targets.setMaximumLODLevel = PushMaximumLODLevel;
    SetQualitySettingsTargetsProvider(targets);
}

void DestroyGlobalManager(void*)
{
    QualitySettingsTargetsProvider targets = GetQualitySettingsTargetsProvider();
    if (targets.setLODBias == PushLODBias)
        targets.setLODBias = nullptr;
    if (targets.setMaximumLODLevel == PushMaximumLODLevel)
        targets.setMaximumLODLevel = nullptr;
    SetQualitySettingsTargetsProvider(targets);
    KAVRI_DELETE(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
    if (s_ManagerIds != nullptr)
        s_ManagerIds->Clear();
}

RegisterRuntimeInitializeAndCleanup s_ManagerIdPoolRegistration(CreateManagerIdPool, DestroyManagerIdPool, -1);
RegisterRuntimeInitializeAndCleanup s_GlobalManagerRegistration(CreateGlobalManager, DestroyGlobalManager, 0);
}

LODGroupManager::LODGroupManager(MemLabel label)
    : m_ManagerId(0)
    , m_Label(label)
    , m_GroupRecords(label)
    , m_LODBias(1.0f)
    , m_MaximumLODLevel(0)
    , m_CrossFadeAnimationDuration(0.5f)
    , m_CameraData(label)
{
    // A manager made outside the runtime's lifetime (a test) still gets a pool to draw from.
    CreateManagerIdPool(nullptr);
    m_ManagerId = int32_t(s_ManagerIds->Allocate()) - 1;
    m_GroupRecords.push_back(MakeEmptyRecord());
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        KAVRI_DELETE(data, m_Label);
    m_CameraData.clear_dealloc();
    m_GroupRecords.clear_dealloc();
    // A manager outliving the runtime's cleanup finds the pool cleared and has nothing to return.
    if (s_ManagerIds != nullptr && m_ManagerId >= 0 && size_t(m_ManagerId) + 1 < s_ManagerIds->GetSlotCount())
        s_ManagerIds->Free(uint32_t(m_ManagerId + 1));
}

bool LODGroupManager::SetCrossFadeAnimationDuration(float seconds)
{
    if (!(seconds > 0.0f))
        return false;
    m_CrossFadeAnimationDuration = seconds;
    return true;
}

void LODGroupManager::SetForcedMask(size_t index, uint8_t mask)
{
    if (index == 0 || index >= m_GroupRecords.size())
        return;
    m_GroupRecords[index].forcedMask = mask;
}

void LODGroupManager::Reserve(size_t count)
{
    if (count > kMaxRecords)
        count = kMaxRecords;
    m_GroupRecords.reserve(count);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.reserve(count);
        data->fades.reserve(count);
    }
}

void LODGroupManager::ClearLODGroups()
{
    m_GroupRecords.resize_uninitialized(1);
    m_GroupRecords[0] = MakeEmptyRecord();
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.resize_uninitialized(1);
        data->fades.resize_uninitialized(1);
        data->masks[0] = 0;
        data->fades[0] = 0.0f;
    }
}

CameraLODData& LODGroupManager::FindOrAddCameraData(int32_t cameraInstanceID)
{
    for (CameraLODData* data : m_CameraData)
        if (data->cameraInstanceID == cameraInstanceID)
            return *data;
    CameraLODData* data = KAVRI_NEW(CameraLODData, m_Label)(m_Label, cameraInstanceID);
    data->masks.resize_initialized(m_GroupRecords.size(), 0);
    data->fades.resize_initialized(m_GroupRecords.size(), 0.0f);
    m_CameraData.push_back(data);
    return *data;
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (m_CameraData[i]->cameraInstanceID != cameraInstanceID)
            continue;
        KAVRI_DELETE(m_CameraData[i], m_Label);
        m_CameraData[i] = m_CameraData.back();
        m_CameraData.pop_back();
        return;
    }
}

void ReleaseCameraLODState(int32_t cameraInstanceID)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->RemoveCameraLODData(cameraInstanceID);
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->ReleaseCameraLODState(cameraInstanceID);
}

LODGroupManager* GetLODGroupManager()
{
    return s_GlobalManager;
}

size_t GetLODGroupManagerSlotCount()
{
    return s_ManagerIds != nullptr ? s_ManagerIds->GetSlotCount() : 0;
}

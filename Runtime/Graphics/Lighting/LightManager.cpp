// The light manager: the enabled-light list, transform tracking and the interned parameter blocks.
#include "Runtime/Graphics/Lighting/LightManager.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>

namespace
{
LightManager* s_LightManager = nullptr;

const uint32_t kLightTransformInterest = kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale;

bool HashLess(const SharedLightParameters* a, const SharedLightParameters* b)
{
    const Hash128& x = a->GetHash();
    const Hash128& y = b->GetHash();
    if (x.hashData.u64[0] != y.hashData.u64[0])
        return x.hashData.u64[0] < y.hashData.u64[0];
    return x.hashData.u64[1] < y.hashData.u64[1];
}

bool HashEqual(const Hash128& x, const Hash128& y)
{
    return x.hashData.u64[0] == y.hashData.u64[0] && x.hashData.u64[1] == y.hashData.u64[1];
}

TransformHierarchyRef RefOf(const Light& light)
{
    const Transform* transform = light.GetTransform();
    return transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
}

void SetInterested(const Light& light, int system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const TransformHierarchyRef ref = RefOf(light);
    if (dispatch != nullptr && system >= 0 && ref.hierarchy != nullptr)
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, system, interested);
}

void Unlink(LightListNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
}

bool IsZeroBlock(const LightParameterBlock& block)
{
    for (int c = 0; c < 4; ++c)
    {
        if (block.vectors[c] + block.vectors[4 + c] + block.vectors[8 + c] != 0.0f)
            return false;
    }
    return block.word == 0;
}

// Every live light, listed or not: a disabled light shows the new colour rule once enabled too.
void RefreshManagedLightsDerivedData()
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordLight, lights);
    for (Object* object : lights)
        static_cast<LightComponent*>(object)->RefreshDerivedData();
}

// The light records read the settings through these; the texture layer describes their cookies.
bool SettingsLightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}
int32_t CurrentQualityShadowResolution()
{
    QualitySettings* quality = GetQualitySettingsIfPresent();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}
const SharedLightDataQueries kSettingsLightQueries = {SettingsLightsUseLinearIntensity, CurrentQualityShadowResolution};

void InitializeLightManager(void*)
{
    CreateLightManager();
}

void CleanupLightManager(void*)
{
    DestroyLightManager();
}

RegisterRuntimeInitializeAndCleanup s_LightManagerRegistration(InitializeLightManager, CleanupLightManager, 0);
}

Hash128 HashLightParameterBlock(const LightParameterBlock& block)
{
    Hash128 hash;
    SpookyHash128(&block, sizeof(block), hash);
    return hash;
}

SharedLightParameters* SharedLightParameters::Create(const LightParameterBlock& block, const Hash128& hash)
{
    SharedLightParameters* shared = KAVRI_NEW(SharedLightParameters, kMemDefault)();
    if (shared == nullptr)
        return nullptr;
    shared->m_Payload.zero[0] = 0;
    shared->m_Payload.zero[1] = 0;
    std::memcpy(shared->m_Payload.vectors, block.vectors, sizeof(block.vectors));
    shared->m_Payload.word = block.word;
    shared->m_Payload.one = 1.0f;
    shared->m_Hash = hash;
    shared->m_RefCount.store(1, std::memory_order_relaxed);
    return shared;
}

void SharedLightParameters::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, kMemDefault);
}

LightManager::LightManager()
    : m_SharedTable(kMemDefault)
    , m_TableDirty(0)
    , m_DefaultBlock(nullptr)
    , m_TransformSystem(-1)
{
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
    m_Head.owner = nullptr;
    const LightParameterBlock zero = {};
    m_DefaultHash = HashLightParameterBlock(zero);
    m_DefaultBlock = SharedLightParameters::Create(zero, m_DefaultHash);
}

LightManager::~LightManager()
{
    for (SharedLightParameters*& entry : m_SharedTable)
    {
        entry->Release();
        entry = nullptr;
    }
    m_SharedTable.clear_dealloc();
    m_TableDirty = 1;
    // Lights still listed keep no links into a manager that is gone.
    while (m_Head.next != &m_Head)
        Unlink(*m_Head.next);
    if (m_DefaultBlock != nullptr)
        m_DefaultBlock->Release();
}

void LightManager::AddLight(Light& light)
{
    Unlink(light.m_ListNode);
    LightListNode& node = light.m_ListNode;
    node.owner = &light;
    node.previous = &m_Head;
    node.next = m_Head.next;
    m_Head.next->previous = &node;
    m_Head.next = &node;
    SetInterested(light, m_TransformSystem, true);
}

void LightManager::RemoveLight(Light& light)
{
    Unlink(light.m_ListNode);
    SetInterested(light, m_TransformSystem, false);
}

bool LightManager::IsLightTransformUpToDate(const Light& light) const
{
    if (!light.m_ListNode.IsLinked() || m_TransformSystem < 0)
        return false;
    const TransformHierarchyRef ref = RefOf(light);
    if (ref.hierarchy == nullptr)
        return false;
    return (ref.hierarchy->m_ChangedMasks[ref.index] & TransformChangeDispatch::SystemBit(m_TransformSystem)) == 0;
}

void LightManager::UpdateChangedLights()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    if (dispatch->GetChangedTransforms(m_TransformSystem, changed) == 0)
        return;
    // Few lights move per frame: one walk of the list per moved transform.
    for (const TransformHierarchyRef& ref : changed)
    {
        for (LightListNode* node = m_Head.previous; node != &m_Head; node = node->previous)
        {
            if (RefOf(*node->owner) == ref)
                node->owner->UpdateCachedTransform();
        }
    }
}

void LightManager::GetLights(int32_t lightType, int32_t layer, dynamic_array<Light*>& out) const
{
    out.clear();
    if (layer < 0 || layer >= 32)
        return;
    const uint32_t layerBit = 1u << layer;
    ForEachLight([&](Light& light) {
        if (light.GetType() == lightType && (light.GetCullingMask() & layerBit) != 0)
            out.push_back(&light);
    });
}

int32_t LightManager::GetLightCount() const
{
    int32_t count = 0;
    ForEachLight([&](Light&) { ++count; });
    return count;
}

void LightManager::RefreshAllLightsDerivedData()
{
    ForEachLight([](Light& light) { light.RefreshDerivedData(); });
}

void LightManager::SortAndDeduplicate()
{
    // The standard sort is an introsort finished by insertion sort, as the table wants.
    std::sort(m_SharedTable.begin(), m_SharedTable.end(), HashLess);
    size_t kept = 0;
    for (size_t i = 0; i < m_SharedTable.size(); ++i)
    {
        if (kept > 0 && HashEqual(m_SharedTable[kept - 1]->GetHash(), m_SharedTable[i]->GetHash()))
        {
            m_SharedTable[i]->Release();
            continue;
        }
        m_SharedTable[kept++] = m_SharedTable[i];
    }
    m_SharedTable.resize_uninitialized(kept);
    m_TableDirty = 0;
}

SharedLightParameters* LightManager::GetSharedLightData(const LightParameterBlock& block)
{
    if (IsZeroBlock(block))
    {
        m_DefaultBlock->AddRef();
        return m_DefaultBlock;
    }
    const Hash128 hash = HashLightParameterBlock(block);
    if (HashEqual(hash, m_DefaultHash))
    {
        m_DefaultBlock->AddRef();
        return m_DefaultBlock;
    }
    if (m_TableDirty != 0)
        SortAndDeduplicate();
    size_t low = 0, high = m_SharedTable.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const Hash128& probe = m_SharedTable[middle]->GetHash();
        if (probe.hashData.u64[0] < hash.hashData.u64[0]
            || (probe.hashData.u64[0] == hash.hashData.u64[0] && probe.hashData.u64[1] < hash.hashData.u64[1]))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_SharedTable.size() && HashEqual(m_SharedTable[low]->GetHash(), hash))
    {
        m_SharedTable[low]->AddRef();
        return m_SharedTable[low];
    }
    SharedLightParameters* created = SharedLightParameters::Create(block, hash);
    if (created == nullptr)
        return nullptr;
    m_SharedTable.push_back(created);
    m_TableDirty = 1;
    created->AddRef();
    return created;
}

LightManager* GetLightManager()
{
    return s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager != nullptr)
        return;
    s_LightManager = KAVRI_NEW(LightManager, kMemDefault)();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (s_LightManager != nullptr && dispatch != nullptr)
        s_LightManager->m_TransformSystem = dispatch->RegisterSystem(kLightTransformInterest);
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    provider.refreshAllLightsDerivedData = RefreshManagedLightsDerivedData;
    SetGraphicsSettingsProvider(&provider);
    SetSharedLightDataQueries(&kSettingsLightQueries);
}

void DestroyLightManager()
{
    if (s_LightManager == nullptr)
        return;
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    if (provider.refreshAllLightsDerivedData == RefreshManagedLightsDerivedData)
    {
        provider.refreshAllLightsDerivedData = nullptr;
        SetGraphicsSettingsProvider(&provider);
    }
    SetSharedLightDataQueries(nullptr);
    int system = s_LightManager->m_TransformSystem;
    KAVRI_DELETE(s_LightManager, kMemDefault);
    s_LightManager = nullptr;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && system >= 0)
        dispatch->UnregisterSystem(system);
}

void UpdateSceneBeforeRendering()
{
    // Particle bounds and renderer registrations are final only once their update jobs finished.
    if (ParticleSystemModuleInterface* particles = GetParticleSystemModule())
        particles->SyncAllPendingUpdates();
    SceneRendererTable* table = GetSceneRendererTable();
    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    if (table != nullptr && registry != nullptr)
    {
        // Each renderer type marks what must be refreshed this frame even if it did not move.
        registry->PrepareUpdates(*table);
        registry->UpdateAllRenderers(*table);
    }
    if (LightManager* lights = GetLightManager())
        lights->UpdateChangedLights();
}

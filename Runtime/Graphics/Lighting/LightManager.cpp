// The light manager: the enabled-light list, transform tracking, the interned falloff objects, the
// sun rule and the scene update before rendering.
#include "Runtime/Graphics/Lighting/LightManager.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/GI/Enlighten/RealtimeGIManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeSeam.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <cstring>

namespace
{
// Null until CreateLightManager and again after DestroyLightManager; the free functions here that
// go through it test it for null first.
LightManager* s_LightManager = nullptr;

const uint32_t kLightTransformInterest = kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale;

// A light without a transform gives a null hierarchy and index -1. SetInterested and
// IsLightTransformUpToDate test the hierarchy before they use the index.
TransformHierarchyRef RefOf(const Light& light)
{
    const Transform* transform = light.GetTransform();
    return transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
}

// Does nothing without a dispatch, a registered system (-1 until then) or a transform, so a light
// can be listed without its moves being tracked.
void SetInterested(const Light& light, int system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const TransformHierarchyRef ref = RefOf(light);
    if (dispatch != nullptr && system >= 0 && ref.hierarchy != nullptr)
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, system, interested);
}

// True when the node was linked.
bool Unlink(LightListNode& node)
{
    if (!node.IsLinked())
        return false;
    // The neighbours are joined while the node's own pointers still hold them. The list is a ring
    // through m_Head, so the first and last nodes need no case of their own.
    node.previous->next = node.next;
    node.next->previous = node.previous;
    // Cleared links mark the node as unlisted, so a second Unlink returns false and the callers
    // leave the count alone.
    node.next = nullptr;
    node.previous = nullptr;
    return true;
}

// Compares values, not bytes: a table of -0.0f counts as zeros although its hash differs from that
// of 0.0f, and a NaN entry makes it non-zero.
bool IsZeroTable(const float table[kLightFalloffTableSize])
{
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        if (table[i] != 0.0f)
            return false;
    return true;
}

// Every live light, listed or not: a disabled light shows the new colour rule once enabled too.
void RefreshManagedLightsDerivedData()
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordLight, lights);
    for (Object* object : lights)
        static_cast<LightComponent*>(object)->RefreshDerivedData();
}

// The light records read the settings through these.
bool SettingsLightsUseLinearIntensity()
{
    // Without graphics settings the answer is false, so the linear-intensity rule is never
    // assumed.
    const GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}
int32_t CurrentQualityShadowResolution()
{
    QualitySettings* quality = GetQualitySettingsIfPresent();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}
const SharedLightDataQueries kSettingsLightQueries = {SettingsLightsUseLinearIntensity, CurrentQualityShadowResolution};

// A plain function for the falloff hook, which takes no manager. It looks the manager up at each
// call and returns null when there is none.
LightFalloffObject* AcquireFromLightManager(const float table[kLightFalloffTableSize])
{
    return s_LightManager != nullptr ? s_LightManager->AcquireFalloffObject(table) : nullptr;
}
}

Hash128 HashLightFalloffTable(const float table[kLightFalloffTableSize])
{
    // The raw bytes are hashed, so two tables match only when they are equal bit for bit.
    Hash128 hash;
    SpookyHash128(table, sizeof(float) * kLightFalloffTableSize, hash);
    return hash;
}

LightManager::LightManager()
    : m_FalloffObjects(kMemDefault)
    , m_OwnDefaultFalloff(nullptr)
    , m_TransformSystem(-1)
    , m_LightCount(0)
{
    // The empty list is the head linked to itself. Linking and unlinking then need no null checks,
    // and a walk ends when it is back at the head, whose null owner is never visited.
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
    m_Head.owner = nullptr;
    // The manager's own default is a table of zeros. It is held apart from m_FalloffObjects, so it
    // does not count in GetFalloffTableSize.
    const float zero[kLightFalloffTableSize] = {};
    m_OwnDefaultFalloff = LightFalloffObject::Create(zero, kMemDefault);
}

LightManager::~LightManager()
{
    // Gives back the one reference per entry that AcquireFalloffObject left with the table; an
    // object that others still hold lives on.
    for (InternedFalloff& entry : m_FalloffObjects)
        entry.object->Release();
    m_FalloffObjects.clear_dealloc();
    // Lights still listed keep no links into a manager that is gone.
    while (m_Head.next != &m_Head)
        Unlink(*m_Head.next);
    // Records still holding it keep it alive.
    if (m_OwnDefaultFalloff != nullptr)
        m_OwnDefaultFalloff->Release();
}

void LightManager::AddLight(Light& light)
{
    // Adding a listed light again must not count it twice: with two lights listed, the count goes
    // to 1 here and back to 2 below.
    if (Unlink(light.m_ListNode))
        --m_LightCount;
    ++m_LightCount;
    LightListNode& node = light.m_ListNode;
    node.owner = &light;
    // New nodes go in right after the head while walks follow previous from the head. After adding
    // a and then b, m_Head.next is b and m_Head.previous is a, so the walk gives a, b.
    node.previous = &m_Head;
    node.next = m_Head.next;
    m_Head.next->previous = &node;
    m_Head.next = &node;
    SetInterested(light, m_TransformSystem, true);
}

void LightManager::RemoveLight(Light& light)
{
    // The count drops only if the light was linked, so removing an unlisted light cannot make it
    // negative. The interest is withdrawn in either case.
    if (Unlink(light.m_ListNode))
        --m_LightCount;
    SetInterested(light, m_TransformSystem, false);
}

bool LightManager::IsLightTransformUpToDate(const Light& light) const
{
    // An unlisted or untracked light has no meaningful change bit, so it is reported as not up to
    // date rather than wrongly as current.
    if (!light.m_ListNode.IsLinked() || m_TransformSystem < 0)
        return false;
    const TransformHierarchyRef ref = RefOf(light);
    if (ref.hierarchy == nullptr)
        return false;
    // A move sets this system's bit in the transform's mask, and it stays set until
    // UpdateChangedLights fetches the changes.
    return (ref.hierarchy->m_ChangedMasks[ref.index] & TransformChangeDispatch::SystemBit(m_TransformSystem)) == 0;
}

void LightManager::UpdateChangedLights()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformHierarchyRef> changed(kMemTempAlloc);
    // Fetching consumes the changes: the next call does not report them again, so each one has to
    // be handled in this pass.
    if (dispatch->GetChangedTransforms(m_TransformSystem, changed) == 0)
        return;
    // Few lights move per frame: one walk of the list per moved transform.
    for (const TransformHierarchyRef& ref : changed)
    {
        for (LightListNode* node = m_Head.previous; node != &m_Head; node = node->previous)
        {
            // The walk goes on after a match, so lights that share a transform are all updated.
            if (RefOf(*node->owner) == ref)
                node->owner->UpdateTransformData();
        }
    }
}

void LightManager::GetLights(int32_t lightType, int32_t layer, dynamic_array<Light*>& out) const
{
    out.clear();
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++. Such a
    // layer gives an empty result, since out is already cleared.
    if (layer < 0 || layer >= 32)
        return;
    const uint32_t layerBit = 1u << layer;
    ForEachLight([&](Light& light) {
        if (light.GetType() == lightType && (light.GetCullingMask() & layerBit) != 0)
            out.push_back(&light);
    });
}

void LightManager::CollectLights(dynamic_array<Light*>& out) const
{
    out.clear();
    ForEachLight([&](Light& light) { out.push_back(&light); });
}

int32_t LightManager::GetLightCount() const { return m_LightCount; }

void LightManager::RefreshAllLightsDerivedData()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectLights(lights);
    for (Light* light : lights)
        light->RefreshDerivedData();
}

LightFalloffObject* LightManager::GetDefaultFalloffObject() const
{
    // Asked anew at each call, so the answer can change when the GI manager gains or loses its
    // object. No reference is added here: a caller that keeps the object must take one, as
    // AcquireFalloffObject does.
    if (RealtimeGIManager* gi = GetRealtimeGIManager())
        if (LightFalloffObject* object = gi->GetDefaultFalloffObject())
            return object;
    return m_OwnDefaultFalloff;
}

LightFalloffObject* LightManager::AcquireFalloffObject(const float table[kLightFalloffTableSize])
{
    LightFalloffObject* defaultObject = GetDefaultFalloffObject();
    const Hash128 hash = HashLightFalloffTable(table);
    // A table of zeros means the default even if the default object holds other values; otherwise
    // the table must hash like the default's.
    const bool isDefault = IsZeroTable(table) || (defaultObject != nullptr && hash == HashLightFalloffTable(defaultObject->GetTable()));
    if (isDefault && defaultObject != nullptr)
    {
        defaultObject->AddRef();
        return defaultObject;
    }
    // The hash alone identifies a table; the floats of a found entry are not compared again.
    InternedFalloff* position = std::lower_bound(m_FalloffObjects.begin(), m_FalloffObjects.end(), hash,
        [](const InternedFalloff& entry, const Hash128& key) { return Hash128Less(entry.hash, key); });
    if (position != m_FalloffObjects.end() && position->hash == hash)
    {
        position->object->AddRef();
        return position->object;
    }
    LightFalloffObject* created = LightFalloffObject::Create(table, kMemDefault);
    if (created == nullptr)
        return nullptr;
    // The position from lower_bound is still valid because the array has not changed since.
    // Inserting there keeps the hash order that the next search relies on.
    m_FalloffObjects.insert(position, InternedFalloff{hash, created});
    // The table's reference, and the caller's.
    created->AddRef();
    return created;
}

Light* FindBrightestDirectionalLight(bool checkActive)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    // A snapshot: settling a light's move (UpdateTransformIfChanged) runs through the manager.
    dynamic_array<Light*> listed(kMemTempAlloc);
    manager->CollectLights(listed);
    dynamic_array<Light*> candidates(kMemTempAlloc);
    for (Light* light : listed)
    {
        SharedLightData* data = light->GetSharedData();
        if (data == nullptr || data->m_Type != kLightDirectional)
            continue;
        if (checkActive)
        {
            light->UpdateTransformIfChanged();
            // Settling the move can give the light another record, so the pointer is fetched again
            // before the filter reads it.
            data = light->GetSharedData();
            if (GetLightBakeUsage(*data) == 2 || data->m_CullingMask == 0 || data->m_Intensity < 0.001f || !LightHasExtent(*data))
                continue;
        }
        candidates.push_back(light);
    }
    // Records are fetched again here as well, since settling a later light may have replaced the
    // record of an earlier candidate. The result indexes candidates, not listed, and is negative
    // when there are none.
    const int32_t best = FindMainLightIndex(int32_t(candidates.size()), [&](int32_t i) { return candidates[size_t(i)]->GetSharedData(); });
    return best >= 0 ? candidates[size_t(best)] : nullptr;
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
    // Without a dispatch the system stays -1: lights can still be listed, but UpdateChangedLights
    // returns at once.
    if (s_LightManager != nullptr && dispatch != nullptr)
        s_LightManager->m_TransformSystem = dispatch->RegisterSystem(kLightTransformInterest);
    // The provider is copied, changed in one field and set again, so its other callbacks stay as
    // they were.
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    provider.refreshAllLightsDerivedData = RefreshManagedLightsDerivedData;
    SetGraphicsSettingsProvider(&provider);
    SetSharedLightDataQueries(&kSettingsLightQueries);
    SetLightFalloffObjectAcquireFunction(AcquireFromLightManager);
    SetFallbackLightFalloffObject(s_LightManager->m_OwnDefaultFalloff);
}

void DestroyLightManager()
{
    if (s_LightManager == nullptr)
        return;
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    // The callback is cleared only if it is still this one; a replacement set by other code stays
    // in place.
    if (provider.refreshAllLightsDerivedData == RefreshManagedLightsDerivedData)
    {
        provider.refreshAllLightsDerivedData = nullptr;
        SetGraphicsSettingsProvider(&provider);
    }
    SetSharedLightDataQueries(nullptr);
    SetLightFalloffObjectAcquireFunction(nullptr);
    SetFallbackLightFalloffObject(nullptr);
    // The system id is saved before the delete because it lives in the manager, and the system is
    // unregistered only after the manager is gone.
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
    UpdateLightProbeProxyVolumes();
}

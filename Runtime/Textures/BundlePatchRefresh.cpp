// The object refresh after bundle patching.
#include "Runtime/Textures/BundlePatchRefresh.h"

#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// The refresh makes two passes over instance ids with a barrier between them. The first wakes the
// objects that cache asset state, then queued procedural work and the device's rendering are
// finished, and the second wakes terrain colliders. Which procedural materials and colliders are
// woken is asked through s_Queries, which is never null because the defaults stand in.
bool NoLiveTextureInput(Object&)
{
    return false;
}

void NoProceduralWork()
{
}

bool NoPhysicsShape(Object&)
{
    return false;
}

const BundlePatchRefreshQueries kDefaultQueries = {NoLiveTextureInput, NoProceduralWork, NoPhysicsShape};
// Only the pointer is kept, so an installed table must outlive its use here.
const BundlePatchRefreshQueries* s_Queries = &kDefaultQueries;

void DoNothing()
{
}

// Constructed during static initialisation, this puts the register function into the module's
// slot.
StaticModuleRegistrar s_PatchRefreshModule(kStaticModuleBundlePatchRefresh, RegisterPatchRefreshModule);
} // namespace

void SetBundlePatchRefreshQueries(const BundlePatchRefreshQueries* queries)
{
    s_Queries = queries != nullptr ? queries : &kDefaultQueries;
}

void RefreshObjectsAfterBundlePatch()
{
    if (ResourceManager* resources = GetResourceManagerIfPresent())
        resources->SetContentsChanged();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfTypes(&kTypeRecordRenderer, ids, &kTypeRecordMaterial, &kTypeRecordLightmapSettings, &kTypeRecordGUITexture,
        &kTypeRecordParticleSystem, &kTypeRecordFont, static_cast<const TypeRecord*>(nullptr));
    for (int32_t id : ids)
    {
        // An earlier object's wake-up may have destroyed this one.
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr)
            continue;
        // Procedural materials come in as derived materials, and only they are filtered; under the
        // default queries none passes.
        if (object->IsDerivedFrom(&kTypeRecordProceduralMaterial) && !s_Queries->proceduralMaterialHasLiveTextureInput(*object))
            continue;
        CallOnLoaded(*object, 0);
    }
    // The array is reused, and an id left from the first pass could otherwise reach the collider
    // query.
    ids.clear();

    s_Queries->finishProceduralMaterialWork();
    if (GfxDevice* device = GetGfxDevice())
        device->FinishRendering();

    // By id as well: a wake-up may destroy another collider.
    CollectInstanceIDsOfType(&kTypeRecordTerrainCollider, ids);
    for (int32_t id : ids)
    {
        Object* collider = FindObjectByInstanceID(id);
        if (collider != nullptr && !s_Queries->terrainColliderHasPhysicsShape(*collider))
            CallOnLoaded(*collider, 0);
    }
}

void RegisterPatchRefreshModule()
{
    RegisterModuleCallbacks(DoNothing, DoNothing, DoNothing);
}

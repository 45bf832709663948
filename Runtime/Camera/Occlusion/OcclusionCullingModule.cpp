// The engine's occlusion culling module and the scene binding through which the renderer table
// binds the loaded scenes' renderers and portals to the active scene's occlusion data.
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"

#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneManager.h"

#include <algorithm>
#include <cstring>

// The block's first 16 bytes hold its size; the handle is the data after them, still 16-byte aligned.
struct BakedOcclusionHeader
{
    // Byte count of the data alone, without these 16 header bytes.
    uint64_t size;
    uint64_t reserved;
};
static_assert(sizeof(BakedOcclusionHeader) == 16, "keeps the data 16-byte aligned");

struct OcclusionPortalStates
{
    // Upper bound for the gate index checks; valid gates run from 0 to gateCount - 1.
    int32_t gateCount;
    int32_t reserved[3];
    // gateCount bytes follow, 1 = open.
};

namespace
{
    // Steps back 16 bytes from the handle to the header. The handle must be non-null and come from
    // LoadOcclusionData, so callers test for null first.
    const BakedOcclusionHeader* HeaderOf(const BakedOcclusionData* baked) { return reinterpret_cast<const BakedOcclusionHeader*>(baked) - 1; }
    // The gate bytes start right after the 16-byte struct, in the same allocation.
    uint8_t* GatesOf(OcclusionPortalStates* states) { return reinterpret_cast<uint8_t*>(states + 1); }
}

// Allocates header and data together and returns the address after the header. For 100 input bytes
// the block is 116 bytes and the handle lies 16 bytes into it. Empty input or a failed allocation
// gives null.
BakedOcclusionData* EngineOcclusionCullingModule::LoadOcclusionData(const uint8_t* bytes, size_t size)
{
    // The last test keeps the header size plus the data size from wrapping round to a small
    // allocation.
    if (bytes == nullptr || size == 0 || size > SIZE_MAX - sizeof(BakedOcclusionHeader))
        return nullptr;
    void* block = KAVRI_MALLOC_ALIGNED(kMemCulling, sizeof(BakedOcclusionHeader) + size, 16);
    if (block == nullptr)
        return nullptr;
    BakedOcclusionHeader* header = static_cast<BakedOcclusionHeader*>(block);
    header->size = size;
    header->reserved = 0;
    // The bytes are copied, so the caller may release its buffer as soon as this returns; the
    // serialized read passes a temporary array.
    memcpy(header + 1, bytes, size);
    return reinterpret_cast<BakedOcclusionData*>(header + 1);
}

void EngineOcclusionCullingModule::UnloadOcclusionData(BakedOcclusionData* baked)
{
    // The allocation begins at the header, so that address has to be freed and not the handle.
    if (baked != nullptr)
        KAVRI_FREE(kMemCulling, const_cast<BakedOcclusionHeader*>(HeaderOf(baked)));
}

size_t EngineOcclusionCullingModule::GetOcclusionDataSize(const BakedOcclusionData* baked) { return baked != nullptr ? size_t(HeaderOf(baked)->size) : 0; }

// Makes one block of the struct plus one byte per gate. Zero gates is valid and gives a block with
// no gate bytes; missing baked data or a negative count gives null.
OcclusionPortalStates* EngineOcclusionCullingModule::CreatePortalStates(const BakedOcclusionData* baked, int32_t gateCount)
{
    if (baked == nullptr || gateCount < 0)
        return nullptr;
    void* block = KAVRI_MALLOC_ALIGNED(kMemCulling, sizeof(OcclusionPortalStates) + size_t(gateCount), 16);
    if (block == nullptr)
        return nullptr;
    OcclusionPortalStates* states = static_cast<OcclusionPortalStates*>(block);
    states->gateCount = gateCount;
    states->reserved[0] = states->reserved[1] = states->reserved[2] = 0;
    // Gates start open, so a gate that no portal claims later does not count as closed.
    memset(GatesOf(states), 1, size_t(gateCount));
    return states;
}

void EngineOcclusionCullingModule::ReleasePortalStates(OcclusionPortalStates* states)
{
    if (states != nullptr)
        KAVRI_FREE(kMemCulling, states);
}

void EngineOcclusionCullingModule::SetPortalState(OcclusionPortalStates* states, const BakedOcclusionData*, int portalIndex, bool open)
{
    // A null state is reported with the same message as an index out of range, and nothing is
    // written.
    if (states == nullptr || portalIndex < 0 || portalIndex >= states->gateCount)
    {
        ErrorString(kInvalidPortalIndexMessage);
        return;
    }
    GatesOf(states)[portalIndex] = open ? 1 : 0;
}

int32_t EngineOcclusionCullingModule::GetGateCount(const OcclusionPortalStates* states) { return states != nullptr ? states->gateCount : 0; }

// A null state or a gate outside the buffer reads as closed, although gates inside a new buffer
// start open.
bool EngineOcclusionCullingModule::IsGateOpen(const OcclusionPortalStates* states, int32_t gate)
{
    if (states == nullptr || gate < 0 || gate >= states->gateCount)
        return false;
    return reinterpret_cast<const uint8_t*>(states + 1)[gate] != 0;
}

namespace
{
    // The table hands back the untyped pointer it got from GetActiveOcclusionData. The cast is
    // valid because that pointer was converted from this same class; one converted from a base
    // class would not do.
    const OcclusionCullingData* DataOf(const void* data) { return static_cast<const OcclusionCullingData*>(data); }

    template<class T>
    T* ResolveAs(int32_t instanceID, const TypeRecord* type)
    {
        // The lookup may load the target. The type is checked before the cast, so an object of
        // another class gives null, just as a missing one does.
        Object* object = FindOrLoadPPtrTarget(instanceID);
        return object != nullptr && object->IsDerivedFrom(type) ? static_cast<T*>(object) : nullptr;
    }

    // The settings of every loaded scene that use the data, active scene first when not listed.
    void GatherSharingSettings(const OcclusionCullingData* data, dynamic_array<OcclusionCullingSettings*>& out)
    {
        out.clear();
        // Sharing is decided by comparing instance IDs, so the data of the other scenes' settings
        // need not be resolved.
        const int32_t dataID = data->GetInstanceID();
        auto add = [&](OcclusionCullingSettings* settings) {
            // The active scene's settings turn up again in the scene loop below; the search keeps
            // them from being listed twice.
            if (settings != nullptr && settings->GetOcclusionCullingDataID() == dataID && std::find(out.begin(), out.end(), settings) == out.end())
                out.push_back(settings);
        };
        add(GetOcclusionCullingSettingsIfExists());
        if (SceneManager* manager = GetSceneManager())
        {
            for (size_t i = 0; i < manager->GetSceneCount(); ++i)
            {
                const Scene* scene = manager->GetSceneAt(i);
                // Scenes still loading or unloading are left out, so their renderers and portals
                // are not bound.
                if (scene->GetLoadingState() != Scene::kLoaded)
                    continue;
                add(ResolveAs<OcclusionCullingSettings>(scene->GetLevelManagerID(kManagerOcclusionCullingSettings), &kTypeRecordOcclusionCullingSettings));
            }
        }
    }

    class OcclusionSceneBinding : public SceneOcclusionProvider
    {
    public:
        OcclusionSceneBinding() : m_Settings(kMemCulling), m_IDs(kMemCulling) {}

        // Data without a baked block counts as no data, so the table gets null and not an object
        // with nothing to bind.
        const void* GetActiveOcclusionData() override
        {
            const OcclusionCullingSettings* settings = GetOcclusionCullingSettingsIfExists();
            const OcclusionCullingData* data = settings != nullptr ? settings->GetOcclusionCullingData() : nullptr;
            return data != nullptr && data->GetBakedData() != nullptr ? data : nullptr;
        }
        int GetRendererCount(const void* data) override { return DataOf(data)->GetTotalRendererCount(); }
        // Refills m_Settings, which GetLoadedSceneRenderers then indexes. This has to be called
        // first, with the same data, and the scene numbers hold until the next gathering.
        int GetLoadedSceneCount(const void* data) override
        {
            GatherSharingSettings(DataOf(data), m_Settings);
            return int(m_Settings.size());
        }
        // Gives the instance IDs of one sharing scene's static renderers and the index where its
        // slice starts. The IDs live in m_IDs, so the pointer is good until the next call and must
        // not be freed by the caller.
        bool GetLoadedSceneRenderers(const void* data, int scene, int32_t& firstIndex, const int32_t*& ids, int32_t& count) override
        {
            if (scene < 0 || size_t(scene) >= m_Settings.size())
                return false;
            const OcclusionCullingSettings& settings = *m_Settings[scene];
            const OcclusionScene* entry = DataOf(data)->FindScene(settings.GetSceneGUID());
            int64_t first = 0, end = 0;
            // A scene missing from the table or holding a bad slice is refused; the outputs are
            // then left untouched.
            if (entry == nullptr || !GetOcclusionSlice(entry->indexRenderers, entry->sizeRenderers, first, end))
                return false;
            // The stored slice and the scene's own list can differ in length, and the shorter one
            // wins. With a slice of 10 at index 50 and 8 listed renderers, 8 IDs come back for
            // indices 50 to 57.
            const size_t bound = std::min<size_t>(size_t(entry->sizeRenderers), settings.GetStaticRenderers().size());
            m_IDs.resize_uninitialized(bound);
            for (size_t i = 0; i < bound; ++i)
                m_IDs[i] = settings.GetStaticRenderers()[i].GetInstanceID();
            firstIndex = entry->indexRenderers;
            ids = m_IDs.data();
            count = int32_t(bound);
            return true;
        }
        int GetObjectCount(const void* data) override
        {
            OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
            return module != nullptr ? module->GetObjectCount(DataOf(data)->GetBakedData()) : 0;
        }
        int32_t GetObjectUserValue(const void* data, int objectIndex) override
        {
            OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
            // Without a module the answer is -1, the same value the engine's own module gives.
            return module != nullptr ? module->GetObjectUserID(DataOf(data)->GetBakedData(), objectIndex) : -1;
        }
        // More than an allocation: it also assigns gate numbers to the portals and gathers
        // m_Settings again, so a walk over loaded scenes must not be in progress. The result goes
        // back through FreePortalState.
        void* CreatePortalState(const void* data) override { return BindPortals(*DataOf(data)); }
        void FreePortalState(void* portalState) override
        {
            if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
                module->ReleasePortalStates(static_cast<OcclusionPortalStates*>(portalState));
        }
        void SetPortalOpen(const void* data, void* portalState, int portalIndex, bool open) override
        {
            if (OcclusionCullingModuleInterface* module = GetOcclusionCullingModule())
                module->SetPortalState(static_cast<OcclusionPortalStates*>(portalState), DataOf(data)->GetBakedData(), portalIndex, open);
        }
        void ResetPortalIndices() override { ResetOcclusionPortalIndices(); }

    private:
        // Portal i of a sharing scene gets gate R + indexPortals + i, R the data's renderer count.
        OcclusionPortalStates* BindPortals(const OcclusionCullingData& data)
        {
            OcclusionCullingModuleInterface* module = GetOcclusionCullingModule();
            if (module == nullptr)
                return nullptr;
            GatherSharingSettings(&data, m_Settings);
            // Gates are numbered after the renderers, so this total is the base of every portal's
            // gate number.
            const int64_t renderers = data.GetTotalRendererCount();
            int64_t gateCount = 0;
            // The first pass finds the end of the highest gate in use. With 100 renderers, a scene
            // at portal index 0 with 3 portals ends at 103. A second at index 3 with a slice of 4
            // but 2 listed portals ends at 105, so 105 gates are made.
            for (const OcclusionCullingSettings* settings : m_Settings)
            {
                int64_t first = 0, end = 0;
                const OcclusionScene* entry = data.FindScene(settings->GetSceneGUID());
                // Testing the whole slice against the 32-bit range keeps the later casts to
                // int32_t exact.
                if (entry != nullptr && GetOcclusionSlice(entry->indexPortals, entry->sizePortals, first, end) && renderers + end <= INT32_MAX)
                    gateCount = std::max(gateCount, renderers + std::min<int64_t>(end, first + int64_t(settings->GetPortals().size())));
            }
            OcclusionPortalStates* states = module->CreatePortalStates(data.GetBakedData(), int32_t(gateCount));
            if (states == nullptr)
                return nullptr;
            // The second pass repeats the tests of the first, so the gates it sets lie below
            // gateCount. In the example above, the second scene's portals get gates 103 and 104.
            for (const OcclusionCullingSettings* settings : m_Settings)
            {
                int64_t first = 0, end = 0;
                const OcclusionScene* entry = data.FindScene(settings->GetSceneGUID());
                if (entry == nullptr || !GetOcclusionSlice(entry->indexPortals, entry->sizePortals, first, end) || renderers + end > INT32_MAX)
                    continue;
                const int64_t bound = std::min<int64_t>(end - first, int64_t(settings->GetPortals().size()));
                for (int64_t i = 0; i < bound; ++i)
                {
                    OcclusionPortal* portal = ResolveAs<OcclusionPortal>(settings->GetPortals()[size_t(i)].GetInstanceID(), &kTypeRecordOcclusionPortal);
                    // A portal that does not resolve is skipped without shifting the others; its
                    // gate keeps its number and stays open.
                    if (portal == nullptr)
                        continue;
                    const int32_t gate = int32_t(renderers + first + i);
                    // The portal is told its number before its state is copied, so portal and gate
                    // byte agree on the index.
                    portal->SetPortalIndex(gate);
                    // A new buffer has its gates open, so a portal that is closed at this moment
                    // has to be written in.
                    module->SetPortalState(states, data.GetBakedData(), gate, portal->GetEffectiveOpen());
                }
            }
            return states;
        }

        // Scratch list of pointers the binding does not own, refilled by each gathering. It is
        // kept as a member so that scene numbers stay usable between calls.
        dynamic_array<OcclusionCullingSettings*> m_Settings;
        // Backing store for the ID pointer handed out by GetLoadedSceneRenderers.
        dynamic_array<int32_t> m_IDs;
    };

    // Single static instances; their addresses let uninstalling tell its own objects from someone
    // else's.
    EngineOcclusionCullingModule s_Module;
    OcclusionSceneBinding s_Binding;
}

void InstallOcclusionCullingModule()
{
    // The occlusion culling module, when linked, publishes its own at engine initialisation.
    if (GetOcclusionCullingModule() == nullptr)
        SetOcclusionCullingModule(&s_Module);
    // Set even when another module is already in place, because the binding looks up the current
    // module on each use and works with either.
    SetSceneOcclusionProvider(&s_Binding);
}

void UninstallOcclusionCullingModule()
{
    // Withdrawn while the module is still set, since the binding releases portal states through
    // that module. A provider installed by someone else stays.
    if (GetSceneOcclusionProvider() == &s_Binding)
        SetSceneOcclusionProvider(nullptr);
    // A module published by other code is left in place.
    if (GetOcclusionCullingModule() == &s_Module)
        SetOcclusionCullingModule(nullptr);
}

// The scene's lightmap settings: the shared record's copy-on-write, the lightmaps and their scene
// ranges, the probes in use, the stored form with its older layouts, scene loads and unloads and
// the active-scene handover.
#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

// Keeps the lighting of the loaded scenes in one settings object and keeps renderer indices in
// step with it. The object owns the source lists: lightmaps, their scene ranges, the realtime GI
// mapping and the probe reference. The texture IDs and modes derived or read from files sit in a
// reference-counted record that is cloned before a write while another holder has it.
// RebuildTextureIDs must follow a change to the lightmap list, because the record's entries match
// it index for index. Scene events drive the rest: activation merges a scene and raises its
// renderers' indices, unloading removes its range and lowers the later ones.
template<>
struct SerializeTraits<LightmapData>
{
    static const char* GetTypeString() { return "LightmapData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 36;
    template<class TransferFunction>
    static void Transfer(LightmapData& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferTextureReference(transfer, data.m_Lightmap, "m_Lightmap");
        TransferTextureReference(transfer, data.m_DirLightmap, "m_DirLightmap");
        TransferTextureReference(transfer, data.m_ShadowMask, "m_ShadowMask");
        // Version 1 stored the second texture under another name. It is read into the same member,
        // so the rest of the code only deals with m_DirLightmap.
        if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
            if (transfer.IsStoredVersionAtMost(1))
                TransferTextureReference(transfer, data.m_DirLightmap, "m_IndirectLightmap");
    }

    // Gives PPtr the target type's record, which is all the reference needs here; the texture
    // class itself is not required.
    struct Texture2DReference
    {
        static const TypeRecord* GetTypeRecord() { return &kTypeRecordTexture2D; }
    };
    template<class TransferFunction>
    static void TransferTextureReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
    {
        // The member is a bare instance ID, so it is wrapped in a PPtr for the transfer to treat
        // it as an object reference and not as a plain number.
        PPtr<Texture2DReference> reference(instanceID);
        transfer.Transfer(reference, name);
        // The wrapper is a local copy, so a new ID has to be carried back by hand. A remap does
        // this only in the mode that reads references; otherwise the member stays as it was.
        if constexpr (TransferFunction::IsReading())
            instanceID = reference.GetInstanceID();
        else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
        {
            if (transfer.IsReadingReferences())
                instanceID = reference.GetInstanceID();
        }
    }
};

template<>
struct SerializeTraits<GISettings>
{
    static const char* GetTypeString() { return "GISettings"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(GISettings& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_BounceScale, "m_BounceScale");
        transfer.Transfer(data.m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(data.m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(data.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        // Works on a copy so that the substitution below reaches the stream only: with baked
        // lightmaps off, a mode of 1 is written as 0 while the object keeps its 1.
        uint32_t mode = uint32_t(data.m_EnvironmentLightingMode);
        // Without baked lightmaps there is nothing to take the environment from.
        if constexpr (!TransferFunction::IsReading())
            if (!data.m_EnableBakedLightmaps && mode == 1)
                mode = 0;
        transfer.Transfer(mode, "m_EnvironmentLightingMode");
        if constexpr (TransferFunction::IsReading())
            data.m_EnvironmentLightingMode = int32_t(mode);
        transfer.Transfer(data.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(data.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
            if (transfer.IsStoredVersionAtMost(1))
            {
                // Version 1 held a flag instead of the mode, and its result replaces the mode read
                // above: true gives 0, false gives 1. Starting from true makes 0 the outcome when
                // the field is absent.
                bool dynamicEnvironment = true;
                transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
                data.m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
            }
    }
};

namespace
{
// The call is made for its effect; initialising a constant is what runs it during static
// initialisation. It also hands over the pair of functions that hook and unhook the scene events.
const bool s_LightmapSettingsRegistered = SetEngineClassFunctions(kTypeRecordLightmapSettings, ProduceEngineObject<LightmapSettings>,
    sizeof(LightmapSettings), RegisterLightmapSettingsCallbacks, nullptr, CleanupLightmapSettingsCallbacks);

// Takes precedence over the manager table while set. It is not owned, and the destructor clears it
// if it names the dying object.
LightmapSettings* s_LightmapSettings = nullptr;
// Stays null until a table is installed, so code that resolves textures has to check it first.
const LightmapTextureQueries* s_TextureQueries = nullptr;

const char* LightmapsModeName(int32_t mode) { return mode == 0 ? "Non-Directional" : "Directional"; }

LightmapSettings* AsLightmapSettings(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordLightmapSettings) ? static_cast<LightmapSettings*>(object) : nullptr;
}

// Raises a 16-bit lightmap index that names a lightmap; the two "none" values stay.
uint16_t OffsetLightmapIndex(uint16_t index, int32_t offset)
{
    // With an offset of 2, index 1 becomes 3, while 0xFFFE and 0xFFFF come back unchanged. The sum
    // is cut to 16 bits, which is why the merge checks the lightmap limit before raising baked
    // indices.
    return index <= 0xFFFD ? uint16_t(index + offset) : index;
}

LightmapSettings* SceneLightmapSettings(int32_t handle)
{
    SceneManager* scenes = GetSceneManager();
    // Handle 0 stands for no scene. That, an unknown handle and a missing scene manager all end in
    // null, which callers take as nothing to do.
    Scene* scene = scenes != nullptr && handle != 0 ? scenes->FindSceneByHandle(handle) : nullptr;
    return scene != nullptr ? AsLightmapSettings(scene->GetLevelManager(kManagerLightmapSettings)) : nullptr;
}

// The baked and realtime lighting of every loaded scene follows the active scene.
void OnActiveSceneChanged(int32_t previousScene, int32_t newScene)
{
    LightmapSettings* previous = SceneLightmapSettings(previousScene);
    LightmapSettings* next = SceneLightmapSettings(newScene);
    // The handover needs settings on both sides; if either scene has none, the new scene's
    // settings stay as they are.
    if (previous == nullptr || next == nullptr)
        return;
    next->m_LightProbes = previous->m_LightProbes;
    if (previous != next)
    {
        next->m_Lightmaps = previous->m_Lightmaps;
        next->m_LightmapRanges = previous->m_LightmapRanges;
    }
    next->m_EnlightenSceneMapping = previous->m_EnlightenSceneMapping;
    // The probe data pointer and the texture IDs are derived from the members just copied, so they
    // can only be refreshed after the copies.
    next->RefreshLightProbeData();
    next->RebuildTextureIDs();
    const dynamic_array<DynamicLightmapEntry>& realtime = previous->GetSharedLightingData().m_DynamicLightmaps;
    next->SetRealtimeLightmapTextureIDs(realtime.begin(), int32_t(realtime.size()));
}
}

const TypeRecord* LightmapSettings::GetTypeRecord() { return &kTypeRecordLightmapSettings; }

// The shared record is created here and not left to the first use, because Transfer takes the
// pointer directly when it writes.
LightmapSettings::LightmapSettings(MemLabel label)
    : LevelGameManager(label)
    , m_SharedLightingData(SharedLightmapSettingsData::Create())
    , m_LightProbeData(nullptr)
    , m_Lightmaps(kMemDynamicArray)
    , m_LightmapRanges(kMemDynamicArray)
    , m_UseShadowmask(true)
    , m_HasBakedLighting(false)
    , m_HasRealtimeLighting(false)
{
}

LightmapSettings::~LightmapSettings()
{
    if (s_LightmapSettings == this)
        s_LightmapSettings = nullptr;
    // Gives up only this object's reference; a record that someone acquired earlier lives on until
    // that holder releases it.
    if (m_SharedLightingData != nullptr)
        m_SharedLightingData->Release();
}

SharedLightmapSettingsData& LightmapSettings::GetSharedLightingData()
{
    if (m_SharedLightingData == nullptr)
        m_SharedLightingData = SharedLightmapSettingsData::Create();
    return *m_SharedLightingData;
}

// The caller owns the added reference and must call Release. While it is held, changes made
// through GetWritableLightingData go to a clone, so the holder keeps seeing the values it
// acquired.
SharedLightmapSettingsData* LightmapSettings::AcquireLightingData()
{
    SharedLightmapSettingsData& data = GetSharedLightingData();
    data.AddRef();
    return &data;
}

// Returns a record that this object alone holds. After one AcquireLightingData the count is 2, so
// the next write clones the record, leaves the old one to the holder and continues on the copy. A
// reference taken earlier from GetSharedLightingData may therefore name the old record after this
// call.
SharedLightmapSettingsData& LightmapSettings::GetWritableLightingData()
{
    SharedLightmapSettingsData& data = GetSharedLightingData();
    // A plain read: only the settings add references, so a count of 1 cannot grow meanwhile.
    if (data.GetRefCount() == 1)
        return data;
    // Clone before Release: the other holder may let go in the meantime, and then this Release
    // would free the source of the copy.
    SharedLightmapSettingsData* copy = SharedLightmapSettingsData::Clone(data);
    data.Release();
    m_SharedLightingData = copy;
    return *copy;
}

// Beyond the base class, only the shadowmask flag and the GI settings go back to defaults; the
// lightmaps, their ranges and the lightmaps mode are not touched here.
void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    GetWritableLightingData().m_GISettings = GISettings();
}

// Reading fills in references and lists only. The cached probe pointer and the texture entries are
// worked out here, once those are in place.
void LightmapSettings::OnLoaded()
{
    RefreshLightProbeData();
    RebuildTextureIDs();
}

// Looks the asset up by instance ID on each call, loading it if needed, and checks its type before
// the cast. A reference that is empty, unresolved or of another type gives null.
LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = m_LightProbes.IsNull() ? nullptr : FindOrLoadPPtrTarget(m_LightProbes.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordLightProbes) ? static_cast<LightProbes*>(object) : nullptr;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes.SetInstanceID(probes != nullptr ? probes->GetInstanceID() : 0);
    // Without this the cached pointer would still lead into the previous asset.
    RefreshLightProbeData();
}

// Caches a raw pointer into the probes object, which this class does not own, so it has to be
// renewed whenever the reference changes.
void LightmapSettings::RefreshLightProbeData()
{
    LightProbes* probes = GetLightProbes();
    m_LightProbeData = probes != nullptr ? &probes->GetData() : nullptr;
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetData().GetProbeCount() > 0;
}

// Stricter than HasLightProbes: an asset can hold probes and still have no tetrahedra, in which
// case that one is true and this one false.
bool LightmapSettings::HasLightProbeCells() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    // Passing the object's own list is allowed and skips the copy, while the ranges and texture
    // IDs are still redone.
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps = lightmaps;
    // The new list belongs to no scene yet, so RemoveSceneLightmaps finds nothing to remove until
    // a load or an append records a range.
    m_LightmapRanges.clear();
    RebuildTextureIDs();
}

bool LightmapSettings::CanAppendLightmaps(int32_t count) const
{
    // Added in 64 bits so that a large count cannot overflow past the check. The limit also keeps
    // real indices clear of the two "none" values: 65,533 lightmaps end at index 65,532.
    return int64_t(m_Lightmaps.size()) + count <= kMaxLightmaps;
}

bool LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    const int32_t n = int32_t(lightmaps.size());
    // An empty list counts as success and leaves no range behind, so the scene has nothing to
    // remove later.
    if (n <= 0)
        return true;
    if (!CanAppendLightmaps(n))
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", n, kMaxLightmaps).c_str());
        return false;
    }
    // Taken before the list grows, since the old size is where the new range begins: 3 lightmaps
    // appended to 2 give first index 2 and count 3.
    const int32_t first = int32_t(m_Lightmaps.size());
    for (const LightmapData& lightmap : lightmaps)
        m_Lightmaps.push_back(lightmap);
    AppendSceneLightingRange(m_LightmapRanges, SceneLightingRange{scene, first, n, 0, 0});
    RebuildTextureIDs();
    return true;
}

// Cuts the scene's lightmaps out and tells the caller which renderer indices must follow. With
// scenes of 2, 3 and 1 lightmaps, removing the first gives start 2 and shift -2, and the remaining
// ranges begin at 0 and 3. An unknown scene, or the last one, gives -1 and 0 because nothing
// moves.
void LightmapSettings::RemoveSceneLightmaps(int32_t scene, int32_t& start, int32_t& shift)
{
    start = -1;
    shift = 0;
    const int32_t index = FindSceneLightingRange(m_LightmapRanges, scene);
    if (index < 0)
        return;
    // A copy, because the entry is erased below and its numbers are still needed afterwards.
    const SceneLightingRange range = m_LightmapRanges[size_t(index)];
    // Both ends are clamped to the list, so a range that reaches past it cannot make the erase run
    // over the end.
    const size_t first = std::min<size_t>(size_t(range.firstIndex), m_Lightmaps.size());
    const size_t end = std::min<size_t>(first + size_t(range.indexCount), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_LightmapRanges.erase(m_LightmapRanges.begin() + index);
    // Moving every later entry down relies on the ranges standing in the order of their first
    // index, which appending at the end provides.
    for (size_t i = size_t(index); i < m_LightmapRanges.size(); ++i)
        m_LightmapRanges[i].firstIndex -= range.indexCount;
    RebuildTextureIDs();
    if (size_t(index) < m_LightmapRanges.size())
    {
        // Expressed in indices from before the removal, because that is what the renderers still
        // store when the caller compares them.
        start = range.firstIndex + range.indexCount;
        shift = -range.indexCount;
    }
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const DynamicLightmapEntry* entries, int32_t count)
{
    SharedLightmapSettingsData& data = GetWritableLightingData();
    data.m_DynamicLightmaps.clear_dealloc();
    if (entries != nullptr && count > 0)
        data.m_DynamicLightmaps.assign(entries, entries + count);
}

void LightmapSettings::Clear()
{
    m_Lightmaps.clear();
    m_LightmapRanges.clear();
    m_EnlightenSceneMapping.Clear();
    // Runs after the list is emptied, so it also drops the record's static entries and its shadow
    // mask flag. The probes and the modes are kept.
    RebuildTextureIDs();
    GetWritableLightingData().m_DynamicLightmaps.clear_dealloc();
}

// Makes one entry per lightmap in the same order. A texture that does not resolve still gets an
// entry with the default ID, since skipping it would shift the indices of all that follow.
void LightmapSettings::RebuildTextureIDs()
{
    SharedLightmapSettingsData& data = GetWritableLightingData();
    data.m_Lightmaps.clear_dealloc();
    data.m_HasShadowMasks = false;
    data.m_Lightmaps.reserve(m_Lightmaps.size());
    for (const LightmapData& lightmap : m_Lightmaps)
    {
        data.m_Lightmaps.push_back(StaticLightmapEntry{GetLightmapTextureIDOrDefault(lightmap.m_Lightmap),
            GetLightmapTextureIDOrDefault(lightmap.m_DirLightmap), GetLightmapTextureIDOrDefault(lightmap.m_ShadowMask)});
        // Asks for the real texture again and does not look at the entry, which holds the default
        // texture's ID when the mask is missing and would make the flag true for every lightmap.
        if (s_TextureQueries != nullptr && lightmap.m_ShadowMask != 0 && s_TextureQueries->textureID(lightmap.m_ShadowMask) != 0)
            data.m_HasShadowMasks = true;
    }
}

// Any value but 0 and 1 is refused with false and leaves the current mode in place.
bool LightmapSettings::SetLightmapsMode(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return false;
    GetWritableLightingData().m_LightmapsMode = mode;
    return true;
}

template<typename TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(11);
    SharedLightmapSettingsData* data = m_SharedLightingData;
    // A read fills a record of this object's own, so holders of the previous one do not see values
    // change under them. A remap needs the same only when it reads references.
    if constexpr (TransferFunction::IsReading())
        data = &GetWritableLightingData();
    else if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        if (transfer.IsReadingReferences())
            data = &GetWritableLightingData();
    }
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(data->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(data->m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
    transfer.Align();

    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // These conversions come after the current fields were read, because they override them
        // for older files. A version 8 file with mode 2 ends at 1, and one of version 3 or older
        // ends at 1 whatever it held.
        if (transfer.IsStoredVersionAtMost(3))
            data->m_LightmapsMode = 1;
        if (transfer.IsStoredVersionAtMost(1))
            data->m_Mode = 2;
        if (transfer.IsStoredVersionAtMost(8) && data->m_LightmapsMode > 1)
            data->m_LightmapsMode = 1;
        if (transfer.IsStoredVersionAtMost(9))
        {
            // Up to version 9 the flag was a number: 2 turns the shadowmask on, 0 turns it off.
            // Starting from 0 means that an old file without the field loads with it off, although
            // the constructor's default is on.
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            m_UseShadowmask = shadowMaskMode > 0;
        }
        else if (transfer.IsStoredVersionAtMost(10))
            transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Only the two modes exist; a file naming another gets the directional one.
        if (data->m_LightmapsMode != 0 && data->m_LightmapsMode != 1)
            data->m_LightmapsMode = 1;
        if (!m_EnlightenSceneMapping.IsValid())
        {
            ErrorString("The lightmap settings' realtime GI scene mapping names systems, renderers or atlases it does not hold; it is cleared.");
            m_EnlightenSceneMapping.Clear();
        }
    }
    // Mode 2 is what the version 1 conversion sets. It is turned into mode 1 with baked lightmaps
    // on and realtime ones off.
    if (data->m_Mode == 2)
    {
        data->m_Mode = 1;
        data->m_GISettings.m_EnableBakedLightmaps = true;
        data->m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

// The template's body is in this source file, so each transfer type has to be instantiated here; a
// new one needs its own line.
template void LightmapSettings::Transfer(StreamWriteTransfer& transfer);
template void LightmapSettings::Transfer(StreamReadTransfer& transfer);
template void LightmapSettings::Transfer(PPtrRemapTransfer& transfer);
template void LightmapSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void LightmapSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::OnSceneLoaded(int32_t scene, const dynamic_array<int32_t>& loadedObjects, int32_t loadMode)
{
    // Modes 0 and 2 replace the scene, so all lightmaps held are its own and one range covers
    // them: scene 7 with 2 lightmaps gets first index 0 and count 2. Modes 1 and 5 merge, and any
    // other mode only reaches the module below.
    if (loadMode == 0 || loadMode == 2)
    {
        m_EnlightenSceneMapping.ResetSceneRanges(scene);
        if (!m_Lightmaps.empty())
        {
            m_LightmapRanges.clear();
            m_LightmapRanges.push_back(SceneLightingRange{scene, 0, int32_t(m_Lightmaps.size()), 0, 0});
        }
    }
    else if (loadMode == 1 || loadMode == 5)
        MergeLoadedScene(scene, loadedObjects);
    // Told last and for every mode, so that the module finds the mapping with the new scene
    // already in it.
    if (RealtimeGIModuleInterface* gi = GetRealtimeGIModule())
        gi->OnSceneLoaded(scene, loadMode);
}

void LightmapSettings::MergeLoadedScene(int32_t scene, const dynamic_array<int32_t>& loadedObjects)
{
    LightmapSettings* loaded = nullptr;
    for (int32_t id : loadedObjects)
        if ((loaded = AsLightmapSettings(FindOrLoadPPtrTarget(id))) != nullptr)
            break;
    // A scene without settings of its own, or one whose settings are the ones in use, has nothing
    // to merge.
    if (loaded == nullptr || loaded == this)
        return;
    const bool hasLighting = !loaded->m_Lightmaps.empty() || loaded->m_EnlightenSceneMapping.HasData();
    if (hasLighting)
    {
        if (loaded->GetLightmapsMode() != GetLightmapsMode())
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                LightmapsModeName(GetLightmapsMode()), LightmapsModeName(loaded->GetLightmapsMode()), LightmapsModeName(GetLightmapsMode()))
                              .c_str());
        // Both offsets have to be read before the appends below, which change the sizes they come
        // from.
        const int32_t lightmapOffset = int32_t(m_Lightmaps.size());
        const int32_t atlasOffset = m_EnlightenSceneMapping.GetSystemAtlasCount();
        // Refused before any index moves: the loaded renderers keep indices into their own
        // lightmaps rather than pointing past ours.
        const bool fits = CanAppendLightmaps(int32_t(loaded->m_Lightmaps.size()));
        // When both offsets are 0 the loaded indices are already right and the pass over the
        // objects is saved.
        if (fits && (lightmapOffset != 0 || atlasOffset != 0))
        {
            for (int32_t id : loadedObjects)
            {
                Object* object = FindObjectByInstanceID(id);
                if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordRenderer))
                    continue;
                Renderer& renderer = *static_cast<Renderer*>(object);
                // Slot 0 indexes the lightmap list and slot 1 the realtime atlases, so each takes
                // its own offset. With 2 lightmaps held, a stored baked index of 1 becomes 3.
                renderer.SetLightmapIndex(OffsetLightmapIndex(renderer.GetStoredLightmapIndex(0), lightmapOffset), 0);
                renderer.SetLightmapIndex(OffsetLightmapIndex(renderer.GetStoredLightmapIndex(1), atlasOffset), 1);
            }
            if (TerrainModuleInterface* terrain = GetTerrainModule())
                terrain->OffsetLightmapIndices(loadedObjects, lightmapOffset, atlasOffset);
        }
        // Called even when the lightmaps do not fit: it checks the limit again, logs the error and
        // leaves the list alone.
        AppendLightmaps(scene, loaded->m_Lightmaps);
        if (loaded->m_EnlightenSceneMapping.HasData())
        {
            // The loaded mapping may come without ranges. Giving it one for this scene first lets
            // the combined mapping find the scene again when it unloads.
            if (loaded->m_EnlightenSceneMapping.m_SceneRanges.empty())
                loaded->m_EnlightenSceneMapping.ResetSceneRanges(scene);
            m_EnlightenSceneMapping.AppendScene(loaded->m_EnlightenSceneMapping);
        }
    }
    LightProbes* probes = loaded->GetLightProbes();
    // A scene without probes leaves those in use alone; one that has some replaces them.
    if (probes != nullptr && probes->GetData().GetProbeCount() > 0)
        SetLightProbes(probes);
}

// Removes the scene's data first, since that yields the start and shift values, then applies them
// to the renderers and terrains that remain.
void OnLightmapSettingsSceneUnloaded(int32_t scene)
{
    LightmapSettings* settings = FindLightmapSettings();
    if (settings == nullptr)
        return;
    int32_t atlasStart = -1, atlasShift = 0;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    if (mapping.FindSceneRange(scene) != nullptr)
    {
        mapping.RemoveScene(scene, atlasStart, atlasShift);
        // The module's systems are rebuilt from what the mapping still holds.
        if (RealtimeGIModuleInterface* gi = GetRealtimeGIModule())
            gi->UpdateSystems(scene, false, "");
    }
    int32_t lightmapStart = -1, lightmapShift = 0;
    settings->RemoveSceneLightmaps(scene, lightmapStart, lightmapShift);
    // No shift means the scene held nothing or stood last, so the search through all renderers can
    // be skipped.
    if (lightmapShift == 0 && atlasShift == 0)
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordRenderer, renderers);
    for (Object* object : renderers)
    {
        if (object->IsPersistent())
            continue;
        Renderer& renderer = *static_cast<Renderer*>(object);
        const uint16_t baked = renderer.GetStoredLightmapIndex(0);
        // A start of -1 turns into 0xFFFFFFFF as unsigned, which no 16-bit index reaches, so a
        // slot with nothing to move needs no test of its own. With start 2 and shift -2, index 3
        // becomes 1, index 1 stays, and the two "none" values are kept by the upper bound.
        if (baked >= uint32_t(lightmapStart) && baked <= 0xFFFD)
            renderer.SetLightmapIndex(int32_t(uint16_t(baked + lightmapShift)), 0);
        const uint16_t realtime = renderer.GetStoredLightmapIndex(1);
        if (realtime >= uint32_t(atlasStart) && realtime <= 0xFFFD)
            renderer.SetLightmapIndex(int32_t(uint16_t(realtime + atlasShift)), 1);
    }
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->ShiftLightmapIndices(lightmapStart, lightmapShift, atlasStart, atlasShift);
}

LightmapSettings* GetLightmapSettings() { return s_LightmapSettings != nullptr ? s_LightmapSettings : GetManagerAs<LightmapSettings>(kManagerLightmapSettings); }
LightmapSettings* FindLightmapSettings() { return GetLightmapSettings(); }
void SetLightmapSettings(LightmapSettings* settings) { s_LightmapSettings = settings; }

LightProbes* GetCurrentLightProbes()
{
    LightmapSettings* settings = FindLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Keeps the pointer and not a copy, so the table must outlive its use here; null makes texture IDs
// resolve to 0.
void SetLightmapTextureQueries(const LightmapTextureQueries* queries) { s_TextureQueries = queries; }

Vector4f LightmapSettings::GetFirstLightmapInfo() const
{
    int32_t format = 0, colorSpace = 0;
    // The order of the tests matters: the list and the function pointer are checked before the
    // first lightmap is read and queried.
    const bool resolved = !m_Lightmaps.empty() && s_TextureQueries != nullptr && s_TextureQueries->lightmapFormat != nullptr &&
                          s_TextureQueries->lightmapFormat(m_Lightmaps[0].m_Lightmap, format, colorSpace);
    float decode[4];
    // The linear decode needs both a linear player and a texture with a non-zero colour space. If
    // the texture did not resolve, format 0 without linear is used.
    if (resolved)
        ComputeHDRDecodeValues(format, GetActiveColorSpace() == 1 && colorSpace != 0, decode);
    else
        ComputeHDRDecodeValues(0, false, decode);
    return Vector4f(decode[0], decode[1], decode[2], decode[3]);
}

bool RealtimeGIHasHDROutput()
{
    RealtimeGIModuleInterface* gi = GetRealtimeGIModule();
    return gi != nullptr && gi->HasHDROutput();
}

Vector4f GetRealtimeLightmapDecodeValues()
{
    return Vector4f(RealtimeGIHasHDROutput() ? 1.0f : 5.0f, GetActiveColorSpace() == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}

// ID 0 is never queried and, like a texture that does not resolve, falls back to the default
// texture. Only a missing query table gives 0.
uint32_t GetLightmapTextureIDOrDefault(int32_t instanceID)
{
    if (s_TextureQueries == nullptr)
        return 0;
    const uint32_t id = instanceID != 0 ? s_TextureQueries->textureID(instanceID) : 0u;
    return id != 0 ? id : s_TextureQueries->defaultTextureID();
}

namespace
{
// A scene's objects are in place and its level managers active (single loads) but not yet awake:
// the current lightmap settings take the loaded scene's lighting by the load mode.
void OnLightmapSettingsSceneActivating(int32_t scene, void* awakeQueue, int32_t loadMode)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    // Without a queue the list stays empty: a merge then finds no loaded settings and does
    // nothing, while a replacing load still records its range.
    if (awakeQueue != nullptr)
        static_cast<const AwakeFromLoadQueue*>(awakeQueue)->CollectInstanceIDs(loaded);
    current->OnSceneLoaded(scene, loaded, loadMode);
}
}

void RegisterLightmapSettingsCallbacks()
{
    GetEngineEventCallbacks().sceneActivating.Register(OnLightmapSettingsSceneActivating);
    GetEngineEventCallbacks().sceneUnloading.Register(OnLightmapSettingsSceneUnloaded);
    GetEngineEventCallbacks().activeSceneChanged.Register(OnActiveSceneChanged);
}

// Mirrors the registration function for function; a callback added there has to be removed here
// too, or the event would keep calling it.
void CleanupLightmapSettingsCallbacks()
{
    GetEngineEventCallbacks().sceneActivating.Unregister(OnLightmapSettingsSceneActivating);
    GetEngineEventCallbacks().sceneUnloading.Unregister(OnLightmapSettingsSceneUnloaded);
    GetEngineEventCallbacks().activeSceneChanged.Unregister(OnActiveSceneChanged);
}

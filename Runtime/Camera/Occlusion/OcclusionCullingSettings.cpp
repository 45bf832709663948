// Occlusion culling settings: the stored form (with the old form that kept the data itself) and the
// binding drops on load and destruction.
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"

#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

namespace
{
    // Registers the settings class with the engine, moves its stored form, and makes the renderer
    // table forget its occlusion binding after a load and before a destruction. One Transfer
    // template serves writing, reading, reference remapping and type-tree building, and only the
    // type-tree reader takes the branch for version 1 data. The baked data is held as a reference
    // and looked up by instance ID on each request, so no pointer to it is cached here.
    // Registration runs during static initialisation, as the initialiser of a constant.
    Object* ProduceOcclusionCullingSettings(MemLabel label, ObjectCreationMode) { return KAVRI_NEW(OcclusionCullingSettings, label)(label); }

    // The class start-up installs the engine's occlusion module with the renderer table's binding.
    const bool s_OcclusionCullingSettingsFunctions = SetEngineClassFunctions(kTypeRecordOcclusionCullingSettings,
        ProduceOcclusionCullingSettings, sizeof(OcclusionCullingSettings), InstallOcclusionCullingModule, nullptr, UninstallOcclusionCullingModule);

    // Does nothing while there is no renderer table, so settings can load or be destroyed without
    // one.
    void InvalidateOcclusionBinding()
    {
        if (SceneRendererTable* table = GetSceneRendererTable())
            table->InvalidateStaticData(true);
    }
}

const TypeRecord* OcclusionCullingSettings::GetTypeRecord() { return &kTypeRecordOcclusionCullingSettings; }

OcclusionCullingSettings::OcclusionCullingSettings(MemLabel label)
    : LevelGameManager(label), m_StaticRenderers(kMemDynamicArray), m_Portals(kMemDynamicArray)
{
}

void OcclusionCullingSettings::OnLoaded()
{
    LevelGameManager::OnLoaded();
    // A binding made before this load may rest on the old references, so it goes once the new
    // values are in.
    InvalidateOcclusionBinding();
}

void OcclusionCullingSettings::CleanupBeforeDestroy()
{
    // The binding goes first, while this object is still whole; the base clean-up follows, the
    // reverse of the order in OnLoaded.
    InvalidateOcclusionBinding();
    LevelGameManager::CleanupBeforeDestroy();
}

OcclusionCullingData* OcclusionCullingSettings::GetOcclusionCullingData() const
{
    // This may load the asset, so a call is not always a cheap read. The setter takes a bare
    // instance ID, which could name an object of another class; the type check turns that into
    // null before the cast.
    Object* object = FindOrLoadPPtrTarget(m_OcclusionCullingData.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordOcclusionCullingData) ? static_cast<OcclusionCullingData*>(object) : nullptr;
}

bool OcclusionCullingSettings::HasOcclusionData() const { return GetOcclusionCullingData() != nullptr; }

template<typename TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
    // Version 2 marks the form that refers to a data asset. The type-tree reader compares the
    // stored version with it to recognise the older form.
    transfer.SetVersion(2);
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // Old scenes kept the baked here; it is dropped, so they run without occlusion data.
        if (transfer.IsStoredVersionAtMost(1))
        {
            // The bytes are read only to learn whether there were some: 3 bytes log the message, 0
            // bytes stay silent. The temporary array frees them at the end of the block.
            dynamic_array<uint8_t> oldBytes(kMemTempAlloc);
            transfer.Transfer(oldBytes, "m_PVSData");
            if (oldBytes.size() != 0)
                ErrorString(kOcclusionDataOutOfDateMessage);
        }
    }
    // The binary form has no names, so this order is the layout: the GUID at 0, the data reference
    // at 16, the renderer count at 28.
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Transfer(m_Portals, "m_Portals");
}

// The template body is visible only in this source file, so a further transfer type needs its own
// line here to link.
template void OcclusionCullingSettings::Transfer(StreamWriteTransfer& transfer);
template void OcclusionCullingSettings::Transfer(StreamReadTransfer& transfer);
template void OcclusionCullingSettings::Transfer(PPtrRemapTransfer& transfer);
template void OcclusionCullingSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void OcclusionCullingSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingSettings)

OcclusionCullingSettings* GetOcclusionCullingSettings() { return GetManagerAs<OcclusionCullingSettings>(kManagerOcclusionCullingSettings); }
OcclusionCullingSettings* GetOcclusionCullingSettingsIfExists() { return GetManagerAs<OcclusionCullingSettings>(kManagerOcclusionCullingSettings); }

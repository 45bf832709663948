// Fuzz entry for the stored occlusion data and settings: bit 0 of byte 0 chooses the class
// (OcclusionCullingData, OcclusionCullingSettings), bit 1 installs the engine's occlusion module,
// bit 2 reads through the class's own type tree instead of the binary reader, bit 3 (settings) reads
// through the old tree that kept the data bytes itself. The rest is the stored form. Damaged counts
// and slices must neither crash nor allocate what the bytes cannot hold.
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <cstdint>
#include <vector>

namespace
{
    // Settings of version 1, as old scenes stored them.
    struct VersionOneSettings
    {
        dynamic_array<uint8_t> pvs{kMemTempAlloc};
        GUID guid;
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(pvs, "m_PVSData");
            transfer.Transfer(guid, "m_SceneGUID");
        }
    };

    void Exercise(OcclusionCullingData& data)
    {
        int64_t first = 0, end = 0;
        for (const OcclusionScene& scene : data.GetScenes())
        {
            GetOcclusionSlice(scene.indexRenderers, scene.sizeRenderers, first, end);
            GetOcclusionSlice(scene.indexPortals, scene.sizePortals, first, end);
        }
        if (!data.GetScenes().empty())
            data.FindScene(data.GetScenes()[0].scene);
        data.GetTotalRendererCount();
        WriteWithStreamTransfer(data);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    const uint8_t mode = data[0];
    if ((mode & 2) != 0)
        InstallOcclusionCullingModule();
    const TypeRecord* type = (mode & 1) != 0 ? &kTypeRecordOcclusionCullingSettings : &kTypeRecordOcclusionCullingData;
    Object* object = ProduceObject(&kTypeRecordObject, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
    {
        const std::vector<uint8_t> bytes(data + 1, data + size);
        if ((mode & 4) == 0)
            ReadWithStreamTransfer(*object, bytes);
        else
        {
            TypeTree tree(kMemTempAlloc);
            if ((mode & 9) == 9)
            {
                VersionOneSettings layout;
                WriteStoredLayout(layout, "OcclusionCullingSettings", tree);
            }
            else
                GenerateTypeTree(*object, tree, 0);
            ReadWithTypeTree(*object, tree, bytes);
        }
        if (type == &kTypeRecordOcclusionCullingData)
            Exercise(static_cast<OcclusionCullingData&>(*object));
        else
            WriteWithStreamTransfer(*object);
        object->CleanupBeforeDestroy();
        DeleteObject(object);
    }
    UninstallOcclusionCullingModule();
    return 0;
}

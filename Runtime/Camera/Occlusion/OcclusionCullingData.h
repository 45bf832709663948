// OcclusionCullingData: the baked occlusion data of the scenes baked together, held by the
// occlusion module as its baked, and the table of each scene's slice of the baked's renderers and
// portal gates.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

struct BakedOcclusionData;

// One scene's slice; stored and held in this form.
struct OcclusionScene
{
    int32_t indexRenderers;
    int32_t sizeRenderers;
    // Counted after all renderer user indices of the baked.
    int32_t indexPortals;
    int32_t sizePortals;
    GUID scene;

    OcclusionScene() : indexRenderers(0), sizeRenderers(0), indexPortals(0), sizePortals(0) {}
    static const char* GetTypeString() { return "OcclusionScene"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(indexRenderers, "indexRenderers");
        transfer.Transfer(sizeRenderers, "sizeRenderers");
        transfer.Transfer(indexPortals, "indexPortals");
        transfer.Transfer(sizePortals, "sizePortals");
        transfer.Transfer(scene, "scene");
    }
};
static_assert(sizeof(OcclusionScene) == 32, "stored and held as 32 bytes");

template<>
struct SerializeTraits<OcclusionScene>
{
    static const char* GetTypeString() { return "OcclusionScene"; }
    static constexpr bool kIsBasicType = false;
    // Eight 32-bit words in the binary stream: bounds stored scene counts.
    static constexpr size_t kMinimumStreamSize = 32;
    template<class TransferFunction>
    static void Transfer(OcclusionScene& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

inline constexpr const char kOcclusionDataOutOfDateMessage[] = "Occlusion culling data is out of date. Please rebake";

class OcclusionCullingData : public NamedObject
{
public:
    explicit OcclusionCullingData(MemLabel label);
    ~OcclusionCullingData() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Releases the baked before the object goes.
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Releases the baked (dropping the renderer table's binding when it uses it).
    void UnloadOcclusionData();
    // Replaces the baked with one made of the bytes (none for size 0 or without a module).
    void SetPVSData(const uint8_t* bytes, size_t size);
    BakedOcclusionData* GetBakedData() const { return m_BakedData; }

    // The first entry with the GUID, or null.
    const OcclusionScene* FindScene(const GUID& scene) const;
    int32_t GetTotalRendererCount() const;
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }
    dynamic_array<OcclusionScene>& GetScenes() { return m_Scenes; }

private:
    BakedOcclusionData* m_BakedData;
    dynamic_array<OcclusionScene> m_Scenes;
};

// Reads a stored slice into 64-bit bounds: false when the index or size is negative or their end
// passes the 32-bit range, so that such a slice binds nothing.
bool GetOcclusionSlice(int32_t index, int32_t size, int64_t& first, int64_t& end);

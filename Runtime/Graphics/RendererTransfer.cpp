// The Renderer level of every renderer class's stored form, in all five transfer kinds. The bit
// fields are widened to bytes when written and masked to their bits when read.
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <type_traits>

namespace
{
    // Stands for the material class, which lives above the renderers, in "PPtr<Material>".
    struct MaterialReference
    {
        static const TypeRecord* GetTypeRecord() { return &kTypeRecordMaterial; }
    };

    // The batch info's stored shape, a node with its own type name and two 16-bit children.
    // Renderer::Transfer fills it from m_StaticBatchInfo, and it holds a copy, so read values
    // reach the member only through the reading block at the end.
    struct StaticBatchInfoField
    {
        uint16_t firstSubMesh;
        uint16_t subMeshCount;

        static const char* GetTypeString() { return "StaticBatchInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(firstSubMesh, "firstSubMesh");
            transfer.Transfer(subMeshCount, "subMeshCount");
        }
    };

    constexpr uint32_t kEnabledMetaFlags = kHideInEditorMask;
    constexpr uint32_t kByteBoolMetaFlags = kTreatIntegerValueAsBoolean;
    constexpr uint32_t kHiddenReferenceMetaFlags = kReferenceMemberFlag | kHideInEditorMask;
    // Adds the compact flag to the hidden reference pair; the tree shows 0xA00001 for the tiling
    // offsets against 0x800001 for the lightmap indices.
    constexpr uint32_t kTilingOffsetMetaFlags = kHiddenReferenceMetaFlags | kCompactValueFlag;
}

// One body serves writing, reading, tree building and remapping, so the order of the calls is the
// stored layout. Packed fields and references go out through local copies and come back in the two
// blocks at the end; the lightmap and sorting fields are transferred in place.
template<typename TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    constexpr bool kRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;

    // The locals start from the current state, so a field that the data lacks is written back with
    // the value the renderer already had.
    bool enabled = m_Enabled;
    uint8_t castShadows = static_cast<uint8_t>(GetShadowCastingMode());
    uint8_t receiveShadows = GetReceiveShadows() ? 1 : 0;
    uint8_t dynamicOccludee = GetAllowOcclusionWhenDynamic() ? 1 : 0;
    uint8_t motionVectors = static_cast<uint8_t>(GetMotionVectorGenerationMode());
    uint8_t lightProbeUsage = static_cast<uint8_t>(GetLightProbeUsage());
    uint8_t reflectionProbeUsage = static_cast<uint8_t>(GetReflectionProbeUsage());
    transfer.Transfer(enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kByteBoolMetaFlags);
    transfer.Transfer(dynamicOccludee, "m_DynamicOccludee", kByteBoolMetaFlags);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    // Seven one-byte fields come before this, so one pad byte follows them and the 16-bit indices
    // start on a four-byte boundary.
    transfer.Align();
    transfer.Transfer(m_LightmapIndex[0], "m_LightmapIndex", kHiddenReferenceMetaFlags);
    transfer.Transfer(m_LightmapIndex[1], "m_LightmapIndexDynamic", kHiddenReferenceMetaFlags);
    transfer.Transfer(m_LightmapST[0], "m_LightmapTilingOffset", kTilingOffsetMetaFlags);
    transfer.Transfer(m_LightmapST[1], "m_LightmapTilingOffsetDynamic", kTilingOffsetMetaFlags);

    // The references go through PPtr values; absent data leaves the current ones in place.
    dynamic_array<PPtr<MaterialReference>> materials(kMemTempAlloc);
    // Sized to the current list so that a write stores the right count; a read may change the
    // size, which is why the code below goes by materials.size().
    materials.resize_initialized(m_Materials.size());
    for (size_t i = 0; i < m_Materials.size(); ++i)
        materials[i].SetInstanceID(m_Materials[i]);
    transfer.Transfer(materials, "m_Materials");
    StaticBatchInfoField batch = {m_StaticBatchInfo.firstSubMesh, m_StaticBatchInfo.subMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kEnabledMetaFlags);
    PPtr<Transform> staticBatchRoot(m_StaticBatchRoot);
    PPtr<Transform> probeAnchor(m_ProbeAnchor);
    PPtr<GameObject> lightProbeVolumeOverride(m_LightProbeVolumeOverride);
    transfer.Transfer(staticBatchRoot, "m_StaticBatchRoot", kEnabledMetaFlags);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    transfer.Transfer(lightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHiddenReferenceMetaFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kEnabledMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kEnabledMetaFlags);
    transfer.Align();

    // Remapping decides at run time whether the mapped IDs are stored, so it asks the transfer
    // object; for the other kinds the static answer is enough.
    bool storeReferences = TransferFunction::IsReading();
    if constexpr (kRemap)
        storeReferences = transfer.IsReadingReferences();
    if (storeReferences)
    {
        // A list that fits the present capacity reuses its storage.
        if (materials.size() > m_Materials.capacity())
            m_Materials.reserve(materials.size());
        m_Materials.resize_initialized(materials.size(), 0);
        for (size_t i = 0; i < materials.size(); ++i)
            m_Materials[i] = materials[i].GetInstanceID();
        m_StaticBatchRoot = staticBatchRoot.GetInstanceID();
        m_ProbeAnchor = probeAnchor.GetInstanceID();
        m_LightProbeVolumeOverride = lightProbeVolumeOverride.GetInstanceID();
    }
    // Only reading kinds compile this block. Remapping may store new references above, but must
    // not touch the bit fields.
    if constexpr (TransferFunction::IsReading())
    {
        m_Enabled = enabled;
        // The type index shares this byte and has to survive a read. A stored 7 becomes 7 & 3 = 3
        // before it is shifted into place.
        m_RendererTypeByte = static_cast<uint8_t>((m_RendererTypeByte & kRendererTypeIndexMask) | ((castShadows & 3) << kProviderCastShadowsShift));
        // Only bit 0 counts, so a stored 2 gives false, not true.
        SetReceiveShadows((receiveShadows & 1) != 0);
        // Clears the two light probe bits and the occludee bit, then sets them from the data; the
        // byte's other bits keep their values.
        m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~(3u | kProviderDynamicOccludeeBit)) | (lightProbeUsage & 3) |
            ((dynamicOccludee & 1) != 0 ? kProviderDynamicOccludeeBit : 0));
        SetMotionVectorGenerationMode(motionVectors & 3);
        SetReflectionProbeUsage(reflectionProbeUsage & 3);
        m_StaticBatchInfo = RendererStaticBatchInfo{batch.firstSubMesh, batch.subMeshCount};
    }
}

// The template's body is in this source file, so these instantiations are what other translation
// units link against.
template void Renderer::Transfer(StreamWriteTransfer& transfer);
template void Renderer::Transfer(StreamReadTransfer& transfer);
template void Renderer::Transfer(PPtrRemapTransfer& transfer);
template void Renderer::Transfer(TypeTreeBuildTransfer& transfer);
template void Renderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Renderer)

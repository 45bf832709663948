// The intermediate renderer base: its draw settings, transform and property sheets.
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <new>

// Holds the state of one queued draw. Initialize stores the draw settings, then the matrix and
// bounds, and calls BecameVisible last; the destructor answers with BecameInvisible before it lets
// the sheets go. The own and the custom sheet pointer often name the same sheet, and each holds a
// reference of its own, so a sheet named by both is released twice. SetPropertyBlock writes into
// the own sheet and then attaches it through SetCustomProperties, which can also attach a sheet
// from elsewhere without copying it.
IntermediateRenderer::IntermediateRenderer()
    : RenderNodeProvider(kRendererTypeIntermediate), m_Material(0), m_OwnProperties(nullptr), m_Layer(0), m_SceneCullingMask(0)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    BecameInvisible();
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release();
    m_OwnProperties = nullptr;
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void IntermediateRenderer::StoreDrawSettings(int32_t materialID, int layer, uint64_t sceneCullingMask, uint8_t shadowCastingMode, bool receiveShadows)
{
    m_SceneCullingMask = sceneCullingMask;
    m_Material = materialID;
    // Layers -1 and 32 both become 0. GetLayerMask shifts 1u by this value, so it has to stay
    // within 0 to 31.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_RendererTypeByte = static_cast<uint8_t>((m_RendererTypeByte & kRendererTypeIndexMask) | (shadowCastingMode << kProviderCastShadowsShift));
    m_FlagByte = static_cast<uint8_t>((m_FlagByte & 0xF0) | (receiveShadows ? kProviderReceiveShadowsBit : 0));
    // Pooled renderers start every draw without probes.
    m_FlagByte = static_cast<uint8_t>(m_FlagByte & ~(3u << kProviderReflectionProbesShift));
    m_ProbeUsageByte = static_cast<uint8_t>(m_ProbeUsageByte & ~3u);
    m_ProbeAnchor = 0;
    m_LightProbeHint = -1;
}

void IntermediateRenderer::SetProbeAnchor(int32_t transformInstanceID)
{
    m_ProbeAnchor = transformInstanceID;
    // Sets both reflection probe bits, which StoreDrawSettings clears, so the anchor has to be set
    // after Initialize.
    m_FlagByte = static_cast<uint8_t>(m_FlagByte | (3u << kProviderReflectionProbesShift));
}

void IntermediateRenderer::SetUseLightProbes(bool use)
{
    m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~3u) | (use ? 1u : 0u));
}

void IntermediateRenderer::StoreTransform(const Matrix4x4f& worldMatrix, const AABB& localBounds)
{
    m_TransformInfo.worldMatrix = worldMatrix;
    m_TransformInfo.transformType = static_cast<int32_t>(worldMatrix.ClassifyScale(1e-5f));
    m_TransformInfo.localAABB = localBounds;
    TransformAABB(localBounds, worldMatrix, m_TransformInfo.worldAABB);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID, int layer,
    uint64_t sceneCullingMask, uint8_t shadowCastingMode, bool receiveShadows)
{
    StoreDrawSettings(materialID, layer, sceneCullingMask, shadowCastingMode, receiveShadows);
    StoreTransform(worldMatrix, localBounds);
    BecameVisible();
}

void IntermediateRenderer::SetPropertyBlock(const PropertySheet& block)
{
    // Equal hashes count as equal contents, and the copy is skipped.
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != block.GetHash())
    {
        // An own sheet that is also the custom sheet already has two references, so a second block
        // with a different hash takes this path even when no node holds the sheet.
        if (m_OwnProperties != nullptr && m_OwnProperties->GetRefCount() != 1)
        {
            // Shared with nodes still queued: a private copy is written instead.
            const MemLabel label = m_OwnProperties->GetMemoryLabel();
            void* memory = KavriMallocAligned(sizeof(PropertySheet), label, 16, __FILE__, __LINE__);
            PropertySheet* copy = new (memory) PropertySheet(label, *m_OwnProperties);
            if (m_CustomProperties == m_OwnProperties)
            {
                // The copy is complete by now, and the own reference still keeps the old sheet
                // alive until the release below.
                m_CustomProperties->Release();
                m_CustomProperties = nullptr;
            }
            m_OwnProperties->Release();
            m_OwnProperties = copy;
        }
        else if (m_OwnProperties == nullptr)
            m_OwnProperties = PropertySheet::CreateStandalone(kMemShader);
        m_OwnProperties->CopyFrom(block);
    }
    // Needed even when the hash matched, because SetCustomProperties may have attached another
    // sheet since the last block.
    SetCustomProperties(m_OwnProperties);
}

void IntermediateRenderer::SetCustomProperties(PropertySheet* sheet)
{
    // Setting the same sheet again must not take a second reference, as only one is given back
    // later.
    if (m_CustomProperties == sheet)
        return;
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

void SetInstanceMatrixArray(PropertySheet& sheet, const float* matrices, int instanceCount, const PropertySheet* block)
{
    static FastPropertyName s_ObjectToWorldArray("kavri_ObjectToWorldArray");
    // A matrix is 16 floats of 4 bytes, so 3 instances need 192 bytes. A negative count gives 0
    // instead of wrapping to a huge size_t.
    const size_t matrixBytes = instanceCount > 0 ? size_t(instanceCount) * 64 : 0;
    if (block != nullptr)
    {
        sheet.Reserve(size_t(block->GetEntryCount()) + 1);
        sheet.ReserveValueBytes(block->GetValueByteCount() + matrixBytes);
        sheet.CopyFrom(*block);
    }
    else
    {
        sheet.Reserve(1);
        sheet.ReserveValueBytes(matrixBytes);
    }
    if (matrices != nullptr && instanceCount > 0)
        sheet.SetArrayProperty(s_ObjectToWorldArray.index, kPropertyKindMatrix, matrices, instanceCount);
}

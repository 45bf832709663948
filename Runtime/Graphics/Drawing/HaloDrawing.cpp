// The device side of halos: the halos the current camera sees go into one block of batches, one
// geometry job per batch writes their strips into one dynamic chunk, and one draw shows them all.
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/Drawing/GeometryJobBlock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // The comma expression runs the registration during static initialization; the bool exists
    // just to hold its result. The format is used later to look up the declaration for the draw.
    StaticVertexFormat s_HaloVertexFormat;
    const bool s_HaloVertexFormatRegistered = (StaticVertexFormat::Register(s_HaloVertexFormat, kHaloVertexChannelMask), true);

    // The render block's header; the batches follow the requests.
    struct HaloBlockHeader
    {
        // Points into the same allocation as the header, so it is gone once FreeGeometryJobBlock
        // has run.
        HaloBatch* batches;
        int32_t batchCount;
        uint8_t linearColorSpace;
    };

    // Builds the strip of one batch. The request index is also the batch index, so jobs read the
    // shared header but write to separate vertex ranges.
    void HaloGeometryJob(void* requests, unsigned index)
    {
        const HaloBlockHeader& header = GeometryJobBlockHeader<HaloBlockHeader>(requests);
        if (DynamicGeometryJobRequest* request = WritableGeometryJobRequest(requests, index))
            BuildHaloVertices(header.batches, int32_t(index), header.linearColorSpace != 0, static_cast<HaloVertex*>(request->vertexWrite));
    }

    // Collects the visible halos, lets jobs write their vertices and draws the result. Until the
    // jobs are scheduled this function owns the block; after that the release callback frees it,
    // so nothing below the scheduling call may read the header, batches or requests.
    void RenderHalosOnDevice(HaloManager& manager, ShaderPassContext* passState, const Matrix4x4f& worldToCamera)
    {
        GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
        // A reference to the manager's own slot, so a material that UpdateMaterial puts there is
        // kept for later renders.
        Material*& material = manager.GetMaterialSlot();
        if (settings != nullptr)
            BuiltinShaderSettings::UpdateMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo), material, 1);
        GfxDevice* device = GetGfxDevice();
        Camera* camera = GetCameraRegistry().GetCurrentCamera();
        if (material == nullptr || material->GetShader() == nullptr || device == nullptr || camera == nullptr)
            return;
        const int32_t subShader = material->GetShader()->GetSelectedSubShaderIndex();

        // One block for the whole render: enough batches for every entry of the list.
        const int32_t capacity = manager.GetBatchCapacity();
        // Rounded up to a multiple of 16, so 40 bytes would take 48, which puts the batches behind
        // the requests on a 16-byte boundary. The size follows the capacity because the visible
        // count is not known before FillBatches has filled the block.
        const size_t requestBytes = AlignGeometryJobBlockBytes(size_t(capacity) * sizeof(DynamicGeometryJobRequest));
        uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(
            kMemTempJobAlloc, kGeometryJobBlockHeaderBytes + requestBytes + size_t(capacity) * sizeof(HaloBatch), 16));
        if (block == nullptr)
            return;
        HaloBlockHeader& header = *reinterpret_cast<HaloBlockHeader*>(block);
        DynamicGeometryJobRequest* requests = reinterpret_cast<DynamicGeometryJobRequest*>(block + kGeometryJobBlockHeaderBytes);
        header.batches = reinterpret_cast<HaloBatch*>(block + kGeometryJobBlockHeaderBytes + requestBytes);
        // Read once here and passed through the header, so all jobs of a render use the same
        // colour space.
        header.linearColorSpace = GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;

        const bool stereo = camera->GetStereoEnabled();
        const int32_t visible = manager.FillBatches(worldToCamera, camera->GetCullingMask(), camera->GetPosition(), stereo, header.batches);
        if (visible == 0)
        {
            // No job was scheduled, so the release callback will not run and the block has to be
            // freed here.
            KAVRI_FREE(kMemTempJobAlloc, block);
            return;
        }
        // Rounds up, so one halo more than a full batch starts a second one.
        header.batchCount = (visible + kHaloBatchSize - 1) / kHaloBatchSize;
        // The write pointers start out null and are the device's to fill in;
        // WritableGeometryJobRequest skips a request whose vertex pointer is still null.
        for (int32_t b = 0; b < header.batchCount; ++b)
            requests[b] = DynamicGeometryJobRequest{nullptr, nullptr, uint32_t(header.batches[b].count * kHaloVertexCount), 0,
                uint32_t(sizeof(HaloVertex)), 0};

        DynamicGeometryChunk chunk;
        device->ScheduleDynamicGeometryJobs(HaloGeometryJob, FreeGeometryJobBlock, nullptr, requests, header.batchCount, kPrimitiveTriangleStrip, chunk);
        // The chunk is handed back filled before it is drawn.
        device->GetGeometryJobTasks().FinishDynamicGeometryJob(*device);

        // Saved before the changes below, so that later drawing finds the matrices it had set.
        const Matrix4x4f savedView = device->GetViewMatrix();
        const Matrix4x4f savedWorld = device->GetWorldMatrix();
        // Flat halos are built in view space; stereo ones in world space, seen through each eye's view.
        if (!stereo)
            device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        material->SetPass(0, passState != nullptr ? passState : &GetDefaultPassContext(), subShader, true);

        DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
        // Without a buffer or a valid chunk the draw is skipped, but control still reaches the
        // restoring of the matrices.
        if (buffer != nullptr && chunk.id >= 0)
        {
            VertexFormat* format = s_HaloVertexFormat.format;
            VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(kHaloVertexChannelMask, nullptr, 0) : nullptr;
            // One range spans the vertices of all batches, visible * kHaloVertexCount, so a single
            // call draws them as one strip.
            const DynamicChunkRange range = {uint32_t(sizeof(HaloVertex)), 0, uint32_t(visible * kHaloVertexCount), 0, 0, 0};
            buffer->DrawChunk(chunk, kHaloVertexChannelMask, kHaloVertexChannelMask, declaration, &range, 1);
        }

        if (!stereo)
            device->SetViewMatrix(savedView);
        device->SetWorldMatrix(savedWorld);
    }

    // Hooks the renderer in during static initialization, so the halo code can call it through a
    // function pointer without depending on this device code.
    const bool s_HaloRendererInstalled = (SetHaloRenderFunction(RenderHalosOnDevice), true);
}

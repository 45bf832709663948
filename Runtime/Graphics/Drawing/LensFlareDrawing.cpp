// The device side of lens flares: the flares a camera sees are gathered into one block, their
// quads written by geometry jobs into one dynamic chunk, and drawn in runs that share a texture.
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Drawing/GeometryJobBlock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

namespace
{
    // Draws the lens flares of the current camera. Visible flares are gathered with their textures
    // and fades, then copied into one job block so that the jobs work from records instead of the
    // flare objects. Each job writes one flare's quads into a shared dynamic chunk, and once the
    // jobs are finished the chunk is drawn in runs of neighbouring flares with the same texture.
    // The vertex offsets of the runs depend on gathering, requests and drawing all keeping the
    // same order.
    FastPropertyName s_FlareTextureName("_FlareTexture");
    StaticVertexFormat s_FlareVertexFormat;
    // The comma expression makes the registration run during static initialization; the constant
    // exists only to trigger it.
    const bool s_FlareVertexFormatRegistered = (StaticVertexFormat::Register(s_FlareVertexFormat, kFlareVertexChannelMask), true);

    // The render block's header; the draw records with their element copies follow the requests.
    struct FlareBlockHeader
    {
        int32_t count;
        // One pointer per request, into the same block. Records differ in length with their
        // element counts, so they cannot be reached by a fixed stride.
        FlareDrawRecord** records;
    };

    // The index picks both the request and its record, so each job writes only its own flare's
    // vertices. A request that yields no writable memory is skipped.
    void FlareGeometryJob(void* requests, unsigned index)
    {
        const FlareBlockHeader& header = GeometryJobBlockHeader<FlareBlockHeader>(requests);
        if (DynamicGeometryJobRequest* request = WritableGeometryJobRequest(requests, index))
            BuildFlareVertices(*header.records[index], static_cast<FlareVertex*>(request->vertexWrite));
    }

    // The entry pointer refers to the manager's own storage, so entries must not be added or
    // removed while a gathered list is in use.
    struct GatheredFlare
    {
        const FlareEntry* entry;
        Flare* flare;
        Texture* texture;
        float fade;
    };

    void DrawRun(GfxDevice& device, const DynamicGeometryChunk& chunk, int32_t channels, uint32_t firstVertex, uint32_t vertexCount)
    {
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        // The first call of the run loop arrives here with no vertices and channels at -1, and
        // returns without drawing.
        if (buffer == nullptr || vertexCount == 0 || chunk.id < 0 || channels == -1)
            return;
        VertexFormat* format = s_FlareVertexFormat.format;
        VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(uint32_t(channels), nullptr, 0) : nullptr;
        // Every quad takes four vertices and six indices: 12 vertices give 12 / 4 * 6 = 18
        // indices.
        const DynamicChunkRange range = {uint32_t(sizeof(FlareVertex)), firstVertex * uint32_t(sizeof(FlareVertex)), vertexCount, 2, 0,
            vertexCount / 4 * 6};
        buffer->DrawChunk(chunk, uint32_t(channels), kFlareVertexChannelMask, declaration, &range, 1);
    }

    void RenderFlaresOnDevice(FlareManager& manager, const Matrix4x4f& worldToCamera)
    {
        GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
        Material*& material = manager.GetMaterialSlot();
        if (settings != nullptr)
            BuiltinShaderSettings::UpdateMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare), material, 1);
        Camera* camera = GetCameraRegistry().GetCurrentCamera();
        GfxDevice* device = GetGfxDevice();
        if (material == nullptr || material->GetShader() == nullptr || camera == nullptr || device == nullptr)
            return;
        Shader* shader = material->GetShader();

        Matrix4x4f cameraToWorld;
        Matrix4x4f::Invert(worldToCamera, cameraToWorld);
        const float fogDensity = GetFlareFogDensity();
        const float nearClip = camera->GetNearClipPlane();
        // Runs ahead of the entry count test and the fade lookup, so that both see the state it
        // leaves.
        manager.UpdateVisibility();
        if (manager.GetEntryCount() == 0)
            return;
        dynamic_array<float>* fades = manager.GetCameraFades(camera);
        if (fades == nullptr)
            return;
        const bool stereo = camera->GetStereoEnabled();
        const Vector3f cameraUp = camera->GetCameraToWorldMatrix().GetAxisY();
        const bool linear = GetActiveColorSpace() == kLinearColorSpace;

        dynamic_array<GatheredFlare> gathered(kMemTempAlloc);
        size_t elementTotal = 0;
        for (size_t i = 0; i < manager.GetEntryCount(); ++i)
        {
            const FlareEntry& entry = manager.GetEntry(int32_t(i));
            const float fade = (*fades)[i];
            // Fades are parallel to the entries, index for index. The negated comparison also
            // rejects a NaN fade, which a test for fade <= 0 would let through.
            if (entry.inUse == 0 || !(fade > 0.0f) || entry.flareId == 0)
                continue;
            Flare* flare = PPtr<Flare>(entry.flareId).Get();
            if (flare == nullptr || flare->m_FlareTexture == 0)
                continue;
            Texture* texture = PPtr<Texture>(flare->m_FlareTexture).Get();
            if (texture == nullptr)
                continue;
            gathered.push_back(GatheredFlare{&entry, flare, texture, fade});
            // Sizes the element copies in the block, so it must count exactly the flares that were
            // gathered.
            elementTotal += flare->m_Elements.size();
        }
        if (gathered.empty())
            return;

        const size_t count = gathered.size();
        const size_t requestBytes = AlignGeometryJobBlockBytes(count * sizeof(DynamicGeometryJobRequest));
        const size_t pointerBytes = AlignGeometryJobBlockBytes(count * sizeof(FlareDrawRecord*));
        // Records are rounded up one by one when written, whereas this rounds their sum; the 16
        // extra bytes per flare leave room for that padding.
        const size_t recordBytes = AlignGeometryJobBlockBytes(count * sizeof(FlareDrawRecord) + elementTotal * sizeof(FlareElement) + count * 16);
        // Header, requests, record pointers and records share one allocation, so a single free
        // releases them all. FreeGeometryJobBlock is handed to the scheduler for that.
        uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, kGeometryJobBlockHeaderBytes + requestBytes + pointerBytes + recordBytes, 16));
        if (block == nullptr)
            return;
        FlareBlockHeader& header = *reinterpret_cast<FlareBlockHeader*>(block);
        DynamicGeometryJobRequest* requests = reinterpret_cast<DynamicGeometryJobRequest*>(block + kGeometryJobBlockHeaderBytes);
        header.count = int32_t(count);
        header.records = reinterpret_cast<FlareDrawRecord**>(block + kGeometryJobBlockHeaderBytes + requestBytes);
        uint8_t* recordWrite = block + kGeometryJobBlockHeaderBytes + requestBytes + pointerBytes;
        for (size_t f = 0; f < count; ++f)
        {
            const GatheredFlare& g = gathered[f];
            const size_t elements = g.flare->m_Elements.size();
            // Four vertices per element: a flare with 3 elements asks for 12, and one without
            // elements asks for none but keeps its place in the order.
            requests[f] = DynamicGeometryJobRequest{nullptr, nullptr, uint32_t(4 * elements), 0, uint32_t(sizeof(FlareVertex)), 2};
            FlareDrawRecord* record = reinterpret_cast<FlareDrawRecord*>(recordWrite);
            header.records[f] = record;
            record->worldToCamera = worldToCamera;
            record->cameraToWorld = cameraToWorld;
            record->intensity = g.entry->brightness * g.fade;
            record->color = g.entry->color;
            record->textureLayout = g.flare->m_TextureLayout;
            record->fogDensity = fogDensity;
            // Twice the near distance lies beyond the near plane: a near plane at 0.3 gives 0.6.
            record->directionalDepth = 2.0f * nearClip;
            record->directional = g.entry->directional;
            record->useFog = g.flare->m_UseFog ? 1 : 0;
            record->position = g.entry->position;
            float texelX = 0.0f, texelY = 0.0f;
            g.texture->GetTexelSize(texelX, texelY);
            record->halfTexelX = 0.5f * texelX;
            record->halfTexelY = 0.5f * texelY;
            record->elementCount = int32_t(elements);
            record->stereo = stereo ? 1 : 0;
            record->linearColorSpace = linear;
            record->cameraUp = cameraUp;
            // The elements go directly behind their record. An empty array may have null storage,
            // which memcpy must not be given even for zero bytes.
            if (elements != 0)
                std::memcpy(record + 1, g.flare->m_Elements.data(), elements * sizeof(FlareElement));
            recordWrite += AlignGeometryJobBlockBytes(sizeof(FlareDrawRecord) + elements * sizeof(FlareElement));
        }

        DynamicGeometryChunk chunk;
        // The block belongs to the jobs from here on and may already be freed, so the draw loop
        // below reads the gathered list instead.
        device->ScheduleDynamicGeometryJobs(FlareGeometryJob, FreeGeometryJobBlock, nullptr, requests, int32_t(count), kPrimitiveQuads, chunk);
        // The chunk is handed back filled before it is drawn.
        device->GetGeometryJobTasks().FinishDynamicGeometryJob(*device);

        const Matrix4x4f savedView = device->GetViewMatrix();
        const Matrix4x4f savedWorld = device->GetWorldMatrix();
        // The records carry the same stereo flag, so the vertices and this choice of view matrix
        // have to stay in agreement.
        if (!stereo)
            device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);

        // Each run draws with the channels its pass application asked for; a run whose pass could
        // not be applied is not drawn.
        int32_t channels = -1;
        // Textures A, A, B with 2, 1 and 3 elements give 8, 4 and 12 vertices: A is drawn from
        // vertex 0 with 12, B from vertex 12 with 12.
        uint32_t drawn = 0, runStart = 0, runCount = 0;
        Texture* runTexture = nullptr;
        for (size_t f = 0; f < count; ++f)
        {
            const uint32_t vertices = uint32_t(4 * gathered[f].flare->m_Elements.size());
            // Only neighbours are merged, so textures A, B, A make three runs and the gathered
            // order is kept.
            if (gathered[f].texture != runTexture)
            {
                // The finished run is drawn before the next pass is applied, while its own texture
                // and channels are still in effect.
                DrawRun(*device, chunk, channels, runStart, runCount);
                runStart = drawn;
                runCount = 0;
                runTexture = gathered[f].texture;
                GetDefaultPassContext().properties.SetTextureByName(s_FlareTextureName.index, runTexture);
                channels = material->SetPass(0, &GetDefaultPassContext(), shader->GetSelectedSubShaderIndex(), true);
            }
            runCount += vertices;
            // Advances even when the pass could not be applied, since those vertices still occupy
            // their place in the chunk.
            drawn += vertices;
        }
        // No texture change follows the last run, so it is drawn here.
        DrawRun(*device, chunk, channels, runStart, runCount);

        if (!stereo)
            device->SetViewMatrix(savedView);
        device->SetWorldMatrix(savedWorld);
    }

    // Installs the renderer during static initialization, so no explicit set-up call is needed.
    const bool s_FlareRendererInstalled = (SetFlareRenderFunction(RenderFlaresOnDevice), true);
}

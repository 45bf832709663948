// Command buffer execution: objects resolved from their instance ids, the stream replayed command
// by command against the calling thread's device, and the device state the commands changed put
// back at the end.
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

using namespace RenderCommands;

// What one execution saves before the loop and puts back after it.
struct CommandBufferExecutionState
{
    // Read from the device just before the first command runs and written back after the last, so
    // bias set by commands does not reach later drawing.
    float depthBias = 0;
    float slopeBias = 0;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
    int32_t colorCount = 0;
    // Filled for indices below both colorCount and kMaxSupportedRenderTargets; the rest stay null.
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    // The render texture active at each colour index, null where the surface belongs to none. It
    // is handed back with the surfaces, so the active render textures are put back along with the
    // bound surfaces.
    RenderTexture* owners[kMaxSupportedRenderTargets] = {};
    uint8_t overrideByte = 0;
    // Set by the two render target commands and by Blit. While it is false the targets are not
    // rebound at the end.
    bool targetsChanged = false;
    // The last render texture given a shadow sampling mode, and its filter mode before.
    int32_t shadowmapID = 0;
    // Meaningful only while shadowmapID is not 0; the mode is recorded before the first change, so
    // it is the value to return to.
    int32_t shadowmapFilterMode = 0;
};

// The colour format of shadow maps, the only render textures with a sampling mode.
constexpr int32_t kShadowmapColorFormat = 3;

namespace
{
// Gives null for id 0, for an id with no object and for an object of another type, so a stale or
// mistyped id ends as an empty slot. The type check is what makes the static_cast valid.
template<typename T>
T* FindObjectOfType(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

// Copies the record out instead of casting the stream pointer, since the stream is only aligned to
// 4 bytes and a record may hold pointers or other wider fields. It does no bounds check: the
// caller must know that sizeof(Record) bytes lie at the offset.
template<typename Record>
Record ReadRecord(const uint8_t* stream, size_t offset)
{
    Record record;
    std::memcpy(&record, stream + offset, sizeof(record));
    return record;
}

// Used for a message only. The command has already run by the time the replay loop asks, so false
// reports the command and does not hold it back.
bool IsAsyncComputeSuitable(int32_t kind)
{
    switch (kind)
    {
        case kRenderCommandSetComputeValueParam:
        case kRenderCommandSetComputeTextureParam:
        case kRenderCommandSetComputeBufferParam:
        case kRenderCommandDispatchCompute:
        case kRenderCommandCopyCounterValue:
        case kRenderCommandCopyTexture:
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandReserved35:
        case kRenderCommandReserved36:
        case kRenderCommandCreateGPUFence:
        case kRenderCommandWaitOnGPUFence:
            return true;
        default:
            return false;
    }
}

// The table is indexed by the command kind itself, so it is right only while the six draw kinds
// keep the numbers 0 to 5 in this order. Any other number gives the plain "Draw".
const char* DrawKindName(int32_t kind)
{
    static const char* const kNames[] = {"DrawRenderer", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect", "DrawMeshInstanced",
        "DrawMeshInstancedIndirect"};
    return kind >= 0 && kind < 6 ? kNames[kind] : "Draw";
}

// Wraps a raw id, as the command records store it, so that messages can show the name.
const char* PropertyName(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name.GetName();
}

// A name with the tag of a built-in vector or matrix writes the device's built-in values instead
// of the pass state's sheet; false for any other name.
template<typename Value>
bool WriteBuiltinValue(BuiltinShaderParamValues& params, Value* values, int count, uint32_t tag, int32_t nameID, const float* value)
{
    // The tag bits must match exactly and the index bits must lie below count. A tagged name whose
    // index equals count is refused, and the caller then stores it in the sheet like an ordinary
    // name.
    if ((uint32_t(nameID) & kBuiltinTagMask) != tag || int(uint32_t(nameID) & kBuiltinIndexMask) >= count)
        return false;
    std::memcpy(&values[uint32_t(nameID) & kBuiltinIndexMask], value, sizeof(Value));
    // Marks the built-in values as changed after the direct write into their storage.
    params.dirty = 1;
    return true;
}

// The entry of a slot list, null for an index outside it.
template<typename T>
T* SlotAt(const dynamic_array<T*>& slots, int32_t index)
{
    // The sign is tested before the cast to size_t. The slots in the records are not checked
    // anywhere else, so callers depend on this null instead of reading outside the list.
    return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)] : nullptr;
}

// Null for null and for an object that is no texture. For a non-null object the second case means
// it belongs to the temporary pool, and the helpers below choose their route by it.
Texture* AsTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(Texture::GetTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

// Narrower than AsTexture: an ordinary texture gives null here although AsTexture accepts it, so a
// null result alone does not prove a pool object.
RenderTexture* AsRenderTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
}

// A resolved texture is a texture object or, when it is none, what the temporary pool made; the
// pool's own operations reach the latter.
TextureID TargetTextureID(Object* object)
{
    if (object == nullptr)
        return 0;
    if (Texture* texture = AsTexture(object))
        return texture->GetTextureID();
    return GetTempBufferTextureProvider().GetTextureID(*object);
}

// Gives 0 for null. A pool object has no texture interface, so its dimension comes from the
// description the pool holds for it.
int32_t TargetDimension(Object* object)
{
    if (Texture* texture = AsTexture(object))
        return texture->GetDimension();
    return object != nullptr ? GetTempBufferTextureProvider().GetRenderTextureDesc(*object).dimension : 0;
}

// For a pool object this is the perEye field of its description, the field GetTemporaryRT fills
// in; IsTwoEyeArrayTexture compares the result with 2.
int32_t TargetEyeUsage(Object* object)
{
    if (Texture* texture = AsTexture(object))
        return texture->GetVRUsage();
    return object != nullptr ? GetTempBufferTextureProvider().GetRenderTextureDesc(*object).perEye : 0;
}

// Does nothing for null, so callers may pass an object that did not resolve.
void SetTargetFilterMode(Object* object, int32_t mode)
{
    if (Texture* texture = AsTexture(object))
        texture->SetFilterMode(mode);
    else if (object != nullptr)
        GetTempBufferTextureProvider().SetFilterMode(*object, mode);
}

// Creates the target when needed; gives its surfaces (null for textures that are no render target).
void GetTargetSurfaces(Object* object, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    // Both outputs are cleared first, so each early return below leaves them null and the caller
    // can test them without a separate result.
    color = nullptr;
    depth = nullptr;
    if (object == nullptr)
        return;
    if (RenderTexture* texture = AsRenderTexture(object))
    {
        // Create comes before the surfaces are read, because a render texture that was not created
        // yet has none to give.
        texture->Create();
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        return;
    }
    // An ordinary texture must stop here: whatever passes this line is taken for a pool object and
    // handed to the pool.
    if (AsTexture(object) != nullptr)
        return;
    TempBufferTextureProvider& pool = GetTempBufferTextureProvider();
    pool.Create(*object);
    color = pool.GetRenderColorSurface(*object).object;
    depth = pool.GetRenderDepthSurface(*object).object;
}

// Null is the back buffer; a texture that is no render target binds nothing (false).
bool ActivateTarget(Object* object, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // Null and render textures go through SetActive, which also records the active texture. Pool
    // objects are no RenderTexture, so their surfaces are bound directly further down.
    if (object == nullptr || AsRenderTexture(object) != nullptr)
    {
        RenderTexture::SetActive(AsRenderTexture(object), mipLevel, cubeFace, depthSlice, 0);
        return true;
    }
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetTargetSurfaces(object, color, depth);
    // Nothing was bound, so the caller must not mark the targets as changed on this path.
    if (color == nullptr && depth == nullptr)
        return false;
    // The owner entry is null because a pool object is no RenderTexture that could be reported as
    // active.
    RenderTexture* const owners[1] = {nullptr};
    SetRenderTargetSurfaces(1, &color, depth, owners, mipLevel, cubeFace, depthSlice, 0);
    return true;
}

// The passes a draw command selects (-1: every pass in order), each applied through the slot's
// state block with the material's keywords added to the pass state's; draw runs after each pass
// that applied, with its channels and the programs it applied. False when the pass index is
// invalid (reported once).
template<typename Draw>
bool DrawWithPasses(int32_t kind, Material& material, MaterialStateBlock& block, Shader* shader, int32_t pass, ShaderPassState& passState,
    Draw&& draw)
{
    const int32_t passCount = material.GetPassCount();
    // Tested before the keywords are touched, so this early return has nothing to undo. With 3
    // passes, -1 and 0 to 2 are accepted, while 3 and -2 are reported and draw nothing.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogOnce(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, DrawKindName(kind)), kLogModeScriptingError, 0);
        return false;
    }
    // The set as the caller passed it, including keywords the caller enabled just for this draw;
    // those are for the caller to remove.
    const ShaderKeywordSet savedKeywords = passState.keywords;
    // The words are combined with OR, so a material can add keywords but cannot switch off one the
    // pass state has enabled.
    for (int k = 0; k < ShaderKeywordSet::kWordCount; ++k)
        passState.keywords.words[k] |= block.keywords.words[k];
    const int32_t subShader = shader != nullptr ? shader->GetSelectedSubShaderIndex() : 0;
    // A half-open range: with 3 passes, -1 gives 0 to 3 and runs passes 0, 1 and 2, while pass 2
    // gives 2 to 3 and runs just that one.
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;
    for (int32_t p = first; p < last; ++p)
    {
        ShaderPass* shaderPass = GetShaderPass(shader, subShader, p);
        // A pass the selected subshader cannot supply is skipped, and the remaining passes still
        // run.
        if (shaderPass == nullptr)
            continue;
        PassPrograms programs = {};
        // The result is the mask of vertex channels that draw needs, or -1 when the pass did not
        // apply. Drawing after -1 would use whatever programs and state were bound before.
        const int32_t channels = ApplyPassWithCache(block, &passState, shader, shaderPass, p, true, nullptr, &programs, nullptr);
        if (channels != -1)
            draw(channels, programs);
    }
    // Without this, the keywords of one material would stay on for the commands that follow.
    passState.keywords = savedKeywords;
    return true;
}

// The node of a mesh draw entry: a draw record of the mesh from the queue's pages, released with
// the queue. -1 for an instanced draw whose material does not enable instancing.
int32_t PrepareMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex, Mesh& mesh, Material& material, bool instanced, PagedBumpAllocator& allocator)
{
    // Checked before the mesh is uploaded or memory taken. The -1 goes into m_NodeIndices, so a
    // draw command naming this entry skips itself.
    if (instanced && !material.GetEnableInstancingVariants())
    {
        LogOnce(Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.", material.GetName()),
            kLogModeScriptingError, material.GetInstanceID());
        return -1;
    }
    // Pending mesh changes are uploaded before the draw record is initialised from the mesh, so
    // the record describes the current data.
    if (mesh.GetDirtyFlags() != 0)
        mesh.UploadMeshData(false);
    MeshDrawData* data = static_cast<MeshDrawData*>(allocator.Allocate(sizeof(MeshDrawData)));
    if (data == nullptr)
        return -1;
    MeshDrawData::Init(*data, mesh, nullptr, 0, nullptr, nullptr);
    RenderNode& node = queue.GetNode(nodeIndex);
    // The instanced draw commands read this pointer back from the node during the replay. The
    // memory comes from the queue's pages, so it must not be used once the queue is cleared.
    node.userData = data;
    node.callbacks.cleanup = MeshNodeCleanupCallback;
    // The slot was reserved by the caller, so the index is returned unchanged; only the failure
    // cases above differ from it.
    return int32_t(nodeIndex);
}

// Null and texture objects are set as textures. A pool object cannot be, so it is stored by its
// device texture id and dimension.
void SetGlobalTextureProperty(PropertySheet& sheet, int32_t nameID, Object* object)
{
    TexturePropertyNameSet names;
    names.name = nameID;
    if (object == nullptr || AsTexture(object) != nullptr)
        sheet.SetTexture(names, AsTexture(object));
    else
        sheet.SetTextureProperty(nameID, TargetTextureID(object), TargetDimension(object), 0);
}
} // namespace

// Gives true when the identifier names something usable and false, with a message, when it does
// not. True does not promise a texture: the output may be null, or may be left as the caller
// passed it. The built-in types are tried before the temporary names, so a name counts only for
// types below kBuiltinRTCameraTarget.
bool RenderingCommandBuffer::ResolveTextureIdentifier(int32_t builtinType, int32_t nameID, const char* context, Object*& inOutTexture)
{
    // Asked at the moment the command runs, so it sees targets bound by earlier commands of the
    // same buffer, unlike the textures in m_BuiltinTextures, which are collected before the loop.
    if (builtinType == kBuiltinRTCurrentActive)
    {
        inOutTexture = RenderTexture::GetActive(0);
        return true;
    }
    // Types past the table come from scripts unchecked: they name no built-in texture.
    if (builtinType >= kBuiltinRTCameraTarget)
    {
        // The bound is tested before the table is indexed; a type at or past the count is treated
        // like an empty entry.
        RenderTexture* texture = builtinType < kCommandBufferBuiltinTextureCount ? m_BuiltinTextures[builtinType] : nullptr;
        // A null camera target is a valid answer, because the target commands take null for the
        // back buffer. Any other built-in type without a texture is an error.
        if (texture != nullptr || builtinType == kBuiltinRTCameraTarget)
        {
            inOutTexture = texture;
            return true;
        }
        LogOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", builtinType, m_Name.c_str(), context),
            kLogModeWarning, 0);
        return false;
    }
    // No name was given, so the caller's value stands. For SetRenderTarget with an empty slot that
    // value is null: this returns true, and ActivateTarget then binds the back buffer.
    if (nameID == -1)
        return true;
    // Looks among the temporaries created so far, so a name resolves only after its GetTemporaryRT
    // has run and before its ReleaseTemporaryRT.
    TempRTPair* pair = FindTempRTPair(nameID);
    if (pair != nullptr && pair->texture != nullptr)
    {
        inOutTexture = pair->texture;
        return true;
    }
    LogOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)", PropertyName(nameID), m_Name.c_str(), context),
        kLogModeWarning, 0);
    return false;
}

// A non-zero instance id decides alone: when its object is gone the result is null, and the
// built-in type and name are not tried. Null therefore covers both a failed lookup and a valid
// back buffer.
Object* RenderingCommandBuffer::ResolveTargetTexture(const TextureIdentifier& identifier, const char* context)
{
    if (identifier.instanceID != 0)
        return FindObjectOfType<Texture>(identifier.instanceID);
    Object* texture = nullptr;
    return ResolveTextureIdentifier(identifier.builtinType, identifier.nameID, context, texture) ? texture : nullptr;
}

// Resolves the recorded ids to slots, fills the queue's nodes, saves the device state, replays the
// stream and restores. The caller must call CleanupAfterExecute afterwards: the state block
// references and the buffer's own temporaries are still held on return. The queue must stay filled
// until the replay ends, since draws read their nodes from it.
void RenderingCommandBuffer::Execute(ShaderPassState& passState, RenderNodeQueue& queue, uint32_t flags, TempRTList* tempRTs, int32_t queueType,
    RenderTexture* cameraTarget)
{
    // An empty buffer leaves the device, the pass state and the queue untouched.
    if (m_Stream.usedSize == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // An execution whose cleanup was skipped would leak its state block references and temporaries.
    if (m_ActiveTempRTs != nullptr || !m_StateBlocks.empty())
        CleanupAfterExecute();

    // Temporaries go into the caller's list when there is one. CleanupAfterExecute releases just
    // m_OwnTempRTs, so those in a caller's list outlive this execution and remain with the caller.
    m_ActiveTempRTs = tempRTs != nullptr ? tempRTs : &m_OwnTempRTs;
    // The current camera's textures by built-in type (its target, depth textures and its stack's
    // temporaries); none without a current camera.
    std::memset(m_BuiltinTextures, 0, sizeof(m_BuiltinTextures));
    const CameraRegistry* cameras = GetCameraRegistryIfPresent();
    // Taken once before the loop, so the built-in types refer to the same textures for the whole
    // replay.
    if (const Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr)
        for (int32_t type = 0; type < kCommandBufferBuiltinTextureCount; ++type)
            m_BuiltinTextures[type] = camera->GetBuiltinRenderTexture(type);
    // Applied after the camera's own textures so that a target passed by the caller wins over
    // them.
    if (cameraTarget != nullptr)
        m_BuiltinTextures[kBuiltinRTCameraTarget] = cameraTarget;

    // The storage is not initialised, so the loop has to write each slot. Null is stored for an id
    // whose object is gone, and SlotAt passes that null on.
    m_Textures.resize_uninitialized(m_TextureIDs.size());
    for (size_t i = 0; i < m_TextureIDs.size(); ++i)
        m_Textures[i] = FindObjectOfType<Texture>(m_TextureIDs[i]);
    // Materials, shaders and state blocks are parallel lists indexed by the same material slot. A
    // null material gives a null state block, which is why the draw commands test the block alone
    // before they dereference the material.
    m_Materials.resize_uninitialized(m_MaterialIDs.size());
    m_Shaders.resize_uninitialized(m_MaterialIDs.size());
    m_StateBlocks.resize_uninitialized(m_MaterialIDs.size());
    for (size_t i = 0; i < m_MaterialIDs.size(); ++i)
    {
        // Materials may be loaded here, while the textures, meshes and renderers are looked up
        // among existing objects only.
        Object* object = m_MaterialIDs[i] != 0 ? FindOrLoadObject(m_MaterialIDs[i]) : nullptr;
        Material* material = object != nullptr && object->IsDerivedFrom(Material::GetTypeRecord()) ? static_cast<Material*>(object) : nullptr;
        m_Materials[i] = material;
        // Takes a reference that CleanupAfterExecute gives back; it keeps the block usable for the
        // whole replay.
        m_StateBlocks[i] = material != nullptr ? material->AcquireStateBlock() : nullptr;
        m_Shaders[i] = material != nullptr ? material->GetShader() : nullptr;
    }
    m_RenderTextures.resize_uninitialized(m_RenderTextureIDs.size());
    for (size_t i = 0; i < m_RenderTextureIDs.size(); ++i)
        m_RenderTextures[i] = FindObjectOfType<RenderTexture>(m_RenderTextureIDs[i]);
    // One node slot per draw entry: renderers fill theirs, meshes get a draw record of the mesh.
    m_NodeIndices.resize_uninitialized(m_DrawEntries.size());
    // The nodes are appended as one run, so entry i owns node firstNode + i: with firstNode 10,
    // entry 2 uses node 12. Entries that fail keep their empty node, which leaves the numbering of
    // the others intact.
    const uint32_t firstNode = queue.AppendEmptyNodes(uint32_t(m_DrawEntries.size()));
    PagedBumpAllocator allocator(queue.GetPages());
    for (size_t i = 0; i < m_DrawEntries.size(); ++i)
    {
        // The default for an entry that produces no node. The draw commands test for a negative
        // index and skip.
        m_NodeIndices[i] = -1;
        const DrawEntry& entry = m_DrawEntries[i];
        // An entry without a usable material gets neither a renderer nor a mesh node, so no work
        // is spent on a draw that would be skipped.
        const bool hasMaterial = entry.materialSlot >= 0 && size_t(entry.materialSlot) < m_Materials.size() && m_Materials[entry.materialSlot] != nullptr;
        Renderer* renderer = hasMaterial ? FindObjectOfType<Renderer>(entry.rendererID) : nullptr;
        if (renderer == nullptr)
        {
            Mesh* mesh = hasMaterial ? FindObjectOfType<Mesh>(entry.meshID) : nullptr;
            // The renderer was tried first, so the mesh counts only when there is none. Bit 0 of
            // the flags marks an instanced draw, which makes PrepareMeshNode ask for a material
            // with instancing enabled.
            if (mesh != nullptr)
                m_NodeIndices[i] = PrepareMeshNode(queue, firstNode + uint32_t(i), *mesh, *m_Materials[entry.materialSlot], (entry.flags & 1) != 0, allocator);
            continue;
        }
        renderer->GetTransformInfo();
        // Runs before the node is filled, so what the notification changes on the renderer can
        // still enter the node.
        renderer->DispatchWillRender();
        RenderNodeRequest request = {renderer, 0.0f, int32_t(firstNode + i), &allocator};
        // The renderer's own result is stored, so a renderer that declines with a negative value
        // is skipped by its draw commands.
        m_NodeIndices[i] = renderer->AddAsRenderNode(queue, request);
    }

    CommandBufferExecutionState state;
    // The state is saved after the renderers have prepared their nodes and before the first
    // command, so it is the state the commands start from.
    device->GetGlobalDepthBias(state.depthBias, state.slopeBias);
    state.view = device->GetViewMatrix();
    state.world = device->GetWorldMatrix();
    state.projection = device->GetProjectionMatrix();
    RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    state.colorCount = device->GetActiveRenderTargets(colors, &depth);
    // The device's count is limited to the size of the arrays.
    for (int32_t i = 0; i < state.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        state.colors[i] = colors[i].object;
        state.owners[i] = RenderTexture::GetActive(i);
    }
    state.depth = depth.object;
    // The caller's byte is kept because it is set to 1 for the whole replay.
    state.overrideByte = passState.overrideByte;
    passState.overrideByte = 1;
    device->SetComputeQueue(queueType);

    ExecuteCommands(passState, queue, queueType, state);

    // Done before the early return below, so the graphics queue is selected again whether or not
    // the rest of the state is restored.
    if (queueType != kComputeQueueGraphics)
        device->SetComputeQueue(kComputeQueueGraphics);
    // With bit 0 set, the targets, matrices, depth bias, shadow map mode and override byte stay as
    // the commands left them.
    if ((flags & 1u) != 0)
        return;
    // The texture is looked up again by id, because it may have been destroyed during the replay.
    // An id of 0, meaning that no sampling mode was set, gives null as well.
    if (RenderTexture* shadowmap = FindObjectOfType<RenderTexture>(state.shadowmapID))
    {
        shadowmap->SetShadowComparisonMode(0);
        shadowmap->SetFilterMode(state.shadowmapFilterMode);
    }
    // Skipped when no command changed the targets or when no colour target was active at the
    // start.
    if (state.targetsChanged && state.colorCount > 0)
        SetRenderTargetSurfaces(state.colorCount, state.colors, state.depth, state.owners, 0, -1, 0, 0);
    passState.overrideByte = state.overrideByte;
    device->SetGlobalDepthBias(state.depthBias, state.slopeBias);
    // The projection goes in before the view, the order the SetViewProjectionMatrices command uses
    // too.
    device->SetProjectionMatrix(state.projection);
    device->SetViewMatrix(state.view);
    device->SetWorldMatrix(state.world);
    // Comes last because it derives the built-in shader matrices from those now on the device.
    RefreshBuiltinMatrices(*device);
}

// The stream is a row of commands: a 4-byte kind at a multiple of 4, a record whose size depends
// on the kind, and for some kinds a payload right after the record. A break inside a case skips
// that one command and the replay goes on; only a bad kind or a record or payload that does not
// fit ends it.
void RenderingCommandBuffer::ExecuteCommands(ShaderPassState& passState, RenderNodeQueue& queue, int32_t queueType, CommandBufferExecutionState& state)
{
    GfxDevice& device = *GetGfxDevice();
    const uint8_t* stream = m_Stream.data;
    const size_t size = m_Stream.usedSize;
    size_t offset = 0;
    // No command has this number, so a message about the first command shows that nothing came
    // before it.
    int32_t previous = kRenderCommandCount;
    // The node of a draw entry, -1 when it has none.
    const auto nodeOf = [this](int32_t entry) { return entry >= 0 && size_t(entry) < m_NodeIndices.size() ? m_NodeIndices[size_t(entry)] : -1; };
    while (offset < size)
    {
        // Rounds up to the next multiple of 4: 13 becomes 16, and 16 stays 16. A payload may have
        // any length, so the next command need not start where it ended.
        offset = (offset + 3) & ~size_t(3);
        // Fewer than 4 bytes left cannot hold a kind; they count as the end of the stream and not
        // as an error.
        if (offset + sizeof(int32_t) > size)
            break;
        int32_t kind = 0;
        std::memcpy(&kind, stream + offset, sizeof(kind));
        offset += sizeof(int32_t);
        const int32_t recordSize = GetRenderCommandRecordSize(kind);
        // A negative size is an unknown kind, the other test a record cut off by the end. Both
        // stop the replay, because without a valid size the start of the next command cannot be
        // found. The ReadRecord calls below rely on this check.
        if (recordSize < 0 || offset + size_t(recordSize) > size)
        {
            LogOnce(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous, m_Name.c_str()),
                kLogModeScriptingError, 0);
            break;
        }
        // Points just past the record. Commands with a payload move it on, or set it to size to
        // end the replay, so a case that breaks early still leads to the right following command.
        size_t next = offset + size_t(recordSize);
        switch (kind)
        {
            case kRenderCommandDrawRenderer:
            {
                const DrawRenderer record = ReadRecord<DrawRenderer>(stream, offset);
                const int32_t nodeIndex = nodeOf(record.drawEntry);
                const int32_t slot = record.materialSlot;
                // Either index may be missing because its object was gone when Execute resolved
                // it; the draw is dropped without a message.
                if (nodeIndex < 0 || SlotAt(m_StateBlocks, slot) == nullptr)
                    break;
                const RenderNode& node = queue.GetNode(uint32_t(nodeIndex));
                // A renderer brings its matrix and transform type with its node. The device is set
                // once, ahead of all the passes.
                SetDeviceWorldMatrix(&node.worldMatrix, uint32_t(node.transformType));
                int32_t subMesh = record.submesh;
                // An index that is too high falls back to the last submesh, counted within the
                // node. With 2 submeshes, index 5 becomes 1, and with a firstSubMesh of 4 the draw
                // then uses 5. A node that reports no submeshes keeps the recorded index.
                if (node.subMeshCount > 0 && subMesh > int32_t(node.subMeshCount) - 1)
                    subMesh = int32_t(node.subMeshCount) - 1;
                subMesh += node.firstSubMesh;
                DrawWithPasses(kind, *m_Materials[slot], *m_StateBlocks[slot], m_Shaders[slot], record.pass, passState, [&](int32_t channels, const PassPrograms&) {
                    // A node without a draw callback has its passes applied but draws nothing.
                    if (node.callbacks.draw != nullptr)
                        node.callbacks.draw(queue, uint32_t(nodeIndex), channels, subMesh);
                });
                break;
            }
            case kRenderCommandDrawMesh:
            {
                const DrawMesh record = ReadRecord<DrawMesh>(stream, offset);
                const int32_t nodeIndex = nodeOf(record.drawEntry);
                const int32_t slot = record.materialSlot;
                if (nodeIndex < 0 || SlotAt(m_StateBlocks, slot) == nullptr)
                    break;
                // Copied into an aligned matrix object, since the record holds plain floats.
                Matrix4x4f world;
                std::memcpy(&world, record.matrix, sizeof(record.matrix));
                // A recorded matrix has no transform type stored with it, so the type is worked
                // out here with a small tolerance, which lets tiny rounding errors pass as no
                // scale.
                SetDeviceWorldMatrix(&world, uint32_t(world.ClassifyScale(1e-5f)));
                const int32_t sheetIndex = record.sheet;
                DrawWithPasses(kind, *m_Materials[slot], *m_StateBlocks[slot], m_Shaders[slot], record.pass, passState, [&](int32_t channels, const PassPrograms&) {
                    // The sheet is set inside the callback, after each pass was applied, so it is
                    // in place for each draw. An index outside the list, such as -1, means the
                    // draw has no sheet of its own.
                    if (sheetIndex >= 0 && size_t(sheetIndex) < m_PropertySheets.size())
                        device.SetShaderPropertiesShared(m_PropertySheets[sheetIndex]);
                    DrawMeshNodeSingle(queue, uint32_t(nodeIndex), channels, record.submesh);
                });
                break;
            }
            case kRenderCommandDrawMeshInstanced:
            {
                const DrawMeshInstanced record = ReadRecord<DrawMeshInstanced>(stream, offset);
                const int32_t nodeIndex = nodeOf(record.drawEntry);
                const int32_t slot = record.materialSlot;
                // Here the sheet is required, unlike that of a plain mesh draw: it carries the
                // per-instance data, and without it the draw is skipped.
                PropertySheet* instances = SlotAt(m_PropertySheets, record.instancingSheet);
                if (nodeIndex < 0 || SlotAt(m_StateBlocks, slot) == nullptr || instances == nullptr)
                    break;
                // The draw record PrepareMeshNode stored in the node.
                const MeshDrawData* data = static_cast<const MeshDrawData*>(queue.GetNode(uint32_t(nodeIndex)).userData);
                // DrawWithPasses restores the keywords as it received them, instancing keyword
                // included, so this outer copy is needed to take that keyword off again.
                const ShaderKeywordSet savedKeywords = passState.keywords;
                // Must be on before the passes are applied, because the pass state's keywords take
                // part in choosing the programs.
                passState.keywords.Enable(kKeywordInstancingOn);
                // The layout follows each applied pass's programs; a pass without one draws nothing.
                InstancedDrawBatch batch;
                DrawWithPasses(kind, *m_Materials[slot], *m_StateBlocks[slot], m_Shaders[slot], record.pass, passState,
                    [&](int32_t channels, const PassPrograms& programs) {
                        MeshBuffers streams = {};
                        // Streams and range are worked out again for each pass, since the channels
                        // a pass reads can differ. Nothing is drawn when the mesh cannot supply
                        // them.
                        DrawBuffersRange range;
                        if (data == nullptr || !MeshDrawData::SetupDraw(*data, uint32_t(channels), record.submesh, streams, range, false))
                            return;
                        // The batch is declared outside the callback and reused, so it has to be
                        // prepared again for the programs of each pass before layoutIndex is read.
                        batch.Prepare(programs);
                        if (batch.layoutIndex == -1)
                            return;
                        // Values missing from the instance sheet are taken from the material's own
                        // sheet.
                        batch.fallbackValues = &m_StateBlocks[slot]->sheet;
                        batch.Draw(*instances, streams, range, uint32_t(channels));
                    });
                passState.keywords = savedKeywords;
                break;
            }
            case kRenderCommandDrawMeshInstancedIndirect:
            {
                const DrawMeshInstancedIndirect record = ReadRecord<DrawMeshInstancedIndirect>(stream, offset);
                const int32_t nodeIndex = nodeOf(record.drawEntry);
                const int32_t slot = record.materialSlot;
                // An argument buffer released since recording (or replaced by a device reset) is not read.
                GfxBuffer* const arguments = ComputeBuffer::FindLiveDeviceBuffer(record.arguments);
                // A recorded null goes on to the device as null; only a buffer that was recorded
                // and has since disappeared drops the draw.
                if (nodeIndex < 0 || SlotAt(m_StateBlocks, slot) == nullptr || (record.arguments != nullptr && arguments == nullptr))
                    break;
                const MeshDrawData* data = static_cast<const MeshDrawData*>(queue.GetNode(uint32_t(nodeIndex)).userData);
                const ShaderKeywordSet savedKeywords = passState.keywords;
                // Uses the procedural instancing keyword, not the one of the direct instanced
                // draw; it is enabled around the passes and removed afterwards in the same way.
                passState.keywords.Enable(kKeywordProceduralInstancingOn);
                const int32_t sheetIndex = record.sheet;
                DrawWithPasses(kind, *m_Materials[slot], *m_StateBlocks[slot], m_Shaders[slot], record.pass, passState, [&](int32_t channels, const PassPrograms&) {
                    MeshBuffers streams = {};
                    DrawBuffersRange range;
                    if (data == nullptr || !MeshDrawData::SetupDraw(*data, uint32_t(channels), record.submesh, streams, range, false))
                        return;
                    if (sheetIndex >= 0 && size_t(sheetIndex) < m_PropertySheets.size())
                        device.SetShaderPropertiesShared(m_PropertySheets[sheetIndex]);
                    // The device takes buffer and stride pairs, so the mesh's streams are copied
                    // into that form. The loop is bounded by the array size as well as the stream
                    // count.
                    VertexStreamSource sources[kMaxVertexStreams];
                    for (int32_t s = 0; s < streams.streamCount && s < kMaxVertexStreams; ++s)
                        sources[s] = VertexStreamSource{streams.streams[s].buffer, streams.streams[s].stride};
                    device.DrawBuffersIndirect(streams.indexBuffer, sources, streams.streamCount, streams.vertexDeclaration, uint32_t(channels),
                        GfxPrimitiveType(range.topology), arguments, record.argumentOffset);
                });
                passState.keywords = savedKeywords;
                break;
            }
            case kRenderCommandDrawProcedural:
            case kRenderCommandDrawProceduralIndirect:
            {
                // Both kinds share the checks, the matrix and the pass loop, and differ in the
                // record they read and the final draw.
                const bool indirect = kind == kRenderCommandDrawProceduralIndirect;
                // The record types share their names with the checked procedural draws.
                using DirectRecord = RenderCommands::DrawProcedural;
                using IndirectRecord = RenderCommands::DrawProceduralIndirect;
                // Only the record of the actual kind is read and the other stays empty: the size
                // check at the top covered this kind's record alone, so reading the other type
                // could run past the stream.
                const DirectRecord direct = indirect ? DirectRecord{} : ReadRecord<DirectRecord>(stream, offset);
                const IndirectRecord indirectRecord = indirect ? ReadRecord<IndirectRecord>(stream, offset) : IndirectRecord{};
                const int32_t slot = indirect ? indirectRecord.materialSlot : direct.materialSlot;
                const int32_t pass = indirect ? indirectRecord.pass : direct.pass;
                const int32_t sheetIndex = indirect ? indirectRecord.sheet : direct.sheet;
                // No draw entry or node is involved, so the material slot is all that has to be
                // valid.
                if (SlotAt(m_StateBlocks, slot) == nullptr || m_Materials[slot] == nullptr)
                    break;
                Matrix4x4f world;
                std::memcpy(&world, indirect ? indirectRecord.matrix : direct.matrix, sizeof(float) * 16);
                // The type is given as 1 without classifying the matrix, unlike the mesh draws.
                device.SetWorldMatrixAndType(world, 1);
                DrawWithPasses(kind, *m_Materials[slot], *m_StateBlocks[slot], m_Shaders[slot], pass, passState, [&](int32_t, const PassPrograms&) {
                    if (sheetIndex >= 0 && size_t(sheetIndex) < m_PropertySheets.size())
                        device.SetShaderPropertiesShared(m_PropertySheets[sheetIndex]);
                    // The leading :: selects the drawing functions, as the plain names would also
                    // match the record types. The argument buffer is looked up for each pass at
                    // the moment of drawing.
                    if (indirect)
                        ::DrawProceduralIndirect(GfxPrimitiveType(indirectRecord.topology), ComputeBuffer::FindLiveDeviceBuffer(indirectRecord.arguments),
                            indirectRecord.argumentOffset);
                    else
                        ::DrawProcedural(GfxPrimitiveType(direct.topology), direct.vertexCount, direct.instanceCount);
                });
                break;
            }
            case kRenderCommandSetComputeValueParam:
            {
                const SetComputeValueParam record = ReadRecord<SetComputeValueParam>(stream, offset);
                // A payload that is negative in size or runs past the end gives no place to
                // continue from, so next is set to size and the replay ends.
                if (record.byteCount < 0 || next + size_t(record.byteCount) > size)
                {
                    next = size;
                    break;
                }
                // A compute shader that no longer exists drops the value, but its payload must
                // still be stepped over below, or its bytes would be read as the next command.
                if (ComputeShader* shader = FindObjectOfType<ComputeShader>(record.computeShader))
                {
                    FastPropertyName name;
                    name.index = record.nameID;
                    // The value is read straight out of the stream, just after the record.
                    shader->WriteValueParameter(name, record.byteCount, stream + next);
                }
                // With next at 100 and 6 bytes of payload this gives 106, which the top of the
                // loop rounds up to 108.
                next += size_t(record.byteCount);
                break;
            }
            case kRenderCommandSetComputeTextureParam:
            {
                const SetComputeTextureParam record = ReadRecord<SetComputeTextureParam>(stream, offset);
                ComputeShader* shader = FindObjectOfType<ComputeShader>(record.computeShader);
                if (shader == nullptr)
                    break;
                Object* texture = FindObjectOfType<Texture>(record.textureID);
                // The result is ignored on purpose: whether the name fails or resolves to null,
                // the black texture below takes over.
                if (texture == nullptr)
                    ResolveTextureIdentifier(record.builtinType, record.textureNameID, "SetComputeTextureParam", texture);
                // A kernel never reads an unbound texture: black stands in once graphics made it.
                if (texture == nullptr)
                    texture = GetBuiltinBlackTexture();
                if (texture == nullptr)
                    break;
                FastPropertyName name;
                name.index = record.nameID;
                // The texture may come from the temporary pool, so its id and dimension are
                // fetched through the helpers that know both sorts of object.
                shader->BindTextureParameter(uint32_t(record.kernel), name, TargetTextureID(texture), TargetDimension(texture));
                break;
            }
            case kRenderCommandSetComputeBufferParam:
            {
                const SetComputeBufferParam record = ReadRecord<SetComputeBufferParam>(stream, offset);
                // The buffer is looked up when the command runs, so a device buffer replaced since
                // recording is found in its current form.
                if (ComputeShader* shader = FindObjectOfType<ComputeShader>(record.computeShader))
                {
                    FastPropertyName name;
                    name.index = record.nameID;
                    shader->BindBufferParameter(uint32_t(record.kernel), name, ComputeBuffer::FindLiveDeviceBuffer(record.buffer));
                }
                break;
            }
            case kRenderCommandDispatchCompute:
            {
                const DispatchCompute record = ReadRecord<DispatchCompute>(stream, offset);
                if (ComputeShader* shader = FindObjectOfType<ComputeShader>(record.computeShader))
                {
                    GfxBuffer* const arguments = ComputeBuffer::FindLiveDeviceBuffer(record.arguments);
                    // The choice follows the recorded pointer and not the looked-up one. Otherwise
                    // an indirect dispatch whose buffer has been released would turn into a direct
                    // one with group counts that were not meant for it.
                    if (record.arguments == nullptr)
                        shader->Dispatch(uint32_t(record.kernel), record.groupsX, record.groupsY, record.groupsZ);
                    else if (arguments != nullptr)
                        shader->DispatchIndirect(uint32_t(record.kernel), arguments, record.argumentOffset);
                }
                break;
            }
            case kRenderCommandCopyCounterValue:
            {
                const CopyCounterValue record = ReadRecord<CopyCounterValue>(stream, offset);
                // Buffers a script released since recording count as none.
                ComputeBuffer::CopyCount(ComputeBuffer::IsLive(record.source) ? record.source : nullptr,
                    ComputeBuffer::IsLive(record.destination) ? record.destination : nullptr, record.destinationOffset);
                break;
            }
            case kRenderCommandSetRenderTarget:
            {
                const SetRenderTarget record = ReadRecord<SetRenderTarget>(stream, offset);
                // The slot is tried first; the built-in type and name count only when it is empty.
                Object* texture = SlotAt(m_RenderTextures, record.renderTextureSlot);
                // A target that cannot be resolved leaves the current one bound, so the commands
                // that follow draw where they did before.
                if (texture == nullptr && !ResolveTextureIdentifier(record.builtinType, record.nameID, "SetRenderTarget", texture))
                    break;
                if (ActivateTarget(texture, record.mipLevel, record.cubeFace, record.depthSlice))
                    state.targetsChanged = true;
                break;
            }
            case kRenderCommandSetRenderTargetMulti:
            {
                const SetRenderTargetMulti record = ReadRecord<SetRenderTargetMulti>(stream, offset);
                // The record holds eight targets: a count from elsewhere is never read past them.
                if (record.colorCount < 1 || record.colorCount > kCommandBufferMaxColorTargets)
                    break;
                // Zero-filled, so an entry that gets no surface is recognised as null below.
                RenderSurfaceBase* colorSurfaces[kCommandBufferMaxColorTargets] = {};
                RenderTexture* owners[kCommandBufferMaxColorTargets] = {};
                bool resolved = true;
                // Stops at the first colour target that does not resolve. Nothing has been bound
                // by then, only surfaces collected.
                for (int32_t i = 0; i < record.colorCount && resolved; ++i)
                {
                    const int32_t slot = record.colorSlots[i];
                    Object* texture = SlotAt(m_RenderTextures, slot);
                    if (texture == nullptr)
                        resolved = ResolveTextureIdentifier(record.colorTypes[i], record.colorNameIDs[i], "SetRenderTarget color buffer", texture);
                    // Depth is named separately in the record, so the depth surface of a colour
                    // target is dropped.
                    RenderSurfaceBase* unusedDepth = nullptr;
                    GetTargetSurfaces(texture, colorSurfaces[i], unusedDepth);
                    owners[i] = AsRenderTexture(texture);
                    // Null stands for the back buffer, and a texture that is no render target ends
                    // up there as well. Its owner entry is null in both cases.
                    if (colorSurfaces[i] == nullptr)
                        colorSurfaces[i] = device.GetBackBufferColorSurface().object;
                }
                Object* depthTexture = SlotAt(m_RenderTextures, record.depthSlot);
                if (resolved && depthTexture == nullptr)
                    resolved = ResolveTextureIdentifier(record.depthType, record.depthNameID, "SetRenderTarget depth buffer", depthTexture);
                // All colours and the depth must resolve before anything is bound, so a failure
                // never leaves a mix of new and old targets.
                if (!resolved)
                    break;
                RenderSurfaceBase* unusedColor = nullptr;
                RenderSurfaceBase* depthSurface = nullptr;
                GetTargetSurfaces(depthTexture, unusedColor, depthSurface);
                // As with the colours, a target without a depth surface takes the depth of the
                // back buffer.
                if (depthSurface == nullptr)
                    depthSurface = device.GetBackBufferDepthSurface().object;
                SetRenderTargetSurfaces(record.colorCount, colorSurfaces, depthSurface, owners, record.mipLevel, record.cubeFace, record.depthSlice, 0);
                state.targetsChanged = true;
                break;
            }
            case kRenderCommandSetRandomWriteTargetTexture:
            {
                const SetRandomWriteTargetTexture record = ReadRecord<SetRandomWriteTargetTexture>(stream, offset);
                RenderTexture* texture = SlotAt(m_RenderTextures, record.renderTextureSlot);
                // Stays 0 for a missing texture and for one without random write. The device call
                // below is made even so, which means the index receives 0 and does not keep an
                // earlier texture.
                TextureID id = 0;
                if (texture != nullptr && (texture->GetFlags() & kRTFlagEnableRandomWrite) == 0)
                    LogOnce(Format("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
                                texture->GetName()),
                        kLogModeScriptingError, texture->GetInstanceID());
                else if (texture != nullptr)
                    id = texture->GetTextureID();
                device.SetRandomWriteTargetTexture(record.index, id);
                break;
            }
            case kRenderCommandSetRandomWriteTargetBuffer:
            {
                const SetRandomWriteTargetBuffer record = ReadRecord<SetRandomWriteTargetBuffer>(stream, offset);
                // A buffer released since recording is skipped before its pointer is used;
                // whatever was bound at the index stays.
                if (!ComputeBuffer::IsLive(record.buffer))
                    break;
                // The counter is reset before the buffer is bound, so shaders start appending at 0
                // unless the script asked to keep the count.
                if (record.preserveCounterValue == 0)
                    record.buffer->SetCounterValue(0);
                device.SetRandomWriteTargetBuffer(record.index, record.buffer->GetBufferHandle());
                break;
            }
            case kRenderCommandClearRandomWriteTargets:
                device.ClearRandomWriteTargets();
                break;
            case kRenderCommandSetViewport:
            {
                const SetViewport record = ReadRecord<SetViewport>(stream, offset);
                device.SetViewport(RectInt{int32_t(record.x), int32_t(record.y), int32_t(record.width), int32_t(record.height)});
                break;
            }
            case kRenderCommandCopyTexture:
            {
                const CopyTexture record = ReadRecord<CopyTexture>(stream, offset);
                Object* source = SlotAt(m_Textures, record.sourceSlot);
                Object* destination =
                    SlotAt(m_Textures, record.destinationSlot);
                // Both ends must resolve, or the copy is dropped as a whole.
                if (source == nullptr && !ResolveTextureIdentifier(record.sourceType, record.sourceNameID, "Copy source", source))
                    break;
                if (destination == nullptr && !ResolveTextureIdentifier(record.destinationType, record.destinationNameID, "Copy destination", destination))
                    break;
                // Resolving can succeed with null, for example for a camera target that is the
                // back buffer. There is no texture id to copy in that case.
                if (source == nullptr || destination == nullptr)
                    break;
                // Mode 1 copies the whole texture, 2 one element at mip 0, 3 one element at the
                // recorded mip and 4 a rectangle. The fields a mode does not use are ignored, and
                // an unknown mode copies nothing.
                if (record.mode == 1)
                    device.CopyTextureFull(TargetTextureID(source), TargetTextureID(destination));
                else if (record.mode == 2 || record.mode == 3)
                    device.CopyTextureSlice(TargetTextureID(source), record.sourceElement, record.mode == 3 ? record.sourceMip : 0,
                        TargetTextureID(destination), record.destinationElement, record.mode == 3 ? record.destinationMip : 0);
                else if (record.mode == 4)
                    device.CopyTextureRegion(TargetTextureID(source), record.sourceElement, record.sourceMip, record.sourceX, record.sourceY,
                        record.sourceWidth, record.sourceHeight, TargetTextureID(destination), record.destinationElement, record.destinationMip,
                        record.destinationX, record.destinationY);
                break;
            }
            case kRenderCommandBlit:
            {
                const Blit record = ReadRecord<Blit>(stream, offset);
                const int32_t slot = record.materialSlot;
                // Null when the blit has no material or its material is gone; both lead to the
                // plain copy below.
                MaterialStateBlock* block = SlotAt(m_StateBlocks, slot);
                Object* source = SlotAt(m_Textures, record.sourceSlot);
                // The active target is read now, before the blit binds its destination, and it
                // wins over a texture in the slot. When a name does not resolve, the source is
                // null and the blit still goes ahead.
                if (record.sourceType == kBuiltinRTCurrentActive)
                    source = RenderTexture::GetActive(0);
                else if (source == nullptr)
                    ResolveTextureIdentifier(record.sourceType, record.sourceNameID, "Blit source", source);
                Object* destination =
                    SlotAt(m_RenderTextures, record.destinationSlot);
                // Without a destination there is nothing to draw into, so unlike a missing source
                // this ends the command.
                if (destination == nullptr && !ResolveTextureIdentifier(record.destinationType, record.destinationNameID, "Blit destination", destination))
                    break;
                // Set before the blit because either path below binds the destination, and Execute
                // has to put the old targets back.
                state.targetsChanged = true;
                // Both eyes of single-pass stereo arrays are blitted at once.
                const bool stereoArrays = IsTwoEyeArrayTexture(source) && IsTwoEyeArrayTexture(destination);
                // The active target is blitted at the slice it is bound at.
                const int32_t depthSlice = record.destinationType == kBuiltinRTCurrentActive ? device.GetBuiltinState().depthSlice
                    : stereoArrays                                                            ? -1
                                                                                              : 0;
                // The record's scale and offset belong to the copy; a material draws the whole source,
                // bound as "_MainTex" only when there is one and the material has that property.
                Texture* sourceTexture = AsTexture(source);
                if (block == nullptr || m_Materials[slot] == nullptr)
                {
                    // The slice chosen above is used on this path as well, so a copy and a
                    // material blit reach the same slices.
                    BlitCopyWithoutMaterial(&passState, sourceTexture, AsRenderTexture(destination), depthSlice,
                        Vector2f(record.scale[0], record.scale[1]), Vector2f(record.offset[0], record.offset[1]));
                    break;
                }
                const FastPropertyName mainTex("_MainTex");
                const uint32_t mode = sourceTexture != nullptr && block->sheet.HasProperty(mainTex.index) ? 3u : 1u;
                // A pass of -1 keeps its value through the narrowing to int16_t. Scale and offset
                // are fixed at (1, 1) and (0, 0) here.
                BlitWithStateBlock(&passState, sourceTexture, AsRenderTexture(destination), depthSlice, block, "(Unknown material)", m_Shaders[slot],
                    int16_t(record.pass), mode, -1, Vector2f(1, 1), Vector2f(0, 0));
                break;
            }
            case kRenderCommandClearRenderTarget:
            {
                const ClearRenderTarget record = ReadRecord<ClearRenderTarget>(stream, offset);
                // The pass state goes along because the clear may have to draw with a shader.
                GraphicsClear(record.flags, record.color, record.depth, record.stencil, passState);
                break;
            }
            case kRenderCommandGetTemporaryRT:
            {
                // Not const like the other records, since the eye usage may be filled in before
                // the description goes to the pool.
                GetTemporaryRT record = ReadRecord<GetTemporaryRT>(stream, offset);
                // Decided when the command runs, so one buffer works in and out of stereo: 2 with
                // a stereo mode active, the value IsTwoEyeArrayTexture looks for, and 0 without.
                if (record.deriveEyeUsage != 0)
                    record.desc.perEye = device.GetStereoMode() != 0 ? 2 : 0;
                Object* texture = GetTempBufferManager().GetTempBufferFromDesc(record.desc);
                // When the pool has nothing to give, the name is not registered, and later
                // commands that use it report it as not found.
                if (texture == nullptr)
                    break;
                // Set after the texture was obtained, since the filter mode is passed apart from
                // the description.
                SetTargetFilterMode(texture, record.filterMode);
                // From here on the name resolves in ResolveTextureIdentifier, and the list is what
                // later releases the texture.
                m_ActiveTempRTs->push_back(TempRTPair{record.nameID, texture});
                // The texture also becomes a global property under the same name, so shaders can
                // sample it without a SetGlobalTexture command.
                SetGlobalTextureProperty(passState.properties, record.nameID, texture);
                break;
            }
            case kRenderCommandReleaseTemporaryRT:
            {
                const ReleaseTemporaryRT record = ReadRecord<ReleaseTemporaryRT>(stream, offset);
                const int32_t index = FindTempRTIndex(record.nameID);
                // A name that was never created or is already released is ignored.
                if (index < 0)
                    break;
                // The texture is released before its entry is overwritten by the last one, which
                // is then popped. Releasing A from A, B, C leaves C, B, so the order of the list
                // means nothing; the last entry simply replaces itself. The entry goes even when
                // there is no manager.
                if (TempBufferManager* manager = GetTempBufferManagerPtr())
                    manager->ReleaseTempBuffer((*m_ActiveTempRTs)[index].texture);
                (*m_ActiveTempRTs)[index] = m_ActiveTempRTs->back();
                m_ActiveTempRTs->pop_back();
                break;
            }
            case kRenderCommandSetGlobalFloat:
            {
                const SetGlobalFloat record = ReadRecord<SetGlobalFloat>(stream, offset);
                // Written into the caller's pass state. Execute does not undo it, so global
                // properties, like the keywords below, last beyond this buffer.
                passState.properties.SetFloat(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalVector:
            {
                const SetGlobalVector record = ReadRecord<SetGlobalVector>(stream, offset);
                BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
                // Built-in vectors live on the device and not in the sheet, so the sheet is used
                // only when the name turns out not to be one.
                if (!WriteBuiltinValue(params, params.vectors, kShaderVecBuiltinCount, kBuiltinVectorTag, record.nameID, record.value))
                    passState.properties.SetVector(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalMatrix:
            {
                const SetGlobalMatrix record = ReadRecord<SetGlobalMatrix>(stream, offset);
                BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
                // Such a write lasts only until the built-in matrices are next refreshed from the
                // device's own, if it is one of those derived there.
                if (!WriteBuiltinValue(params, params.matrices, kShaderMatBuiltinCount, kBuiltinMatrixTag, record.nameID, record.value))
                    passState.properties.SetMatrix(record.nameID, record.value);
                break;
            }
            case kRenderCommandSetGlobalTexture:
            {
                const SetGlobalTexture record = ReadRecord<SetGlobalTexture>(stream, offset);
                Object* texture = SlotAt(m_Textures, record.textureSlot);
                // A bindable texture comes from the slot alone, even when that slot is null. The
                // other types are resolved, and a failure leaves the earlier global value in
                // place.
                if (record.builtinType != kBuiltinRTBindableTexture && !ResolveTextureIdentifier(record.builtinType, record.textureNameID, "SetGlobalTexture", texture))
                    break;
                SetGlobalTextureProperty(passState.properties, record.nameID, texture);
                break;
            }
            case kRenderCommandSetGlobalBuffer:
            {
                const SetGlobalBuffer record = ReadRecord<SetGlobalBuffer>(stream, offset);
                passState.properties.SetBuffer(record.nameID, record.buffer);
                break;
            }
            case kRenderCommandSetGlobalFloatArray:
            case kRenderCommandSetGlobalVectorArray:
            case kRenderCommandSetGlobalMatrixArray:
            {
                const SetGlobalArray record = ReadRecord<SetGlobalArray>(stream, offset);
                // Bytes per element: one float, four floats, or the sixteen floats of a matrix.
                const uint64_t elementSize = kind == kRenderCommandSetGlobalFloatArray ? 4 : kind == kRenderCommandSetGlobalVectorArray ? 16 : 64;
                // Worked out in 64 bits, since a large count overflows 32: 100,000,000 matrices
                // need 6,400,000,000 bytes. A product cut to 32 bits could pass the size check by
                // mistake.
                const uint64_t bytes = uint64_t(uint32_t(record.count)) * elementSize;
                if (record.count < 0 || next + bytes > size)
                {
                    next = size;
                    break;
                }
                const PropertyKind propertyKind = kind == kRenderCommandSetGlobalFloatArray ? kPropertyKindFloat
                    : kind == kRenderCommandSetGlobalVectorArray                            ? kPropertyKindVector
                                                                                            : kPropertyKindMatrix;
                // The count is in elements, not bytes, and the values are read straight from the
                // payload after the record.
                passState.properties.SetArrayProperty(record.nameID, propertyKind, stream + next, record.count);
                next += size_t(bytes);
                break;
            }
            case kRenderCommandSetShaderKeyword:
            {
                const SetShaderKeyword record = ReadRecord<SetShaderKeyword>(stream, offset);
                // The keyword set has 32 bits in each word, so kWordCount * 32 is the first number
                // outside it; a higher one would touch memory beyond the words.
                if (record.keyword < 0 || record.keyword >= ShaderKeywordSet::kWordCount * 32)
                    break;
                if (record.enable != 0)
                    passState.keywords.Enable(uint32_t(record.keyword));
                else
                    passState.keywords.Disable(uint32_t(record.keyword));
                break;
            }
            case kRenderCommandSetViewProjectionMatrices:
            {
                const SetViewProjectionMatrices record = ReadRecord<SetViewProjectionMatrices>(stream, offset);
                // Both matrices are copied whatever the flags say; hasProjection and hasView
                // decide which of them reach the device.
                Matrix4x4f projection;
                Matrix4x4f view;
                std::memcpy(&projection, record.projection, sizeof(record.projection));
                std::memcpy(&view, record.view, sizeof(record.view));
                if (record.hasProjection != 0)
                {
                    // When only the projection changes, the combined matrix has to be updated
                    // explicitly. With a view as well, SetViewMatrix comes second and the explicit
                    // update is left out.
                    device.SetProjectionMatrix(projection);
                    if (record.hasView != 0)
                        device.SetViewMatrix(view);
                    else
                        device.UpdateViewProjectionMatrix();
                }
                else if (record.hasView != 0)
                    device.SetViewMatrix(view);
                // Shaders read the built-in matrices, so these are refreshed once the device
                // matrices are final for this command.
                RefreshBuiltinMatrices(device);
                break;
            }
            case kRenderCommandSetGlobalDepthBias:
            {
                const SetGlobalDepthBias record = ReadRecord<SetGlobalDepthBias>(stream, offset);
                device.SetGlobalDepthBias(record.bias, record.slopeBias);
                break;
            }
            case kRenderCommandSetShadowSamplingMode:
            {
                const SetShadowSamplingMode record = ReadRecord<SetShadowSamplingMode>(stream, offset);
                Object* texture = SlotAt(m_RenderTextures, record.renderTextureSlot);
                if (texture == nullptr && !ResolveTextureIdentifier(record.builtinType, record.nameID, "Shadowmap", texture))
                    break;
                RenderTexture* shadowmap = AsRenderTexture(texture);
                // Other textures are left alone, and the object a temporary name gives is refused
                // as well unless it is a RenderTexture.
                if (shadowmap == nullptr || shadowmap->GetColorFormat() != kShadowmapColorFormat)
                    break;
                // A second mode on the same texture keeps the filter mode it had before the first.
                if (shadowmap->GetInstanceID() != state.shadowmapID)
                {
                    // Saved before the filter mode is changed below. With modes 1 and then 2 on
                    // one texture, the second pass through here finds the same id and keeps the
                    // original filter mode.
                    state.shadowmapID = shadowmap->GetInstanceID();
                    state.shadowmapFilterMode = shadowmap->GetSettings().m_FilterMode;
                }
                shadowmap->SetShadowComparisonMode(record.mode);
                // This mode also switches the filter mode to 0, which is why Execute restores the
                // filter mode together with the comparison mode.
                if (record.mode == 1)
                    shadowmap->SetFilterMode(0);
                break;
            }
            // Native callbacks come from scripts: they run only through the device's plug-in path,
            // and a null one never runs.
            case kRenderCommandIssuePluginEvent:
            {
                const IssuePluginEvent record = ReadRecord<IssuePluginEvent>(stream, offset);
                if (record.callback != nullptr)
                    device.IssuePluginEvent(record.callback, record.eventID);
                break;
            }
            // Known kinds with a record size, so the replay steps over them; without a size they
            // would end it as unknown.
            case kRenderCommandReserved35:
            case kRenderCommandReserved36:
                break;
            case kRenderCommandCreateGPUFence:
            {
                const CreateGPUFence record = ReadRecord<CreateGPUFence>(stream, offset);
                if (record.fence != nullptr)
                    device.CreateGPUFence(record.fence->GetDeviceFence(), record.stage);
                break;
            }
            case kRenderCommandWaitOnGPUFence:
            {
                const WaitOnGPUFence record = ReadRecord<WaitOnGPUFence>(stream, offset);
                device.WaitOnGPUFence(record.deviceFence, record.stage);
                break;
            }
            case kRenderCommandGenerateMips:
            {
                const GenerateMips record = ReadRecord<GenerateMips>(stream, offset);
                // Looked up by id when the command runs, so a texture destroyed since recording is
                // skipped.
                if (RenderTexture* texture = FindObjectOfType<RenderTexture>(record.renderTextureID))
                    texture->GenerateMips();
                break;
            }
            case kRenderCommandIssuePluginEventAndData:
            {
                const IssuePluginEventAndData record = ReadRecord<IssuePluginEventAndData>(stream, offset);
                if (record.callback != nullptr)
                    device.InsertCallbackWithData(record.callback, record.eventID, record.data);
                break;
            }
            case kRenderCommandIssuePluginCustomBlit:
            {
                const IssuePluginCustomBlit record = ReadRecord<IssuePluginCustomBlit>(stream, offset);
                // Checked first, so no target is created for a blit that will not run.
                if (record.callback == nullptr)
                    break;
                Object* source = ResolveTargetTexture(record.source, "Plugin Custom Blit Source");
                Object* destination = ResolveTargetTexture(record.destination, "Plugin Custom Blit Destination");
                RenderSurfaceBase* destinationColor = nullptr;
                RenderSurfaceBase* destinationDepth = nullptr;
                // Creates the destination if needed, so the callback receives a surface that
                // exists. A destination that did not resolve leaves the surface null.
                GetTargetSurfaces(destination, destinationColor, destinationDepth);
                GfxCustomBlitParams params;
                // A source that is null or did not resolve is passed as texture id 0.
                params.source = TargetTextureID(source);
                params.destination = destinationColor;
                params.command = record.command;
                params.userData = record.userData;
                params.userData2 = record.userData2;
                device.IssuePluginCustomBlit(record.callback, params);
                break;
            }
            case kRenderCommandIssuePluginCustomTextureUpdate:
            {
                const IssuePluginCustomTextureUpdate record = ReadRecord<IssuePluginCustomTextureUpdate>(stream, offset);
                if (record.callback == nullptr)
                    break;
                // Only the user data and the texture id are known here; the remaining fields start
                // at 0.
                const GfxCustomTextureUpdateParams params{{0, record.userData, record.textureID, 0, 0, 0, 0}};
                device.IssuePluginCustomTextureUpdate(record.callback, params);
                break;
            }
            default:
                break;
        }
        // Tested after the command has run, so an unsuitable command is reported and not
        // prevented. On the graphics queue nothing is reported.
        if (queueType != kComputeQueueGraphics && !IsAsyncComputeSuitable(kind))
            LogOnce(Format("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async compute: (previous command: %d)",
                        m_Name.c_str(), kind, previous),
                kLogModeScriptingError, 0);
        previous = kind;
        // The single place where the replay moves on, with whatever the case above made of next.
        offset = next;
    }
}

// Gives back what Execute acquired. It can be called twice, since the lists it releases from are
// emptied. m_Textures, m_Materials and m_RenderTextures keep their old pointers until the next
// Execute resolves them again, so they must not be read in between.
void RenderingCommandBuffer::CleanupAfterExecute()
{
    // The manager may already be gone at shutdown; the entries are then dropped without a release.
    if (TempBufferManager* manager = GetTempBufferManagerPtr())
        for (const TempRTPair& pair : m_OwnTempRTs)
            manager->ReleaseTempBuffer(pair.texture);
    m_OwnTempRTs.clear();
    // Together with the empty state block list, this tells the next Execute that no cleanup is
    // outstanding.
    m_ActiveTempRTs = nullptr;
    // One Release for each block acquired in Execute; slots without a material hold null.
    for (MaterialStateBlock* block : m_StateBlocks)
        if (block != nullptr)
            block->Release();
    // Cleared right after the releases, so no second cleanup can release a block again.
    m_StateBlocks.clear();
    // The fences stay: the stream still names them and a later execution uses them again; Clear
    // and destruction let them go.
    m_NodeIndices.clear_dealloc();
    m_Shaders.clear_dealloc();
    std::memset(m_BuiltinTextures, 0, sizeof(m_BuiltinTextures));
}

namespace
{
// Event buffers run with the caller's pass state and node queue and are cleaned up at once, since
// the event lists keep no record of what ran.
void ExecuteEventBuffer(RenderingCommandBuffer* buffer, int32_t, ShaderPassState& state, RenderNodeQueue* queue, int32_t)
{
    // An event list may hold an empty entry, which simply runs nothing.
    if (buffer == nullptr)
        return;
    if (queue != nullptr)
        buffer->Execute(state, *queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    else
    {
        // Without a caller's queue the draws still need nodes, so a local one lives just for this
        // execution. It is cleared after the replay, which runs the mesh nodes' cleanup callbacks.
        RenderNodeQueue ownQueue(kMemRenderer);
        buffer->Execute(state, ownQueue, 0, nullptr, kComputeQueueGraphics, nullptr);
        ownQueue.Clear();
    }
    // Cleanup follows on both paths, so the buffer can be run again by the next event.
    buffer->CleanupAfterExecute();
}

void InstallEventExecution(void*)
{
    InstallCommandBufferEventExecution();
}

// Undoes the installation in reverse order: the executor goes first, then the reference functions.
void RemoveEventExecution(void*)
{
    SetCommandBufferExecuteProvider(nullptr);
    SetCommandBufferReferenceFunctions(nullptr);
}

// A static object, so both functions are registered during static initialisation and no other code
// has to call them.
RegisterRuntimeInitializeAndCleanup s_EventExecutionRegistration(InstallEventExecution, RemoveEventExecution, 0);
} // namespace

// Runs a buffer at once with the default pass state. Global properties and keywords its commands
// set therefore stay in that default state afterwards.
void ExecuteCommandBufferFromScript(RenderingCommandBuffer& buffer, int32_t queueType)
{
    // Pending renderer changes are applied before Execute fills the nodes, so draws use current
    // transforms. Without a registry or a scene table the step is skipped.
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        if (SceneRendererTable* table = GetSceneRendererTable())
            registry->UpdateAllRenderers(*table);
    RenderNodeQueue queue(kMemRenderer);
    buffer.Execute(GetDefaultPassContext(), queue, 0, nullptr, queueType, nullptr);
    buffer.CleanupAfterExecute();
    // Comes after the replay, as the nodes and their draw records live in this queue's pages.
    queue.Clear();
}

// Blit asks this of both source and destination, and blits all slices at once only when both are
// such arrays. Null, meaning the back buffer, is never one.
bool IsTwoEyeArrayTexture(Object* target)
{
    return target != nullptr && TargetDimension(target) == kTexDim2DArray && TargetEyeUsage(target) == 2;
}

void InstallCommandBufferEventExecution()
{
    // Static because its address is handed over and kept in use after this function returns. The
    // lambdas capture nothing, so they convert to plain function pointers; the copy is made with
    // the memory label of the source buffer.
    static const CommandBufferReferenceFunctions s_References = {
        [](RenderingCommandBuffer* buffer) { buffer->AddRef(); },
        [](RenderingCommandBuffer* buffer) { buffer->Release(); },
        [](RenderingCommandBuffer* buffer) { return RenderingCommandBuffer::CopyFrom(buffer->GetMemoryLabel(), *buffer); },
        [](RenderingCommandBuffer* buffer) { buffer->CleanupAfterExecute(); },
    };
    // The reference functions are in place before the executor, so buffers can be held and cleaned
    // up by the time one can run.
    SetCommandBufferReferenceFunctions(&s_References);
    SetCommandBufferExecuteProvider(ExecuteEventBuffer);
}

// RenderingCommandBuffer: the native side of a script's command buffer. Scripts record rendering
// commands once into a binary stream; the engine replays them any number of times at camera or
// light events, from Graphics.ExecuteCommandBuffer or inside the scriptable render context.
// Recording never touches the device and never resolves objects: textures, meshes, materials and
// renderers are kept as instance ids and looked up again at each execution.
#pragma once

#include "Runtime/Containers/AlignedGrowBuffer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ComputeBuffer;
class GfxBuffer;
class GpuFence;
class Material;
class MaterialStateBlock;
class Object;
class PropertySheet;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class Texture;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

enum RenderingCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTargetTexture = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandCopyTexture = 17,
    kRenderCommandBlit = 18,
    kRenderCommandClearRenderTarget = 19,
    kRenderCommandGetTemporaryRT = 20,
    kRenderCommandReleaseTemporaryRT = 21,
    kRenderCommandSetGlobalFloat = 22,
    kRenderCommandSetGlobalVector = 23,
    kRenderCommandSetGlobalMatrix = 24,
    kRenderCommandSetGlobalTexture = 25,
    kRenderCommandSetGlobalBuffer = 26,
    kRenderCommandSetGlobalFloatArray = 27,
    kRenderCommandSetGlobalVectorArray = 28,
    kRenderCommandSetGlobalMatrixArray = 29,
    kRenderCommandSetShaderKeyword = 30,
    kRenderCommandSetViewProjectionMatrices = 31,
    kRenderCommandSetGlobalDepthBias = 32,
    kRenderCommandSetShadowSamplingMode = 33,
    kRenderCommandIssuePluginEvent = 34,
    kRenderCommandReserved35 = 35,
    kRenderCommandReserved36 = 36,
    kRenderCommandCreateGPUFence = 37,
    kRenderCommandWaitOnGPUFence = 38,
    kRenderCommandGenerateMips = 39,
    kRenderCommandIssuePluginEventAndData = 40,
    kRenderCommandIssuePluginCustomBlit = 41,
    kRenderCommandIssuePluginCustomTextureUpdate = 42,
    kRenderCommandCount = 43,
};

// Queue types: 3 is the ordinary graphics queue, anything else an asynchronous compute queue.
inline constexpr int32_t kComputeQueueGraphics = 3;
inline constexpr int kCommandBufferBuiltinTextureCount = 20;
inline constexpr int kCommandBufferMaxColorTargets = 8;

// Built-in render texture types the execution resolves (others by name or instance id).
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRTPropertyName = -4,
    kBuiltinRTBindableTexture = -1,
    kBuiltinRTNone = 0,
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
};

struct TextureIdentifier
{
    int32_t builtinType = kBuiltinRTNone;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

// ---- Command records: the bytes after each command's kind word ----
namespace RenderCommands
{
struct DrawRenderer { int32_t materialSlot; int16_t submesh; int16_t pass; int32_t drawEntry; };
struct DrawMesh { float matrix[16]; int32_t materialSlot; int16_t submesh; int16_t pass; int32_t sheet; int32_t drawEntry; };
struct DrawProcedural { float matrix[16]; int32_t materialSlot; int32_t pass; int32_t topology; int32_t vertexCount; int32_t instanceCount; int32_t sheet; };
struct DrawProceduralIndirect { float matrix[16]; int32_t materialSlot; int32_t pass; int32_t topology; GfxBuffer* arguments; uint32_t argumentOffset; int32_t sheet; };
struct DrawMeshInstanced { int32_t materialSlot; int16_t submesh; int16_t pass; int32_t instancingSheet; int32_t drawEntry; };
struct DrawMeshInstancedIndirect { int32_t materialSlot; int16_t submesh; int16_t pass; GfxBuffer* arguments; uint32_t argumentOffset; int32_t sheet; int32_t drawEntry; };
// Followed by byteCount bytes of value.
struct SetComputeValueParam { int32_t computeShader; int32_t nameID; int32_t byteCount; };
struct SetComputeTextureParam { int32_t computeShader; int32_t kernel; int32_t nameID; int32_t textureID; int32_t builtinType; int32_t textureNameID; };
struct SetComputeBufferParam { int32_t computeShader; int32_t kernel; int32_t nameID; GfxBuffer* buffer; };
struct DispatchCompute { int32_t computeShader; int32_t kernel; uint32_t groupsX; uint32_t groupsY; uint32_t groupsZ; GfxBuffer* arguments; uint32_t argumentOffset; };
struct CopyCounterValue { ComputeBuffer* source; ComputeBuffer* destination; uint32_t destinationOffset; };
struct SetRenderTarget { int32_t renderTextureSlot; int32_t builtinType; int32_t nameID; int32_t mipLevel; int32_t cubeFace; int32_t depthSlice; };
struct SetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorSlots[kCommandBufferMaxColorTargets];
    int32_t colorTypes[kCommandBufferMaxColorTargets];
    int32_t colorNameIDs[kCommandBufferMaxColorTargets];
    int32_t depthSlot;
    int32_t depthType;
    int32_t depthNameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
struct SetRandomWriteTargetTexture { int32_t index; int32_t renderTextureSlot; };
struct SetRandomWriteTargetBuffer { int32_t index; uint8_t preserveCounterValue; uint8_t padding[3]; ComputeBuffer* buffer; };
struct SetViewport { float x; float y; float width; float height; };
struct CopyTexture
{
    int32_t sourceSlot; int32_t sourceType; int32_t sourceNameID; int32_t sourceElement; int32_t sourceMip;
    int32_t sourceX; int32_t sourceY; int32_t sourceWidth; int32_t sourceHeight;
    int32_t destinationSlot; int32_t destinationType; int32_t destinationNameID; int32_t destinationElement; int32_t destinationMip;
    int32_t destinationX; int32_t destinationY; int32_t mode;
};
struct Blit
{
    int32_t sourceSlot; int32_t sourceType; int32_t sourceNameID;
    int32_t destinationSlot; int32_t destinationType; int32_t destinationNameID;
    int32_t materialSlot; int32_t pass; float scale[2]; float offset[2];
};
struct ClearRenderTarget { float color[4]; uint32_t flags; float depth; int32_t stencil; };
struct GetTemporaryRT { int32_t nameID; RenderTextureDesc desc; int32_t filterMode; uint8_t deriveEyeUsage; uint8_t padding[3]; };
struct ReleaseTemporaryRT { int32_t nameID; };
struct SetGlobalFloat { int32_t nameID; float value; };
struct SetGlobalVector { int32_t nameID; float value[4]; };
struct SetGlobalMatrix { int32_t nameID; float value[16]; };
struct SetGlobalTexture { int32_t nameID; int32_t textureSlot; int32_t builtinType; int32_t textureNameID; };
struct SetGlobalBuffer { int32_t nameID; uint32_t buffer; };
// Followed by count elements of 4, 16 or 64 bytes.
struct SetGlobalArray { int32_t nameID; int32_t count; };
struct SetShaderKeyword { int32_t keyword; uint8_t enable; uint8_t padding[3]; };
struct SetViewProjectionMatrices { float projection[16]; float view[16]; uint8_t hasProjection; uint8_t hasView; uint8_t padding[2]; };
struct SetGlobalDepthBias { float bias; float slopeBias; };
struct SetShadowSamplingMode { int32_t renderTextureSlot; int32_t builtinType; int32_t nameID; int32_t mode; };
struct IssuePluginEvent { GfxPluginEventCallback callback; int32_t eventID; };
struct Reserved { int32_t value; };
struct CreateGPUFence { GpuFence* fence; int32_t stage; };
struct WaitOnGPUFence { uint32_t deviceFence; int32_t stage; };
struct GenerateMips { int32_t renderTextureID; };
struct IssuePluginEventAndData { GfxPluginEventWithDataCallback callback; int32_t eventID; void* data; };
struct IssuePluginCustomBlit
{
    GfxPluginCustomBlitCallback callback; uint32_t command; TextureIdentifier source; TextureIdentifier destination;
    uint32_t userData; uint32_t userData2;
};
struct IssuePluginCustomTextureUpdate { GfxPluginTextureUpdateCallback callback; uint32_t textureID; uint32_t userData; };

// The stream's record sizes are behaviour (scripts read the buffer's size): those without pointers
// are the same on every build, those with pointers keep their 32-bit sizes there.
static_assert(sizeof(DrawRenderer) == 12 && sizeof(DrawMesh) == 80 && sizeof(DrawProcedural) == 88, "draw records");
static_assert(sizeof(DrawMeshInstanced) == 16 && sizeof(SetComputeValueParam) == 12 && sizeof(SetComputeTextureParam) == 24, "records");
static_assert(sizeof(SetRenderTarget) == 24 && sizeof(SetRenderTargetMulti) == 124 && sizeof(SetRandomWriteTargetTexture) == 8, "targets");
static_assert(sizeof(SetViewport) == 16 && sizeof(CopyTexture) == 68 && sizeof(Blit) == 48 && sizeof(ClearRenderTarget) == 28, "records");
static_assert(sizeof(GetTemporaryRT) == 60 && sizeof(ReleaseTemporaryRT) == 4 && sizeof(SetGlobalFloat) == 8, "records");
static_assert(sizeof(SetGlobalVector) == 20 && sizeof(SetGlobalMatrix) == 68 && sizeof(SetGlobalTexture) == 16, "records");
static_assert(sizeof(SetGlobalArray) == 8 && sizeof(SetShaderKeyword) == 8 && sizeof(SetViewProjectionMatrices) == 132, "records");
static_assert(sizeof(SetGlobalDepthBias) == 8 && sizeof(SetShadowSamplingMode) == 16 && sizeof(Reserved) == 4, "records");
static_assert(sizeof(WaitOnGPUFence) == 8 && sizeof(GenerateMips) == 4 && sizeof(SetGlobalBuffer) == 8, "records");
#if KAVRI_I386_LAYOUT
static_assert(sizeof(DrawProceduralIndirect) == 88 && sizeof(DrawMeshInstancedIndirect) == 24, "indirect draws");
static_assert(sizeof(SetComputeBufferParam) == 16 && sizeof(DispatchCompute) == 28 && sizeof(CopyCounterValue) == 12, "compute");
static_assert(sizeof(SetRandomWriteTargetBuffer) == 12, "buffers");
static_assert(sizeof(IssuePluginEvent) == 8 && sizeof(CreateGPUFence) == 8 && sizeof(IssuePluginEventAndData) == 12, "plug-ins");
static_assert(sizeof(IssuePluginCustomBlit) == 40 && sizeof(IssuePluginCustomTextureUpdate) == 12, "plug-ins");
#endif
} // namespace RenderCommands

// The record size of a kind (the fixed part; kinds 6 and 27..29 carry a tail); -1 for unknown kinds.
int32_t GetRenderCommandRecordSize(int32_t kind);

// {shader property name id, texture}: a temporary render texture by name during an execution.
// The texture is what the temporary render texture pool handed out.
struct TempRTPair
{
    int32_t nameID;
    Object* texture;
};
typedef dynamic_array<TempRTPair> TempRTList;

struct DrawEntry
{
    int32_t rendererID;
    int32_t meshID;
    int32_t materialSlot;
    // Bit 0: the draw needs GPU instancing.
    int32_t flags;
};

class RenderingCommandBuffer
{
public:
    explicit RenderingCommandBuffer(MemLabel label);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    // A new buffer (one reference) under the label; null when out of memory.
    static RenderingCommandBuffer* Create(MemLabel label);
    // A new buffer (one reference) holding a copy of every command, list, flag and name of the
    // source; its sheets and fences gain a reference. Null when out of memory.
    static RenderingCommandBuffer* CopyFrom(MemLabel label, const RenderingCommandBuffer& source);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the buffer with its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void Clear();
    size_t GetSizeInBytes() const { return m_Stream.usedSize; }
    const uint8_t* GetStreamData() const { return m_Stream.data; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    bool GetFlag() const { return m_Flag; }
    int32_t GetQueueType() const { return m_QueueType; }
    void SetQueueType(int32_t queue) { m_QueueType = queue; }

    // ---- Recording (one operation per command kind) ----
    void AddDrawRenderer(int32_t rendererID, int32_t materialID, int32_t submesh, int32_t pass);
    void AddDrawMesh(int32_t meshID, const float matrix[16], int32_t materialID, int32_t submesh, int32_t pass, const PropertySheet* properties);
    void AddDrawProcedural(const float matrix[16], int32_t materialID, int32_t pass, int32_t topology, int32_t vertexCount, int32_t instanceCount,
        const PropertySheet* properties);
    void AddDrawProceduralIndirect(const float matrix[16], int32_t materialID, int32_t pass, int32_t topology, GfxBuffer* arguments,
        uint32_t argumentOffset, const PropertySheet* properties);
    // instanceCount matrices of 64 bytes each go into a sheet of the buffer's own.
    void AddDrawMeshInstanced(int32_t meshID, int32_t submesh, int32_t materialID, int32_t pass, const float* matrices, int32_t instanceCount,
        const PropertySheet* properties);
    void AddDrawMeshInstancedIndirect(int32_t meshID, int32_t submesh, int32_t materialID, int32_t pass, GfxBuffer* arguments,
        uint32_t argumentOffset, const PropertySheet* properties);
    // elementCount x elementSize bytes of value (counted in 64 bits: a count from a script never wraps).
    bool AddSetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* values, int64_t elementCount, int32_t elementSize);
    void AddSetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, const TextureIdentifier& texture);
    void AddSetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, GfxBuffer* buffer);
    void AddDispatchCompute(int32_t computeShaderID, int32_t kernel, uint32_t x, uint32_t y, uint32_t z);
    void AddDispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, GfxBuffer* arguments, uint32_t argumentOffset);
    void AddCopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    void AddSetRenderTarget(const TextureIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
    // At most 8 colour targets are stored; more are refused with a message and nothing is recorded.
    bool AddSetRenderTargetMulti(const TextureIdentifier* colors, int32_t colorCount, const TextureIdentifier& depth, int32_t mipLevel,
        int32_t cubeFace, int32_t depthSlice);
    void AddSetRandomWriteTargetTexture(int32_t index, const TextureIdentifier& target);
    void AddSetRandomWriteTargetBuffer(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue);
    void AddClearRandomWriteTargets();
    void AddSetViewport(float x, float y, float width, float height);
    void AddCopyTexture(const TextureIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
        int32_t sourceWidth, int32_t sourceHeight, const TextureIdentifier& destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationX, int32_t destinationY, int32_t mode);
    void AddBlit(const TextureIdentifier& source, const TextureIdentifier& destination, int32_t materialID, int32_t pass, const float scale[2],
        const float offset[2]);
    void AddClearRenderTarget(uint32_t flags, const float color[4], float depth, int32_t stencil);
    // The descriptor form: the caller's twelve words as they are.
    void AddGetTemporaryRTFromDesc(int32_t nameID, const RenderTextureDesc& desc, int32_t filterMode);
    void AddGetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthClass, int32_t filterMode, int32_t colorFormat,
        int32_t readWriteMode, int32_t antiAliasing, bool enableRandomWrite, int32_t memoryless, bool useDynamicScale);
    void AddGetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthClass, int32_t filterMode,
        int32_t colorFormat, int32_t readWriteMode, int32_t antiAliasing, bool enableRandomWrite, bool useDynamicScale);
    void AddReleaseTemporaryRT(int32_t nameID);
    void AddSetGlobalFloat(int32_t nameID, float value);
    void AddSetGlobalVector(int32_t nameID, const float value[4]);
    void AddSetGlobalMatrix(int32_t nameID, const float value[16]);
    void AddSetGlobalTexture(int32_t nameID, const TextureIdentifier& texture);
    void AddSetGlobalBuffer(int32_t nameID, uint32_t buffer);
    // kind 27, 28 or 29; count elements of 4, 16 or 64 bytes (the count is checked in 64 bits).
    bool AddSetGlobalArray(int32_t kind, int32_t nameID, const void* values, int64_t count);
    void AddSetShaderKeyword(int32_t keyword, bool enable);
    // A missing matrix is stored as identity with its flag 0.
    void AddSetViewProjectionMatrices(const float* view, const float* projection);
    void AddSetGlobalDepthBias(float bias, float slopeBias);
    void AddSetShadowSamplingMode(const TextureIdentifier& shadowmap, int32_t mode);
    void AddIssuePluginEvent(GfxPluginEventCallback callback, int32_t eventID);
    // A null fence records nothing.
    void AddCreateGPUFence(GpuFence* fence, int32_t stage);
    void AddWaitOnGPUFence(GpuFence* fence, int32_t stage);
    void AddGenerateMips(int32_t renderTextureID);
    void AddIssuePluginEventAndData(GfxPluginEventWithDataCallback callback, int32_t eventID, void* data);
    void AddIssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, uint32_t command, const TextureIdentifier& source,
        const TextureIdentifier& destination, uint32_t userData, uint32_t userData2);
    void AddIssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, uint32_t textureID, uint32_t userData);
    // Appends a raw command (for kinds without a recording call and for tests of the execution).
    void AppendRawCommand(int32_t kind, const void* record, size_t size);

    // ---- Temporary render textures by name during an execution ----
    TempRTPair* FindTempRTPair(int32_t nameID);
    Object* FindTempRT(int32_t nameID);
    int32_t FindTempRTIndex(int32_t nameID);

    // ---- Execution ----
    // flags bit 0: leave the device state as the commands left it.
    void Execute(ShaderPassState& passState, RenderNodeQueue& queue, uint32_t flags, TempRTList* tempRTs, int32_t queueType,
        RenderTexture* cameraTarget);
    // Must follow every execution before the buffer is executed again or changed.
    void CleanupAfterExecute();
    // Resolved textures are textures or the temporary pool's objects.
    bool ResolveTextureIdentifier(int32_t builtinType, int32_t nameID, const char* context, Object*& inOutTexture);
    Object* ResolveTargetTexture(const TextureIdentifier& identifier, const char* context);

    // For tests and the owners of copies.
    int32_t GetPropertySheetCount() const { return int32_t(m_PropertySheets.size()); }
    PropertySheet* GetPropertySheet(int32_t index) const { return m_PropertySheets[index]; }
    int32_t GetFenceCount() const { return int32_t(m_Fences.size()); }
    const dynamic_array<DrawEntry>& GetDrawEntries() const { return m_DrawEntries; }
    const dynamic_array<int32_t>& GetMaterialSlots() const { return m_MaterialIDs; }
    const dynamic_array<int32_t>& GetTextureSlots() const { return m_TextureIDs; }
    const dynamic_array<int32_t>& GetRenderTextureSlots() const { return m_RenderTextureIDs; }
    const TempRTList* GetActiveTempRTs() const { return m_ActiveTempRTs; }
    const TempRTList& GetOwnTempRTs() const { return m_OwnTempRTs; }

private:
    template<typename Record>
    Record* AppendCommand(int32_t kind, size_t tailBytes = 0);
    int32_t AddPropertySheet(const PropertySheet* properties);
    int32_t AddMaterialSlot(int32_t materialID);
    int32_t AddTextureSlot(int32_t textureID);
    int32_t AddRenderTextureSlot(int32_t renderTextureID);
    int32_t AddDrawEntry(int32_t rendererID, int32_t meshID, int32_t materialSlot, int32_t flags);
    // Takes a reference on a fence the stream names; false for null.
    bool HoldFence(GpuFence* fence);
    void ReleaseFences();
    void Destroy();
    void ExecuteCommands(ShaderPassState& passState, RenderNodeQueue& queue, int32_t queueType, struct CommandBufferExecutionState& state);

    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    AlignedGrowBuffer m_Stream;
    dynamic_array<PropertySheet*> m_PropertySheets;
    dynamic_array<MaterialStateBlock*> m_StateBlocks;
    RenderTexture* m_BuiltinTextures[kCommandBufferBuiltinTextureCount];
    TempRTList m_OwnTempRTs;
    TempRTList* m_ActiveTempRTs = nullptr;
    dynamic_array<DrawEntry> m_DrawEntries;
    dynamic_array<int32_t> m_NodeIndices;
    dynamic_array<int32_t> m_TextureIDs;
    dynamic_array<Texture*> m_Textures;
    dynamic_array<int32_t> m_MaterialIDs;
    dynamic_array<Material*> m_Materials;
    dynamic_array<Shader*> m_Shaders;
    dynamic_array<int32_t> m_RenderTextureIDs;
    dynamic_array<RenderTexture*> m_RenderTextures;
    // True after construction and Clear; false once a compute parameter, dispatch or shadow
    // sampling mode is recorded. Copied, read by nothing here.
    bool m_Flag = true;
    EngineString m_Name;
    dynamic_array<GpuFence*> m_Fences;
    int32_t m_QueueType = 0;
};

// What Graphics.ExecuteCommandBuffer (queue 3) and ExecuteCommandBufferAsync run: renderer
// transforms brought up to date, then the buffer on the global pass state with a node queue of its
// own, then its cleanup.
void ExecuteCommandBufferFromScript(RenderingCommandBuffer& buffer, int32_t queueType);
// Installs the execution of camera and light events' buffers (done at start-up; tests call it).
void InstallCommandBufferEventExecution();
// A blit target holding both eyes of single-pass stereo: a 2D texture array (a texture or a
// temporary target) whose per-eye usage is 2. False for none.
bool IsTwoEyeArrayTexture(Object* target);

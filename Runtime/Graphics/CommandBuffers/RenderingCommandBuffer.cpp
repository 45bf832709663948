// Command buffer recording: the stream, its side lists and the operations on the whole buffer.
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <climits>
#include <cstring>
#include <type_traits>

using namespace RenderCommands;

namespace
{
// These feed m_Stream.Init in the constructor, so a buffer that records little stays small and a
// busy one grows in larger steps.
constexpr size_t kStreamInitialCapacity = 256;
constexpr size_t kStreamGrowth = 8192;
// Matches the four-byte kind word that precedes each record. It is also the reason records are
// copied in and out with memcpy: a struct holding a pointer may need stricter alignment than the
// stream gives it.
constexpr size_t kStreamAlignment = 4;

// Stands in for a view or projection matrix the caller leaves out. An identity matrix is its own
// transpose, so row or column order makes no difference here.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Element sizes of kinds 27, 28 and 29.
size_t GlobalArrayElementSize(int32_t kind)
{
    return kind == kRenderCommandSetGlobalFloatArray ? 4 : kind == kRenderCommandSetGlobalVectorArray ? 16 : 64;
}

// Byte counts from scripts are counted in 64 bits; what does not fit a stream record is refused.
bool CheckedByteCount(int64_t count, int64_t elementSize, const char* what, int32_t& outBytes)
{
    const int64_t bytes = count * elementSize;
    // The division gives the largest count that still fits. With 64-byte elements INT32_MAX / 64
    // is 33554431, so that count is accepted and 33554432 is refused. A zero element size skips
    // the division and passes with zero bytes.
    if (count < 0 || elementSize < 0 || (elementSize != 0 && count > INT32_MAX / elementSize))
    {
        KAVRI_REPORT(Format("CommandBuffer: %s with %lld elements of %lld bytes is refused: the byte count does not fit", what,
                         static_cast<long long>(count), static_cast<long long>(elementSize))
                         .c_str(),
            kLogModeError);
        return false;
    }
    outBytes = int32_t(bytes);
    return true;
}
} // namespace

// Gives the fixed part of a record, without the kind word before it and without any values behind
// it. Code that steps over SetComputeValueParam or the SetGlobalArray kinds must add the tail
// length, which it derives from the record header.
int32_t GetRenderCommandRecordSize(int32_t kind)
{
    // Indexed by kind, so the entries must stay in the order of the kind values; a new kind needs
    // its entry at the same position. The literal 0 belongs to the kind that
    // AddClearRandomWriteTargets writes with no record behind it.
    static const int32_t kSizes[kRenderCommandCount] = {
        int32_t(sizeof(DrawRenderer)), int32_t(sizeof(DrawMesh)), int32_t(sizeof(DrawProcedural)), int32_t(sizeof(DrawProceduralIndirect)),
        int32_t(sizeof(DrawMeshInstanced)), int32_t(sizeof(DrawMeshInstancedIndirect)), int32_t(sizeof(SetComputeValueParam)),
        int32_t(sizeof(SetComputeTextureParam)), int32_t(sizeof(SetComputeBufferParam)), int32_t(sizeof(DispatchCompute)),
        int32_t(sizeof(CopyCounterValue)), int32_t(sizeof(SetRenderTarget)), int32_t(sizeof(SetRenderTargetMulti)),
        int32_t(sizeof(SetRandomWriteTargetTexture)), int32_t(sizeof(SetRandomWriteTargetBuffer)), 0, int32_t(sizeof(SetViewport)),
        int32_t(sizeof(CopyTexture)), int32_t(sizeof(Blit)), int32_t(sizeof(ClearRenderTarget)), int32_t(sizeof(GetTemporaryRT)),
        int32_t(sizeof(ReleaseTemporaryRT)), int32_t(sizeof(SetGlobalFloat)), int32_t(sizeof(SetGlobalVector)), int32_t(sizeof(SetGlobalMatrix)),
        int32_t(sizeof(SetGlobalTexture)), int32_t(sizeof(SetGlobalBuffer)), int32_t(sizeof(SetGlobalArray)), int32_t(sizeof(SetGlobalArray)),
        int32_t(sizeof(SetGlobalArray)), int32_t(sizeof(SetShaderKeyword)), int32_t(sizeof(SetViewProjectionMatrices)),
        int32_t(sizeof(SetGlobalDepthBias)), int32_t(sizeof(SetShadowSamplingMode)), int32_t(sizeof(IssuePluginEvent)), int32_t(sizeof(Reserved)),
        int32_t(sizeof(Reserved)), int32_t(sizeof(CreateGPUFence)), int32_t(sizeof(WaitOnGPUFence)), int32_t(sizeof(GenerateMips)),
        int32_t(sizeof(IssuePluginEventAndData)), int32_t(sizeof(IssuePluginCustomBlit)), int32_t(sizeof(IssuePluginCustomTextureUpdate)),
    };
    // An unknown kind yields -1, which keeps it distinct from 0, the valid size of a command
    // without a record.
    return kind >= 0 && kind < kRenderCommandCount ? kSizes[kind] : -1;
}

// The side lists take the caller's label, except the temporary render texture list and the fence
// list, which are kept under kMemDynamicArray.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabel label)
    : m_Label(label)
    , m_PropertySheets(label)
    , m_StateBlocks(label)
    , m_OwnTempRTs(kMemDynamicArray)
    , m_DrawEntries(label)
    , m_NodeIndices(label)
    , m_TextureIDs(label)
    , m_Textures(label)
    , m_MaterialIDs(label)
    , m_Materials(label)
    , m_Shaders(label)
    , m_RenderTextureIDs(label)
    , m_RenderTextures(label)
    , m_Name("Unnamed command buffer")
    , m_Fences(kMemDynamicArray)
{
    m_Stream.Init(label, kStreamInitialCapacity, kStreamGrowth);
    std::memset(m_BuiltinTextures, 0, sizeof(m_BuiltinTextures));
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Destroy();
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabel label)
{
    // The label is used twice: once for the allocation itself and once by the constructor for the
    // members. Release frees the object with the same label.
    return KAVRI_NEW(RenderingCommandBuffer, label)(label);
}

// Makes an independent recording that replays the same commands. The stream refers to the side
// lists by index, so each list is copied whole and in order and the indices in the copied records
// stay valid. Property sheets and fences are shared by reference count, not duplicated. Lists such
// as m_Textures, m_Materials and m_NodeIndices are left empty in the copy.
RenderingCommandBuffer* RenderingCommandBuffer::CopyFrom(MemLabel label, const RenderingCommandBuffer& source)
{
    RenderingCommandBuffer* copy = Create(label);
    if (copy == nullptr)
        return nullptr;
    copy->m_Stream.CopyFrom(source.m_Stream);
    for (PropertySheet* sheet : source.m_PropertySheets)
    {
        if (sheet != nullptr)
            sheet->AddRef();
        // A null sheet is pushed as well. Skipping it would move later sheets down by one and make
        // the indices in the copied records point at the wrong sheet.
        copy->m_PropertySheets.push_back(sheet);
    }
    copy->m_DrawEntries = source.m_DrawEntries;
    copy->m_TextureIDs = source.m_TextureIDs;
    copy->m_MaterialIDs = source.m_MaterialIDs;
    copy->m_RenderTextureIDs = source.m_RenderTextureIDs;
    copy->m_Flag = source.m_Flag;
    copy->m_Name = source.m_Name;
    for (GpuFence* fence : source.m_Fences)
    {
        // The copied stream may hold raw fence pointers from AddCreateGPUFence, so the copy needs
        // references of its own to outlive the source.
        fence->AddRef();
        copy->m_Fences.push_back(fence);
    }
    return copy;
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by other threads that dropped their references
    // visible before the object is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied to a local because m_Label ceases to exist with the object, while the
    // delete still needs it to free the memory.
    const MemLabel label = m_Label;
    KAVRI_DELETE(this, label);
}

// Gives back the references taken by HoldFence and by CopyFrom. The list is emptied in the same
// step, so a second call releases nothing.
void RenderingCommandBuffer::ReleaseFences()
{
    for (GpuFence* fence : m_Fences)
        fence->Release();
    m_Fences.clear();
}

// Returns the buffer to an empty recording that can be filled again. The stream and the side lists
// are emptied together because records hold indices into the lists; emptying one without the other
// would leave indices that refer to nothing or to later entries. State left by an execution is not
// touched here, which is why Destroy deals with it first.
void RenderingCommandBuffer::Clear()
{
    // Resetting the used size keeps the stream's memory for the next recording; Destroy is what
    // frees it.
    m_Stream.usedSize = 0;
    m_DrawEntries.clear();
    m_NodeIndices.clear();
    m_TextureIDs.clear();
    m_Textures.clear();
    m_MaterialIDs.clear();
    m_Materials.clear();
    m_Shaders.clear();
    m_RenderTextureIDs.clear();
    m_RenderTextures.clear();
    // The references have to be dropped while the list still holds the pointers. Null entries are
    // tolerated, as in CopyFrom.
    for (PropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Release();
    m_PropertySheets.clear();
    ReleaseFences();
    // The compute parameter, dispatch and shadow sampling commands set this to false while
    // recording; emptying the buffer takes that back.
    m_Flag = true;
}

void RenderingCommandBuffer::Destroy()
{
    // Non-null m_ActiveTempRTs or remaining state blocks mean that execution state is still in
    // place. It is cleaned up before Clear drops the lists and sheets of the recording.
    if (m_ActiveTempRTs != nullptr || !m_StateBlocks.empty())
        CleanupAfterExecute();
    Clear();
    m_Stream.Free();
}

// Reserves one command: first the kind word, then the record with its tail. Returns a pointer to
// the zeroed record, or null when the stream could not supply the space, so callers have to check
// before they write. The kind must belong to the Record type, because a reader of the stream has
// only the kind to tell it what follows.
template<typename Record>
Record* RenderingCommandBuffer::AppendCommand(int32_t kind, size_t tailBytes)
{
    void* kindSlot = m_Stream.Append(sizeof(int32_t), kStreamAlignment);
    if (kindSlot == nullptr)
        return nullptr;
    std::memcpy(kindSlot, &kind, sizeof(kind));
    // Records are 4-byte aligned in the stream: they are built here and copied in.
    void* record = m_Stream.Append(sizeof(Record) + tailBytes, kStreamAlignment);
    if (record == nullptr)
        return nullptr;
    // Zeroing covers the tail too. A caller that passes null values with a non-zero count
    // therefore records zeros, not leftover memory.
    std::memset(record, 0, sizeof(Record) + tailBytes);
    return static_cast<Record*>(record);
}

// Writes a command whose payload is already plain bytes. With size 0 the kind word stands alone,
// which agrees with the size 0 that GetRenderCommandRecordSize reports for such a kind.
void RenderingCommandBuffer::AppendRawCommand(int32_t kind, const void* record, size_t size)
{
    void* kindSlot = m_Stream.Append(sizeof(int32_t), kStreamAlignment);
    if (kindSlot == nullptr)
        return;
    std::memcpy(kindSlot, &kind, sizeof(kind));
    if (size == 0)
        return;
    void* bytes = m_Stream.Append(size, kStreamAlignment);
    if (bytes != nullptr && record != nullptr)
        std::memcpy(bytes, record, size);
}

// Writes a record built on the stack into the stream (records may sit at 4-byte offsets).
#define KAVRI_APPEND_RECORD(kind, value)                                  \
    do                                                                    \
    {                                                                     \
        void* destination_ = AppendCommand<std::remove_cv_t<decltype(value)>>((kind));    \
        if (destination_ != nullptr)                                      \
            std::memcpy(destination_, &(value), sizeof(value));           \
    } while (0)

// Takes a snapshot of the caller's properties, so later changes to them do not reach commands
// already recorded. The result is an index into m_PropertySheets, or -1 for no sheet. Nothing is
// shared between calls: two draws given the same block get two sheets.
int32_t RenderingCommandBuffer::AddPropertySheet(const PropertySheet* properties)
{
    if (properties == nullptr)
        return -1;
    PropertySheet* sheet = PropertySheet::CreateStandalone(m_Label);
    if (sheet == nullptr)
        return -1;
    sheet->CopyFrom(*properties);
    m_PropertySheets.push_back(sheet);
    return int32_t(m_PropertySheets.size()) - 1;
}

// Slots are handed out in order and duplicates are not merged. Two draws with the same material on
// an empty buffer get slots 0 and 1, both holding the same ID. Records store the slot, so entries
// must not be removed or reordered while the stream refers to them.
int32_t RenderingCommandBuffer::AddMaterialSlot(int32_t materialID)
{
    m_MaterialIDs.push_back(materialID);
    return int32_t(m_MaterialIDs.size()) - 1;
}

// Works like AddMaterialSlot, for textures that are read or copied. This list is numbered
// separately from m_RenderTextureIDs, so slot 3 here and slot 3 there are unrelated.
int32_t RenderingCommandBuffer::AddTextureSlot(int32_t textureID)
{
    m_TextureIDs.push_back(textureID);
    return int32_t(m_TextureIDs.size()) - 1;
}

// Numbers the textures that are used as render targets, random write targets, blit destinations or
// shadow maps.
int32_t RenderingCommandBuffer::AddRenderTextureSlot(int32_t renderTextureID)
{
    m_RenderTextureIDs.push_back(renderTextureID);
    return int32_t(m_RenderTextureIDs.size()) - 1;
}

// Gathers what a draw refers to outside the stream. Renderer draws fill in rendererID and pass 0
// as the mesh, while mesh draws do the reverse. The flags value is 1 for AddDrawMeshInstanced and
// 0 for the other draws.
int32_t RenderingCommandBuffer::AddDrawEntry(int32_t rendererID, int32_t meshID, int32_t materialSlot, int32_t flags)
{
    m_DrawEntries.push_back(DrawEntry{rendererID, meshID, materialSlot, flags});
    return int32_t(m_DrawEntries.size()) - 1;
}

void RenderingCommandBuffer::AddDrawRenderer(int32_t rendererID, int32_t materialID, int32_t submesh, int32_t pass)
{
    DrawRenderer record;
    // The slot is taken before the draw entry because the entry stores the same slot number.
    record.materialSlot = AddMaterialSlot(materialID);
    // Submesh and pass share 16-bit fields, so both must lie between -32768 and 32767. A pass of
    // -1 survives the narrowing.
    record.submesh = int16_t(submesh);
    record.pass = int16_t(pass);
    record.drawEntry = AddDrawEntry(rendererID, 0, record.materialSlot, 0);
    KAVRI_APPEND_RECORD(kRenderCommandDrawRenderer, record);
}

void RenderingCommandBuffer::AddDrawMesh(int32_t meshID, const float matrix[16], int32_t materialID, int32_t submesh, int32_t pass,
    const PropertySheet* properties)
{
    DrawMesh record;
    // The matrix is copied into the record, so the caller's array need not live longer than this
    // call.
    std::memcpy(record.matrix, matrix, sizeof(record.matrix));
    record.materialSlot = AddMaterialSlot(materialID);
    record.submesh = int16_t(submesh);
    record.pass = int16_t(pass);
    // Holds -1 when the caller gives no properties, so a reader has to test the index before
    // looking up the sheet.
    record.sheet = AddPropertySheet(properties);
    record.drawEntry = AddDrawEntry(0, meshID, record.materialSlot, 0);
    KAVRI_APPEND_RECORD(kRenderCommandDrawMesh, record);
}

// Takes no draw entry, since there is neither a renderer nor a mesh to refer to. Unlike in the
// mesh draws, pass stays a full 32-bit value.
void RenderingCommandBuffer::AddDrawProcedural(const float matrix[16], int32_t materialID, int32_t pass, int32_t topology, int32_t vertexCount,
    int32_t instanceCount, const PropertySheet* properties)
{
    DrawProcedural record;
    std::memcpy(record.matrix, matrix, sizeof(record.matrix));
    record.materialSlot = AddMaterialSlot(materialID);
    record.pass = pass;
    record.topology = topology;
    record.vertexCount = vertexCount;
    record.instanceCount = instanceCount;
    record.sheet = AddPropertySheet(properties);
    KAVRI_APPEND_RECORD(kRenderCommandDrawProcedural, record);
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const float matrix[16], int32_t materialID, int32_t pass, int32_t topology,
    GfxBuffer* arguments, uint32_t argumentOffset, const PropertySheet* properties)
{
    DrawProceduralIndirect record;
    // The struct is copied into the stream byte for byte, so any padding around the pointer is
    // cleared first to keep stack contents out of the recording.
    std::memset(&record, 0, sizeof(record));
    std::memcpy(record.matrix, matrix, sizeof(record.matrix));
    record.materialSlot = AddMaterialSlot(materialID);
    record.pass = pass;
    record.topology = topology;
    // The stream keeps the bare pointer, and this method takes no reference on the buffer. The
    // buffer has to stay alive until the recording has been executed or cleared. The same holds
    // for the other buffer pointers recorded below.
    record.arguments = arguments;
    record.argumentOffset = argumentOffset;
    record.sheet = AddPropertySheet(properties);
    KAVRI_APPEND_RECORD(kRenderCommandDrawProceduralIndirect, record);
}

// Records an instanced draw whose per-instance data travels in a property sheet and not in the
// stream. The instance count is not written to the record here; it goes to SetInstanceMatrixArray
// together with the matrices.
void RenderingCommandBuffer::AddDrawMeshInstanced(int32_t meshID, int32_t submesh, int32_t materialID, int32_t pass, const float* matrices,
    int32_t instanceCount, const PropertySheet* properties)
{
    DrawMeshInstanced record;
    // The instancing sheet: the block's values plus the instance matrices.
    PropertySheet* sheet = PropertySheet::CreateStandalone(m_Label);
    // Leaving at this point has no side effects: no slot, draw entry or stream byte has been added
    // yet.
    if (sheet == nullptr)
        return;
    SetInstanceMatrixArray(*sheet, matrices, instanceCount, properties);
    m_PropertySheets.push_back(sheet);
    record.instancingSheet = int32_t(m_PropertySheets.size()) - 1;
    record.materialSlot = AddMaterialSlot(materialID);
    record.submesh = int16_t(submesh);
    record.pass = int16_t(pass);
    record.drawEntry = AddDrawEntry(0, meshID, record.materialSlot, 1);
    KAVRI_APPEND_RECORD(kRenderCommandDrawMeshInstanced, record);
}

// The argument buffer supplies the instance count at execution, so no matrices are gathered and
// the ordinary sheet from AddPropertySheet is enough. The draw entry therefore carries flags 0.
void RenderingCommandBuffer::AddDrawMeshInstancedIndirect(int32_t meshID, int32_t submesh, int32_t materialID, int32_t pass, GfxBuffer* arguments,
    uint32_t argumentOffset, const PropertySheet* properties)
{
    DrawMeshInstancedIndirect record;
    std::memset(&record, 0, sizeof(record));
    record.sheet = AddPropertySheet(properties);
    record.materialSlot = AddMaterialSlot(materialID);
    record.submesh = int16_t(submesh);
    record.pass = int16_t(pass);
    record.arguments = arguments;
    record.argumentOffset = argumentOffset;
    record.drawEntry = AddDrawEntry(0, meshID, record.materialSlot, 0);
    KAVRI_APPEND_RECORD(kRenderCommandDrawMeshInstancedIndirect, record);
}

// Records raw values for a compute shader parameter directly behind the record header. Three
// elements of 16 bytes make a 48-byte tail, and the header stores that 48, so a reader can skip
// the tail without knowing the element type. Returns false, with m_Flag unchanged, when the size
// is refused or the stream has no room.
bool RenderingCommandBuffer::AddSetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* values, int64_t elementCount,
    int32_t elementSize)
{
    int32_t bytes = 0;
    if (!CheckedByteCount(elementCount, elementSize, "SetComputeParam", bytes))
        return false;
    SetComputeValueParam* record = AppendCommand<SetComputeValueParam>(kRenderCommandSetComputeValueParam, size_t(bytes));
    if (record == nullptr)
        return false;
    const SetComputeValueParam header{computeShaderID, nameID, bytes};
    std::memcpy(record, &header, sizeof(header));
    if (values != nullptr && bytes > 0)
        std::memcpy(reinterpret_cast<uint8_t*>(record) + sizeof(header), values, size_t(bytes));
    m_Flag = false;
    return true;
}

void RenderingCommandBuffer::AddSetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, const TextureIdentifier& texture)
{
    // The instance ID goes into the record itself and not through AddTextureSlot, so this command
    // leaves the texture list unchanged.
    const SetComputeTextureParam record{computeShaderID, kernel, nameID, texture.instanceID, texture.builtinType, texture.nameID};
    KAVRI_APPEND_RECORD(kRenderCommandSetComputeTextureParam, record);
    m_Flag = false;
}

void RenderingCommandBuffer::AddSetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, GfxBuffer* buffer)
{
    SetComputeBufferParam record;
    std::memset(&record, 0, sizeof(record));
    record.computeShader = computeShaderID;
    record.kernel = kernel;
    record.nameID = nameID;
    record.buffer = buffer;
    KAVRI_APPEND_RECORD(kRenderCommandSetComputeBufferParam, record);
    m_Flag = false;
}

// Shares its kind with AddDispatchComputeIndirect. The zeroed record leaves the argument pointer
// null here, and that null marks a dispatch with explicit group counts.
void RenderingCommandBuffer::AddDispatchCompute(int32_t computeShaderID, int32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    DispatchCompute record;
    std::memset(&record, 0, sizeof(record));
    record.computeShader = computeShaderID;
    record.kernel = kernel;
    record.groupsX = x;
    record.groupsY = y;
    record.groupsZ = z;
    KAVRI_APPEND_RECORD(kRenderCommandDispatchCompute, record);
    m_Flag = false;
}

// The counterpart of AddDispatchCompute: the argument buffer is set and the three group counts
// stay zero.
void RenderingCommandBuffer::AddDispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, GfxBuffer* arguments, uint32_t argumentOffset)
{
    DispatchCompute record;
    std::memset(&record, 0, sizeof(record));
    record.computeShader = computeShaderID;
    record.kernel = kernel;
    record.arguments = arguments;
    record.argumentOffset = argumentOffset;
    KAVRI_APPEND_RECORD(kRenderCommandDispatchCompute, record);
    m_Flag = false;
}

void RenderingCommandBuffer::AddCopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    CopyCounterValue record;
    std::memset(&record, 0, sizeof(record));
    record.source = source;
    record.destination = destination;
    record.destinationOffset = destinationOffset;
    KAVRI_APPEND_RECORD(kRenderCommandCopyCounterValue, record);
}

// A target can be given by instance ID, built-in type or name ID. All three are recorded, and a
// slot is taken whichever of them is meaningful, so the choice is left to execution.
void RenderingCommandBuffer::AddSetRenderTarget(const TextureIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    const SetRenderTarget record{AddRenderTextureSlot(target.instanceID), target.builtinType, target.nameID, mipLevel, cubeFace, depthSlice};
    KAVRI_APPEND_RECORD(kRenderCommandSetRenderTarget, record);
}

// Records several colour targets and one depth target as a single command. Slots are assigned in
// order: with four render texture slots already in use, two colours get 4 and 5 and the depth
// target gets 6.
bool RenderingCommandBuffer::AddSetRenderTargetMulti(const TextureIdentifier* colors, int32_t colorCount, const TextureIdentifier& depth,
    int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // The upper bound protects the fixed-size arrays in the record. The check comes before any
    // slot is taken, so a refused call leaves the buffer as it was.
    if (colorCount < 1 || colorCount > kCommandBufferMaxColorTargets || colors == nullptr)
    {
        KAVRI_REPORT(Format("CommandBuffer: SetRenderTarget given %d colour targets; 1 to %d are supported", colorCount,
                         kCommandBufferMaxColorTargets)
                         .c_str(),
            kLogModeError);
        return false;
    }
    SetRenderTargetMulti record;
    // Entries past colorCount stay zero. Zero is also a valid slot number, so a reader must stop
    // at colorCount and not look for an empty entry.
    std::memset(&record, 0, sizeof(record));
    record.colorCount = colorCount;
    for (int32_t i = 0; i < colorCount; ++i)
    {
        record.colorSlots[i] = AddRenderTextureSlot(colors[i].instanceID);
        record.colorTypes[i] = colors[i].builtinType;
        record.colorNameIDs[i] = colors[i].nameID;
    }
    record.depthSlot = AddRenderTextureSlot(depth.instanceID);
    record.depthType = depth.builtinType;
    record.depthNameID = depth.nameID;
    record.mipLevel = mipLevel;
    record.cubeFace = cubeFace;
    record.depthSlice = depthSlice;
    KAVRI_APPEND_RECORD(kRenderCommandSetRenderTargetMulti, record);
    return true;
}

void RenderingCommandBuffer::AddSetRandomWriteTargetTexture(int32_t index, const TextureIdentifier& target)
{
    const SetRandomWriteTargetTexture record{index, AddRenderTextureSlot(target.instanceID)};
    KAVRI_APPEND_RECORD(kRenderCommandSetRandomWriteTargetTexture, record);
}

void RenderingCommandBuffer::AddSetRandomWriteTargetBuffer(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue)
{
    SetRandomWriteTargetBuffer record;
    std::memset(&record, 0, sizeof(record));
    record.index = index;
    record.preserveCounterValue = preserveCounterValue ? 1 : 0;
    record.buffer = buffer;
    KAVRI_APPEND_RECORD(kRenderCommandSetRandomWriteTargetBuffer, record);
}

// This command has no parameters, so just its kind word enters the stream.
void RenderingCommandBuffer::AddClearRandomWriteTargets()
{
    AppendRawCommand(kRenderCommandClearRandomWriteTargets, nullptr, 0);
}

void RenderingCommandBuffer::AddSetViewport(float x, float y, float width, float height)
{
    const SetViewport record{x, y, width, height};
    KAVRI_APPEND_RECORD(kRenderCommandSetViewport, record);
}

void RenderingCommandBuffer::AddCopyTexture(const TextureIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
    int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, const TextureIdentifier& destination, int32_t destinationElement,
    int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode)
{
    CopyTexture record;
    // Source and destination both take slots in the texture list, because a copy does not bind its
    // destination as a render target. With five slots in use the source gets 5 and the destination
    // 6.
    record.sourceSlot = AddTextureSlot(source.instanceID);
    record.sourceType = source.builtinType;
    record.sourceNameID = source.nameID;
    record.sourceElement = sourceElement;
    record.sourceMip = sourceMip;
    record.sourceX = sourceX;
    record.sourceY = sourceY;
    record.sourceWidth = sourceWidth;
    record.sourceHeight = sourceHeight;
    record.destinationSlot = AddTextureSlot(destination.instanceID);
    record.destinationType = destination.builtinType;
    record.destinationNameID = destination.nameID;
    record.destinationElement = destinationElement;
    record.destinationMip = destinationMip;
    record.destinationX = destinationX;
    record.destinationY = destinationY;
    record.mode = mode;
    KAVRI_APPEND_RECORD(kRenderCommandCopyTexture, record);
}

void RenderingCommandBuffer::AddBlit(const TextureIdentifier& source, const TextureIdentifier& destination, int32_t materialID, int32_t pass,
    const float scale[2], const float offset[2])
{
    Blit record;
    record.sourceSlot = AddTextureSlot(source.instanceID);
    record.sourceType = source.builtinType;
    record.sourceNameID = source.nameID;
    // The destination is drawn into, so its slot belongs to the render texture list, while the
    // source slot above belongs to the texture list. Looking up either number in the other list
    // would find an unrelated texture.
    record.destinationSlot = AddRenderTextureSlot(destination.instanceID);
    record.destinationType = destination.builtinType;
    record.destinationNameID = destination.nameID;
    record.materialSlot = AddMaterialSlot(materialID);
    record.pass = pass;
    record.scale[0] = scale[0];
    record.scale[1] = scale[1];
    record.offset[0] = offset[0];
    record.offset[1] = offset[1];
    KAVRI_APPEND_RECORD(kRenderCommandBlit, record);
}

void RenderingCommandBuffer::AddClearRenderTarget(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    const ClearRenderTarget record{{color[0], color[1], color[2], color[3]}, flags, depth, stencil};
    KAVRI_APPEND_RECORD(kRenderCommandClearRenderTarget, record);
}

// Takes the caller's description as it is. deriveEyeUsage stays 0 here, while the overloads that
// build a description from separate values set it to 1.
void RenderingCommandBuffer::AddGetTemporaryRTFromDesc(int32_t nameID, const RenderTextureDesc& desc, int32_t filterMode)
{
    GetTemporaryRT record;
    std::memset(&record, 0, sizeof(record));
    record.nameID = nameID;
    record.desc = desc;
    record.filterMode = filterMode;
    record.deriveEyeUsage = 0;
    KAVRI_APPEND_RECORD(kRenderCommandGetTemporaryRT, record);
}

namespace
{
// Builds the creation flags on top of the pool defaults. Mode 1 is the one readWriteMode that
// leaves out kRTFlagSRGB; every other value gets it. For example, mode 0 with random write gives
// the defaults plus kRTFlagSRGB and kRTFlagEnableRandomWrite.
uint32_t TemporaryRTCreationFlags(int32_t readWriteMode, bool enableRandomWrite, bool useDynamicScale)
{
    uint32_t flags = kRTFlagPoolDefaults;
    if (readWriteMode != 1)
        flags |= kRTFlagSRGB;
    if (enableRandomWrite)
        flags |= kRTFlagEnableRandomWrite;
    if (useDynamicScale)
        flags |= kRTFlagUseDynamicScale;
    return flags;
}
} // namespace

void RenderingCommandBuffer::AddGetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthClass, int32_t filterMode,
    int32_t colorFormat, int32_t readWriteMode, int32_t antiAliasing, bool enableRandomWrite, int32_t memoryless, bool useDynamicScale)
{
    GetTemporaryRT record;
    std::memset(&record, 0, sizeof(record));
    record.nameID = nameID;
    // The fields are filled by position, so a change to the order in RenderTextureDesc must be
    // repeated here and in AddGetTemporaryRTArray. The 1 after antiAliasing is the slice count,
    // which the array version takes from its caller.
    record.desc = RenderTextureDesc{width, height, antiAliasing, 1, 0, colorFormat, depthClass, kTexDim2D, 2, 0,
        TemporaryRTCreationFlags(readWriteMode, enableRandomWrite, useDynamicScale), memoryless};
    record.filterMode = filterMode;
    record.deriveEyeUsage = 1;
    KAVRI_APPEND_RECORD(kRenderCommandGetTemporaryRT, record);
}

void RenderingCommandBuffer::AddGetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthClass,
    int32_t filterMode, int32_t colorFormat, int32_t readWriteMode, int32_t antiAliasing, bool enableRandomWrite, bool useDynamicScale)
{
    GetTemporaryRT record;
    std::memset(&record, 0, sizeof(record));
    record.nameID = nameID;
    // Differs from the plain version in the slice count, the kTexDim2DArray dimension and the
    // memoryless value, which is fixed at 0.
    record.desc = RenderTextureDesc{width, height, antiAliasing, slices, 0, colorFormat, depthClass, kTexDim2DArray, 2, 0,
        TemporaryRTCreationFlags(readWriteMode, enableRandomWrite, useDynamicScale), 0};
    record.filterMode = filterMode;
    record.deriveEyeUsage = 1;
    KAVRI_APPEND_RECORD(kRenderCommandGetTemporaryRT, record);
}

// Refers to the texture by the name ID that was given when it was requested, so no slot is needed.
void RenderingCommandBuffer::AddReleaseTemporaryRT(int32_t nameID)
{
    const ReleaseTemporaryRT record{nameID};
    KAVRI_APPEND_RECORD(kRenderCommandReleaseTemporaryRT, record);
}

void RenderingCommandBuffer::AddSetGlobalFloat(int32_t nameID, float value)
{
    const SetGlobalFloat record{nameID, value};
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalFloat, record);
}

void RenderingCommandBuffer::AddSetGlobalVector(int32_t nameID, const float value[4])
{
    SetGlobalVector record;
    record.nameID = nameID;
    std::memcpy(record.value, value, sizeof(record.value));
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalVector, record);
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int32_t nameID, const float value[16])
{
    SetGlobalMatrix record;
    record.nameID = nameID;
    std::memcpy(record.value, value, sizeof(record.value));
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalMatrix, record);
}

void RenderingCommandBuffer::AddSetGlobalTexture(int32_t nameID, const TextureIdentifier& texture)
{
    const SetGlobalTexture record{nameID, AddTextureSlot(texture.instanceID), texture.builtinType, texture.nameID};
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalTexture, record);
}

void RenderingCommandBuffer::AddSetGlobalBuffer(int32_t nameID, uint32_t buffer)
{
    const SetGlobalBuffer record{nameID, buffer};
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalBuffer, record);
}

// Handles the float, vector and matrix array kinds with one record type; the kind alone tells a
// reader how wide the elements are. The values are copied behind the header, so the caller may
// free them afterwards.
bool RenderingCommandBuffer::AddSetGlobalArray(int32_t kind, int32_t nameID, const void* values, int64_t count)
{
    // This test must precede GlobalArrayElementSize, which would treat a foreign kind as a matrix
    // array.
    if (kind < kRenderCommandSetGlobalFloatArray || kind > kRenderCommandSetGlobalMatrixArray)
        return false;
    int32_t bytes = 0;
    if (!CheckedByteCount(count, int64_t(GlobalArrayElementSize(kind)), "SetGlobalArray", bytes))
        return false;
    SetGlobalArray* record = AppendCommand<SetGlobalArray>(kind, size_t(bytes));
    if (record == nullptr)
        return false;
    // The header holds the element count, not the byte count that SetComputeValueParam stores.
    // Three vectors give a count of 3 and a 48-byte tail. The cast cannot lose anything, because
    // elements have at least 4 bytes and the byte total already fits an int32_t.
    const SetGlobalArray header{nameID, int32_t(count)};
    std::memcpy(record, &header, sizeof(header));
    if (values != nullptr && bytes > 0)
        std::memcpy(reinterpret_cast<uint8_t*>(record) + sizeof(header), values, size_t(bytes));
    return true;
}

void RenderingCommandBuffer::AddSetShaderKeyword(int32_t keyword, bool enable)
{
    SetShaderKeyword record;
    std::memset(&record, 0, sizeof(record));
    record.keyword = keyword;
    record.enable = enable ? 1 : 0;
    KAVRI_APPEND_RECORD(kRenderCommandSetShaderKeyword, record);
}

// Either matrix may be null. The record then holds an identity matrix and a cleared flag, which
// lets a reader tell a missing matrix from an identity matrix that was passed in on purpose.
void RenderingCommandBuffer::AddSetViewProjectionMatrices(const float* view, const float* projection)
{
    SetViewProjectionMatrices record;
    std::memset(&record, 0, sizeof(record));
    std::memcpy(record.projection, projection != nullptr ? projection : kIdentity, sizeof(record.projection));
    std::memcpy(record.view, view != nullptr ? view : kIdentity, sizeof(record.view));
    record.hasProjection = projection != nullptr ? 1 : 0;
    record.hasView = view != nullptr ? 1 : 0;
    KAVRI_APPEND_RECORD(kRenderCommandSetViewProjectionMatrices, record);
}

void RenderingCommandBuffer::AddSetGlobalDepthBias(float bias, float slopeBias)
{
    const SetGlobalDepthBias record{bias, slopeBias};
    KAVRI_APPEND_RECORD(kRenderCommandSetGlobalDepthBias, record);
}

void RenderingCommandBuffer::AddSetShadowSamplingMode(const TextureIdentifier& shadowmap, int32_t mode)
{
    const SetShadowSamplingMode record{AddRenderTextureSlot(shadowmap.instanceID), shadowmap.builtinType, shadowmap.nameID, mode};
    KAVRI_APPEND_RECORD(kRenderCommandSetShadowSamplingMode, record);
    m_Flag = false;
}

void RenderingCommandBuffer::AddIssuePluginEvent(GfxPluginEventCallback callback, int32_t eventID)
{
    IssuePluginEvent record;
    std::memset(&record, 0, sizeof(record));
    record.callback = callback;
    record.eventID = eventID;
    KAVRI_APPEND_RECORD(kRenderCommandIssuePluginEvent, record);
}

// Keeps a fence alive for as long as the recording may refer to it; ReleaseFences drops the
// reference. Returns false for null, in which case the callers record no command. A fence used
// twice is held twice and released twice.
bool RenderingCommandBuffer::HoldFence(GpuFence* fence)
{
    if (fence == nullptr)
        return false;
    fence->AddRef();
    m_Fences.push_back(fence);
    return true;
}

void RenderingCommandBuffer::AddCreateGPUFence(GpuFence* fence, int32_t stage)
{
    if (!HoldFence(fence))
        return;
    CreateGPUFence record;
    std::memset(&record, 0, sizeof(record));
    // The record holds the fence object itself, so the reference taken above is what keeps this
    // pointer valid until Clear.
    record.fence = fence;
    record.stage = stage;
    KAVRI_APPEND_RECORD(kRenderCommandCreateGPUFence, record);
}

void RenderingCommandBuffer::AddWaitOnGPUFence(GpuFence* fence, int32_t stage)
{
    if (!HoldFence(fence))
        return;
    // The device fence is read now, during recording, and its value is what the stream keeps. A
    // later change to the fence object does not alter this command.
    const WaitOnGPUFence record{fence->GetDeviceFence(), stage};
    KAVRI_APPEND_RECORD(kRenderCommandWaitOnGPUFence, record);
}

void RenderingCommandBuffer::AddGenerateMips(int32_t renderTextureID)
{
    // The instance ID is stored directly, without a slot in the render texture list.
    const GenerateMips record{renderTextureID};
    KAVRI_APPEND_RECORD(kRenderCommandGenerateMips, record);
}

void RenderingCommandBuffer::AddIssuePluginEventAndData(GfxPluginEventWithDataCallback callback, int32_t eventID, void* data)
{
    IssuePluginEventAndData record;
    std::memset(&record, 0, sizeof(record));
    record.callback = callback;
    record.eventID = eventID;
    // The pointer is recorded as given; the data behind it is neither copied nor owned here, so it
    // has to remain valid until the callback has run.
    record.data = data;
    KAVRI_APPEND_RECORD(kRenderCommandIssuePluginEventAndData, record);
}

void RenderingCommandBuffer::AddIssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, uint32_t command, const TextureIdentifier& source,
    const TextureIdentifier& destination, uint32_t userData, uint32_t userData2)
{
    IssuePluginCustomBlit record;
    std::memset(&record, 0, sizeof(record));
    record.callback = callback;
    record.command = command;
    // Both identifiers are copied whole into the record, unlike in AddBlit, which splits them into
    // a slot, a type and a name ID.
    record.source = source;
    record.destination = destination;
    record.userData = userData;
    record.userData2 = userData2;
    KAVRI_APPEND_RECORD(kRenderCommandIssuePluginCustomBlit, record);
}

void RenderingCommandBuffer::AddIssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, uint32_t textureID, uint32_t userData)
{
    IssuePluginCustomTextureUpdate record;
    std::memset(&record, 0, sizeof(record));
    record.callback = callback;
    record.textureID = textureID;
    record.userData = userData;
    KAVRI_APPEND_RECORD(kRenderCommandIssuePluginCustomTextureUpdate, record);
}

#undef KAVRI_APPEND_RECORD

// Finds the temporary render texture recorded under a name during execution. Null has two causes:
// no execution is set up, which is reported as an error, or the name is not in the list, which is
// silent so that callers can use this as a test. The result points at the list's own entry, so
// writes through it change the list.
TempRTPair* RenderingCommandBuffer::FindTempRTPair(int32_t nameID)
{
    if (m_ActiveTempRTs == nullptr)
    {
        // Built just to turn the numeric ID into readable text for the message.
        FastPropertyName lookup;
        lookup.index = nameID;
        KAVRI_REPORT(Format("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
                         m_Name.c_str(), lookup.GetName())
                         .c_str(),
            kLogModeError);
        return nullptr;
    }
    // A linear search that stops at the first match, so if a name occurred twice the earlier entry
    // would win.
    for (TempRTPair& pair : *m_ActiveTempRTs)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

// Null can mean that the name is unknown or that its entry holds no texture. Use FindTempRTPair
// where the two must be told apart.
Object* RenderingCommandBuffer::FindTempRT(int32_t nameID)
{
    TempRTPair* pair = FindTempRTPair(nameID);
    return pair != nullptr ? pair->texture : nullptr;
}

// Follows the same search and error rules as FindTempRTPair but gives a position in the list, for
// callers that need the index of the entry. Both failures yield -1, so test the result before
// indexing with it.
int32_t RenderingCommandBuffer::FindTempRTIndex(int32_t nameID)
{
    if (m_ActiveTempRTs == nullptr)
    {
        FastPropertyName lookup;
        lookup.index = nameID;
        KAVRI_REPORT(Format("CommandBuffer %s FindTempRTIndex %s called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
                         m_Name.c_str(), lookup.GetName())
                         .c_str(),
            kLogModeError);
        return -1;
    }
    for (size_t i = 0; i < m_ActiveTempRTs->size(); ++i)
        if ((*m_ActiveTempRTs)[i].nameID == nameID)
            return int32_t(i);
    return -1;
}

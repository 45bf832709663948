// The proof that the threaded device is the direct device: a seeded random sequence of device
// operations run through a client in modes 1, 2 and 3 gives exactly the backend call log of the
// same sequence run on the backend directly (mode 0). Data (uploads, buffer contents) is logged
// by checksum, so a corrupted or misplaced byte in the stream shows up as a different line.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace
{
// Hashes a byte block to one 32-bit number for a log line. The single byte 0x61 gives e40c292c,
// the usual FNV-1a result. An empty block gives 0 instead of the start value 2166136261, so "no
// data" looks the same in the log whether the address was null or not. Many of the wrappers below
// turn a null pointer into size 0 before they call this, so that the loop has nothing to read.
uint32_t Checksum(const void* data, size_t size)
{
    // FNV-1a: order-sensitive, so moved bytes change it as well as wrong ones.
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    // No bytes are no data, whatever the address.
    return data != nullptr && size != 0 ? hash : 0;
}

// The two variants passes set: their values come from per-call sheets, so a client that kept
// the pass's set-up instead of the values shows as a different checksum.
struct EquivalenceShaders
{
    // The order matters: parameters are added, the block is made ready, and only then is it asked
    // to prepare values. The byte lengths are measured here, once, because the backend later gets
    // the prepared values as bare pointers with no size beside them.
    EquivalenceShaders()
    {
        GpuProgramParameters& vertexParameters = vertex.GetParameters();
        vertexParameters.AddVectorParam("_EquivalenceTint", 0, 2, kShaderValueFloat, 4, -1, -1, nullptr);
        vertexParameters.AddMatrixParam("_EquivalenceMatrix", 32, 0, kShaderValueFloat, 4, 4, -1, -1, nullptr);
        vertexParameters.MakeReady();
        GpuProgramParameters& fragmentParameters = fragment.GetParameters();
        fragmentParameters.AddVectorParam("_EquivalenceScale", 0, 0, kShaderValueFloat, 1, -1, -1, nullptr);
        fragmentParameters.MakeReady();
        vertex.SetGpuProgram(&vertexProgram);
        fragment.SetGpuProgram(&fragmentProgram);
        for (int i = 0; i < 2; ++i)
        {
            // The full form writes every parameter, so the length does not depend on the sheets.
            dynamic_array<uint8_t> values(kMemTempAlloc);
            // Both sheets are null here, since only the length of the result is wanted, not its
            // contents.
            Variant(i).GetParameters().PrepareValues(nullptr, nullptr, values);
            lengths[i] = values.size();
        }
    }
    // The two programs are members of this object, not separate allocations. Taking them out first
    // means that neither variant still points at a program when the members are destroyed.
    ~EquivalenceShaders()
    {
        vertex.SetGpuProgram(nullptr);
        fragment.SetGpuProgram(nullptr);
    }
    SubProgram& Variant(int i) { return i == 0 ? vertex : fragment; }
    // Finds the value length of a stage by the address of its parameter block, the only identity
    // the backend call carries. A null or unknown block gives 0, which the log then shows as no
    // data, so a client that hands over a copy of the block instead of the block itself would
    // differ from the direct run.
    size_t LengthOf(const void* parameters)
    {
        for (int i = 0; i < 2; ++i)
            if (parameters == &Variant(i).GetParameters())
                return lengths[i];
        return 0;
    }

    GpuProgram vertexProgram;
    GpuProgram fragmentProgram;
    SubProgram vertex;
    SubProgram fragment;
    size_t lengths[2];
};
// Set by RunInMode for the length of one run and read from two sides: the sequence picks its
// variants through it, and the backend looks up value lengths through it, on whatever thread runs
// the backend. It therefore has to stay set until the device has finished its work.
EquivalenceShaders* s_Shaders = nullptr;

// The backend of every mode. An override writes a line describing the content or the named object
// into calls, and many then pass the call on to the base class. Overrides that do not call the
// base are represented in the log by their own lines alone. Because the same class sits below the
// direct run and below each client, two logs can differ only through what reached it.
class ChecksumRecordingDevice : public RecordingGfxDevice
{
public:
    // Threadable, as the OpenGL device is: passes hand it prepared values.
    ChecksumRecordingDevice()
    {
        mapBuffers = true;
        m_ThreadableDevice = true;
    }
    // The three arguments are arrays with one pointer per shader stage, passed as untyped
    // addresses. One line is written for each stage, used or not, so a program that lands in the
    // wrong stage moves the "empty stage" line as well as the checksum.
    void SetShadersThreadable(const void* programs, const void* parameters, const void* values) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, parameters, values);
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            const void* stageParameters = static_cast<const void* const*>(parameters)[i];
            const void* stageValues = static_cast<const void* const*>(values)[i];
            const bool program = static_cast<const void* const*>(programs)[i] != nullptr;
            Data(program ? "SetShadersThreadable stage" : "SetShadersThreadable empty stage", stageValues,
                stageValues != nullptr && s_Shaders != nullptr ? s_Shaders->LengthOf(stageParameters) : 0);
        }
    }

    // Appends one line such as "UpdateBuffer data 64 1234abcd": label, byte count, checksum in
    // hex. The coverage check in the first test searches for these labels with " data" behind
    // them, so a changed format or label must be changed there too.
    void Data(const char* what, const void* data, size_t size)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%s data %zu %08x", what, size, Checksum(data, size));
        calls.emplace_back(line);
    }
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t format,
        int32_t mips, uint32_t flags) override
    {
        Data("UploadTexture2D", data, size_t(size));
        RecordingGfxDevice::UploadTexture2D(id, dimension, data, size, width, height, format, mips, flags);
    }
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t w, int32_t h,
        int32_t format) override
    {
        Data("UploadTextureSubData2D", data, size_t(size));
        RecordingGfxDevice::UploadTextureSubData2D(id, data, size, mip, x, y, w, h, format);
    }
    void UploadTextureCube(TextureID id, const uint8_t* data, int32_t faceSize, int32_t size, int32_t format, int32_t mips, uint32_t flags) override
    {
        // The size argument is that of one face, so the block is six times as long: a face of 334
        // bytes means 2004 bytes hashed. Hashing one face alone would miss damage in the other
        // five.
        Data("UploadTextureCube", data, size_t(faceSize) * 6);
        RecordingGfxDevice::UploadTextureCube(id, data, faceSize, size, format, mips, flags);
    }
    void UploadSparseTextureTile(TextureID id, int32_t x, int32_t y, int32_t mip, const uint8_t* data, int32_t size, int32_t rowBytes) override
    {
        // A tile with no bytes means a release. It is logged with size 0, so a client that turns a
        // release into an upload, or the reverse, changes this line.
        Data("UploadSparseTextureTile", data, data != nullptr && size > 0 ? size_t(size) : 0);
        RecordingGfxDevice::UploadSparseTextureTile(id, x, y, mip, data, size, rowBytes);
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        Data("CreateBuffer", data, data != nullptr ? desc.size : 0);
        return RecordingGfxDevice::CreateBuffer(desc, data, flags);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        // The call carries no size, because an update replaces the whole buffer; the length comes
        // from the buffer object that arrived. A client that passed the wrong buffer would
        // therefore change the size as well as the checksum.
        Data("UpdateBuffer", data, data != nullptr ? buffer->GetBufferSize() : 0);
        RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
    }
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytes) override
    {
        // The buffer's whole backing memory is hashed, not just the bytes reported as written.
        // Right bytes at a wrong offset therefore change the line too. A buffer with no mapped
        // memory gets an empty entry here and logs size 0.
        std::vector<uint8_t>& memory = mappedMemory[buffer];
        Data("EndBufferWrite", memory.data(), memory.size());
        RecordingGfxDevice::EndBufferWrite(buffer, bytes);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        // The buffers by size and the ranges by content: the client must hand over the right ones.
        char line[96];
        // Only the first vertex stream is named, by its buffer's size. With a 100-byte index
        // buffer and a 3000-byte first stream the line starts "Draw 100 3000"; a missing index
        // buffer shows as 0. The ranges are hashed as one block, so their order counts.
        std::snprintf(line, sizeof(line), "Draw %u %u %08x", indexBuffer != nullptr ? indexBuffer->GetBufferSize() : 0u,
            streamCount > 0 && streams[0].buffer != nullptr ? streams[0].buffer->GetBufferSize() : 0u,
            Checksum(ranges, sizeof(DrawBuffersRange) * size_t(rangeCount)));
        calls.emplace_back(line);
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    void UploadTexture2DArray(TextureID id, const uint8_t* data, int32_t sliceSize, int32_t w, int32_t h, int32_t slices, int32_t format,
        int32_t mips, uint32_t flags) override
    {
        Data("UploadTexture2DArray", data, size_t(sliceSize) * size_t(slices));
        RecordingGfxDevice::UploadTexture2DArray(id, data, sliceSize, w, h, slices, format, mips, flags);
    }
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, int32_t faceSize, int32_t w, int32_t h, int32_t cubes, int32_t format,
        int32_t mips, uint32_t flags) override
    {
        // Three factors: bytes per face, six faces, number of cubes. Faces of 100 bytes in 2 cubes
        // give 1200 bytes.
        Data("UploadTextureCubeArray", data, size_t(faceSize) * 6 * size_t(cubes));
        RecordingGfxDevice::UploadTextureCubeArray(id, data, faceSize, w, h, cubes, format, mips, flags);
    }
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset) override
    {
        Data("SetComputeBufferData", data, size);
        RecordingGfxDevice::SetComputeBufferData(buffer, data, size, offset);
    }
    // Writes a pattern the caller can work out for itself: the low byte of offset plus position
    // plus buffer size. For a 100-byte buffer, offset 3 and size 4, the bytes are 103, 104, 105
    // and 106. The sequence checks the last one, which proves that the answer came from the right
    // buffer, with the right offset, and in full length.
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset) override
    {
        // The answer the caller must see once the call returns.
        for (uint32_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(destination)[i] = uint8_t(offset + i + (buffer != nullptr ? buffer->GetBufferSize() : 0));
        RecordingGfxDevice::GetComputeBufferData(buffer, destination, size, offset);
    }
    // The surface and buffer operations by the size of what they name: the client must translate
    // its record into the right backend object, and for an alias copy the description first.
    void Named(const char* what, uint32_t size, const char* name)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "%s %u %s", what, size, name != nullptr ? name : "(null)");
        calls.emplace_back(line);
    }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        Named("SetRenderSurfaceName", surface != nullptr ? uint32_t(surface->width) : 0u, name);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        Named("SetBufferName", buffer != nullptr ? buffer->GetBufferSize() : 0u, name);
    }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID old) override
    {
        // Texture id and width in one number: id 120 with width 64 gives 120064. The sequence
        // makes surfaces 16, 32 or 64 wide, so the width never runs into the id. Both must already
        // be set on the alias when this call arrives.
        Named("AliasRenderSurfacePlatform", surface != nullptr ? surface->textureID * 1000u + uint32_t(surface->width) : 0u, "");
        RecordingGfxDevice::AliasRenderSurfacePlatform(surface, old);
    }
    void GenerateMips(RenderSurfaceBase* surface) override
    {
        Named("GenerateMips", surface != nullptr ? uint32_t(surface->width) : 0u, "");
    }
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override
    {
        // Colour width in the thousands, depth width below: 64 and 32 give 64032. A swapped pair
        // would give 32064, and a missing surface counts as 0.
        Named("ResolveDepthIntoTexture", (color.object != nullptr ? uint32_t(color.object->width) : 0u) * 1000u +
            (depth.object != nullptr ? uint32_t(depth.object->width) : 0u), "");
    }
    void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset) override
    {
        Named("DrawProceduralIndirect", arguments != nullptr ? arguments->GetBufferSize() : 0u, "");
        RecordingGfxDevice::DrawProceduralIndirect(topology, arguments, offset);
    }
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t firstIndex) override
    {
        Named("DrawProceduralIndexed", indexBuffer != nullptr ? indexBuffer->GetBufferSize() : 0u, "");
        RecordingGfxDevice::DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount, firstIndex);
    }
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset) override
    {
        // The factor 7 makes the two buffers unequal in weight. An index buffer of 100 bytes with
        // arguments of 200 gives 900, while the same two swapped give 1500.
        Named("DrawProceduralIndexedIndirect", (indexBuffer != nullptr ? indexBuffer->GetBufferSize() : 0u) * 7u +
            (arguments != nullptr ? arguments->GetBufferSize() : 0u), "");
        RecordingGfxDevice::DrawProceduralIndexedIndirect(topology, indexBuffer, arguments, offset);
    }
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration,
        uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset) override
    {
        // Three weights for three roles. An index buffer of 100 bytes, a first stream of 200 and
        // arguments of 50 give 700 + 600 + 50 = 1350. A null buffer or a stream count of 0 adds
        // nothing.
        Named("DrawBuffersIndirect", (indexBuffer != nullptr ? indexBuffer->GetBufferSize() : 0u) * 7u +
            (streamCount > 0 && streams[0].buffer != nullptr ? streams[0].buffer->GetBufferSize() : 0u) * 3u +
            (arguments != nullptr ? arguments->GetBufferSize() : 0u), "");
        RecordingGfxDevice::DrawBuffersIndirect(indexBuffer, streams, streamCount, declaration, unused, topology, arguments, offset);
    }
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer) override
    {
        // Slot in the millions, buffer size below: slot 2 with a 3000-byte buffer gives 2003000.
        // The largest buffer the sequence makes has 150015 bytes, so the two parts stay apart.
        Named("SetRandomWriteTargetBuffer", uint32_t(index) * 1000000u + (buffer != nullptr ? buffer->GetBufferSize() : 0u), "");
    }
    void SetSamplers(ShaderStage stage, int32_t count, const int32_t* samplers) override
    {
        // Stage times 100 plus count, so stage 1 with 3 samplers logs 103. The values follow as a
        // separate data line, which has size 0 when the count is 0.
        Named("SetSamplers", uint32_t(stage) * 100u + uint32_t(count), "");
        Data("SetSamplers", samplers, samplers != nullptr ? sizeof(int32_t) * size_t(count) : 0);
    }
    void SetShaderPropertiesCopied(const PropertySheet& sheet) override
    {
        // Every section, name and value byte: the flat copy must carry the sheet whole.
        Named("SetShaderPropertiesCopied", uint32_t(sheet.GetEntryCount()), "");
        Data("SetShaderPropertiesCopied names", sheet.GetNames().data(), sizeof(int32_t) * size_t(sheet.GetEntryCount()));
        Data("SetShaderPropertiesCopied values", sheet.GetValues().data(), sheet.GetValueByteCount());
        // The section ends fix where one kind of property stops and the next begins. Names and
        // values could match byte for byte and still be read as the wrong kind if these limits
        // were lost in the copy.
        for (int kind = 0; kind < kPropertyKindCount; ++kind)
            Named("SetShaderPropertiesCopied section", uint32_t(sheet.GetSectionEnd(PropertyKind(kind))), "");
    }
    void UpdateConstantBuffer(int32_t id, int32_t bindIndex, const void* data, int32_t size) override
    {
        Data("UpdateConstantBuffer", data, data != nullptr ? size_t(size) : 0);
        RecordingGfxDevice::UpdateConstantBuffer(id, bindIndex, data, size);
    }
    void RemapConstantBuffers(const int32_t* from, const int32_t* to, int32_t count, int32_t value) override
    {
        // Count in the thousands plus the value: 3 pairs with value 2 give 3002, and each list
        // below is then 24 bytes long.
        Named("RemapConstantBuffers", uint32_t(count) * 1000u + uint32_t(value), "");
        // Both lists are {name id, size} pairs: a client that carries only count words loses the sizes.
        Data("RemapConstantBuffers from", from, from != nullptr && count > 0 ? 2 * sizeof(int32_t) * size_t(count) : 0);
        Data("RemapConstantBuffers to", to, to != nullptr && count > 0 ? 2 * sizeof(int32_t) * size_t(count) : 0);
    }
    void HintColorSurfaceAcquired(RenderSurfaceBase* s, const float* clear, uint32_t flags) override
    {
        // The clear colour is optional. A null pointer logs size 0, so a client that replaces "no
        // colour" by four zeros is told apart from one that passes the null on.
        Data("HintColorSurfaceAcquired", clear, clear != nullptr ? sizeof(float) * 4 : 0);
        RecordingGfxDevice::HintColorSurfaceAcquired(s, clear, flags);
    }
    void HintDepthSurfaceAcquired(RenderSurfaceBase* s, const float* clear, uint32_t flags) override
    {
        Data("HintDepthSurfaceAcquired", clear, clear != nullptr ? sizeof(float) * 4 : 0);
        RecordingGfxDevice::HintDepthSurfaceAcquired(s, clear, flags);
    }
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override
    {
        Named("SetBackBufferColorDepthSurface", (color != nullptr ? uint32_t(color->width) : 0u) * 1000u +
            (depth != nullptr ? uint32_t(depth->width) : 0u), "");
        RecordingGfxDevice::SetBackBufferColorDepthSurface(color, depth);
    }
    // The context is only a number to this device: its address is logged and not followed. That is
    // why the sequence can pass small made-up values.
    void SetActiveContext(void* context) override { Named("SetActiveContext", uint32_t(reinterpret_cast<uintptr_t>(context)), ""); }
    void* GetNativeTexturePointer(TextureID id) override
    {
        Named("GetNativeTexturePointer", id, "");
        return nullptr;
    }
    // Compute programs, constant buffers and bone buffers are numbered by the backend in creation
    // order: the log names them by number, so a handle mixed up by the client shows.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, int32_t size) override
    {
        Data("CreateComputeProgram", code, size_t(size));
        ComputeProgramHandle handle;
        // The handle's object is a small heap cell that holds the program's number. One counter
        // serves programs, constant buffers and bone buffers alike, and it starts at 1 because
        // Number gives 0 for null. Creation in a different order in any of the three families
        // therefore shifts the numbers in the others too.
        handle.object = KAVRI_NEW(uint32_t, kMemGfxDevice)(++m_ObjectCounter);
        return handle;
    }
    static uint32_t Number(const void* object) { return object != nullptr ? *static_cast<const uint32_t*>(object) : 0u; }
    // The number is read before the cell is freed. The handle is then cleared through the
    // reference, and the sequence checks after the call that its own handle has become null, which
    // a client has to bring about as well.
    void DestroyComputeProgram(ComputeProgramHandle& handle) override
    {
        Named("DestroyComputeProgram", Number(handle.object), "");
        KAVRI_DELETE(static_cast<uint32_t*>(handle.object), kMemGfxDevice);
        handle = ComputeProgramHandle();
    }
    void SetActiveComputeProgram(ComputeProgramHandle handle) override { Named("SetActiveComputeProgram", Number(handle.object), ""); }
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override
    {
        Named("DispatchComputeProgram", Number(handle.object), "");
        RecordingGfxDevice::DispatchComputeProgram(handle, x, y, z);
    }
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t offset) override
    {
        // Program number, argument buffer size and offset in one sum: program 3, a 200-byte buffer
        // and offset 4 give 3002004.
        Named("DispatchComputeProgramIndirect", Number(handle.object) * 1000000u + (arguments != nullptr ? arguments->GetBufferSize() : 0u) * 10u +
            offset, "");
    }
    // The ids are answers: the caller needs them as soon as the call returns. They come from the
    // shared counter, so ids from the same sequence are equal in each mode only if the earlier
    // creations reached the backend in the same order.
    void CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs) override
    {
        Data("CreateComputeConstantBuffers", sizes, sizeof(int32_t) * size_t(count));
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = int32_t(++m_ObjectCounter);
    }
    void DestroyComputeConstantBuffers(int32_t count, const int32_t* ids) override
    {
        Data("DestroyComputeConstantBuffers", ids, sizeof(int32_t) * size_t(count));
    }
    void* CreateSkinBoneBuffer() override
    {
        // Logs the number the buffer is about to get, which is why 1 is added here and the counter
        // itself moves on the next line.
        Named("CreateSkinBoneBuffer", m_ObjectCounter + 1, "");
        return KAVRI_NEW(uint32_t, kMemGfxDevice)(++m_ObjectCounter);
    }
    void DeleteSkinBoneBuffer(void* buffer) override
    {
        Named("DeleteSkinBoneBuffer", Number(buffer), "");
        KAVRI_DELETE(static_cast<uint32_t*>(buffer), kMemGfxDevice);
    }
    void AddSetPassCall() override { Named("AddSetPassCall", 0, ""); }

private:
    uint32_t m_ObjectCounter = 0;
};

// The backend made last. RunInMode needs it because the device it gets back may be a client that
// hides the backend, and the log lives in the backend.
ChecksumRecordingDevice* s_LastBackend = nullptr;

// The factory handed to the test device set-up. The number it receives plays no part: each mode
// must get the same kind of backend, or the logs could not be compared.
GfxDevice* MakeChecksumDevice(int32_t)
{
    s_LastBackend = KAVRI_NEW(ChecksumRecordingDevice, kMemGfxDevice)();
    return s_LastBackend;
}

// The operations of one run, drawn from a seeded generator: the same seed gives the same calls
// on any device. Handles are the device's own (client records or backend objects).
class OperationSequence
{
public:
    explicit OperationSequence(uint32_t seed) : m_Random(seed) {}

    // Runs count operations on the device; with the main client of mode 3, secondary clients
    // record some stretches.
    void Run(GfxDevice& device, int count, GfxDeviceClient* mainClient);
    void Finish(GfxDevice& device);

private:
    // Gives a number from 0 to limit - 1. A limit of 0 gives 0 without taking a number from the
    // generator, so even that case must come up equally in each mode.
    uint32_t Next(uint32_t limit) { return limit == 0 ? 0 : uint32_t(m_Random() % limit); }
    void RunOne(GfxDevice& device, bool inSecondary);
    void RunSurfaceOrTextureOperation(GfxDevice& device);
    void RunComputeStereoOrImmediateOperation(GfxDevice& device, bool inSecondary);
    void RunShaderPassOrContextOperation(GfxDevice& device, bool inSecondary);
    void RunComputeProgramOperation(GfxDevice& device, bool inSecondary);
    RenderSurfaceHandle AnySurface(bool color);
    void SetShaders(GfxDevice& device);
    const uint8_t* MakeData(size_t size, bool keep);

    std::mt19937 m_Random;
    std::vector<const DeviceBlendState*> m_Blend;
    std::vector<const DeviceDepthState*> m_Depth;
    std::vector<const DeviceStencilState*> m_Stencil;
    std::vector<const DeviceRasterState*> m_Raster;
    // The sequence owns the entries of these lists. A deleted object has to leave its list at
    // once, since a later operation may pick any entry that is still in it.
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<ComputeProgramHandle> m_Programs;
    std::vector<int32_t> m_ConstantBuffers;
    std::vector<void*> m_BoneBuffers;
    // A geometry job's output record is its user data: it lives until the render thread has run
    // the job, past the end call of a client that writes commands.
    std::deque<GeometryJobOutput> m_JobOutputs;
    // Data passed by address must outlive the render thread's use of it.
    std::deque<std::vector<uint8_t>> m_KeptData;
    // One buffer reused by each call of MakeData that does not keep its bytes. Its contents last
    // only until the next such call, so the device has to have taken its copy by the time the
    // operation returns.
    std::vector<uint8_t> m_Scratch;
    // Counts up for each state description and is written into it, which makes each one new.
    uint32_t m_StateCounter = 0;
    uint32_t m_LastFence = 0;
    bool m_InsideFrame = false;
};

// Makes size pseudo-random bytes. Exactly one number is drawn whatever the size, and a cheap local
// generator stretches it, so large blocks do not use up the main sequence. With keep, the block
// gets its own entry in the deque and stays until the sequence ends; otherwise it lives in the
// scratch buffer, and an earlier pointer to that must no longer be used.
const uint8_t* OperationSequence::MakeData(size_t size, bool keep)
{
    std::vector<uint8_t>& data = keep ? (m_KeptData.emplace_back(), m_KeptData.back()) : m_Scratch;
    // At least one byte is reserved, so even an empty block has an address that is not null.
    data.resize(size != 0 ? size : 1);
    uint32_t value = uint32_t(m_Random());
    for (size_t i = 0; i < size; ++i)
    {
        value = value * 1664525u + 1013904223u;
        data[i] = uint8_t(value >> 24);
    }
    return data.data();
}

// Applies a random pair of variants with random values by the route the device asks for. All draws
// come before the split into the two routes, so both use up the same numbers. Each stage is left
// out one time in four, which also covers a pass with no program at all.
void OperationSequence::SetShaders(GfxDevice& device)
{
    // As a pass applies its programs: the set-up and its sheets live for this call only.
    PropertySheet local(kMemTempAlloc);
    PropertySheet global(kMemTempAlloc);
    const float base = float(Next(1000));
    const float tint[4] = {base, base + 1.0f, base + 2.0f, base + 3.0f};
    local.SetVector(PropertyNameToID("_EquivalenceTint"), tint);
    global.SetFloat(PropertyNameToID("_EquivalenceScale"), base * 0.5f);
    float matrix[16];
    // The entries fall from base to base - 15, so a transposed or shifted matrix hashes
    // differently. The matrix goes into the local or the global sheet at random, so the lookup is
    // tested in both.
    for (int i = 0; i < 16; ++i)
        matrix[i] = base - float(i);
    (Next(2) == 0 ? local : global).SetMatrix(PropertyNameToID("_EquivalenceMatrix"), matrix);
    MainThreadShaderSetup setup{};
    setup.variants[kShaderVertex] = Next(4) != 0 ? &s_Shaders->vertex : nullptr;
    setup.variants[kShaderFragment] = Next(4) != 0 ? &s_Shaders->fragment : nullptr;
    setup.localProperties = &local;
    setup.globalProperties = &global;
    // A device that does not take prepared values gets the set-up itself and must read both sheets
    // before this call returns, because they are locals of this function.
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(&setup);
        return;
    }
    GpuProgramStageEntry entries[kShaderStageCount];
    const GpuProgramStageEntry* stages[kShaderStageCount] = {};
    for (int i = 0; i < kShaderStageCount; ++i)
        if (setup.variants[i] != nullptr)
        {
            entries[i] = GpuProgramStageEntry{setup.variants[i]->GetGpuProgram(), &setup.variants[i]->GetParameters()};
            stages[i] = &entries[i];
        }
    // The cast relies on a device that answers yes to IsThreadable here being a backend, so a
    // client has to take the branch above. A stage without a variant stays a null entry.
    SetShadersThreadableFromStages(static_cast<GfxBackendDevice&>(device), stages, &local, &global);
}

// Entries are whole numbers from -1000 to 1000 divided by 64, so they lie between -15.625 and
// 15.625 and a float holds them exactly. A draw of 1500 gives 500 / 64 = 7.8125.
static Matrix4x4f RandomMatrix(std::mt19937& random)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(int32_t(random() % 2001) - 1000) / 64.0f;
    return m;
}

// Draws one operation and its arguments and issues it. Where an operation needs an object and its
// list is empty, it does nothing, yet it still counts as done. The flag inSecondary is true for a
// stretch in each mode, not only where a second client records it, so that the choice of
// operations is the same everywhere.
void OperationSequence::RunOne(GfxDevice& device, bool inSecondary)
{
    // Operations a secondary client may record: no frames, fences, borrowing or mirrored toggles.
    const uint32_t kinds = 34;
    uint32_t kind = Next(kinds);
    // Kinds 22 to 29 are drawn again from 0 to 21. Kinds 30 to 33 stay possible, and their
    // functions leave out the calls that answer back or change mirrored state by looking at the
    // flag.
    if (inSecondary && kind >= 22 && kind < 30)
        kind = Next(22);
    switch (kind)
    {
        case 0: device.SetViewport(RectInt{int32_t(Next(100)), int32_t(Next(100)), int32_t(Next(2000)), int32_t(Next(2000))}); break;
        case 1:
            if (Next(2) == 0)
                device.SetScissorRect(RectInt{int32_t(Next(50)), int32_t(Next(50)), int32_t(Next(500)), int32_t(Next(500))});
            else
                device.DisableScissor();
            break;
        case 2:
        {
            const Matrix4x4f m = RandomMatrix(m_Random);
            switch (Next(3))
            {
                case 0: device.SetWorldMatrix(m); break;
                case 1: device.SetViewMatrix(m); break;
                default: device.SetProjectionMatrix(m); break;
            }
            break;
        }
        case 3:
        {
            // Every description is new: equal ones are deduplicated by the client (tested apart).
            const uint32_t n = ++m_StateCounter;
            switch (Next(4))
            {
                case 0:
                {
                    GfxBlendState s{};
                    // The counter is copied over the first bytes of the description as plain bits.
                    // The values need not mean anything as a blend state; they only have to differ
                    // from the earlier ones.
                    std::memcpy(&s.renderTarget[0], &n, sizeof(n));
                    m_Blend.push_back(device.CreateBlendState(s));
                    break;
                }
                case 1:
                {
                    GfxStencilState s{};
                    std::memcpy(&s.readMask, &n, sizeof(n));
                    m_Stencil.push_back(device.CreateStencilState(s));
                    break;
                }
                case 2:
                    // The depth description has only 18 combinations here: two values of the first
                    // field times nine of the second. Entry 17 gives 1 and 8. After that no new
                    // one could be made, so creation stops.
                    if (m_Depth.size() < 18)
                    {
                        GfxDepthState s{uint8_t(m_Depth.size() % 2), uint8_t(m_Depth.size() / 2)};
                        m_Depth.push_back(device.CreateDepthState(s));
                    }
                    break;
                default:
                {
                    GfxRasterState s{};
                    s.cullMode = int32_t(n);
                    m_Raster.push_back(device.CreateRasterState(s));
                    break;
                }
            }
            break;
        }
        case 4:
            switch (Next(4))
            {
                case 0: if (!m_Blend.empty()) device.SetBlendState(m_Blend[Next(uint32_t(m_Blend.size()))]); break;
                case 1: if (!m_Depth.empty()) device.SetDepthState(m_Depth[Next(uint32_t(m_Depth.size()))]); break;
                case 2: if (!m_Stencil.empty()) device.SetStencilState(m_Stencil[Next(uint32_t(m_Stencil.size()))], int32_t(Next(256))); break;
                default: if (!m_Raster.empty()) device.SetRasterState(m_Raster[Next(uint32_t(m_Raster.size()))]); break;
            }
            break;
        case 5:
        {
            const float color[4] = {float(Next(256)) / 255.0f, 0.5f, float(Next(4)), 1.0f};
            device.Clear(Next(8), color, float(Next(100)) / 100.0f, int32_t(Next(256)));
            break;
        }
        case 6:
        {
            // Keeps the list at 41 buffers at the most. Nothing further is drawn when it is full.
            if (m_Buffers.size() > 40)
                break;
            // Sizes from a few bytes to well past half of the test ring.
            const uint32_t size = 16 + Next(Next(8) == 0 ? 150000 : 3000);
            GfxBufferDesc desc{size, Next(2), 0, 4, 0, 0};
            // Three ways to create a buffer: without data, with data the device must copy, and
            // with data passed by address. For the last the flag is 1 and the bytes go into kept
            // memory, because the render thread may read them after this function has moved on.
            const bool withData = Next(3) != 0;
            const bool byAddress = withData && Next(4) == 0;
            const uint8_t* data = withData ? MakeData(size, byAddress) : nullptr;
            m_Buffers.push_back(device.CreateBuffer(desc, data, byAddress ? 1u : 0u));
            break;
        }
        case 7:
            if (!m_Buffers.empty())
            {
                GfxBuffer* buffer = m_Buffers[Next(uint32_t(m_Buffers.size()))];
                const bool byAddress = Next(4) == 0;
                device.UpdateBuffer(buffer, MakeData(buffer->GetBufferSize(), byAddress), byAddress ? 1u : 0u);
            }
            break;
        case 8:
            if (!m_Buffers.empty())
            {
                GfxBuffer* buffer = m_Buffers[Next(uint32_t(m_Buffers.size()))];
                // The part always fits. In a 100-byte buffer the offset is at most 49, and with
                // offset 49 the size runs from 1 to 51. Buffers have at least 16 bytes, so neither
                // limit passed to Next is 0.
                const uint32_t offset = Next(buffer->GetBufferSize() / 2);
                const uint32_t size = 1 + Next(buffer->GetBufferSize() - offset);
                // The bytes are drawn only when the device hands out memory. Each mode must
                // therefore map the same buffers, or the generator would fall out of step from
                // here on.
                if (void* memory = device.BeginBufferWrite(buffer, offset, size))
                {
                    std::memcpy(memory, MakeData(size, false), size);
                    device.EndBufferWrite(buffer, size);
                }
            }
            break;
        case 9:
            if (!m_Buffers.empty())
            {
                const size_t index = Next(uint32_t(m_Buffers.size()));
                device.DeleteBuffer(m_Buffers[index]);
                m_Buffers.erase(m_Buffers.begin() + long(index));
            }
            break;
        case 10:
            if (!m_Buffers.empty())
            {
                VertexStreamSource streams[2] = {{m_Buffers[Next(uint32_t(m_Buffers.size()))], 16 + Next(4) * 4},
                    {m_Buffers[Next(uint32_t(m_Buffers.size()))], 12}};
                // All three ranges are filled although between one and three are passed, so the
                // number of draws does not depend on the count.
                DrawBuffersRange ranges[3];
                for (DrawBuffersRange& range : ranges)
                    range = DrawBuffersRange{int32_t(Next(6)), Next(1000), Next(3000), Next(10), Next(100), Next(500), 1 + Next(3), 0};
                GfxBuffer* index = Next(2) == 0 ? m_Buffers[Next(uint32_t(m_Buffers.size()))] : nullptr;
                device.DrawBuffers(index, 2, streams, int32_t(1 + Next(2)), ranges, int32_t(1 + Next(3)), nullptr, Next(0xFF));
            }
            break;
        case 11:
        {
            // Large uploads: up to several times the test ring.
            const int32_t size = int32_t(Next(8) == 0 ? 20000 + Next(200000) : 4 + Next(2000));
            const bool byAddress = Next(4) == 0;
            // Only the first case uses this block. The other two make their own, and a new scratch
            // block may move the memory, so this pointer must not be used after that.
            const uint8_t* data = MakeData(size_t(size), byAddress);
            switch (Next(3))
            {
                case 0: device.UploadTexture2D(1 + Next(50), 2, data, size, 64, 64, int32_t(Next(10)), 1, byAddress ? 1u : 0u); break;
                case 1: device.UploadTextureSubData2D(1 + Next(50), MakeData(size_t(size), false), size, 0, 1, 2, 3, 4, 5); break;
                default:
                {
                    // Rounded up to a face size of at least one byte: a size of 2000 gives faces
                    // of 334 bytes and a block of 2004, made separately because it is longer than
                    // the first one.
                    const int32_t face = 1 + size / 6;
                    device.UploadTextureCube(1 + Next(50), MakeData(size_t(face) * 6, byAddress), face, 16, 3, 1, byAddress ? 1u : 0u);
                    break;
                }
            }
            break;
        }
        case 12: device.DeleteTexture(1 + Next(50)); break;
        case 13:
        {
            switch (Next(7))
            {
                case 0: device.SetSRGBWrite(Next(2) != 0); break;
                case 1: device.SetWireframe(Next(2) != 0); break;
                case 2: device.SetInvertCulling(Next(2) != 0); break;
                case 3: device.SetForcedCullMode(int32_t(Next(3))); break;
                case 4: device.SetGlobalDepthBias(float(Next(10)), float(Next(10)) / 4.0f); break;
                case 5: device.SetNegativeScaleWinding(Next(2) != 0, Next(16)); break;
                default: device.UpdateViewProjectionMatrix(); break;
            }
            break;
        }
        case 14:
        {
            GfxTextureBinding bindings[3];
            for (GfxTextureBinding& b : bindings)
                b = GfxTextureBinding{1 + Next(50), int32_t(Next(8)), int32_t(Next(8)), 2};
            device.SetTextures(ShaderStage(Next(2)), int32_t(Next(4)), bindings);
            break;
        }
        case 15:
        {
            TextureSamplerRecord params{2, int32_t(Next(3)), int32_t(Next(3)), int32_t(Next(3)), 0, int32_t(Next(16)), 0.5f, 1, 0, 1};
            device.SetTextureParams(1 + Next(50), params);
            break;
        }
        case 16:
        {
            if (m_Surfaces.size() < 12)
            {
                // Widths are 16, 32 or 64. So few sizes make it likely that a colour surface finds
                // a depth surface of equal width, which the render target and render pass
                // operations look for.
                const int32_t size = 16 << Next(3);
                if (Next(2) == 0)
                    m_Surfaces.push_back(device.CreateRenderColorSurface(1 + Next(50), size, size, 1, 1, 2, int32_t(Next(8)), 0));
                else
                    m_Surfaces.push_back(device.CreateRenderDepthSurface(1 + Next(50), size, size, 1, 1, 2, int32_t(Next(4)), 0));
            }
            else
            {
                // With twelve surfaces in the list, this operation destroys one instead of adding
                // one. The surface is destroyed through the list's own handle, which is then
                // removed.
                const size_t index = Next(uint32_t(m_Surfaces.size()));
                device.DestroyRenderSurface(m_Surfaces[index]);
                m_Surfaces.erase(m_Surfaces.begin() + long(index));
            }
            break;
        }
        case 17:
        {
            RenderTargetSetup setup{};
            setup.colorCount = 1;
            // Takes the first colour surface that wins a coin toss, or none at all. The number of
            // tosses depends on the order of colour and depth surfaces in the list, which is the
            // same in each mode.
            for (RenderSurfaceHandle& surface : m_Surfaces)
                if (surface.object->colorSurface != 0 && Next(2) == 0)
                {
                    setup.color[0] = surface.object;
                    break;
                }
            // The depth surface must match the chosen colour surface in width. Without a colour
            // surface the first depth surface will do, which gives a depth-only target.
            for (RenderSurfaceHandle& surface : m_Surfaces)
                if (surface.object->colorSurface == 0 && (setup.color[0] == nullptr || surface.object->width == setup.color[0]->width))
                {
                    setup.depth = surface.object;
                    break;
                }
            setup.mipLevel = int32_t(Next(3));
            device.SetRenderTargets(setup);
            break;
        }
        case 18: device.DrawProcedural(GfxPrimitiveType(Next(6)), int32_t(Next(1000)), int32_t(1 + Next(4))); break;
        case 19: device.CopyTextureFull(1 + Next(50), 1 + Next(50)); break;
        case 20: device.InvalidateState(); break;
        case 21:
            if (Next(2) == 0)
                device.SetMaxQueuedFrames(int32_t(1 + Next(3)));
            else
                SetShaders(device);
            break;
        // From here on the main client only.
        case 22:
        {
            // Answer-back: the caller's memory is filled by the device before the call returns.
            const int32_t w = int32_t(1 + Next(8));
            // The memory starts as 0xAB and the last byte is expected to be 0 after the call. For
            // a width of 2 that is byte 23 of 24. If a client returned before the answer arrived,
            // or copied back too little, the 0xAB would still be there.
            std::vector<uint8_t> pixels(size_t(w) * 4 * 3, 0xAB);
            const bool ok = Next(2) == 0 ? device.ReadPixels(RectInt{0, 0, w, 3}, pixels.data(), int32_t(pixels.size()))
                                         : device.CaptureScreenshot(0, 0, w, 3, pixels.data());
            EXPECT_TRUE(ok);
            EXPECT_EQ(0, pixels[pixels.size() - 1]);
            break;
        }
        case 23: device.FinishRendering(); break;
        case 24:
        case 25:
            // Begin and end are one toggle, so frames always pair up. Finish closes a frame that
            // is still open when the operations run out.
            if (!m_InsideFrame)
                device.BeginFrame();
            else
            {
                device.EndFrame();
                if (Next(2) == 0)
                    device.PresentFrame();
                else
                    device.PresentFrameWithCount(int32_t(1 + Next(2)));
            }
            m_InsideFrame = !m_InsideFrame;
            break;
        case 26:
            // A wait uses the newest fence of this sequence, or 0 if none has been inserted yet.
            // The fence number is passed back to the device and steers no draw.
            if (Next(2) == 0)
                m_LastFence = device.InsertCPUFence();
            else
                device.WaitOnCPUFence(m_LastFence);
            break;
        // Reads the setting back and flips it, so the getter is under test as well: a client whose
        // stored value was out of date would send the wrong one to the backend.
        case 27: device.SetInvertProjectionMatrix(!device.GetInvertProjectionMatrix()); break;
        case 28:
            // Borrowing: while acquired the operations go straight to the backend on this thread.
            device.AcquireDeviceOnCurrentThread();
            // The calls between acquire and release must land in the log after everything recorded
            // earlier. That shows that a client lets its stream run dry before it hands over the
            // device. DeviceOperations removes the acquire and release lines themselves.
            device.SetViewport(RectInt{1, 2, 3, int32_t(Next(100))});
            device.Clear(1, std::array<float, 4>{0, 0, 0, 0}.data(), 1.0f, 0);
            device.ReleaseDeviceFromCurrentThread();
            // Native objects: the client borrows the device for each, nested in the outer borrow.
            device.GetNativeTexturePointer(1 + Next(50));
            break;
        case 30: RunSurfaceOrTextureOperation(device); break;
        case 31: RunComputeStereoOrImmediateOperation(device, inSecondary); break;
        case 32: RunShaderPassOrContextOperation(device, inSecondary); break;
        case 33: RunComputeProgramOperation(device, inSecondary); break;
        default: device.Flush(); break;
    }
}

// Looks for a colour or a depth surface with at most four random picks. It can come back empty
// although a fitting surface exists, so callers get a null object now and then and pass it on,
// which tests how a client carries a null surface.
RenderSurfaceHandle OperationSequence::AnySurface(bool color)
{
    for (size_t tries = 0; tries < 4 && !m_Surfaces.empty(); ++tries)
    {
        RenderSurfaceHandle surface = m_Surfaces[Next(uint32_t(m_Surfaces.size()))];
        if ((surface.object->colorSurface != 0) == color)
            return surface;
    }
    return RenderSurfaceHandle();
}

// Covers surface hints, names, array uploads, copies, native textures, sparse tiles and aliases.
// Many of these calls get texture ids from 1 to 50 without regard to what was uploaded before,
// since the log records calls and does not need textures that exist.
void OperationSequence::RunSurfaceOrTextureOperation(GfxDevice& device)
{
    static const char* const kNames[] = {"", "Shadow map", "a name of some length to cross a unit boundary"};
    switch (Next(10))
    {
        case 0: device.ResolveDepthIntoTexture(AnySurface(true), AnySurface(false)); break;
        case 1:
            if (Next(2) == 0)
                device.HintColorSurfaceReleased(AnySurface(true).object, Next(2) != 0);
            else
                device.HintDepthSurfaceReleased(AnySurface(false).object, Next(2) != 0);
            break;
        case 2: device.SetSurfaceDynamicallyScalable(AnySurface(Next(2) != 0).object, Next(2) != 0); break;
        case 3: device.SetSurfaceResolveHint(AnySurface(true).object, int32_t(Next(4))); break;
        case 4: device.GenerateMips(AnySurface(true).object); break;
        case 5: device.ReleaseNativeSurfaceHint(int32_t(Next(100))); break;
        case 6:
            if (Next(2) == 0 && !m_Surfaces.empty())
                device.SetRenderSurfaceName(m_Surfaces[Next(uint32_t(m_Surfaces.size()))].object, kNames[Next(3)]);
            else if (!m_Buffers.empty())
                device.SetBufferName(m_Buffers[Next(uint32_t(m_Buffers.size()))], kNames[Next(3)]);
            break;
        case 7:
        {
            const bool byAddress = Next(4) == 0;
            // The largest block is a cube array with faces of 40003 bytes and three cubes: 40003 *
            // 6 * 3 = 720054 bytes, about eleven times the 65536-byte ring. A block of that size
            // cannot be placed in the ring in one piece.
            const int32_t slice = int32_t(4 + Next(Next(6) == 0 ? 40000 : 1000));
            const int32_t count = int32_t(1 + Next(3));
            if (Next(2) == 0)
                device.UploadTexture2DArray(1 + Next(50), MakeData(size_t(slice) * size_t(count), byAddress), slice, 32, 16, count,
                    int32_t(Next(10)), 1, byAddress ? 1u : 0u);
            else
                device.UploadTextureCubeArray(1 + Next(50), MakeData(size_t(slice) * 6 * size_t(count), byAddress), slice, 32, 32, count,
                    int32_t(Next(10)), 2, byAddress ? 1u : 0u);
            break;
        }
        case 8:
        {
            // Static, so the address handed out as a native texture stays valid and is the same in
            // each run of the process.
            static int s_NativeTexture = 0;
            switch (Next(5))
            {
                case 4:
                {
                    // A sparse tile: released, or its bytes, up to more than the test ring.
                    const int32_t size = Next(3) == 0 ? 0 : int32_t(1 + Next(Next(6) == 0 ? 90000 : 600));
                    // Size 0 goes with a null pointer, the release form; otherwise the bytes are
                    // in scratch memory and must be copied during the call.
                    device.UploadSparseTextureTile(1 + Next(50), int32_t(Next(8)), int32_t(Next(8)), int32_t(Next(4)),
                        size != 0 ? MakeData(size_t(size), false) : nullptr, size, int32_t(Next(512)));
                    break;
                }
                case 0:
                    device.CopyTextureSlice(1 + Next(50), int32_t(Next(6)), int32_t(Next(4)), 1 + Next(50), int32_t(Next(6)),
                        int32_t(Next(4)));
                    break;
                case 1:
                    device.CopyTextureRegion(1 + Next(50), int32_t(Next(6)), int32_t(Next(4)), int32_t(Next(64)), int32_t(Next(64)),
                        int32_t(1 + Next(64)), int32_t(1 + Next(64)), 1 + Next(50), int32_t(Next(6)), int32_t(Next(4)), int32_t(Next(64)),
                        int32_t(Next(64)));
                    break;
                case 2: device.RegisterNativeTexture(1 + Next(50), Next(2) != 0 ? &s_NativeTexture : nullptr, int32_t(Next(6))); break;
                default: device.UnregisterNativeTexture(1 + Next(50)); break;
            }
            break;
        }
        default:
            if (!m_Surfaces.empty() && m_Surfaces.size() < 12)
            {
                // Aliases get ids from 100 to 149, away from the 1 to 50 used for other textures.
                // An alias joins the list like any other surface, so it can later be drawn to,
                // aliased again or destroyed. A null answer adds nothing.
                RenderSurfaceHandle source = m_Surfaces[Next(uint32_t(m_Surfaces.size()))];
                if (RenderSurfaceBase* alias = device.AliasRenderSurface(100 + Next(50), source.object))
                    m_Surfaces.push_back(RenderSurfaceHandle(alias));
            }
            break;
    }
}

void OperationSequence::RunComputeStereoOrImmediateOperation(GfxDevice& device, bool inSecondary)
{
    // The buffer is picked before the switch, so this draw takes place even for operations that do
    // not use it. It is null only while the list is empty; some cases skip then, others pass the
    // null on.
    GfxBuffer* buffer = m_Buffers.empty() ? nullptr : m_Buffers[Next(uint32_t(m_Buffers.size()))];
    switch (Next(9))
    {
        case 0:
        {
            // From 0 to 4 vertices. With 0, begin is followed directly by end, the empty case of
            // immediate drawing.
            const uint32_t vertices = Next(5);
            device.ImmediateBegin(int32_t(Next(3)), int32_t(Next(16)));
            for (uint32_t i = 0; i < vertices; ++i)
            {
                device.ImmediateNormal(0.0f, 1.0f, float(i));
                device.ImmediateColor(float(Next(4)) / 4.0f, 0.25f, 0.5f, 1.0f);
                device.ImmediateTexCoordAll(float(i), 0.5f, 0.0f);
                device.ImmediateTexCoord(int32_t(Next(2)), 1.0f, float(i), 0.0f);
                device.ImmediateVertex(float(i), float(Next(10)), 0.0f);
            }
            device.ImmediateEnd();
            break;
        }
        case 1:
            if (buffer != nullptr)
            {
                const uint32_t offset = Next(buffer->GetBufferSize() / 2);
                // May be 0, unlike the size of a mapped write. MakeData still gives a valid
                // address then, and the log shows size 0.
                const uint32_t size = Next(buffer->GetBufferSize() - offset);
                device.SetComputeBufferData(buffer, MakeData(size, false), size, offset);
            }
            break;
        case 2:
            if (buffer != nullptr && !inSecondary)
            {
                // Answer-back: the device fills the caller's memory before the call returns.
                const uint32_t size = 1 + Next(64);
                std::vector<uint8_t> destination(size, 0);
                device.GetComputeBufferData(buffer, destination.data(), size, 3);
                // The expected byte is worked out from the device's own buffer size, offset 3 and
                // the last position. For a client this also checks that its record reports the
                // same size as the backend buffer.
                EXPECT_EQ(uint8_t(3 + size - 1 + buffer->GetBufferSize()), destination[size - 1]);
            }
            break;
        case 3:
            if (buffer != nullptr)
            {
                if (Next(2) == 0)
                    device.SetComputeBufferCounterValue(buffer, Next(1000));
                else
                    device.CopyComputeBufferCount(buffer, m_Buffers[Next(uint32_t(m_Buffers.size()))], 4 * Next(4));
            }
            break;
        case 4:
            switch (Next(3))
            {
                case 0: device.SetRandomWriteTargetTexture(int32_t(Next(4)), 1 + Next(50)); break;
                case 1: device.SetRandomWriteTargetBuffer(int32_t(Next(4)), buffer); break;
                default: device.ClearRandomWriteTargets(); break;
            }
            break;
        case 5:
            switch (Next(5))
            {
                case 0: device.SetStereoTarget(int32_t(Next(3))); break;
                case 1: device.DiscardDepthBuffer(int32_t(Next(2))); break;
                // Only a change: the client drops a repeat of the current mode.
                case 2:
                {
                    // The mode is mirrored by each client, so only the main client changes it.
                    const int32_t step = int32_t(1 + Next(2));
                    // A step of 1 or 2 modulo 3 never gives the current mode again: from mode 2 it
                    // leads to 0 or 1. The step is drawn before the check, though the draw would
                    // be the same in each mode either way.
                    if (!inSecondary)
                        device.SetStereoMode((device.GetStereoMode() + step) % 3);
                    break;
                }
                case 3: device.SendVRDeviceEvent(int32_t(Next(8)), int32_t(Next(1000))); break;
                default: device.ComputeHint(int32_t(Next(4))); break;
            }
            break;
        case 6:
            if (Next(2) == 0)
                device.CreateGPUFence(1 + Next(100), int32_t(Next(2)));
            else
                device.WaitOnGPUFence(1 + Next(100), int32_t(Next(2)));
            break;
        case 7:
            switch (Next(3))
            {
                case 0: device.DrawProceduralIndirect(GfxPrimitiveType(Next(6)), buffer, 4 * Next(8)); break;
                case 1:
                    device.DrawProceduralIndexed(GfxPrimitiveType(Next(6)), buffer, int32_t(Next(100)), int32_t(1 + Next(4)), int32_t(Next(8)));
                    break;
                default:
                {
                    // Picked apart from the index buffer, though both may turn out to be the same
                    // one.
                    GfxBuffer* arguments = m_Buffers.empty() ? nullptr : m_Buffers[Next(uint32_t(m_Buffers.size()))];
                    device.DrawProceduralIndexedIndirect(GfxPrimitiveType(Next(6)), buffer, arguments, 4 * Next(8));
                    break;
                }
            }
            break;
        default:
            if (buffer != nullptr)
            {
                // Both streams are filled while the count runs from 0 to 2, so a draw without any
                // stream is covered too.
                VertexStreamSource streams[2] = {{m_Buffers[Next(uint32_t(m_Buffers.size()))], 12}, {buffer, 8}};
                device.DrawBuffersIndirect(Next(2) == 0 ? buffer : nullptr, streams, int32_t(Next(3)), nullptr, 0,
                    GfxPrimitiveType(Next(6)), m_Buffers[Next(uint32_t(m_Buffers.size()))], 4 * Next(8));
            }
            break;
    }
}

// Covers samplers, property sheets, constant buffers, render passes and context changes. Several
// cases work with locals that are gone when the case ends, so a client has to have copied them, or
// taken a share in them, by the time its call returns.
void OperationSequence::RunShaderPassOrContextOperation(GfxDevice& device, bool inSecondary)
{
    switch (Next(9))
    {
        case 0:
        {
            int32_t samplers[4];
            for (int32_t& sampler : samplers)
                sampler = int32_t(m_Random());
            device.SetSamplers(ShaderStage(Next(2)), int32_t(Next(5)), samplers);
            break;
        }
        case 1:
        {
            // A sheet with every section, sometimes shared; its memory must outlive the thread that
            // made it, as the render thread may read it later. (An empty one reaches no backend through
            // a client, but does reach it directly: tested apart.)
            PropertySheet* sheet = PropertySheet::CreateStandalone(kMemGfxDevice);
            // Each kind of value has its own range of name ids: floats from 1, vectors from 300,
            // matrices from 400 and arrays from 500. One name therefore never appears with two
            // kinds in a sheet.
            const uint32_t floats = 1 + Next(3);
            for (uint32_t i = 0; i < floats; ++i)
                sheet->SetFloat(int32_t(1 + Next(200)), float(Next(1000)) / 8.0f);
            if (Next(2) == 0)
            {
                const float vector[4] = {1.0f, float(Next(9)), 3.0f, 4.0f};
                sheet->SetVector(int32_t(300 + Next(50)), vector);
            }
            if (Next(3) == 0)
            {
                const Matrix4x4f m = RandomMatrix(m_Random);
                sheet->SetMatrix(int32_t(400 + Next(50)), m.m_Data);
            }
            if (Next(4) == 0)
            {
                // Enough values to go over half of the test ring: the large form.
                const int matrices = int(600 + Next(400));
                // Between 600 and 999 matrices of 64 bytes make 38400 to 63936 bytes, against
                // 32768 for half of the 65536-byte ring.
                std::vector<float> values(size_t(matrices) * 16);
                for (float& value : values)
                    value = float(Next(100));
                sheet->SetArrayProperty(int32_t(500 + Next(10)), kPropertyKindMatrix, values.data(), matrices);
            }
            if (Next(2) == 0)
                device.SetShaderPropertiesCopied(*sheet);
            else
                device.SetShaderPropertiesShared(sheet);
            // Gives up this function's own reference straight after the call. A device that was
            // handed the sheet as shared must hold a reference of its own until it has read it.
            sheet->Release();
            break;
        }
        case 2:
        {
            const int32_t size = int32_t(Next(Next(6) == 0 ? 50000 : 512));
            device.UpdateConstantBuffer(int32_t(Next(8)), int32_t(Next(4)), size != 0 ? MakeData(size_t(size), false) : nullptr, size);
            break;
        }
        case 3:
        {
            // Room for four pairs of two numbers. The count passed is at most 4, which uses
            // exactly these eight entries.
            int32_t from[8];
            int32_t to[8];
            for (int i = 0; i < 8; ++i)
            {
                from[i] = int32_t(Next(16));
                to[i] = int32_t(Next(16));
            }
            device.RemapConstantBuffers(from, to, int32_t(Next(5)), int32_t(Next(3)));
            break;
        }
        case 4:
        {
            // Blocks a job would fill, uploaded after its fence (none here).
            void* blocks[3] = {};
            ConstantBufferBinding bindings[3];
            int32_t sizes[3];
            const int32_t count = int32_t(Next(4));
            for (int32_t i = 0; i < 3; ++i)
            {
                sizes[i] = int32_t(Next(3) * 16);
                bindings[i] = ConstantBufferBinding{int32_t(Next(8)), int32_t(i)};
            }
            // The three steps must come in this order: the device hands out the blocks, they are
            // filled, and then the update is issued with the same blocks, sizes and count. Sizes
            // are 0, 16 or 32 bytes, and a count of 0 is possible.
            device.AllocateConstantBufferUpdates(blocks, 0, sizes, count);
            // Bytes are drawn only for blocks the device handed out. Whether a size of 0 gives a
            // block must therefore be the same in each mode.
            for (int32_t i = 0; i < count; ++i)
                if (blocks[i] != nullptr)
                    std::memcpy(blocks[i], MakeData(size_t(sizes[i]), false), size_t(sizes[i]));
            JobFence none;
            device.UpdateConstantBuffersAfterJob(none, blocks, bindings, sizes, count);
            break;
        }
        case 5:
        {
            const float clear[4] = {0.25f, float(Next(4)), 0.5f, 1.0f};
            const float* values = Next(2) == 0 ? clear : nullptr;
            if (Next(2) == 0)
                device.HintColorSurfaceAcquired(AnySurface(true).object, values, Next(4));
            else
                device.HintDepthSurfaceAcquired(AnySurface(false).object, values, Next(4));
            break;
        }
        case 6:
        {
            // A pass over one colour surface and a depth surface of its size, when the set has them;
            // the device emulates it or runs it natively, the call log is the same.
            RenderSurfaceHandle color = AnySurface(true);
            // A pass needs a colour surface here. If AnySurface found none, nothing is drawn or
            // sent.
            if (color.object == nullptr)
                break;
            RenderPassSetup setup;
            RenderPassAttachment attachment{color.object, int32_t(Next(3)), 0, {0.5f, 0.0f, 0.0f, 1.0f}, RenderTargetPlacement::Make(0, 0, -1)};
            setup.attachments.push_back(attachment);
            // The colour surface is attachment 0. The first depth surface of equal width, if there
            // is one, becomes attachment 1, and the index set below refers to that position, so
            // the order of the two insertions must stay.
            for (RenderSurfaceHandle& surface : m_Surfaces)
                if (surface.object->colorSurface == 0 && surface.object->width == color.object->width)
                {
                    RenderPassAttachment depth{surface.object, int32_t(Next(3)), 0, {1.0f, 0.0f, 0.0f, 0.0f}, RenderTargetPlacement::Make(0, 0, -1)};
                    setup.attachments.push_back(depth);
                    setup.depthAttachmentIndex = 1;
                    break;
                }
            const uint32_t subPasses = 1 + Next(2);
            for (uint32_t i = 0; i < subPasses; ++i)
            {
                SubPassDescription& subPass = setup.subPasses.emplace_back();
                subPass.colorAttachments.push_back(0);
            }
            device.BeginRenderPass(setup);
            // Starts at 1 because the pass begins in its first sub-pass: two sub-passes need one
            // NextSubPass, and one needs none. The clear in between gives the log something that
            // must stay on the right side of the switch.
            for (uint32_t i = 1; i < subPasses; ++i)
            {
                device.Clear(1, std::array<float, 4>{0, 1, 0, 1}.data(), 1.0f, 0);
                device.NextSubPass();
            }
            device.EndRenderPass();
            break;
        }
        case 7:
            // The draw is made before the flag is looked at, in a secondary stretch as well. The
            // contexts are the numbers 16, 32, 48 and 64, not real objects. A secondary stretch
            // inserts a callback instead, since context and display belong to the main client.
            if (Next(2) == 0 && !inSecondary)
                device.SetActiveContext(reinterpret_cast<void*>(uintptr_t(16 * (1 + Next(4)))));
            else if (!inSecondary)
                device.SetActiveDisplay(int32_t(Next(3)));
            else
                device.InsertCallbackKind6(nullptr, &m_KeptData);
            break;
        default:
            if (Next(2) == 0)
                device.SetBackBufferColorDepthSurface(AnySurface(true).object, AnySurface(false).object);
            else
                device.AddSetPassCall();
            break;
    }
}

// A geometry job: fills what it was given with bytes that follow their position.
void FillGeometryJob(void* data)
{
    GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(data);
    for (uint32_t i = 0; output.vertices != nullptr && i < output.vertexSize; ++i)
        static_cast<uint8_t*>(output.vertices)[i] = uint8_t(i * 3 + output.vertexSize);
    for (uint32_t i = 0; output.indices != nullptr && i < output.indexSize; ++i)
        static_cast<uint8_t*>(output.indices)[i] = uint8_t(i * 5 + output.indexSize);
}

void OperationSequence::RunComputeProgramOperation(GfxDevice& device, bool inSecondary)
{
    switch (Next(7))
    {
        case 6:
            if (!m_Buffers.empty())
            {
                // A job writes the mapped parts of its buffers, unmapped when the job ends: every
                // mode maps both buffers when the job is scheduled.
                GeometryJobOutput& output = m_JobOutputs.emplace_back();
                // The index part is optional and begins at offset 0 with 1 byte up to the whole
                // buffer. The vertex part begins at a random offset in the first half and stays
                // inside the buffer, like a mapped write.
                GfxBuffer* vertices = m_Buffers[Next(uint32_t(m_Buffers.size()))];
                const uint32_t offset = Next(vertices->GetBufferSize() / 2);
                const uint32_t size = 1 + Next(vertices->GetBufferSize() - offset);
                GfxBuffer* indices = Next(2) == 0 ? m_Buffers[Next(uint32_t(m_Buffers.size()))] : nullptr;
                const uint32_t indexSize = indices != nullptr ? 1 + Next(indices->GetBufferSize()) : 0;
                // The request is a local and may go once the jobs are scheduled. The output record
                // it points to may not, which is why it sits in a deque: adding a later record
                // does not move the earlier ones.
                GeometryJobRequest request{device.AllocateGeometryJobHandle(), &output, vertices, offset, size, indices, 0, indexSize};
                device.ScheduleGeometryJobs(FillGeometryJob, &request, 1);
                device.EndGeometryJob(request.jobHandle);
                // Ended already: nothing more happens.
                device.EndGeometryJob(request.jobHandle);
            }
            break;
        case 0:
            if (m_Programs.size() < 8)
            {
                // Program code from a few bytes to more than the test ring.
                const size_t size = Next(5) == 0 ? 70000 + Next(30000) : 1 + Next(600);
                m_Programs.push_back(device.CreateComputeProgram(MakeData(size, false), int32_t(size)));
            }
            else
            {
                // Eight programs are the limit; from then on one is destroyed instead. The check
                // on the null object must come before the entry is erased, as it looks at the
                // list's own handle.
                const size_t index = Next(uint32_t(m_Programs.size()));
                device.DestroyComputeProgram(m_Programs[index]);
                EXPECT_EQ(nullptr, m_Programs[index].object);
                m_Programs.erase(m_Programs.begin() + long(index));
            }
            break;
        case 1:
        case 2:
            if (!m_Programs.empty())
            {
                ComputeProgramHandle program = m_Programs[Next(uint32_t(m_Programs.size()))];
                // Two of the seven kinds lead here, so programs are used more often than they are
                // made or destroyed.
                switch (Next(3))
                {
                    case 0: device.SetActiveComputeProgram(program); break;
                    case 1: device.DispatchComputeProgram(program, 1 + Next(64), 1 + Next(8), 1); break;
                    default:
                        if (!m_Buffers.empty())
                            device.DispatchComputeProgramIndirect(program, m_Buffers[Next(uint32_t(m_Buffers.size()))], 4 * Next(4));
                        break;
                }
            }
            break;
        case 3:
            // Creation answers back with the backend's ids: the main client only.
            if (!inSecondary && m_ConstantBuffers.size() < 40)
            {
                // Sixteen is the most that one call asks for. All sixteen sizes are drawn even
                // when fewer are passed, and only the first count ids are taken over, because the
                // rest were never written.
                int32_t sizes[16];
                int32_t ids[16];
                const int32_t count = int32_t(Next(17));
                for (int32_t& size : sizes)
                    size = int32_t(16 * (1 + Next(8)));
                device.CreateComputeConstantBuffers(count, sizes, ids);
                m_ConstantBuffers.insert(m_ConstantBuffers.end(), ids, ids + count);
            }
            break;
        case 4:
            if (!m_ConstantBuffers.empty())
            {
                // Destroys from the front of the list, between one and sixteen at a time and never
                // more than there are. The ids go to the device before they are erased, as the
                // call reads them from the list's own memory.
                const size_t count = 1 + Next(uint32_t(m_ConstantBuffers.size() < 16 ? m_ConstantBuffers.size() : 16));
                device.DestroyComputeConstantBuffers(int32_t(count), m_ConstantBuffers.data());
                m_ConstantBuffers.erase(m_ConstantBuffers.begin(), m_ConstantBuffers.begin() + long(count));
            }
            break;
        default:
            // With six buffers in the list the coin toss is skipped and one is deleted. A toss
            // against creation also deletes one, if there is any.
            if (m_BoneBuffers.size() < 6 && Next(2) == 0)
                m_BoneBuffers.push_back(device.CreateSkinBoneBuffer());
            else if (!m_BoneBuffers.empty())
            {
                const size_t index = Next(uint32_t(m_BoneBuffers.size()));
                device.DeleteSkinBoneBuffer(m_BoneBuffers[index]);
                m_BoneBuffers.erase(m_BoneBuffers.begin() + long(index));
            }
            break;
    }
}

// Issues operations until at least count are done. A stretch counts with its full length and is
// not cut off: with 10000 wanted, a stretch of 30 that starts at 9990 ends at 10020. This is the
// same in each mode, so it does no harm to the comparison.
void OperationSequence::Run(GfxDevice& device, int count, GfxDeviceClient* mainClient)
{
    int done = 0;
    while (done < count)
    {
        // Every so often a stretch that a secondary client could record. In mode 3 one does, on
        // another thread, and the render thread executes its stream at this point of the main
        // stream; the other modes run the same operations in place.
        if (Next(40) == 0)
        {
            const int stretch = int(1 + Next(30));
            // Without a client that can have secondaries, the stretch runs here on this device.
            // The flag is still true, which keeps the choice of operations equal to the run where
            // a second client records them.
            if (mainClient == nullptr)
            {
                for (int i = 0; i < stretch; ++i)
                    RunOne(device, true);
                done += stretch;
                continue;
            }
            GfxDeviceClient* secondary = GetClientDeviceRegistry().AcquireClientDevice(mainClient->GetWorker());
            // The main stream refers to the secondary's stream before anything has been recorded
            // in it. The render thread may thus arrive there first and has to wait for commands
            // until the recording is finished.
            mainClient->ExecuteClientStream(*secondary);
            struct Job
            {
                OperationSequence* sequence;
                GfxDeviceClient* client;
                int count;
            } job{this, secondary, stretch};
            Thread thread;
            // The thread draws from the same generator and changes the same lists as the main
            // thread. There is no lock; the order is kept because the main thread does nothing but
            // wait meanwhile. FinishSecondaryRecording must be the last use of the client here.
            thread.Run([](void* data) -> void* {
                Job& j = *static_cast<Job*>(data);
                for (int i = 0; i < j.count; ++i)
                    j.sequence->RunOne(*j.client, true);
                j.client->FinishSecondaryRecording();
                return nullptr;
            }, &job);
            // The wait keeps the job record, a local of this loop, alive while the thread uses it,
            // and makes sure that the next draw on this thread follows the last one on the other.
            thread.WaitForExit(false);
            done += stretch;
            continue;
        }
        RunOne(device, false);
        ++done;
    }
}

// Closes an open frame, gives the remaining objects back and waits for the device. These calls are
// part of the log as well, so the clean-up is compared too.
void OperationSequence::Finish(GfxDevice& device)
{
    if (m_InsideFrame)
        device.EndFrame();
    for (GfxBuffer* buffer : m_Buffers)
        device.DeleteBuffer(buffer);
    m_Buffers.clear();
    for (RenderSurfaceHandle& surface : m_Surfaces)
        device.DestroyRenderSurface(surface);
    m_Surfaces.clear();
    for (ComputeProgramHandle& program : m_Programs)
        device.DestroyComputeProgram(program);
    m_Programs.clear();
    if (!m_ConstantBuffers.empty())
        device.DestroyComputeConstantBuffers(int32_t(m_ConstantBuffers.size() < 16 ? m_ConstantBuffers.size() : 16), m_ConstantBuffers.data());
    for (void* buffer : m_BoneBuffers)
        device.DeleteSkinBoneBuffer(buffer);
    m_BoneBuffers.clear();
    // Must stay last. The log and the kept data are touched by the caller right after this, which
    // relies on the render thread having run all that was recorded.
    device.FinishRendering();
}

// The hand-over of the device between threads is no operation of the sequence.
std::vector<std::string> DeviceOperations(const std::vector<std::string>& calls)
{
    std::vector<std::string> result;
    for (const std::string& call : calls)
    {
        // Lines are dropped only if they are equal to one of these four names; everything else
        // keeps its order. The modes hand the device around differently, so these lines would
        // differ even where the drawing agrees.
        if (call == "SetBackendOwnerThread" || call == "AcquireDeviceOnCurrentThread" || call == "ReleaseDeviceFromCurrentThread" ||
            call == "ActivateContextOnCurrentThread")
            continue;
        result.push_back(call);
    }
    return result;
}

// One full run: device, sequence, log, clean-up. The shaders are declared first and so are
// destroyed last, after the device that may still refer to them. Forget is declared after them, so
// the global pointer is cleared before they go.
std::vector<std::string> RunInMode(int32_t mode, uint32_t seed, int count)
{
    EquivalenceShaders shaders;
    s_Shaders = &shaders;
    struct Forget
    {
        ~Forget() { s_Shaders = nullptr; }
    } forget;
    GfxDevice* device = CreateTestDeviceWithClient(mode, MakeChecksumDevice, 64 * 1024);
    std::vector<std::string> calls;
    // Without a device the log comes back empty. ExpectSameLogs fails on that, either because the
    // direct log is empty or because the lengths differ.
    if (device == nullptr)
    {
        DestroyTestDeviceWithClient(nullptr, nullptr);
        return calls;
    }
    ChecksumRecordingDevice* backend = s_LastBackend;
    // In direct mode the device is the backend itself, and the client stays null. In the other
    // modes the device is a client on top of it.
    GfxDeviceClient* client = device != backend ? static_cast<GfxDeviceClient*>(device) : nullptr;
    {
        OperationSequence sequence(seed);
        sequence.Run(*device, count, mode == kGfxThreadingModeClientWorkerJobs ? client : nullptr);
        sequence.Finish(*device);
        // Copies the log only after Finish. The inner block then ends the sequence, and with it
        // the kept data and job records, while the device still exists.
        calls = DeviceOperations(backend->calls);
    }
    if (mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeClientWorkerJobs)
    {
        // A real render thread executed the stream, which wrapped its small ring many times.
        EXPECT_TRUE(client->GetWorker()->IsThreaded());
        EXPECT_FALSE(pthread_equal(client->GetWorker()->GetThread()->GetThreadID(), pthread_self()));
        // More than 16 * 65536 = 1048576 bytes must have gone through the main stream. Without
        // this the test could pass with a stream that never reached the end of its ring.
        EXPECT_GT(client->GetMainStream()->GetWriterTotal(), 16u * 64u * 1024u);
    }
    if (mode == kGfxThreadingModeClientWorkerJobs)
    {
        // At least one secondary client must exist by now, in use or free again. Otherwise no
        // stretch was recorded on another thread, and this mode would have tested nothing beyond
        // mode 2.
        EXPECT_GT(GetClientDeviceRegistry().GetFreeCount() + GetClientDeviceRegistry().GetInUseCount(), 0u);
    }
    DestroyTestDeviceWithClient(device, backend);
    return calls;
}

// Compares the part both logs have first and the lengths afterwards. The first failure is then the
// first call that differs, with its position, and not just two unequal numbers. A failed ASSERT
// leaves only this function, so the calling test goes on to its next mode.
void ExpectSameLogs(const std::vector<std::string>& expected, const std::vector<std::string>& actual, int32_t mode)
{
    ASSERT_FALSE(expected.empty());
    const size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    for (size_t i = 0; i < common; ++i)
        ASSERT_EQ(expected[i], actual[i]) << "mode " << mode << ", call " << i;
    ASSERT_EQ(expected.size(), actual.size()) << "mode " << mode;
}
}

TEST(GfxDeviceClientEquivalence, TenThousandOperationsGiveTheDirectCallLogInEveryClientMode)
{
    LogTestCapture capture;
    const uint32_t seed = 20171402;
    const int count = 10000;
    const std::vector<std::string> direct = RunInMode(kGfxThreadingModeDirect, seed, count);
    // A guard against a sequence that mostly does nothing. Some operations log nothing and others
    // several lines, so half the count is a loose lower limit.
    EXPECT_GT(direct.size(), size_t(count) / 2);
    // The sequence reaches every family of operations, immediate drawing included.
    for (const char* prefix : {"UploadTextureCubeArray data", "CopyTextureSlice", "CopyTextureRegion", "RegisterNativeTexture",
             "UnregisterNativeTexture", "AliasRenderSurfacePlatform", "SetBufferName",
             "GetComputeBufferData", "DrawBuffersIndirect", "SetStereoMode", "WaitOnGPUFence", "ReleaseChunk", "Draw ",
             "SetSamplers data", "SetShaderPropertiesCopied values", "UpdateConstantBuffer data", "RemapConstantBuffers to",
             "HintDepthSurfaceAcquired data", "SetBackBufferColorDepthSurface", "SetActiveContext", "SetActiveDisplay",
             "InsertCallbackWithData(6)", "CreateComputeProgram data", "DestroyComputeProgram", "DispatchComputeProgramIndirect",
             "CreateComputeConstantBuffers data", "DestroyComputeConstantBuffers data", "DeleteSkinBoneBuffer", "AddSetPassCall",
             "EndBufferWrite data", "SetShadersThreadable stage data", "UploadSparseTextureTile data"})
    {
        bool found = false;
        // True only if the line begins with the prefix. "Draw " has its space so that
        // "DrawBuffersIndirect" does not count for it. The check needs the direct log alone: once
        // the others are equal to it, they contain the same lines.
        for (const std::string& call : direct)
            found = found || call.rfind(prefix, 0) == 0;
        EXPECT_TRUE(found) << prefix;
    }
    // The direct log is made once and serves as the measure for all three client modes, each with
    // a new device and a sequence from the same seed.
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded, kGfxThreadingModeClientWorkerJobs})
        ExpectSameLogs(direct, RunInMode(mode, seed, count), mode);
}

TEST(GfxDeviceClientEquivalence, OtherSeedsAgreeToo)
{
    LogTestCapture capture;
    // The capability is global to the process, so the old value is kept and put back at the end.
    // That line is reached even after a mismatch, because the failing ASSERT returns from the
    // helper and not from this test.
    const bool nativePasses = GetGraphicsCaps().hasRenderPasses;
    for (uint32_t seed : {1u, 77u, 4096u})
    {
        // One seed with native render passes: the client records them instead of emulating.
        GetGraphicsCaps().hasRenderPasses = seed == 77u;
        // The direct log is made anew for each seed, after the capability has been set, so both
        // sides of each comparison run under the same setting.
        const std::vector<std::string> direct = RunInMode(kGfxThreadingModeDirect, seed, 2000);
        ExpectSameLogs(direct, RunInMode(kGfxThreadingModeNonThreadedClient, seed, 2000), kGfxThreadingModeNonThreadedClient);
        ExpectSameLogs(direct, RunInMode(kGfxThreadingModeThreaded, seed, 2000), kGfxThreadingModeThreaded);
        ExpectSameLogs(direct, RunInMode(kGfxThreadingModeClientWorkerJobs, seed, 2000), kGfxThreadingModeClientWorkerJobs);
    }
    GetGraphicsCaps().hasRenderPasses = nativePasses;
}

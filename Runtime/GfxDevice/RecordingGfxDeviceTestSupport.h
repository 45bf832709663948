// Test support: a backend device that logs every call it implements, with its arguments, so tests
// compare what the device layer asked for against a table. It renders nothing and keeps just the
// state its queries read back.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// One formatted line of a recording log.
inline void AppendRecordedCall(std::vector<std::string>& log, const char* format, va_list args)
{
    // The line is built in a fixed 256-byte buffer. vsnprintf writes at most 255 characters and a
    // terminator, so a call with a very long name argument ends up cut short in the log instead of
    // overrunning the buffer.
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    log.emplace_back(text);
}

// A dynamic geometry buffer that hands out real memory and logs its calls into a shared log,
// keeping a copy of every released chunk's vertices and indices for the tests to inspect.

class RecordingDynamicGeometryBuffer : public NullDynamicGeometryBuffer
{
public:
    // A snapshot of one chunk as it stood when it was released. A vector stays empty when its copy
    // was skipped, so an empty one can mean either a count of zero or a count that did not fit the
    // chunk.
    struct ReleasedChunk
    {
        uint32_t vertexStride;
        std::vector<uint8_t> vertices;
        // Filled just for chunks requested with 2-byte indices; with another index stride this
        // stays empty.
        std::vector<uint16_t> indices;
    };

    // Keeps a reference to the log, not a copy, so the vector has to outlive this buffer.
    // RecordingGfxDevice passes its own call log, which puts chunk calls and device calls in one
    // sequence.
    explicit RecordingDynamicGeometryBuffer(std::vector<std::string>& log) : m_Log(log) {}

    // Each request reuses the same two vectors. A chunk's memory is therefore good just until the
    // next GetChunk, which may move it or hand the same bytes out again. A request for 4 vertices
    // of stride 16 and 6 indices of stride 2 sizes them to 64 and 12 bytes.
    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t topology,
        DynamicGeometryChunk& outChunk) override
    {
        Log("GetChunk(%u, %u, %u, %u, %d)", vertexStride, vertexCount, indexStride, indexCount, topology);
        // Reset before the refusal check, so a refused caller finds null pointers and not values
        // left from an earlier chunk.
        outChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
        if (refuseChunks)
            return false;
        // Widening to size_t first keeps the product out of 32-bit arithmetic. resize zeroes just
        // the bytes it adds, so a reused vector still holds what the previous chunk wrote there.
        m_Vertices.resize(size_t(vertexStride) * vertexCount);
        m_Indices.resize(size_t(indexStride) * indexCount);
        m_VertexStride = vertexStride;
        m_IndexStride = indexStride;
        // data() of an empty vector may be non-null, so a request for zero bytes is turned into an
        // explicit null pointer.
        outChunk.vertices = m_Vertices.empty() ? nullptr : m_Vertices.data();
        outChunk.indices = m_Indices.empty() ? nullptr : m_Indices.data();
        // Ids count up from 0 per buffer and a refused request uses none up, so the id is the
        // position of the chunk among those granted.
        outChunk.id = int32_t(m_NextSlot++);
        return true;
    }
    // Copies the used front part of the latest chunk, going by the member vectors and strides and
    // ignoring the chunk passed in. Each chunk must be released before the next GetChunk, or the
    // copy shows the wrong data.
    void ReleaseChunk(DynamicGeometryChunk&, uint32_t vertexCount, uint32_t indexCount) override
    {
        Log("ReleaseChunk(%u, %u)", vertexCount, indexCount);
        if (!keepReleased)
            return;
        ReleasedChunk chunk;
        chunk.vertexStride = m_VertexStride;
        const size_t vertexBytes = size_t(vertexCount) * m_VertexStride;
        // The used count may be smaller than the requested one but not larger. After a request for
        // 4 vertices of stride 16 (64 bytes), releasing 3 copies 48 bytes, while releasing 5 would
        // need 80 and leaves the copy empty.
        if (vertexBytes <= m_Vertices.size())
            chunk.vertices.assign(m_Vertices.begin(), m_Vertices.begin() + vertexBytes);
        // The index storage is raw bytes, so its size is compared with the count times 2 before
        // the bytes are reinterpreted as 16-bit values.
        if (m_IndexStride == 2 && size_t(indexCount) * 2 <= m_Indices.size())
        {
            // Sized first because memcpy needs the destination in place. A count of zero skips the
            // copy, as the data pointers of empty vectors may be null.
            chunk.indices.resize(indexCount);
            if (indexCount > 0)
                std::memcpy(chunk.indices.data(), m_Indices.data(), size_t(indexCount) * 2);
        }
        // Added even when both copies were skipped, so the list has one entry for each release
        // made while keepReleased was set.
        released.push_back(std::move(chunk));
    }
    // The ranges are copied because the caller's array need not outlive the call. Null ranges give
    // an empty list whatever rangeCount says, though the log line still shows the count passed.
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels, VertexDeclaration*,
        const DynamicChunkRange* ranges, int32_t rangeCount) override
    {
        Log("DrawChunk(%u, %u, %d)", channelMask, formatChannels, rangeCount);
        // keepReleased governs the draws as well as the released copies, so switching it off stops
        // both lists from growing.
        if (keepReleased)
            drawnChunks.push_back(DrawnChunk{chunk.id, std::vector<DynamicChunkRange>(ranges, ranges + (ranges != nullptr ? rangeCount : 0))});
    }

    // Makes GetChunk fail after it has logged the request, for tests of what a caller does without
    // a chunk.
    bool refuseChunks = false;
    // Formatting every call costs more than the drawing it records; a benchmark switches it off.
    bool logCalls = true;
    // Every chunk draw (while released chunks are kept): the chunk's id and the ranges given.
    struct DrawnChunk
    {
        // The id GetChunk gave out. It matches the index into released when keepReleased was on
        // from the start and each chunk was released in the order it was granted.
        int32_t id;
        std::vector<DynamicChunkRange> ranges;
    };
    // Grows with each kept draw and is not emptied by the device's ClearLog, so a test that
    // compares phases has to clear it itself.
    std::vector<DrawnChunk> drawnChunks;
    // Copies of released chunks; a benchmark switches them off.
    bool keepReleased = true;
    // In release order. Like drawnChunks, it lasts until a test clears it.
    std::vector<ReleasedChunk> released;

private:
    // The format attribute lets the compiler check arguments against the format string. The
    // positions are 2 and 3, not 1 and 2, because the hidden this pointer counts as the first
    // argument.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Tested before any formatting, since the formatting is the cost that switching the log
        // off is meant to avoid.
        if (!logCalls)
            return;
        va_list args;
        va_start(args, format);
        AppendRecordedCall(m_Log, format, args);
        va_end(args);
    }

    std::vector<std::string>& m_Log;
    // The vertex bytes of the latest chunk, written by the caller through the pointer GetChunk
    // returned and read back by ReleaseChunk.
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
    // Both strides are remembered from GetChunk because ReleaseChunk is told counts, not sizes,
    // and needs the strides to turn counts into bytes.
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
    uint32_t m_NextSlot = 0;
};

// Declared ahead because the list refers to the device while the device creates lists. The list's
// member functions use the device's fields, so their bodies come after the device class.
class RecordingGfxDevice;

// A list of the calls a recording device logged between BeginDisplayList and EndDisplayList.
class RecordingDisplayList : public GfxDisplayList
{
public:
    // The bodies stand outside the class in a header, so inline is needed here; without it, two
    // source files including the header would define the same functions twice at link time.
    inline RecordingDisplayList(RecordingGfxDevice& device, std::vector<std::string> recorded);
    inline ~RecordingDisplayList() override;
    inline void Play(const PropertySheet* properties) override;

    // The list must be destroyed before this device, because its destructor writes to the device's
    // count of live lists.
    RecordingGfxDevice& device;
    // The finished log lines, not the calls themselves. Playing the list repeats text and has no
    // effect on viewport, scissor or other device state.
    std::vector<std::string> recorded;
    // Plays of this one list; the device's displayListPlays adds up the plays of all its lists.
    int32_t plays = 0;
};

// Overrides log first and then store state, answer from a test setting or run the base. With that
// order, an operation's own line stands before the lines of any overrides its base version calls.
// Some plain queries and test switches log nothing, and surface requests and names go to lists of
// their own.
class RecordingGfxDevice : public GfxBackendDevice
{
public:
    explicit RecordingGfxDevice(MemLabel label = kMemGfxDevice) : GfxBackendDevice(label)
    {
        // The records are zeroed before their fields are set below; the other way round would wipe
        // the sample counts and back-buffer marks.
        std::memset(&m_BackColor, 0, sizeof(m_BackColor));
        std::memset(&m_BackDepth, 0, sizeof(m_BackDepth));
        m_BackColor.samples = m_BackDepth.samples = 1;
        m_BackColor.dimension = m_BackDepth.dimension = 2;
        m_BackColor.colorSurface = 1;
        m_BackColor.backBuffer = m_BackDepth.backBuffer = 1;
        // The handles point at members of this object, so they hold just as long as the device
        // does, and a copied device would still refer to the original's records.
        m_BackBufferColor = RenderSurfaceHandle(&m_BackColor);
        m_BackBufferDepth = RenderSurfaceHandle(&m_BackDepth);
        m_Renderer = kGfxRendererNull;
        m_Setup = RenderTargetSetup{};
        // One colour target is reported from the start. While no surface is set, the queries below
        // fall back to the back-buffer handles.
        m_Setup.colorCount = 1;
    }
    // The clean-up runs here and not in the base destructor, because virtual calls made from there
    // would no longer reach the logging overrides. The geometry buffer also writes to the calls
    // vector, so it has to go while that member still exists.
    ~RecordingGfxDevice() override
    {
        ReleaseDeviceObjects();
        DestroyDynamicGeometryBuffer();
        RestoreCaps();
    }
    // The caps as they were before the first EditCaps; a fixture whose device outlives a real
    // device's teardown calls it first, so that the real device's caps do not come back after it.
    void RestoreCaps()
    {
        // Does nothing unless a snapshot is held, so a fixture may call it early and the
        // destructor's later call leaves the caps of that moment alone.
        if (m_CapsSaved)
            GetGraphicsCaps() = m_SavedCaps;
        // Clearing the flag lets a later EditCaps take a fresh snapshot.
        m_CapsSaved = false;
    }

    // The process-wide capabilities, for a test to set (NPOT level, size and slice limits, feature
    // flags, per-format support, GL level): the whole record comes back when the device goes.
    GraphicsCaps& EditCaps()
    {
        // Just the first edit takes the snapshot. If a test lowers a limit from 4096 to 64 and
        // then calls EditCaps again, the saved value must stay 4096; saving again would make 64
        // the value that is restored.
        if (!m_CapsSaved)
        {
            m_SavedCaps = GetGraphicsCaps();
            m_CapsSaved = true;
        }
        // A reference to the live record, so a change shows at once to everything in the process
        // that reads the caps.
        return GetGraphicsCaps();
    }
    // Sets the inherited renderer kind without a log line; the constructor starts it as the null
    // renderer.
    void SetRendererKind(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    // Shared with the geometry buffer this device creates, so that buffer's lines appear here in
    // true call order.
    std::vector<std::string> calls;
    // What CreateSparseTexture answers, and the bytes of the last tile uploaded with data.
    SparseTextureTileSize sparseTileSize{1, 1};
    // A tile uploaded with null data leaves the previous bytes in place, so check the log line to
    // see which kind came last.
    std::vector<uint8_t> lastSparseTile;
    // Empties the call log alone; surface requests, surface names, mapped memory and display list
    // counters stay.
    void ClearLog() { calls.clear(); }
    // Calls whose text starts with the prefix, in order.
    std::vector<std::string> CallsStartingWith(const char* prefix) const
    {
        // The match is on plain text, so "Clear" also finds "ClearRandomWriteTargets". Including
        // the bracket, as in "Clear(", narrows it to one call. An empty prefix returns the whole
        // log.
        std::vector<std::string> result;
        for (const std::string& call : calls)
            if (call.compare(0, std::strlen(prefix), prefix) == 0)
                result.push_back(call);
        return result;
    }

    void InvalidateState() override { Log("InvalidateState"); GfxBackendDevice::InvalidateState(); }
    void BeforePluginCall() override { Log("BeforePluginCall"); GfxBackendDevice::BeforePluginCall(); }
    void AfterPluginCall() override { Log("AfterPluginCall"); GfxBackendDevice::AfterPluginCall(); }
    // %g prints up to six significant digits and drops trailing zeros, so 1.0f is logged as 1 and
    // 0.1f as 0.1. Expected strings in tests have to be written that way.
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil) override
    {
        Log("Clear(%u, %g %g %g %g, %g, %d)", flags, color[0], color[1], color[2], color[3], depth, stencil);
    }
    // The state creators return one shared object per kind, whatever the description. Two
    // different states therefore have equal pointers, and the Set lines cannot tell them apart.
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { Log("CreateBlendState"); return &kNullDeviceBlendState; }
    // Write flag and compare function are logged here at creation, because the later SetDepthState
    // line carries no detail.
    const DeviceDepthState* CreateDepthState(const GfxDepthState& s) override { Log("CreateDepthState(%d, %d)", s.depthWrite, s.depthFunc); return &kNullDeviceDepthState; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { Log("CreateStencilState"); return &kNullDeviceStencilState; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { Log("CreateRasterState(%d)", s.cullMode); return &kNullDeviceRasterState; }
    void SetBlendState(const DeviceBlendState*) override { Log("SetBlendState"); }
    void SetRasterState(const DeviceRasterState*) override { Log("SetRasterState"); }
    void SetDepthState(const DeviceDepthState*) override { Log("SetDepthState"); }
    void SetStencilState(const DeviceStencilState*, int32_t ref) override { Log("SetStencilState(%d)", ref); }
    // Stored as well as logged, because GetSRGBWrite reads it back.
    void SetSRGBWrite(bool enable) override { Log("SetSRGBWrite(%d)", enable ? 1 : 0); m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    // Written to the inherited built-in state too, so base-class code that reads the flag sees the
    // change.
    void SetInvertCulling(bool invert) override { Log("SetInvertCulling(%d)", invert ? 1 : 0); m_Builtins.invertCulling = invert; }
    void SetForcedCullMode(int32_t mode) override { Log("SetForcedCullMode(%d)", mode); }
    void SetWireframe(bool wireframe) override { Log("SetWireframe(%d)", wireframe ? 1 : 0); m_Wireframe = wireframe; }
    bool GetWireframe() const override { return m_Wireframe; }
    void SetNegativeScaleWinding(bool negative, uint32_t flags) override { Log("SetNegativeScaleWinding(%d, %u)", negative ? 1 : 0, flags); }
    void SetViewport(const RectInt& r) override { Log("SetViewport(%d, %d, %d, %d)", r.x, r.y, r.width, r.height); m_Viewport = r; }
    const RectInt& GetViewport() const override { return m_Viewport; }
    // Setting a rectangle also turns the scissor on; there is no separate enabling call.
    void SetScissorRect(const RectInt& r) override { Log("SetScissorRect(%d, %d, %d, %d)", r.x, r.y, r.width, r.height); m_Scissor = r; m_ScissorOn = true; }
    // The rectangle is kept, so GetScissorRect still returns the last one set and IsScissorEnabled
    // has to be asked whether it applies.
    void DisableScissor() override { Log("DisableScissor"); m_ScissorOn = false; }
    bool IsScissorEnabled() const override { return m_ScissorOn; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    // Logs the stage and the number of bindings but not the textures bound, so a test cannot check
    // ids from this line.
    void SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding*) override { Log("SetTextures(%d, %d)", stage, count); }
    void SetTextureParams(TextureID id, const TextureSamplerRecord& p) override
    {
        // The mip flag is converted to unsigned to match its %u. Variadic arguments are not
        // converted to suit the format, so the types and their order must agree with it.
        Log("SetTextureParams(%u, %d, %d, %d, %d, %d, %d, %g, %u, %d, %d)", id, p.dimension, p.filterMode, p.wrapU, p.wrapV,
            p.wrapW, p.anisoLevel, p.mipBias, unsigned(p.hasMipMaps), p.colorSpace, p.comparisonMode);
    }
    void SetShaderPropertiesCopied(const PropertySheet&) override { Log("SetShaderPropertiesCopied"); }
    void SetShadersMainThread(const void*) override { Log("SetShadersMainThread"); }
    bool IsShaderActive(ShaderStage) const override { return shaderActive; }
    // Really deletes the object after logging, so the pointer is dead once this returns.
    void DestroySubProgram(SubProgram* subProgram) override { Log("DestroySubProgram"); KAVRI_DELETE(subProgram, m_MemLabel); }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t flags) override
    {
        Log("CreateBuffer(%u, %u, %u)", desc.size, desc.target, flags);
        // The buffer carries its description and no contents; the initial data passed in is
        // ignored. It is registered here and unregistered again in DeleteBuffer.
        GfxBuffer* buffer = KAVRI_NEW(GfxBuffer, m_MemLabel)(desc);
        RegisterBuffer(buffer);
        return buffer;
    }
    // A null buffer is logged with size 0, so that line looks the same as one for an empty buffer.
    void UpdateBuffer(GfxBuffer* buffer, const void*, uint32_t flags) override { Log("UpdateBuffer(%u, %u)", buffer ? buffer->GetBufferSize() : 0u, flags); }
    // With mapBuffers set, each buffer maps to memory of its own size; otherwise mapping fails.
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override
    {
        // Logged before the checks, so refused mappings show up in the log too.
        Log("BeginBufferWrite(%u, %u)", offset, size);
        // The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus size 0x20
        // would come to 0x10 in 32 bits and pass. A range may end exactly at the buffer's end, so
        // offset 192 with size 64 fits a 256-byte buffer and size 65 does not.
        if (!mapBuffers || buffer == nullptr || uint64_t(offset) + size > buffer->GetBufferSize())
            return nullptr;
        // The memory is kept per buffer between mappings, so several partial writes build up in
        // one block that a test can inspect afterwards.
        std::vector<uint8_t>& memory = mappedMemory[buffer];
        memory.resize(buffer->GetBufferSize());
        return memory.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, uint32_t bytes) override { Log("EndBufferWrite(%u)", bytes); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        Log("DeleteBuffer(%u)", buffer ? buffer->GetBufferSize() : 0u);
        // Dropped before the buffer is freed. A later buffer may get the same address, and would
        // otherwise start out with this one's bytes.
        mappedMemory.erase(buffer);
        UnregisterBuffer(buffer);
        KAVRI_DELETE(buffer, m_MemLabel);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource*, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*, uint32_t channelMask) override
    {
        // Records index size, stream count, range count and channel mask. The ranges themselves
        // are not logged, so index and vertex counts cannot be checked from this line.
        Log("DrawBuffers(%d, %d, %d, %u)", indexSize, streamCount, rangeCount, channelMask);
    }
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override { Log("ResolveColorSurface"); }
    void DiscardSurfaceContents(RenderSurfaceHandle) override { Log("DiscardSurfaceContents"); }
    bool RequiresBlitTargetRebind() override { return requiresBlitTargetRebind; }
    void DepthTargetNotification(RenderSurfaceHandle depth) override { Log("DepthTargetNotification(%d)", depth.IsValid() ? 1 : 0); }
    void NotifyMultisampledSurface(RenderSurfaceHandle s, uint32_t flags) override
    {
        // An invalid handle has no record to read, so it is logged with 0 samples.
        Log("NotifyMultisampledSurface(%d, %u)", s.IsValid() ? s.object->samples : 0, flags);
    }
    RenderSurfaceHandle GetActiveColorSurface(int32_t index) override
    {
        // The index is checked before the array is read. An index out of range and a slot with no
        // surface both lead to the back buffer, so callers get a usable handle either way.
        RenderSurfaceBase* s = index >= 0 && index < kMaxSupportedRenderTargets ? m_Setup.color[index] : nullptr;
        return s != nullptr ? RenderSurfaceHandle(s) : m_BackBufferColor;
    }
    // Follows the colour query: a set-up without a depth surface reports the back buffer's depth.
    RenderSurfaceHandle GetActiveDepthSurface() override { return m_Setup.depth != nullptr ? RenderSurfaceHandle(m_Setup.depth) : m_BackBufferDepth; }
    int32_t GetActiveRenderTargetCount() override { return m_Setup.colorCount; }
    // This device adds no fields of its own to a surface, so the plain base record is enough for
    // both kinds.
    int32_t GetRenderSurfaceRecordSize(bool) const override { return int32_t(sizeof(RenderSurfaceBase)); }
    // The line is written before the answer, so an attempt made to fail through
    // failSurfaceCreation still appears in the log.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* s, int32_t format) override { Log("CreateColorRenderSurfacePlatform(%d, %d, %d)", s->width, s->height, format); return !failSurfaceCreation; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* s, int32_t format) override { Log("CreateDepthRenderSurfacePlatform(%d, %d, %d)", s->width, s->height, format); return !failSurfaceCreation; }
    // Surface requests with all their arguments go to surfaceRequests (the call log keeps the
    // platform calls); with refuseSurfaces set, no surface record is made at all.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID id, int32_t w, int32_t h, int32_t samples, int32_t depth, int32_t dimension,
        int32_t format, uint32_t flags) override
    {
        // Logged before the refusal check, so refused requests are listed as well.
        LogRequest("CreateRenderColorSurface(%u, %d, %d, %d, %d, %d, %d, 0x%x)", id, w, h, samples, depth, dimension, format, flags);
        // refuseSurfaces stops here with an empty handle and the base never runs, whereas
        // failSurfaceCreation lets the base run and makes the platform step answer false.
        return refuseSurfaces ? RenderSurfaceHandle() : GfxBackendDevice::CreateRenderColorSurface(id, w, h, samples, depth, dimension, format, flags);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID id, int32_t w, int32_t h, int32_t samples, int32_t depth, int32_t dimension,
        int32_t format, uint32_t flags) override
    {
        LogRequest("CreateRenderDepthSurface(%u, %d, %d, %d, %d, %d, %d, 0x%x)", id, w, h, samples, depth, dimension, format, flags);
        return refuseSurfaces ? RenderSurfaceHandle() : GfxBackendDevice::CreateRenderDepthSurface(id, w, h, samples, depth, dimension, format, flags);
    }
    // Reads the size straight from the record, so it must not be null, unlike in the hint calls
    // further down, which log a null surface as width 0.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* s) override { Log("DestroyRenderSurfacePlatform(%d, %d)", s->width, s->height); }
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t*, int32_t size, int32_t width, int32_t height, int32_t format, int32_t mips, uint32_t flags) override
    {
        // Logs the byte size and layout of the upload; the pixel pointer is neither logged nor
        // read, so tests may pass any value for it.
        Log("UploadTexture2D(%u, %d, %d, %d, %d, %d, %d, %u)", id, dimension, size, width, height, format, mips, flags);
    }
    void UploadTextureSubData2D(TextureID id, const uint8_t*, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t w, int32_t h, int32_t format) override
    {
        Log("UploadTextureSubData2D(%u, %d, %d, %d, %d, %d, %d, %d)", id, size, mip, x, y, w, h, format);
    }
    void UploadTextureCube(TextureID id, const uint8_t*, int32_t faceSize, int32_t size, int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTextureCube(%u, %d, %d, %d, %d, %u)", id, faceSize, size, format, mips, flags);
    }
    void UploadTexture3D(TextureID id, const uint8_t*, int32_t size, int32_t w, int32_t h, int32_t d, int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTexture3D(%u, %d, %d, %d, %d, %d, %d, %u)", id, size, w, h, d, format, mips, flags);
    }
    void DeleteTexture(TextureID id) override { Log("DeleteTexture(%u)", id); }
    void RegisterNativeTexture(TextureID id, void*, int32_t dimension) override { Log("RegisterNativeTexture(%u, %d)", id, dimension); }
    void UnregisterNativeTexture(TextureID id) override { Log("UnregisterNativeTexture(%u)", id); }
    void ReleaseSharedTextureData(SharedTextureData* data) override { Log("ReleaseSharedTextureData"); GfxBackendDevice::ReleaseSharedTextureData(data); }
    void SetInvertProjectionMatrix(bool invert) override { Log("SetInvertProjectionMatrix(%d)", invert ? 1 : 0); GfxBackendDevice::SetInvertProjectionMatrix(invert); }
    // Names go to their own list and leave the call log unchanged. A null name is stored as an
    // empty string, because std::string must not be built from null.
    void SetRenderSurfaceName(RenderSurfaceBase*, const char* name) override { surfaceNames.emplace_back(name != nullptr ? name : ""); }
    int32_t GetDefaultColorFormat() const override { return defaultColorFormat; }
    int32_t GetDefaultHDRColorFormat() const override { return defaultHDRColorFormat; }
    // With maxAcceptedTextureSize above 0, larger render textures are refused.
    bool IsTextureSizeSupported(int32_t width, int32_t height) const override
    {
        // The limit is inclusive and applies to each side: with 1024, a 1024 by 1024 texture is
        // accepted and 1025 by 1 is refused. While it is set, the base's own check is not
        // consulted.
        if (maxAcceptedTextureSize > 0)
            return width <= maxAcceptedTextureSize && height <= maxAcceptedTextureSize;
        return GfxBackendDevice::IsTextureSizeSupported(width, height);
    }
    void FreeTextureID(TextureID id) override { Log("FreeTextureID(%u)", id); }
    void SetTextureName(TextureID id, const char* name) override { Log("SetTextureName(%u, %s)", id, name); }
    void SetStereoTarget(int32_t eye) override { Log("SetStereoTarget(%d)", eye); }
    void SetActiveDisplay(int32_t display) override { Log("SetActiveDisplay(%d)", display); }
    void NewDynamicGeometryFrame(int32_t frame) override { Log("NewDynamicGeometryFrame(%d)", frame); GfxBackendDevice::NewDynamicGeometryFrame(frame); }
    void WaitForPendingJobs() override { Log("WaitForPendingJobs"); GfxBackendDevice::WaitForPendingJobs(); }
    void SyncGraphicsJobs() override { Log("SyncGraphicsJobs"); }
    // The matrix values are not logged; the base version receives them, so tests that need them
    // have to read them back from the device.
    void SetProjectionMatrix(const Matrix4x4f& m) override { Log("SetProjectionMatrix"); GfxBackendDevice::SetProjectionMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { Log("SetViewMatrix"); GfxBackendDevice::SetViewMatrix(m); }
    void SetWorldMatrix(const Matrix4x4f& m) override { Log("SetWorldMatrix"); GfxBackendDevice::SetWorldMatrix(m); }
    // Callers get no query object, so code under test has to cope with null here.
    GfxTimerQuery* CreateTimerQuery() override { Log("CreateTimerQuery"); return nullptr; }
    void BeginTimerQueries() override { Log("BeginTimerQueries"); }
    void EndTimerQueries() override { Log("EndTimerQueries"); }
    int32_t IsPresentDeferred() override { return 0; }
    // The inherited inside-frame flag is set here and cleared in EndFrame, so code that checks it
    // sees the same frame bounds as the log.
    void BeginFrame() override { Log("BeginFrame"); m_Builtins.insideFrame = 1; }
    void EndFrame() override { Log("EndFrame"); m_Builtins.insideFrame = 0; }
    bool IsValidState() override { return validState; }
    void PresentFrame() override { Log("PresentFrame"); }
    void FinishRendering() override { Log("FinishRendering"); }
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* rgba) override
    {
        Log("CaptureScreenshot(%d, %d, %d, %d)", x, y, w, h);
        // Zeroes four bytes per pixel so that the caller reads defined values: 64 by 64 clears
        // 16384 bytes. The size checks keep a negative width or height from turning into a huge
        // size_t.
        if (rgba != nullptr && w > 0 && h > 0)
            std::memset(rgba, 0, size_t(w) * size_t(h) * 4);
        return true;
    }
    bool ReadPixels(const RectInt& r, uint8_t* destination, int32_t bytes) override
    {
        Log("ReadPixels(%d, %d, %d, %d)", r.x, r.y, r.width, r.height);
        // Clears the number of bytes the caller gave, not a size worked out from the rectangle, so
        // it stays within the stated destination size.
        if (destination != nullptr && bytes > 0)
            std::memset(destination, 0, size_t(bytes));
        // Reports success even when nothing was written because the destination was null or empty.
        return true;
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t x, int32_t y, int32_t w, int32_t h) override { Log("GrabIntoRenderTexture(%d, %d, %d, %d)", x, y, w, h); }
    void BeforeDrawCall() override { Log("BeforeDrawCall"); }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        Log("CreateDynamicGeometryBuffer");
        // Hands the device's call log to the buffer by reference, which is why the destructor
        // destroys the buffer before the log goes.
        return KAVRI_NEW(RecordingDynamicGeometryBuffer, m_MemLabel)(calls);
    }
    // The cast relies on the device's buffer having been made by CreateDynamicGeometryBuffer
    // above. An override that creates another type would make it invalid.
    RecordingDynamicGeometryBuffer& GetRecordingGeometryBuffer() { return *static_cast<RecordingDynamicGeometryBuffer*>(GetDynamicGeometryBuffer()); }
    // The viewport a test sets without a log line.
    void SetViewportQuietly(const RectInt& r) { m_Viewport = r; }
    void SetRenderTargetsNative(const RenderTargetSetup& setup) override
    {
        Log("SetRenderTargetsNative(%d, %d, %d, %d)", setup.colorCount, setup.mipLevel, setup.cubemapFace, setup.depthSlice);
        // The set-up is copied, but its surface pointers are not followed, so the surfaces must
        // still exist when the active-surface queries use them.
        m_Setup = setup;
    }
    // The last set-up bound, with its flags and actions.
    const RenderTargetSetup& GetBoundSetup() const { return m_Setup; }

    // Operations with a base behaviour: logged, then the base runs.
    void SetActiveTier(int32_t tier) override { Log("SetActiveTier(%d)", tier); GfxBackendDevice::SetActiveTier(tier); }
    void SetMaxQueuedFrames(int32_t count) override { Log("SetMaxQueuedFrames(%d)", count); GfxBackendDevice::SetMaxQueuedFrames(count); }
    void RenderTargetBarrier() override { Log("RenderTargetBarrier"); }
    void SetStencilRefWhenDisabled(int32_t ref) override { Log("SetStencilRefWhenDisabled(%d)", ref); GfxBackendDevice::SetStencilRefWhenDisabled(ref); }
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); GfxBackendDevice::UpdateViewProjectionMatrix(); }
    void SetStereoTargetMask(int32_t mask) override { Log("SetStereoTargetMask(%d)", mask); GfxBackendDevice::SetStereoTargetMask(mask); }
    void SetShaderPropertiesShared(const PropertySheet* properties) override { Log("SetShaderPropertiesShared"); GfxBackendDevice::SetShaderPropertiesShared(properties); }
    // Returns a new, plain program object whatever bytes are passed; they are neither compiled nor
    // logged. DestroyGpuProgram hands it to the base to be destroyed.
    GpuProgram* CreateGpuProgram(int32_t type, const dynamic_array<uint8_t>&, GpuProgramCreationData&) override { Log("CreateGpuProgram(%d)", type); return KAVRI_NEW(GpuProgram, m_MemLabel)(); }
    void DestroyGpuProgram(GpuProgram* program) override { Log("DestroyGpuProgram"); GfxBackendDevice::DestroyGpuProgram(program); }
    void UpdateConstantBuffer(int32_t id, int32_t bindIndex, const void*, int32_t size) override { Log("UpdateConstantBuffer(%d, %d, %d)", id, bindIndex, size); }
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t streamCount, VertexDeclaration*, uint32_t, GfxPrimitiveType topology, GfxBuffer*, uint32_t offset) override
    {
        Log("DrawBuffersIndirect(%d, %d, %u)", streamCount, topology, offset);
    }
    void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount) override { Log("DrawProcedural(%d, %d, %d)", topology, vertexCount, instanceCount); }
    void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer*, uint32_t offset) override { Log("DrawProceduralIndirect(%d, %u)", topology, offset); }
    void DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer*, int32_t indexCount, int32_t instanceCount, int32_t firstIndex) override
    {
        Log("DrawProceduralIndexed(%d, %d, %d, %d)", topology, indexCount, instanceCount, firstIndex);
    }
    void DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer*, GfxBuffer*, uint32_t offset) override
    {
        Log("DrawProceduralIndexedIndirect(%d, %u)", topology, offset);
    }
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { Log("ResolveDepthIntoTexture"); }
    // A surface is identified in the log by its width, so tests that need to tell surfaces apart
    // should give them different widths. Null is logged as 0.
    void HintColorSurfaceReleased(RenderSurfaceBase* s, bool flag) override { Log("HintColorSurfaceReleased(%d, %d)", s ? s->width : 0, flag ? 1 : 0); }
    void HintDepthSurfaceReleased(RenderSurfaceBase* s, bool flag) override { Log("HintDepthSurfaceReleased(%d, %d)", s ? s->width : 0, flag ? 1 : 0); }
    // The clear value passed in is left out of the line; the flags are what a test can compare.
    void HintColorSurfaceAcquired(RenderSurfaceBase* s, const float*, uint32_t flags) override { Log("HintColorSurfaceAcquired(%d, %u)", s ? s->width : 0, flags); }
    void HintDepthSurfaceAcquired(RenderSurfaceBase* s, const float*, uint32_t flags) override { Log("HintDepthSurfaceAcquired(%d, %u)", s ? s->width : 0, flags); }
    void SetSurfaceDynamicallyScalable(RenderSurfaceBase*, bool scalable) override { Log("SetSurfaceDynamicallyScalable(%d)", scalable ? 1 : 0); }
    void AliasRenderSurfacePlatform(RenderSurfaceBase*, TextureID old) override { Log("AliasRenderSurfacePlatform(%u)", old); }
    void SetSurfaceResolveHint(RenderSurfaceBase*, int32_t flags) override { Log("SetSurfaceResolveHint(%d)", flags); }
    void ExpectSurfaceRestore(RenderSurfaceBase* s) override { Log("ExpectSurfaceRestore(%d)", s ? s->width : 0); }
    void GenerateMips(RenderSurfaceBase*) override { Log("GenerateMips"); }
    void CopyTextureFull(TextureID source, TextureID destination) override { Log("CopyTextureFull(%u, %u)", source, destination); }
    void CopyTextureSlice(TextureID source, int32_t se, int32_t sm, TextureID destination, int32_t de, int32_t dm) override
    {
        Log("CopyTextureSlice(%u, %d, %d, %u, %d, %d)", source, se, sm, destination, de, dm);
    }
    void CopyTextureRegion(TextureID source, int32_t se, int32_t sm, int32_t x, int32_t y, int32_t w, int32_t h, TextureID destination,
        int32_t de, int32_t dm, int32_t dx, int32_t dy) override
    {
        Log("CopyTextureRegion(%u, %d, %d, %d, %d, %d, %d, %u, %d, %d, %d, %d)", source, se, sm, x, y, w, h, destination, de, dm, dx, dy);
    }
    void UploadTexture2DArray(TextureID id, const uint8_t*, int32_t sliceSize, int32_t w, int32_t h, int32_t slices, int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTexture2DArray(%u, %d, %d, %d, %d, %d, %d, %u)", id, sliceSize, w, h, slices, format, mips, flags);
    }
    void UploadTextureCubeArray(TextureID id, const uint8_t*, int32_t sliceSize, int32_t w, int32_t h, int32_t cubes, int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTextureCubeArray(%u, %d, %d, %d, %d, %d, %d, %u)", id, sliceSize, w, h, cubes, format, mips, flags);
    }
    SparseTextureTileSize CreateSparseTexture(TextureID id, int32_t w, int32_t h, int32_t format, int32_t mips) override
    {
        Log("CreateSparseTexture(%u, %d, %d, %d, %d)", id, w, h, format, mips);
        // The same answer for each texture, whatever its size or format; a test sets
        // sparseTileSize beforehand to try another tile layout.
        return sparseTileSize;
    }
    void UploadSparseTextureTile(TextureID id, int32_t x, int32_t y, int32_t mip, const uint8_t* data, int32_t size, int32_t rowBytes) override
    {
        // The pointer is logged as a word and not as an address, because addresses change from run
        // to run and could not be compared with a table.
        Log("UploadSparseTextureTile(%u, %d, %d, %d, %s, %d, %d)", id, x, y, mip, data != nullptr ? "data" : "null", size, rowBytes);
        if (data != nullptr)
            lastSparseTile.assign(data, data + size);
    }
    void PresentFrameWithCount(int32_t count) override { Log("PresentFrameWithCount(%d)", count); GfxBackendDevice::PresentFrameWithCount(count); }
    void Flush() override { Log("Flush"); }
    void AcquireDeviceOnCurrentThread() override { Log("AcquireDeviceOnCurrentThread"); }
    void ReleaseDeviceFromCurrentThread() override { Log("ReleaseDeviceFromCurrentThread"); }
    void SetGlobalDepthBias(float bias, float slope) override { Log("SetGlobalDepthBias(%g, %g)", bias, slope); GfxBackendDevice::SetGlobalDepthBias(bias, slope); }
    void SetComputeBufferData(GfxBuffer*, const void*, uint32_t size, uint32_t offset) override { Log("SetComputeBufferData(%u, %u)", size, offset); }
    // The destination is not written, so the caller's memory keeps what it held before the call.
    void GetComputeBufferData(GfxBuffer*, void*, uint32_t size, uint32_t offset) override { Log("GetComputeBufferData(%u, %u)", size, offset); }
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t value) override { Log("SetComputeBufferCounterValue(%u)", value); }
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t offset) override { Log("CopyComputeBufferCount(%u)", offset); }
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override { Log("SetRandomWriteTargetTexture(%d, %u)", index, id); }
    void SetRandomWriteTargetBuffer(int32_t index, GfxBuffer*) override { Log("SetRandomWriteTargetBuffer(%d)", index); }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    void ComputeHint(int32_t hint) override { Log("ComputeHint(%d)", hint); }
    void DispatchComputeProgram(ComputeProgramHandle, uint32_t x, uint32_t y, uint32_t z) override { Log("DispatchComputeProgram(%u, %u, %u)", x, y, z); }
    void DiscardDepthBuffer(int32_t value) override { Log("DiscardDepthBuffer(%d)", value); }
    void SetStereoMode(int32_t mode) override { Log("SetStereoMode(%d)", mode); GfxBackendDevice::SetStereoMode(mode); }
    void SendVRDeviceEvent(int32_t eventId, int32_t data) override { Log("SendVRDeviceEvent(%d, %d)", eventId, data); GfxBackendDevice::SendVRDeviceEvent(eventId, data); }
    void ApplyDynamicResolutionSettings(const ScalableBufferManagerSettings& s) override
    {
        Log("ApplyDynamicResolutionSettings(%g, %g, %d)", s.widthScale, s.heightScale, s.vSyncCount);
    }
    void ResizeDynamicRenderSurface(RenderSurfaceBase*, float widthScale, float heightScale) override
    {
        Log("ResizeDynamicRenderSurface(%g, %g)", widthScale, heightScale);
    }
    void InsertCallbackWithData(GfxPluginEventWithDataCallback callback, int32_t eventId, void* data) override
    {
        Log("InsertCallbackWithData(%d)", eventId);
        GfxBackendDevice::InsertCallbackWithData(callback, eventId, data);
    }
    void SetBackendOwnerThread(ThreadId) override { Log("SetBackendOwnerThread"); }
    void CreateGPUFence(uint32_t fence, int32_t stage) override { Log("CreateGPUFence(%u, %d)", fence, stage); }
    void WaitOnGPUFence(uint32_t fence, int32_t stage) override { Log("WaitOnGPUFence(%u, %d)", fence, stage); }
    void ReleaseGPUFence(uint32_t fence) override { Log("ReleaseGPUFence(%u)", fence); }
    // What the fence query answers (not logged: fence pools poll it).
    bool HasGPUFencePassed(uint32_t) override { return gpuFencesPass; }
    // One answer for all fences, passed or not, without regard to which were created or released.
    // Setting it to false lets a test hold fences pending.
    bool gpuFencesPass = true;
    void SetComputeQueue(int32_t queue) override { Log("SetComputeQueue(%d)", queue); }
    // Plays a device that updates textures for plug-ins: the callback runs with the record.
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params) override
    {
        Log("IssuePluginCustomTextureUpdate(%u, %u)", params.words[1], params.words[2]);
        // Runs at once on the calling thread with event id 0. It gets the caller's own record and
        // not a copy, so changes made by the callback are visible to the caller, who must have
        // passed a modifiable object.
        if (callback != nullptr)
            callback(0, const_cast<GfxCustomTextureUpdateParams*>(&params));
    }
    void ActivateContextOnCurrentThread() override { Log("ActivateContextOnCurrentThread"); }
    void SetShadersThreadable(const void*, const void*, const void*) override { Log("SetShadersThreadable"); }

    // Display lists, for tests of what records and replays; a backend device records none, so
    // this is off (and silent) unless a test sets recordDisplayLists.
    bool BeginDisplayList() override
    {
        // Lists do not nest. A second begin during a recording returns false without a log line,
        // and the first recording goes on.
        if (!recordDisplayLists || m_RecordingDisplayList)
            return false;
        Log("BeginDisplayList");
        m_RecordingDisplayList = true;
        // Taken after the begin line is logged, so that line stays out of the list. With 5 lines
        // in the log, the begin line is at index 5 and the start is 6; two more calls then take
        // indices 6 and 7 and become the list.
        m_ListStart = calls.size();
        return true;
    }
    bool EndDisplayList(GfxDisplayList** out, const PropertySheet* properties) override
    {
        *out = nullptr;
        // Ending without a recording returns false, and the out pointer is already null by then.
        if (!m_RecordingDisplayList)
            return false;
        m_RecordingDisplayList = false;
        // Copied before the end line is logged, so the list holds just the calls in between. The
        // start is clamped because ClearLog may have shortened the log meanwhile: with a start of
        // 6 and 2 lines left, the range is empty instead of beginning past the end.
        std::vector<std::string> recorded(calls.begin() + std::ptrdiff_t(std::min(m_ListStart, calls.size())), calls.end());
        Log("EndDisplayList");
        // Kept for comparing addresses. The device does not own the sheet, so it may be gone by
        // the time a test looks at this pointer.
        lastDisplayListProperties = properties;
        // Checked after the recording has been closed and logged, so a dropped list still leaves
        // the device ready for the next BeginDisplayList.
        if (!keepDisplayLists)
            return false;
        *out = KAVRI_NEW(RecordingDisplayList, kMemGfxDevice)(*this, std::move(recorded));
        // The list now belongs to the caller, and has to be released while this device still
        // exists.
        return true;
    }
    // A play logs "PlayDisplayList" and then the recorded calls again.
    void PlayRecordedList(RecordingDisplayList& list, const PropertySheet* properties)
    {
        // Both counters rise even with the log switched off, so plays can be counted without
        // logging.
        ++list.plays;
        ++displayListPlays;
        lastDisplayListProperties = properties;
        Log("PlayDisplayList");
        // The stored lines are appended as they are. If another list is being recorded during this
        // play, they become part of that list too.
        if (logCalls)
            calls.insert(calls.end(), list.recorded.begin(), list.recorded.end());
    }

    bool requiresBlitTargetRebind = false;
    bool failSurfaceCreation = false;
    bool refuseSurfaces = false;
    // Filled by LogRequest, which does not look at logCalls, so requests are kept even while the
    // call log is off.
    std::vector<std::string> surfaceRequests;
    std::vector<std::string> surfaceNames;
    int32_t defaultColorFormat = 0;
    int32_t defaultHDRColorFormat = 2;
    int32_t maxAcceptedTextureSize = 0;
    bool shaderActive = false;
    bool mapBuffers = false;
    // Keyed by buffer address. An entry appears on the first successful mapping and goes when the
    // buffer is deleted, so a test must read the written bytes before that.
    std::map<GfxBuffer*, std::vector<uint8_t>> mappedMemory;
    // Every call is logged; a benchmark switches the log off to measure what calls the device.
    bool logCalls = true;
    // What IsValidState answers (false: a lost device).
    bool validState = true;
    // While false, BeginDisplayList declines without a log line, so code under test takes its path
    // for devices without lists.
    bool recordDisplayLists = false;
    // What EndDisplayList answers while lists are recorded: false keeps no list.
    bool keepDisplayLists = true;
    int32_t displayListPlays = 0;
    // Raised and lowered by the lists themselves, so a value of 0 after a test shows that each
    // list it made has been released.
    int32_t displayListsAlive = 0;
    // Set both when a recording ends and when a list is played, so it holds whichever came last,
    // and may be null.
    const PropertySheet* lastDisplayListProperties = nullptr;

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!logCalls)
            return;
        va_list args;
        va_start(args, format);
        AppendRecordedCall(calls, format, args);
        va_end(args);
    }
    // Works like Log but writes to surfaceRequests and ignores logCalls.
    void LogRequest(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AppendRecordedCall(surfaceRequests, format, args);
        va_end(args);
    }

    // Meaningful just while m_CapsSaved is true.
    GraphicsCaps m_SavedCaps;
    bool m_CapsSaved = false;
    // The two back-buffer records live inside the device because the inherited back-buffer handles
    // point at them.
    RenderSurfaceBase m_BackColor;
    RenderSurfaceBase m_BackDepth;
    RenderTargetSetup m_Setup;
    RectInt m_Viewport = {0, 0, 0, 0};
    RectInt m_Scissor = {0, 0, 0, 0};
    bool m_ScissorOn = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    // Index of the first line belonging to the list being recorded; it is set by BeginDisplayList
    // and has no use outside a recording.
    size_t m_ListStart = 0;
};

// Uses the same memory label for the base as EndDisplayList uses for the allocation. The lines are
// moved in, as the copy taken from the log is needed nowhere else.
RecordingDisplayList::RecordingDisplayList(RecordingGfxDevice& owner, std::vector<std::string> calls)
    : GfxDisplayList(kMemGfxDevice), device(owner), recorded(std::move(calls))
{
    ++device.displayListsAlive;
}

RecordingDisplayList::~RecordingDisplayList()
{
    // Touches the device, so a list released after its device was destroyed would write to freed
    // memory.
    --device.displayListsAlive;
}

void RecordingDisplayList::Play(const PropertySheet* properties)
{
    // The device does the work because the log and the play counters are there; the list passes
    // itself along for its lines and its own count.
    device.PlayRecordedList(*this, properties);
}

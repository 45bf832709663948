// The OpenGL device's programs and draws: setting GLSL programs with their values, the built-in
// matrices, constant buffers, and the direct, indirect and procedural draws.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/DrawRangeStatistics.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <algorithm>
#include <limits>
#include <cstring>

namespace
{
// Turns the device's program, matrix and draw requests into GL calls and leaves much of the work
// to the draw. Setting a program stores it with its parameters and applies its prepared values,
// while the matrix setters only mark bits in m_BuiltinMatricesToSend. Before a GL draw is issued,
// BeforeDrawCall binds the render target, applies the program, sends the marked matrices and
// flushes the constant buffers, in that order. Draws from vertex streams then record the use of
// their buffers, which keeps the pool from reusing them while the GPU may still read them.
constexpr const char* kTopologyMismatch = "The given primitive topology does not match with the topology expected by the geometry shader";
// Bits of the built-in matrices to send before the next draw, by slot.
constexpr uint32_t kWorldMatrixBits = (1u << kBuiltinMatrixSlotObjectToWorld) | (1u << kBuiltinMatrixSlotWorldToObject);
constexpr uint32_t kViewMatrixBits = (1u << kBuiltinMatrixSlotMatrixV) | (1u << kBuiltinMatrixSlotMatrixInvV);
constexpr uint32_t kAllMatrixBits = 0x3F;

GLuint GetGLBufferName(GfxBuffer* buffer)
{
    // The cast relies on the buffer having been made by this device. The result is 0, GL's name
    // for no buffer, when there is no buffer or no data buffer, and also while the data buffer has
    // no storage yet.
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    return data != nullptr ? data->buffer : 0;
}

// The program class of the OpenGL kinds. Creation calls it only when the backend device has an
// OpenGL renderer; of those only this device has a context level (test devices have none).
GpuProgram* CreateGLSLGpuProgram(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label)
{
    GfxDevice* backend = GetBackendGfxDevice();
    // Has to come before the cast: a device without a context level is not a GfxDeviceGLES.
    if (backend == nullptr || backend->GetDeviceLevel() == 0)
        return nullptr;
    return static_cast<GfxDeviceGLES*>(backend)->CreateGpuProgramFromText(code, data, label);
}

void RecordBufferUse(GfxBuffer* buffer)
{
    DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    if (data != nullptr)
        data->RecordUse();
}
}

void InstallGLSLProgramProvider()
{
    SetOpenGLGpuProgramProvider(&CreateGLSLGpuProgram);
}

GLSLProgramGLES* GfxDeviceGLES::CreateGLSLProgram(const char* source, GLSLProgramCreateInfo& info)
{
    if (info.device == nullptr)
        info.device = this;
    return KAVRI_NEW(GLSLProgramGLES, m_MemLabel)(m_Api, EngineString(source != nullptr ? source : ""), info);
}

GpuProgram* GfxDeviceGLES::CreateGpuProgramFromText(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label)
{
    // The code is GLSL text, not necessarily terminated.
    EngineString source(reinterpret_cast<const char*>(code.data()), code.size());
    GLSLProgramCreateInfo info;
    info.shaderName = data.shaderName != nullptr ? data.shaderName->c_str() : nullptr;
    info.usage = data.reflectedNames;
    info.device = this;
    // The program reflects into parameters of its own, since it reflects again for every instanced
    // variant it makes later; the creation data outlives only this call. The variant gets a copy,
    // so that the values prepared for the program are laid out as the program reads them.
    GLSLProgramGLES* program = KAVRI_NEW(GLSLProgramGLES, label)(m_Api, source, info);
    // The constructor fills in info, so the mask can be read only after it. An unsupported program
    // is still returned, but no parameters are put into the creation data for it.
    data.inputChannelMask = static_cast<int32_t>(info.channelMask);
    if (program->IsSupported())
        *CreateGpuProgramParameters(data) = program->GetParameters();
    return program;
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data)
{
    // The common path checks the kind against the renderer and the kinds the context lists; what
    // it turns down gets a program that draws nothing, as on the null device.
    if (GpuProgram* program = GfxDevice::CreateGpuProgram(programType, code, data))
        return program;
    // Both calls name their class, which keeps them from being dispatched back to this method.
    return NullGfxDevice::CreateGpuProgram(programType, code, data);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // m_CurrentParameters may point into the program itself, so both pointers are cleared before
    // the delete. Draws then skip the program step, and a program set later is seen as a change
    // even if it is allocated at the same address.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = nullptr;
        m_CurrentParameters = nullptr;
    }
    KAVRI_DELETE(program, m_MemLabel);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->GetImplementation() == kGpuProgramKindGLSL && program->IsSupported())
        static_cast<GLSLProgramGLES*>(program)->SetDebugName(name);
}

bool GfxDeviceGLES::IsShaderActive(ShaderStage stage) const
{
    return m_CurrentProgram != nullptr && int32_t(stage) >= 0 && int32_t(stage) < kGLSLStageCount && m_CurrentProgram->HasStage(stage);
}

void GfxDeviceGLES::ApplyPreparedValues(const uint8_t* prepared, size_t size)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr)
        return;
    GLSLUniformTarget target{m_Api, m_ConstantBuffers};
    target.device = this;
    target.stage = kShaderVertex;
    ApplyGPUProgramParameters(target, m_CurrentProgram->GetUniformCache(), m_ProgramStamp, *m_CurrentParameters, prepared, size, true);
    // Advanced after each application, so two in a row never share a stamp. If this one ran with
    // 7, the next draw hands 8 to ApplyGLSLProgram.
    ++m_ProgramStamp;
}

void GfxDeviceGLES::SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* parameters)
{
    GpuProgram* const* programs = static_cast<GpuProgram* const*>(programSetup);
    const GpuProgramParameters* const* records = static_cast<const GpuProgramParameters* const*>(parameterBuffers);
    const uint8_t* const* blocks = static_cast<const uint8_t* const*>(parameters);
    // The three arguments are arrays indexed by program stage: programs, parameter records and
    // prepared values. One GLSL program holds all its stages, so a single entry of each is read,
    // and null arrays are accepted.
    GpuProgram* program = programs != nullptr ? programs[kGLSLProgramStageEntry] : nullptr;
    GLSLProgramGLES* glsl = program != nullptr && program->GetImplementation() == kGpuProgramKindGLSL ? static_cast<GLSLProgramGLES*>(program) : nullptr;
    // Uniform values belong to a GL program, so a newly set one may lack the current matrices and
    // is sent all six. Setting the same program again keeps whatever bits are pending.
    if (glsl != m_CurrentProgram)
        m_BuiltinMatricesToSend = kAllMatrixBits;
    m_CurrentProgram = glsl;
    m_CurrentParameters = glsl != nullptr ? (records != nullptr && records[kGLSLProgramStageEntry] != nullptr ? records[kGLSLProgramStageEntry] : &glsl->GetParameters()) : nullptr;
    if (m_CurrentProgram == nullptr)
        return;
    // Must precede the values: applying them goes through m_ConstantBuffers, and clearing
    // afterwards could drop bindings made for this program.
    m_ConstantBuffers.ClearBindings();
    // The writer reserved the prepared size for these values and wrote no more than that.
    ApplyPreparedValues(blocks != nullptr ? blocks[kGLSLProgramStageEntry] : nullptr, size_t(std::max(m_CurrentParameters->GetPreparedSize(), 0)));
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const PropertySheet& properties)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr)
        return;
    // Only what the sheet holds: the program keeps every other value it has.
    m_ScratchParameters.clear();
    m_CurrentParameters->PrepareValuesFromSheet(&properties, m_ScratchParameters);
    ApplyPreparedValues(m_ScratchParameters.data(), m_ScratchParameters.size());
}

void GfxDeviceGLES::UpdateConstantBuffer(int32_t bufferID, int32_t size, const void* data, int32_t length)
{
    // A size of 0 or less is ignored; cast to unsigned, -1 would ask for 4294967295 bytes. With
    // null data or a negative length the entry is found or added with 0 bytes to write.
    if (size > 0)
        m_ConstantBuffers.FindOrAdd(bufferID, uint32_t(size), data, data != nullptr ? uint32_t(std::max(length, 0)) : 0);
}

void GfxDeviceGLES::RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Both arrays hold pairs of ID and size, so count pairs take 2 * count integers: pair 1 is
        // at indices 2 and 3. Pairs are handled in order, and a later one sees the bindings moved
        // by earlier ones.
        const int32_t oldID = oldBindings[2 * i];
        const int32_t oldSize = oldBindings[2 * i + 1];
        const int32_t newID = newBindings[2 * i];
        const int32_t newSize = newBindings[2 * i + 1];
        if (oldID == newID && oldSize == newSize)
            continue;
        // FindOrAdd can add an entry, so it runs before the old one is looked up. Both indices
        // then refer to the table as it is when MoveBinding uses them.
        const int32_t to = m_ConstantBuffers.FindOrAdd(newID, uint32_t(newSize), nullptr, 0);
        const int32_t from = m_ConstantBuffers.Find(oldID, uint32_t(oldSize));
        // A pair without an entry has no binding to pass on.
        if (from >= 0)
            m_ConstantBuffers.MoveBinding(from, to);
    }
    m_RemapWord = value;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    NullGfxDevice::SetWorldMatrix(matrix);
    // World to object is the inverse of this matrix, so both slots are outdated. The inverse
    // itself is computed at the next send, once for however many changes came before.
    m_BuiltinMatricesToSend |= kWorldMatrixBits;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    NullGfxDevice::SetViewMatrix(matrix);
    // Setting the view resets the world matrix.
    m_BuiltinMatricesToSend |= kWorldMatrixBits | kViewMatrixBits | (1u << kBuiltinMatrixSlotMatrixVP);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    NullGfxDevice::SetProjectionMatrix(matrix);
    m_BuiltinMatricesToSend |= (1u << kBuiltinMatrixSlotProjection) | (1u << kBuiltinMatrixSlotMatrixVP);
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    NullGfxDevice::UpdateViewProjectionMatrix();
    m_BuiltinMatricesToSend |= 1u << kBuiltinMatrixSlotMatrixVP;
}

void GfxDeviceGLES::SendBuiltinMatrices()
{
    // BeforeDrawCall has checked the program and its parameters and run ApplyGLSLProgram by now.
    // With no variant the bits stay set, so the matrices wait for a draw that has one.
    GLSLProgramVariant* variant = m_CurrentProgram->GetCurrentVariant();
    if (variant == nullptr || m_BuiltinMatricesToSend == 0)
        return;
    Matrix4x4f worldToObject;
    const Matrix4x4f* sources[GpuProgramParameters::kBuiltinMatrixSlots] = {};
    sources[kBuiltinMatrixSlotObjectToWorld] = &m_Builtins.worldMatrix;
    sources[kBuiltinMatrixSlotWorldToObject] = &worldToObject;
    sources[kBuiltinMatrixSlotMatrixV] = &m_Builtins.params.matrices[kShaderMatMatrixV];
    sources[kBuiltinMatrixSlotMatrixInvV] = &m_Builtins.params.matrices[kShaderMatMatrixInvV];
    sources[kBuiltinMatrixSlotProjection] = &m_Builtins.params.matrices[kShaderMatGlMatrixProjection];
    sources[kBuiltinMatrixSlotMatrixVP] = &m_Builtins.params.matrices[kShaderMatMatrixVP];
    // Inverted only when its slot is marked. Otherwise worldToObject is left unfilled, and the
    // loop does not read it because it skips the slot on the same bit.
    if ((m_BuiltinMatricesToSend & (1u << kBuiltinMatrixSlotWorldToObject)) != 0)
        Matrix4x4f::InvertAffine(m_Builtins.worldMatrix, worldToObject);
    for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlots; ++slot)
    {
        const GLint location = variant->builtinLocations[slot];
        const GpuProgramParameters::BuiltinMatrixParameter& entry = m_CurrentParameters->GetBuiltinMatrix(slot);
        // A location below 0 means the variant has no such uniform. A nonzero constantBufferSize
        // means the matrix belongs to a constant buffer, so it is not sent as a loose uniform
        // here.
        if ((m_BuiltinMatricesToSend & (1u << slot)) == 0 || location < 0 || entry.constantBufferSize != 0)
            continue;
        // The flag marks a matrix declared as an array of four vec4, which glUniformMatrix4fv
        // cannot set. Both calls pass the same 16 floats.
        if (entry.flag != 0)
            m_Api.gl.glUniform4fv(location, 4, sources[slot]->m_Data);
        else
            m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, sources[slot]->m_Data);
    }
    // Bits of skipped slots are cleared as well: the current variant has no loose uniform to fill
    // for them, and a change of program marks all slots again.
    m_BuiltinMatricesToSend = 0;
    m_ChangedMatrices = 0;
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // Render targets bind lazily: the draw's target set must be bound before it draws.
    BindPendingRenderTarget();
    GetWorldViewMatrix();
    if (m_CurrentProgram != nullptr && m_CurrentParameters != nullptr)
    {
        // glUniform calls act on the program in use, and the locations come from its current
        // variant, so the program is applied before the matrices are sent.
        ApplyGLSLProgram(m_Api, *m_CurrentProgram, m_ProgramStamp, m_RemapWord);
        SendBuiltinMatrices();
    }
    m_ConstantBuffers.FlushAndBind(m_Api);
    if (GetGraphicsCaps().HasShaderCaps(kShaderRequireRandomWrite))
    {
        BindRandomWriteTargets();
        IssuePendingBarriers();
    }
}

void GfxDeviceGLES::CheckTopology(int32_t topology)
{
    // Only a geometry stage fixes the input topology. A mismatch is just logged, and the draw goes
    // on.
    if (m_CurrentProgram != nullptr && m_CurrentProgram->HasStage(kGLSLStageGeometry) &&
        topology != m_CurrentProgram->GetGeometryInputTopology())
        LogOnce(EngineString(kTopologyMismatch), kLogModeError, 0);
}

void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, const GLVertexDeclaration& declaration, uint32_t channelMask, bool stereo,
    const VertexStreamSource* dynamicStream)
{
    const bool baseVertexDraws = GetGraphicsCaps().glCaps.hasBaseVertexDraw;
    const bool statistics = m_CurrentStats.capturing != 0;
    uint32_t previousBaseVertex = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // A count of 0 marks a range without instancing, which is still drawn once. Stereo doubles
        // the result: 0 becomes 2 and 3 becomes 6.
        int32_t instances = range.instanceCount == 0 ? 1 : int32_t(range.instanceCount);
        if (stereo)
            instances *= 2;
        int32_t baseVertex = int32_t(range.baseVertex);
        if (!baseVertexDraws)
        {
            // Without base-vertex draws the offset goes into the attribute bindings, which are
            // redone only when it changes. For base vertices 0, 0 and 100 that is at ranges 0 and
            // 2. Range 0 has to bind in any case, since the caller has not and the initial 0 would
            // look unchanged.
            if (r == 0 || range.baseVertex != previousBaseVertex)
                BindVertexInput(m_Api, channelMask, declaration, streams, baseVertex, streamCount, dynamicStream);
            previousBaseVertex = range.baseVertex;
            baseVertex = 0;
        }
        CheckTopology(range.topology);
        if (indexBuffer != nullptr)
        {
            // GL keeps this binding in the vertex array object, so it is set after any rebinding
            // of the vertex input.
            m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
            m_Api.DrawElements(range.topology, range.firstIndexByte, GLsizei(range.indexCount), instances, baseVertex, indexSize);
        }
        else
            m_Api.DrawArrays(range.topology, GLint(range.firstVertex), GLsizei(range.vertexCount), instances);
        if (statistics)
            CountDrawRange(m_CurrentStats, range, indexBuffer != nullptr, instances, r == 0);
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    DrawBuffersStereo(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask, false);
}

void GfxDeviceGLES::DrawBuffersStereo(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask, bool stereo)
{
    if (declaration == nullptr)
        return;
    const GLVertexDeclaration& glDeclaration = *reinterpret_cast<const GLVertexDeclaration*>(declaration);
    // Channels of the stream past the given ones read the default vertex data, enough of it for
    // the furthest vertex any range reaches (base vertex included).
    bool readsDynamicStream = false;
    // Given streams are numbered from 0, so stream number streamCount is the first one not
    // supplied. With two streams, a channel that names stream 2 reads the defaults.
    for (int32_t channel = 0; channel < kShaderChannelCount; ++channel)
        readsDynamicStream |= (channelMask & (1u << channel)) != 0 && glDeclaration.channels[channel].dimension != 0 &&
            glDeclaration.channels[channel].stream == streamCount;
    // 64 bits, because the sum of three 32-bit values can wrap. A range with base vertex 100,
    // first vertex 20 and 30 vertices needs 150.
    uint64_t dynamicVertexCount = 0;
    for (int32_t r = 0; r < rangeCount && readsDynamicStream && int32_t(channelMask) > 0; ++r)
        dynamicVertexCount =
            std::max(dynamicVertexCount, uint64_t(ranges[r].baseVertex) + ranges[r].firstVertex + ranges[r].vertexCount);
    VertexStreamSource dynamicStream = {};
    if (dynamicVertexCount != 0)
    {
        // Counts past what a buffer can hold are refused by the default-buffer query itself.
        const GfxDefaultVertexBuffer defaults = GetDefaultVertexBuffer(0, int32_t(std::min<uint64_t>(dynamicVertexCount, uint64_t(std::numeric_limits<int32_t>::max()))));
        dynamicStream = VertexStreamSource{defaults.buffer, uint32_t(defaults.stride)};
    }
    const VertexStreamSource* dynamic = dynamicStream.buffer != nullptr ? &dynamicStream : nullptr;
    // One binding at offset 0 serves all ranges here, as the base vertex goes to the draw call.
    // Otherwise DrawRanges does the binding.
    if (GetGraphicsCaps().glCaps.hasBaseVertexDraw)
        BindVertexInput(m_Api, channelMask, glDeclaration, streams, 0, streamCount, dynamic);
    BeforeDrawCall();
    DrawRanges(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, glDeclaration, channelMask, stereo, dynamic);
    // Marks the buffers as used in the current frame: if the caller releases one right after this,
    // it waits in the pending list until the GPU has passed the draw.
    RecordBufferUse(indexBuffer);
    for (int32_t s = 0; s < streamCount; ++s)
        RecordBufferUse(streams[s].buffer);
    m_ConstantBuffers.RecordUse();
    DeviceDrawHook();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
    VertexDeclaration* declaration, uint32_t, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (arguments == nullptr)
        return;
    // Set before BeforeDrawCall, which issues the pending barriers: shader writes to the arguments
    // have to be visible when GL reads them.
    m_NeededBarriers = kGLBarriersBeforeIndirectDraw;
    if (declaration == nullptr)
        return;
    const GLVertexDeclaration& glDeclaration = *reinterpret_cast<const GLVertexDeclaration*>(declaration);
    if (GetGraphicsCaps().glCaps.hasBaseVertexDraw)
        BindVertexInput(m_Api, ~0u, glDeclaration, streams, 0, streamCount, nullptr);
    BeforeDrawCall();
    CheckTopology(int32_t(topology));
    if (indexBuffer != nullptr)
    {
        m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
        m_Api.DrawElementsIndirect(int32_t(topology), GetGLBufferName(arguments), byteOffset);
    }
    else
        m_Api.DrawArraysIndirect(int32_t(topology), GetGLBufferName(arguments), byteOffset);
    RecordBufferUse(indexBuffer);
    for (int32_t s = 0; s < streamCount; ++s)
        RecordBufferUse(streams[s].buffer);
    m_ConstantBuffers.RecordUse();
    DeviceDrawHook();
}

void GfxDeviceGLES::DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    // No vertex input is bound for this draw, so the vertex shader has to work out its vertices
    // itself, for example from the vertex and instance IDs.
    BeforeDrawCall();
    m_Api.DrawArrays(int32_t(topology), 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t firstIndex)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    const int32_t indexSize = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
    // GL takes the start as a byte offset: index 6 of 16-bit indices is byte 12. The operands are
    // widened before the multiplication, so on 64-bit platforms the product cannot overflow 32
    // bits.
    m_Api.DrawElements(int32_t(topology), uintptr_t(firstIndex) * uintptr_t(indexSize), indexCount, instanceCount, 0, indexSize);
}

void GfxDeviceGLES::DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (arguments == nullptr)
        return;
    m_NeededBarriers = kGLBarriersBeforeIndirectDraw;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(int32_t(topology), GetGLBufferName(arguments), byteOffset);
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (indexBuffer == nullptr || arguments == nullptr)
        return;
    m_NeededBarriers = kGLBarriersBeforeIndirectDraw;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(GetGLBufferName(indexBuffer));
    m_Api.DrawElementsIndirect(int32_t(topology), GetGLBufferName(arguments), byteOffset);
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    // Advanced blend equations without coherence read the target only after a barrier.
    const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    // Coherent drivers order overlapping blends themselves and need no barrier; without the
    // advanced equations there is nothing to order.
    if (gl.hasBlendAdvanced && !gl.hasBlendAdvancedCoherent && m_Api.gl.glBlendBarrier != nullptr)
        m_Api.gl.glBlendBarrier();
}

int32_t GfxDeviceGLES::GetDefaultColorFormat() const { return GetGraphicsCaps().glCaps.defaultColorFormatCode; }

int32_t GfxDeviceGLES::GetDefaultHDRColorFormat() const
{
    return GetGraphicsCaps().IsFormatSupported(GfxFormat(48), 0, 0) ? 2 : GetDefaultColorFormat();
}

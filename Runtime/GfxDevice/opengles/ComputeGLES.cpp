// The OpenGL device's compute programs, random-write targets and GPU write ordering: every
// resource a shader may write carries the barrier serial of its last write, and a barrier kind is
// issued only when a later use of that kind needs it.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
// Barrier kinds in index order: vertex attributes, element arrays, uniforms, texture fetches,
// image access, commands, pixel buffers, texture updates, buffer updates, framebuffers,
// transform feedback, atomic counters, shader storage.
constexpr GLbitfield kBarrierBits[13] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
constexpr int kBarrierBufferUpdate = 8;
constexpr int kBarrierShaderStorage = 12;
constexpr uint32_t kBarriersNeededByDefault = 0x3C2F;
constexpr uint32_t kBarriersBeforeDispatch = 0x382C;

struct ComputeProgramGLES
{
    GLuint program;
};
}

void GfxDeviceGLES::IssuePendingBarriers()
{
    if (m_PendingBarriers == 0)
        return;
    const uint32_t issue = m_PendingBarriers & m_NeededBarriers;
    if (issue != 0 && m_Api.gl.glMemoryBarrier != nullptr)
        m_Api.gl.glMemoryBarrier(issue);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
        if ((issue & kBarrierBits[kind]) != 0)
        {
            m_LastBarrierSerials[kind] = m_BarrierSerial;
            m_PendingBarriers &= ~kBarrierBits[kind];
        }
    ++m_BarrierSerial;
    m_NeededBarriers = kBarriersNeededByDefault;
}

void GfxDeviceGLES::BarrierBeforeUse(uint64_t serial, int32_t kind)
{
    if (kind < 0 || kind >= kBarrierKindCount || serial <= m_LastBarrierSerials[kind])
        return;
    if (m_Api.gl.glMemoryBarrier != nullptr)
        m_Api.gl.glMemoryBarrier(kBarrierBits[kind]);
    m_LastBarrierSerials[kind] = m_BarrierSerial++;
    m_PendingBarriers &= ~kBarrierBits[kind];
}

void GfxDeviceGLES::NeedBarrierIfWritten(uint64_t serial, int32_t kind)
{
    if (kind >= 0 && kind < kBarrierKindCount && serial > m_LastBarrierSerials[kind])
        m_PendingBarriers |= kBarrierBits[kind];
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID textureID)
{
    if (index < 0 || index >= kRandomWriteSlotCount)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWrite[index] = RandomWriteSlot{textureID, nullptr};
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    if (index < 0 || index >= kRandomWriteSlotCount)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_HighestRandomWrite = std::max(m_HighestRandomWrite, index);
    m_RandomWrite[index] = RandomWriteSlot{0, buffer};
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWrite; ++slot)
        m_RandomWrite[slot] = RandomWriteSlot{0, nullptr};
    m_HighestRandomWrite = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    const size_t storageRows = m_CurrentParameters != nullptr ? m_CurrentParameters->GetBuffers().size() : 0;
    for (int32_t slot = 0; slot <= m_HighestRandomWrite; ++slot)
    {
        if (m_RandomWrite[slot].texture != 0)
            BindImageTexture(m_RandomWrite[slot].texture, slot);
        else if (m_RandomWrite[slot].buffer != nullptr && size_t(slot) < storageRows)
            BindStorageBuffer(m_RandomWrite[slot].buffer, slot, true, true);
    }
}

void GfxDeviceGLES::BindStorageBuffer(GfxBuffer* buffer, int32_t binding, bool recordUse, bool writable)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* data = object != nullptr ? object->GetDataBuffer() : nullptr;
    if (data == nullptr || binding < 0 || binding == 0x7FFFFFFF)
        return;
    m_Api.BindBufferBase(kGLBufferShaderStorage, binding, data->buffer);
    if (recordUse)
        data->RecordUse();
    if (object->writeSerial > m_LastBarrierSerials[kBarrierShaderStorage])
        m_PendingBarriers |= kBarrierBits[kBarrierShaderStorage];
    if (writable)
    {
        object->writeSerial = m_BarrierSerial + 1;
        data->RecordUse();
    }
}

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, int32_t size)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute) || code == nullptr || size <= 0)
        return ComputeProgramHandle();
    const EngineString source(reinterpret_cast<const char*>(code), size_t(size));
    GLuint shader = CompileShader(m_Api, kGLShaderCompute, source.c_str());
    if (!CheckShaderCompiled(m_Api, &shader, 0))
        return ComputeProgramHandle();
    GLuint program = m_Api.gl.glCreateProgram();
    m_Api.gl.glAttachShader(program, shader);
    LinkProgram(m_Api, program);
    DeleteShader(m_Api, &shader);
    if (!CheckProgramLinked(m_Api, &program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return ComputeProgramHandle();
    }
    ComputeProgramHandle handle;
    handle.object = KAVRI_NEW(ComputeProgramGLES, kMemGfxDevice)(ComputeProgramGLES{program});
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* holder = static_cast<ComputeProgramGLES*>(handle.object);
    if (holder == nullptr)
        return;
    DeleteProgram(m_Api, &holder->program);
    KAVRI_DELETE(holder, kMemGfxDevice);
    handle = ComputeProgramHandle();
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    if (holder == nullptr)
        return;
    m_Api.UseProgram(holder->program, false);
    m_NeededBarriers = kBarriersBeforeDispatch;
    IssuePendingBarriers();
    m_Api.DispatchCompute(x, y, z);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    const DataBufferGLES* data = arguments != nullptr ? static_cast<BufferGLES*>(arguments)->GetDataBuffer() : nullptr;
    if (holder == nullptr || data == nullptr)
        return;
    m_Api.UseProgram(holder->program, false);
    m_NeededBarriers = kBarriersBeforeDispatch;
    IssuePendingBarriers();
    m_Api.DispatchComputeIndirect(data->buffer, byteOffset);
}

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
    dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>&, bool)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    if (holder == nullptr)
        return;
    // Reflection needs the program current; it binds every block to its own index.
    m_Api.UseProgram(holder->program, false);
    GpuProgramParameters parameters;
    ReflectGLSLProgram(m_Api, holder->program, parameters, nullptr, nullptr, 0);
    kernel.cbs.clear();
    for (const GpuProgramParameters::ConstantBuffer& block : parameters.GetConstantBuffers())
    {
        FastPropertyName name;
        name.index = block.nameId;
        bool known = false;
        for (const ComputeShaderCB& buffer : constantBuffers)
            known = known || buffer.name == name;
        if (!known)
        {
            ComputeShaderCB& buffer = constantBuffers.emplace_back();
            buffer.name = name;
            buffer.byteSize = block.size;
            for (const GpuProgramParameters::ValueParameter& value : block.values)
            {
                ComputeShaderParam& param = buffer.params.emplace_back();
                param.name.index = value.nameId;
                param.type = value.type;
                param.offset = value.index;
                param.arraySize = value.arraySize;
                param.rowCount = value.rows;
                param.colCount = value.columns;
            }
        }
        ComputeShaderResource& resource = kernel.cbs.emplace_back();
        resource.name = name;
        resource.bindPoint = block.bindIndex;
    }
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const dynamic_array<uint8_t> zeros(size_t(sizes[i] > 0 ? sizes[i] : 0), uint8_t(0), kMemTempAlloc);
        outIDs[i] = int32_t(m_Api.CreateBuffer(kGLBufferUniform, GLsizeiptr(zeros.size()), zeros.data(), GL_DYNAMIC_DRAW));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, const int32_t* ids)
{
    for (int32_t i = 0; i < count; ++i)
    {
        GLuint buffer = GLuint(ids[i]);
        m_Api.DeleteBuffer(buffer);
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
    const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    for (int32_t i = 0; i < count && i < kMaxComputeBindings; ++i)
    {
        if (bindPoints[i] == -1 || handles[i] == 0)
            continue;
        const bool inside = offsets[i] >= 0 && sizes[i] > 0 && int64_t(offsets[i]) + sizes[i] <= int64_t(dataSize);
        if ((dirtyMask & (1u << i)) != 0 && data != nullptr && inside)
            m_Api.BufferSubData(GLuint(handles[i]), kGLBufferUniform, 0, sizes[i], data + offsets[i]);
        m_Api.BindBufferBase(kGLBufferUniform, bindPoints[i], GLuint(handles[i]));
    }
}

void GfxDeviceGLES::UpdateComputeResources(int32_t, const TextureID*, const int32_t*, const int32_t*, int32_t, const uint32_t*,
    int32_t inputCount, GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints, const ComputeBufferCounter*,
    int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID*, const int32_t*, const int32_t* outputBindPoints,
    const ComputeBufferCounter*)
{
    for (int32_t i = 0; i < inputCount; ++i)
        BindStorageBuffer(inputBuffers[i], inputBindPoints[i], true, false);
    for (int32_t i = 0; i < outputCount; ++i)
    {
        // Bit 31: a texture holds the slot.
        if ((uint32_t(outputBindPoints[i]) & 0x80000000u) == 0)
            BindStorageBuffer(outputBuffers[i], outputBindPoints[i], true, true);
    }
}

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* storage = object != nullptr ? object->GetDataBuffer() : nullptr;
    if (storage == nullptr || data == nullptr)
        return;
    BarrierBeforeUse(object->writeSerial, kBarrierBufferUpdate);
    if (size == 0)
        size = object->GetBufferSize();
    if (offset > storage->size || size > storage->size - offset)
        return;
    storage->Update(offset, size, data);
    object->writeSerial = m_BarrierSerial;
    if (object->writeSerial > m_LastBarrierSerials[kBarrierBufferUpdate])
        m_PendingBarriers |= kBarrierBits[kBarrierBufferUpdate];
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    const DataBufferGLES* storage = object != nullptr ? object->GetDataBuffer() : nullptr;
    if (storage == nullptr || destination == nullptr || offset > storage->size || size > storage->size - offset)
        return;
    BarrierBeforeUse(object->writeSerial, kBarrierBufferUpdate);
    const void* mapped = m_Api.MapBufferRange(storage->buffer, kGLBufferShaderStorage, offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    m_Api.UnmapBuffer(storage->buffer, kGLBufferShaderStorage);
}

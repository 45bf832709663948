// The OpenGL device's compute programs, random-write targets and GPU write ordering: every
// resource a shader may write carries the barrier serial of its last write, and a barrier kind is
// issued only when a later use of that kind needs it.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Barrier kinds in index order: vertex attributes, element arrays, uniforms, texture fetches,
// image access, commands, pixel buffers, texture updates, buffer updates, framebuffers,
// transform feedback, atomic counters, shader storage.
constexpr GLbitfield kBarrierBits[13] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
// These indices are positions in kBarrierBits, not bits: index 5 selects 0x40 and index 12 selects
// 0x2000. Reordering the table means changing them as well.
constexpr int kBarrierCommand = 5;
constexpr int kBarrierBufferUpdate = 8;
constexpr int kBarrierAtomicCounter = 11;
constexpr int kBarrierShaderStorage = 12;
// Checked against the table, this covers vertex attributes, element arrays, uniforms, texture
// fetches, image access, framebuffers, transform feedback, atomic counters and shader storage.
// Pixel-buffer, texture-update and buffer-update bits are outside it, so they stay pending through
// an ordinary draw.
constexpr uint32_t kBarriersNeededByDefault = 0x3C2F;
// The narrower set for compute: uniforms, texture fetches, image access, transform feedback,
// atomic counters and shader storage. Vertex, element and framebuffer bits are left pending for a
// later draw, since a dispatch reads none of these.
constexpr uint32_t kBarriersBeforeDispatch = 0x382C;

// Storage bindings: this value (and -1) binds nothing; bit 31 addresses the buffer as a texture at
// the unit of the low 16 bits, bit 30 as an image at the binding without the two bits.
constexpr int32_t kNoStorageBinding = 0x7FFFFFFF;
// For example 0x80000003 puts the buffer on texture unit 3 and 0x40000002 puts it on image binding
// 2, while a plain 4 is shader storage binding 4.
constexpr uint32_t kBindingAsTexture = 0x80000000u;
constexpr uint32_t kBindingAsImage = 0x40000000u;
// Buffers seen as textures read 32-bit floats.
constexpr int32_t kBufferTextureFormat = int32_t(GfxFormat::kR32_SFloat);
// The description's target bit of buffers that hold indirect arguments.
constexpr uint32_t kIndirectArgumentsTarget = 0x40;
// Room for 256 counters of four bytes, shared by the buffers whose counters are currently bound to
// shaders.
constexpr uint32_t kAtomicCounterBufferSize = 1024;

// The object behind ComputeProgramHandle::object. CreateComputeProgram allocates it and
// DestroyComputeProgram frees it together with the GL program, so copies of a handle share one
// holder and must not be used after that.
struct ComputeProgramGLES
{
    GLuint program;
};

// What the resolve step writes into a loose uniform after its name id.
enum LooseUniformWord
{
    // Positions in ComputeLooseUniform::words. ResolveComputeProgramResources writes them and
    // SetComputeUniform reads them back, so both sides depend on this order.
    kLooseLocation = 0,
    kLooseArraySize,
    kLooseBaseType,
    kLooseRows,
    kLooseColumns
};

bool IsPlainStorageBinding(int32_t binding)
{
    return (uint32_t(binding) & (kBindingAsTexture | kBindingAsImage)) == 0;
}

// The texture table's and the random-write table's entry of a name, null when neither has one.
ComputeShaderResource* FindResource(dynamic_array<ComputeShaderResource>& entries, int32_t nameId)
{
    // The result points into the array, so it holds until the array grows or loses an entry. With
    // duplicate names the first entry wins.
    for (ComputeShaderResource& entry : entries)
        if (entry.name.index == nameId)
            return &entry;
    return nullptr;
}

bool IsUnnamed(int32_t nameId)
{
    // Goes through the name table because an id alone does not show whether its text is empty; a
    // null text counts as unnamed too.
    FastPropertyName name;
    name.index = nameId;
    const char* text = name.GetName();
    return text == nullptr || text[0] == 0;
}

ComputeShaderResource MakeResource(int32_t nameId, int32_t bindPoint)
{
    ComputeShaderResource entry;
    entry.name.index = nameId;
    entry.bindPoint = bindPoint;
    return entry;
}
}

// Runs once ahead of a draw or dispatch, after its resources are bound. Binding collects pending
// bits, the caller may narrow the needed set, and a single glMemoryBarrier then covers every bit
// in both. With 0x2200 pending and the default set, 0x2000 is issued and 0x200 remains pending for
// a later use.
void GfxDeviceGLES::IssuePendingBarriers()
{
    const uint32_t issue = m_PendingBarriers & m_NeededBarriers;
    if (issue != 0 && m_Api.gl.glMemoryBarrier != nullptr)
        m_Api.gl.glMemoryBarrier(issue);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
        if ((issue & kBarrierBits[kind]) != 0)
        {
            // Records that writes stamped up to the current serial are now visible to this kind of
            // use. This must happen before the serial moves on, or the writes of the coming draw
            // would be taken as already covered.
            m_LastBarrierSerials[kind] = m_BarrierSerial;
            m_PendingBarriers &= ~kBarrierBits[kind];
        }
    // The serial moves on with every draw and dispatch, pending bits or not: what this one writes
    // is stamped with the next serial, and a barrier issued later must count as after it.
    ++m_BarrierSerial;
    // A narrowed set lasts for one call; without this reset the next draw would inherit the
    // dispatch's set and miss its vertex, element and framebuffer barriers.
    m_NeededBarriers = kBarriersNeededByDefault;
}

// The immediate form, for copies, updates and mappings that run now and cannot wait for the next
// draw. With a last barrier of 4, a current serial of 6 and a write stamped 5, it issues the
// barrier, records 6 and moves the serial to 7. A second call with 5 then returns early, since 5
// is not above 6.
void GfxDeviceGLES::BarrierBeforeUse(uint64_t serial, int32_t kind)
{
    if (kind < 0 || kind >= kBarrierKindCount || serial <= m_LastBarrierSerials[kind])
        return;
    if (m_Api.gl.glMemoryBarrier != nullptr)
        m_Api.gl.glMemoryBarrier(kBarrierBits[kind]);
    m_LastBarrierSerials[kind] = m_BarrierSerial++;
    // The barrier just issued also serves any use that had asked for the same kind, so its pending
    // bit is dropped and the next draw does not repeat it.
    m_PendingBarriers &= ~kBarrierBits[kind];
}

// The deferred form: it marks the bit and leaves the GL call to IssuePendingBarriers, so that many
// bindings share one barrier. A resource whose last write is already covered for this kind adds
// nothing.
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
    // The highest slot in use bounds the loops in BindRandomWriteTargets and
    // ClearRandomWriteTargets. Setting texture 0 raises it as well, which is harmless because an
    // empty slot is skipped when binding.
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
    // The whole slot is replaced, so it holds a texture or a buffer but not both, and the earlier
    // occupant needs no separate clearing.
    m_RandomWrite[index] = RandomWriteSlot{0, buffer};
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWrite; ++slot)
        m_RandomWrite[slot] = RandomWriteSlot{0, nullptr};
    // With -1 the loops over the slots do not run at all, so clearing twice or binding with no
    // targets costs nothing.
    m_HighestRandomWrite = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    // Without current program parameters the row count is 0, so buffers are skipped while textures
    // are still bound.
    const size_t storageRows = m_CurrentParameters != nullptr ? m_CurrentParameters->GetBuffers().size() : 0;
    for (int32_t slot = 0; slot <= m_HighestRandomWrite; ++slot)
    {
        if (m_RandomWrite[slot].texture != 0)
            BindImageTexture(m_RandomWrite[slot].texture, slot);
        else if (m_RandomWrite[slot].buffer != nullptr && size_t(slot) < storageRows)
        {
            // The program's storage row at this binding names the counter, when it has one.
            int32_t counterBinding = -1, counterOffset = -1;
            for (const GpuProgramParameters::BufferParameter& row : m_CurrentParameters->GetBuffers())
                if (row.index == slot)
                {
                    counterBinding = row.deviceWords[0];
                    counterOffset = row.deviceWords[1];
                    break;
                }
            BindStorageBuffer(m_RandomWrite[slot].buffer, slot, counterBinding, counterOffset, true, true);
        }
    }
}

// Binds a buffer as shader storage, texture or image according to the binding's top bits, then
// updates the write ordering. recordUse marks the data buffer as used by the GPU. writable also
// stamps the buffer as written, which makes later uses wait. The counter is bound only when both
// its binding and its offset are non-negative.
void GfxDeviceGLES::BindStorageBuffer(GfxBuffer* buffer, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool recordUse,
    bool writable)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* data = object != nullptr ? object->GetDataBuffer() : nullptr;
    // Both sentinels have bit 30 set, so they have to be turned away before the plain test below,
    // which would otherwise treat them as image bindings.
    if (data == nullptr || binding == kNoStorageBinding || binding == -1)
        return;
    if (!IsPlainStorageBinding(binding))
    {
        if (!GetGraphicsCaps().glCaps.hasTextureBuffer)
            return;
        BindBufferTexture(*object, binding);
    }
    else
        m_Api.BindBufferBase(kGLBufferShaderStorage, binding, data->buffer);
    if (recordUse)
        data->RecordUse();
    // Compares the stamp of the previous write, so it has to come before the new stamp below;
    // after it, every writable binding would appear to need a barrier.
    if (object->writeSerial > m_LastBarrierSerials[kBarrierShaderStorage])
        m_PendingBarriers |= kBarrierBits[kBarrierShaderStorage];
    if ((object->GetDesc().target & kIndirectArgumentsTarget) != 0 && object->writeSerial > m_LastBarrierSerials[kBarrierCommand])
        m_PendingBarriers |= kBarrierBits[kBarrierCommand];
    if (writable)
    {
        // The coming draw or dispatch moves the serial on by one, so its writes belong to the next
        // value. Bound at serial 7, the buffer is stamped 8. The call's own barriers are recorded
        // as 7, so a later read finds 8 above 7 and asks for one.
        object->writeSerial = m_BarrierSerial + 1;
        data->RecordUse();
    }
    if (counterBinding >= 0 && counterOffset >= 0)
        BindCounter(*object, counterBinding, counterOffset);
}

// Shows a buffer to shaders through a buffer texture made on first use and kept with the buffer.
// The texture id lasts from call to call, while the GL texture is made again if its name is gone,
// and the storage is attached again whenever the data buffer's GL name has changed.
void GfxDeviceGLES::BindBufferTexture(BufferGLES& buffer, int32_t binding)
{
    DataBufferGLES* data = buffer.GetDataBuffer();
    if (buffer.bufferTexture == 0)
        buffer.bufferTexture = AllocateTextureID();
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(buffer.bufferTexture);
    if (record->name == 0 || record->name == kDeletedGLName)
    {
        record->name = GenTextureGLES(m_Api);
        record->target = GL_TEXTURE_BUFFER;
        record->format = kBufferTextureFormat;
        record->glInternalFormat = m_Api.GetTranslation().formats[kBufferTextureFormat].internalFormat;
        // A new GL texture has no storage attached. Zeroing the remembered source makes the
        // comparison below fail, so the attach takes place even if the data buffer is the same as
        // before.
        buffer.bufferTextureSource = 0;
    }
    // The buffer's storage may have been replaced since it was attached.
    if (buffer.bufferTextureSource != data->buffer)
    {
        // The buffer needs GL storage of its full size before a texture can refer to it.
        data->EnsureSize(data->size);
        AttachTextureBufferGLES(m_Api, record->name, kBufferTextureFormat, data->buffer);
        buffer.bufferTextureSource = data->buffer;
    }
    const bool asTexture = (uint32_t(binding) & kBindingAsTexture) != 0;
    if (asTexture)
    {
        NeedBarrierIfWritten(buffer.writeSerial, kBarrierKindTextureFetch);
        m_Api.BindTexture(int32_t(uint32_t(binding) & 0xFFFFu), record->name, GL_TEXTURE_BUFFER);
        // A sampled buffer is only read, so this path asks for a texture-fetch barrier and leaves
        // the write stamps as they are.
        return;
    }
    // The image binding keeps the texture's write serial; the buffer's is the one that counts.
    record->writeSerial = std::max(record->writeSerial, buffer.writeSerial);
    BindImageTexture(buffer.bufferTexture, int32_t(uint32_t(binding) & ~(kBindingAsTexture | kBindingAsImage)));
    // BindImageTexture works on the texture's record, so a newer stamp there is carried back to
    // the buffer. Otherwise later storage, copy or map uses of the buffer would not see the image
    // write.
    buffer.writeSerial = std::max(buffer.writeSerial, record->writeSerial);
}

// Moves a buffer's counter into the shared atomic counter buffer at the slot its shader expects,
// then binds that buffer. A slot's owner and the owner's counterSlot must always name each other.
// While a buffer holds a slot, the live value is there and its own counter buffer may lag behind.
void GfxDeviceGLES::BindCounter(BufferGLES& buffer, int32_t counterBinding, int32_t counterOffset)
{
    DataBufferGLES* own = buffer.GetCounterBuffer();
    // Counters are four bytes wide, so offset 8 is slot 2. Offsets beyond the slot table are
    // ignored, as are buffers without a counter.
    const int32_t slot = counterOffset / 4;
    if (own == nullptr || slot >= kCounterSlotCount)
        return;
    // Checked before the owner table is read, because the release empties it. Buffers that held a
    // slot then reload from their own counter buffers below.
    if (m_AtomicCounters != nullptr && m_AtomicCounters->manager->IsStale(*m_AtomicCounters))
    {
        // The counters there died with the context.
        ReleaseCounterSlots();
    }
    if (m_AtomicCounters == nullptr)
    {
        m_AtomicCounters = AcquireDataBuffer(GetBufferManagerGLES(), kAtomicCounterBufferSize, kGLBufferUsageInternal, true);
        m_AtomicCounters->EnsureSize(kAtomicCounterBufferSize);
    }
    BufferGLES* holder = m_CounterSlotOwners[slot];
    // The counter is already in place, so no copy is needed; the deferred atomic barrier is enough
    // to order this use after the shader's last change.
    if (holder == &buffer)
        NeedBarrierIfWritten(buffer.counterWriteSerial, kBarrierAtomicCounter);
    else
    {
        if (holder != nullptr)
        {
            // The other buffer's live counter goes home before its slot is taken.
            BarrierBeforeUse(holder->counterWriteSerial, kBarrierAtomicCounter);
            BarrierBeforeUse(holder->counterWriteSerial, kBarrierBufferUpdate);
            // For example, if A owns slot 0 and B binds offset 0, A's value is copied to A's own
            // counter buffer and A gives up the slot. B's value then comes in. Without this copy,
            // A's count would be overwritten.
            holder->GetCounterBuffer()->CopyFrom(*m_AtomicCounters, uint32_t(slot) * 4, 0, 4);
            holder->counterSlot = -1;
            m_CounterSlotOwners[slot] = nullptr;
        }
        // The incoming counter may itself have been changed by a shader, and the copy below is a
        // buffer update, so those writes must be visible first.
        BarrierBeforeUse(buffer.counterWriteSerial, kBarrierAtomicCounter);
        BarrierBeforeUse(buffer.counterWriteSerial, kBarrierBufferUpdate);
        if (buffer.counterSlot >= 0)
        {
            // The live value sits in another slot, so it is moved within the shared buffer and not
            // read from the buffer's own, possibly older, copy. The two slots differ here, so the
            // four-byte ranges do not overlap. The old slot is then given up to keep one slot per
            // buffer.
            m_AtomicCounters->CopyFrom(*m_AtomicCounters, uint32_t(buffer.counterSlot) * 4, uint32_t(slot) * 4, 4);
            m_CounterSlotOwners[buffer.counterSlot] = nullptr;
        }
        else
            m_AtomicCounters->CopyFrom(*own, 0, uint32_t(slot) * 4, 4);
        m_CounterSlotOwners[slot] = &buffer;
        buffer.counterSlot = slot;
    }
    // The dispatch or draw that follows may change the counter, after any barrier issued before it.
    buffer.counterWriteSerial = m_BarrierSerial + 1;
    // The whole shared buffer is bound, so its use is recorded there; the shader finds its own
    // counter through the offset compiled into it.
    m_AtomicCounters->RecordUse();
    m_Api.BindBufferBase(kGLBufferAtomicCounter, counterBinding, m_AtomicCounters->buffer);
}

// Removes the device's references to a buffer that is going away. The slot table holds plain
// pointers, so an entry left behind would later be followed by BindCounter when it sends the old
// owner's counter home.
void GfxDeviceGLES::ForgetBufferComputeState(BufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // The table entry is cleared only if it still names this buffer, so another owner of the slot
    // is not disturbed.
    if (buffer->counterSlot >= 0 && buffer->counterSlot < kCounterSlotCount && m_CounterSlotOwners[buffer->counterSlot] == buffer)
        m_CounterSlotOwners[buffer->counterSlot] = nullptr;
    buffer->counterSlot = -1;
    if (buffer->bufferTexture != 0)
    {
        DeleteTexture(buffer->bufferTexture);
        FreeTextureID(buffer->bufferTexture);
        buffer->bufferTexture = 0;
    }
}

void GfxDeviceGLES::ReleaseCounterSlots()
{
    for (BufferGLES*& owner : m_CounterSlotOwners)
    {
        // Each owner loses its slot number too; otherwise its next counter read would go to a
        // shared buffer that no longer exists.
        if (owner != nullptr)
            owner->counterSlot = -1;
        owner = nullptr;
    }
    ReleaseDataBuffer(m_AtomicCounters);
    m_AtomicCounters = nullptr;
}

// Releases the GPU objects that belong to compute as a whole: samplers made from codes, the shared
// counters and the constant buffers. Programs are not included, as each belongs to its handle.
void GfxDeviceGLES::ReleaseComputeObjects()
{
    ReleaseCodeSamplers(true);
    ReleaseCounterSlots();
    for (auto& entry : m_ComputeConstantBuffers)
        ReleaseDataBuffer(entry.value);
    m_ComputeConstantBuffers.clear();
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* own = object != nullptr ? object->GetCounterBuffer() : nullptr;
    if (own == nullptr)
        return;
    // The value is written by the CPU side at once, so a shader's earlier change to the counter
    // must be finished first, or it could land on top of the new value.
    BarrierBeforeUse(object->counterWriteSerial, kBarrierBufferUpdate);
    own->Update(0, 4, &value);
    // While the buffer holds a slot, shaders and count copies use the shared value, so both places
    // are written. The buffer's own copy is what a later reload starts from once the slot is gone.
    if (object->counterSlot >= 0 && m_AtomicCounters != nullptr)
        m_AtomicCounters->Update(uint32_t(object->counterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    BufferGLES* from = static_cast<BufferGLES*>(source);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    DataBufferGLES* counter = from != nullptr && from->GetDataBuffer() != nullptr ? from->GetCounterBuffer() : nullptr;
    DataBufferGLES* target = to != nullptr ? to->GetDataBuffer() : nullptr;
    // The first size test protects the subtraction from wrapping. With a 16-byte target, offset 12
    // leaves exactly the four bytes needed, while 13 leaves three and the copy is refused.
    if (counter == nullptr || target == nullptr || destinationOffset > target->size || target->size - destinationOffset < 4)
        return;
    // A copy reads what a shader wrote only after the buffer-update barrier.
    BarrierBeforeUse(from->counterWriteSerial, kBarrierAtomicCounter);
    BarrierBeforeUse(from->counterWriteSerial, kBarrierBufferUpdate);
    // The destination may have been written by a shader as well, and that write has to land before
    // the copy or it could replace the count.
    BarrierBeforeUse(to->writeSerial, kBarrierBufferUpdate);
    // The live value is in the shared buffer while the source holds a slot, and in its own counter
    // buffer otherwise.
    if (from->counterSlot >= 0 && m_AtomicCounters != nullptr)
        target->CopyFrom(*m_AtomicCounters, uint32_t(from->counterSlot) * 4, destinationOffset, 4);
    else
        target->CopyFrom(*counter, 0, destinationOffset, 4);
}

// Compiles and links one compute shader from source text. An empty handle is returned when compute
// is unsupported, the input is empty or either step fails, and the other methods that take a
// handle do nothing with an empty one.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, int32_t size)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute) || code == nullptr || size <= 0)
        return ComputeProgramHandle();
    // The input comes with a length, while the compiler call takes a C string, so the text is
    // copied to gain its terminator.
    const EngineString source(reinterpret_cast<const char*>(code), size_t(size));
    GLuint shader = CompileShader(m_Api, kGLShaderCompute, source.c_str());
    if (!CheckShaderCompiled(m_Api, &shader, 0))
        return ComputeProgramHandle();
    GLuint program = m_Api.gl.glCreateProgram();
    m_Api.gl.glAttachShader(program, shader);
    LinkProgram(m_Api, program);
    // Once linked, the program carries its own executable, so the shader object is let go whether
    // or not the link succeeded.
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
    // Clearing the caller's handle makes a second destroy through it do nothing. Other copies of
    // the handle are not cleared.
    handle = ComputeProgramHandle();
}

// Runs one kernel whose resources have already been bound by the update methods. The needed set is
// narrowed just before the barriers are issued, and the barriers must precede the dispatch so that
// it sees earlier shader writes.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    if (holder == nullptr)
        return;
    m_Api.UseProgram(holder->program, false);
    m_NeededBarriers = kBarriersBeforeDispatch;
    IssuePendingBarriers();
    m_Api.DispatchCompute(x, y, z);
    // A sampler object overrides the texture's own filtering and wrapping, so one left on a unit
    // would change how later draws sample there.
    UnbindComputeSamplers();
}

// Like the direct dispatch, but the group counts are read by the GPU from the arguments buffer at
// byteOffset. Nothing is issued if the program or the buffer's data is missing.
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
    UnbindComputeSamplers();
}

GLuint GfxDeviceGLES::GetCodeSampler(uint32_t code)
{
    // Sampler objects are made on first use and kept in a table indexed by the low bits of the
    // code. The mask works as a range limit only while kSamplerCodeCount is a power of two.
    GLuint& sampler = m_CodeSamplers[code & (kSamplerCodeCount - 1)];
    if (sampler == 0)
    {
        const SamplerCodeSettings settings = DecodeSamplerCode(code);
        sampler = CreateSamplerGLES(m_Api, settings.filterMode, settings.wrapU, settings.wrapV, settings.wrapW, 0, settings.depthCompare);
    }
    return sampler;
}

void GfxDeviceGLES::UnbindComputeSamplers()
{
    // The mask is shifted out as the loop runs, so it ends at zero and needs no reset. A mask of
    // binary 101 unbinds units 0 and 2 and then stops.
    for (int32_t unit = 0; m_ComputeSamplerUnits != 0; ++unit, m_ComputeSamplerUnits >>= 1)
        if ((m_ComputeSamplerUnits & 1u) != 0)
            m_Api.BindSampler(unit, 0);
}

// With false the names are just forgotten and no GL delete is made; either way the table is
// zeroed, so GetCodeSampler creates the samplers anew.
void GfxDeviceGLES::ReleaseCodeSamplers(bool deleteGLObjects)
{
    for (GLuint& sampler : m_CodeSamplers)
    {
        if (deleteGLObjects)
            DeleteSamplerGLES(m_Api, sampler);
        sampler = 0;
    }
    m_ComputeSamplerUnits = 0;
}

// Reads a linked program's interface and writes it into the kernel. With resourcesResolved false,
// the texture and buffer lists are rebuilt from reflection. With true, the stored lists are kept
// and take over the program's bindings by name. Constant buffer bindings and the thread group size
// are refreshed in both cases.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
    dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>& looseUniforms, bool resourcesResolved)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    if (holder == nullptr)
        return;
    if (!resourcesResolved)
    {
        kernel.textures.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    kernel.cbs.clear();
    // Reflection needs the program current; it binds every block to its own index.
    m_Api.UseProgram(holder->program, false);
    GpuProgramParameters parameters;
    ReflectGLSLProgram(m_Api, holder->program, parameters, nullptr, nullptr, 0);
    GLint groupSize[3] = {0, 0, 0};
    m_Api.gl.glGetProgramiv(holder->program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    // Negative sizes become 0 before the cast, since as unsigned numbers they would be huge.
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize.values[i] = uint32_t(std::max(groupSize[i], 0));

    for (const GpuProgramParameters::ValueParameter& value : parameters.GetValues())
    {
        // Entries are appended and the list is not cleared here, so the uniforms of successive
        // kernels add up in the same list.
        ComputeLooseUniform& uniform = looseUniforms.emplace_back();
        uniform.nameID = value.nameId;
        uniform.words[kLooseLocation] = value.index;
        uniform.words[kLooseArraySize] = value.arraySize;
        uniform.words[kLooseBaseType] = value.type;
        const bool matrix = (value.flags & 1) != 0;
        if (!matrix)
        {
            // A vector is one column of as many rows as it has components.
            uniform.words[kLooseRows] = value.columns;
            uniform.words[kLooseColumns] = 1;
        }
        else if ((value.flags & 2) != 0)
        {
            // A matrix passed as vec4 columns is set as that array of vectors.
            uniform.words[kLooseRows] = 4;
            uniform.words[kLooseColumns] = 1;
            // A 4x4 matrix that is not an array becomes 4 * 1 = 4 vectors of four floats, and an
            // array of two becomes 8. SetComputeUniform then expects 16 or 32 floats and uses the
            // vector setter.
            uniform.words[kLooseArraySize] = value.columns * std::max(value.arraySize, 1);
        }
        else
        {
            uniform.words[kLooseRows] = value.rows;
            uniform.words[kLooseColumns] = value.columns;
        }
    }

    for (const GpuProgramParameters::ConstantBuffer& block : parameters.GetConstantBuffers())
    {
        FastPropertyName name;
        name.index = block.nameId;
        ComputeShaderCB* layout = nullptr;
        for (ComputeShaderCB& buffer : constantBuffers)
            if (buffer.name == name)
                layout = &buffer;
        // Layouts are shared by name through constantBuffers, so a block already known from
        // elsewhere is reused and keeps its stored size.
        if (layout == nullptr)
        {
            layout = &constantBuffers.emplace_back();
            layout->name = name;
            layout->byteSize = block.size;
        }
        // Parameters are filled in only while the layout has none, so an existing description is
        // not overwritten or doubled when another kernel uses the same block.
        if (layout->params.empty())
        {
            for (const GpuProgramParameters::ValueParameter& value : block.values)
            {
                ComputeShaderParam& param = layout->params.emplace_back();
                param.name.index = value.nameId;
                param.type = value.type;
                param.offset = value.index;
                param.arraySize = value.arraySize;
                param.rowCount = value.rows;
                param.colCount = value.columns;
            }
        }
        kernel.cbs.push_back(MakeResource(block.nameId, block.bindIndex));
    }

    for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextures())
    {
        if (!resourcesResolved)
        {
            kernel.textures.push_back(MakeResource(texture.nameId, texture.index));
            continue;
        }
        ComputeShaderResource* entry = FindResource(kernel.textures, texture.nameId);
        if (entry == nullptr)
            entry = FindResource(kernel.outBuffers, texture.nameId);
        if (entry != nullptr)
            entry->bindPoint = texture.index;
    }

    const dynamic_array<GpuProgramParameters::BufferParameter>& buffers = parameters.GetBuffers();
    if (!resourcesResolved)
    {
        for (const GpuProgramParameters::BufferParameter& buffer : buffers)
        {
            // A counter without a storage block, or a binding no block uses, has nothing to bind.
            if (buffer.index == -1 || IsUnnamed(buffer.nameId))
                continue;
            ComputeShaderResource entry = MakeResource(buffer.nameId, buffer.index);
            entry.counter.bindpoint = buffer.deviceWords[0];
            entry.counter.offset = buffer.deviceWords[1];
            kernel.inBuffers.push_back(entry);
        }
    }
    else
    {
        // Stored entries take the program's bindings; one the program lacks is dropped.
        for (size_t i = kernel.inBuffers.size(); i-- > 0;)
        {
            const GpuProgramParameters::BufferParameter* found = nullptr;
            for (const GpuProgramParameters::BufferParameter& buffer : buffers)
                if (buffer.nameId == kernel.inBuffers[i].name.index && buffer.index != -1)
                    found = &buffer;
            if (found == nullptr)
            {
                kernel.inBuffers.erase(kernel.inBuffers.begin() + i);
                continue;
            }
            kernel.inBuffers[i].bindPoint = found->index;
            // The stored counter is replaced only when the program gives both a binding and an
            // offset; otherwise the stored values stay.
            if (found->deviceWords[0] >= 0 && found->deviceWords[1] >= 0)
            {
                kernel.inBuffers[i].counter.bindpoint = found->deviceWords[0];
                kernel.inBuffers[i].counter.offset = found->deviceWords[1];
            }
        }
    }

    for (const GpuProgramParameters::UAVParameter& image : parameters.GetUAVs())
    {
        if (!resourcesResolved)
            kernel.outBuffers.push_back(MakeResource(image.nameId, image.index));
        else if (ComputeShaderResource* entry = FindResource(kernel.outBuffers, image.nameId))
            entry->bindPoint = image.index;
    }
}

// Sets one loose uniform from raw bytes, using the shape stored by the resolve step. The program
// is named in each GL call, so it need not be the current one.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t byteCount, const void* data)
{
    const ComputeProgramGLES* holder = static_cast<const ComputeProgramGLES*>(handle.object);
    if (holder == nullptr || data == nullptr)
        return;
    const GLint location = uniform.words[kLooseLocation];
    // A plain value (array size 0) is one element.
    const GLsizei count = std::max(uniform.words[kLooseArraySize], 1);
    const int32_t type = uniform.words[kLooseBaseType];
    const int32_t rows = uniform.words[kLooseRows];
    const int32_t columns = uniform.words[kLooseColumns];
    // Shapes must be 1 to 4 each way, which also keeps the setter table indices in range. Types
    // other than float have no matrix setters, so they are limited to one column.
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4 || (type != kShaderValueFloat && columns != 1))
    {
        ErrorString(Format("ComputeShader: uniform of %i rows and %i columns has no setter. Could not set uniform.", rows, columns).c_str());
        return;
    }
    const int64_t expected = int64_t(rows) * columns * count;
    // Incomplete trailing elements are dropped and a negative size counts as 0. An array of two
    // float3 expects 3 * 1 * 2 = 6 elements: 32 bytes give 8, which warns and sets 6, while 20
    // bytes give 5 and nothing is set.
    const int64_t given = std::max(byteCount, 0) / 4;
    if (given > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
            int(given), int(expected))
                          .c_str());
    else if (given < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.", int(given),
            int(expected))
                        .c_str());
        return;
    }
    const GLEntryPoints& gl = m_Api.gl;
    const GLuint program = holder->program;
    if (type == kShaderValueFloat && columns == 1)
    {
        const PFNGLPROGRAMUNIFORM1FVPROC setters[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv, gl.glProgramUniform4fv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, static_cast<const GLfloat*>(data));
    }
    else if (type == kShaderValueFloat)
    {
        // GL names its matrix setters columns first.
        if (rows == 1)
        {
            ErrorString(Format("ComputeShader: uniform of 1 row and %i columns has no setter. Could not set uniform.", columns).c_str());
            return;
        }
        const PFNGLPROGRAMUNIFORMMATRIX2FVPROC setters[3][3] = {
            {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
            {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
            {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv},
        };
        // With 3 columns and 2 rows this picks setters[1][0], the 3x2 setter. GL_FALSE means the
        // data is already stored column by column.
        if (const PFNGLPROGRAMUNIFORMMATRIX2FVPROC setter = setters[columns - 2][rows - 2])
            setter(program, location, count, GL_FALSE, static_cast<const GLfloat*>(data));
    }
    else if (type == kShaderValueInt)
    {
        const PFNGLPROGRAMUNIFORM1IVPROC setters[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv, gl.glProgramUniform3iv, gl.glProgramUniform4iv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, static_cast<const GLint*>(data));
    }
    else
    {
        // Every remaining base type takes the unsigned setters.
        const PFNGLPROGRAMUNIFORM1UIVPROC setters[4] = {
            gl.glProgramUniform1uiv, gl.glProgramUniform2uiv, gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, static_cast<const GLuint*>(data));
    }
}

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs)
{
    const bool compute = GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute);
    for (int32_t i = 0; i < count; ++i)
    {
        // Id 0 stands for no buffer. It is written for every entry when compute is missing, and
        // the destroy and update methods skip it.
        outIDs[i] = 0;
        if (!compute)
            continue;
        const uint32_t size = uint32_t(std::max(sizes[i], 0));
        DataBufferGLES* buffer = AcquireDataBuffer(GetBufferManagerGLES(), size, kGLBufferUsageGPUWritten, true);
        buffer->EnsureSize(size);
        outIDs[i] = AllocateComputeBufferID();
        m_ComputeConstantBuffers.Insert(outIDs[i])->value = buffer;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, const int32_t* ids)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto* slot = ids[i] != 0 ? m_ComputeConstantBuffers.Find(ids[i]) : nullptr;
        if (slot == nullptr)
            continue;
        ReleaseDataBuffer(slot->value);
        m_ComputeConstantBuffers.Erase(slot);
    }
}

// Uploads the changed constant buffers and binds each one that has a valid id and bind point. Bit
// i of dirtyMask belongs to entry i. Binding does not depend on the upload, so an unchanged buffer
// is still attached for the next dispatch.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
    const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    for (int32_t i = 0; i < count && i < kMaxComputeBindings; ++i)
    {
        auto* slot = bindPoints[i] >= 0 && handles[i] != 0 ? m_ComputeConstantBuffers.Find(handles[i]) : nullptr;
        if (slot == nullptr)
            continue;
        // The sum is taken in 64 bits so that it cannot overflow. With 256 bytes of data, offset
        // 240 and size 32 reach 272, so that entry is not uploaded.
        const bool inside = offsets[i] >= 0 && sizes[i] > 0 && int64_t(offsets[i]) + sizes[i] <= int64_t(dataSize);
        // A buffer of a lost context is made anew from the CPU copy, dirty or not.
        const bool stale = slot->value->manager->IsStale(*slot->value);
        if (((dirtyMask & (1u << i)) != 0 || stale) && data != nullptr && inside)
        {
            // A buffer the GPU may still be reading is exchanged for another of the same size
            // instead of being overwritten, so earlier dispatches keep their values. The size is
            // saved first because the old buffer is given up before the new one is acquired.
            if (stale || slot->value->IsInFlight())
            {
                const uint32_t size = slot->value->size;
                ReleaseDataBuffer(slot->value);
                slot->value = AcquireDataBuffer(GetBufferManagerGLES(), size, kGLBufferUsageGPUWritten, false);
            }
            slot->value->Upload(uint32_t(sizes[i]), data + offsets[i]);
        }
        // Recorded even without an upload, so that the next update knows the buffer may be in
        // flight and does not overwrite it.
        slot->value->RecordUse();
        m_Api.BindBufferBase(kGLBufferUniform, bindPoints[i], slot->value->buffer);
    }
}

// Binds everything a kernel reads or writes, ahead of the dispatch. Barrier needs are gathered
// here as pending bits and issued by the dispatch itself. Samplers bound here are noted so that
// the dispatch can take them off again.
void GfxDeviceGLES::UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t*, const int32_t* textureBindPoints,
    int32_t samplerCount, const uint32_t* samplers, int32_t inputCount, GfxBuffer* const* inputBuffers, const int32_t* inputBindPoints,
    const ComputeBufferCounter* inputCounters, int32_t outputCount, GfxBuffer* const* outputBuffers, const TextureID* outputTextures,
    const int32_t*, const int32_t* outputBindPoints, const ComputeBufferCounter* outputCounters)
{
    const bool samplerObjects = m_Api.GetCaps().glCaps.hasSamplerObjects && m_Api.gl.glBindSampler != nullptr;
    for (int32_t i = 0; i < textureCount; ++i)
    {
        if (textures[i] == 0)
            continue;
        // The low 16 bits are the texture unit; the full word goes to the sampler lookup, which
        // finds the code that belongs to this texture.
        const uint32_t word = uint32_t(textureBindPoints[i]);
        const int32_t unit = int32_t(word & 0xFFFFu);
        BindTextureToUnit(textures[i], unit);
        const uint32_t code = FindComputeSamplerCode(word, samplerCount, samplers);
        // The unit limit is tested before the bit for the unit is set in the mask below. Without
        // sampler objects or a code, the texture is sampled with its own settings.
        if (!samplerObjects || code == kNoSamplerCode || unit >= kGLMaxTextureUnits)
            continue;
        m_Api.BindSampler(unit, GetCodeSampler(code));
        m_ComputeSamplerUnits |= 1u << unit;
    }
    for (int32_t i = 0; i < inputCount; ++i)
    {
        // A kernel may write any storage block it declares, and GL does not say which it does:
        // plain storage bindings count as written, so that later reads wait for the kernel.
        const int32_t binding = inputBindPoints[i];
        BindStorageBuffer(inputBuffers[i], binding, inputCounters[i].bindpoint, inputCounters[i].offset, true, IsPlainStorageBinding(binding));
    }
    for (int32_t i = 0; i < outputCount; ++i)
    {
        const uint32_t binding = uint32_t(outputBindPoints[i]);
        // In this list bit 31 marks a texture output: 0x80000002 is image binding 2. A buffer
        // output shown as an image uses bit 30 instead, and BindStorageBuffer decodes that.
        if ((binding & kBindingAsTexture) != 0)
        {
            if (outputTextures[i] != 0)
                BindImageTexture(outputTextures[i], int32_t(binding & ~kBindingAsTexture));
        }
        else
            BindStorageBuffer(outputBuffers[i], int32_t(binding), outputCounters[i].bindpoint, outputCounters[i].offset, false, true);
    }
}

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    BufferGLES* object = static_cast<BufferGLES*>(buffer);
    if (object == nullptr || object->GetDataBuffer() == nullptr || data == nullptr)
        return;
    BarrierBeforeUse(object->writeSerial, kBarrierBufferUpdate);
    const uint32_t total = object->GetBufferSize();
    // A size of 0 means the whole buffer, so it works only with offset 0: for a 256-byte buffer
    // and offset 16, 256 exceeds the 240 bytes left and the call is refused.
    if (size == 0)
        size = total;
    // Writes past the buffer's end are refused rather than growing or overrunning it.
    if (offset > total || size > total - offset)
        return;
    // The storage to write is taken from this call and not from an earlier GetDataBuffer, since
    // preparing the write may put another data buffer in place.
    DataBufferGLES* storage = object->PrepareRangeWrite(offset, size);
    if (storage == nullptr)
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
    // Offset is tested before the subtraction, which would otherwise wrap. On any refusal, or if
    // mapping fails, the destination is left as it was.
    if (storage == nullptr || destination == nullptr || offset > storage->size || size > storage->size - offset)
        return;
    // Shader writes reach a mapping only after the buffer-update barrier, so it must come before
    // the map call.
    BarrierBeforeUse(object->writeSerial, kBarrierBufferUpdate);
    const void* mapped = m_Api.MapBufferRange(storage->buffer, kGLBufferShaderStorage, offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    m_Api.UnmapBuffer(storage->buffer, kGLBufferShaderStorage);
}

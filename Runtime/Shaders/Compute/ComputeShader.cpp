// ComputeShader: variant choice, kernel creation and release, parameter writes sized by type,
// texture and buffer bindings, dispatch, and the stored form.
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/Format.h"

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// The shaders that hold kernel states (bindings), main thread only: a released compute buffer is
// unbound from each of them. Never destroyed, so shaders freed late at exit still find it.
dynamic_array<ComputeShader*>& ShadersWithKernels()
{
    // The array is built in raw static bytes on the first call, and only a pointer to it is
    // static. Neither has a destructor, so nothing tears the list down at exit.
    alignas(dynamic_array<ComputeShader*>) static unsigned char s_Storage[sizeof(dynamic_array<ComputeShader*>)];
    static dynamic_array<ComputeShader*>* const s_Shaders = new (s_Storage) dynamic_array<ComputeShader*>(kMemShader);
    return *s_Shaders;
}

// Called by ComputeBuffer::ReleaseGpuBuffer just before the device buffer is deleted. Shaders
// without kernel states are not in the list, as they have no bindings to drop.
void ForgetReleasedBuffer(const GfxBuffer* buffer)
{
    for (ComputeShader* shader : ShadersWithKernels())
        shader->ForgetBuffer(buffer);
}

const bool s_ReleaseListenerInstalled = ComputeBuffer::GetReleaseListeners().Register(ForgetReleasedBuffer);
// The comma expression makes the call during static initialisation and supplies the value for the
// constant.
const bool s_SkinningLookupInstalled = (SetSkinningComputeShaderProvider(FindBuiltinSkinningComputeShader), true);
} // namespace

ComputeShaderBase* FindBuiltinSkinningComputeShader()
{
    // The lookup checks the class, so the object found is a compute shader.
    Object* found = FindBuiltinResource(GetBuiltinResources(), &kTypeRecordComputeShader, EngineString(kSkinningComputeShaderName, kMemTempAlloc));
    return found != nullptr ? static_cast<ComputeShader*>(found) : nullptr;
}

namespace
{
    const bool s_ComputeShaderFunctions = SetEngineClassFunctions(kTypeRecordComputeShader, ComputeShader::Produce, sizeof(ComputeShader));

    // The top bit of an output bind point marks a slot last bound to a texture; the lower 31 bits
    // keep the bind point itself. BindTextureParameter sets it and BindBufferParameter clears it.
    constexpr uint32_t kOutputHoldsTexture = 0x80000000u;
    constexpr int32_t kDefaultTextureDimension = 2;

    bool IsOpenGLRenderer(int32_t renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    // Without a device the null renderer is reported, so variant lookups still have a kind to
    // compare.
    int32_t GetRunningRenderer()
    {
        GfxDevice* device = GetGfxDevice();
        return device != nullptr ? int32_t(device->GetRenderer()) : int32_t(kGfxRendererNull);
    }

    bool DeviceSupportsCompute()
    {
        return GetGfxDevice() != nullptr && GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute);
    }

    // The index of the variant that fits the kind at the context level; -1 when none does.
    int32_t FindCompatibleVariant(const dynamic_array<ComputeShaderVariant>& variants, int32_t renderer, int32_t level)
    {
        // Outside OpenGL the level plays no part: the first variant for the renderer is taken.
        if (!IsOpenGLRenderer(renderer))
        {
            for (size_t i = 0; i < variants.size(); ++i)
                if (variants[i].targetRenderer == renderer)
                    return int32_t(i);
            return -1;
        }
        // OpenGL ES levels (1 to 4) and desktop levels (5 to 12) never stand in for each other.
        const bool es = level >= 1 && level <= 4;
        // A desktop level 8 with variants for 5, 7 and 9 takes 7. An ES level 3 with variants for
        // 1, 4 and 5 takes 1, since 4 is too high and 5 belongs to the desktop range.
        const int32_t lowest = es ? 1 : 5;
        const int32_t highest = es ? 4 : 12;
        int32_t best = -1;
        int32_t bestLevel = INT_MIN;
        for (size_t i = 0; i < variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = variants[i];
            if (variant.targetRenderer != renderer)
                continue;
            // An exact level ends the search at once; the closest lower level is used only when
            // the whole list holds no exact one.
            if (variant.targetLevel == level)
                return int32_t(i);
            if (variant.targetLevel >= lowest && variant.targetLevel <= highest && variant.targetLevel < level && variant.targetLevel > bestLevel)
            {
                best = int32_t(i);
                bestLevel = variant.targetLevel;
            }
        }
        return best;
    }

    // Growing the array may move its elements, so a variant reference taken earlier must not be
    // used after this call.
    ComputeShaderVariant& AppendVariant(dynamic_array<ComputeShaderVariant>& variants, int32_t renderer, int32_t level)
    {
        ComputeShaderVariant& variant = variants.emplace_back();
        variant.targetRenderer = renderer;
        variant.targetLevel = level;
        return variant;
    }

    // A parameter's bytes in its constant buffer: matrices take 16 bytes per column, every array
    // element 16 bytes, a scalar or vector 4 bytes per component.
    int64_t GetParameterSize(const ComputeShaderParam& param)
    {
        // Examples: a 4 x 4 matrix takes 4 x 16 = 64 bytes and an array of three such matrices
        // 192. A three-component vector takes 12 bytes, but an array of five scalars takes 5 x 16
        // = 80.
        if (param.rowCount > 1)
            return param.arraySize > 0 ? int64_t(param.colCount) * 16 * param.arraySize : int64_t(param.colCount) * 16;
        return param.arraySize > 0 ? int64_t(param.arraySize) * 16 : int64_t(param.colCount) * 4;
    }

    // Caps a list's length at the size of the fixed tables, so loops over a kernel's resources and
    // the counts given to the device stay inside the arrays of ComputeKernelState.
    int32_t TableCount(size_t size)
    {
        return size < size_t(kMaxComputeBindings) ? int32_t(size) : kMaxComputeBindings;
    }

    // These four lists are copied entry by entry into the kernel's tables. A kernel's constant
    // buffer list is left out because cbSlots is indexed by the variant's constant buffers
    // instead.
    bool KernelFitsTables(const ComputeShaderKernel& kernel)
    {
        const size_t limit = size_t(kMaxComputeBindings);
        return kernel.textures.size() <= limit && kernel.builtinSamplers.size() <= limit && kernel.inBuffers.size() <= limit &&
            kernel.outBuffers.size() <= limit;
    }
}

// Puts each slot into its unbound state. In cbSlots, -1 means that the kernel does not use that
// constant buffer; 0 would not do, as it can be a real bind point.
ComputeKernelState::ComputeKernelState()
{
    for (int32_t i = 0; i < kMaxComputeBindings; ++i)
    {
        cbSlots[i] = -1;
        textureBindPoints[i] = 0;
        textureIDs[i] = 0;
        textureDimensions[i] = kDefaultTextureDimension;
        samplers[i] = 0;
        inputBindPoints[i] = 0;
        inputCounters[i] = ComputeBufferCounter();
        inputBuffers[i] = nullptr;
        outputBindPoints[i] = 0;
        outputCounters[i] = ComputeBufferCounter();
        outputBuffers[i] = nullptr;
        outputTextureIDs[i] = 0;
        outputTextureDimensions[i] = kDefaultTextureDimension;
    }
}

Object* ComputeShader::Produce(MemLabel label, ObjectCreationMode mode)
{
    // Placement new needs memory aligned for the class, and a failed allocation is handed on as
    // null instead of being constructed into.
    void* memory = KavriMallocAligned(sizeof(ComputeShader), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ComputeShader(label, mode) : nullptr;
}

const TypeRecord* ComputeShader::GetTypeRecord()
{
    return &kTypeRecordComputeShader;
}

ComputeShader::ComputeShader(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_Variants(kMemDynamicArray)
{
}

ComputeShader::~ComputeShader()
{
    // Frees memory only. The device programs and constant buffers are given back by
    // CleanupBeforeDestroy, which must run earlier, while the states still hold the handles.
    FreeKernelStates();
}

void ComputeShader::CleanupBeforeDestroy()
{
    ReleaseDeviceResources();
}

void ComputeShader::OnLoaded()
{
    // The order matters on a reload: the device objects are reached through the kernel states, so
    // they go first, then the states. CreateKernels overwrites the member pointers without freeing
    // them, so skipping either step would leak.
    ReleaseDeviceResources();
    FreeKernelStates();
    CreateKernels();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Nothing here refers to other objects.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    transfer.Transfer(m_Variants, "variants");
    // The check follows each read directly, so later code can rely on the loaded lists fitting the
    // fixed tables.
    if constexpr (TransferFunction::IsReading())
        RefuseOversizedVariants();
}

IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)
// The data writer stores built-in compute shaders in either byte order.
template void ComputeShader::Transfer(StreamWriteTransfer& transfer);
template void ComputeShader::Transfer(StreamWriteTransferSwapped& transfer);
template void ComputeShader::Transfer(TypeTreeBuildTransfer& transfer);

// A variant that does not fit is emptied but kept in the list. Lookups still choose it, and
// FindKernel then reports the kernel as not found instead of running another variant.
void ComputeShader::RefuseOversizedVariants()
{
    for (ComputeShaderVariant& variant : m_Variants)
    {
        bool fits = variant.constantBuffers.size() <= size_t(kMaxComputeBindings);
        // Summed in 64 bits because the sizes are 32-bit values: two buffers of 1610612736 bytes
        // give 3221225472, which is over INT32_MAX and is refused.
        int64_t totalSize = 0;
        for (const ComputeShaderCB& buffer : variant.constantBuffers)
        {
            fits = fits && buffer.byteSize >= 0;
            // A negative size has already marked the variant as unfit; counting it as 0 keeps it
            // from lowering the total.
            totalSize += buffer.byteSize > 0 ? buffer.byteSize : 0;
        }
        fits = fits && totalSize <= INT32_MAX;
        for (const ComputeShaderKernel& kernel : variant.kernels)
            fits = fits && KernelFitsTables(kernel);
        if (fits)
            continue;
        ErrorStringObject(Format("Compute shader '%s': the variant for renderer %d level %d has more constant buffers or kernel resources than "
                                 "its tables hold (%d each) or a bad constant buffer size; its kernels are not loaded.",
                              GetName(), variant.targetRenderer, variant.targetLevel, kMaxComputeBindings)
                              .c_str(),
            GetInstanceID());
        variant.kernels.clear();
        variant.constantBuffers.clear();
    }
}

// The variant for the running device. Level 0 matters only if a variant has to be appended for a
// renderer other than OpenGL, since OpenGL uses the device's own level.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant()
{
    return GetVariant(kRunningRenderer, 0);
}

// A lookup cannot fail: when nothing fits, an empty variant is appended and returned, and the next
// equal lookup finds that one. The returned reference lasts only until another variant is
// appended.
ComputeShaderVariant& ComputeShader::GetVariant(int32_t renderer, int32_t level)
{
    if (renderer == kRunningRenderer)
    {
        const int32_t running = GetRunningRenderer();
        const bool openGL = IsOpenGLRenderer(running);
        // The context level is read only for OpenGL; other renderers choose by kind alone.
        const int32_t deviceLevel = openGL ? GetGraphicsCaps().glCaps.glLevel : 0;
        const int32_t found = FindCompatibleVariant(m_Variants, running, deviceLevel);
        if (found >= 0)
            return m_Variants[size_t(found)];
        return AppendVariant(m_Variants, running, openGL ? deviceLevel : level);
    }
    for (ComputeShaderVariant& variant : m_Variants)
    {
        // With a named renderer the OpenGL level must match exactly. The fallback to a lower level
        // applies only to the running device.
        if (variant.targetRenderer == renderer && (!IsOpenGLRenderer(renderer) || variant.targetLevel == level))
            return variant;
    }
    return AppendVariant(m_Variants, renderer, level);
}

// Gives the index that the bind and dispatch calls take. A missing kernel is logged and gives -1;
// HasKernel answers the same question without logging.
int32_t ComputeShader::FindKernel(const FastPropertyName& name)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetCompatibleVariant().kernels;
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i].name == name)
            return int32_t(i);
    ErrorStringObject(Format("Kernel '%s' not found", name.GetName()).c_str(), GetInstanceID());
    return -1;
}

bool ComputeShader::HasKernel(const FastPropertyName& name)
{
    for (const ComputeShaderKernel& kernel : GetCompatibleVariant().kernels)
        if (kernel.name == name)
            return true;
    return false;
}

bool ComputeShader::GetKernelThreadGroupSizes(uint32_t kernelIndex, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetCompatibleVariant().kernels;
    // When the index is out of range the three outputs are left as the caller had them.
    if (kernelIndex >= kernels.size())
        return false;
    const ComputeThreadGroupSize& size = kernels[kernelIndex].threadGroupSize;
    x = size.values[0];
    y = size.values[1];
    z = size.values[2];
    return true;
}

// Looks for the name first in the constant buffers, where the first match ends the search, and
// then among the loose uniforms of each kernel. An unknown name also returns true; false is kept
// for a parameter whose stored offset is out of range.
bool ComputeShader::WriteValueParameter(const FastPropertyName& name, int32_t byteCount, const void* data)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
    {
        const ComputeShaderCB& buffer = variant.constantBuffers[i];
        for (const ComputeShaderParam& param : buffer.params)
        {
            if (param.name != name)
                continue;
            // Without kernels there is no constant block to write into.
            if (int32_t(i) >= m_ConstantBufferCount || m_ConstantData == nullptr)
                return true;
            // The stored offset must lie inside the buffer before anything is copied; what is
            // copied never reaches past the buffer's end.
            const int32_t bufferSize = m_ConstantBufferSizes[i];
            // An offset equal to the buffer size passes this test, but then the room left is 0 and
            // nothing is copied.
            if (param.offset < 0 || param.offset > bufferSize)
            {
                ErrorStringObject(Format("Compute shader parameter '%s' lies outside its constant buffer '%s' (offset %d, buffer size %d)",
                                      name.GetName(), buffer.name.GetName(), param.offset, bufferSize)
                                      .c_str(),
                    GetInstanceID());
                return false;
            }
            // The smallest of three sizes wins: the parameter's own, the caller's and the room
            // left. A four-component vector (16 bytes) at offset 24 of a 32-byte buffer, given 64
            // bytes, is cut first to 16 and then to 8.
            int64_t copySize = GetParameterSize(param);
            if (int64_t(byteCount) < copySize)
                copySize = byteCount;
            if (copySize > int64_t(bufferSize - param.offset))
                copySize = bufferSize - param.offset;
            if (copySize > 0 && data != nullptr)
                std::memcpy(m_ConstantData + m_ConstantBufferOffsets[i] + param.offset, data, size_t(copySize));
            // Bit i stands for constant buffer i. It tells the next dispatch that the block in
            // memory is newer than the device's copy.
            m_DirtyMask |= 1u << i;
            return true;
        }
    }
    // Loose uniforms have no block here to wait in: the value goes straight to the device, once
    // for each kernel program that declares the name. Without a device there is nowhere to put it.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    for (uint32_t k = 0; k < m_KernelCount; ++k)
    {
        ComputeKernelState& state = m_KernelStates[k];
        for (const ComputeLooseUniform& uniform : state.looseUniforms)
            if (uniform.nameID == name.index)
                device->SetComputeUniform(state.program, uniform, byteCount, data);
    }
    return true;
}

// Only an index out of range returns false, and it does so without a message. A name that the
// kernel does not use changes nothing and still returns true.
bool ComputeShader::BindTextureParameter(uint32_t kernelIndex, const FastPropertyName& name, TextureID texture, int32_t dimension)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    if (kernelIndex >= m_KernelCount || kernelIndex >= variant.kernels.size())
        return false;
    if (texture != 0)
    {
        // A render texture whose colour has no memory cannot be read or written by a kernel.
        const Texture* object = Texture::FindTextureByID(texture);
        // The call counts as handled, and whatever was bound before stays. An id for which no
        // texture object is found goes on and is bound as it is.
        if (object != nullptr && object->IsColorBufferMemoryless())
            return true;
    }
    const ComputeShaderKernel& kernel = variant.kernels[kernelIndex];
    ComputeKernelState& state = m_KernelStates[kernelIndex];
    for (int32_t i = 0; i < TableCount(kernel.textures.size()); ++i)
    {
        if (kernel.textures[size_t(i)].name != name)
            continue;
        // There is no break here: several entries of the kernel may carry the same name, and each
        // of them gets the texture.
        state.textureIDs[i] = texture;
        state.textureDimensions[i] = dimension;
    }
    for (int32_t i = 0; i < TableCount(kernel.outBuffers.size()); ++i)
    {
        if (kernel.outBuffers[size_t(i)].name != name)
            continue;
        state.outputTextureIDs[i] = texture;
        // The flag is added to the bind point, so 3 becomes 0x80000003. A buffer pointer bound to
        // the slot earlier stays in outputBuffers; the flag tells which of the two was bound last.
        state.outputBindPoints[i] = int32_t(uint32_t(state.outputBindPoints[i]) | kOutputHoldsTexture);
        state.outputTextureDimensions[i] = dimension;
        break;
    }
    return true;
}

// Binds by name in the input table and, separately, in the output table, stopping at the first
// match in each. The shader does not own the buffer. A null pointer simply empties the slot.
bool ComputeShader::BindBufferParameter(uint32_t kernelIndex, const FastPropertyName& name, GfxBuffer* buffer)
{
    ComputeShaderVariant& variant = GetCompatibleVariant();
    if (kernelIndex >= m_KernelCount || kernelIndex >= variant.kernels.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int32_t(kernelIndex)).c_str(), GetInstanceID());
        return false;
    }
    const ComputeShaderKernel& kernel = variant.kernels[kernelIndex];
    ComputeKernelState& state = m_KernelStates[kernelIndex];
    for (int32_t i = 0; i < TableCount(kernel.inBuffers.size()); ++i)
    {
        if (kernel.inBuffers[size_t(i)].name != name)
            continue;
        state.inputBuffers[i] = buffer;
        break;
    }
    for (int32_t i = 0; i < TableCount(kernel.outBuffers.size()); ++i)
    {
        if (kernel.outBuffers[size_t(i)].name != name)
            continue;
        state.outputBuffers[i] = buffer;
        // Takes the flag away again, so 0x80000003 returns to bind point 3 and the slot counts as
        // a buffer slot.
        state.outputBindPoints[i] = int32_t(uint32_t(state.outputBindPoints[i]) & ~kOutputHoldsTexture);
        break;
    }
    return true;
}

// Shared first half of both dispatch calls. The support, index and program checks come before the
// first device call that changes state, so a refused dispatch leaves the device's compute bindings
// as they were.
bool ComputeShader::PrepareDispatch(uint32_t kernelIndex)
{
    if (!DeviceSupportsCompute())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    ComputeShaderVariant& variant = GetCompatibleVariant();
    // Both counts are needed: the states exist only after CreateKernels, whereas the variant's
    // list is there as soon as it is loaded. After UnloadKernels the first is 0 and any index is
    // refused.
    if (kernelIndex >= m_KernelCount || kernelIndex >= variant.kernels.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int32_t(kernelIndex)).c_str(), GetInstanceID());
        return false;
    }
    ComputeKernelState& state = m_KernelStates[kernelIndex];
    if (!state.program.IsValid())
    {
        ErrorStringObject(Format("Kernel at index (%i) is invalid", int32_t(kernelIndex)).c_str(), GetInstanceID());
        return false;
    }
    // The support check above has already established that there is a device.
    GfxDevice& device = *GetGfxDevice();
    device.SetActiveComputeProgram(state.program);
    // The device gets the whole block with its sizes, offsets and dirty mask; cbSlots says where
    // this kernel expects each buffer. The mask is not cleared here but after the dispatch.
    device.UpdateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles, m_DirtyMask, m_ConstantDataSize, m_ConstantData,
        m_ConstantBufferSizes, m_ConstantBufferOffsets, state.cbSlots);
    const ComputeShaderKernel& kernel = variant.kernels[kernelIndex];
    // Each count is capped with TableCount, because the arrays passed beside it have a fixed
    // length.
    device.UpdateComputeResources(TableCount(kernel.textures.size()), state.textureIDs, state.textureDimensions, state.textureBindPoints,
        TableCount(kernel.builtinSamplers.size()), state.samplers, TableCount(kernel.inBuffers.size()), state.inputBuffers,
        state.inputBindPoints, state.inputCounters, TableCount(kernel.outBuffers.size()), state.outputBuffers, state.outputTextureIDs,
        state.outputTextureDimensions, state.outputBindPoints, state.outputCounters);
    return true;
}

bool ComputeShader::Dispatch(uint32_t kernelIndex, uint32_t x, uint32_t y, uint32_t z)
{
    if (!PrepareDispatch(kernelIndex))
        return false;
    GetGfxDevice()->DispatchComputeProgram(m_KernelStates[kernelIndex].program, x, y, z);
    // Reached only after a dispatch was issued; when the preparation fails, the written values
    // stay marked for a later attempt.
    ClearKernelDirtyBits(kernelIndex);
    return true;
}

bool ComputeShader::DispatchIndirect(uint32_t kernelIndex, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (!PrepareDispatch(kernelIndex))
        return false;
    // Differs from Dispatch only in the launch: the group counts come from the arguments buffer at
    // byteOffset instead of from the caller.
    GetGfxDevice()->DispatchComputeProgramIndirect(m_KernelStates[kernelIndex].program, arguments, byteOffset);
    ClearKernelDirtyBits(kernelIndex);
    return true;
}

// Drops a buffer from the input and output tables of each kernel by comparing addresses. Bind
// points and counters stay, so the slot can be bound again by name.
void ComputeShader::ForgetBuffer(const GfxBuffer* buffer)
{
    (void)s_ReleaseListenerInstalled;
    if (buffer == nullptr)
        return;
    for (uint32_t k = 0; k < m_KernelCount; ++k)
    {
        ComputeKernelState& state = m_KernelStates[k];
        for (GfxBuffer*& bound : state.inputBuffers)
            if (bound == buffer)
                bound = nullptr;
        for (GfxBuffer*& bound : state.outputBuffers)
            if (bound == buffer)
                bound = nullptr;
    }
}

// Clears the bits of the constant buffers this kernel uses and leaves the rest for other kernels.
// With buffers 0, 1 and 2 dirty and a kernel using 0 and 2, the mask goes from 7 to 2.
void ComputeShader::ClearKernelDirtyBits(uint32_t kernelIndex)
{
    if (kernelIndex >= m_KernelCount)
        return;
    const ComputeKernelState& state = m_KernelStates[kernelIndex];
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
        if (state.cbSlots[i] != -1)
            m_DirtyMask &= ~(1u << i);
}

// Builds the states, programs and constant block for the running device's variant. It expects the
// earlier ones to be gone, as OnLoaded arranges. Without a device it leaves the shader with no
// kernels, and dispatches are then refused.
void ComputeShader::CreateKernels()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    ComputeShaderVariant& variant = GetCompatibleVariant();
    // The OpenGL devices refill the list from the created programs.
    if (IsOpenGLRenderer(device->GetRenderer()))
        variant.constantBuffers.clear();

    m_KernelCount = uint32_t(variant.kernels.size());
    if (m_KernelCount != 0)
    {
        // One block of raw memory holds the states; they are constructed in place below and so
        // have to be destroyed by hand in FreeKernelStates.
        m_KernelStates = static_cast<ComputeKernelState*>(
            KAVRI_MALLOC_ALIGNED(kMemShader, sizeof(ComputeKernelState) * m_KernelCount, alignof(ComputeKernelState)));
        if (m_KernelStates == nullptr)
        {
            // The count must go back to 0, since other methods loop up to it without testing the
            // pointer.
            m_KernelCount = 0;
            return;
        }
        // Listed once, as soon as there are states to unbind from. FreeKernelStates uses the same
        // condition, a non-null m_KernelStates, to take the shader out again.
        ShadersWithKernels().push_back(this);
        for (uint32_t k = 0; k < m_KernelCount; ++k)
            new (&m_KernelStates[k]) ComputeKernelState();
    }

    for (uint32_t k = 0; k < m_KernelCount; ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeKernelState& state = m_KernelStates[k];
        state.program = device->CreateComputeProgram(kernel.code.data(), int32_t(kernel.code.size()));
        device->SetComputeProgramName(state.program, Format("%s.%s", GetName(), kernel.name.GetName()).c_str());
        // Has to come before the tables are filled, because the device may still change the
        // kernel's resources and the variant's constant buffers here. The cbSlots of earlier
        // kernels index that same constant buffer list, so its entries must keep their places.
        device->ResolveComputeProgramResources(state.program, kernel, variant.constantBuffers, state.looseUniforms, variant.resourcesResolved);
        // What the device reports must fit the tables too: beyond them nothing is written.
        if (variant.constantBuffers.size() > size_t(kMaxComputeBindings))
        {
            ErrorStringObject(Format("Compute shader '%s': more than %d constant buffers; the rest are ignored.", GetName(), kMaxComputeBindings).c_str(),
                GetInstanceID());
            // Keeps the first entries, whose indices earlier kernels may already use, and drops
            // only those beyond the tables.
            variant.constantBuffers.resize_initialized(size_t(kMaxComputeBindings));
        }
        if (!KernelFitsTables(kernel))
        {
            ErrorStringObject(Format("Compute shader '%s': kernel '%s' uses more resources than its tables hold (%d each); it is not created.",
                                  GetName(), kernel.name.GetName(), kMaxComputeBindings)
                                  .c_str(),
                GetInstanceID());
            // The program is given back, but the state keeps its place in the array, so the
            // indices of the other kernels still match what FindKernel returns.
            device->DestroyComputeProgram(state.program);
            state.looseUniforms.clear();
            continue;
        }
        // Matches the kernel's constant buffers to the variant's by name. If the variant lists A
        // and B and the kernel uses only B at bind point 3, cbSlots starts -1, 3.
        for (const ComputeShaderResource& entry : kernel.cbs)
        {
            for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
            {
                if (variant.constantBuffers[i].name != entry.name)
                    continue;
                state.cbSlots[i] = entry.bindPoint;
                break;
            }
        }
        // From here on the kernel's lists are known to fit, so the loops below index the tables
        // without a cap.
        for (size_t i = 0; i < kernel.textures.size(); ++i)
        {
            state.textureBindPoints[i] = kernel.textures[i].bindPoint;
            state.textureIDs[i] = 0;
            state.textureDimensions[i] = kDefaultTextureDimension;
        }
        // Two values are packed into one entry, the sampler in the upper 16 bits and its bind
        // point in the lower: sampler 2 at bind point 5 becomes 0x20005.
        for (size_t i = 0; i < kernel.builtinSamplers.size(); ++i)
            state.samplers[i] = (kernel.builtinSamplers[i].sampler << 16) | uint32_t(kernel.builtinSamplers[i].bindPoint);
        for (size_t i = 0; i < kernel.inBuffers.size(); ++i)
        {
            state.inputBindPoints[i] = kernel.inBuffers[i].bindPoint;
            state.inputCounters[i] = kernel.inBuffers[i].counter;
            state.inputBuffers[i] = nullptr;
        }
        for (size_t i = 0; i < kernel.outBuffers.size(); ++i)
        {
            state.outputBindPoints[i] = kernel.outBuffers[i].bindPoint;
            state.outputCounters[i] = kernel.outBuffers[i].counter;
            state.outputBuffers[i] = nullptr;
            state.outputTextureIDs[i] = 0;
            state.outputTextureDimensions[i] = kDefaultTextureDimension;
        }
    }

    // The parameters have not been written yet, so no buffer is marked as changed.
    m_DirtyMask = 0;
    m_ConstantBufferCount = TableCount(variant.constantBuffers.size());
    int64_t total = 0;
    // The buffers lie one after the other in a single block. Sizes 64, 32 and 16 give the offsets
    // 0, 64 and 96 and a total of 112.
    for (int32_t i = 0; i < m_ConstantBufferCount; ++i)
    {
        const int32_t size = variant.constantBuffers[size_t(i)].byteSize > 0 ? variant.constantBuffers[size_t(i)].byteSize : 0;
        m_ConstantBufferOffsets[i] = int32_t(total);
        m_ConstantBufferSizes[i] = size;
        m_ConstantBufferHandles[i] = 0;
        total += size;
        if (total > INT32_MAX)
        {
            ErrorStringObject(Format("Compute shader '%s': its constant buffers are too large.", GetName()).c_str(), GetInstanceID());
            // The buffer that would pass the limit is dropped along with those after it. Taking
            // its size off again keeps the total within the 32-bit cast below.
            m_ConstantBufferCount = i;
            total -= size;
            break;
        }
    }
    m_ConstantDataSize = int32_t(total);
    if (m_ConstantDataSize > 0)
    {
        // The block starts at zero, so parameters that are never set read as 0. If the allocation
        // fails, the size becomes 0 and WriteValueParameter skips the copy because the pointer is
        // null.
        m_ConstantData = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemShader, size_t(m_ConstantDataSize), 16));
        if (m_ConstantData == nullptr)
            m_ConstantDataSize = 0;
        else
            std::memset(m_ConstantData, 0, size_t(m_ConstantDataSize));
    }
    // The handles were set to 0 above and are the ones later passed to the device on dispatch and
    // release.
    device->CreateComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferSizes, m_ConstantBufferHandles);
}

// Gives back what the device holds but keeps the kernel states and the constant block, which
// FreeKernelStates frees. It needs the kernel count and the handles, so it must run before that
// method.
void ComputeShader::ReleaseDeviceResources()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (uint32_t k = 0; k < m_KernelCount; ++k)
    {
        device->DestroyComputeProgram(m_KernelStates[k].program);
        m_KernelStates[k].looseUniforms.clear_dealloc();
    }
    if (m_ConstantBufferCount > 0)
        device->DestroyComputeConstantBuffers(m_ConstantBufferCount, m_ConstantBufferHandles);
    for (int32_t& handle : m_ConstantBufferHandles)
        handle = 0;
}

void ComputeShader::FreeKernelStates()
{
    if (m_KernelStates != nullptr)
    {
        dynamic_array<ComputeShader*>& shaders = ShadersWithKernels();
        for (size_t i = 0; i < shaders.size(); ++i)
            if (shaders[i] == this)
            {
                // The last entry fills the gap, which avoids shifting the rest; the order of the
                // list carries no meaning.
                shaders[i] = shaders.back();
                shaders.pop_back();
                break;
            }
    }
    // The states were made with placement new, so their destructors are called by hand before the
    // memory is freed.
    for (uint32_t k = 0; k < m_KernelCount; ++k)
        m_KernelStates[k].~ComputeKernelState();
    if (m_KernelStates != nullptr)
        KAVRI_FREE(kMemShader, m_KernelStates);
    if (m_ConstantData != nullptr)
        KAVRI_FREE(kMemShader, m_ConstantData);
    // Resetting the members lets this run again without effect, as happens when the destructor
    // follows UnloadKernels.
    m_KernelStates = nullptr;
    m_KernelCount = 0;
    m_ConstantData = nullptr;
    m_ConstantDataSize = 0;
    m_ConstantBufferCount = 0;
    m_DirtyMask = 0;
}

// Lets go of the device objects first and the memory second, for the same reason as OnLoaded. The
// variants stay, but until kernels are created again each dispatch is refused.
void ComputeShader::UnloadKernels()
{
    ReleaseDeviceResources();
    FreeKernelStates();
}

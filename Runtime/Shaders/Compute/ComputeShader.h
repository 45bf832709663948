// ComputeShader: the asset of compiled compute kernels for several back ends. After loading it
// picks the variant that fits the running device, creates one device program per kernel with its
// binding tables, lays the variant's constant buffers out in one CPU block, takes parameter
// writes and bindings, and dispatches kernels, uploading only the dirty buffers a kernel uses.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Shaders/ComputeShaderBase.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

#include <cstdint>

// The run-time state of one kernel of the chosen variant; every table has kMaxComputeBindings
// entries, indexed like the kernel's lists (constant buffer slots by constant buffer index).
struct ComputeKernelState
{
    ComputeProgramHandle program;
    int32_t cbSlots[kMaxComputeBindings];
    int32_t textureBindPoints[kMaxComputeBindings];
    TextureID textureIDs[kMaxComputeBindings];
    int32_t textureDimensions[kMaxComputeBindings];
    uint32_t samplers[kMaxComputeBindings];
    int32_t inputBindPoints[kMaxComputeBindings];
    ComputeBufferCounter inputCounters[kMaxComputeBindings];
    GfxBuffer* inputBuffers[kMaxComputeBindings];
    // Bit 31 set while a texture holds the slot.
    int32_t outputBindPoints[kMaxComputeBindings];
    ComputeBufferCounter outputCounters[kMaxComputeBindings];
    GfxBuffer* outputBuffers[kMaxComputeBindings];
    TextureID outputTextureIDs[kMaxComputeBindings];
    int32_t outputTextureDimensions[kMaxComputeBindings];
    dynamic_array<ComputeLooseUniform> looseUniforms{kMemDynamicArray};

    ComputeKernelState();
};

class ComputeShader : public NamedObject, public ComputeShaderBase
{
public:
    ComputeShader(MemLabel label, ObjectCreationMode mode);
    ~ComputeShader() override;
    static Object* Produce(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Renderer kind 24 means the running device.
    static constexpr int32_t kRunningRenderer = kGfxRendererCount;

    // The variant for the running device; an empty one is appended when none fits.
    ComputeShaderVariant& GetCompatibleVariant();
    ComputeShaderVariant& GetVariant(int32_t renderer, int32_t level);
    dynamic_array<ComputeShaderKernel>& GetVariantKernels(int32_t renderer, int32_t level) { return GetVariant(renderer, level).kernels; }
    dynamic_array<ComputeShaderCB>& GetVariantConstantBuffers(int32_t renderer, int32_t level) { return GetVariant(renderer, level).constantBuffers; }
    bool& GetVariantResourcesResolved(int32_t renderer, int32_t level) { return GetVariant(renderer, level).resourcesResolved; }
    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }

    // -1 and "Kernel '%s' not found" when the chosen variant has no kernel of the name.
    int32_t FindKernel(const FastPropertyName& name);
    bool HasKernel(const FastPropertyName& name);
    bool GetKernelThreadGroupSizes(uint32_t kernelIndex, uint32_t& x, uint32_t& y, uint32_t& z);

    // Copies at most the parameter's size into its constant buffer and marks the buffer dirty; a
    // name declared in no constant buffer goes to the kernels' loose uniforms of that name. False
    // only when the stored parameter does not lie inside its constant buffer (logged).
    bool WriteValueParameter(const FastPropertyName& name, int32_t byteCount, const void* data) override;
    bool BindTextureParameter(uint32_t kernelIndex, const FastPropertyName& name, TextureID texture, int32_t dimension);
    bool BindBufferParameter(uint32_t kernelIndex, const FastPropertyName& name, GfxBuffer* buffer) override;
    bool Dispatch(uint32_t kernelIndex, uint32_t x, uint32_t y, uint32_t z) override;
    bool DispatchIndirect(uint32_t kernelIndex, GfxBuffer* arguments, uint32_t byteOffset);
    bool PrepareDispatch(uint32_t kernelIndex);
    void ClearKernelDirtyBits(uint32_t kernelIndex);
    // Unbinds the device buffer from every kernel: a released compute buffer's device buffer is
    // gone, and a later dispatch must not hand it to the device.
    void ForgetBuffer(const GfxBuffer* buffer);

    void CreateKernels();
    void ReleaseDeviceResources();
    void FreeKernelStates();
    void UnloadKernels();

    uint32_t GetKernelCount() const { return m_KernelCount; }
    const ComputeKernelState* GetKernelState(uint32_t kernelIndex) const { return kernelIndex < m_KernelCount ? &m_KernelStates[kernelIndex] : nullptr; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantData() const { return m_ConstantData; }
    int32_t GetConstantDataSize() const { return m_ConstantDataSize; }

private:
    // Empties every variant whose lists do not fit the run-time tables (logged), after a read.
    void RefuseOversizedVariants();

    dynamic_array<ComputeShaderVariant> m_Variants;
    ComputeKernelState* m_KernelStates = nullptr;
    uint32_t m_KernelCount = 0;
    uint8_t* m_ConstantData = nullptr;
    int32_t m_ConstantDataSize = 0;
    uint32_t m_DirtyMask = 0;
    int32_t m_ConstantBufferCount = 0;
    int32_t m_ConstantBufferHandles[kMaxComputeBindings] = {};
    int32_t m_ConstantBufferSizes[kMaxComputeBindings] = {};
    int32_t m_ConstantBufferOffsets[kMaxComputeBindings] = {};
};

// The built-in resource "internalskinning.compute" that GPU skinning dispatches, or null while
// the built-in resources do not hold it; installed as the skinning kernels' lookup at start-up.
ComputeShaderBase* FindBuiltinSkinningComputeShader();

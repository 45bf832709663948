// Joining a Vulkan program to the draw: the draw-state description of a GpuProgramVK, the
// parameter stream's resource blocks bound through the draw state's descriptors with textures and
// buffers found in the texture manager, and the compute binding layout taken from what is bound.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKComputeProgram.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKProgramParameters.h"

#include <cstddef>
#include <cstdint>

class GpuProgramVK;
class VKTextureManager;

// The texture manager's records as the draw state finds them: the record's image (made ready for
// use) and its current sampler; for unknown ids and records without an image the manager's
// stand-in of the dimension with the default sampler, a null image where there is none
// (kVKImageDimensionNone asks for no stand-in).
VKBindableTexture FindManagedTexture(void* textureManager, int32_t textureId, int32_t dimension);

// The stream's resource blocks bound into a draw state: textures by id (the binding's texture
// unit is its binding word), buffers registered by id, samplers by their 9-bit code.
class VKDrawResourceBindings : public ProgramResourceBindings
{
public:
    VKDrawResourceBindings(VKDrawState& drawState, VKTextureManager& textures, VKCommandRecorder* recorder)
        : m_DrawState(drawState), m_Textures(textures), m_Recorder(recorder)
    {
    }
    virtual ~VKDrawResourceBindings() = default;

    void BindBuffer(int32_t bindingWord, uint32_t bufferId) override;
    void SetTextures(uint32_t count, const SamplerTextureBinding* textures) override;
    void SetSamplers(uint32_t count, const uint32_t* pairs) override;

private:
    VKDrawState& m_DrawState;
    VKTextureManager& m_Textures;
    VKCommandRecorder* m_Recorder;
};

// A program's draw-side description with what it points at. Whoever makes the program current
// keeps it alive while the draw state uses it; before SetupProgram it names the draw state, the
// bindings and the size of the value stream handed over.
struct VKBoundProgram
{
    VKDrawProgram draw;
    dynamic_array<ConstantBufferLayout> constantBuffers{kMemGfxDevice};
    GpuProgramVK* program;
    // The parameter record the program was set up with: later property sheets are read through it.
    const GpuProgramParameters* parameters;
    VKDrawState* drawState;
    ProgramResourceBindings* bindings;
    size_t streamSize;
    uint64_t fenceValue;

    VKBoundProgram() = default;
    VKBoundProgram(const VKBoundProgram&) = delete;
    VKBoundProgram& operator=(const VKBoundProgram&) = delete;
};

// False (and nothing usable filled) for a program that cannot draw: a placeholder or one marked
// unsupported, a refused pipeline layout among them, so no draw ever binds a null layout.
bool BindDrawProgram(GpuProgramVK& program, VKBoundProgram& out);

// What a compute dispatch has bound, as the kernel's layout is made from it.
ComputeBindingLayout ComputeBindingLayoutOf(const VKDescriptorState& descriptors);

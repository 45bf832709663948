// Applying a Vulkan program's parameter values for a draw: the value sections written into its
// constant buffers, the buffer, texture and sampler blocks handed on, and the program's expressions
// evaluated over the values just written into the 64-bit variant mask.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>

class GpuProgramVK;
class VKConstantBufferState;
struct ExpressionEnvironment;
struct SamplerTextureBinding;

// Where every write of one application goes: the draw's constant buffers, the current buffer
// (-1: the values are only skipped) and the fence value of the current submission.
struct ConstantBufferWriter
{
    VKConstantBufferState* state;
    uint64_t fenceValue;
    int32_t current;
};

// What the rest of the device does with the stream's resource blocks (the device's buffer
// binding and its texture and sampler binding operations).
class ProgramResourceBindings
{
public:
    virtual void BindBuffer(int32_t bindingWord, uint32_t bufferId) = 0;
    virtual void SetTextures(uint32_t count, const SamplerTextureBinding* textures) = 0;
    // count {bind point, sampler} pairs.
    virtual void SetSamplers(uint32_t count, const uint32_t* pairs) = 0;

protected:
    ~ProgramResourceBindings() = default;
};

// One value section: entries {int16 index into values, uint16 count, the values} until index -1.
// Matrices are count x 64 bytes, scalars count x 4, vectors count x 16 in the stream. Returns
// the position after the end entry; null when the section runs past end or names a parameter
// the list does not have (nothing after it is read).
const uint8_t* WriteValueBlock(ConstantBufferWriter& writer, const dynamic_array<GpuProgramParameters::ValueParameter>& values,
    const uint8_t* position, const uint8_t* end);

// The program became current: its constant buffers carved out of one ring allocation.
void SetupProgramConstantBuffers(const GpuProgramVK& program, VKConstantBufferState& state, uint64_t fenceValue);

// The stream as the program's parameter description prepares it: the loose values (the
// expression parameters, written nowhere), one section per constant buffer, the texture block
// (a count and that many texture bindings), the buffer block ({index, id} pairs ended by -1) and
// the sampler block (a count and that many pairs). A program with expression inputs sets
// variantMask (bit i when expression i gives true); one without leaves it as it was.
void ApplyProgramParameters(GpuProgramVK& program, const GpuProgramParameters& parameters, ConstantBufferWriter writer,
    ProgramResourceBindings& bindings, const uint8_t* stream, size_t streamSize, uint64_t& variantMask);

// Puts the built-in functions ("equals", "ivec2".."ivec4", "vec2".."vec4", "bvec2".."bvec4") the
// program's expressions name into the environment's function table (sized like names); the
// caller frees them with DestroyExpressionBuiltins.
void RegisterExpressionBuiltins(ExpressionEnvironment& environment, const dynamic_array<EngineString>& names);
void DestroyExpressionBuiltins(ExpressionEnvironment& environment);

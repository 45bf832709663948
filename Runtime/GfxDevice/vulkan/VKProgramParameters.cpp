// Per-draw parameter application of Vulkan programs and the built-in functions their expressions
// call.
#include "Runtime/GfxDevice/vulkan/VKProgramParameters.h"

#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstring>

namespace
{
    // Decodes the byte stream of a draw into constant buffer writes, resource bindings and a
    // shader variant mask. ApplyProgramParameters moves one read position through value blocks,
    // textures, buffers and samplers in that fixed order. A malformed value block turns the
    // position into null, and Read then refuses everything after it. Expressions are evaluated
    // last, because their inputs are loaded from the constant buffers that the value blocks have
    // just filled. The built-in functions they call are created for that one evaluation and
    // destroyed after it.
    constexpr uint32_t kEndOfBuffers = 0xFFFFFFFFu;
    // Conversions of up to this many bytes use the stack.
    constexpr size_t kStackConversionBytes = 2000;

    // Converts the first component alone, as the kernels run with a count of 1. That is enough for
    // VectorFunction, which reads component 0 of the result.
    ExpressionValue Convert(const ExpressionValue& value, ExpressionBaseType type)
    {
        // The language's own kernels convert: x + 0 in int or float, x != false in bool.
        if (type == kExpressionBool)
            return GetBinaryOpKernel(kExpressionOpNotEquals, kExpressionBool)(value, ExpressionValue::Bool(false), 1);
        const ExpressionValue zero = type == kExpressionInt ? ExpressionValue::Int(0) : ExpressionValue::Float(0.0f);
        return GetBinaryOpKernel(kExpressionOpPlus, type)(value, zero, 1);
    }

    // Compares in the higher of the two base types and over the shorter of the two lengths: an int
    // value with 2 components against a float value with 4 is compared as float over 2.
    class EqualsFunction : public ExpressionFunction
    {
    public:
        ExpressionValue Call(const ExpressionValue* arguments) override
        {
            const ExpressionValue& a = arguments[0];
            const ExpressionValue& b = arguments[1];
            const int32_t type = a.baseType > b.baseType ? a.baseType : b.baseType;
            // Without a comparable type there is no kernel to pick, so the first argument comes
            // back unchanged.
            if (type < kExpressionBool || type > kExpressionFloat)
                return a;
            const uint32_t count = a.count < b.count ? a.count : b.count;
            return GetBinaryOpKernel(kExpressionOpEquals, ExpressionBaseType(type))(a, b, count);
        }
    };

    // Builds a vector from single values: component i comes from the first component of argument
    // i, so a vector argument is not spread over several components. Call is given no argument
    // count and reads m_Count entries, which the caller must supply.
    class VectorFunction : public ExpressionFunction
    {
    public:
        VectorFunction(ExpressionBaseType type, uint32_t count) : m_Type(type), m_Count(count) {}
        ExpressionValue Call(const ExpressionValue* arguments) override
        {
            ExpressionValue result(m_Type, m_Count);
            for (uint32_t i = 0; i < m_Count; ++i)
            {
                const ExpressionValue component = Convert(arguments[i], m_Type);
                if (m_Type == kExpressionBool)
                    result.SetBool(i, component.GetBool(0));
                else if (m_Type == kExpressionInt)
                    result.SetInt(i, component.GetInt(0));
                else
                    result.SetFloat(i, component.GetFloat(0));
            }
            return result;
        }

    private:
        ExpressionBaseType m_Type;
        uint32_t m_Count;
    };

    // The order is tied to CreateBuiltin, which works out type and size from the position: equals
    // first, then int, float and bool groups with sizes 2, 3 and 4. A name inserted elsewhere
    // would shift the ones after it to the wrong type or size.
    const char* const kBuiltinNames[] = {"equals", "ivec2", "ivec3", "ivec4", "vec2", "vec3", "vec4", "bvec2", "bvec3", "bvec4"};

    ExpressionFunction* CreateBuiltin(int which)
    {
        if (which == 0)
            return KAVRI_NEW(EqualsFunction, kMemUtility)();
        const ExpressionBaseType types[] = {kExpressionInt, kExpressionFloat, kExpressionBool};
        // For position 5, "vec3": (5 - 1) / 3 = 1 selects float and (5 - 1) % 3 + 2 = 3 gives
        // three components.
        return KAVRI_NEW(VectorFunction, kMemUtility)(types[(which - 1) / 3], uint32_t((which - 1) % 3 + 2));
    }

    // The offset is in bytes within the writer's current buffer, which must be a valid index;
    // WriteValueBlock skips entries while it is negative.
    void Write(ConstantBufferWriter& writer, const void* data, uint32_t length, uint32_t offset)
    {
        // Most writes land in storage the program's setup just allocated: they need neither the
        // comparison nor the move.
        if (uint8_t* storage = writer.state->GetWritableRange(writer.current, length, offset))
            std::memcpy(storage, data, length);
        else
            writer.state->WriteConstantBuffer(writer.fenceValue, writer.current, data, length, offset, false);
    }

    // Elements in 16-byte slots, converted to integers when the parameter is of an integer type;
    // the last element takes only its columns.
    void WriteSlots(ConstantBufferWriter& writer, const GpuProgramParameters::ValueParameter& value, const uint8_t* data, uint32_t count,
        uint32_t sourceStride, uint32_t columns)
    {
        // Three scalars take 2 * 16 + 4 = 36 bytes. The count must be at least 1, since 0 - 1
        // would wrap around; WriteValueBlock filters out zero.
        const uint32_t length = (count - 1) * 16 + columns * 4;
        const bool integer = value.type != kShaderValueFloat;
        if (!integer && sourceStride == 16)
        {
            Write(writer, data, length, uint32_t(value.index));
            return;
        }
        uint8_t stackBuffer[kStackConversionBytes];
        uint8_t* buffer = length <= sizeof(stackBuffer) ? stackBuffer : static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, length));
        // Scalars fill 4 of the 16 bytes in a slot. Clearing first makes the gaps zero and not
        // leftover memory.
        std::memset(buffer, 0, length);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Elements before the last copy their full source width. For two integer vectors of 3
            // columns the first copies 4 components and the second 3, which ends exactly at the
            // length of 28 bytes.
            const uint32_t components = i + 1 == count ? columns : sourceStride / 4;
            for (uint32_t c = 0; c < components; ++c)
            {
                float f;
                std::memcpy(&f, data + i * sourceStride + c * 4, 4);
                if (integer)
                {
                    // The stream carries floats for integer parameters too, so the conversion
                    // happens here, on the way into the buffer.
                    const int32_t n = ExpressionFloatToInt(f);
                    std::memcpy(buffer + i * 16 + c * 4, &n, 4);
                }
                else
                    std::memcpy(buffer + i * 16 + c * 4, &f, 4);
            }
        }
        Write(writer, buffer, length, uint32_t(value.index));
        if (buffer != stackBuffer)
            KAVRI_FREE(kMemTempAlloc, buffer);
    }

    // Fails without moving the position when too few bytes are left, and also when the position is
    // null. That lets callers chain reads after a failed block without testing for it separately.
    template<typename T>
    bool Read(const uint8_t*& position, const uint8_t* end, T& out)
    {
        if (position == nullptr || size_t(end - position) < sizeof(T))
            return false;
        std::memcpy(&out, position, sizeof(T));
        position += sizeof(T);
        return true;
    }

    // The values of one expression input, taken from the constant buffer's data just written.
    void LoadInput(const ExpressionInput& input, const VKConstantBufferState& state, ExpressionValue& value)
    {
        // An input that cannot be loaded keeps the default value it was given when the environment
        // was set up.
        if (input.constantBuffer < 0 || input.constantBuffer >= state.GetCount() || input.offset < 0)
            return;
        const ConstantBufferRecord& record = state.GetRecord(input.constantBuffer);
        // A negative component count becomes a huge unsigned number and is limited to 4 like any
        // other large count.
        const uint32_t components = uint32_t(input.componentCount) < 4 ? uint32_t(input.componentCount) : 4;
        // The sum is made in 64 bits so that a large offset cannot wrap past the check. In a
        // 16-byte buffer, offset 4 with 3 components ends at 16 and passes; offset 8 with 4 ends
        // at 24 and is refused.
        if (record.data == nullptr || uint64_t(input.offset) + components * 4 > uint64_t(record.size))
            return;
        value.baseType = input.type;
        value.count = components;
        std::memset(value.storage, 0, sizeof(value.storage));
        if (input.type != kExpressionBool)
        {
            std::memcpy(value.storage, record.data + input.offset, components * 4);
            return;
        }
        // Bools are 4-byte values in the buffer and one byte per component in an expression value.
        for (uint32_t c = 0; c < components; ++c)
        {
            int32_t n;
            std::memcpy(&n, record.data + input.offset + c * 4, 4);
            value.SetBool(c, n != 0);
        }
    }
}

// Reads entries of a 16-bit index, a 16-bit count and the data until the index -1. Returns the
// position after that end entry, or null when the block is cut short or names an unknown
// parameter; entries before the fault have been written by then.
const uint8_t* WriteValueBlock(ConstantBufferWriter& writer, const dynamic_array<GpuProgramParameters::ValueParameter>& values,
    const uint8_t* position, const uint8_t* end)
{
    for (;;)
    {
        int16_t index;
        uint16_t count;
        if (!Read(position, end, index) || !Read(position, end, count))
            return nullptr;
        // The end entry has a count as well, already consumed above, so it takes 4 bytes in the
        // stream.
        if (index == -1)
            return position;
        if (index < 0 || size_t(index) >= values.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& value = values[size_t(index)];
        const bool matrix = (value.flags & 1) != 0;
        const bool scalar = !matrix && value.columns <= 1;
        // The stride is the size in the stream, not in the buffer: scalars are packed at 4 bytes
        // there and are spread to 16-byte slots later.
        const uint32_t stride = matrix ? 64 : scalar ? 4 : 16;
        const size_t bytes = size_t(count) * stride;
        if (size_t(end - position) < bytes)
            return nullptr;
        const uint8_t* data = position;
        position += bytes;
        // Skipped after the position has moved past the data, so the next entry is still read from
        // the right place.
        if (writer.current < 0 || count == 0)
            continue;
        if (matrix)
            Write(writer, data, uint32_t(bytes), uint32_t(value.index));
        else if (scalar && value.type == kShaderValueFloat && count == 1)
            Write(writer, data, 4, uint32_t(value.index));
        else if (!scalar && value.type == kShaderValueFloat)
            // Float vectors are already in 16-byte slots: the last one takes only its columns.
            Write(writer, data, (uint32_t(count) - 1) * 16 + uint32_t(value.columns) * 4, uint32_t(value.index));
        else
            WriteSlots(writer, value, data, count, stride, scalar ? 1 : value.columns);
    }
}

// The three program arrays run in parallel and must have equal lengths. Position i becomes the
// buffer index that value blocks and expression inputs use later, so this setup has to come before
// ApplyProgramParameters.
void SetupProgramConstantBuffers(const GpuProgramVK& program, VKConstantBufferState& state, uint64_t fenceValue)
{
    const size_t count = program.constantBufferNames.size();
    dynamic_array<ConstantBufferLayout> layouts(kMemTempAlloc);
    layouts.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        layouts[i] = {program.constantBufferNames[i], program.constantBufferSizes[i], program.constantBufferWords[i]};
    state.SetupConstantBuffers(fenceValue, layouts.data(), int(count), program.constantBufferBytes);
}

// Creates just the built-ins that the program's name table mentions and stores each at its name's
// index. The functions array must already be sized, and the objects stay allocated until
// DestroyExpressionBuiltins is called.
void RegisterExpressionBuiltins(ExpressionEnvironment& environment, const dynamic_array<EngineString>& names)
{
    for (int which = 0; which < int(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0])); ++which)
    {
        const int32_t at = FindExpressionName(names, EngineString(kBuiltinNames[which], kMemTempAlloc));
        if (at >= 0 && size_t(at) < environment.functions.size())
            environment.functions[size_t(at)] = CreateBuiltin(which);
    }
}

void DestroyExpressionBuiltins(ExpressionEnvironment& environment)
{
    for (ExpressionFunction*& function : environment.functions)
    {
        if (function != nullptr)
            KAVRI_DELETE(function, kMemUtility);
        // Clearing the entry makes a second call harmless.
        function = nullptr;
    }
}

void ApplyProgramParameters(GpuProgramVK& program, const GpuProgramParameters& parameters, ConstantBufferWriter writer,
    ProgramResourceBindings& bindings, const uint8_t* stream, size_t streamSize, uint64_t& variantMask)
{
    const uint8_t* end = stream + streamSize;
    const uint8_t* position = stream;
    // The first block belongs to no constant buffer. An index of -1 makes WriteValueBlock step
    // over its values without writing them; the writer is a copy, so the caller's own index is
    // unaffected.
    writer.current = -1;
    position = WriteValueBlock(writer, parameters.GetValues(), position, end);
    const std::vector<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    for (size_t m = 0; m < buffers.size() && position != nullptr; ++m)
    {
        // A block whose buffer the state does not have is still parsed, because the blocks behind
        // it can be found in no other way.
        writer.current = m < size_t(writer.state->GetCount()) ? int32_t(m) : -1;
        position = WriteValueBlock(writer, buffers[m].values, position, end);
    }

    uint32_t textureCount = 0;
    // Dividing the remaining bytes avoids the overflow that multiplying an arbitrary count could
    // cause. If the check fails, buffers and samplers are skipped too, as they come later in the
    // stream.
    if (Read(position, end, textureCount) && size_t(end - position) / sizeof(SamplerTextureBinding) >= textureCount)
    {
        // The entries are passed as a pointer into the stream, so they are valid just as long as
        // the stream itself.
        bindings.SetTextures(textureCount, reinterpret_cast<const SamplerTextureBinding*>(position));
        position += size_t(textureCount) * sizeof(SamplerTextureBinding);
        const dynamic_array<GpuProgramParameters::BufferParameter>& bufferParameters = parameters.GetBuffers();
        for (uint32_t index; Read(position, end, index) && index != kEndOfBuffers;)
        {
            uint32_t id = 0;
            if (!Read(position, end, id))
                break;
            // The id has already been read at this point, so an unknown index drops one binding
            // and the loop goes on with the next pair.
            if (index < bufferParameters.size())
                bindings.BindBuffer(bufferParameters[index].index, id);
        }
        uint32_t samplerCount = 0;
        if (Read(position, end, samplerCount) && size_t(end - position) / 8 >= samplerCount)
            bindings.SetSamplers(samplerCount, reinterpret_cast<const uint32_t*>(position));
    }

    // Without inputs the caller's variant mask is left as it was.
    if (program.expressionInputs.empty())
        return;
    const size_t nameCount = program.expressionNames.size();
    ExpressionEnvironment environment;
    // Names, values and functions share one index, so the two arrays get the length of the name
    // table.
    environment.values.resize_initialized(nameCount, ExpressionValue());
    environment.functions.resize_initialized(nameCount, nullptr);
    RegisterExpressionBuiltins(environment, program.expressionNames);
    for (const ExpressionInput& input : program.expressionInputs)
        if (input.ordinal >= 0 && size_t(input.ordinal) < nameCount)
            LoadInput(input, *writer.state, environment.values[size_t(input.ordinal)]);
    variantMask = 0;
    // The mask has 64 bits, and shifting by 64 or more would be undefined. Expressions past that
    // limit have no bit.
    for (size_t i = 0; i < program.expressions.size() && i < 64; ++i)
    {
        const ShaderExpression* expression = program.expressions[i];
        // A missing expression leaves its bit clear but keeps its place: if expressions 0 and 2
        // are true and 1 is null, the mask is 0x5.
        if (expression != nullptr && expression->Evaluate(environment).storage[0] != 0)
            variantMask |= uint64_t(1) << i;
    }
    DestroyExpressionBuiltins(environment);
}

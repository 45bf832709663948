// KavriEngine.ComputeShader on the native compute shader; its registrar also runs the compute
// buffer's calls, so one group holds both classes.
#include "Runtime/Bindings/ComputeShaderBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptingPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Wraps an id that is already a number; no string is looked up and the id is not checked.
FastPropertyName NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// Every value and array setter ends here, and here `this` is resolved, raising if there is no
// native shader. The byte count is narrowed to 32 bits, so callers must pass one that fits;
// WriteArray cuts its own.
void WriteValue(MonoObject* self, int32_t name, int64_t byteCount, const void* data)
{
    ComputeShader* shader = NativeOrRaise<ComputeShader>(self);
    shader->WriteValueParameter(NameOf(name), int32_t(byteCount), data);
}

// The array's length and first element are read before `this` is resolved.
void WriteArray(MonoObject* self, int32_t name, MonoArray* values, int elementSize)
{
    const uint32_t length = GetManagedArrayLength(values);
    // An empty array has no first element to point at, so it is passed on as null data with 0
    // bytes.
    const void* data = length != 0 ? GetManagedArrayElementAddress(values, 0, elementSize) : nullptr;
    // A managed array holds fewer than 2^31 elements, but times 64 that passes 32 bits: cut to what
    // a parameter write takes (no constant buffer is that large).
    const int64_t bytes = int64_t(length) * elementSize;
    // For example, 33554432 matrices of 64 bytes come to 2147483648, one more than INT32_MAX, and
    // a plain narrowing would turn that negative.
    WriteValue(self, name, bytes > INT32_MAX ? INT32_MAX : bytes, data);
}
} // namespace

// A negative index from the shader becomes an exception, so script code never receives one as a
// kernel. HasKernel is the way to ask without raising.
int32_t ComputeShader_FindKernel(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t kernel = NativeOrRaise<ComputeShader>(self)->FindKernel(ManagedStringToPropertyName(name));
    if (kernel < 0)
        RaiseKavriException("FindKernel failed");
    return kernel;
}

bool ComputeShader_HasKernel(MonoObject* self, ScriptingStringPtr name)
{
    return NativeOrRaise<ComputeShader>(self)->HasKernel(ManagedStringToPropertyName(name));
}

void ComputeShader_GetKernelThreadGroupSizes(MonoObject* self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    ComputeShader* shader = NativeOrRaise<ComputeShader>(self);
    // The kernel index is passed as unsigned, so -1 arrives as 4294967295. On failure the three
    // outputs are zeroed before the raise, which leaves the caller with defined values even though
    // the call throws.
    if (!shader->GetKernelThreadGroupSizes(uint32_t(kernel), *x, *y, *z))
    {
        *x = *y = *z = 0;
        RaiseKavriException("Invalid kernel index passed.");
    }
}

void ComputeShader_SetFloat(MonoObject* self, int32_t name, float value)
{
    // The pointer is to this call's own parameter, so it is valid only until WriteValue returns.
    WriteValue(self, name, sizeof(value), &value);
}

void ComputeShader_SetInt(MonoObject* self, int32_t name, int32_t value)
{
    WriteValue(self, name, sizeof(value), &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(MonoObject* self, int32_t name, const float* value)
{
    // Four floats of 4 bytes each.
    WriteValue(self, name, 16, value);
}

void ComputeShader_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    // Sixteen floats, taken in the order Matrix4x4f stores them; nothing is transposed here.
    WriteValue(self, name, 64, value);
}

void ComputeShader_Internal_SetFloats(MonoObject* self, int32_t name, MonoArray* values)
{
    // The last argument is the size of one array element, not of the whole write: three floats
    // give 12 bytes.
    WriteArray(self, name, values, 4);
}

void ComputeShader_Internal_SetInts(MonoObject* self, int32_t name, MonoArray* values)
{
    WriteArray(self, name, values, 4);
}

void ComputeShader_SetVectorArray(MonoObject* self, int32_t name, MonoArray* values)
{
    // One element is a whole four-float vector, so five of them write 80 bytes, packed with no
    // gaps.
    WriteArray(self, name, values, 16);
}

void ComputeShader_SetMatrixArray(MonoObject* self, int32_t name, MonoArray* values)
{
    // One element is a whole matrix, so two of them write 128 bytes.
    WriteArray(self, name, values, 64);
}

void ComputeShader_SetTexture(MonoObject* self, int32_t kernel, int32_t name, MonoObject* texture)
{
    // The texture is resolved before the shader, so when both are missing the exception is the one
    // for the texture.
    Texture* native = NativeOrRaise<Texture>(texture);
    ComputeShader* shader = NativeOrRaise<ComputeShader>(self);
    if (!shader->BindTextureParameter(uint32_t(kernel), NameOf(name), native->GetTextureID(), native->GetDimension()))
        RaiseKavriException("SetTexture failed");
}

void ComputeShader_SetTextureFromGlobal(MonoObject* self, int32_t kernel, int32_t name, int32_t globalName)
{
    const PropertySheet& global = GetGlobalPropertySheet();
    // A global name with no texture entry raises here, before the sheet is read for an id and
    // before `this` is resolved.
    if (global.FindEntry(globalName, kPropertyKindTexture) < 0)
        RaiseKavriException("SetTexture failed");
    const TextureID texture = GetSheetTextureID(global, globalName);
    ComputeShader* shader = NativeOrRaise<ComputeShader>(self);
    if (!shader->BindTextureParameter(uint32_t(kernel), NameOf(name), texture, 2))
        RaiseKavriException("SetTexture failed");
}

void ComputeShader_SetBuffer(MonoObject* self, int32_t kernel, int32_t name, MonoObject* buffer)
{
    // A null or released buffer raises "GetRef" before the shader is resolved, so passing null
    // cannot be used to unbind a buffer.
    GfxBuffer* handle = ComputeBufferOrRaise(buffer).GetBufferHandle();
    NativeOrRaise<ComputeShader>(self)->BindBufferParameter(uint32_t(kernel), NameOf(name), handle);
}

void ComputeShader_Dispatch(MonoObject* self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    NativeOrRaise<ComputeShader>(self)->Dispatch(uint32_t(kernel), uint32_t(x), uint32_t(y), uint32_t(z));
}

void ComputeShader_Internal_DispatchIndirect(MonoObject* self, int32_t kernel, MonoObject* arguments, uint32_t offset)
{
    // The argument buffer follows the same rule as in SetBuffer: it must be live, and it is
    // checked before `this`. The offset is passed on unchanged.
    GfxBuffer* handle = ComputeBufferOrRaise(arguments).GetBufferHandle();
    NativeOrRaise<ComputeShader>(self)->DispatchIndirect(uint32_t(kernel), handle, offset);
}

namespace
{
// Names and functions are both expanded from this list, which keeps their order the same. A new
// call needs a function called ComputeShader_ plus its entry here, or the function table does not
// compile.
#define KAVRI_COMPUTE_SHADER_CALLS(X) \
    X(FindKernel)                     \
    X(HasKernel)                      \
    X(GetKernelThreadGroupSizes)      \
    X(SetFloat)                       \
    X(SetInt)                         \
    X(INTERNAL_CALL_SetVector)        \
    X(INTERNAL_CALL_SetMatrix)        \
    X(Internal_SetFloats)             \
    X(Internal_SetInts)               \
    X(SetVectorArray)                 \
    X(SetMatrixArray)                 \
    X(SetTexture)                     \
    X(SetTextureFromGlobal)           \
    X(SetBuffer)                      \
    X(Dispatch)                       \
    X(Internal_DispatchIndirect)

#define KAVRI_COMPUTE_SHADER_NAME(method) "KavriEngine.ComputeShader::" #method,
#define KAVRI_COMPUTE_SHADER_FUNCTION(method) reinterpret_cast<const void*>(&ComputeShader_##method),
const char* const kComputeShaderNames[] = {KAVRI_COMPUTE_SHADER_CALLS(KAVRI_COMPUTE_SHADER_NAME) nullptr};
const void* const kComputeShaderFunctions[] = {KAVRI_COMPUTE_SHADER_CALLS(KAVRI_COMPUTE_SHADER_FUNCTION)};
#undef KAVRI_COMPUTE_SHADER_NAME
#undef KAVRI_COMPUTE_SHADER_FUNCTION
#undef KAVRI_COMPUTE_SHADER_CALLS
// Sixteen calls make seventeen names, counting the closing null, against sixteen functions.
static_assert(sizeof(kComputeShaderNames) / sizeof(kComputeShaderNames[0]) == sizeof(kComputeShaderFunctions) / sizeof(kComputeShaderFunctions[0]) + 1);

// Runs while static objects are initialised. The comma expression stores the registrar for the
// compute shader group and then yields true; the calls themselves are registered later, when that
// registrar is run.
const bool s_ComputeShaderBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsComputeShader, RegisterComputeShaderBindings), true);
} // namespace

void RegisterComputeShaderBindings()
{
    (void)s_ComputeShaderBindingsInstalled;
    RegisterBindingTable(kComputeShaderNames, kComputeShaderFunctions);
    // The buffer class has no group of its own in these bindings, so without this call its
    // internal calls would not be registered along with the shader's.
    RegisterComputeBufferBindings();
}

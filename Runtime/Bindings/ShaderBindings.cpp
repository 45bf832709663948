// KavriEngine.Shader's static calls. Nothing here raises: a missing property reads as its default.
#include "Runtime/Bindings/ShaderBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Bindings/ShaderVariantCollectionBindings.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/ScriptingPropertyArrays.h"
#include "Runtime/Shaders/ScriptingPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Textures/Texture.h"

// Carries the script class's static calls over to the global shader properties. Floats, vectors
// and matrices pass through the global property functions, while textures, buffers and arrays go
// straight to the global sheet. Integers have no store of their own: they are written and read as
// floats. A single macro list at the end produces two parallel tables, script names and native
// functions, which the registrar hands to the runtime along with the bindings of the related
// material and variant collection classes.
int32_t Shader_PropertyToID(ScriptingStringPtr name)
{
    return ManagedStringToPropertyName(name).index;
}

void Shader_SetGlobalFloatImpl(int32_t name, float value)
{
    SetGlobalFloatProperty(name, value);
}

void Shader_SetGlobalIntImpl(int32_t name, int32_t value)
{
    // Integers share the float store, so they are exact only up to 2^24: 16777217 is stored as
    // 16777216.
    SetGlobalFloatProperty(name, float(value));
}

void Shader_INTERNAL_CALL_SetGlobalVectorImpl(int32_t name, const float* value)
{
    SetGlobalVectorProperty(name, value);
}

void Shader_INTERNAL_CALL_SetGlobalMatrixImpl(int32_t name, const Matrix4x4f* value)
{
    SetGlobalMatrixProperty(name, value->m_Data);
}

void Shader_SetGlobalTextureImpl(int32_t name, MonoObject* texture)
{
    Object* object = texture != nullptr ? GetNativeObjectOfWrapper(texture) : nullptr;
    // The type is tested before the cast, so a wrapper around some other kind of object is treated
    // like a null texture.
    const Texture* native = object != nullptr && object->Is<Texture>() ? static_cast<const Texture*>(object) : nullptr;
    TexturePropertyNameSet names;
    // Only this member is filled in; whatever else the set holds keeps its default construction.
    names.name = name;
    // Called for a null texture as well, because that is what removes a texture set earlier under
    // this name.
    GetGlobalPropertySheet().SetTexture(names, native);
}

void Shader_SetGlobalBuffer(int32_t name, MonoObject* buffer)
{
    // The sheet receives a handle and not the managed object, so the conversion happens once, at
    // the time of the call.
    GetGlobalPropertySheet().SetBuffer(name, ComputeBufferHandleOfManaged(buffer));
}

void Shader_SetGlobalFloatArrayImpl(int32_t name, MonoArray* values, int32_t count)
{
    // The three array setters differ only in this type constant, which tells the shared helper how
    // to read the script's elements.
    SetSheetArrayFromScript(GetGlobalPropertySheet(), name, kScriptPropertyFloat, values, count);
}

void Shader_SetGlobalVectorArrayImpl(int32_t name, MonoArray* values, int32_t count)
{
    SetSheetArrayFromScript(GetGlobalPropertySheet(), name, kScriptPropertyVector4, values, count);
}

void Shader_SetGlobalMatrixArrayImpl(int32_t name, MonoArray* values, int32_t count)
{
    SetSheetArrayFromScript(GetGlobalPropertySheet(), name, kScriptPropertyMatrix4x4, values, count);
}

float Shader_GetGlobalFloatImpl(int32_t name)
{
    return GetGlobalFloatProperty(name);
}

int32_t Shader_GetGlobalIntImpl(int32_t name)
{
    // Truncated toward zero; values beyond the integer range saturate instead of being undefined.
    const float value = GetGlobalFloatProperty(name);
    // NaN is the one value unequal to itself. It has to be caught first: it fails both range tests
    // below and would reach the cast, where the conversion is undefined.
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2147483648, so the test catches everything from 2^31
    // upwards. The next float below, 2147483520, fits and is converted normally.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    // This bound is exactly representable, and at equality the result is the same as the cast
    // would give.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

void Shader_INTERNAL_CALL_GetGlobalVectorImpl(int32_t name, float* out)
{
    GetGlobalVectorProperty(name, out);
}

void Shader_INTERNAL_CALL_GetGlobalMatrixImpl(int32_t name, Matrix4x4f* out)
{
    GetGlobalMatrixProperty(name, out->m_Data);
}

MonoObject* Shader_GetGlobalTextureImpl(int32_t name)
{
    // The sheet keeps a texture id and not a pointer, so the texture is looked up again here. An
    // id that no longer finds a texture reads as null, like a name that was never set.
    const uint32_t id = GetSheetTextureID(GetGlobalPropertySheet(), name);
    Texture* texture = id != 0 ? Texture::FindTextureByID(id) : nullptr;
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

MonoArray* Shader_GetGlobalFloatArrayImpl(int32_t name)
{
    return GetSheetArrayToScript(GetGlobalPropertySheet(), name, kScriptPropertyFloat);
}

MonoArray* Shader_GetGlobalVectorArrayImpl(int32_t name)
{
    return GetSheetArrayToScript(GetGlobalPropertySheet(), name, kScriptPropertyVector4);
}

MonoArray* Shader_GetGlobalMatrixArrayImpl(int32_t name)
{
    return GetSheetArrayToScript(GetGlobalPropertySheet(), name, kScriptPropertyMatrix4x4);
}

void Shader_GetGlobalFloatArrayImplList(int32_t name, MonoObject* list)
{
    // The list variants fill a list supplied by the script, whereas the array getters above return
    // an array.
    FillScriptListFromSheet(GetGlobalPropertySheet(), name, kScriptPropertyFloat, list);
}

void Shader_GetGlobalVectorArrayImplList(int32_t name, MonoObject* list)
{
    FillScriptListFromSheet(GetGlobalPropertySheet(), name, kScriptPropertyVector4, list);
}

void Shader_GetGlobalMatrixArrayImplList(int32_t name, MonoObject* list)
{
    FillScriptListFromSheet(GetGlobalPropertySheet(), name, kScriptPropertyMatrix4x4, list);
}

namespace
{
// Both tables are expanded from this one list, which keeps names and functions in step. A new call
// needs an entry here and a function of the same name with the Shader_ prefix.
#define KAVRI_SHADER_CALLS(X) \
    X(PropertyToID) \
    X(SetGlobalFloatImpl) \
    X(SetGlobalIntImpl) \
    X(INTERNAL_CALL_SetGlobalVectorImpl) \
    X(INTERNAL_CALL_SetGlobalMatrixImpl) \
    X(SetGlobalTextureImpl) \
    X(SetGlobalBuffer) \
    X(SetGlobalFloatArrayImpl) \
    X(SetGlobalVectorArrayImpl) \
    X(SetGlobalMatrixArrayImpl) \
    X(GetGlobalFloatImpl) \
    X(GetGlobalIntImpl) \
    X(INTERNAL_CALL_GetGlobalVectorImpl) \
    X(INTERNAL_CALL_GetGlobalMatrixImpl) \
    X(GetGlobalTextureImpl) \
    X(GetGlobalFloatArrayImpl) \
    X(GetGlobalVectorArrayImpl) \
    X(GetGlobalMatrixArrayImpl) \
    X(GetGlobalFloatArrayImplList) \
    X(GetGlobalVectorArrayImplList) \
    X(GetGlobalMatrixArrayImplList)

// For SetGlobalIntImpl this gives the string "KavriEngine.Shader::SetGlobalIntImpl", and the macro
// below gives the address of Shader_SetGlobalIntImpl.
#define KAVRI_SHADER_CALL_NAME(call) "KavriEngine.Shader::" #call,
#define KAVRI_SHADER_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Shader_##call),
// Colours are stored as vectors, unconverted: their calls share the vector functions.
const char* const kShaderNames[] = {KAVRI_SHADER_CALLS(KAVRI_SHADER_CALL_NAME) "KavriEngine.Shader::INTERNAL_CALL_SetGlobalColorImpl",
    "KavriEngine.Shader::INTERNAL_CALL_GetGlobalColorImpl", nullptr};
// The two colour entries follow the list in the same order as their names, set and then get. The
// list's 21 calls and these two make 23 functions.
const void* const kShaderFunctions[] = {KAVRI_SHADER_CALLS(KAVRI_SHADER_CALL_FUNCTION)
    reinterpret_cast<const void*>(&Shader_INTERNAL_CALL_SetGlobalVectorImpl), reinterpret_cast<const void*>(&Shader_INTERNAL_CALL_GetGlobalVectorImpl)};
#undef KAVRI_SHADER_CALL_NAME
#undef KAVRI_SHADER_CALL_FUNCTION
#undef KAVRI_SHADER_CALLS
// The names have one element more, the closing null: 24 against 23. Only the counts are compared,
// so the hand-written colour entries must be kept in order by hand.
static_assert(sizeof(kShaderNames) / sizeof(kShaderNames[0]) == sizeof(kShaderFunctions) / sizeof(kShaderFunctions[0]) + 1);

// The comma expression runs the group registration during static initialisation and then yields
// true, which gives the constant its value.
const bool s_ShaderBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsShader, RegisterShaderBindings), true);
}

void RegisterShaderBindings()
{
    (void)s_ShaderBindingsInstalled;
    RegisterBindingTable(kShaderNames, kShaderFunctions);
    RegisterMaterialBindings();
    RegisterMaterialPropertyBlockBindings();
    // Also brings in WarmupAllShaders, a call of the Shader class whose function lives with the
    // variant collection's bindings.
    RegisterShaderVariantCollectionBindings();
}

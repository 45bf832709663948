// KavriEngine.Material's arrays through the shared array routines of the shaders. Readers hold a
// reference to the material's state block while they copy from its sheet.
#include "Runtime/Bindings/MaterialBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ScriptingPropertyArrays.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// A null wrapper, one without a native object and one whose object is not a material all raise the
// same exception. The type test makes the cast below valid.
Material* MaterialOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<Material>())
        RaiseNullObjectException(self);
    return static_cast<Material*>(object);
}

// Common path of the four array setters; the element kind picks both how the managed array is read
// and which native setter gets it.
void SetArray(MonoObject* self, int32_t name, ScriptPropertyElement element, MonoArray* values, int32_t count)
{
    // Resolved before the array is looked at, so a missing material is reported ahead of any
    // trouble with the values.
    Material* material = MaterialOrRaise(self);
    const void* elements = GetScriptArrayElements(values, element, count);
    // No elements means nothing to store: the property keeps its former value.
    if (elements == nullptr)
        return;
    switch (element)
    {
        case kScriptPropertyFloat: material->SetFloatArray(name, static_cast<const float*>(elements), count); break;
        case kScriptPropertyMatrix4x4: material->SetMatrixArray(name, static_cast<const Matrix4x4f*>(elements), count); break;
        // Vectors and colors both land here as runs of four floats. The count stays in elements,
        // so three colors pass 3, not 12.
        default: material->SetVectorArray(name, static_cast<const float*>(elements), count); break;
    }
}

// The material's current sheet for the length of the call.
template<class Read>
auto WithSheet(MonoObject* self, Read read)
{
    // The reference keeps the block, and with it the sheet, alive while the callback reads.
    MaterialStateBlock* block = MaterialOrRaise(self)->AcquireStateBlock();
    // The result must be complete before the release: a callback may not return a pointer or
    // reference into the sheet. It must also return something, as a void result could not be
    // stored.
    auto result = read(block->sheet);
    block->Release();
    return result;
}

MonoArray* GetArray(MonoObject* self, int32_t name, ScriptPropertyElement element)
{
    // Builds a new managed array while the sheet is held; the pointer returned refers to that
    // array, not to the sheet.
    return WithSheet(self, [&](const PropertySheet& sheet) { return GetSheetArrayToScript(sheet, name, element); });
}

void FillList(MonoObject* self, int32_t name, ScriptPropertyElement element, MonoObject* list)
{
    // Writes into the list the script passed in, so the getters ending in List return nothing
    // themselves.
    WithSheet(self, [&](const PropertySheet& sheet) {
        FillScriptListFromSheet(sheet, name, element, list);
        // A dummy value, there because WithSheet stores and returns what the callback gives.
        return true;
    });
}
}

void Material_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer)
{
    // The material is given the buffer's handle, not the managed object.
    MaterialOrRaise(self)->SetBuffer(name, ComputeBufferHandleOfManaged(buffer));
}

void Material_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetArray(self, name, kScriptPropertyFloat, values, count);
}

void Material_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetArray(self, name, kScriptPropertyVector4, values, count);
}

void Material_SetColorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    // Differs from the vector setter only in the element kind, which governs how the managed array
    // is read; both end in the same native setter.
    SetArray(self, name, kScriptPropertyColor, values, count);
}

void Material_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetArray(self, name, kScriptPropertyMatrix4x4, values, count);
}

MonoArray* Material_GetFloatArrayImpl(MonoObject* self, int32_t name)
{
    return GetArray(self, name, kScriptPropertyFloat);
}

MonoArray* Material_GetVectorArrayImpl(MonoObject* self, int32_t name)
{
    return GetArray(self, name, kScriptPropertyVector4);
}

MonoArray* Material_GetColorArrayImpl(MonoObject* self, int32_t name)
{
    // The kind given here decides the element type of the array the script gets.
    return GetArray(self, name, kScriptPropertyColor);
}

MonoArray* Material_GetMatrixArrayImpl(MonoObject* self, int32_t name)
{
    return GetArray(self, name, kScriptPropertyMatrix4x4);
}

void Material_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillList(self, name, kScriptPropertyFloat, list);
}

void Material_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillList(self, name, kScriptPropertyVector4, list);
}

void Material_GetColorArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillList(self, name, kScriptPropertyColor, list);
}

void Material_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillList(self, name, kScriptPropertyMatrix4x4, list);
}

// Returns true only if the pass was really applied; scripts must check it before drawing.
bool Material_SetPass(MonoObject* self, int32_t pass)
{
    Material* material = MaterialOrRaise(self);
    // Valid passes run from 0 to count - 1: with two passes, 1 is accepted, while 2 and -1 are
    // logged and refused.
    const int32_t count = material->GetPassCount();
    // Refused before anything is applied or recorded: the last pass stays what it was.
    if (pass < 0 || pass >= count)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material->GetName(), count)
                        .c_str());
        return false;
    }
    const int32_t channels = material->SetPass(pass, &GetDefaultPassContext(), 0, true);
    // Recorded even when applying failed, in which case the channels are -1. An index out of range
    // never gets this far.
    SetLastScriptPass(material->GetInstanceID(), channels);
    return channels != -1;
}

MonoObject* Material_GetTextureImpl(MonoObject* self, int32_t name)
{
    // A property without a texture gives null. Otherwise the texture's existing wrapper is
    // returned, or one is created.
    Texture* texture = MaterialOrRaise(self)->GetTexture(name);
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

namespace
{
// Single source of both tables, so a name and its function cannot drift apart. Each entry needs a
// function called Material_ plus the entry, declared before this point.
#define KAVRI_MATERIAL_CALLS(X) \
    X(SetPass) \
    X(GetTextureImpl) \
    X(SetBufferImpl) \
    X(SetFloatArrayImpl) \
    X(SetVectorArrayImpl) \
    X(SetColorArrayImpl) \
    X(SetMatrixArrayImpl) \
    X(GetFloatArrayImpl) \
    X(GetVectorArrayImpl) \
    X(GetColorArrayImpl) \
    X(GetMatrixArrayImpl) \
    X(GetFloatArrayImplList) \
    X(GetVectorArrayImplList) \
    X(GetColorArrayImplList) \
    X(GetMatrixArrayImplList)

#define KAVRI_MATERIAL_CALL_NAME(call) "KavriEngine.Material::" #call,
#define KAVRI_MATERIAL_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Material_##call),
// The fifteen names are followed by the nullptr that ends the table.
const char* const kMaterialNames[] = {KAVRI_MATERIAL_CALLS(KAVRI_MATERIAL_CALL_NAME) nullptr};
const void* const kMaterialFunctions[] = {KAVRI_MATERIAL_CALLS(KAVRI_MATERIAL_CALL_FUNCTION)};
#undef KAVRI_MATERIAL_CALL_NAME
#undef KAVRI_MATERIAL_CALL_FUNCTION
#undef KAVRI_MATERIAL_CALLS
// Sixteen names with the terminator against fifteen functions.
static_assert(sizeof(kMaterialNames) / sizeof(kMaterialNames[0]) == sizeof(kMaterialFunctions) / sizeof(kMaterialFunctions[0]) + 1);
}

// No static initializer installs this registrar here, so the calls become available once it is
// called directly.
void RegisterMaterialBindings()
{
    RegisterBindingTable(kMaterialNames, kMaterialFunctions);
}

// KavriEngine.MaterialPropertyBlock. The managed block's first field is the sheet pointer; the
// finalizer thread drops the block's reference, so that path touches only the count and the
// allocator, with the collector's hand-over marked for the race checker.
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/ScriptingPropertyArrays.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Threads/ThreadHandOff.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"

#include <cstring>

namespace
{
// Steps past the managed object header to the block's first field. InitBlock writes the sheet
// pointer there and GetMaterialPropertyBlockSheet reads it back, so both must keep using this one
// offset. The object must not be null; both callers test for that first.
uint8_t* PointerField(MonoObject* self)
{
    return reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset;
}

// Gives null instead of raising, which is what the finalizer path in DestroyBlock needs; the
// script calls go through SheetOrRaise.
PropertySheet* SheetOf(MonoObject* self)
{
    return GetMaterialPropertyBlockSheet(self);
}

// A null block and a block whose field is still null end in the same exception. The raise must not
// return, because the next statement dereferences the pointer.
PropertySheet& SheetOrRaise(MonoObject* self)
{
    PropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        RaiseNullReferenceException("GetRef");
    return *sheet;
}
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // Leaving before the sheet is created means no sheet is ever made without a block to hold it.
    if (self == nullptr)
        return;
    // Pending releases from finalized blocks are run before another sheet is made, so a script
    // that keeps creating blocks also works off the old ones.
    RunPendingFinalizedReleases();
    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemShader);
    // Copies the pointer value itself, 8 bytes on a 64-bit build, not the sheet. It has to be
    // stored before the hand-over is published, or the finalizer could read the field too early.
    std::memcpy(PointerField(self), &sheet, sizeof(sheet));
    // The finaliser reads the field on its own thread (ThreadHandOff.h).
    FinalizerHandOff::Publish();
}

void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    // Pairs with the Publish in InitBlock and must come before SheetOf reads the field on this
    // thread.
    FinalizerHandOff::Accept();
    // The sheet itself goes on the main thread, which wrote it last.
    ReleaseFinalizedValueOnMainThread([](void* sheet) { static_cast<PropertySheet*>(sheet)->Release(); }, SheetOf(self));
}

bool MaterialPropertyBlock_get_isEmpty(MonoObject* self)
{
    return SheetOrRaise(self).GetEntryCount() == 0;
}

// The sheet is emptied in place; the block's pointer field is not touched, so the block goes on
// using the same sheet.
void MaterialPropertyBlock_Clear(MonoObject* self)
{
    SheetOrRaise(self).Clear(true);
}

void MaterialPropertyBlock_SetFloatImpl(MonoObject* self, int32_t name, float value)
{
    SheetOrRaise(self).SetFloat(name, value, 0);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetVectorImpl(MonoObject* self, int32_t name, const float* value)
{
    SheetOrRaise(self).SetVector(name, value, 0);
}

// Stored as an ordinary vector entry that differs from SetVectorImpl only in its flag, which is
// why GetColorImpl searches for the vector kind.
void MaterialPropertyBlock_INTERNAL_CALL_SetColorImpl(MonoObject* self, int32_t name, const float* value)
{
    SheetOrRaise(self).SetVector(name, value, PropertySheet::kFlagColor);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetMatrixImpl(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    SheetOrRaise(self).SetMatrix(name, value->m_Data, 0);
}

void MaterialPropertyBlock_SetTextureImpl(MonoObject* self, int32_t name, MonoObject* texture)
{
    Object* object = texture != nullptr ? GetNativeObjectOfWrapper(texture) : nullptr;
    // The class test has to precede the cast. A null argument, a wrapper without a native object
    // and an object that is no texture all become null, and the sheet is still called with that
    // null.
    const Texture* native = object != nullptr && object->Is<Texture>() ? static_cast<const Texture*>(object) : nullptr;
    SheetOrRaise(self).SetTextureByName(name, native);
}

void MaterialPropertyBlock_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer)
{
    SheetOrRaise(self).SetBuffer(name, ComputeBufferHandleOfManaged(buffer), 0);
}

// The three array setters differ only in the property type they pass, which tells the shared
// helper how to read the elements. Array and count go on as given.
void MaterialPropertyBlock_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetSheetArrayFromScript(SheetOrRaise(self), name, kScriptPropertyFloat, values, count);
}

void MaterialPropertyBlock_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetSheetArrayFromScript(SheetOrRaise(self), name, kScriptPropertyVector4, values, count);
}

void MaterialPropertyBlock_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetSheetArrayFromScript(SheetOrRaise(self), name, kScriptPropertyMatrix4x4, values, count);
}

float MaterialPropertyBlock_GetFloatImpl(MonoObject* self, int32_t name)
{
    return GetSheetFloat(SheetOrRaise(self), name);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVectorImpl(MonoObject* self, int32_t name, float* out)
{
    GetSheetVector(SheetOrRaise(self), name, out);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetColorImpl(MonoObject* self, int32_t name, float* out)
{
    // Looks the entry up itself instead of using a GetSheet helper as the other getters do.
    const PropertySheet& sheet = SheetOrRaise(self);
    const int entry = sheet.FindEntry(name, kPropertyKindVector);
    // Index 0 is a valid entry, so only a negative result means the name is missing. The script
    // then gets 0, 0, 0, 0, with alpha zero as well.
    if (entry >= 0)
        sheet.GetVectorAt(entry, out);
    else
        std::memset(out, 0, 4 * sizeof(float));
}

void MaterialPropertyBlock_INTERNAL_CALL_GetMatrixImpl(MonoObject* self, int32_t name, Matrix4x4f* out)
{
    GetSheetMatrix(SheetOrRaise(self), name, out->m_Data);
}

MonoObject* MaterialPropertyBlock_GetTextureImpl(MonoObject* self, int32_t name)
{
    // The sheet yields a texture id, not a pointer, so the texture is looked up anew on each call.
    // Id 0, or an id that finds no texture, gives the script null.
    const uint32_t id = GetSheetTextureID(SheetOrRaise(self), name);
    Texture* texture = id != 0 ? Texture::FindTextureByID(id) : nullptr;
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

MonoArray* MaterialPropertyBlock_GetFloatArrayImpl(MonoObject* self, int32_t name)
{
    return GetSheetArrayToScript(SheetOrRaise(self), name, kScriptPropertyFloat);
}

MonoArray* MaterialPropertyBlock_GetVectorArrayImpl(MonoObject* self, int32_t name)
{
    return GetSheetArrayToScript(SheetOrRaise(self), name, kScriptPropertyVector4);
}

MonoArray* MaterialPropertyBlock_GetMatrixArrayImpl(MonoObject* self, int32_t name)
{
    return GetSheetArrayToScript(SheetOrRaise(self), name, kScriptPropertyMatrix4x4);
}

// The list variants fill a list the caller supplies instead of returning a new array; the property
// type again selects the element layout.
void MaterialPropertyBlock_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillScriptListFromSheet(SheetOrRaise(self), name, kScriptPropertyFloat, list);
}

void MaterialPropertyBlock_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillScriptListFromSheet(SheetOrRaise(self), name, kScriptPropertyVector4, list);
}

void MaterialPropertyBlock_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillScriptListFromSheet(SheetOrRaise(self), name, kScriptPropertyMatrix4x4, list);
}

namespace
{
// The one list from which both tables below are expanded, so a name and its function cannot drift
// apart. An entry X(Foo) needs a function MaterialPropertyBlock_Foo, or the build fails.
#define KAVRI_BLOCK_CALLS(X) \
    X(InitBlock) \
    X(DestroyBlock) \
    X(get_isEmpty) \
    X(Clear) \
    X(SetFloatImpl) \
    X(INTERNAL_CALL_SetVectorImpl) \
    X(INTERNAL_CALL_SetColorImpl) \
    X(INTERNAL_CALL_SetMatrixImpl) \
    X(SetTextureImpl) \
    X(SetBufferImpl) \
    X(SetFloatArrayImpl) \
    X(SetVectorArrayImpl) \
    X(SetMatrixArrayImpl) \
    X(GetFloatImpl) \
    X(INTERNAL_CALL_GetVectorImpl) \
    X(INTERNAL_CALL_GetColorImpl) \
    X(INTERNAL_CALL_GetMatrixImpl) \
    X(GetTextureImpl) \
    X(GetFloatArrayImpl) \
    X(GetVectorArrayImpl) \
    X(GetMatrixArrayImpl) \
    X(GetFloatArrayImplList) \
    X(GetVectorArrayImplList) \
    X(GetMatrixArrayImplList)

// X(Clear) becomes "KavriEngine.MaterialPropertyBlock::Clear", since adjacent string literals are
// joined.
#define KAVRI_BLOCK_CALL_NAME(call) "KavriEngine.MaterialPropertyBlock::" #call,
// The functions have different signatures, so their addresses are stored as untyped pointers.
#define KAVRI_BLOCK_CALL_FUNCTION(call) reinterpret_cast<const void*>(&MaterialPropertyBlock_##call),
// The closing null marks the end of the names; the function table has no such entry.
const char* const kBlockNames[] = {KAVRI_BLOCK_CALLS(KAVRI_BLOCK_CALL_NAME) nullptr};
const void* const kBlockFunctions[] = {KAVRI_BLOCK_CALLS(KAVRI_BLOCK_CALL_FUNCTION)};
#undef KAVRI_BLOCK_CALL_NAME
#undef KAVRI_BLOCK_CALL_FUNCTION
#undef KAVRI_BLOCK_CALLS
// 24 calls give 25 names with the terminator against 24 functions.
static_assert(sizeof(kBlockNames) / sizeof(kBlockNames[0]) == sizeof(kBlockFunctions) / sizeof(kBlockFunctions[0]) + 1);
}

void RegisterMaterialPropertyBlockBindings()
{
    RegisterBindingTable(kBlockNames, kBlockFunctions);
}

// The reader for code outside this file as well as for SheetOf. The null test comes first because
// PointerField only adds an offset and would turn a null block into a bad address.
PropertySheet* GetMaterialPropertyBlockSheet(MonoObject* block)
{
    if (block == nullptr)
        return nullptr;
    PropertySheet* sheet = nullptr;
    std::memcpy(&sheet, PointerField(block), sizeof(sheet));
    return sheet;
}

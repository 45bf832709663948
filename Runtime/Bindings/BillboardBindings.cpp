/*
 * Lets scripts create, read and edit billboard assets and point billboard renderers at them. Each
 * call turns the managed self into its native object, then forwards to it; arrays are copied
 * across the boundary in both directions through three shared templates. Material and billboard
 * references cross as instance IDs rather than pointers. One macro list at the end produces both
 * the name table and the function table, which the registrar hands over together.
 */
#include "Runtime/Bindings/BillboardBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

namespace
{
// Builds a new managed array holding a bytewise copy of the source, so T must have the same size
// and layout as the managed element. Six uint16_t values, for example, copy 12 bytes. A null class
// or a failed allocation gives null, while a count of zero gives an empty array.
template<class T>
void* NewArrayOf(ScriptingClass* elementClass, const T* source, uint32_t count)
{
    if (elementClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(elementClass, int(sizeof(T)), count);
    // With a count of zero there is no element 0 to address, and the source pointer may be null,
    // so the copy is skipped.
    if (array != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(T))), source, size_t(count) * sizeof(T));
    return array;
}

// A managed array's elements and count; null raises the null-argument error for the name.
template<class T>
const T* ElementsOrRaise(void* array, const char* name, uint32_t& count)
{
    // The raise has to leave this function, since the next line reads the array's length.
    if (array == nullptr)
        RaiseArgumentNullException(name);
    count = GetManagedArrayLength(array);
    // The pointer goes straight into the managed array's storage and is not a copy, so it is for
    // use within the current call. An empty array yields null with a count of 0.
    return count != 0 ? static_cast<const T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T)))) : nullptr;
}

// Copies out into a list's backing array: the caller's List<T> passes its array, grown to fit by
// the managed side first.
template<class T>
void CopyInto(void* array, const dynamic_array<T>& values)
{
    // A null or too short array is left untouched without an error, so nothing is ever partly
    // written. A longer one keeps its tail: 6 values into an array of 8 fill slots 0 to 5 and
    // leave 6 and 7 as they were.
    if (array == nullptr || GetManagedArrayLength(array) < values.size() || values.empty())
        return;
    std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(T))), values.data(), values.size() * sizeof(T));
}

// Creates the native half of a managed asset whose wrapper already exists. The order matters: the
// asset has its instance ID, has been reset and is bound to self by the time OnLoaded runs.
void BillboardAsset_Internal_Create(MonoObject* self)
{
    BillboardAsset* asset = KAVRI_NEW(BillboardAsset, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(asset);
    asset->Reset();
    BindScriptingWrapper(self, asset);
    asset->OnLoaded();
}

// The simple accessors use the result of NativeOrRaise without a null check, because a wrapper
// with no native object behind it raises instead of returning.
float BillboardAsset_get_width(MonoObject* self) { return NativeOrRaise<BillboardAsset>(self)->GetWidth(); }
void BillboardAsset_set_width(MonoObject* self, float value) { NativeOrRaise<BillboardAsset>(self)->SetWidth(value); }
float BillboardAsset_get_height(MonoObject* self) { return NativeOrRaise<BillboardAsset>(self)->GetHeight(); }
void BillboardAsset_set_height(MonoObject* self, float value) { NativeOrRaise<BillboardAsset>(self)->SetHeight(value); }
float BillboardAsset_get_bottom(MonoObject* self) { return NativeOrRaise<BillboardAsset>(self)->GetBottom(); }
void BillboardAsset_set_bottom(MonoObject* self, float value) { NativeOrRaise<BillboardAsset>(self)->SetBottom(value); }
int32_t BillboardAsset_get_imageCount(MonoObject* self) { return int32_t(NativeOrRaise<BillboardAsset>(self)->GetImageCount()); }
int32_t BillboardAsset_get_vertexCount(MonoObject* self) { return int32_t(NativeOrRaise<BillboardAsset>(self)->GetVertexCount()); }
int32_t BillboardAsset_get_indexCount(MonoObject* self) { return int32_t(NativeOrRaise<BillboardAsset>(self)->GetIndexCount()); }
// The asset holds its material as an instance ID, so the getter looks up the wrapper for that ID
// and the setter below converts the other way.
MonoObject* BillboardAsset_get_material(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<BillboardAsset>(self)->GetMaterial()); }
void BillboardAsset_set_material(MonoObject* self, MonoObject* material)
{
    NativeOrRaise<BillboardAsset>(self)->SetMaterial(InstanceIDOfManaged(material, kTypeRecordMaterial));
}

void* BillboardAsset_GetImageTexCoords(MonoObject* self)
{
    // The data is borrowed by reference only until it is copied. Scripts get their own array, so
    // editing it changes nothing in the asset until it is passed back through a setter.
    const BillboardData& data = NativeOrRaise<BillboardAsset>(self)->GetData();
    return NewArrayOf(reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().vector4), data.imageTexCoords.data(), uint32_t(data.imageTexCoords.size()));
}
void BillboardAsset_GetImageTexCoordsInternal(MonoObject* self, void* array) { CopyInto(array, NativeOrRaise<BillboardAsset>(self)->GetData().imageTexCoords); }
void BillboardAsset_SetImageTexCoords(MonoObject* self, void* array)
{
    // The asset is resolved before the array is looked at, so when both are missing the error is
    // about the asset.
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t count = 0;
    const Vector4f* values = ElementsOrRaise<Vector4f>(array, "imageTexCoords", count);
    asset->SetImageTexCoords(values, count);
}
// A list's backing array can be longer than the list, so the count says how many leading elements
// are in use. With an array of 8, a count of 5 passes 5 elements; a count of -1 or 9 is out of
// range and passes all 8. The vertex and index versions follow the same rule.
void BillboardAsset_SetImageTexCoordsInternalList(MonoObject* self, void* array, int32_t count)
{
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t length = 0;
    const Vector4f* values = ElementsOrRaise<Vector4f>(array, "imageTexCoords", length);
    asset->SetImageTexCoords(values, count >= 0 && uint32_t(count) <= length ? uint32_t(count) : length);
}

void* BillboardAsset_GetVertices(MonoObject* self)
{
    const BillboardData& data = NativeOrRaise<BillboardAsset>(self)->GetData();
    return NewArrayOf(reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().vector2), data.vertices.data(), uint32_t(data.vertices.size()));
}
void BillboardAsset_GetVerticesInternal(MonoObject* self, void* array) { CopyInto(array, NativeOrRaise<BillboardAsset>(self)->GetData().vertices); }
void BillboardAsset_SetVertices(MonoObject* self, void* array)
{
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t count = 0;
    const Vector2f* values = ElementsOrRaise<Vector2f>(array, "vertices", count);
    asset->SetVertices(values, count);
}
void BillboardAsset_SetVerticesInternalList(MonoObject* self, void* array, int32_t count)
{
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t length = 0;
    const Vector2f* values = ElementsOrRaise<Vector2f>(array, "vertices", length);
    asset->SetVertices(values, count >= 0 && uint32_t(count) <= length ? uint32_t(count) : length);
}

void* BillboardAsset_GetIndices(MonoObject* self)
{
    const BillboardData& data = NativeOrRaise<BillboardAsset>(self)->GetData();
    // Indices are 16-bit on both sides, so the managed element class must be the unsigned 16-bit
    // one to match the copied size.
    return NewArrayOf(GetCommonManagedClasses().uint16Class, data.indices.data(), uint32_t(data.indices.size()));
}
void BillboardAsset_GetIndicesInternal(MonoObject* self, void* array) { CopyInto(array, NativeOrRaise<BillboardAsset>(self)->GetData().indices); }
void BillboardAsset_SetIndices(MonoObject* self, void* array)
{
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t count = 0;
    const uint16_t* values = ElementsOrRaise<uint16_t>(array, "indices", count);
    asset->SetIndices(values, count);
}
void BillboardAsset_SetIndicesInternalList(MonoObject* self, void* array, int32_t count)
{
    BillboardAsset* asset = NativeOrRaise<BillboardAsset>(self);
    uint32_t length = 0;
    const uint16_t* values = ElementsOrRaise<uint16_t>(array, "indices", length);
    asset->SetIndices(values, count >= 0 && uint32_t(count) <= length ? uint32_t(count) : length);
}

// The asset's and the camera's values into a script's block, for drawing the card by hand.
void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* properties, MonoObject* camera)
{
    // The lookups here return null instead of raising, so that each missing object gets its own
    // message below. The checks run in the order asset, block, camera, and the first one missing
    // decides the error.
    BillboardAsset* asset = NativeOrNull<BillboardAsset>(self);
    PropertySheet* sheet = properties != nullptr ? GetMaterialPropertyBlockSheet(properties) : nullptr;
    Camera* view = NativeOrNull<Camera>(camera);
    if (asset == nullptr)
        RaiseNullReferenceException("The billboard asset is missing");
    if (sheet == nullptr)
        RaiseNullReferenceException("The material property block is missing");
    if (view == nullptr)
        RaiseNullReferenceException("The camera is missing");
    // All three pointers are known to be non-null here. The sheet is passed by reference and
    // filled in place, so the script sees the values in the block it supplied.
    MakeBillboardMaterialProperties(*sheet, asset->GetData(), view->GetWorldToCameraMatrix(), view->GetPosition());
}

MonoObject* BillboardRenderer_get_billboard(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<BillboardRenderer>(self)->GetBillboard()); }
void BillboardRenderer_set_billboard(MonoObject* self, MonoObject* asset)
{
    // The expected type record goes along with the managed object, here the billboard asset's, as
    // the material setter does with its own.
    NativeOrRaise<BillboardRenderer>(self)->SetBillboard(InstanceIDOfManaged(asset, kTypeRecordBillboardAsset));
}

// The single list of calls, expanded once for names and once for functions, which keeps both
// tables in the same order. A new call needs its function, named class_method, and one line here.
// X(BillboardAsset, get_width) becomes "KavriEngine.BillboardAsset::get_width" and the address of
// BillboardAsset_get_width.
#define KAVRI_BILLBOARD_CALLS(X) \
    X(BillboardAsset, Internal_Create) \
    X(BillboardAsset, get_width) \
    X(BillboardAsset, set_width) \
    X(BillboardAsset, get_height) \
    X(BillboardAsset, set_height) \
    X(BillboardAsset, get_bottom) \
    X(BillboardAsset, set_bottom) \
    X(BillboardAsset, get_imageCount) \
    X(BillboardAsset, get_vertexCount) \
    X(BillboardAsset, get_indexCount) \
    X(BillboardAsset, get_material) \
    X(BillboardAsset, set_material) \
    X(BillboardAsset, GetImageTexCoords) \
    X(BillboardAsset, GetImageTexCoordsInternal) \
    X(BillboardAsset, SetImageTexCoords) \
    X(BillboardAsset, SetImageTexCoordsInternalList) \
    X(BillboardAsset, GetVertices) \
    X(BillboardAsset, GetVerticesInternal) \
    X(BillboardAsset, SetVertices) \
    X(BillboardAsset, SetVerticesInternalList) \
    X(BillboardAsset, GetIndices) \
    X(BillboardAsset, GetIndicesInternal) \
    X(BillboardAsset, SetIndices) \
    X(BillboardAsset, SetIndicesInternalList) \
    X(BillboardAsset, MakeMaterialProperties) \
    X(BillboardRenderer, get_billboard) \
    X(BillboardRenderer, set_billboard)

#define KAVRI_BILLBOARD_NAME(klass, name) "KavriEngine." #klass "::" #name,
#define KAVRI_BILLBOARD_FUNCTION(klass, name) reinterpret_cast<const void*>(&klass##_##name),
// The nullptr closes the name table; each expanded entry brings its own comma, so none is written
// before it.
const char* const kBillboardNames[] = {KAVRI_BILLBOARD_CALLS(KAVRI_BILLBOARD_NAME) nullptr};
const void* const kBillboardFunctions[] = {KAVRI_BILLBOARD_CALLS(KAVRI_BILLBOARD_FUNCTION)};
#undef KAVRI_BILLBOARD_NAME
#undef KAVRI_BILLBOARD_FUNCTION
// 27 calls give 28 names, counting the closing nullptr, against 27 functions.
static_assert(sizeof(kBillboardNames) / sizeof(kBillboardNames[0]) == sizeof(kBillboardFunctions) / sizeof(kBillboardFunctions[0]) + 1);

// The comma expression runs the call for its effect and then yields true, which lets a constant's
// initializer do the work during static initialization. Only the registrar's address is handed
// over at this point; the tables are registered when it is called.
const bool s_BillboardBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsBillboardAsset, RegisterBillboardBindings), true);
} // namespace

// Reading the flag and discarding it counts as a use of a constant that nothing else refers to.
void RegisterBillboardBindings()
{
    (void)s_BillboardBindingsInstalled;
    RegisterBindingTable(kBillboardNames, kBillboardFunctions);
}

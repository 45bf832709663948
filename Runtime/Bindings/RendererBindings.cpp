// KavriEngine.Renderer. Materials cross as instance ids of the slots; the renderer's own copies
// are made by the materials' instantiation and written back into their slots.
#include "Runtime/Bindings/RendererBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererMaterials.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Script calls on a renderer turn the managed object into its native Renderer, raising when there
// is none, and then read or write material slots, the lightmap scale and offset, the bounds or the
// reflection probes. Slots hold instance ids, so the setters turn managed materials into ids, and
// the getters turn ids or fresh copies into wrappers. Both array getters share one array builder
// and differ only in the function that yields a slot's material. The names and functions for
// registration come from one macro list, which keeps them in step.
Renderer* RendererOrRaise(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->Is<Renderer>())
        RaiseNullObjectException(self);
    return static_cast<Renderer*>(object);
}

// Id 0, an id that finds nothing and an object of another type all come back as null, so the cast
// is only reached for a real Material.
Material* MaterialOfID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

int32_t InstanceIDOf(MonoObject* managed)
{
    return managed != nullptr ? GetInstanceIDOfManagedObject(managed) : 0;
}

MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// A managed Material[] with one wrapper (or null) per slot.
template<class SlotMaterial>
MonoArray* NewMaterialArray(int count, SlotMaterial slotMaterial)
{
    // A missing class or a failed allocation returns null before slotMaterial is called, so a
    // failed call makes no material copies.
    MonoClass* materialClass = GetManagedClassForEngineType(&kTypeRecordMaterial);
    if (materialClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(materialClass), int(sizeof(void*)), uint32_t(count));
    if (array == nullptr)
        return nullptr;
    // With the instantiating getter each pass may also replace that slot's id in the renderer, so
    // this loop is not a pure read.
    for (int i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))),
            WrapperOf(slotMaterial(i)));
    return static_cast<MonoArray*>(array);
}
}

void SetFirstMaterial(Renderer& renderer, int32_t materialInstanceID)
{
    // Slot 0 must exist before it is written. Only an empty renderer is resized: 0 slots become 1,
    // while 3 stay 3 and slots 1 and 2 keep their materials.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, materialInstanceID);
}

void SetStaticLightmapST(Renderer& renderer, const Vector4f& scaleOffset)
{
    // The string made by Format is a temporary that lives until the whole ReportLogEntry call
    // ends, so passing its c_str() is valid here but keeping the pointer would not be.
    if (renderer.IsStaticBatched())
        ReportLogEntry(Format("The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the "
                              "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.",
                           renderer.GetName())
                           .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, renderer.GetInstanceID());
    renderer.SetLightmapST(scaleOffset, 0);
}

MonoObject* Renderer_GetMaterial(MonoObject* self)
{
    // Reading this can change the renderer: the first read puts its own copy into slot 0 and later
    // reads return that copy. Without slots the result is null.
    return WrapperOf(GetInstantiatedMaterial(*RendererOrRaise(self), 0));
}

MonoObject* Renderer_GetSharedMaterial(MonoObject* self)
{
    Renderer* renderer = RendererOrRaise(self);
    // The count is tested first because an empty renderer has no slot 0 to read. No copy is made,
    // so edits to the result reach whatever else uses the material.
    return renderer->GetMaterialCount() > 0 ? WrapperOf(MaterialOfID(renderer->GetMaterial(0))) : nullptr;
}

void Renderer_SetMaterial(MonoObject* self, MonoObject* material)
{
    SetFirstMaterial(*RendererOrRaise(self), InstanceIDOf(material));
}

MonoArray* Renderer_GetMaterialArray(MonoObject* self)
{
    Renderer* renderer = RendererOrRaise(self);
    return NewMaterialArray(renderer->GetMaterialCount(), [renderer](int slot) { return GetInstantiatedMaterial(*renderer, slot); });
}

MonoArray* Renderer_GetSharedMaterialArray(MonoObject* self)
{
    Renderer* renderer = RendererOrRaise(self);
    return NewMaterialArray(renderer->GetMaterialCount(), [renderer](int slot) { return MaterialOfID(renderer->GetMaterial(slot)); });
}

void Renderer_SetMaterialArrayImpl(MonoObject* self, MonoArray* materials)
{
    Renderer* renderer = RendererOrRaise(self);
    // The array's length becomes the number of ids handed on. The null-array case relies on this
    // length being 0.
    const uint32_t count = GetManagedArrayLength(materials);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_initialized(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = nullptr;
        // A null element keeps its place as id 0, so {A, null, B} gives three ids with 0 in the
        // middle and later materials do not move up.
        std::memcpy(&element, GetManagedArrayElementAddress(materials, i, int(sizeof(void*))), sizeof(element));
        ids[i] = InstanceIDOf(element);
    }
    renderer->SetMaterialArray(ids);
}

void Renderer_SetStaticLightmapST_Injected(MonoObject* self, const Vector4f* scaleOffset)
{
    SetStaticLightmapST(*RendererOrRaise(self), *scaleOffset);
}

void Renderer_get_bounds_Injected(MonoObject* self, AABB* out)
{
    *out = GetRendererWorldBounds(RendererOrRaise(self)->GetGameObjectPtr());
}

void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Renderer* renderer = RendererOrRaise(self);
    // Tested after the renderer, so a call that lacks both raises the null-object exception and
    // not this one.
    if (result == nullptr)
        RaiseArgumentNullException("result");
    // The anchor may name a transform not loaded yet: scripts run on the main thread, so load it.
    const int32_t anchorID = renderer->GetProbeAnchor();
    Object* anchorObject = anchorID != 0 ? FindOrLoadPPtrTarget(anchorID) : nullptr;
    // An anchor id that finds nothing or names something other than a Transform counts as no
    // anchor.
    const Transform* anchor = anchorObject != nullptr && anchorObject->Is<Transform>() ? static_cast<const Transform*>(anchorObject) : nullptr;
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    // Without a manager the result stays empty, and the list is still prepared below for 0 items.
    if (const ReflectionProbeManager* manager = GetReflectionProbeManagerIfPresent())
        manager->GetClosestProbes(GetRendererWorldBounds(renderer->GetGameObjectPtr()), anchor, renderer->GetReflectionProbeUsage(), found);
    // Managed element: {ReflectionProbe probe; float weight}, the reference first.
    constexpr int kElementSize = int(sizeof(void*) * 2);
    void* items = PrepareManagedListItems(result,
        reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().reflectionProbeBlendInfo), kElementSize, uint32_t(found.size()));
    if (items == nullptr)
        return;
    // With 8-byte pointers an element takes 16 bytes: the probe reference in bytes 0 to 7, the
    // weight in 8 to 11, and 12 to 15 left unwritten.
    for (size_t i = 0; i < found.size(); ++i)
    {
        uint8_t* element = static_cast<uint8_t*>(GetManagedArrayElementAddress(items, uint32_t(i), kElementSize));
        StoreManagedReference(element, WrapperOf(found[i].probe));
        std::memcpy(element + sizeof(void*), &found[i].weight, sizeof(float));
    }
}

namespace
{
// An entry such as GetMaterial yields both the string "KavriEngine.Renderer::GetMaterial" and the
// address of Renderer_GetMaterial. A new call needs one line here and a function with the matching
// Renderer_ name.
#define KAVRI_RENDERER_CALLS(X) \
    X(GetMaterial) \
    X(GetSharedMaterial) \
    X(SetMaterial) \
    X(GetMaterialArray) \
    X(GetSharedMaterialArray) \
    X(SetMaterialArrayImpl) \
    X(SetStaticLightmapST_Injected) \
    X(get_bounds_Injected) \
    X(GetClosestReflectionProbesInternal)

#define KAVRI_RENDERER_CALL_NAME(call) "KavriEngine.Renderer::" #call,
#define KAVRI_RENDERER_CALL_FUNCTION(call) reinterpret_cast<const void*>(&Renderer_##call),
const char* const kRendererNames[] = {KAVRI_RENDERER_CALLS(KAVRI_RENDERER_CALL_NAME) nullptr};
const void* const kRendererFunctions[] = {KAVRI_RENDERER_CALLS(KAVRI_RENDERER_CALL_FUNCTION)};
#undef KAVRI_RENDERER_CALL_NAME
#undef KAVRI_RENDERER_CALL_FUNCTION
#undef KAVRI_RENDERER_CALLS
// The names carry one extra entry, the closing nullptr: 9 functions against 10 names.
static_assert(sizeof(kRendererNames) / sizeof(kRendererNames[0]) == sizeof(kRendererFunctions) / sizeof(kRendererFunctions[0]) + 1);
}

void RegisterRendererBindings()
{
    RegisterBindingTable(kRendererNames, kRendererFunctions);
}

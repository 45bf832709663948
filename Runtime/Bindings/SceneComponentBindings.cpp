// KavriEngine.Projector and KavriEngine.LensFlare on their native components.
#include "Runtime/Bindings/SceneComponentBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{

// Scripts may set any value: the projector's own check keeps its planes apart and its sizes away
// from zero.
void StoreChecked(MonoObject* self, float Projector::*field, float value)
{
    // The projector is resolved before anything is written, so a raise changes nothing. The
    // pointer to member lets this one helper serve all five float properties.
    Projector* projector = NativeOrRaise<Projector>(self);
    projector->*field = value;
    // This must follow the store, so that the check sees the new value beside the other fields. It
    // may adjust fields, so a getter can return something other than the value just set.
    projector->CheckConsistency();
}
}

// The field is read as it stands, including any change the consistency check made after an earlier
// store.
float Projector_get_nearClipPlane(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_NearClipPlane; }
// Each store is checked on its own. A script moving the planes from 1 and 10 to 20 and 30 that
// sets the near plane first has 20 checked against the old far plane of 10, so the order of the
// two assignments can matter.
void Projector_set_nearClipPlane(MonoObject* self, float value) { StoreChecked(self, &Projector::m_NearClipPlane, value); }
float Projector_get_farClipPlane(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_FarClipPlane; }
void Projector_set_farClipPlane(MonoObject* self, float value) { StoreChecked(self, &Projector::m_FarClipPlane, value); }
float Projector_get_fieldOfView(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_FieldOfView; }
void Projector_set_fieldOfView(MonoObject* self, float value) { StoreChecked(self, &Projector::m_FieldOfView, value); }
float Projector_get_aspectRatio(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_AspectRatio; }
void Projector_set_aspectRatio(MonoObject* self, float value) { StoreChecked(self, &Projector::m_AspectRatio, value); }
bool Projector_get_orthographic(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_Orthographic; }
void Projector_set_orthographic(MonoObject* self, bool value)
{
    // StoreChecked only takes float members, so the flag repeats its three steps here: resolve,
    // store, check.
    Projector* projector = NativeOrRaise<Projector>(self);
    projector->m_Orthographic = value;
    projector->CheckConsistency();
}
float Projector_get_orthographicSize(MonoObject* self) { return NativeOrRaise<Projector>(self)->m_OrthographicSize; }
void Projector_set_orthographicSize(MonoObject* self, float value) { StoreChecked(self, &Projector::m_OrthographicSize, value); }
// The mask is unsigned natively and signed in scripts. The cast keeps the bits, so a mask with all
// 32 bits set reads as -1.
int32_t Projector_get_ignoreLayers(MonoObject* self) { return int32_t(NativeOrRaise<Projector>(self)->m_IgnoreLayers); }
// A script value of -1 sets all 32 layer bits. No consistency check follows, unlike for the
// projection values.
void Projector_set_ignoreLayers(MonoObject* self, int32_t value) { NativeOrRaise<Projector>(self)->m_IgnoreLayers = uint32_t(value); }
// The projector keeps its material as an instance id, so the wrapper is looked up from that id on
// each read.
MonoObject* Projector_get_material(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<Projector>(self)->GetMaterial()); }
void Projector_set_material(MonoObject* self, MonoObject* material)
{
    // Resolved first, so a missing projector raises before the material is looked at.
    Projector* projector = NativeOrRaise<Projector>(self);
    projector->SetMaterial(InstanceIDOfManaged(material));
}

float LensFlare_get_brightness(MonoObject* self) { return NativeOrRaise<LensFlare>(self)->GetBrightness(); }
// The value has to go through the setter: writing it past SetBrightness would leave a registered
// source's entry in the flare manager at the old brightness. The same holds for the fade speed,
// colour and flare.
void LensFlare_set_brightness(MonoObject* self, float value) { NativeOrRaise<LensFlare>(self)->SetBrightness(value); }
float LensFlare_get_fadeSpeed(MonoObject* self) { return NativeOrRaise<LensFlare>(self)->GetFadeSpeed(); }
void LensFlare_set_fadeSpeed(MonoObject* self, float value) { NativeOrRaise<LensFlare>(self)->SetFadeSpeed(value); }
void LensFlare_get_color_Injected(MonoObject* self, ColorRGBAf* result)
{
    // The component is resolved before the pointer is tested, so a call that lacks both reports
    // the missing component. The pointer test must still come before the write through it.
    const LensFlare* flare = NativeOrRaise<LensFlare>(self);
    RaiseNullReferenceIfNull(result);
    *result = flare->GetColor();
}
void LensFlare_set_color_Injected(MonoObject* self, const ColorRGBAf* value)
{
    LensFlare* flare = NativeOrRaise<LensFlare>(self);
    // The colour is read through this pointer on the next line, so a null one has to raise here,
    // before the flare is changed.
    RaiseNullReferenceIfNull(value);
    flare->SetColor(*value);
}
MonoObject* LensFlare_get_flare(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<LensFlare>(self)->GetFlare()); }
void LensFlare_set_flare(MonoObject* self, MonoObject* flare)
{
    LensFlare* source = NativeOrRaise<LensFlare>(self);
    const int32_t id = InstanceIDOfManaged(flare);
    // The flare may not be in memory yet, so the lookup can load it. Id 0, which stands for no
    // flare, skips the lookup.
    Object* object = id != 0 ? FindOrLoadObject(id) : nullptr;
    // SetFlare takes a Flare pointer and not an id, so the type is tested before the cast. A null
    // argument, an id that finds nothing and an object of another type all pass null on.
    source->SetFlare(object != nullptr && object->Is<Flare>() ? static_cast<Flare*>(object) : nullptr);
}

namespace
{
// A name belongs to the function at the same index in kProjectorFunctions, so an entry added or
// moved here needs the same change there.
const char* const kProjectorNames[] = {
    "KavriEngine.Projector::get_nearClipPlane",
    "KavriEngine.Projector::set_nearClipPlane",
    "KavriEngine.Projector::get_farClipPlane",
    "KavriEngine.Projector::set_farClipPlane",
    "KavriEngine.Projector::get_fieldOfView",
    "KavriEngine.Projector::set_fieldOfView",
    "KavriEngine.Projector::get_aspectRatio",
    "KavriEngine.Projector::set_aspectRatio",
    "KavriEngine.Projector::get_orthographic",
    "KavriEngine.Projector::set_orthographic",
    "KavriEngine.Projector::get_orthographicSize",
    "KavriEngine.Projector::set_orthographicSize",
    "KavriEngine.Projector::get_ignoreLayers",
    "KavriEngine.Projector::set_ignoreLayers",
    "KavriEngine.Projector::get_material",
    "KavriEngine.Projector::set_material",
    nullptr,
};
// Casting to const void* drops the signatures, so the compiler cannot tell whether a function's
// parameters suit the managed method it is paired with.
const void* const kProjectorFunctions[] = {
    reinterpret_cast<const void*>(&Projector_get_nearClipPlane),
    reinterpret_cast<const void*>(&Projector_set_nearClipPlane),
    reinterpret_cast<const void*>(&Projector_get_farClipPlane),
    reinterpret_cast<const void*>(&Projector_set_farClipPlane),
    reinterpret_cast<const void*>(&Projector_get_fieldOfView),
    reinterpret_cast<const void*>(&Projector_set_fieldOfView),
    reinterpret_cast<const void*>(&Projector_get_aspectRatio),
    reinterpret_cast<const void*>(&Projector_set_aspectRatio),
    reinterpret_cast<const void*>(&Projector_get_orthographic),
    reinterpret_cast<const void*>(&Projector_set_orthographic),
    reinterpret_cast<const void*>(&Projector_get_orthographicSize),
    reinterpret_cast<const void*>(&Projector_set_orthographicSize),
    reinterpret_cast<const void*>(&Projector_get_ignoreLayers),
    reinterpret_cast<const void*>(&Projector_set_ignoreLayers),
    reinterpret_cast<const void*>(&Projector_get_material),
    reinterpret_cast<const void*>(&Projector_set_material),
};
// Only the lengths are compared: 16 functions against 16 names and the closing nullptr. Two
// swapped entries would still compile.
static_assert(sizeof(kProjectorNames) / sizeof(kProjectorNames[0]) == sizeof(kProjectorFunctions) / sizeof(kProjectorFunctions[0]) + 1);

// The two colour calls pass the struct by pointer and carry the _Injected suffix; the other values
// cross directly.
const char* const kLensFlareNames[] = {
    "KavriEngine.LensFlare::get_brightness",
    "KavriEngine.LensFlare::set_brightness",
    "KavriEngine.LensFlare::get_fadeSpeed",
    "KavriEngine.LensFlare::set_fadeSpeed",
    "KavriEngine.LensFlare::get_color_Injected",
    "KavriEngine.LensFlare::set_color_Injected",
    "KavriEngine.LensFlare::get_flare",
    "KavriEngine.LensFlare::set_flare",
    nullptr,
};
const void* const kLensFlareFunctions[] = {
    reinterpret_cast<const void*>(&LensFlare_get_brightness),
    reinterpret_cast<const void*>(&LensFlare_set_brightness),
    reinterpret_cast<const void*>(&LensFlare_get_fadeSpeed),
    reinterpret_cast<const void*>(&LensFlare_set_fadeSpeed),
    reinterpret_cast<const void*>(&LensFlare_get_color_Injected),
    reinterpret_cast<const void*>(&LensFlare_set_color_Injected),
    reinterpret_cast<const void*>(&LensFlare_get_flare),
    reinterpret_cast<const void*>(&LensFlare_set_flare),
};
// Here 8 functions stand against 9 entries, the last being the nullptr.
static_assert(sizeof(kLensFlareNames) / sizeof(kLensFlareNames[0]) == sizeof(kLensFlareFunctions) / sizeof(kLensFlareFunctions[0]) + 1);
}

// The two components have separate tables and registrars, so either can be registered without the
// other.
void RegisterProjectorBindings() { RegisterBindingTable(kProjectorNames, kProjectorFunctions); }
void RegisterLensFlareBindings() { RegisterBindingTable(kLensFlareNames, kLensFlareFunctions); }

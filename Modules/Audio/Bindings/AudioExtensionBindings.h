// The extension property calls that sources and listeners share: the same seven calls over the
// owner's list, registered under each class's name. Names are property-name ids.
#pragma once

#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace AudioBindings
{
// Maps seven script calls onto the AudioExtensionProperties list of the Owner type. Each call
// arrives with a managed object, Of resolves it to the native owner and its list, and one
// operation is forwarded; nothing is kept between calls. Owner needs a GetExtensionProperties
// method and must be accepted by NativeOrRaise. Names and functions are paired purely by position,
// so the name macro and the function array must keep the same order.
template<class Owner>
struct ExtensionPropertyCalls
{
    static AudioExtensionProperties& Of(MonoObject* self) { return NativeOrRaise<Owner>(self)->GetExtensionProperties(); }
    static int32_t Count(MonoObject* self) { return Of(self).Count(); }
    static int32_t CountFor(MonoObject* self, const int32_t* extension) { return Of(self).CountForExtension(*extension); }
    static void ExtensionName(MonoObject* self, int32_t index, int32_t* name) { *name = Of(self).ReadExtensionName(index); }
    static void PropertyName(MonoObject* self, int32_t index, int32_t* name) { *name = Of(self).ReadPropertyName(index); }
    static float Value(MonoObject* self, int32_t index) { return Of(self).ReadPropertyValue(index); }
    static bool Read(MonoObject* self, const int32_t* extension, const int32_t* property, float* value)
    {
        return Of(self).ReadProperty(*extension, *property, *value);
    }
    static void Clear(MonoObject* self, const int32_t* extension) { Of(self).Clear(*extension); }
};
}

// The seven call names of one class, in the order of the functions below.
#define KAVRI_AUDIO_EXTENSION_CALL_NAMES(className)                                                                             \
    {                                                                                                                           \
        className "::GetNumExtensionProperties", className "::INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension",          \
            className "::INTERNAL_CALL_ReadExtensionName", className "::INTERNAL_CALL_ReadExtensionPropertyName",                \
            className "::ReadExtensionPropertyValue", className "::INTERNAL_CALL_ReadExtensionProperty",                         \
            className "::INTERNAL_CALL_ClearExtensionProperties"                                                                 \
    }

// Taking the names as a reference to an array of seven makes an array of any other length a
// compile error.
template<class Owner>
void RegisterAudioExtensionPropertyBindings(const char* const (&names)[7])
{
    using Calls = AudioBindings::ExtensionPropertyCalls<Owner>;
    // The casts drop the signatures, so two swapped entries would still compile and bind a script
    // call to a function with other parameters. For example, names[4], ReadExtensionPropertyValue,
    // must meet Value, which takes a plain index, while names[5] meets Read, which takes pointers.
    const void* const functions[7] = {reinterpret_cast<const void*>(&Calls::Count), reinterpret_cast<const void*>(&Calls::CountFor),
        reinterpret_cast<const void*>(&Calls::ExtensionName), reinterpret_cast<const void*>(&Calls::PropertyName),
        reinterpret_cast<const void*>(&Calls::Value), reinterpret_cast<const void*>(&Calls::Read), reinterpret_cast<const void*>(&Calls::Clear)};
    for (int i = 0; i < 7; ++i)
        RegisterInternalCall(names[i], functions[i]);
}

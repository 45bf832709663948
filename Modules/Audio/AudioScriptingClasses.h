// The audio module's managed classes and methods in "KavriEngine.AudioModule.dll", found on first
// use and found again after the scripts' domain is reloaded.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

struct AudioScriptingClasses
{
    MonoClass* audioSettings = nullptr;
    MonoClass* audioClip = nullptr;
    MonoMethod* invokeOnAudioConfigurationChanged = nullptr;
    MonoMethod* invokeOnAudioManagerUpdate = nullptr;
    MonoMethod* invokeOnAudioSourcePlay = nullptr;
    MonoMethod* invokePCMReaderCallback = nullptr;
    MonoMethod* invokePCMSetPositionCallback = nullptr;
    // The element class of WebCamTexture.devices; a missing one is not reported.
    MonoClass* webCamDevice = nullptr;
};

// Empty (all null) without a managed runtime or the module's assembly.
const AudioScriptingClasses& GetAudioScriptingClasses();
// Forgets the table; the next use looks the classes up again.
void InvalidateAudioScriptingClasses();
// Whether the cache holds a table (none before the first use and after an unload).
bool HasAudioScriptingClasses();

enum AudioSettingsMethod
{
    kAudioSettingsOnAudioConfigurationChanged,
    kAudioSettingsOnAudioManagerUpdate,
};
// Calls the static method of KavriEngine.AudioSettings (with the bool argument when given);
// nothing when the method is missing.
void InvokeAudioSettingsStatic(AudioSettingsMethod method, const bool* argument);
// KavriEngine.AudioSettings.InvokeOnAudioSourcePlay with the source's managed object.
void InvokeOnAudioSourcePlay(MonoObject* source);

// The audio module's managed class table.
#include "Modules/Audio/AudioScriptingClasses.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
// Caches the managed classes and methods that native audio code calls, and makes two kinds of
// those calls. The three variables belong together: the table counts only while s_Built is set and
// s_Domain is the current domain, otherwise the next request fills it again. The Invoke functions
// request the table on each call, so they follow a domain change without keeping handles of their
// own.
AudioScriptingClasses s_Classes;
MonoDomain* s_Domain = nullptr;
bool s_Built = false;
}

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    if (!IsManagedRuntimeBound() || !HasCurrentManagedDomain())
    {
        // A separate empty table, so the cached one and its state stay untouched while there is no
        // runtime or domain.
        static const AudioScriptingClasses empty;
        return empty;
    }
    MonoDomain* domain = GetCurrentManagedDomain();
    if (s_Built && s_Domain == domain)
        return s_Classes;
    s_Classes = AudioScriptingClasses();
    s_Domain = domain;
    // Set before the lookups: a class that is not found stays null and is not searched for again
    // until the table is invalidated or the domain changes.
    s_Built = true;
    // Freed before the assemblies unload, so nothing reads handles of an unloaded domain.
    RegisterAssemblyReloadCallbacks(nullptr, &InvalidateAudioScriptingClasses);
    s_Classes.audioSettings = FindModuleClass("AudioSettings", "Audio");
    s_Classes.audioClip = FindModuleClass("AudioClip", "Audio");
    if (s_Classes.audioSettings != nullptr)
    {
        s_Classes.invokeOnAudioConfigurationChanged = FindManagedMethodByName(s_Classes.audioSettings, "InvokeOnAudioConfigurationChanged", 1);
        s_Classes.invokeOnAudioManagerUpdate = FindManagedMethodByName(s_Classes.audioSettings, "InvokeOnAudioManagerUpdate", 0);
        s_Classes.invokeOnAudioSourcePlay = FindManagedMethodByName(s_Classes.audioSettings, "InvokeOnAudioSourcePlay", 1);
    }
    if (s_Classes.audioClip != nullptr)
    {
        s_Classes.invokePCMReaderCallback = FindManagedMethodByName(s_Classes.audioClip, "InvokePCMReaderCallback_Internal", 1);
        s_Classes.invokePCMSetPositionCallback = FindManagedMethodByName(s_Classes.audioClip, "InvokePCMSetPositionCallback_Internal", 1);
    }
    s_Classes.webCamDevice = FindModuleClass("WebCamDevice", "Audio");
    return s_Classes;
}

bool HasAudioScriptingClasses()
{
    return s_Built;
}

void InvalidateAudioScriptingClasses()
{
    s_Classes = AudioScriptingClasses();
    s_Domain = nullptr;
    s_Built = false;
}

void InvokeAudioSettingsStatic(AudioSettingsMethod method, const bool* argument)
{
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    // Any value other than the configuration one selects the update method, so a new enumerator
    // needs its own case here.
    MonoMethod* target = method == kAudioSettingsOnAudioConfigurationChanged ? classes.invokeOnAudioConfigurationChanged : classes.invokeOnAudioManagerUpdate;
    if (target == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(target);
    // The argument has to suit the method: the configuration call was looked up with 1 and takes
    // the bool, the update call with 0 and takes none.
    if (argument != nullptr)
        call.AddBool(*argument);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}

void InvokeOnAudioSourcePlay(MonoObject* source)
{
    MonoMethod* target = GetAudioScriptingClasses().invokeOnAudioSourcePlay;
    if (target == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(target);
    call.AddObject(source);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}

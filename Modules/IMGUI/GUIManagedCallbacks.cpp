/*
 * Lets native GUI code call managed GUI methods through a table of looked-up entries. Each invoker
 * fetches its method from the table, adds the arguments in order and makes the call. The installed
 * hooks point at these invokers and not at the managed methods, so they stay valid when a script
 * reload empties the table and the next use fills it again. A managed exception ends in the plain
 * calls, becomes false or -1 where a result is expected, and is handed to the caller by the window
 * call.
 */
#include "Modules/IMGUI/GUIManagedCallbacks.h"

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Settings/CallbackLists.h"

namespace
{
// Read this through GetGUIManagedCallbacks, since the entries are null before the first build and
// after a release.
GUIManagedCallbacks s_Callbacks;
bool s_Built = false;

constexpr char kNamespace[] = "KavriEngine";

void Build()
{
    // Set even if lookups below fail, so a missing method is logged once for each build and not on
    // every GUI call.
    s_Built = true;
    s_Callbacks = GUIManagedCallbacks();
    s_Callbacks.makeMasterEventCurrent = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "Event", "Internal_MakeMasterEventCurrent");
    s_Callbacks.callWindowDelegate = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUI", "CallWindowDelegate");
    s_Callbacks.guiSkin = FindManagedClassOrLogError(kIMGUIAssemblyName, kNamespace, "GUISkin");
    s_Callbacks.guiStyle = FindManagedClassOrLogError(kIMGUIAssemblyName, kNamespace, "GUIStyle");
    s_Callbacks.getGUITargetAttrValue = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUITargetAttribute", "GetGUITargetAttrValue");
    s_Callbacks.endContainerGUIFromException = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "EndContainerGUIFromException");
    s_Callbacks.endGUIFromException = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "EndGUIFromException");
    s_Callbacks.processEvent = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "ProcessEvent");
    s_Callbacks.beginGUI = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "BeginGUI");
    s_Callbacks.endGUI = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "EndGUI");
    s_Callbacks.removeCapture = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "RemoveCapture");
    s_Callbacks.takeCapture = FindManagedMethodOrLogError(kIMGUIAssemblyName, kNamespace, "GUIUtility", "TakeCapture");
    // This lookup does not log, unlike the others, so a missing class only leaves the entry null.
    s_Callbacks.stylePainter = FindManagedClass(kIMGUIAssemblyName, kNamespace, "StylePainter");
}

void InvokeStatic(MonoMethod* method, ManagedCall& call)
{
    (void)method;
    // Receives what the managed method throws. It is not passed on, so callers of the plain
    // invokers cannot tell that the call failed.
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}
} // namespace

GUIManagedCallbacks& GetGUIManagedCallbacks()
{
    if (!s_Built)
    {
        Build();
        // A reload clears the table but not this registration, so the next build has to check
        // first or the release would be registered twice.
        if (!GetEngineEventCallbacks().didReloadScriptAssemblies.IsRegistered(ReleaseGUIManagedCallbacks))
            GetEngineEventCallbacks().didReloadScriptAssemblies.Register(ReleaseGUIManagedCallbacks);
    }
    return s_Callbacks;
}

void ReleaseGUIManagedCallbacks()
{
    // Only the pointers are dropped and nothing is freed. Copies of them taken before a reload
    // must not be used afterwards.
    s_Callbacks = GUIManagedCallbacks();
    s_Built = false;
}

void InvokeMakeMasterEventCurrent(int32_t display)
{
    MonoMethod* method = GetGUIManagedCallbacks().makeMasterEventCurrent;
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddInt(display);
    InvokeStatic(method, call);
}

int32_t InvokeGetGUITargetAttrValue(MonoClass* scriptClass, const char* methodName)
{
    MonoMethod* method = GetGUIManagedCallbacks().getGUITargetAttrValue;
    // The result -1 covers a missing method, a null class and a managed exception alike.
    if (method == nullptr || scriptClass == nullptr)
        return -1;
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    // The managed method takes a type object, not a class pointer, so the class is first turned
    // into its reflection type in the current domain.
    MonoReflectionType* type = g_MonoFunctions.mono_type_get_object(domain, GetManagedClassType(scriptClass));
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddObject(reinterpret_cast<MonoObject*>(type));
    call.AddString(methodName);
    MonoObject* exception = nullptr;
    const int32_t value = call.InvokeInt(&exception);
    // After an exception the returned number means nothing, so it is replaced.
    return exception != nullptr ? -1 : value;
}

void InvokeBeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutType)
{
    MonoMethod* method = GetGUIManagedCallbacks().beginGUI;
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(method);
    // Arguments are positional: the order of these calls has to match the parameters of the
    // managed method.
    call.AddInt(skinMode);
    call.AddInt(instanceID);
    call.AddInt(layoutType);
    InvokeStatic(method, call);
}

void InvokeEndGUI(int32_t layoutType)
{
    MonoMethod* method = GetGUIManagedCallbacks().endGUI;
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddInt(layoutType);
    InvokeStatic(method, call);
}

namespace
{
// True means that the managed handler ran to its end and accepted the exception. With no handler,
// or one that throws itself, the answer is false, so the original exception still counts as
// unhandled.
bool InvokeExceptionHandler(MonoMethod* method, void* exception)
{
    if (method == nullptr)
        return false;
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddObject(static_cast<MonoObject*>(exception));
    MonoObject* thrown = nullptr;
    const bool handled = call.InvokeBool(&thrown);
    return thrown == nullptr && handled;
}
} // namespace

bool InvokeEndGUIFromException(void* exception)
{
    return InvokeExceptionHandler(GetGUIManagedCallbacks().endGUIFromException, exception);
}

bool InvokeEndContainerGUIFromException(void* exception)
{
    return InvokeExceptionHandler(GetGUIManagedCallbacks().endContainerGUIFromException, exception);
}

void InvokeCallWindowDelegate(GUIWindow& window, GUIState&, void** exception)
{
    MonoMethod* method = GetGUIManagedCallbacks().callWindowDelegate;
    // This early return leaves the caller's exception slot untouched, so the caller has to set it
    // to null beforehand.
    if (method == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(method);
    // The delegate, skin and style are held through handles, and their targets are fetched only
    // now, for this one call.
    call.AddObject(static_cast<MonoObject*>(window.func.GetTarget()));
    call.AddInt(window.id);
    call.AddInt(window.instanceID);
    call.AddObject(static_cast<MonoObject*>(window.skin.GetTarget()));
    call.AddInt(window.forceRect ? 1 : 0);
    call.AddFloat(window.rect.width);
    call.AddFloat(window.rect.height);
    call.AddObject(static_cast<MonoObject*>(window.style.GetTarget()));
    // Written to the caller's slot after the call even when it is null, so a null there after a
    // completed call means the window function did not throw.
    MonoObject* thrown = nullptr;
    call.Invoke(&thrown);
    *exception = thrown;
}

void InvokeTakeCapture()
{
    if (MonoMethod* method = GetGUIManagedCallbacks().takeCapture)
    {
        ManagedCall call = ManagedCall::Prepare(method);
        InvokeStatic(method, call);
    }
}

void InvokeRemoveCapture()
{
    if (MonoMethod* method = GetGUIManagedCallbacks().removeCapture)
    {
        ManagedCall call = ManagedCall::Prepare(method);
        InvokeStatic(method, call);
    }
}

// No managed lookup happens here; the first hook that runs triggers it. The window call is
// installed through its own setter because it is not one of the GUI state's hooks.
void InstallGUIManagedHooks()
{
    GUIManagedHooks& hooks = GetGUIManagedHooks();
    hooks.makeMasterEventCurrent = InvokeMakeMasterEventCurrent;
    hooks.takeCapture = InvokeTakeCapture;
    hooks.removeCapture = InvokeRemoveCapture;
    hooks.beginGUI = InvokeBeginGUI;
    hooks.endGUI = InvokeEndGUI;
    hooks.endGUIFromException = InvokeEndGUIFromException;
    SetGUIWindowFunctionCall(InvokeCallWindowDelegate);
}

// The managed GUI methods and classes that native GUI code calls back, looked up once per
// scripting domain in "KavriEngine.IMGUIModule.dll"; a missing entry stays null and its call
// does nothing.
#pragma once

#include <cstdint>

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;

struct GUIManagedCallbacks
{
    MonoMethod* makeMasterEventCurrent = nullptr;
    MonoMethod* callWindowDelegate = nullptr;
    MonoClass* guiSkin = nullptr;
    MonoClass* guiStyle = nullptr;
    MonoMethod* getGUITargetAttrValue = nullptr;
    MonoMethod* endContainerGUIFromException = nullptr;
    MonoMethod* endGUIFromException = nullptr;
    MonoMethod* processEvent = nullptr;
    MonoMethod* beginGUI = nullptr;
    MonoMethod* endGUI = nullptr;
    MonoMethod* removeCapture = nullptr;
    MonoMethod* takeCapture = nullptr;
    MonoClass* stylePainter = nullptr;
};

inline constexpr char kIMGUIAssemblyName[] = "KavriEngine.IMGUIModule.dll";

// Built on first use; released (to be built again) when the script assemblies reload.
GUIManagedCallbacks& GetGUIManagedCallbacks();
void ReleaseGUIManagedCallbacks();
// Fills the GUI state's managed hooks with the invokers below.
void InstallGUIManagedHooks();

void InvokeMakeMasterEventCurrent(int32_t display);
int32_t InvokeGetGUITargetAttrValue(MonoClass* scriptClass, const char* methodName);
void InvokeBeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutType);
void InvokeEndGUI(int32_t layoutType);
bool InvokeEndGUIFromException(void* exception);
bool InvokeEndContainerGUIFromException(void* exception);
struct GUIState;
struct GUIWindow;
void InvokeCallWindowDelegate(GUIWindow& window, GUIState& state, void** exception);
void InvokeTakeCapture();
void InvokeRemoveCapture();

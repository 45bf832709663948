// The immediate-mode GUI module's services to the rest of the engine, published through
// SetIMGUIModule (ModuleInterfaces.h) while the module is present.
#pragma once

typedef struct _MonoClass MonoClass;

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() = default;
    // The managed "KavriEngine.GUIStyle" class of the module's assembly.
    virtual MonoClass* GetGUIStyleClass() = 0;
};

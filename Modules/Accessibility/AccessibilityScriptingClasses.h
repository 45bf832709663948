// The accessibility module's managed class table: VisionUtility, looked up on first use and
// rebuilt after every assembly load (freed before every unload), so it never holds a class of an
// unloaded domain.
#pragma once

typedef struct _MonoClass MonoClass;

struct AccessibilityScriptingClasses
{
    // Null when the assembly lacks it.
    MonoClass* visionUtility;
};

AccessibilityScriptingClasses* GetAccessibilityScriptingClasses();
void BuildAccessibilityScriptingClasses();
void FreeAccessibilityScriptingClasses();

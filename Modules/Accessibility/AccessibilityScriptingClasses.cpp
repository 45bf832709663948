/*
 * Keeps a single managed class table behind a file-level pointer. The first getter call builds it
 * and registers the build and free functions as reload callbacks. A reload replaces the table, so
 * callers should fetch it again and not keep the pointer.
 */
#include "Modules/Accessibility/AccessibilityScriptingClasses.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"

#include <cstring>

namespace
{
AccessibilityScriptingClasses* s_Classes = nullptr;
}

AccessibilityScriptingClasses* GetAccessibilityScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildAccessibilityScriptingClasses();
        RegisterAssemblyReloadCallbacks(BuildAccessibilityScriptingClasses, FreeAccessibilityScriptingClasses);
    }
    return s_Classes;
}

void BuildAccessibilityScriptingClasses()
{
    // Lets a build replace an existing table without leaking it; with no table this does nothing.
    FreeAccessibilityScriptingClasses();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(AccessibilityScriptingClasses), 16);
    std::memset(memory, 0, sizeof(AccessibilityScriptingClasses));
    AccessibilityScriptingClasses* classes = static_cast<AccessibilityScriptingClasses*>(memory);
    s_Classes = classes;
    classes->visionUtility = FindManagedClass("KavriEngine.AccessibilityModule.dll", "KavriEngine.Accessibility", "VisionUtility");
}

void FreeAccessibilityScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    KAVRI_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

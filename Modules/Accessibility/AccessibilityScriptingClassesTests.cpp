// The accessibility class table: built once, freed before an assembly unload, rebuilt after the
// load; without the class (no runtime here) it exists and holds null.
#include "Modules/Accessibility/AccessibilityScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"

#include <gtest/gtest.h>

TEST(AccessibilityScriptingClasses, TheTableIsBuiltOnceAndRebuiltAroundAReload)
{
    AccessibilityScriptingClasses* first = GetAccessibilityScriptingClasses();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, first->visionUtility) << "an assembly without the class gives null";
    EXPECT_EQ(first, GetAccessibilityScriptingClasses()) << "no reload, same table";

    CommonManagedClasses table{};
    RunBeforeAssemblyUnloadCallbacks(table);
    RunAfterAssemblyLoadCallbacks(table);
    AccessibilityScriptingClasses* rebuilt = GetAccessibilityScriptingClasses();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(rebuilt, GetAccessibilityScriptingClasses());
    // A second registration of the same pair is ignored: one more reload leaves one table.
    GetAccessibilityScriptingClasses();
    RunBeforeAssemblyUnloadCallbacks(table);
    RunAfterAssemblyLoadCallbacks(table);
    EXPECT_NE(nullptr, GetAccessibilityScriptingClasses());
    FreeAccessibilityScriptingClasses();
}

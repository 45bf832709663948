// The managed class cache: built once, rebuilt after every assembly reload, and a missing
// collision class named once per build.
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Physics2DScriptingClasses, TheCacheIsBuiltOnceAndRebuiltAfterAReload)
{
    // Must exist before the first Get, because the build itself logs the message counted below.
    LogTestCapture capture;
    Physics2DScriptingClasses* first = GetPhysics2DScriptingClasses();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetPhysics2DScriptingClasses()) << "no reload, same record";
    const std::vector<std::string> texts = capture.ListenedTexts();
    // Two Get calls but one message: the second call did not build again.
    const int missing = int(std::count(texts.begin(), texts.end(), "Unable to find type [KavriEngine.Physics2DModule.dll]KavriEngine.Collision2D"));
    EXPECT_EQ(1, missing) << "without a runtime the collision class is missing, named once";
    EXPECT_EQ(nullptr, first->contactPoint2DClass) << "the others are looked up silently";

    // Stands in for a reload by running the registered callbacks directly. The new record is not
    // compared with the old address, since the allocator may hand the same block back.
    CommonManagedClasses table{};
    RunBeforeAssemblyUnloadCallbacks(table);
    RunAfterAssemblyLoadCallbacks(table);
    Physics2DScriptingClasses* rebuilt = GetPhysics2DScriptingClasses();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(rebuilt, GetPhysics2DScriptingClasses());
    // Leaves no record behind, so a later Get starts with a build.
    FreePhysics2DScriptingClasses();
}

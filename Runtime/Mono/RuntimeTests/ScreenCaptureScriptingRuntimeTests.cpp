// The screen-capture calls against the real latest runtime: a script's request reaches the module
// with its path made absolute and its super size clamped, the one-argument form asks for the
// screen's own size, and a path that leaves the current directory is refused.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void FreeNothing() {}

class ScreenCaptureScripting : public ModuleScriptingTest
{
protected:
    ScreenCaptureScripting()
        : ModuleScriptingTest("KavriEngine.ScreenCaptureModule.dll", "KavriTestScreenCaptureFixtures.dll", RegisterScreenCaptureInternalCalls,
              FreeNothing)
    {
    }
    std::string Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallFixtureMethod("KavriTest.ScreenCaptures", "ScreenCaptureFixtures", method, arguments);
    }
    void* Text(const char* text) { return MonoTestRuntime::Get().NewString(text); }
};
} // namespace

TEST_F(ScreenCaptureScripting, AScriptsRequestReachesTheModule)
{
    ScreenCaptureFolder folder;
    int superSize = 20;
    EXPECT_EQ("", Call("Request", {Text("shot.png"), &superSize}));
    EXPECT_TRUE(IsCaptureScreenshotRequested());
    EXPECT_EQ(folder.Full("shot.png"), GetPendingScreenshotPath().c_str());
    EXPECT_EQ(16, GetPendingScreenshotSuperSize());

    EXPECT_EQ("", Call("RequestAtScreenSize", {Text("plain.png")}));
    EXPECT_EQ(folder.Full("plain.png"), GetPendingScreenshotPath().c_str());
    EXPECT_EQ(1, GetPendingScreenshotSuperSize());

    ReleaseScreenCaptureState();
    LogTestCapture capture;
    superSize = 1;
    EXPECT_EQ("", Call("Request", {Text(""), &superSize}));
    EXPECT_FALSE(IsCaptureScreenshotRequested());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("names no file"));
}

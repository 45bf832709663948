/*
 * Checks the version fallback, the attribute requests and the release of contexts. Most tests swap
 * the SDL calls for a fake driver that records attributes and refuses versions above a limit, so
 * the exact order of attempts can be compared. The fakes are plain functions and reach the driver
 * of the running test through one global pointer, which the fixture sets and clears. Two further
 * tests use SDL itself: one for its per-thread storage, one for a real off-screen context.
 */
#include "Runtime/Player/GLContext.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/SDLPlatform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A driver that offers core versions up to a limit (0: none at all) and logs every attempt.
struct FakeDriver
{
    int maxMajor = 4;
    int maxMinor = 3;
    std::map<int, int> attributes;
    std::vector<std::string> attempts;
    // Kept beside the map, which sorts by attribute number and so loses the order of the calls.
    std::vector<std::pair<int, int>> setOrder;
};
FakeDriver* s_Driver = nullptr;
// Only its address is used, as a context that is not null.
int s_ContextToken = 0;

int FakeSet(int attribute, int value)
{
    s_Driver->attributes[attribute] = value;
    s_Driver->setOrder.emplace_back(attribute, value);
    return 0;
}
// Returns what was last requested, which the fallback relies on to find its next step. An
// attribute that was never set reads as 0.
int FakeGet(int attribute, int* value)
{
    *value = s_Driver->attributes[attribute];
    return 0;
}
void* FakeCreate(SDL_Window*)
{
    const int major = s_Driver->attributes[kGLAttributeContextMajorVersion];
    const int minor = s_Driver->attributes[kGLAttributeContextMinorVersion];
    s_Driver->attempts.push_back(std::to_string(major) + "." + std::to_string(minor));
    // Versions are compared as two-digit numbers: with a limit of 4.3, a request for 4.4 is 44 >
    // 43 and refused, while 4.3 is accepted.
    if (s_Driver->maxMajor == 0 || major * 10 + minor > s_Driver->maxMajor * 10 + s_Driver->maxMinor)
        return nullptr;
    return &s_ContextToken;
}
void* FakeCurrentContext() { return nullptr; }
SDL_Window* FakeCurrentWindow() { return nullptr; }
bool FakeMakeCurrent(SDL_Window*, void*) { return true; }

constexpr GLContextFunctions kFakeFunctions = {FakeSet, FakeGet, FakeCreate, FakeCurrentContext, FakeCurrentWindow, FakeMakeCurrent};

class GLContextFallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Driver = &driver;
        SetGLContextFunctionsForTests(&kFakeFunctions);
    }
    void TearDown() override
    {
        // The fakes are taken out before the pointer is cleared, since they use it without a null
        // check.
        SetGLContextFunctionsForTests(nullptr);
        s_Driver = nullptr;
    }
    FakeDriver driver;
};
}

TEST_F(GLContextFallback, DriverUpTo43IsReachedOnTheFourthAttempt)
{
    SetGLContextVersion(12);
    LogTestCapture capture;
    EXPECT_EQ(CreateGLContext(nullptr), &s_ContextToken);
    // 4.5 and 4.4 are refused and the third request succeeds. The attributes then still hold 4.3,
    // which is level 10.
    EXPECT_EQ(driver.attempts, std::vector<std::string>({"4.5", "4.4", "4.3"}));
    EXPECT_EQ(GetCurrentGLLevel(), 10);
    EXPECT_NE(capture.AllPrinted().find("New context "), std::string::npos);
}

TEST_F(GLContextFallback, DriverWithoutCoreProfileStopsAt32WithoutRecord)
{
    driver.maxMajor = 0;
    SetGLContextVersion(12);
    LogTestCapture capture;
    EXPECT_EQ(CreateContextRecord(nullptr), nullptr);
    // Levels 12 down to 5, each asked for once; the refusal at level 5 ends the loop.
    EXPECT_EQ(driver.attempts, std::vector<std::string>({"4.5", "4.4", "4.3", "4.2", "4.1", "4.0", "3.3", "3.2"}));
    // Comparing the whole output also shows that no "New context" line was printed.
    EXPECT_EQ(capture.AllPrinted(), "Unable to find a supported OpenGL core profile\n");
    EXPECT_EQ(driver.attributes[kGLAttributeContextProfileMask], kGLContextProfileCore);
}

TEST_F(GLContextFallback, VersionsOutsideTheTableRestartAt45)
{
    // Written straight into the driver, because SetGLContextVersion would turn such a version into
    // 4.5. Being below the limit, 2.1 is accepted at the first request and no fallback runs.
    driver.attributes[kGLAttributeContextMajorVersion] = 2;
    driver.attributes[kGLAttributeContextMinorVersion] = 1;
    driver.maxMinor = 5;
    driver.maxMajor = 4;
    EXPECT_NE(CreateGLContext(nullptr), nullptr);
    EXPECT_EQ(driver.attempts, std::vector<std::string>({"2.1"}));
    driver.attempts.clear();
    // The limit is now 4.1, so 9.0 is refused. It is in no table, so the walk restarts at 4.5 and
    // goes down from there.
    driver.maxMinor = 1;
    driver.attributes[kGLAttributeContextMajorVersion] = 9;
    driver.attributes[kGLAttributeContextMinorVersion] = 0;
    EXPECT_NE(CreateGLContext(nullptr), nullptr);
    EXPECT_EQ(driver.attempts, std::vector<std::string>({"9.0", "4.5", "4.4", "4.3", "4.2", "4.1"}));
}

TEST_F(GLContextFallback, ContextVersionByLevel)
{
    struct Case
    {
        int level;
        int major, minor;
    };
    // Levels 3 and 13 lie just outside what SetGLContextVersion accepts and must give 4.5; the
    // others follow the table.
    const Case cases[] = {{3, 4, 5}, {13, 4, 5}, {5, 3, 2}, {6, 3, 3}, {7, 4, 0}, {10, 4, 3}, {12, 4, 5}};
    for (const Case& c : cases)
    {
        SetGLContextVersion(c.level);
        EXPECT_EQ(driver.attributes[kGLAttributeContextMajorVersion], c.major) << c.level;
        EXPECT_EQ(driver.attributes[kGLAttributeContextMinorVersion], c.minor) << c.level;
        EXPECT_EQ(driver.attributes[kGLAttributeContextProfileMask], kGLContextProfileCore);
    }
}

TEST_F(GLContextFallback, FramebufferAttributesInOrderAndStereoOnlyOnRequest)
{
    SetGLFramebufferAttributes(false);
    const std::vector<std::pair<int, int>> expected = {{kGLAttributeRedSize, 8}, {kGLAttributeGreenSize, 8}, {kGLAttributeBlueSize, 8},
        {kGLAttributeAlphaSize, 8}, {kGLAttributeDepthSize, 24}, {kGLAttributeStencilSize, 8}, {kGLAttributeDoubleBuffer, 1},
        {kGLAttributeShareWithCurrentContext, 1}, {kGLAttributeMultisampleBuffers, 0}, {kGLAttributeMultisampleSamples, 0}};
    EXPECT_EQ(driver.setOrder, expected);
    driver.setOrder.clear();
    SetGLFramebufferAttributes(true);
    // The stereo request comes as one extra call at the end, after the same ten.
    ASSERT_EQ(driver.setOrder.size(), expected.size() + 1);
    EXPECT_EQ(driver.setOrder.back(), std::make_pair(int(kGLAttributeStereo), 1));
}

TEST(GLContextRecords, LevelTableBothWays)
{
    EXPECT_EQ(GetLevelForGLVersion(3, 2, false), 5);
    EXPECT_EQ(GetLevelForGLVersion(4, 5, false), 12);
    EXPECT_EQ(GetLevelForGLVersion(3, 0, true), 2);
    // 3.1 has no level in this table and gives 0. In the other direction, a level without a
    // version gives major 0.
    EXPECT_EQ(GetLevelForGLVersion(3, 1, false), 0);
    EXPECT_EQ(GetGLVersionForLevel(8).minor, 1);
    EXPECT_EQ(GetGLVersionForLevel(13).major, 0);
}

// SDL frees its storage of a thread (current window and context, error text) only for threads it
// started: the render thread, one of ours, would lose it each time it ends.
TEST(GLContextRecords, ReleasingTheContextOnAnotherThreadFreesSDLsStorageOfThatThread)
{
    InstallGLContextPlatform();
    // Differs from the expected empty text, so a thread that never got to the read fails the test.
    std::string errorAfterRelease = "not run";
    std::thread worker([&errorAfterRelease] {
        // The error text serves as a probe, because it lives in the same per-thread storage.
        // Letting go of the context off the main thread frees that storage, so the text reads back
        // empty, whether or not the make-current call itself succeeds.
        SDL_SetError("left by the thread");
        GetGLContextPlatformProvider().makeCurrent(nullptr, nullptr);
        errorAfterRelease = SDL_GetError();
        // The read made the storage anew.
        SDL_TLSCleanup();
    });
    worker.join();
    SetGLContextPlatformProvider(nullptr);
    EXPECT_EQ(errorAfterRelease, "");
}

// A real core context on Mesa through SDL's off-screen (EGL) driver: no X server needed.
TEST(GLContextOffscreen, CoreContextFromBothRequestsAndBlackClear)
{
    // Has to be set before StartPlatform, as SDL reads the variable when it starts its video part.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!StartPlatform())
    {
        StopPlatform();
        GTEST_SKIP() << "no off-screen video driver: " << GetPlatformError();
    }
    InstallGLContextPlatform();
    // Level 6 asks for 3.3 and level 12 for 4.5.
    for (int level : {6, 12})
    {
        SetGLFramebufferAttributes(false);
        SetGLContextVersion(level);
        SDL_Window* window = CreateOffscreenWindow(16, 16);
        ASSERT_NE(window, nullptr) << GetPlatformError();
        GLContextRecord* record = CreateContextRecord(window);
        ASSERT_NE(record, nullptr) << GetPlatformError();
        ASSERT_TRUE(ActivateContextRecord(record, false));
        const std::string version = GLGetVersionString();
        EXPECT_NE(version.find("(Core Profile)"), std::string::npos) << version;
        // Holds for the 3.3 request too: a driver may answer with a newer version that is
        // compatible with the one asked for.
        EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        GLBindDefaultFramebuffer();
        GLClear(kGLColorBufferBit, red, 1.0f, 0);
        uint8_t pixel[4] = {0, 0, 0, 0};
        ASSERT_TRUE(GLReadPixel(8, 8, pixel));
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        // The context is released first, then deleted, and the window it was made on goes last.
        MakeGLCurrent(window, nullptr);
        DestroyContextRecord(record);
        DestroyWindow(window);
    }
    SetGLContextPlatformProvider(nullptr);
    StopPlatform();
    unsetenv("SDL_VIDEODRIVER");
}

namespace
{
// Makes the fallback unable to see which version it asked for.
int ForgetfulGet(int, int* value)
{
    // A window system without video: every attribute reads back as 0.
    *value = 0;
    return -1;
}
void* NeverCreate(SDL_Window*) { return nullptr; }
constexpr GLContextFunctions kForgetfulFunctions = {FakeSet, ForgetfulGet, NeverCreate, FakeCurrentContext, FakeCurrentWindow, FakeMakeCurrent};
}

// The level never reads as 5 here, so only the limit on attempts can end the loop; without it each
// refusal would lead to yet another request.
TEST_F(GLContextFallback, WindowSystemThatCannotReportTheVersionStillStops)
{
    SetGLContextFunctionsForTests(&kForgetfulFunctions);
    LogTestCapture capture;
    EXPECT_EQ(CreateGLContext(nullptr), nullptr);
    EXPECT_EQ(capture.AllPrinted(), "Unable to find a supported OpenGL core profile\n");
}

// The screen capture without a real device: requests (clamping, replacement, refused paths), the
// super-size interleaving on a device whose read-back fills each sample with its index, the
// anisotropy limits while sampling, the size refusal, the write failure and the module's published
// interface.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureTestSupport.h"
#include "Modules/ScreenCapture/ScreenCaptureTexture.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ScreenCaptureModuleInterface.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace
{
// Each read of the back buffer is one sample: every pixel holds the sample's index, its own x and y.
class IndexedSampleDevice : public NullGfxDevice
{
public:
    IndexedSampleDevice() : NullGfxDevice(kMemGfxDevice) {}
    // Ignores the requested origin and fills the buffer tightly packed, four bytes per pixel and
    // row 0 first, so a test can tell from a pixel's bytes which read and which place it came
    // from.
    bool CaptureScreenshot(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32) override
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // In a 4-wide image, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36; size_t
                // keeps the product from overflowing int.
                uint8_t* pixel = rgba32 + (size_t(y) * width + x) * 4;
                // The index wraps at 256, as do x and y, so expected values must be cast the same
                // way or kept small.
                pixel[0] = uint8_t(reads);
                pixel[1] = uint8_t(x);
                pixel[2] = uint8_t(y);
                pixel[3] = 255;
            }
        // A failing read still fills the buffer and counts; only the return value tells the
        // caller.
        ++reads;
        return !failReads;
    }
    // Counts over the device's whole life, so a test with several captures notes it before each
    // one or resets it.
    int reads = 0;
    bool failReads = false;
};

// Global because the render hook is a plain function pointer and can carry no state; SetUp sets it
// back to zero for each test.
int s_Renders = 0;
void CountRender() { ++s_Renders; }

// Puts the indexed device in place of the current one and a counter in place of the camera render.
// TearDown runs before the members are destroyed, so the registry no longer points at the device
// when it goes. The folder is declared first and so is destroyed last, releasing the capture state
// and the test hooks.
class ScreenCaptureCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Null stands for no device and is put back as such.
        m_SavedDevice = HasGfxDevice() ? GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
        SetScreenCaptureRenderFunctionForTests(CountRender);
        s_Renders = 0;
    }
    void TearDown() override { SetGfxDevice(m_SavedDevice); }

    ScreenCaptureFolder folder;
    IndexedSampleDevice device;

private:
    GfxDevice* m_SavedDevice = nullptr;
};
} // namespace

TEST_F(ScreenCaptureCore, TheSuperSizeIsClampedAndALaterRequestReplacesAPendingOne)
{
    // Negative values become 0, values above 16 become 16, and 0 and 1 are kept apart although
    // both capture at screen size.
    const struct
    {
        int requested;
        int kept;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {16, 16}, {20, 16}};
    // No capture runs inside the loop, so from the second round on each request replaces one still
    // pending.
    for (const auto& c : cases)
    {
        RequestScreenshot(EngineString("a.png"), c.requested);
        EXPECT_EQ(c.kept, GetPendingScreenshotSuperSize()) << c.requested;
    }
    RequestScreenshot(EngineString("first.png"), 1);
    RequestScreenshot(EngineString("second.png"), 1);
    EXPECT_EQ(folder.Full("second.png"), GetPendingScreenshotPath().c_str());

    // Unequal sides make a swapped width and height show.
    SetScreenCaptureSizeForTests(4, 3);
    UpdateCaptureScreenshot();
    // The file is complete only once the writer has finished, so this must come before any look at
    // the folder.
    WaitForScreenshotWriter();
    EXPECT_FALSE(IsCaptureScreenshotRequested());
    struct stat status;
    EXPECT_NE(0, stat(folder.Full("first.png").c_str(), &status)) << "two requests in one frame write only the later path";
    const DecodedPNG png = DecodePNGFile(folder.Full("second.png"));
    ASSERT_TRUE(IsRGB8PNG(png, 4, 3));
    // The device's rows are bottom-up; the file starts with the top row (y = 2).
    EXPECT_EQ(2, png.pixels[2]);
    // A row is 4 * 3 = 12 bytes, so this is the blue byte of the first pixel in the file's last
    // row, which is the read-back's row y = 0.
    EXPECT_EQ(0, png.pixels[2 * 12 + 2]);
    // Byte 10 is the green of the fourth pixel in the top row, which holds its x.
    EXPECT_EQ(3, png.pixels[3 * 3 + 1]);
    EXPECT_EQ(0, s_Renders) << "a capture at screen size renders nothing again";
}

TEST_F(ScreenCaptureCore, PathsAreMadeAbsoluteAndOneNamingNoFileIsRefused)
{
    // An empty path, a dot and a trailing slash all leave no last component that could be a file.
    const char* const refused[] = {"", ".", "sub/", "/"};
    for (const char* path : refused)
    {
        // Made anew for each path, so a message from an earlier round cannot satisfy the check.
        LogTestCapture capture;
        RequestScreenshot(EngineString(path), 1);
        EXPECT_FALSE(IsCaptureScreenshotRequested()) << path;
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("names no file")) << path;
    }
    RequestScreenshot(EngineString("/tmp/elsewhere.png"), 1);
    EXPECT_EQ(std::string("/tmp/elsewhere.png"), GetPendingScreenshotPath().c_str()) << "a game may write where it likes";
    RequestScreenshot(EngineString(folder.Full("inside.png").c_str()), 1);
    EXPECT_EQ(folder.Full("inside.png"), GetPendingScreenshotPath().c_str());
    // The fresh folder has no sub directory, so the parent step must be resolved in the path
    // itself and not by asking the disk.
    RequestScreenshot(EngineString("sub/../inside.png"), 1);
    EXPECT_EQ(folder.Full("inside.png"), GetPendingScreenshotPath().c_str());
}

TEST_F(ScreenCaptureCore, SuperSizeTwoInterleavesFourSamples)
{
    // Three by two at super size 2 gives 6 x 4, filled from 2 * 2 = 4 renders with one read each.
    SetScreenCaptureSizeForTests(3, 2);
    ImageBuffer image = {};
    ASSERT_TRUE(CaptureScreen(2, image));
    ASSERT_EQ(6, image.m_Width);
    ASSERT_EQ(4, image.m_Height);
    EXPECT_EQ(4, s_Renders);
    EXPECT_EQ(4, device.reads);
    // Result pixel (px·s + x, py·s + y) is pixel (px, py) of sample y·s + x.
    int wrong = 0;
    for (int ry = 0; ry < 4; ++ry)
        for (int rx = 0; rx < 6; ++rx)
        {
            const uint8_t* pixel = image.GetRowPtr(ry) + rx * 4;
            // Result pixel (4, 3) comes from sample 1 * 2 + 0 = 2, at that sample's pixel (2, 1).
            const int sample = (ry % 2) * 2 + rx % 2;
            wrong += pixel[0] != sample || pixel[1] != rx / 2 || pixel[2] != ry / 2;
        }
    EXPECT_EQ(0, wrong);
    // CaptureScreen hands the buffer to its caller, who must free it with this label.
    KavriFree(image.m_Data, kMemNewDelete);
}

namespace
{
std::vector<std::pair<int32_t, int32_t>> s_AnisoSeen;
// Runs where the cameras would be rendered, so it records the limits in force during each sample.
void RecordAnisoLimits()
{
    int32_t minAniso = 0, maxAniso = 0;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    s_AnisoSeen.emplace_back(minAniso, maxAniso);
}
} // namespace

TEST_F(ScreenCaptureCore, SuperSizeSamplesUseFullAnisotropyAndTheUsersLimitsComeBack)
{
    int32_t savedMin = 0, savedMax = 0;
    GetGlobalAnisoLimits(savedMin, savedMax);
    // Two different values, neither of them 16, so that limits left at the sampling values or
    // restored in swapped order would show.
    SetGlobalAnisoLimits(2, 8);
    s_AnisoSeen.clear();
    SetScreenCaptureRenderFunctionForTests(RecordAnisoLimits);
    SetScreenCaptureSizeForTests(2, 2);
    ImageBuffer image = {};
    ASSERT_TRUE(CaptureScreen(2, image));
    KavriFree(image.m_Data, kMemNewDelete);
    // One entry for each of the four samples, with minimum and maximum both at 16.
    const std::vector<std::pair<int32_t, int32_t>> expected(4, {16, 16});
    EXPECT_EQ(expected, s_AnisoSeen);
    int32_t minAniso = 0, maxAniso = 0;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(2, minAniso);
    EXPECT_EQ(8, maxAniso);
    // The limits are global, so the values from before the test go back for the tests that follow.
    SetGlobalAnisoLimits(savedMin, savedMax);
    SetScreenCaptureRenderFunctionForTests(CountRender);
}

namespace
{
// The two cameras to watch and what the render hook saw of them, one entry per sample in sampling
// order.
struct ProjectionSamples
{
    Camera* explicitCamera = nullptr;
    Camera* implicitCamera = nullptr;
    std::vector<Matrix4x4f> explicitSeen;
    std::vector<bool> implicitFlags;
};
// Set only while the recording hook is installed; the hook uses it without a null check.
ProjectionSamples* s_Projections = nullptr;
void RecordProjections()
{
    ++s_Renders;
    s_Projections->explicitSeen.push_back(s_Projections->explicitCamera->GetProjectionMatrix());
    s_Projections->implicitFlags.push_back(s_Projections->implicitCamera->IsImplicitProjection());
}
} // namespace

TEST_F(ScreenCaptureCore, AScriptsExplicitProjectionIsShiftedPerSampleAndRestoredAfterwards)
{
    // The cameras get a fixed screen size that differs from the 4 x 4 capture, and the expected
    // shifts below are worked out from 640 x 480.
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
    SceneObjects objects;
    ProjectionSamples samples;
    samples.explicitCamera = MakeTestCamera(objects);
    samples.implicitCamera = MakeTestCamera(objects);
    // Only cameras known to the registry are shifted, so one that MakeTestCamera has not added is
    // added here.
    for (Camera* camera : {samples.explicitCamera, samples.implicitCamera})
        if (!camera->IsAddedToManager())
            camera->OnLoaded();
    ASSERT_EQ(2u, GetCameraRegistry().GetScreenCameras().size());
    // The changed entries lie outside the two that the shift moves, and those two start at 0, so
    // what is seen there is the shift alone.
    Matrix4x4f own = Matrix4x4f::identity;
    own.Get(0, 0) = 3.0f;
    own.Get(1, 1) = 2.0f;
    own.Get(2, 3) = -1.0f;
    samples.explicitCamera->SetProjectionMatrix(own);
    ASSERT_FALSE(samples.explicitCamera->IsImplicitProjection());
    s_Projections = &samples;
    SetScreenCaptureRenderFunctionForTests(RecordProjections);
    SetScreenCaptureSizeForTests(4, 4);
    ImageBuffer image = {};
    ASSERT_TRUE(CaptureScreen(2, image));
    KavriFree(image.m_Data, kMemNewDelete);
    ASSERT_EQ(4u, samples.explicitSeen.size());
    for (size_t i = 0; i < samples.explicitSeen.size(); ++i)
    {
        const Matrix4x4f& seen = samples.explicitSeen[i];
        // The script's matrix, its projection centre moved by the sample's sub-pixel step.
        EXPECT_EQ(3.0f, seen.Get(0, 0)) << i;
        EXPECT_EQ(-1.0f, seen.Get(2, 3)) << i;
        // Samples run along x first: i = 1 is (1, 0) and i = 2 is (0, 1).
        const float x = float(i % 2), y = float(i / 2);
        // For x = 0 this is -0.5 / 320 = -0.0015625, half a pixel in a range that is 2 wide; for x
        // = 1 it is 0.
        EXPECT_FLOAT_EQ((x / 2.0f - 0.5f) / (0.5f * 640.0f), seen.Get(0, 2)) << i;
        EXPECT_FLOAT_EQ((y / 2.0f - 0.5f) / (0.5f * 480.0f), seen.Get(1, 2)) << i;
        EXPECT_TRUE(samples.implicitFlags[i] == false) << "the shifted implicit projection is set explicitly while sampling";
    }
    EXPECT_FALSE(samples.explicitCamera->IsImplicitProjection()) << "the explicit projection comes back";
    // The tolerance is zero: the script's matrix must come back exactly, not as the result of
    // undoing the shift.
    EXPECT_TRUE(MatricesNear(own, samples.explicitCamera->GetProjectionMatrix(), 0.0f));
    EXPECT_TRUE(samples.implicitCamera->IsImplicitProjection()) << "an implicit one stays implicit";
    // Cleared before samples goes out of scope; no capture may run between here and the change of
    // hook.
    s_Projections = nullptr;
    SetScreenCaptureRenderFunctionForTests(CountRender);
    SetCameraScreenSizeQuery(nullptr);
}

TEST_F(ScreenCaptureCore, ACaptureThatCannotBeTakenReportsAndDropsTheRequest)
{
    // 5793 * 2 = 11586 pixels a side at four bytes come to 536,941,584 bytes, just over the
    // 536,870,912 of 512 MB; a side of 5792 would still fit.
    const struct
    {
        const char* name;
        int width, height, superSize;
        bool failReads;
    } cases[] = {
        {"the read fails", 4, 4, 1, true},
        // 8192·16 squared at four bytes is 64 GB: refused before any allocation or render.
        {"beyond 512 MB", 8192, 8192, 16, false},
        {"just beyond 512 MB", 5793, 5793, 2, false},
    };
    for (const auto& c : cases)
    {
        SetScreenCaptureSizeForTests(c.width, c.height);
        device.failReads = c.failReads;
        s_Renders = 0;
        RequestScreenshot(EngineString("x.png"), c.superSize);
        // Opened after the request, so only messages from the capture and the writer are searched.
        LogTestCapture capture;
        UpdateCaptureScreenshot();
        WaitForScreenshotWriter();
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Failed to capture screen shot")) << c.name;
        EXPECT_FALSE(IsCaptureScreenshotRequested()) << c.name;
        // The first case is at screen size, which needs no render; the other two are refused
        // before their first sample.
        EXPECT_EQ(0, s_Renders) << c.name;
        struct stat status;
        EXPECT_NE(0, stat(folder.Full("x.png").c_str(), &status)) << c.name;
    }
}

TEST_F(ScreenCaptureCore, AFileThatCannotBeWrittenIsReportedFromTheWriter)
{
    SetScreenCaptureSizeForTests(2, 2);
    // The path names a file and so is accepted; the absent directory shows only when the writer
    // opens the file.
    RequestScreenshot(EngineString("missing-folder/shot.png"), 0);
    LogTestCapture capture;
    UpdateCaptureScreenshot();
    // The message comes from the writer thread, so the log capture must stay alive until this
    // returns.
    WaitForScreenshotWriter();
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Failed to store screen shot (" + folder.Full("missing-folder/shot.png") + ")"))
        << capture.AllPrinted();
}

TEST_F(ScreenCaptureCore, CapturesInConsecutiveFramesEachWriteTheirFile)
{
    SetScreenCaptureSizeForTests(8, 8);
    // No wait between the frames, so a capture may find the writer still busy with an earlier one;
    // no file may be lost or mixed up.
    for (int frame = 0; frame < 20; ++frame)
    {
        // The super size cycles through 0, 1 and 2, so every third file is 16 x 16 and the others
        // 8 x 8.
        RequestScreenshot(EngineString(("frame" + std::to_string(frame) + ".png").c_str()), frame % 3);
        UpdateCaptureScreenshot();
    }
    WaitForScreenshotWriter();
    for (int frame = 0; frame < 20; ++frame)
    {
        const DecodedPNG png = DecodePNGFile(folder.Full("frame" + std::to_string(frame) + ".png"));
        const uint32_t size = frame % 3 == 2 ? 16u : 8u;
        EXPECT_TRUE(IsRGB8PNG(png, size, size)) << frame;
    }
}

// The writer keeps a finished save's buffer for the next capture: every file must still hold its
// own frame's read and size, whether the screen kept its size, changed it or the frame super-sized.
TEST_F(ScreenCaptureCore, EachFileHoldsItsOwnFramesPixelsWhenBuffersAreReused)
{
    // Covers a size kept, shrunk and grown again, and a 16 x 16 super-sized frame between two of 8
    // x 8. A reused buffer of the wrong size or with old contents would show in the file that
    // follows.
    const struct
    {
        int width, height, superSize;
    } frames[] = {{8, 8, 1}, {8, 8, 1}, {8, 8, 0}, {4, 6, 1}, {8, 8, 1}, {8, 8, 2}, {8, 8, 1}, {6, 4, 1}, {6, 4, 1}};
    std::vector<int> firstRead;
    for (size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i)
    {
        SetScreenCaptureSizeForTests(frames[i].width, frames[i].height);
        // The index the device will give this frame's first sample; the super-sized frame uses
        // four indices, so it cannot be worked out from i alone.
        firstRead.push_back(device.reads);
        RequestScreenshot(EngineString(("reuse" + std::to_string(i) + ".png").c_str()), frames[i].superSize);
        UpdateCaptureScreenshot();
    }
    WaitForScreenshotWriter();
    for (size_t i = 0; i < firstRead.size(); ++i)
    {
        // Super sizes 0 and 1 both mean a single sample at screen size.
        const int s = frames[i].superSize >= 2 ? frames[i].superSize : 1;
        const DecodedPNG png = DecodePNGFile(folder.Full("reuse" + std::to_string(i) + ".png"));
        ASSERT_TRUE(IsRGB8PNG(png, uint32_t(frames[i].width * s), uint32_t(frames[i].height * s))) << i;
        // The file runs top-down; the read-back's rows run bottom-up.
        int wrong = 0;
        for (uint32_t y = 0; y < png.height; ++y)
            for (uint32_t x = 0; x < png.width; ++x)
            {
                // Here y counts from the bottom, so the file row is height - 1 - y.
                const uint8_t* pixel = &png.pixels[(size_t(png.height - 1 - y) * png.width + x) * 3];
                // In frame 5 (s = 2), pixel (3, 2) belongs to sample 0 * 2 + 1 = 1, so red is the
                // first index plus 1, and green and blue are both 1.
                const int sample = int(y % uint32_t(s)) * s + int(x % uint32_t(s));
                wrong += pixel[0] != uint8_t(firstRead[i] + sample) || pixel[1] != uint8_t(x / uint32_t(s)) || pixel[2] != uint8_t(y / uint32_t(s));
            }
        EXPECT_EQ(0, wrong) << "frame " << i;
    }
    SetScreenCaptureSizeForTests(0, 0);
}

// Cleanup lets the save handed over last finish before it joins; a capture afterwards (the
// engine started again) has a writer again.
TEST_F(ScreenCaptureCore, ReleaseFinishesTheLastSaveAndALaterCaptureWritesAgain)
{
    SetScreenCaptureSizeForTests(16, 16);
    // The second and third rounds start after a release, so their captures must bring the writer
    // back without an engine start.
    for (int round = 0; round < 3; ++round)
    {
        const std::string name = "release" + std::to_string(round) + ".png";
        RequestScreenshot(EngineString(name.c_str()), 1);
        UpdateCaptureScreenshot();
        // There is deliberately no wait before this: the release itself has to finish the save, or
        // the decode below finds no complete file.
        ReleaseScreenCaptureState();
        EXPECT_TRUE(IsRGB8PNG(DecodePNGFile(folder.Full(name)), 16, 16)) << round;
    }
    SetScreenCaptureSizeForTests(0, 0);
}

// Drives the callbacks by hand in engine order, without the fixture, to see when the interface
// pointer appears and goes.
TEST(ScreenCaptureModule, ThePublishedInterfaceLivesFromInitialisationToCleanup)
{
    ModuleRegistrationFunction registration = GetStaticModuleRegistration(kStaticModuleScreenCapture);
    ASSERT_NE(nullptr, registration);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Other modules may have entries already, so the checks are relative, and each old count is
    // also the index of the entry added next.
    const uint32_t counts[3] = {callbacks.registerInternalCalls.GetCount(), callbacks.initialize.GetCount(), callbacks.cleanup.GetCount()};
    registration();
    ASSERT_EQ(counts[0] + 1, callbacks.registerInternalCalls.GetCount());
    ASSERT_EQ(counts[1] + 1, callbacks.initialize.GetCount());
    ASSERT_EQ(counts[2] + 1, callbacks.cleanup.GetCount());
    typedef void (*Callback)();
    // Kept only to unregister it at the end; this test never calls it.
    const Callback internalCalls = reinterpret_cast<Callback>(callbacks.registerInternalCalls.GetEntry(counts[0]).function);
    const Callback initialize = reinterpret_cast<Callback>(callbacks.initialize.GetEntry(counts[1]).function);
    const Callback cleanup = reinterpret_cast<Callback>(callbacks.cleanup.GetEntry(counts[2]).function);

    EXPECT_EQ(nullptr, GetScreenCaptureModule()) << "before engine initialisation";
    initialize();
    ScreenCaptureModuleInterface* module = GetScreenCaptureModule();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(PlayerLoopFunction(UpdateCaptureScreenshotSlot), PlayerLoopSlot(kPlayerLoopScreenCapture));
    EXPECT_FALSE(module->IsCaptureScreenshotRequested());
    cleanup();
    EXPECT_EQ(nullptr, GetScreenCaptureModule()) << "after engine cleanup";
    // The slot outlives the test, so it is emptied to keep a later player loop from calling into
    // the capture.
    PlayerLoopSlot(kPlayerLoopScreenCapture) = nullptr;
    // The lists are shared by the whole process; entries left behind would change the counts for
    // later tests.
    callbacks.registerInternalCalls.Unregister(internalCalls);
    callbacks.initialize.Unregister(initialize);
    callbacks.cleanup.Unregister(cleanup);
}

TEST_F(ScreenCaptureCore, TheScreenAsATextureKeepsWithinTheLargestTexture)
{
    const int32_t savedLimit = GetGraphicsCaps().maxTextureSize;
    // With a 4 x 4 screen, super size 2 gives exactly 8, which is allowed, and 3 gives 12, which
    // is not.
    GetGraphicsCaps().maxTextureSize = 8;
    const struct
    {
        const char* name;
        int superSize;
        bool made;
    } cases[] = {{"at screen size", 1, true}, {"super size 2 is the limit", 2, true}, {"super size 3 is beyond it", 3, false}};
    SetScreenCaptureSizeForTests(4, 4);
    for (const auto& c : cases)
    {
        device.reads = 0;
        Texture2D* texture = CaptureScreenshotAsTexture(c.superSize);
        ASSERT_EQ(c.made, texture != nullptr) << c.name;
        if (texture == nullptr)
            continue;
        const int size = 4 * (c.superSize < 2 ? 1 : c.superSize);
        EXPECT_EQ(size, texture->GetDataWidth()) << c.name;
        std::vector<ColorRGBA32> pixels(size_t(size) * size);
        ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int32_t(pixels.size()))) << c.name;
        // Pixel (1, 2) of the first sample: the read-back's own rows, bottom first.
        EXPECT_EQ(1, pixels[size_t(2 * (size / 4)) * size + 1 * (size / 4)].g) << c.name;
        // At super size 2 the index is 4 * 8 + 2 = 34: column 2 of row 4, where sample 0 put its
        // pixel (1, 2).
        EXPECT_EQ(2, pixels[size_t(2 * (size / 4)) * size + 1 * (size / 4)].b) << c.name;
        // The new texture belongs to the caller, so each round deletes its own.
        DeleteObject(texture);
    }
    // The caps are global as well, so the lowered limit must not outlast the test.
    GetGraphicsCaps().maxTextureSize = savedLimit;
}

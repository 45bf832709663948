// The screen capture on the OpenGL core device (llvmpipe): a known picture in the back buffer is
// captured in the end-of-frame slot, written by the writer thread and decoded with libpng.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class ScreenCaptureGL : public LlvmpipeProgramTest
{
};
} // namespace

TEST_F(ScreenCaptureGL, AKnownPictureIsWrittenAsEightBitRGB)
{
    InstallAsCurrentDevice();
    ScreenCaptureFolder folder;
    SetScreenCaptureSizeForTests(64, 64);
    device->BeginFrame();
    DrawCapturePicture(*device, 64, 64, true);
    RequestScreenshot(EngineString("gl.png"), 1);
    UpdateCaptureScreenshot();
    device->EndFrame();
    WaitForScreenshotWriter();
    const DecodedPNG png = DecodePNGFile(folder.Full("gl.png"));
    ASSERT_TRUE(IsRGB8PNG(png, 64, 64));
    EXPECT_EQ(0, CountWrongCapturePixels(png, true)) << DescribeCaptureCorners(png);
}

// Scripts of the screen-capture runtime tests: requests as a game script makes them.
using KavriEngine;

namespace KavriTest.ScreenCaptures
{
    public static class ScreenCaptureFixtures
    {
        public static void Request(string path, int superSize)
        {
            ScreenCapture.CaptureScreenshot(path, superSize);
        }

        public static void RequestAtScreenSize(string path)
        {
            ScreenCapture.CaptureScreenshot(path);
        }
    }
}

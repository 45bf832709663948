// Scripts' screen captures: a PNG file written after the frame is drawn, or the screen as a new
// texture. A super size of 2..16 renders the frame that many times larger.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public static class ScreenCapture
    {
        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static Texture2D CaptureScreenshotAsTexture()
        {
            return CaptureScreenshotAsTexture(1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Texture2D CaptureScreenshotAsTexture(int superSize);
    }
}

// The frame read-back switch.
#include "Runtime/Player/FrameReadBack.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Utilities/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Raised on each call of ReadBackFrameIfAsked, even without the switch, so the first frame is
// number 1.
int32_t s_FramesDrawn = 0;
}

dynamic_array<uint8_t> EncodeFramePPM(const uint8_t* rgbaBottomUp, int32_t width, int32_t height)
{
    char header[48];
    // A 3 by 2 picture gives "P6\n3 2\n255\n", 11 bytes. Even two 32-bit numbers of full length
    // fit into the 48 bytes.
    const int headerLength = std::snprintf(header, sizeof(header), "P6\n%d %d\n255\n", int(width), int(height));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.reserve(size_t(headerLength) + size_t(width) * size_t(height) * 3);
    for (int i = 0; i < headerLength; ++i)
        bytes.push_back(uint8_t(header[i]));
    // The source starts with the bottom row and a PPM with the top one, so rows are taken from the
    // end. With 3 by 2 pixels, y = 1 comes first, at byte 1 * 3 * 4 = 12. The fourth byte of each
    // pixel is dropped.
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint8_t* pixel = rgbaBottomUp + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int channel = 0; channel < 3; ++channel)
                bytes.push_back(pixel[channel]);
        }
    return bytes;
}

namespace
{
const char kLastFrameWord[] = "last";

// The frame kept for "-frame-readback-at last", bottom-up RGBA as the device reads it.
struct LastFrame
{
    dynamic_array<uint8_t> pixels{kMemDefault};
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame = 0;
};

// Built on first use, so a run that does not ask for the last frame never creates the store.
LastFrame& GetLastFrame()
{
    static LastFrame s_LastFrame;
    return s_LastFrame;
}

void WritePPM(const EngineString& path, const uint8_t* rgbaBottomUp, int32_t width, int32_t height, int32_t frame)
{
    const dynamic_array<uint8_t> bytes = EncodeFramePPM(rgbaBottomUp, width, height);
    // Closes the file on every return; a null pointer from a failed fopen is not passed to fclose.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    {
        LogString((EngineString("Frame read-back could not write ", kMemTempAlloc) + path).c_str());
        return;
    }
    char frameText[16];
    std::snprintf(frameText, sizeof(frameText), "%d", int(frame));
    LogString((EngineString("Frame ", kMemTempAlloc) + frameText + " read back to " + path).c_str());
}
} // namespace

void ReadBackFrameIfAsked(GfxDevice& device)
{
    ++s_FramesDrawn;
    if (!HasCommandLineFlag("frame-readback"))
        return;
    const EngineString at = GetCommandLineOptionValue("frame-readback-at");
    const bool last = at == kLastFrameWord;
    // Text that is not a number becomes 0, which matches no frame because counting starts at 1.
    // The word "last" becomes 0 too, but the number is not compared then.
    const int32_t frame = at.empty() ? 10 : std::atoi(at.c_str());
    if (!last && s_FramesDrawn != frame)
        return;
    const EngineString path = GetCommandLineOptionValue("frame-readback");
    ScreenManager* screen = GetScreenManager();
    if (path.empty() || screen == nullptr || screen->GetWidth() <= 0 || screen->GetHeight() <= 0)
    {
        // With "last" this point is reached on every frame, so the message is limited to the first
        // one.
        if (!last || s_FramesDrawn == 1)
            LogString("Frame read-back skipped: no path or no window");
        return;
    }
    const int32_t width = screen->GetWidth(), height = screen->GetHeight();
    if (last)
    {
        LastFrame& kept = GetLastFrame();
        kept.pixels.resize_initialized(size_t(width) * size_t(height) * 4, uint8_t(0));
        if (!device.CaptureScreenshot(0, 0, width, height, kept.pixels.data()))
        {
            // An empty buffer is how WriteLastFrameReadBackIfAsked knows there is no picture;
            // without this, a failed capture would be written out as if it were a frame.
            kept.pixels.clear();
            if (s_FramesDrawn == 1)
                LogString("Frame read-back skipped: the device cannot read its back buffer");
            return;
        }
        // Stored only after a successful capture, so that size and frame number belong to the
        // pixels kept.
        kept.width = width;
        kept.height = height;
        kept.frame = s_FramesDrawn;
        return;
    }
    dynamic_array<uint8_t> pixels(size_t(width) * size_t(height) * 4, uint8_t(0), kMemTempAlloc);
    if (!device.CaptureScreenshot(0, 0, width, height, pixels.data()))
    {
        LogString("Frame read-back skipped: the device cannot read its back buffer");
        return;
    }
    WritePPM(path, pixels.data(), width, height, frame);
}

void WriteLastFrameReadBackIfAsked()
{
    if (!HasCommandLineFlag("frame-readback") || GetCommandLineOptionValue("frame-readback-at") != kLastFrameWord)
        return;
    LastFrame& kept = GetLastFrame();
    if (kept.pixels.empty())
    {
        LogString("Frame read-back skipped: no frame was drawn");
        return;
    }
    // Uses the size stored with the pixels, not the window's present size, which may differ by now
    // or be gone with the window.
    WritePPM(GetCommandLineOptionValue("frame-readback"), kept.pixels.data(), kept.width, kept.height, kept.frame);
    // Leaves the store empty, so a further call writes no second picture.
    kept.pixels.clear_dealloc();
}

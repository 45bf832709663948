// Screen capture: a script's request to save the screen is recorded, taken at the end of the frame
// (the player-loop slot for screenshots) and encoded and written as PNG on a writer thread; a super
// size of 2..16 renders the frame s·s times with sub-pixel shifted projections and interleaves them.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Images/ImageBuffer.h"

#include <cstdint>

class GfxDevice;

// Super-size captures above this many bytes are refused (the frame's s·s samples at four bytes).
inline constexpr uint64_t kMaxScreenCaptureBytes = 512ull * 1024 * 1024;

// The path is made absolute and copied; a script may only write below the current directory (a
// path that leaves it is refused with an error and nothing is recorded). The super size is clamped
// to 0..16. A later request replaces one still pending.
void RequestScreenshot(const EngineString& path, int superSize);
bool IsCaptureScreenshotRequested();
// The pending path (empty when none) and super size, for the module's callers and tests.
EngineString GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();

// The player-loop slot: nothing while the world is not updating.
void UpdateCaptureScreenshotSlot();
// Takes the pending capture now: reads the back buffer and starts the writer on it, after the
// previous writer has finished; "Failed to capture screen shot" when the read or the memory fails.
void UpdateCaptureScreenshot();

// The screen (super size s ≤ 1: as it is; else s·s renders interleaved) into out, RGBA32 with
// bottom-up rows as the device reads them. False, out without pixels, when it cannot be taken.
bool CaptureScreen(int superSize, ImageBuffer& out);
// Encodes image (RGBA32, bottom-up rows) as 8-bit RGB PNG and writes it to path; reports
// "Failed to store screen shot (<path>)" and answers false when either step fails. Frees nothing.
bool SaveScreenshotImage(const ImageBuffer& image, const EngineString& path);
// Captures one rectangle of the back buffer and saves it on the calling thread.
bool CaptureScreenRect(const EngineString& path, int x, int y, int width, int height);

// "KavriEngine.ScreenCapture::CaptureScreenshot" and "::CaptureScreenshotAsTexture" (every start of
// the scripting domain).
void RegisterScreenCaptureInternalCalls();

// Starts the long-lived writer thread (module initialisation; a capture starts it if needed).
void StartScreenCaptureWriter();
// Waits until the writer has finished every save handed to it (tests that read the file).
void WaitForScreenshotWriter();
// Drops a pending request, lets the writer finish its save and joins it (engine cleanup).
void ReleaseScreenCaptureState();

// Test seams: the screen's size (0 x 0 asks the screen manager again) and the render step a super
// size repeats (null restores the frame's own: canvases, cameras, UI and overlays).
void SetScreenCaptureSizeForTests(int width, int height);
typedef void (*ScreenCaptureRenderFunction)();
void SetScreenCaptureRenderFunctionForTests(ScreenCaptureRenderFunction render);

// The screen-capture module as the core sees it: whether a save is pending and the capture itself,
// published by the module at engine initialisation (GetScreenCaptureModule, ModuleInterfaces.h).
#pragma once

class ScreenCaptureModuleInterface
{
public:
    virtual ~ScreenCaptureModuleInterface() {}
    virtual bool IsCaptureScreenshotRequested() = 0;
    // The end-of-frame capture of a pending request (without the world-updating test).
    virtual void UpdateCaptureScreenshot() = 0;
};

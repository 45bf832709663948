// The screen manager: the engine's one view of the player window (requested and current
// resolution, full screen, cursor visibility and lock, orientation, sleep timeout, the display
// being rendered). The base keeps the platform-independent state and the request/apply protocol;
// the Linux screen manager (ScreenManagerLinux.h) is the only class ever made.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

class ScreenManagerLinux;

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();

    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    virtual void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
    // Applies the one pending request (called after the frame has been presented); false when none.
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) { return false; }
    virtual void SetCurrentDisplay(int displayIndex) {}
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) const { resolutions.clear(); }
    virtual Resolution GetDesktopResolution() const { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() const { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual bool GetCursorVisible() const { return true; }
    virtual void SetCursorVisible(bool visible) {}
    virtual int32_t GetCursorLockState() const { return 0; }
    virtual void SetCursorLockState(int32_t state) {}
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t timeout) {}
    virtual bool HasFocus() const { return true; }
    virtual bool GetCursorInside() const { return m_CursorInside; }
    virtual void RefreshCursorState(bool inside);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual Rectf GetSafeArea() const;
    virtual void RequestCurrentResolution();
    // Other callers' name: rebuild the back buffer at the next apply.
    void ReapplyResolution() { RequestCurrentResolution(); }
    // The event processing's focus changes (the platform class keeps them).
    virtual void SetIsFocused(bool focused) {}
    virtual float GetDPI() const { return 0.0f; }
    virtual bool GetFullscreen() const { return m_IsFullscreen; }
    virtual bool IsStereoscopic3D() const { return false; }
    virtual bool GetDisplaysActivated() const { return false; }
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetOrientation() const { return m_Orientation; }
    virtual void SetOrientationState(int32_t orientation) { m_Orientation = orientation; }
    virtual void SetOrientationEnabled(uint32_t mask, bool enabled);

    // The scripting setter of the full-screen property: only the mode of the next change.
    void SetRequestedFullscreen(bool fullscreen);
    bool IsRequestedFullscreen() const { return m_RequestedFullscreen == 1; }
    bool HasPendingRequest() const;
    // The mouse position in rendering pixels (from input) decides whether the cursor is inside.
    void UpdateCursorInside(float mouseX, float mouseY);
    void SetAllowCursorHide(bool allow);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetFullscreen(bool fullscreen);
    Rectf GetDisplayRect(int displayIndex) const;
    // The scripting API's orientation values 0..3 (others are ignored).
    void SetOrientationFromScript(int32_t value);
    void RequestOrientationFromScript(int32_t value);
    uint32_t GetEnabledOrientations() const { return m_EnabledOrientations; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The sync value a stretched present of a smaller back buffer passes on; -1 until the blit
    // material exists.
    int32_t PrepareLowerResBlit();

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_CursorVisibleBase = true;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInside = false;
    bool m_IsFullscreen = false;
    uint32_t m_EnabledOrientations = 0;
    int32_t m_Orientation = 1;
    int32_t m_RequestedOrientation = 0;

private:
    void ClearRequest();
};

// Index of the entry nearest to (width, height) by |dw| + |dh|, the first on a tie; -1 when empty.
int FindNearestResolution(const dynamic_array<Resolution>& resolutions, int width, int height);
// Other callers' name for the same search.
inline int FindClosestResolution(const dynamic_array<Resolution>& resolutions, int width, int height)
{
    return FindNearestResolution(resolutions, width, height);
}

// The singleton (null before creation and after destruction).
ScreenManager* GetScreenManager();
ScreenManagerLinux* GetScreenManagerLinux();
void CreateScreenManager();
void DestroyScreenManager();

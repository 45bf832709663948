// The screen manager's platform-independent half.
#include "Runtime/Player/ScreenManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/ScreenManagerLinux.h"

#include <cstdlib>

namespace
{
// Keeps a wanted resolution change in four fields until ApplyRequestedResolution hands it to the
// virtual SetResolutionImmediate; -1 in a field means nobody asked, and the current value is used
// instead. Cursor and orientation calls apply their shared rules here, then go through virtual
// setters so that the platform class has the last word. The single ScreenManagerLinux behind
// s_ScreenManager exists between CreateScreenManager and DestroyScreenManager, and the getters
// return null outside that span.
ScreenManagerLinux* s_ScreenManager = nullptr;

// The scripting API numbers orientations 0..3; the screen keeps its own bits.
constexpr int32_t kScriptOrientations[4] = {1, 2, 4, 3};
}

ScreenManager::ScreenManager() = default;
ScreenManager::~ScreenManager() = default;

// Nothing changes on screen yet. A second request before the next apply overwrites the first, so
// the last one wins.
void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = preferredRefreshRate;
}

bool ScreenManager::HasPendingRequest() const
{
    return m_RequestedWidth != -1 || m_RequestedHeight != -1 || m_RequestedFullscreen != -1 || m_RequestedRefreshRate != -1;
}

void ScreenManager::ClearRequest()
{
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (!HasPendingRequest())
        return false;
    // Fields still at -1 take the present value. After SetRequestedFullscreen(true) alone on a
    // 1280 x 720 window, this asks for 1280 x 720 in full screen at the current rate.
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : GetFullscreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    // The request is dropped whatever SetResolutionImmediate returned, so true means that a
    // request was consumed, not that the mode changed.
    ClearRequest();
    return true;
}

void ScreenManager::RequestCurrentResolution()
{
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : GetFullscreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    // Makes all four parts explicit, so the next apply runs even when size and mode stay as they
    // are. Parts already pending are kept.
    RequestResolution(width, height, fullscreen, refreshRate);
}

void ScreenManager::RefreshCursorState(bool inside)
{
    const bool remembered = m_CursorVisibleBase;
    // Stored before SetCursorVisible, whose Linux version reads it to decide whether hiding is
    // possible.
    m_CursorInside = inside;
    const bool visible = GetCursorVisible() && GetCursorLockState() != 1;
    SetCursorVisible(visible);
    m_CursorVisibleBase = remembered;
}

Rectf ScreenManager::GetSafeArea() const
{
    return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
}

void ScreenManager::SetOrientationEnabled(uint32_t mask, bool enabled)
{
    // The mask may carry several bits and the others stay: enabled 6 with mask 2 switched off
    // leaves 4.
    if (enabled)
        m_EnabledOrientations |= mask;
    else
        m_EnabledOrientations &= ~mask;
}

void ScreenManager::SetRequestedFullscreen(bool fullscreen)
{
    // A pending mode outranks the current one, so a windowed player with full screen pending can
    // still be switched back to windowed before the apply.
    const bool reference = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : GetFullscreen();
    if (fullscreen != reference)
        m_RequestedFullscreen = fullscreen ? 1 : 0;
}

void ScreenManager::UpdateCursorInside(float mouseX, float mouseY)
{
    RefreshCursorState(mouseX >= 0.0f && mouseX < float(GetWidth()) && mouseY >= 0.0f && mouseY < float(GetHeight()));
}

void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    // Withdrawing the permission shows the cursor at once; granting it again does not hide it.
    if (!allow)
        SetCursorVisible(true);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLockState(0);
}

void ScreenManager::SetFullscreen(bool fullscreen)
{
    if (fullscreen == GetFullscreen())
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

Rectf ScreenManager::GetDisplayRect(int displayIndex) const
{
    if (displayIndex == 0)
        return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
    int width = 0;
    int height = 0;
    GetDisplayRenderingSize(displayIndex, width, height);
    return Rectf(0.0f, 0.0f, float(width), float(height));
}

void ScreenManager::SetOrientationFromScript(int32_t value)
{
    // The range check also guards the table index. Value 2 becomes 4 and value 3 becomes 3.
    if (value >= 0 && value <= 3)
        SetOrientationState(kScriptOrientations[value]);
}

void ScreenManager::RequestOrientationFromScript(int32_t value)
{
    if (value >= 0 && value <= 3)
        RequestOrientation(kScriptOrientations[value]);
}

int32_t ScreenManager::PrepareLowerResBlit()
{
    return -1;
}

int FindNearestResolution(const dynamic_array<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const int distance = std::abs(resolutions[i].width - width) + std::abs(resolutions[i].height - height);
        // The test for -1 admits the first entry whatever its distance. For 1600 x 900, both 1280
        // x 720 and 1920 x 1080 are 500 away, and the strict comparison keeps the earlier one.
        if (best == -1 || distance < bestDistance)
        {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

ScreenManager* GetScreenManager()
{
    return s_ScreenManager;
}

ScreenManagerLinux* GetScreenManagerLinux()
{
    return s_ScreenManager;
}

void CreateScreenManager()
{
    if (s_ScreenManager == nullptr)
        s_ScreenManager = KAVRI_NEW(ScreenManagerLinux, kMemManager)();
}

void DestroyScreenManager()
{
    if (s_ScreenManager == nullptr)
        return;
    KAVRI_DELETE(s_ScreenManager, kMemManager);
    // Cleared so that the getters return null and a later CreateScreenManager builds a new
    // instance.
    s_ScreenManager = nullptr;
}

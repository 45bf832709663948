// SplashScreenSettings: construction, defaults and the zoom amounts of the animation kinds.
#include "Runtime/Settings/SplashScreenSettings.h"

// The zeros in the initializer list are placeholders, since the body calls Reset, which overwrites
// every member except m_Owner. A new block therefore differs from a reset one only in its two UV
// rectangles. The owner pointer is just stored here, not dereferenced.
SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_Owner(owner)
    , m_ShowKavriSplashScreen(false)
    , m_ShowKavriSplashLogo(false)
    , m_SplashScreenLogoStyle(0)
    , m_SplashScreenAnimation(0)
    , m_SplashScreenDrawMode(0)
    , m_SplashScreenBackgroundAnimationZoom(0.0f)
    , m_SplashScreenLogoAnimationZoom(0.0f)
    , m_SplashScreenBackgroundLandscapeAspect(0.0f)
    , m_SplashScreenBackgroundPortraitAspect(0.0f)
    , m_SplashScreenOverlayOpacity(0.0f)
    , m_SplashScreenBackgroundLandscapeUvs(0.0f, 0.0f, 0.0f, 0.0f)
    , m_SplashScreenBackgroundPortraitUvs(0.0f, 0.0f, 0.0f, 0.0f)
    , m_SplashScreenLogos(kMemDynamicArray)
    , m_SplashScreenBackgroundLandscape()
    , m_SplashScreenBackgroundPortrait()
    , m_SplashScreenBackgroundColor(0.0f, 0.0f, 0.0f, 0.0f)
    , m_VirtualRealitySplashScreen()
{
    // Has to come before the rectangle assignments below, because Reset sets both to the full 0 to
    // 1 range.
    Reset();
    // A block that was never reset keeps empty rectangles.
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Covers all the fields that Transfer visits and leaves m_Owner alone. A field added to Transfer
// needs a default here too, or it keeps its previous value across a reset.
void SplashScreenSettings::Reset()
{
    m_SplashScreenBackgroundColor = kSplashScreenBackgroundColor;
    m_ShowKavriSplashScreen = true;
    m_ShowKavriSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    // With kind 1, GetAnimationZoom returns its fixed 0.2 and 0.6, so the 1.0 zooms set below have
    // no effect until the kind becomes 2.
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // An array over memory it does not own is only emptied.
    if (m_SplashScreenLogos.owns_data())
        m_SplashScreenLogos.clear_dealloc();
    else
        m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}

// Both outputs are written on every path, so callers need not initialise them.
void SplashScreenSettings::GetAnimationZoom(float& backgroundZoom, float& logoZoom) const
{
    switch (m_SplashScreenAnimation)
    {
        case 1:
            backgroundZoom = 0.2f;
            logoZoom = 0.6f;
            break;
        case 2:
            // The stored amounts are passed on without clamping.
            backgroundZoom = m_SplashScreenBackgroundAnimationZoom;
            logoZoom = m_SplashScreenLogoAnimationZoom;
            break;
        // Takes 0 and any unlisted kind, such as 7 or -1, which Transfer can load because it does
        // not check the range.
        default:
            backgroundZoom = 0.0f;
            logoZoom = 0.0f;
            break;
    }
}

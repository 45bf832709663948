// SplashScreenSettings: the splash-screen block stored inline in the player settings (colour,
// logos, background images, animation) with its defaults, accessors and transfer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

class PlayerSettings;
class Texture2D;
class Sprite;

// The referenced classes have no code of their own here yet; their stored names are fixed.
template<>
struct PPtrClassName<Texture2D>
{
    static const char* Get() { return "Texture2D"; }
};
template<>
struct PPtrClassName<Sprite>
{
    static const char* Get() { return "Sprite"; }
};

struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration;

    SplashScreenLogo() : logo(), duration(0.0f) {}

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    // Each logo stays on screen at least this long.
    static constexpr float kMinimumDuration = 2.0f;
    float GetDisplayDuration() const { return duration > kMinimumDuration ? duration : kMinimumDuration; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

class SplashScreenSettings
{
public:
    explicit SplashScreenSettings(PlayerSettings* owner);

    void Reset();

    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    PPtr<Texture2D> GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape; }
    PPtr<Texture2D> GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait; }
    PlayerSettings* GetOwner() const { return m_Owner; }

    // The zoom amounts of the background and the logos for the stored animation kind.
    void GetAnimationZoom(float& backgroundZoom, float& logoZoom) const;

    // Visits the seventeen stored fields in their stored order. convertOldColor is set when reading
    // player settings data of version 12 or lower, whose old default colour becomes the current one.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer, bool convertOldColor);

    PlayerSettings* m_Owner;
    bool m_ShowKavriSplashScreen;
    bool m_ShowKavriSplashLogo;
    int m_SplashScreenLogoStyle;
    int m_SplashScreenAnimation;
    int m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
};

// The stored version of the player settings data up to which the old splash colour is converted.
inline constexpr int kLastVersionWithOldSplashColor = 12;

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer, bool convertOldColor)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor", kCompactValueFlag);
    if (convertOldColor)
        m_SplashScreenBackgroundColor = UpgradeSplashScreenBackgroundColor(m_SplashScreenBackgroundColor);
    transfer.Transfer(m_ShowKavriSplashScreen, "m_ShowKavriSplashScreen");
    transfer.Transfer(m_ShowKavriSplashLogo, "m_ShowKavriSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}

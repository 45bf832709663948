// The splash screen's sequence and its drawing.
#include "Runtime/Player/SplashScreen.h"

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <algorithm>
#include <cmath>

namespace
{
// DrawSplashScreen has this length built into its fade curve as 0.5f and a factor of 2, so the
// three must change together.
constexpr double kFadeOutDuration = 0.5;
constexpr ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 1.0f);
constexpr ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

SplashScreenState s_State = {};
// Constant-initialised, so a provider installed by another file's static registration is not wiped
// by a later initialiser here, whatever order the files start in.
SplashScreenResourcesProvider s_Resources = {};
double (*s_Now)() = GetElapsedRealtime;
// Only the pointer is kept, so the settings given by a test must outlive their use here.
const SplashScreenSettings* s_TestSettings = nullptr;
const ScreenManager* s_TestScreen = nullptr;

double Now()
{
    return s_Now();
}

// Test settings win over the player's. The result is null when neither exists, so callers must
// check it.
const SplashScreenSettings* GetSettings()
{
    if (s_TestSettings != nullptr)
        return s_TestSettings;
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}

// An empty reference and an absent sprite subsystem both come out as null, so callers handle one
// case only.
Sprite* ResolveSprite(const PPtr<Sprite>& sprite)
{
    if (sprite.IsNull() || s_Resources.resolveSprite == nullptr)
        return nullptr;
    return s_Resources.resolveSprite(sprite.GetInstanceID());
}

const void* ResolveTexture(const PPtr<Texture2D>& texture)
{
    if (texture.IsNull() || s_Resources.resolveTexture == nullptr)
        return nullptr;
    return s_Resources.resolveTexture(texture.GetInstanceID());
}

// The defaults are written before anything can fail, so info is usable even on false. Callers that
// ignore the result then get a null texture, which is not drawn, and an aspect of 1.
bool DescribeSprite(Sprite* sprite, SplashSpriteInfo& info)
{
    info = SplashSpriteInfo{nullptr, 1.0f, Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    return sprite != nullptr && s_Resources.describeSprite != nullptr && s_Resources.describeSprite(sprite, info);
}

double PhaseLength(float duration)
{
    // Each logo stays at least two seconds; NaN counts as two as well.
    return duration > SplashScreenLogo::kMinimumDuration ? duration : SplashScreenLogo::kMinimumDuration;
}

// Makes the engine logo the current one. A null entry means it is not in the list and gets two
// seconds. It relies on engineLogoAspect, which BeginSplashScreen must have filled in first.
void SetupEngineSplashLogo(const SplashScreenLogo* entry)
{
    const SplashScreenSettings* settings = GetSettings();
    s_State.phaseDuration = entry != nullptr ? PhaseLength(entry->duration) : 2.0;
    s_State.currentLogoAspect = s_State.engineLogoAspect;
    SplashSpriteInfo info;
    DescribeSprite(s_State.engineLogoSprite, info);
    s_State.currentLogoTexture = info.texture;
    // The engine logo is tinted white or black by the style, unlike the other logos, which keep
    // their own colours under plain white.
    s_State.currentLogoColor = settings != nullptr && settings->m_SplashScreenLogoStyle != 0 ? kWhite : kBlack;
    s_State.currentLogoUVs = info.uvs;
}

// Loads one list entry as the current logo. False means the index is past the list, which
// AdvancePhase takes as the end of the logos. An entry whose sprite is missing still returns true:
// it holds its time with nothing drawn.
bool SetupSplashLogo(int32_t index)
{
    const SplashScreenSettings* settings = GetSettings();
    // The negative test must come before the cast, which would turn -1 into a huge size.
    if (settings == nullptr || index < 0 || size_t(index) >= settings->m_SplashScreenLogos.size())
    {
        s_State.currentLogoTexture = nullptr;
        return false;
    }
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[index];
    Sprite* sprite = ResolveSprite(entry.logo);
    // The null test matters: without it a missing sprite would match a missing engine logo.
    if (sprite != nullptr && sprite == s_State.engineLogoSprite)
    {
        SetupEngineSplashLogo(&entry);
        return true;
    }
    SplashSpriteInfo info;
    if (DescribeSprite(sprite, info))
    {
        s_State.currentLogoAspect = info.aspect;
        s_State.currentLogoTexture = info.texture;
        s_State.currentLogoColor = kWhite;
        s_State.currentLogoUVs = info.uvs;
    }
    else
    {
        s_State.currentLogoTexture = nullptr;
    }
    s_State.phaseDuration = PhaseLength(entry.duration);
    return true;
}

// Steps the phase clock: the next logo, the fade-out, or the end.
void AdvancePhase()
{
    // At most one step is taken per call, and the new phase starts from the current time, not from
    // when the old one should have ended. A two-second logo first checked at 2.3 seconds hands
    // over at 2.3, and the next still gets its full length.
    const float elapsed = float(Now() - s_State.phaseStartTime);
    if (elapsed < s_State.phaseDuration)
        return;
    if (s_State.state == kSplashShowingLogos)
    {
        ++s_State.logoIndex;
        if (!SetupSplashLogo(s_State.logoIndex))
        {
            s_State.state = kSplashFadingOut;
            s_State.phaseDuration = kFadeOutDuration;
        }
    }
    else
    {
        // The callers let only the two running phases in here, so this branch is the end of the
        // fade-out.
        s_State.state = kSplashFinished;
    }
    s_State.phaseStartTime = Now();
}
}

void SetSplashScreenResourcesProvider(const SplashScreenResourcesProvider* provider)
{
    // The struct is copied, so the caller's need not stay alive. Null clears every member, which
    // puts the splash in its state without subsystems.
    s_Resources = provider != nullptr ? *provider : SplashScreenResourcesProvider{};
}

void SetSplashScreenClockForTests(double (*now)())
{
    s_Now = now != nullptr ? now : GetElapsedRealtime;
}

void SetSplashScreenSettingsForTests(const SplashScreenSettings* settings)
{
    s_TestSettings = settings;
}

void SetSplashScreenScreenForTests(const ScreenManager* screen)
{
    s_TestScreen = screen;
}

bool IsSplashScreenWanted()
{
    const SplashScreenSettings* settings = GetSettings();
    return settings != nullptr && settings->m_ShowKavriSplashScreen;
}

// Starts the sequence from the first logo, also when an earlier one has run. The times and zooms
// are set first because they are needed even if the setup stops early for want of an engine logo
// or settings.
void BeginSplashScreen()
{
    const SplashScreenSettings* settings = GetSettings();
    s_State.state = kSplashShowingLogos;
    s_State.splashStartTime = s_State.phaseStartTime = Now();
    s_State.backgroundZoom = 0.0f;
    s_State.logoZoom = 0.0f;
    // Animation 1 uses fixed zooms, 2 takes them from the settings, and other values leave both at
    // zero, which makes the drawing code's scale factors exactly 1.
    if (settings != nullptr && settings->m_SplashScreenAnimation == 1)
    {
        s_State.backgroundZoom = 0.2f;
        s_State.logoZoom = 0.6f;
    }
    else if (settings != nullptr && settings->m_SplashScreenAnimation == 2)
    {
        s_State.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        s_State.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    s_State.engineLogoSprite = s_Resources.findEngineLogoSprite != nullptr ? s_Resources.findEngineLogoSprite() : nullptr;
    if (s_State.engineLogoSprite == nullptr || settings == nullptr)
        return;
    s_State.hasMaterial = s_Resources.createMaterial != nullptr && s_Resources.createMaterial();
    s_State.totalDuration = 0.0f;
    SplashSpriteInfo engineInfo;
    // Must come before SetupSplashLogo, which may make the engine logo current and copies this
    // aspect.
    DescribeSprite(s_State.engineLogoSprite, engineInfo);
    s_State.engineLogoAspect = engineInfo.aspect;
    bool listHasEngineLogo = false;
    for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
    {
        if (ResolveSprite(entry.logo) == s_State.engineLogoSprite)
            listHasEngineLogo = true;
        // Sums the lengths as they will be played, not as stored: with the two-second minimum,
        // entries of 3 and 1 seconds add up to 5.
        s_State.totalDuration += float(PhaseLength(entry.duration));
    }
    // Covers an empty list, where the engine logo alone is shown for two seconds.
    s_State.totalDuration = std::max(2.0f, s_State.totalDuration);
    s_State.logoIndex = 0;
    if (!settings->m_ShowKavriSplashLogo)
    {
        s_State.engineLogoBelow = false;
        SetupSplashLogo(0);
        return;
    }
    // An engine logo that is in the list gets its own turn. Otherwise it stands below the other
    // logos for the whole sequence.
    s_State.engineLogoBelow = !listHasEngineLogo;
    // With an empty list there is nothing for the engine logo to stand below, so it becomes the
    // single main logo.
    if (!SetupSplashLogo(0))
    {
        s_State.engineLogoBelow = false;
        SetupEngineSplashLogo(nullptr);
    }
}

// Begins the splash on first use and then moves the clock. A pause blocks both, so a splash paused
// before its start does not begin. Once finished it stays so until BeginSplashScreen or
// RestartSplashScreenFadeOut is called.
void UpdateSplashScreen()
{
    if (s_State.paused)
        return;
    if (s_State.state == kSplashNotStarted)
        BeginSplashScreen();
    if (s_State.state == kSplashFinished)
        return;
    AdvancePhase();
}

// Polling this also moves the clock, so a caller that only waits, and draws nothing, still sees
// the splash end. Before the start the answer is true only when no splash is wanted, so that such
// a caller does not wait for one that will not come.
bool IsSplashScreenFinished()
{
    if (s_State.state == kSplashNotStarted)
        return !IsSplashScreenWanted();
    if (s_State.paused)
        return s_State.state == kSplashFinished;
    if (s_State.state != kSplashFinished)
        AdvancePhase();
    return s_State.state == kSplashFinished;
}

bool IsSplashScreenLogoPhaseOver()
{
    // Relies on the order of SplashScreenPhase: fading out and finished both come after showing
    // logos.
    return s_State.state > kSplashShowingLogos;
}

// Enters the fade-out from any state, even a finished one, and gives it its full length from now.
void RestartSplashScreenFadeOut()
{
    s_State.state = kSplashFadingOut;
    s_State.phaseDuration = kFadeOutDuration;
    s_State.phaseStartTime = Now();
}

void StopSplashScreen()
{
    s_State.state = kSplashFinished;
}

void SetSplashScreenPaused(bool paused)
{
    if (paused)
    {
        s_State.pauseTime = Now();
        s_State.paused = true;
        return;
    }
    s_State.paused = false;
    // Moves the phase start forward by the length of the pause, so the phase resumes where it
    // stopped. Started at 9, paused at 10 and resumed at 13, it now starts at 12 and has again run
    // for one second.
    s_State.phaseStartTime += Now() - s_State.pauseTime;
}

const SplashScreenState& GetSplashScreenState()
{
    return s_State;
}

void ResetSplashScreenForTests()
{
    s_State = SplashScreenState{};
}

// ---- Drawing ----

ColorRGBAf ConvertSplashColor(const ColorRGBAf& color)
{
    if (GetPlayerSettingsIfPresent() == nullptr || GetActiveColorSpace() != kLinearColorSpace || !HasGfxDevice())
        return color;
    const int32_t renderer = GetGfxDevice()->GetRenderer();
    if (renderer != kGfxRendererMetal && renderer != kGfxRendererVulkan)
        return color;
    ColorRGBAf result = color;
    // Only the three colour channels are converted; alpha is coverage and stays linear. A channel
    // of 0.5 becomes about 0.214. Values above 1 lie outside the sRGB curve and use a plain power
    // instead.
    for (int i = 0; i < 3; ++i)
    {
        const float c = color[i];
        if (c <= 0.04045f)
            result[i] = c / 12.92f;
        else if (c < 1.0f)
            result[i] = std::pow((c + 0.055f) / 1.055f, 2.4f);
        else if (c == 1.0f)
            result[i] = 1.0f;
        else
            result[i] = std::pow(c, 2.2f);
    }
    return result;
}

namespace
{
void DrawSplashQuad(GfxDevice& device, const Rectf& rect, const void* texture, const ColorRGBAf& color, const Rectf& uv)
{
    const int32_t channels = s_Resources.setTextureAndPass != nullptr ? s_Resources.setTextureAndPass(texture) : 0;
    // No pass was applied (no material yet, or its shader is missing): an immediate draw now would
    // use whatever program is bound, or none, so the quad waits for a frame that has its pass.
    if (channels == 0)
        return;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color.r / 2.0f, color.g / 2.0f, color.b / 2.0f, color.a / 2.0f);
    const float centreX = rect.x + rect.width / 2.0f;
    const float centreY = rect.y + rect.height / 2.0f;
    const float halfWidth = rect.width / 2.0f;
    const float halfHeight = rect.height / 2.0f;
    // In immediate mode a vertex takes the texture coordinate set before it, so each pair must
    // stay in this order. The corners go round the rectangle, starting at its lowest x and y.
    device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device.ImmediateVertex(centreX - halfWidth, centreY - halfHeight, 0.0f);
    device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(centreX - halfWidth, centreY + halfHeight, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(centreX + halfWidth, centreY + halfHeight, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
    device.ImmediateVertex(centreX + halfWidth, centreY - halfHeight, 0.0f);
    device.ImmediateEnd();
}

// Draws one logo fitted into rect, faded at both ends of the span from start to end and, if asked,
// growing slowly over it. The times are seconds on the same clock as now.
void DrawSplashLogo(GfxDevice& device, const Rectf& rect, const void* texture, const Rectf& uv, float aspect, float scale, float now, ColorRGBAf color,
    bool zoom, float start, float end, bool anchoredAtBottom)
{
    if (texture == nullptr)
        return;
    // The nearer end of the span decides the opacity, with 0.8 seconds for each fade. A two-second
    // logo is at half opacity after 0.4 seconds, full from 0.8 to 1.2, and gone at 2.
    const float f = std::min(now - start, end - now) / 0.8f;
    // Written as a negation so that NaN is rejected too, along with times outside the span.
    if (!(f > 0.0f))
        return;
    color.a = f > 1.0f ? 1.0f : f;
    // The scale climbs to exactly 1 at the end of the span. With a logo zoom of 0.6 and two
    // seconds left it is 1 / 1.06, about 0.94.
    const float k = zoom ? 1.0f / (1.0f + s_State.logoZoom * 0.05f * (end - now)) : 1.0f;
    const float boxWidth = rect.width * scale * k;
    const float boxHeight = rect.height * scale * k;
    const float boxX = rect.x + (rect.width - boxWidth) / 2.0f;
    const float boxY = anchoredAtBottom ? rect.y : rect.y + (rect.height - boxHeight) / 2.0f;
    float width = boxWidth;
    float height = boxHeight;
    // Keeps the aspect by shrinking the side that has room to spare: an aspect of 2 in a 300 x 100
    // box gives 200 x 100, in a 100 x 100 box 100 x 50.
    if (boxWidth > aspect * boxHeight)
        width = aspect * boxHeight;
    else
        height = boxWidth / aspect;
    const Rectf drawn(boxX + (boxWidth - width) / 2.0f, boxY + (boxHeight - height) / 2.0f, width, height);
    DrawSplashQuad(device, drawn, texture, ConvertSplashColor(color), uv);
}

// The rectangle with a new height about the same vertical centre.
Rectf WithHeight(Rectf rect, float height)
{
    rect.y += (rect.height - height) / 2.0f;
    rect.height = height;
    return rect;
}

const void* GetSplashBackgroundTexture(const Rectf& screen)
{
    const SplashScreenSettings* settings = GetSettings();
    if (settings == nullptr)
        return nullptr;
    const void* landscape = ResolveTexture(settings->m_SplashScreenBackgroundLandscape);
    // The portrait image is only an alternative: without a landscape one there is no background
    // image at all.
    if (landscape == nullptr)
        return nullptr;
    const void* portrait = ResolveTexture(settings->m_SplashScreenBackgroundPortrait);
    return portrait != nullptr && screen.height > screen.width ? portrait : landscape;
}

void DrawLogos(GfxDevice& device, float width, float height, float now)
{
    // The logo area spans the full short side and the mean of both sides along the long one. At
    // 1920 x 1080 it starts at (210, 0) and measures 1500 x 1080.
    const float m = std::min(width, height);
    const Rectf centre((width - m) / 4.0f, (height - m) / 4.0f, (width + m) / 2.0f, (height + m) / 2.0f);
    const float start = float(s_State.phaseStartTime);
    const float end = float(s_State.phaseStartTime + s_State.phaseDuration);
    SplashSpriteInfo engine;
    DescribeSprite(s_State.engineLogoSprite, engine);
    // Two logos share the screen here. The current one sits in the upper half on its own phase
    // times, while the engine logo below spans the whole splash, so it does not fade each time the
    // upper one changes.
    if (s_State.engineLogoBelow)
    {
        const Rectf upper((width - m) / 4.0f, height / 2.0f, (width + m) / 2.0f, height / 2.0f);
        DrawSplashLogo(device, upper, s_State.currentLogoTexture, s_State.currentLogoUVs, s_State.currentLogoAspect, 0.8f, now, s_State.currentLogoColor,
            true, start, end, true);
        // The band is placed relative to the centre area, but its height comes from the short side
        // alone: 226.8 at 1920 x 1080, about the same middle line.
        const Rectf band = WithHeight(Rectf(centre.x, centre.y + 0.15f * centre.height, centre.width, 0.25f * centre.height), 0.21f * m);
        const SplashScreenSettings* settings = GetSettings();
        const ColorRGBAf color = settings != nullptr && settings->m_SplashScreenLogoStyle != 0 ? kWhite : kBlack;
        DrawSplashLogo(device, band, engine.texture, engine.uvs, s_State.engineLogoAspect, 1.0f, now, color, false, float(s_State.splashStartTime),
            float(s_State.splashStartTime + s_State.totalDuration), false);
        return;
    }
    // Compared by texture, with null ruled out first, since a missing current logo would otherwise
    // match a missing engine logo. The engine logo is given a low band and fills it, where other
    // logos take 0.8 of the area.
    const bool engineLogo = s_State.currentLogoTexture != nullptr && s_State.currentLogoTexture == engine.texture;
    const Rectf rect = engineLogo ? WithHeight(centre, 0.21f * m) : centre;
    DrawSplashLogo(device, rect, s_State.currentLogoTexture, s_State.currentLogoUVs, s_State.currentLogoAspect, engineLogo ? 1.0f : 0.8f, now,
        s_State.currentLogoColor, true, start, end, false);
}
}

// The colour the background quad is drawn with: white over an image, so that it is not tinted,
// otherwise the stored colour, pulled towards mid-grey by the overlay opacity to contrast with the
// logo.
ColorRGBAf GetSplashBackgroundColor()
{
    const SplashScreenSettings* settings = GetSettings();
    if (settings == nullptr)
        return kBlack;
    ColorRGBAf color = settings->m_SplashScreenBackgroundColor;
    if (ResolveTexture(settings->m_SplashScreenBackgroundLandscape) != nullptr)
        return kWhite;
    const float o = settings->m_SplashScreenOverlayOpacity;
    if (!(o > 0.0f))
        return color;
    if (settings->m_SplashScreenLogoStyle == 1)
    {
        const float brightest = std::max(color.r, std::max(color.g, color.b));
        if (brightest <= 0.5f)
            return color;
        // Blends towards black just far enough that, at full opacity, the brightest channel lands
        // on 0.5. For 0.8, d is 0.375 and 0.8 * 0.625 is 0.5. A lower opacity goes part of the
        // way.
        const float d = (1.0f - 0.5f / brightest) * o;
        color.r *= 1.0f - d;
        color.g *= 1.0f - d;
        color.b *= 1.0f - d;
        color.a = color.a * (1.0f - d) + d;
        return color;
    }
    const float darkest = std::min(color.r, std::min(color.g, color.b));
    if (darkest >= 0.5f)
        return color;
    // The mirror case, blending towards white until the darkest channel reaches 0.5: for 0.2, d is
    // again 0.375 and 0.2 * 0.625 + 0.375 is 0.5.
    const float d = (1.0f - 0.5f / (1.0f - darkest)) * o;
    color.r = color.r * (1.0f - d) + d;
    color.g = color.g * (1.0f - d) + d;
    color.b = color.b * (1.0f - d) + d;
    color.a = color.a * (1.0f - d) + d;
    return color;
}

// Crops the image so that it fills the screen without distortion, cutting equally from both sides.
// The portrait test must agree with GetSplashBackgroundTexture, or one image would be drawn with
// the other's coordinates.
Rectf GetSplashBackgroundUVs(const Rectf& screen)
{
    const SplashScreenSettings* settings = GetSettings();
    if (settings == nullptr)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    const bool portrait = ResolveTexture(settings->m_SplashScreenBackgroundPortrait) != nullptr && screen.height > screen.width;
    const float a = portrait ? settings->m_SplashScreenBackgroundPortraitAspect : settings->m_SplashScreenBackgroundLandscapeAspect;
    float fx = 1.0f;
    float fy = 1.0f;
    // A screen wider than the image keeps the full width and loses height. A 4:3 image on 1920 x
    // 1080 gives fy = 1440 / 1920, so the middle 0.75 of its height is shown.
    if (screen.width > a * screen.height)
        fy = a * screen.height / screen.width;
    else
        fx = screen.width / (a * screen.height);
    const Rectf& base = portrait ? settings->m_SplashScreenBackgroundPortraitUvs : settings->m_SplashScreenBackgroundLandscapeUvs;
    const float width = fx * base.width;
    const float height = fy * base.height;
    return Rectf(base.x + (base.width - width) / 2.0f, base.y + (base.height - height) / 2.0f, width, height);
}

// Draws and presents one frame of the splash. The clock is moved before the device is looked at,
// so the sequence goes on even when nothing can be drawn.
void DrawSplashScreen(bool clearFirst)
{
    UpdateSplashScreen();
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    // Remembered so that a frame is ended here only if it was begun here; a caller already inside
    // one keeps control of its end.
    const bool wasInsideFrame = device.IsInsideFrame();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    if (!wasInsideFrame)
        device.BeginFrame();
    const SplashScreenSettings* settings = GetSettings();
    if (clearFirst)
    {
        const ColorRGBAf stored = settings != nullptr ? settings->m_SplashScreenBackgroundColor : kBlack;
        const float clearColor[4] = {stored.r, stored.g, stored.b, stored.a};
        device.Clear(7, clearColor, 1.0f, 0);
    }
    const ScreenManager* screen = s_TestScreen != nullptr ? s_TestScreen : GetScreenManager();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    {
        DeviceMatricesBackup matrices;
        device.SetViewport(RectInt{0, 0, int32_t(width), int32_t(height)});
        Matrix4x4f projection;
        // One unit is one pixel with y growing upwards, which is why the upper logo area starts at
        // half the height.
        projection.SetOrtho(0.0f, width, 0.0f, height, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        const float now = float(Now());
        // The last update may have finished the splash. The frame then gets no background and no
        // logo but is still ended and presented.
        if (s_State.state != kSplashFinished)
        {
            ColorRGBAf color = ConvertSplashColor(GetSplashBackgroundColor());
            if (s_State.state == kSplashFadingOut && !s_State.paused)
            {
                const float e = float(Now() - s_State.phaseStartTime);
                // The background's alpha falls along a smoothstep curve over half a second: 0.125
                // seconds in, x is 0.25 and alpha about 0.84; at 0.25 seconds it is 0.5. During a
                // pause the fade is not applied.
                const float x = e > 0.5f ? 1.0f : std::clamp(2.0f * e, 0.0f, 1.0f);
                color.a = 1.0f - (3.0f * x * x - 2.0f * x * x * x);
            }
            const Rectf screenRect(0.0f, 0.0f, width, height);
            if (const void* texture = GetSplashBackgroundTexture(screenRect))
            {
                Rectf uv = GetSplashBackgroundUVs(screenRect);
                const float z = s_State.backgroundZoom * 0.05f;
                // The visible part of the image shrinks about its centre, so the picture seems to
                // come closer. The factor is 1 at the start and 1 / (z * totalDuration + 1) at the
                // end: with a zoom of 0.2 over four seconds, 1 / 1.04.
                const float s = ((s_State.totalDuration - (now - float(s_State.splashStartTime))) * z + 1.0f) / (z * s_State.totalDuration + 1.0f);
                const float shrunkWidth = uv.width * s;
                const float shrunkHeight = uv.height * s;
                uv.x += (uv.width - shrunkWidth) / 2.0f;
                uv.y += (uv.height - shrunkHeight) / 2.0f;
                uv.width = shrunkWidth;
                uv.height = shrunkHeight;
                DrawSplashQuad(device, screenRect, texture, color, uv);
            }
            else
            {
                const void* white = s_Resources.whiteTexture != nullptr ? s_Resources.whiteTexture() : nullptr;
                DrawSplashQuad(device, screenRect, white, color, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
            }
        }
        if (s_State.state == kSplashShowingLogos)
            DrawLogos(device, width, height, now);
        if (!wasInsideFrame)
            device.EndFrame();
        // No device here asks for a stretched lower-resolution blit: the default sync interval.
        const bool sRGBWrite = device.GetSRGBWrite();
        // Set for the present only; the earlier value is put back right after it, so later drawing
        // is not affected.
        device.SetSRGBWrite(GetPlayerSettingsIfPresent() != nullptr && GetActiveColorSpace() == kLinearColorSpace);
        device.SetInvertProjectionMatrix(false);
        device.PresentFrameWithCount(-1);
        device.SetSRGBWrite(sRGBWrite);
    }
}

// Draws the splash for a frame while one is running or wanted. One not yet started is not updated
// here, because DrawSplashScreen begins it. One already running is updated first, so that a splash
// ending now is not drawn again.
void SplashScreenFrameHook(int)
{
    if (s_State.state != kSplashNotStarted)
        UpdateSplashScreen();
    else if (!IsSplashScreenWanted())
        return;
    if (s_State.state == kSplashFinished)
        return;
    // Clears while logos are showing, but not during the fade-out, where the thinning background
    // must let what is already on the target show through.
    DrawSplashScreen(s_State.state <= kSplashShowingLogos);
}

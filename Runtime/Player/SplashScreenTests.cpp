/*
 * Exercises the splash screen from its timing to the pixels it draws, through three fixtures that
 * replace its surroundings. SplashScreenTest installs a hand-set clock, local settings and fake
 * sprites; a test adds logos, begins the sequence, moves the clock and reads the live state.
 * Drawing tests add a fixed-size screen and a device that logs immediate calls as text, which
 * QuadsOf turns back into rectangles. SplashScreenLlvmpipe reads a pixel back from an OpenGL
 * device, and SplashScreenMaterialTest runs the engine's own material code. The hooks point at
 * fixture or local objects, so setup installs them before a sequence begins and teardown replaces
 * them.
 */
#include "Runtime/Player/SplashScreen.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Shared by the tests in this program, so SplashScreenTest::SetUp puts it back to 100 before each
// of its tests. Tests assign it directly and no real time passes.
double s_Clock = 100.0;
double TestClock() { return s_Clock; }

// Sprites stand in as addresses: instance id 1 is the engine logo, 2 and 3 two other logos.
int s_SpriteCells[4];
// Texture addresses run parallel to the sprite cells: sprite n is described with texture cell n.
// Cell 0 belongs to no sprite and serves as the white texture.
int s_TextureCells[4];
Sprite* EngineLogo() { return reinterpret_cast<Sprite*>(&s_SpriteCells[1]); }
// Ids outside 1 to 3 give null, which keeps the pointer inside the four cells.
Sprite* Resolve(int32_t id) { return id >= 1 && id <= 3 ? reinterpret_cast<Sprite*>(&s_SpriteCells[id]) : nullptr; }
bool Describe(Sprite* sprite, SplashSpriteInfo& info)
{
    // The pointer difference turns the fake sprite address back into its id, so a test can tell
    // from the texture address which logo is current. The address is never read as a Sprite here.
    const int index = int(reinterpret_cast<int*>(sprite) - s_SpriteCells);
    info.texture = &s_TextureCells[index];
    // The engine logo is twice as wide as high and the others are square, so a mix-up between them
    // shows in the layout as well as in the texture.
    info.aspect = index == 1 ? 2.0f : 1.0f;
    info.uvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    return true;
}
bool CreateMaterial() { return true; }
const void* White() { return &s_TextureCells[0]; }
// Stands in for the material's pass: any channel assignment but 0 says a pass was applied.
int32_t SetPass(const void*) { return 1; }

// The entries are matched to the struct's members by position, so a member added or moved there
// must be followed here. Tests that need a provider with a gap copy this one and change the copy.
constexpr SplashScreenResourcesProvider kResources = {EngineLogo, Resolve, Describe, nullptr, CreateMaterial, SetPass, White};

// Gives each test a sequence that has not begun, an empty logo list and a clock at 100, so phase
// ends can be read as 100 plus the durations.
class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.Reset();
        // Tests add their own logos, and the empty list is a case of its own in which the engine
        // logo is shown alone.
        settings.m_SplashScreenLogos.clear();
        s_Clock = 100.0;
        SetSplashScreenClockForTests(TestClock);
        SetSplashScreenSettingsForTests(&settings);
        SetSplashScreenResourcesProvider(&kResources);
        // The reset comes last, when the test clock, settings and provider are already in place,
        // and drops whatever sequence an earlier test left behind.
        ResetSplashScreenForTests();
    }
    void TearDown() override
    {
        // Resets while the fixture's settings and provider are still installed. The settings
        // pointer must be cleared after that, because the settings object dies with the fixture.
        ResetSplashScreenForTests();
        SetSplashScreenResourcesProvider(nullptr);
        SetSplashScreenSettingsForTests(nullptr);
        SetSplashScreenClockForTests(nullptr);
    }
    // The duration is stored as given. Raising short ones to two seconds is left to the code under
    // test, as the durations test shows with 1.0.
    void AddLogo(int32_t sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo.SetInstanceID(sprite);
        logo.duration = duration;
        settings.m_SplashScreenLogos.push_back(logo);
    }
    // Advances the clock and the sequence; the state afterwards.
    int32_t At(double time)
    {
        s_Clock = time;
        UpdateSplashScreen();
        return GetSplashScreenState().state;
    }
    // A member rather than a local, because the splash screen holds a pointer to it from SetUp
    // until TearDown.
    SplashScreenSettings settings{nullptr};
};
}

TEST_F(SplashScreenTest, DurationsOneAndFiveGivePhasesOfTwoAndFive)
{
    AddLogo(2, 1.0f);
    AddLogo(3, 5.0f);
    BeginSplashScreen();
    // The reference is kept across updates on purpose: the later checks through it expect to see
    // the phase and logo change as the clock moves.
    const SplashScreenState& state = GetSplashScreenState();
    // The one-second logo is raised to 2, so the total is 2 + 5 = 7 and the phases end at 102 and
    // 107.
    EXPECT_FLOAT_EQ(state.totalDuration, 7.0f);
    EXPECT_TRUE(state.engineLogoBelow);
    EXPECT_EQ(state.phaseDuration, 2.0);
    EXPECT_EQ(state.currentLogoTexture, &s_TextureCells[2]);
    EXPECT_FLOAT_EQ(state.backgroundZoom, 0.2f);
    EXPECT_FLOAT_EQ(state.logoZoom, 0.6f);
    EXPECT_EQ(At(101.9), kSplashShowingLogos);
    EXPECT_EQ(state.logoIndex, 0);
    // A phase's end time already belongs to the next phase: at 101.9 logo 0 is current, at exactly
    // 102.0 logo 1 is.
    EXPECT_EQ(At(102.0), kSplashShowingLogos);
    EXPECT_EQ(state.logoIndex, 1);
    EXPECT_EQ(state.phaseDuration, 5.0);
    EXPECT_EQ(state.currentLogoTexture, &s_TextureCells[3]);
    EXPECT_EQ(At(106.9), kSplashShowingLogos);
    EXPECT_EQ(At(107.0), kSplashFadingOut);
    EXPECT_TRUE(IsSplashScreenLogoPhaseOver());
    EXPECT_EQ(state.phaseDuration, 0.5);
    // The clock is moved without an update here, so the query has to take the current time into
    // account itself. The fade-out lasts 0.5 s from 107, hence false at 107.4 and true at 107.5.
    s_Clock = 107.4;
    EXPECT_FALSE(IsSplashScreenFinished());
    s_Clock = 107.5;
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, EmptyListShowsEngineLogoAloneInItsStyleColour)
{
    for (int style : {0, 1})
    {
        // The first pass leaves the sequence finished and the clock at 102.5, so both are put back
        // before the second style is tried.
        ResetSplashScreenForTests();
        settings.m_SplashScreenLogoStyle = style;
        s_Clock = 100.0;
        BeginSplashScreen();
        const SplashScreenState& state = GetSplashScreenState();
        EXPECT_FALSE(state.engineLogoBelow);
        EXPECT_FLOAT_EQ(state.totalDuration, 2.0f);
        EXPECT_EQ(state.currentLogoTexture, &s_TextureCells[1]);
        // Style 0 tints the engine logo black and style 1 white. Reading the red channel is enough
        // to tell them apart.
        EXPECT_FLOAT_EQ(state.currentLogoColor.r, style == 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(state.currentLogoAspect, 2.0f);
        EXPECT_EQ(At(101.99), kSplashShowingLogos);
        EXPECT_EQ(At(102.0), kSplashFadingOut);
        EXPECT_EQ(At(102.5), kSplashFinished);
    }
}

TEST_F(SplashScreenTest, EngineLogoInTheListIsShownInItsTurnAndNotBelow)
{
    AddLogo(2, 3.0f);
    // Id 1 is the engine logo. Its duration of 0 is raised to 2, which makes the total 3 + 2 = 5.
    AddLogo(1, 0.0f);
    settings.m_SplashScreenLogoStyle = 0;
    BeginSplashScreen();
    const SplashScreenState& state = GetSplashScreenState();
    EXPECT_FALSE(state.engineLogoBelow);
    EXPECT_FLOAT_EQ(state.totalDuration, 5.0f);
    // Style 0 would darken the engine logo, but the style colour applies to that logo alone, so
    // the other logo keeps a red of 1.
    EXPECT_FLOAT_EQ(state.currentLogoColor.r, 1.0f);
    // The first phase runs from 100 to 103, so this update moves on to the engine logo, now in the
    // style's dark colour.
    At(103.0);
    EXPECT_EQ(state.currentLogoTexture, &s_TextureCells[1]);
    EXPECT_FLOAT_EQ(state.currentLogoColor.r, 0.0f);
    EXPECT_EQ(state.phaseDuration, 2.0);
}

TEST_F(SplashScreenTest, PausedClockHoldsThePhaseAndResumingShiftsIt)
{
    AddLogo(2, 3.0f);
    BeginSplashScreen();
    s_Clock = 101.0;
    SetSplashScreenPaused(true);
    // Without the pause the 3 s phase would have ended at 103 and the sequence would be finished
    // by 110.
    EXPECT_EQ(At(110.0), kSplashShowingLogos);
    EXPECT_FALSE(IsSplashScreenFinished());
    EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
    s_Clock = 111.0;
    SetSplashScreenPaused(false);
    // Paused for 10 s: the 3 s phase now ends at 113.
    EXPECT_EQ(At(112.9), kSplashShowingLogos);
    EXPECT_EQ(At(113.0), kSplashFadingOut);
    // Only the phase is shifted by the pause; the start time of the whole splash stays at 100.
    EXPECT_EQ(GetSplashScreenState().splashStartTime, 100.0);
}

TEST_F(SplashScreenTest, FinishedBeforeBeginOnlyWhenNotWantedAndRestartFromFirstLogo)
{
    settings.m_ShowKavriSplashScreen = false;
    // Before any begin the answer depends on the setting alone: a splash that is not wanted counts
    // as finished, a wanted one does not.
    EXPECT_TRUE(IsSplashScreenFinished());
    settings.m_ShowKavriSplashScreen = true;
    EXPECT_FALSE(IsSplashScreenFinished());
    AddLogo(2, 2.0f);
    AddLogo(3, 2.0f);
    BeginSplashScreen();
    StopSplashScreen();
    EXPECT_TRUE(IsSplashScreenFinished());
    // Beginning again after a stop must not resume: the index is back at 0 and the first logo's
    // texture is current.
    BeginSplashScreen();
    EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
    EXPECT_EQ(GetSplashScreenState().logoIndex, 0);
    EXPECT_EQ(GetSplashScreenState().currentLogoTexture, &s_TextureCells[2]);
    // Jumps straight to the fade-out from the middle of the first logo, without going through the
    // second.
    RestartSplashScreenFadeOut();
    EXPECT_EQ(GetSplashScreenState().state, kSplashFadingOut);
}

TEST_F(SplashScreenTest, MissingEngineLogoSetsUpOnlyTimesAndZoom)
{
    // Works on a copy, so the shared constant provider keeps its engine logo finder.
    SplashScreenResourcesProvider none = kResources;
    none.findEngineLogoSprite = nullptr;
    SetSplashScreenResourcesProvider(&none);
    AddLogo(2, 4.0f);
    BeginSplashScreen();
    EXPECT_EQ(GetSplashScreenState().state, kSplashShowingLogos);
    EXPECT_EQ(GetSplashScreenState().currentLogoTexture, nullptr);
    // The provider still offers a material function that succeeds, so this shows that setup
    // stopped before asking for a material.
    EXPECT_FALSE(GetSplashScreenState().hasMaterial);
    // No phase was set up: the sequence goes to fading out at the next update.
    EXPECT_EQ(At(100.0), kSplashFadingOut);
}

TEST_F(SplashScreenTest, BackgroundColourContrastRules)
{
    settings.m_SplashScreenLogoStyle = 0;
    settings.m_SplashScreenOverlayOpacity = 1.0f;
    settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    ColorRGBAf color = GetSplashBackgroundColor();
    // With style 0 and full overlay opacity the dark grey 0.2 comes out as 0.5, which keeps the
    // dark engine logo visible against it.
    EXPECT_NEAR(color.r, 0.5f, 1e-6f);
    EXPECT_NEAR(color.a, 1.0f, 1e-6f);
    settings.m_SplashScreenLogoStyle = 1;
    settings.m_SplashScreenBackgroundColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    color = GetSplashBackgroundColor();
    // With style 1 and full opacity the colour is halved: 1.0 becomes 0.5 and 0.5 becomes 0.25.
    EXPECT_NEAR(color.r, 0.5f, 1e-6f);
    EXPECT_NEAR(color.g, 0.25f, 1e-6f);
    settings.m_SplashScreenOverlayOpacity = 0.0f;
    // At opacity 0 the stored colour comes through unchanged, so the same red is 1 again.
    EXPECT_FLOAT_EQ(GetSplashBackgroundColor().r, 1.0f);
}

namespace
{
// Reports a fixed size in place of a real window, so the expected rectangles can be worked out by
// hand.
class SizedScreen : public ScreenManager
{
public:
    SizedScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }

private:
    int m_Width, m_Height;
};

// Logs the immediate-mode calls the splash draws with.
class ImmediateRecordingDevice : public RecordingGfxDevice
{
public:
    void ImmediateBegin(int32_t kind, int32_t channels) override { calls.push_back("ImmediateBegin(" + std::to_string(kind) + ")"); }
    void ImmediateColor(float r, float g, float b, float a) override { Record("ImmediateColor(%f, %f, %f, %f)", r, g, b, a); }
    // The shared helper takes four values. The surplus 0 is ignored by a format that names three,
    // as snprintf evaluates extra arguments and otherwise drops them.
    void ImmediateTexCoordAll(float x, float y, float z) override { Record("ImmediateTexCoordAll(%f, %f, %f)", x, y, z, 0.0f); }
    void ImmediateVertex(float x, float y, float z) override { Record("ImmediateVertex(%f, %f, %f)", x, y, z, 0.0f); }
    void ImmediateEnd() override { calls.push_back("ImmediateEnd"); }

private:
    void Record(const char* format, float a, float b, float c, float d)
    {
        char text[128];
        // The %f conversion keeps six decimals, so values read back from the log are rounded. The
        // texts must stay in step with the sscanf patterns in QuadsOf.
        std::snprintf(text, sizeof(text), format, a, b, c, d);
        calls.push_back(text);
    }
};

// The quads of one frame as (x, y, w, h, alpha) from the recording device's immediate calls.
struct Quad
{
    float x, y, width, height, alpha;
};
// Replays the log in order: a colour call sets the alpha for the quads after it, vertices collect
// as corners, and an end call with four corners closes a quad. The first and third corners are
// opposite, so corners (0, 0) and (1920, 1080) give a size of 1920 x 1080.
std::vector<Quad> QuadsOf(const std::vector<std::string>& calls)
{
    std::vector<Quad> quads;
    float alpha = 0.0f;
    std::vector<std::pair<float, float>> corners;
    for (const std::string& call : calls)
    {
        float a, b, c, d;
        // The count of converted values picks out the call, since sscanf stops at the first letter
        // that differs and returns fewer. The alpha is doubled below because the material
        // multiplies vertex colours by two, so a logged 0.5 means fully opaque.
        if (std::sscanf(call.c_str(), "ImmediateColor(%f, %f, %f, %f)", &a, &b, &c, &d) == 4)
            alpha = d * 2.0f;
        else if (std::sscanf(call.c_str(), "ImmediateVertex(%f, %f, %f)", &a, &b, &c) == 3)
            corners.emplace_back(a, b);
        else if (call == "ImmediateEnd" && corners.size() == 4)
        {
            quads.push_back(Quad{corners[0].first, corners[0].second, corners[2].first - corners[0].first, corners[2].second - corners[0].second, alpha});
            corners.clear();
        }
    }
    return quads;
}
}

// Layout and colours as drawn through a recording device on a 1920 x 1080 screen.
TEST_F(SplashScreenTest, LayoutOnFullHDWithEngineLogoBelow)
{
    ImmediateRecordingDevice* device = KAVRI_NEW(ImmediateRecordingDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    // With the animation off, the logo's size does not depend on the time, so the layout numbers
    // are exact.
    settings.m_SplashScreenAnimation = 0;
    AddLogo(2, 4.0f);
    BeginSplashScreen();
    // Two seconds into the four-second phase the logo is neither fading in nor out, which gives
    // the alpha of 1 checked below.
    s_Clock = 102.0;
    // Drops what was logged before the draw, so the counts of clears and presents are those of one
    // frame.
    device->ClearLog();
    {
        SizedScreen screen(1920, 1080);
        SetSplashScreenScreenForTests(&screen);
        DrawSplashScreen(true);
        SetSplashScreenScreenForTests(nullptr);
    }
    const std::vector<Quad> quads = QuadsOf(device->calls);
    ASSERT_EQ(quads.size(), 3u);
    // Background over the whole screen.
    EXPECT_FLOAT_EQ(quads[0].width, 1920.0f);
    EXPECT_FLOAT_EQ(quads[0].height, 1080.0f);
    // The current logo: 0.8 of the upper half {210, 540, 1500, 540}, anchored at its bottom, square.
    EXPECT_FLOAT_EQ(quads[1].y, 540.0f);
    // 0.8 x 540 = 432, and a square logo is as wide as high. Centred in the 1500 wide box it
    // starts at 210 + 534 = 744.
    EXPECT_FLOAT_EQ(quads[1].width, 432.0f);
    EXPECT_FLOAT_EQ(quads[1].x, 210.0f + (1500.0f - 432.0f) / 2.0f);
    EXPECT_FLOAT_EQ(quads[1].alpha, 1.0f);
    // The engine logo band: 226.8 high, centred 297 above the bottom, aspect 2.
    EXPECT_NEAR(quads[2].height, 226.8f, 1e-3f);
    EXPECT_NEAR(quads[2].y + quads[2].height / 2.0f, 297.0f, 1e-3f);
    // 226.8 x 2 = 453.6. Centred at 297, the band reaches from 183.6 to 410.4 and so stays below
    // the current logo's box, which starts at 540.
    EXPECT_NEAR(quads[2].width, 453.6f, 1e-3f);
    EXPECT_EQ(device->CallsStartingWith("Clear(").size(), 1u);
    EXPECT_EQ(device->CallsStartingWith("PresentFrameWithCount(-1)").size(), 1u);
    // The device is taken out of use before it is deleted, so the global pointer never refers to
    // freed memory.
    SetGfxDevice(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
}

TEST_F(SplashScreenTest, LogoFadesInAndOutAndBackgroundFadesOut)
{
    ImmediateRecordingDevice* device = KAVRI_NEW(ImmediateRecordingDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SizedScreen screen(64, 64);
    SetSplashScreenScreenForTests(&screen);
    // Without the engine logo below, a frame has two quads: the background at index 0 and the
    // current logo at index 1.
    settings.m_ShowKavriSplashLogo = false;
    AddLogo(2, 2.0f);
    BeginSplashScreen();
    struct Case
    {
        double time;
        float logoAlpha;
    };
    // The phase runs from 100 to 102. The logo is at half alpha after 0.4 s and full after 0.8 s,
    // and the way out mirrors this, so 101.6, with 0.4 s left, gives 0.5 again.
    for (const Case& c : {Case{100.4, 0.5f}, Case{100.8, 1.0f}, Case{101.2, 1.0f}, Case{101.6, 0.5f}})
    {
        s_Clock = c.time;
        device->ClearLog();
        DrawSplashScreen(true);
        const std::vector<Quad> quads = QuadsOf(device->calls);
        ASSERT_EQ(quads.size(), 2u) << c.time;
        EXPECT_NEAR(quads[1].alpha, c.logoAlpha, 1e-3f) << c.time;
    }
    // Logo zoom 0.6: at the start of its window the box is 1 / 1.06 of its final size.
    RestartSplashScreenFadeOut();
    // Half of the 0.5 s fade-out has passed, so the background, now the only quad, has alpha 0.5.
    s_Clock += 0.25;
    device->ClearLog();
    DrawSplashScreen(false);
    std::vector<Quad> quads = QuadsOf(device->calls);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].alpha, 0.5f, 1e-3f);
    // Passing false leaves out the clear, so what is already in the frame can show through the
    // fading background.
    EXPECT_TRUE(device->CallsStartingWith("Clear(").empty());
    s_Clock += 0.25;
    device->ClearLog();
    DrawSplashScreen(false);
    quads = QuadsOf(device->calls);
    // The fade-out's end finishes the sequence in the same draw: nothing is drawn any more.
    EXPECT_TRUE(quads.empty());
    SetSplashScreenScreenForTests(nullptr);
    SetGfxDevice(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
}

// Before a material can apply its pass (no provider member, or it applied none) the quads are not
// drawn: an immediate draw without a pass is an error every frame. The frame is still cleared and
// presented.
TEST_F(SplashScreenTest, QuadsWithoutAPassAreNotDrawn)
{
    ImmediateRecordingDevice* device = KAVRI_NEW(ImmediateRecordingDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SizedScreen screen(64, 64);
    SetSplashScreenScreenForTests(&screen);
    AddLogo(2, 2.0f);
    // Two separate failures are covered: a provider without the pass function, and one whose
    // function returns 0 to say that no pass was applied.
    SplashScreenResourcesProvider noPass = kResources;
    SplashScreenResourcesProvider passFailed = kResources;
    noPass.setTextureAndPass = nullptr;
    passFailed.setTextureAndPass = [](const void*) { return 0; };
    for (const SplashScreenResourcesProvider* provider : {&noPass, &passFailed})
    {
        SetSplashScreenResourcesProvider(provider);
        ResetSplashScreenForTests();
        BeginSplashScreen();
        // At 0.8 s the logo is at full alpha, so the missing quads cannot be put down to a fade.
        s_Clock = 100.8;
        device->ClearLog();
        DrawSplashScreen(true);
        EXPECT_TRUE(device->CallsStartingWith("Immediate").empty()) << (provider == &noPass ? "no member" : "no pass");
        EXPECT_EQ(device->CallsStartingWith("Clear(").size(), 1u);
        EXPECT_EQ(device->CallsStartingWith("PresentFrameWithCount(-1)").size(), 1u);
        // Puts the clock back so the second provider's sequence also begins at 100 and is drawn at
        // the same point of its phase.
        s_Clock = 100.0;
    }
    SetSplashScreenScreenForTests(nullptr);
    SetGfxDevice(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
}

namespace
{
// The splash drawn by the OpenGL core device on llvmpipe (SDL's off-screen driver, or the X server
// of the PlayerSplashXvfb run) into a 64 x 64 window, with a program standing in for the GUI texture
// material: vertex colour times two, positions in pixels of that window. The device's immediate
// quads come with its dynamic geometry buffer; the frame's clear is real today.
const char* const kSplashQuadSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    gl_Position = vec4(in_POSITION0.xy / 32.0 - 1.0, 0.0, 1.0);\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0 * 2.0; }\n"
    "#endif\n";

// Connects the splash drawing to a linked GL program. The vertex shader maps pixels to clip space
// by x / 32 - 1, so in the 64 x 64 window 0 becomes -1, 32 becomes 0 and 64 becomes 1; another
// window size would need another divisor.
class SplashScreenLlvmpipe : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        // Without a device no program can be created, so the hooks stay unset. TearDown still
        // works then, as it only puts null values and the reset state in place.
        if (device == nullptr)
            return;
        GLSLProgramCreateInfo info;
        info.shaderName = "Test/SplashQuad";
        s_Program = Create(kSplashQuadSource, info);
        ASSERT_TRUE(s_Program->IsSupported());
        // Creating the program fills in the channel mask, so it can be read only after Create.
        // SetPass hands it to the splash as the sign that a pass was applied.
        s_ChannelMask = int32_t(info.channelMask);
        s_Fixture = this;
        settings.Reset();
        settings.m_SplashScreenLogos.clear();
        SetSplashScreenSettingsForTests(&settings);
        SetSplashScreenResourcesProvider(&kGLResources);
        SetSplashScreenScreenForTests(&screen);
        ResetSplashScreenForTests();
        SetGfxDevice(device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        ResetSplashScreenForTests();
        SetSplashScreenScreenForTests(nullptr);
        SetSplashScreenResourcesProvider(nullptr);
        SetSplashScreenSettingsForTests(nullptr);
        s_Fixture = nullptr;
        LlvmpipeProgramTest::TearDown();
    }
    // Static because the provider holds plain function pointers; the running fixture is reached
    // through s_Fixture, which SetUp must set before the first draw.
    static int32_t SetPass(const void*)
    {
        s_Fixture->SetProgram(s_Program, nullptr, nullptr);
        return s_ChannelMask;
    }
    static const void* WhiteTexture() { return &s_TextureCells[0]; }

    static inline SplashScreenLlvmpipe* s_Fixture = nullptr;
    static inline GLSLProgramGLES* s_Program = nullptr;
    static inline int32_t s_ChannelMask = 0;
    // Sprite and material functions are left null, since the one test here draws just the
    // background, which needs a pass and the white texture.
    static constexpr SplashScreenResourcesProvider kGLResources = {nullptr, nullptr, nullptr, nullptr, nullptr, SetPass, WhiteTexture};
    SplashScreenSettings settings{nullptr};
    SizedScreen screen{64, 64};
};
}

TEST_F(SplashScreenLlvmpipe, BackgroundColourIsReadBackAtTheCentre)
{
    // Without an overlay the background quad has the stored colour, the colour the frame is
    // cleared to first: the centre shows it once the frame is presented.
    settings.m_SplashScreenLogoStyle = 1;
    settings.m_SplashScreenOverlayOpacity = 0.0f;
    settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    const ColorRGBAf expected = GetSplashBackgroundColor();
    DrawSplashScreen(true);
    uint8_t rgba[4] = {};
    ASSERT_TRUE(device->ReadPixels(RectInt{32, 32, 1, 1}, rgba, 4));
    // The stored channels times 255 are 63.75, 127.5 and 191.25, so a tolerance of 1 allows for
    // rounding to whole bytes.
    EXPECT_NEAR(rgba[0], expected.r * 255.0f, 1.0f);
    EXPECT_NEAR(rgba[1], expected.g * 255.0f, 1.0f);
    EXPECT_NEAR(rgba[2], expected.b * 255.0f, 1.0f);
    EXPECT_NEAR(rgba[3], 255, 1);
}

namespace
{
// The engine's own material and texture members, with the engine logo's sprite standing in for
// the sprite subsystem: the GUI texture shader comes from the shader name map the GUI tests
// install.
class SplashScreenMaterialTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        // 8 x 4 texels match the aspect of 2 that describeSprite reports below. The pointer is
        // static so that a lambda without captures can use it and still convert to a function
        // pointer.
        s_LogoTexture = MakeTexture(8, 4);
        settings.Reset();
        settings.m_SplashScreenLogos.clear();
        SetSplashScreenSettingsForTests(&settings);
        // Copies the engine's provider and replaces the sprite functions alone, so the material,
        // texture and pass functions under test are the real ones.
        resources = GetEngineSplashScreenResources();
        resources.findEngineLogoSprite = EngineLogo;
        resources.resolveSprite = Resolve;
        resources.describeSprite = [](Sprite*, SplashSpriteInfo& info) {
            info = SplashSpriteInfo{s_LogoTexture, 2.0f, Rectf(0, 0, 1, 1)};
            return true;
        };
        SetSplashScreenResourcesProvider(&resources);
        ResetSplashScreenForTests();
    }
    void TearDown() override
    {
        ResetSplashScreenForTests();
        // Puts the engine's provider back instead of null, because the fixture's copy goes away
        // with the test.
        SetSplashScreenResourcesProvider(&GetEngineSplashScreenResources());
        SetSplashScreenSettingsForTests(nullptr);
        // Objects waiting for destruction at the frame's end are destroyed now, while the GUI
        // fixture they were made in is still up.
        DestroyDeferredObjectsAtFrameEnd();
        GUITest::TearDown();
    }

    // Looks the material up afresh by its id at each call, so a destroyed one comes back as null
    // instead of a stale pointer.
    static Material* Made()
    {
        Object* object = FindOrLoadPPtrTarget(GetSplashScreenMaterialID());
        return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    static inline Texture2D* s_LogoTexture = nullptr;
    SplashScreenResourcesProvider resources{};
    SplashScreenSettings settings{nullptr};
};
}

TEST_F(SplashScreenMaterialTest, EachBeginMakesItsOwnGUITextureMaterialAndQuadsSetTheirTexture)
{
    BeginSplashScreen();
    EXPECT_TRUE(GetSplashScreenState().hasMaterial);
    Material* first = Made();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(guiShader, first->GetShader());
    EXPECT_EQ(61u, first->GetHideFlags());
    // Kept as a number because the next begin destroys the object, after which the first pointer
    // may no longer be used.
    const int32_t firstID = first->GetInstanceID();

    // A restart makes a new one and the old one goes.
    BeginSplashScreen();
    Material* second = Made();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(firstID, second->GetInstanceID());
    EXPECT_EQ(nullptr, FindOrLoadPPtrTarget(firstID));

    // Each quad sets its texture on the material and applies pass 0 for the immediate draw.
    EXPECT_EQ(GetSplashScreenState().currentLogoTexture, s_LogoTexture);
    device.ClearLog();
    EXPECT_NE(0, resources.setTextureAndPass(s_LogoTexture));
    EXPECT_EQ(s_LogoTexture, second->GetTexture(GetGUIMainTexName()));
    EXPECT_FALSE(device.CallsStartingWith("SetShaders").empty());

    // Textures resolve by instance id, other objects do not; the plain background is the
    // built-in white texture.
    EXPECT_EQ(s_LogoTexture, resources.resolveTexture(s_LogoTexture->GetInstanceID()));
    // The id of a live material must be refused too: resolving checks the object's type and not
    // merely that the id exists.
    EXPECT_EQ(nullptr, resources.resolveTexture(second->GetInstanceID()));
    EXPECT_EQ(nullptr, resources.resolveTexture(0));
    EXPECT_EQ(static_cast<const void*>(static_cast<Texture*>(GetBuiltinWhiteTexture())), resources.whiteTexture());
    shaders.Own(second);
}

TEST_F(SplashScreenMaterialTest, WithoutTheShaderThereIsNoMaterialAndQuadsApplyNoPass)
{
    BeginSplashScreen();
    Material* made = Made();
    ASSERT_NE(nullptr, made);
    const int32_t madeID = made->GetInstanceID();
    // Takes away the map that shader names are looked up in. The first begin made a material, so
    // the second must both fail to make one and leave no trace of the old.
    SetManagerByIndex(kManagerScriptMapper, nullptr);
    BeginSplashScreen();
    EXPECT_FALSE(GetSplashScreenState().hasMaterial);
    EXPECT_EQ(0, GetSplashScreenMaterialID());
    EXPECT_EQ(nullptr, FindOrLoadPPtrTarget(madeID));
    device.ClearLog();
    // A result of 0 is what stops the quads from being drawn, and the empty log confirms that no
    // shader was set on the way.
    EXPECT_EQ(0, resources.setTextureAndPass(s_LogoTexture));
    EXPECT_TRUE(device.CallsStartingWith("SetShaders").empty());
}

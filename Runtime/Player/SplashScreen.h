// The splash screen: the sequence of logos over a background while the first scene loads (its
// state, clock, current logo and the operations that begin, advance, pause and end it), and the
// drawing of one frame of it through the device's immediate mode.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class Sprite;
class Texture2D;
class SplashScreenSettings;

enum SplashScreenPhase : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

struct SplashScreenState
{
    int32_t state;
    double splashStartTime;
    double phaseStartTime;
    double phaseDuration;
    bool paused;
    double pauseTime;
    float totalDuration;
    int32_t logoIndex;
    bool engineLogoBelow;
    Sprite* engineLogoSprite;
    float engineLogoAspect;
    const void* currentLogoTexture;
    float currentLogoAspect;
    ColorRGBAf currentLogoColor;
    Rectf currentLogoUVs;
    bool hasMaterial;
    float logoZoom;
    float backgroundZoom;
};

// What a sprite gives the splash: its texture (null when it has none), the width / height of its
// rectangle and that rectangle inside its texture in 0..1 coordinates.
struct SplashSpriteInfo
{
    const void* texture;
    float aspect;
    Rectf uvs;
};

// The splash's reach into sprites, textures, the built-in resources and the material over
// "Hidden/Internal-GUITexture"; the sprite and material subsystems install theirs. Null members
// mean the subsystem is absent: no engine logo (nothing beyond the times is set up), sprites that
// do not resolve, no background image, no material pass.
struct SplashScreenResourcesProvider
{
    Sprite* (*findEngineLogoSprite)();
    Sprite* (*resolveSprite)(int32_t instanceID);
    bool (*describeSprite)(Sprite* sprite, SplashSpriteInfo& info);
    const void* (*resolveTexture)(int32_t instanceID);
    // Creates the material of a new begin; false when the shader is missing.
    bool (*createMaterial)();
    // Sets "_MainTex" and applies pass 0; returns the channel assignment for the immediate draw,
    // 0 when no pass was applied (the quad is then not drawn).
    int32_t (*setTextureAndPass)(const void* texture);
    // The built-in white texture for a plain background.
    const void* (*whiteTexture)();
};
void SetSplashScreenResourcesProvider(const SplashScreenResourcesProvider* provider);
// The engine's own members (SplashScreenResourcesInstall.cpp), installed at start-up: the material
// over "Hidden/Internal-GUITexture" made on every begin (the previous one destroyed), textures by
// instance id and the built-in white texture; the sprite members are empty.
const SplashScreenResourcesProvider& GetEngineSplashScreenResources();
// The instance id of the last begin's material; 0 before one, or when the shader was missing.
int32_t GetSplashScreenMaterialID();

// Test seams: the clock (GetElapsedRealtime by default) and the settings (the player settings'
// splash record by default).
void SetSplashScreenClockForTests(double (*now)());
void SetSplashScreenSettingsForTests(const SplashScreenSettings* settings);
// The screen whose size the splash is drawn at (the screen manager by default).
class ScreenManager;
void SetSplashScreenScreenForTests(const ScreenManager* screen);

bool IsSplashScreenWanted();
void BeginSplashScreen();
void UpdateSplashScreen();
bool IsSplashScreenFinished();
bool IsSplashScreenLogoPhaseOver();
void RestartSplashScreenFadeOut();
void StopSplashScreen();
void SetSplashScreenPaused(bool paused);
const SplashScreenState& GetSplashScreenState();
void ResetSplashScreenForTests();

// Drawing.
void DrawSplashScreen(bool clearFirst);
void SplashScreenFrameHook(int displayIndex);
ColorRGBAf GetSplashBackgroundColor();
Rectf GetSplashBackgroundUVs(const Rectf& screen);
// The colour as used on the device: linearised with a linear colour space on Metal and Vulkan.
ColorRGBAf ConvertSplashColor(const ColorRGBAf& color);

// The player's entry sequence: the start-up switches, the executable path and data folder, the
// boot configuration, the single-instance lock, the engine stages, the window settings, the first
// scene and the main loop, returning the process exit code.
#pragma once

#include <cstdint>

class EngineString;

// Preference keys of the window settings.
extern const char* const kScreenWidthPreferenceKey;
extern const char* const kScreenHeightPreferenceKey;
extern const char* const kScreenFullScreenPreferenceKey;
extern const char* const kSelectMonitorPreferenceKey;

// Test seam, not a product switch: "-test-quit-after-frames N" makes the batch-mode event source
// request a quit after N main-loop turns, so a spawned player ends on its own.
extern const char* const kTestQuitAfterFramesSwitch;
extern const char* const kTestCaptureFramerateSwitch;

// Renderer ids the start-up sequence deals with.
enum : int32_t
{
    kRendererNullDevice = 4,
    kRendererOpenGLCore = 17,
    kRendererVulkan = 21,
};

// The process-wide start-up values read by the main loop.
struct PlayerStartupOptions
{
    bool batchMode;
    bool noGraphics;
    bool singleInstance;
    bool noLog;
    bool hasLogFile;
    bool popupWindow;
    int32_t fullScreenOverride;
    int32_t widthOverride;
    int32_t heightOverride;
    int32_t qualityOverride;
    int32_t monitorOverride;
    int32_t forcedRenderer;
    int32_t glContextLevel;
};
PlayerStartupOptions MakeDefaultStartupOptions();

// "fastest" 0 to "fantastic" 5 (case ignored), else the number when it is not negative, else -1.
int32_t ParseScreenQualityOverride(const char* text);
// The window switches (the full-screen value is stored in the preferences at once), "nographics",
// the graphics switches, "single-instance", "nolog", "logfile" and "popupwindow". The cleaned log
// file and "force-wayland" are handled by RunPlayer, which may end the process.
void ReadStartupSwitches(PlayerStartupOptions& options);

struct WindowSettings
{
    int32_t width;
    int32_t height;
    bool fullScreen;
    int32_t monitor;
};
// The window settings from the preferences, the player settings and the overrides; written back
// to the four preference keys.
WindowSettings ComputeWindowSettings(const PlayerStartupOptions& options);

// The executable path from the first argument: links resolved, made absolute, the current
// directory settled (printing "Set current directory to %s" for a relative path). Empty when no
// path can be found.
EngineString SettleExecutablePath(const char* firstArgument);

// The whole entry sequence; the process exit code.
int RunPlayer(int argc, char** argv);

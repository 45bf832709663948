// The main loop of the player: its turns, the player state (running, pausing, paused), window
// focus, the run-in-background setting, the first-scene load and the quit sequence.
#pragma once

#include <cstdint>

class AsyncOperation;

enum PlayerState : int32_t
{
    kPlayerRunning = 0,
    // Requested; becomes paused at the next main-loop turn.
    kPlayerPausing = 1,
    kPlayerPaused = 2,
};

int32_t GetPlayerState();
// Stores the state without any notification (the quit sequence and SetPlayerPause use it).
void SetPlayerState(int32_t state);
void SetPlayerPause(int32_t newState, bool notify);
// What a pause change tells the playables (installed by the Director manager while it exists):
// true while the player is pausing or paused. Null: nobody is told.
typedef void (*DirectorPauseProvider)(bool paused);
void SetDirectorPauseProvider(DirectorPauseProvider provider);

void SetPlayerFocus(bool focused);
bool GetPlayerFocus();
// What the event processing does when the window loses or gains focus.
void HandleFocusLost();
void HandleFocusGained();

bool GetRunInBackground();
bool GetRunInBackgroundSetting();
void SetRunInBackground(bool value);

AsyncOperation* StartFirstSceneLoad(bool async);
AsyncOperation* LoadFirstScene(bool async);
void SendInitialPauseAndFocus();
bool ApplyStartupResolution();

bool PlayerQuit(bool force);
bool NotifyApplicationQuit(bool force);
void HandleLowMemory();

// The messages the main loop sends to every active game object.
extern const char* const kOnApplicationPauseMessage;
extern const char* const kOnApplicationFocusMessage;
extern const char* const kOnApplicationQuitMessage;

// Window and input events as the platform layer delivers them.
enum PlayerEventType : int32_t
{
    kPlayerEventFocusLost,
    kPlayerEventFocusGained,
    kPlayerEventWindowClose,
};

struct PlayerEvent
{
    PlayerEventType type;
};

// Where the main loop takes its events from; poll fills event and answers true while events
// remain. Without a source (batch mode) there are no events. drain, when set, runs once per turn
// before the polls: a platform source handles its own queue there.
struct PlayerEventProvider
{
    bool (*poll)(void* userData, PlayerEvent& event);
    void* userData;
    void (*drain)(void* userData) = nullptr;
};
// The source is copied; null installs the batch-mode source.
void SetPlayerEventProvider(const PlayerEventProvider* source);
// The close requests every source delivers besides its own events: a pending SIGINT or SIGTERM,
// and the test seam's quit after a number of turns.
bool PollCloseRequests(PlayerEvent& event);
// Once per turn: the source's drain, then every polled event (focus changes and window-close
// requests).
void ProcessPlatformEvents();

// The values start-up hands to the main loop.
struct MainLoopState
{
    // Held (one reference) while the splash screen runs over the first scene's load.
    AsyncOperation* firstSceneOperation;
    bool splashActive;
    bool playerRunning;
    bool quitAccepted;
    // Batch mode as start-up settled it, stored again every turn.
    bool batchMode;
    // Test seam: when positive, the batch-mode source requests a quit once this many turns ran.
    int32_t quitAfterTurns;
    int32_t turnCount;
};
MainLoopState& GetMainLoopState();

// SIGINT and SIGTERM become a window-close request of the batch-mode source (hold: they are
// blocked in this thread and taken each turn), or get their default action back. RunMainLoop
// holds them for its turns.
void HoldCloseSignalsForMainLoop(bool hold);

// One turn; false when the loop is to end (a quit was accepted).
bool MainLoopTurn();
// Turns until a quit is accepted. A quit flag already set on entry runs the forced quit sequence
// at once, without a turn.
void RunMainLoop();

// Puts the player state, focus and main-loop values back to their start (tests).
void ResetMainLoopForTests();

// The legacy input: the platform input's drain of 10,000 events from SDL's real queue against a
// bare SDL_PollEvent drain of the same events, and one frame of ProcessInput with the 18 GetAxis
// reads of the default axes against a hand loop over the same state.
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/PlatformInput.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The event pair refills SDL's queue with the same synthetic sequence outside the timing, then
// times only the drain. The axis pair drives a local InputManager through a repeating pattern of
// keys, mouse and joystick values, and sums 18 axis reads per frame. Both end each frame with
// InputEndFrame, after the reads. The pump benchmark instead installs its manager in the global
// slot, because the drain takes no manager argument.
constexpr int kEventCount = 10000;

bool StartEvents(benchmark::State& state)
{
    // The static makes SDL start once per process, and later benchmarks reuse the result. On
    // failure the benchmark is marked as skipped, and the caller must return without entering its
    // loop.
    static const bool s_Started = SDL_Init(SDL_INIT_EVENTS) == 0;
    if (!s_Started)
        state.SkipWithError(SDL_GetError());
    return s_Started;
}

// A frame's worth of play, repeated: keys with and without their text, motion, buttons, the wheel.
void PushEvents()
{
    static const SDL_Keycode kKeys[] = {SDLK_w, SDLK_a, SDLK_s, SDLK_d, SDLK_SPACE, SDLK_LSHIFT, SDLK_RIGHT, SDLK_LEFT};
    for (int i = 0; i < kEventCount; ++i)
    {
        SDL_Event event;
        // Zeroing clears the fields that the cases leave alone and terminates the one-character
        // text.
        std::memset(&event, 0, sizeof(event));
        switch (i % 8)
        {
        case 0:
        case 2:
            event.type = SDL_KEYDOWN;
            // The key index changes once per group of eight events, so the downs and ups of a
            // group concern the same key. All eight keys come round every 64 events.
            event.key.keysym.sym = kKeys[(i / 8) % 8];
            break;
        case 1:
            event.type = SDL_TEXTINPUT;
            event.text.text[0] = 'w';
            break;
        case 3:
        case 6:
            event.type = SDL_KEYUP;
            event.key.keysym.sym = kKeys[(i / 8) % 8];
            break;
        case 4:
        case 5:
            event.type = SDL_MOUSEMOTION;
            event.motion.x = i % 640;
            event.motion.y = i % 480;
            event.motion.xrel = (i & 16) != 0 ? 3 : -3;
            event.motion.yrel = 2;
            break;
        default:
            // Only the last event of each group gets here, so bit 3 alternates: event 7 is a
            // release and event 15 a press.
            event.type = (i & 8) != 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            break;
        }
        SDL_PushEvent(&event);
    }
}

// The input manager of slot 1 for the length of one benchmark.
struct ManagerInSlot
{
    // Members initialise in declaration order, so the old slot entry, which may be null, is saved
    // before the new manager is constructed. The instance ID is assigned before the manager
    // becomes reachable through the slot.
    ManagerInSlot() : previous(GetManagerByIndexOrNull(kManagerInputManager)), manager(KAVRI_NEW(InputManager, kMemManager)(kMemManager))
    {
        Object::AssignInstanceID(manager);
        SetManagerByIndex(kManagerInputManager, manager);
    }
    ~ManagerInSlot()
    {
        DeleteObject(manager);
        SetManagerByIndex(kManagerInputManager, previous);
    }
    GameManager* previous;
    InputManager* manager;
};

void BM_InputPumpOf10000Events(benchmark::State& state)
{
    if (!StartEvents(state))
        return;
    ManagerInSlot slot;
    GUIEventManager* queue = GetGUIEventManager();
    for (auto _ : state)
    {
        // Refilling the queue, ending the previous frame and emptying the GUI queue stay out of
        // the measurement. Without the clear, the GUI queue could carry events from one iteration
        // into the next.
        state.PauseTiming();
        PushEvents();
        slot.manager->InputEndFrame();
        if (queue != nullptr)
            queue->Clear();
        state.ResumeTiming();
        DrainPlatformEvents();
    }
    state.SetItemsProcessed(state.iterations() * kEventCount);
}
BENCHMARK(BM_InputPumpOf10000Events)->Unit(benchmark::kMicrosecond);

void BM_InputPumpBaselineBareSDLDrain(benchmark::State& state)
{
    if (!StartEvents(state))
        return;
    for (auto _ : state)
    {
        state.PauseTiming();
        PushEvents();
        state.ResumeTiming();
        SDL_Event event;
        int drained = 0;
        while (SDL_PollEvent(&event) == 1)
            ++drained;
        // Using the count keeps it observable. The item total still assumes kEventCount events,
        // whatever the drain found.
        benchmark::DoNotOptimize(drained);
    }
    state.SetItemsProcessed(state.iterations() * kEventCount);
}
BENCHMARK(BM_InputPumpBaselineBareSDLDrain)->Unit(benchmark::kMicrosecond);

// There are 11 distinct names in the 18 entries; the repeats are looked up again like the others.
const char* const kDefaultAxisNames[18] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
    "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};

// Keys held in a pattern that changes every frame, so that the ramps and snaps all run.
void PressFrameKeys(InputManager& manager, int frame)
{
    static const int32_t kKeys[] = {'d', 'a', 'w', 's', 32, 306, 323, 13};
    // Key i follows bit i of the frame number. Frame 5 is binary 101, so 'd' and 'w' are held and
    // the rest are up; at frame 3 the keys 'd' and 'a' are down together. The key pattern repeats
    // after 256 frames.
    for (size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i)
        manager.SetKeyState(kKeys[i], ((frame >> i) & 1) != 0);
    manager.mouseDelta = Vector2f(float(frame % 7), -2.0f);
    // Values from 0 to 1 rotate over rows 1 to 3 and axes 0 and 1.
    manager.SetJoystickAxis(1 + frame % 3, frame % 2, 0.25f * float(frame % 5));
}

void BM_InputProcessAnd18GetAxis(benchmark::State& state)
{
    InputManager manager(kMemDefault);
    size_t lengths[18];
    // Lengths are measured once, so the timed reads do not include strlen.
    for (int i = 0; i < 18; ++i)
        lengths[i] = std::strlen(kDefaultAxisNames[i]);
    int frame = 0;
    for (auto _ : state)
    {
        PressFrameKeys(manager, frame++);
        manager.ProcessInput(1.0f / 60.0f);
        float sum = 0.0f;
        for (int i = 0; i < 18; ++i)
            sum += manager.GetAxis(kDefaultAxisNames[i], lengths[i]);
        benchmark::DoNotOptimize(sum);
        manager.InputEndFrame();
    }
}
BENCHMARK(BM_InputProcessAnd18GetAxis);

// The same frame written out by hand over the manager's own axes and state: the joystick row
// combined, each axis updated, and each name's largest value found by a scan of precomputed
// hashes (what a caller holding the hashes would write).
void BM_InputProcessBaselineHandLoop(benchmark::State& state)
{
    InputManager manager(kMemDefault);
    // This is a reference, so the loop updates the manager's own axes and each frame ramps on from
    // the values of the last.
    dynamic_array<InputAxis>& axes = manager.GetAxes();
    uint32_t hashes[18];
    for (int i = 0; i < 18; ++i)
        hashes[i] = HashInputAxisName(kDefaultAxisNames[i], std::strlen(kDefaultAxisNames[i]));
    float combined[InputManager::kJoystickAxisCount];
    int frame = 0;
    const float dt = 1.0f / 60.0f;
    for (auto _ : state)
    {
        PressFrameKeys(manager, frame++);
        for (int i = 0; i < InputManager::kJoystickAxisCount; ++i)
        {
            combined[i] = 0.0f;
            // The value farthest from zero wins with its sign kept: 0.5 and -0.75 give -0.75. Row
            // 0 is left out.
            for (int row = 1; row < InputManager::kJoystickRowCount; ++row)
            {
                const float value = manager.GetJoystickAxis(row, i);
                if (std::fabs(value) > std::fabs(combined[i]))
                    combined[i] = value;
            }
        }
        for (InputAxis& axis : axes)
        {
            if (axis.type == kInputAxisKeyOrMouseButton)
            {
                const bool positive = manager.GetKey(axis.positiveButton) || manager.GetKey(axis.altPositiveButton);
                const bool negative = manager.GetKey(axis.negativeButton) || manager.GetKey(axis.altNegativeButton);
                // True when exactly one side is held. With both held neither branch runs, and the
                // axis keeps its value.
                if (positive != negative)
                {
                    const float direction = positive ? 1.0f : -1.0f;
                    // A snapping axis that still points the other way drops to zero for this frame
                    // and ramps from the next. Otherwise it moves by sensitivity * dt within
                    // -1..1: a sensitivity of 3 adds 0.05 per frame.
                    if (axis.snap && axis.value * direction < 0.0f)
                        axis.value = 0.0f;
                    else
                        axis.value = std::fmax(-1.0f, std::fmin(1.0f, axis.value + direction * axis.sensitivity * dt));
                    axis.rawValue = direction;
                }
                else if (!positive)
                {
                    axis.rawValue = 0.0f;
                    // The value falls towards zero, and the fmax or fmin stops it from crossing
                    // over.
                    axis.value = axis.value > 0.0f ? std::fmax(axis.value - axis.gravity * dt, 0.0f) : std::fmin(axis.value + axis.gravity * dt, 0.0f);
                }
            }
            else if (axis.type == kInputAxisMouseMovement)
            {
                axis.value = (axis.axis == 0 ? manager.mouseDelta.x : manager.mouseDelta.y) * axis.sensitivity;
            }
            else
            {
                const float scaled = combined[axis.axis] * axis.sensitivity;
                // Subtracting the dead zone and rescaling avoids a jump at its edge. With dead
                // 0.2, a scaled value of 0.2 gives 0, 0.5 gives 0.375 and 1 gives 1.
                axis.value = std::fabs(scaled) < axis.dead ? 0.0f : std::copysign((std::fabs(scaled) - axis.dead) / (1.0f - axis.dead), scaled);
            }
        }
        float sum = 0.0f;
        for (int i = 0; i < 18; ++i)
        {
            float best = 0.0f;
            for (const InputAxis& axis : axes)
            {
                // Names are matched by hash alone, and on equal magnitudes the earlier axis is
                // kept.
                if (axis.GetNameHash() == hashes[i] && std::fabs(axis.value) > std::fabs(best))
                    best = axis.value;
            }
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
        manager.InputEndFrame();
    }
}
BENCHMARK(BM_InputProcessBaselineHandLoop);
}

// The Animator's recording and playback: frames recorded in the update tail, playback posed from
// the recorded avatar memory and controller state, the state machines stepped on the main thread.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/ControllerRecords.h"

#include <algorithm>
#include <cstring>

// The state returned by SaveState is dropped here; the call is made for its packing alone.
// RecordFrame calls SaveState itself because it needs the result.
void Animator::MakeMemoriesPlain()
{
    // The avatar memory holds no pointers, so it is a plain block already; the controller
    // playable packs its memory into one block.
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->IsValid())
        m_ControllerPlayable->SaveState();
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!IsBound())
        return;
    MakeMemoriesPlain();
    // Playback has to be stopped before recording can start, just as StartPlayback refuses while
    // recording.
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Start(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->GetControllerMemory() != nullptr)
        m_ControllerPlayable->GetControllerMemory()->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    // A speed of -1 becomes 0, while 0.5 stays as it is.
    m_Speed = std::max(m_Speed, 0.0f);
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->GetControllerMemory() != nullptr)
        m_ControllerPlayable->GetControllerMemory()->m_InPlayback = false;
}

void Animator::SetPlaybackTime(float time)
{
    if (!IsBound() || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderPlayback)
        return;
    EnsureBound();
    SetPlaybackTimeInternal(time);
}

void Animator::SetPlaybackTimeInternal(float time)
{
    const AvatarMemory* memory = nullptr;
    AnimatorControllerState state;
    const float frameTime = m_Recorder.FindFrame(time, &memory, &state);
    // With no recorded frame the pointer stays null: both playback times go to 0 and the live
    // memories keep their contents.
    if (memory == nullptr || m_AvatarData.avatarMemory == nullptr)
    {
        m_PlaybackDeltaTime = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    MakeMemoriesPlain();
    m_PlaybackTime = time;
    // A plain byte copy is enough because the avatar memory holds no pointers. It overwrites the
    // live memory in place, so pointers to it stay valid.
    std::memcpy(static_cast<void*>(m_AvatarData.avatarMemory), memory, sizeof(AvatarMemory));
    // What is left after the frame: time 0.25 with a frame at 0.2 leaves 0.05. A time before the
    // first frame gives a negative rest, such as 0.1 - 0.3 = -0.2.
    m_PlaybackDeltaTime = time - frameTime;
    if (m_ControllerPlayable != nullptr && state.block != nullptr)
        m_ControllerPlayable->RestoreState(state);
}

void Animator::PlaybackStateMachineStep(float step)
{
    if (m_ControllerPlayable == nullptr || m_ControllerPlayable->GetControllerMemory() == nullptr)
        return;
    // A controller that has not started is moved on to its first update, except when an enabled
    // Animator is stepped by 0.
    if (m_ControllerPlayable->GetStartState() == kControllerNotStarted && !(step == 0.0f && GetEnabled()))
        m_ControllerPlayable->SetStartState(kControllerFirstUpdate);
    m_ControllerPlayable->UpdateStateMachines(step);
}

void Animator::RecordFrame(float step)
{
    // A negative speed records nothing: the scaled step below would make the frame times run
    // backwards.
    if (GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderRecord || m_Speed < 0.0f)
        return;
    if (m_AvatarData.avatarMemory == nullptr)
        return;
    AnimatorControllerState state = m_ControllerPlayable->SaveState();
    // The step is scaled by the speed, so at speed 2 a step of 0.1 moves the recorded time by 0.2.
    // Without a state block the frame holds the avatar memory only.
    m_Recorder.Record(m_Speed * step, *m_AvatarData.avatarMemory, state.block != nullptr ? &state : nullptr);
}

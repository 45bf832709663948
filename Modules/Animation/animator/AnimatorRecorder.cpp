// The Animator's recorded frames: blob copies of the avatar memory and the controller state.
#include "Modules/Animation/animator/AnimatorRecorder.h"

#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <cstring>

// The blob is written from a local copy of the struct, so the caller's const memory is not handed
// to the writer. The result comes from the given allocator and has to be released through it; size
// may be null.
AvatarMemory* CopyAvatarMemoryBlob(const AvatarMemory& memory, AnimationAllocator& allocator, uint32_t* size)
{
    AvatarMemory source = memory;
    return CopyConstantBlob(source, allocator, size);
}

AnimatorRecorder::~AnimatorRecorder()
{
    Clear();
}

// A frame owns both of its buffers. Resetting it afterwards clears the pointers, so freeing the
// same slot again does nothing.
void AnimatorRecorder::FreeFrame(AnimatorRecorderFrame& frame)
{
    if (frame.avatarMemory != nullptr)
        m_Allocator.Deallocate(frame.avatarMemory);
    if (frame.controllerState != nullptr)
        m_Allocator.Deallocate(frame.controllerState);
    frame = AnimatorRecorderFrame{};
}

void AnimatorRecorder::Clear()
{
    for (AnimatorRecorderFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear_dealloc();
}

// A positive count sets up a ring of that many slots, limited to the maximum. Zero or less selects
// an open-ended recording in which Record appends frames.
void AnimatorRecorder::Start(int frameCount)
{
    Clear();
    if (frameCount <= 0)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kAnimatorRecorderMaxFrames)
        {
            ReportLogEntry("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.", 0, "", 0, kLogModeWarning, 0);
            frameCount = kAnimatorRecorderMaxFrames;
        }
        m_Frames.resize_initialized(size_t(frameCount));
        m_FrameCount = frameCount;
    }
    // An index of -1 means that nothing is recorded yet, and the readers below test for it before
    // they index m_Frames.
    m_StartIndex = m_StopIndex = m_CurrentIndex = -1;
}

void AnimatorRecorder::Record(float timeStep, const AvatarMemory& memory, const AnimatorControllerState* controllerState)
{
    if (m_FrameCount < 0)
    {
        ReportLogEntry("Could not record Animator. Frame allocation has failed.", 0, "", 0, kLogModeWarning, 0);
        return;
    }
    AnimatorRecorderFrame frame;
    // The first frame is at time 0 whatever its step. Steps of 0.1, 0.2 and 0.3 give times 0, 0.2
    // and 0.5.
    frame.time = m_StartIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].time + timeStep;
    frame.avatarMemory = CopyAvatarMemoryBlob(memory, m_Allocator, nullptr);
    if (controllerState != nullptr && controllerState->block != nullptr)
    {
        // Rounded up to a multiple of four, so 10 bytes take 12. The padding is zeroed, and the
        // frame keeps the unpadded size.
        const uint32_t size = (controllerState->size + 3u) & ~3u;
        frame.controllerState = m_Allocator.Allocate(size, 16);
        if (frame.controllerState != nullptr)
        {
            std::memset(frame.controllerState, 0, size);
            std::memcpy(frame.controllerState, controllerState->block, controllerState->size);
            frame.controllerStateSize = controllerState->size;
        }
    }
    const int next = Next(m_CurrentIndex);
    // When the ring is full the oldest frame gives way. With three slots, the fourth record lands
    // in slot 0 and the start moves to 1.
    if (next == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = m_StartIndex == -1 ? 0 : Next(m_StartIndex);
    m_CurrentIndex = m_StopIndex = next;
    if (m_FrameCount == 0)
        m_Frames.push_back(frame);
    else
    {
        // The slot may still own an older frame's buffers, which would leak if it were simply
        // overwritten.
        FreeFrame(m_Frames[size_t(next)]);
        m_Frames[size_t(next)] = frame;
    }
}

float AnimatorRecorder::FindFrame(float time, const AvatarMemory** memory, AnimatorControllerState* controllerState)
{
    if (m_StartIndex == -1)
        return 0.0f;
    int found = m_StartIndex;
    for (int index = m_StartIndex;; index = Next(index))
    {
        if (m_Frames[size_t(index)].time > time)
            break;
        found = index;
        if (index == m_StopIndex)
            break;
    }
    m_CurrentIndex = found;
    AnimatorRecorderFrame& frame = m_Frames[size_t(found)];
    if (memory != nullptr)
        *memory = frame.avatarMemory;
    if (controllerState != nullptr)
    {
        controllerState->block = frame.controllerState;
        controllerState->size = frame.controllerStateSize;
        // The block must be large enough for the ControllerMemory header before it is read as one.
        if (frame.controllerState != nullptr && frame.controllerStateSize >= sizeof(ControllerMemory))
        {
            // The restored state machines rebuild their graphs from the recorded state.
            ControllerMemory* recorded = static_cast<ControllerMemory*>(frame.controllerState);
            for (uint32_t s = 0; s < recorded->m_StateMachineCount; ++s)
                if (StateMachineMemory* machine = recorded->GetStateMachineMemory(s))
                    machine->m_ResetPlayableGraph = true;
        }
    }
    return frame.time;
}

float AnimatorRecorder::CurrentTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_CurrentIndex)].time;
}

float AnimatorRecorder::StartTime() const
{
    // Testing m_CurrentIndex is enough, since Start resets and Record sets all three indices
    // together.
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_StartIndex)].time;
}

float AnimatorRecorder::StopTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_StopIndex)].time;
}

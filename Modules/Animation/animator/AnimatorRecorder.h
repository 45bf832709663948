// The frame store behind an Animator's recording and playback: per frame a private copy of the
// avatar memory and of the controller playable's state with the frame's time, either appended
// without limit or in a ring whose newest frame replaces the oldest.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstdint>

struct AvatarMemory;
struct AnimatorControllerState;

inline constexpr int kAnimatorRecorderMaxFrames = 10000;

struct AnimatorRecorderFrame
{
    AvatarMemory* avatarMemory = nullptr;
    void* controllerState = nullptr;
    uint32_t controllerStateSize = 0;
    float time = 0.0f;
};

// One plain, self-contained copy of the avatar memory in a 16-aligned block of the allocator (the
// caller frees it through the same allocator); null without memory.
AvatarMemory* CopyAvatarMemoryBlob(const AvatarMemory& memory, AnimationAllocator& allocator, uint32_t* size);

class AnimatorRecorder
{
public:
    explicit AnimatorRecorder(MemLabel label) : m_Frames(label), m_Allocator(label) {}
    virtual ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // n <= 0: unbounded; otherwise a ring of min(n, 10000) frames (warning above the limit).
    void Start(int frameCount);
    // Refused with a warning before Start. The frame's time is the current frame's plus the step
    // (0 for the first frame).
    void Record(float timeStep, const AvatarMemory& memory, const AnimatorControllerState* controllerState);
    // The last frame at or before the time (the first before it, the newest beyond it); its
    // copies (the state machines asked to reset their graphs) and time. 0 and nothing without
    // frames.
    float FindFrame(float time, const AvatarMemory** memory, AnimatorControllerState* controllerState);
    float CurrentTime() const;
    float StartTime() const;
    float StopTime() const;
    void Clear();

    int GetFrameCount() const { return m_FrameCount; }
    size_t GetSlotCount() const { return m_Frames.size(); }

private:
    void FreeFrame(AnimatorRecorderFrame& frame);
    int Next(int index) const { return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1; }

    dynamic_array<AnimatorRecorderFrame> m_Frames;
    int m_FrameCount = -1;
    int m_StartIndex = -1;
    int m_StopIndex = -1;
    int m_CurrentIndex = -1;
    MemLabelAllocatorAdapter m_Allocator;
};

// The touch tracker: raw pointer events (pointer id, position, phase, time stamp) become at most
// 32 touches with stable finger ids, a phase per frame, per-frame deltas and a tap count for quick
// repeats at one spot. Nothing in this player creates one; a touch back end attaches to it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchPressed = 0,
    kTouchMoving = 1,
    kTouchResting = 2,
    kTouchLifted = 3,
    kTouchCancelled = 4,
};

// The record handed to readers.
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f startPosition;
    Vector2f positionDelta;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float scale[2];
    float further[4];
};
static_assert(sizeof(Touch) == 68, "the touch record");

class TouchTracker
{
public:
    static constexpr int kMaxTouches = 32;
    // A tap repeats within this many microseconds of the last event of a finished touch.
    static constexpr int64_t kTapMicroseconds = 150000;

    TouchTracker(float dotsPerInch, bool singleTouchOnly, bool flag = false);

    // Ignored with ticksPerSecond 0 or below: the time stamp has no unit then.
    void AddTouchEvent(int32_t pointerId, const Vector2f& position, int32_t phase, int64_t timestamp, int64_t ticksPerSecond);
    void NewTouchFrame();
    void MergeSameFrameTaps();

    // The index-th used touch updated in the current frame.
    bool GetTouch(int index, Touch& out) const;
    int GetActiveTouchCount() const;
    bool HasTouchOfPointer(int32_t pointerId) const;
    int CountTouchesOfPointer(int32_t pointerId) const;
    void GetTouchesOfPointer(int32_t pointerId, dynamic_array<Touch>& out) const;
    int32_t GetTapCountAt(int64_t timestampMicroseconds, const Vector2f& position);

    void SetMultiTouchEnabled(bool enabled);
    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled && !m_SingleTouchOnly; }
    // A free slot logs "Trying to expire empty touch slot!" and stays as it is.
    void ExpireTouch(int slot);

    int32_t GetFrame() const { return m_Frame; }
    // The constructor's flag, kept for the back end that passes it.
    bool GetFlag() const { return m_Flag; }
    // Slot access for tests: the slot's touch, its pointer and pending phase.
    const Touch& GetSlotTouch(int slot) const { return m_Slots[slot].touch; }
    int32_t GetSlotPendingPhase(int slot) const { return m_Slots[slot].pendingPhase; }

private:
    struct Slot
    {
        Touch touch;
        int64_t timestamp;
        int32_t pointerId;
        int32_t lastUpdateFrame;
        int32_t pressFrame;
        int32_t pendingPhase;
    };

    static void ResetSlot(Slot& slot);
    static bool IsUsed(const Slot& slot) { return slot.touch.fingerId != -1; }
    static bool IsFinished(const Slot& slot) { return slot.touch.phase == kTouchLifted || slot.touch.phase == kTouchCancelled; }
    float GetTapRadius();
    bool WithinTapRadius(const Vector2f& a, const Vector2f& b);
    int32_t TakeLowestFreeFingerId();
    // Gives the slot the lowest free finger id when one below its own is free.
    void LowerFingerId(Slot& slot);
    void Press(int32_t pointerId, const Vector2f& position, int64_t timestamp);
    void Update(Slot& slot, const Vector2f& position, int32_t phase, int64_t timestamp);

    Slot m_Slots[kMaxTouches];
    uint32_t m_UsedFingerIds = 0;
    int32_t m_Frame = 1;
    float m_DotsPerInch;
    float m_TapRadius = -1.0f;
    bool m_Flag;
    bool m_MultiTouchEnabled;
    bool m_SingleTouchOnly;
};

// The touch tracker's event handling, frame step and tap merging.
#include "Runtime/Input/TouchTracker.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Slot times and kTapMicroseconds share this unit. At 1000 ticks per second a stamp of 20 becomes
// 20000; at 2000000 per second it is halved. The caller has already refused rates of 0 and below,
// which would divide by zero here.
int64_t ToMicroseconds(int64_t timestamp, int64_t ticksPerSecond)
{
    if (ticksPerSecond <= 1000000)
        return timestamp * (1000000 / ticksPerSecond);
    return timestamp / (ticksPerSecond / 1000000);
}

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y;
}
}

TouchTracker::TouchTracker(float dotsPerInch, bool singleTouchOnly, bool flag)
    : m_DotsPerInch(dotsPerInch), m_Flag(flag), m_MultiTouchEnabled(!singleTouchOnly), m_SingleTouchOnly(singleTouchOnly)
{
    for (Slot& slot : m_Slots)
        ResetSlot(slot);
}

// A zeroed slot would look like finger 0 of pointer 0, so both ids become -1; a finger id of -1 is
// what marks a slot free. The cancelled phase makes a free slot count as finished too, so scans
// must test IsUsed as well as IsFinished.
void TouchTracker::ResetSlot(Slot& slot)
{
    slot = Slot{};
    slot.touch.fingerId = -1;
    slot.touch.phase = kTouchCancelled;
    slot.touch.scale[0] = slot.touch.scale[1] = 1.0f;
    slot.pointerId = -1;
}

// Computed on first use and then kept; the negative start value means "not computed yet". At 100
// dots per inch it is 15.748 pixels.
float TouchTracker::GetTapRadius()
{
    // 0.4 centimetres in pixels.
    if (m_TapRadius < 0.0f)
        m_TapRadius = 0.4f * m_DotsPerInch * 0.393701f;
    return m_TapRadius;
}

// Compares squares to spare the root. The limit itself is outside: at a radius of 15.748 (square
// about 248), 15 pixels apart (225) matches and 16 (256) does not.
bool TouchTracker::WithinTapRadius(const Vector2f& a, const Vector2f& b)
{
    const float radius = GetTapRadius();
    return SquaredDistance(a, b) < radius * radius;
}

// Bit n of m_UsedFingerIds is set while a slot holds finger id n; the 32 ids fill the mask
// exactly. The id is marked as taken here, so the caller must store it in a slot.
int32_t TouchTracker::TakeLowestFreeFingerId()
{
    for (int32_t id = 0; id < kMaxTouches; ++id)
    {
        if ((m_UsedFingerIds & (1u << id)) == 0)
        {
            m_UsedFingerIds |= 1u << id;
            return id;
        }
    }
    return -1;
}

// With ids 1 and 2 in use (mask 110 in binary), the slot holding 2 moves to 0 and the mask becomes
// 011. It is called only for touches pressed in the current frame, so a finger id stays fixed once
// that frame is over.
void TouchTracker::LowerFingerId(Slot& slot)
{
    for (int32_t id = 0; id < slot.touch.fingerId; ++id)
    {
        if ((m_UsedFingerIds & (1u << id)) == 0)
        {
            m_UsedFingerIds &= ~(1u << slot.touch.fingerId);
            m_UsedFingerIds |= 1u << id;
            slot.touch.fingerId = id;
            return;
        }
    }
}

void TouchTracker::SetMultiTouchEnabled(bool enabled)
{
    if (!m_SingleTouchOnly)
        m_MultiTouchEnabled = enabled;
}

// The finger id's bit has to be cleared before the reset, which overwrites the id.
void TouchTracker::ExpireTouch(int index)
{
    if (index < 0 || index >= kMaxTouches || !IsUsed(m_Slots[index]))
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    m_UsedFingerIds &= ~(1u << m_Slots[index].touch.fingerId);
    ResetSlot(m_Slots[index]);
}

void TouchTracker::AddTouchEvent(int32_t pointerId, const Vector2f& position, int32_t phase, int64_t timestamp, int64_t ticksPerSecond)
{
    if (!IsMultiTouchEnabled() && pointerId > 0)
        return;
    if (ticksPerSecond <= 0)
        return;
    const int64_t time = ToMicroseconds(timestamp, ticksPerSecond);
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const Slot& slot = m_Slots[i];
        // Finished touches linger so that a following press can count as a repeat tap. They go
        // once that is too late, but not in the frame of their last update, where GetTouch still
        // reports them.
        if (IsUsed(slot) && IsFinished(slot) && slot.lastUpdateFrame < m_Frame && time - slot.timestamp > kTapMicroseconds)
            ExpireTouch(i);
    }
    if (phase == kTouchPressed)
    {
        Press(pointerId, position, time);
        return;
    }
    // Only an unfinished touch takes further events; without one, a move, lift or cancel is
    // dropped.
    int target = -1;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const Slot& slot = m_Slots[i];
        if (!IsUsed(slot) || slot.pointerId != pointerId || IsFinished(slot))
            continue;
        // One unfinished touch per pointer: the older ones are stale.
        if (target != -1)
            ExpireTouch(target);
        target = i;
    }
    if (target != -1)
        Update(m_Slots[target], position, phase, time);
}

// Starts a touch, continuing the tap count of a finished touch of the same pointer nearby. A lift
// at 20 ms with tap count 1 and a press at 120 ms on the same spot give 2; a press at 170 ms is
// exactly 150 ms later and gives 1.
void TouchTracker::Press(int32_t pointerId, const Vector2f& position, int64_t time)
{
    int32_t baseTapCount = 0;
    int reuse = -1;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        const Slot& slot = m_Slots[i];
        if (!IsUsed(slot) || slot.pointerId != pointerId || !IsFinished(slot))
            continue;
        if (WithinTapRadius(slot.touch.position, position) && time - slot.timestamp < kTapMicroseconds && slot.touch.tapCount > baseTapCount)
            baseTapCount = slot.touch.tapCount;
        // A slot finished in this frame is not taken over, since readers have yet to see its end.
        // Reuse doesn't depend on the tap match: a press far away takes the slot too, but counts
        // from 1.
        if (slot.lastUpdateFrame < m_Frame)
            reuse = i;
    }
    Slot* slot = nullptr;
    if (reuse != -1)
    {
        slot = &m_Slots[reuse];
    }
    else
    {
        int free = -1;
        for (int i = 0; i < kMaxTouches && free == -1; ++i)
        {
            if (!IsUsed(m_Slots[i]))
                free = i;
        }
        // With all 32 slots in use the press is dropped, and so are the pointer's later events.
        if (free == -1)
            return;
        const int32_t fingerId = TakeLowestFreeFingerId();
        if (fingerId == -1)
            return;
        slot = &m_Slots[free];
        slot->touch.fingerId = fingerId;
        slot->touch.positionDelta = Vector2f::zero;
        slot->touch.timeDelta = 0.0f;
        slot->pendingPhase = 0;
    }
    slot->touch.position = position;
    slot->touch.startPosition = position;
    slot->pointerId = pointerId;
    slot->touch.phase = kTouchPressed;
    slot->timestamp = time;
    slot->pressFrame = m_Frame;
    slot->lastUpdateFrame = m_Frame;
    slot->touch.scale[0] = slot->touch.scale[1] = 1.0f;
    for (float& value : slot->touch.further)
        value = 0.0f;
    slot->touch.tapCount = baseTapCount + 1;
    // A reused slot kept its old finger id, and a lower one may have become free since.
    LowerFingerId(*slot);
}

void TouchTracker::Update(Slot& slot, const Vector2f& position, int32_t phase, int64_t time)
{
    if (phase == kTouchLifted || phase == kTouchCancelled)
    {
        // A touch that ends in the frame of its press is still seen pressed in that frame.
        if (slot.pressFrame == m_Frame)
            slot.pendingPhase = phase;
        else
            slot.touch.phase = phase;
        // A cancel ends the other unfinished touches as well, but through their pending phase, so
        // they turn cancelled at the next NewTouchFrame.
        if (phase == kTouchCancelled)
        {
            for (Slot& other : m_Slots)
            {
                if (IsUsed(other) && !IsFinished(other))
                    other.pendingPhase = kTouchCancelled;
            }
        }
    }
    else if (phase == kTouchMoving)
    {
        // The limit is half a pixel, squared. A touch still in its pressed phase stays pressed
        // however far it moves; the position and delta below are updated either way.
        if (slot.touch.phase == kTouchResting && SquaredDistance(position, slot.touch.position) >= 0.25f)
            slot.touch.phase = kTouchMoving;
    }
    // A touch still at the origin has no place yet to move from.
    if (SquaredDistance(slot.touch.position, Vector2f::zero) > 1e-10f)
        slot.touch.positionDelta += position - slot.touch.position;
    slot.touch.position = position;
    // A stored time of 0 counts as no earlier time. Deltas add up until the next frame step:
    // events at 1000, 2000 and 4000 microseconds give 0.001 and then 0.003 seconds.
    if (slot.timestamp != 0)
        slot.touch.timeDelta += float(double(time - slot.timestamp) / 1000000.0);
    slot.timestamp = time;
    slot.lastUpdateFrame = m_Frame;
}

// Begins a frame, so that later events count towards it. Finished touches are skipped and keep
// their old frame number, which is what drops them from GetTouch while their slots stay available
// for tap counting.
void TouchTracker::NewTouchFrame()
{
    ++m_Frame;
    for (Slot& slot : m_Slots)
    {
        if (!IsUsed(slot) || IsFinished(slot))
            continue;
        slot.touch.positionDelta = Vector2f::zero;
        slot.touch.timeDelta = 0.0f;
        slot.lastUpdateFrame = m_Frame;
        // Zero can stand for "nothing pending" because only lifted and cancelled are ever held
        // back. The touch is reported with its final phase for this one frame.
        if (slot.pendingPhase != 0)
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
        {
            slot.touch.phase = kTouchResting;
        }
    }
}

// Has to run before NewTouchFrame: it looks for touches whose press and end both fell in the
// current frame, and the step would apply their pending phase and advance the frame number. Such a
// touch is removed when the same pointer has a later one nearby with a higher tap count.
void TouchTracker::MergeSameFrameTaps()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        Slot& slot = m_Slots[i];
        const bool endedInPressFrame = slot.pendingPhase == kTouchLifted || slot.pendingPhase == kTouchCancelled;
        if (!IsUsed(slot) || slot.pressFrame != m_Frame || !endedInPressFrame)
            continue;
        for (int j = 0; j < kMaxTouches; ++j)
        {
            Slot& other = m_Slots[j];
            if (j == i || !IsUsed(other) || IsFinished(other) || other.pointerId != slot.pointerId || other.pressFrame != m_Frame
                || other.touch.tapCount <= slot.touch.tapCount || !WithinTapRadius(other.touch.position, slot.touch.position)
                || other.timestamp - slot.timestamp >= kTapMicroseconds)
                continue;
            ExpireTouch(i);
            LowerFingerId(other);
            break;
        }
    }
    // Merging may have freed low finger ids, so this frame's presses move down into them.
    for (Slot& slot : m_Slots)
    {
        if (IsUsed(slot) && slot.pressFrame == m_Frame)
            LowerFingerId(slot);
    }
}

// The index counts reported touches, not slots, so it can shift after any event. Past the end it
// returns false and leaves out unchanged, which lets callers loop from 0 until it fails.
bool TouchTracker::GetTouch(int index, Touch& out) const
{
    int seen = 0;
    for (const Slot& slot : m_Slots)
    {
        if (!IsUsed(slot) || slot.lastUpdateFrame != m_Frame)
            continue;
        if (seen++ == index)
        {
            out = slot.touch;
            return true;
        }
    }
    return false;
}

// A touch pressed and lifted within the current frame still counts, because its end is only
// pending.
int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (const Slot& slot : m_Slots)
        count += IsUsed(slot) && !IsFinished(slot) ? 1 : 0;
    return count;
}

bool TouchTracker::HasTouchOfPointer(int32_t pointerId) const
{
    return CountTouchesOfPointer(pointerId) != 0;
}

// Finished touches count too until their slot expires or is reused.
int TouchTracker::CountTouchesOfPointer(int32_t pointerId) const
{
    int count = 0;
    for (const Slot& slot : m_Slots)
        count += IsUsed(slot) && slot.pointerId == pointerId ? 1 : 0;
    return count;
}

void TouchTracker::GetTouchesOfPointer(int32_t pointerId, dynamic_array<Touch>& out) const
{
    out.clear();
    for (const Slot& slot : m_Slots)
    {
        if (IsUsed(slot) && slot.pointerId == pointerId)
            out.push_back(slot.touch);
    }
}

// Looks at touches of every pointer, finished or not, and gives 0 when none is near enough in time
// and place. It can't be const because the first call stores the tap radius.
int32_t TouchTracker::GetTapCountAt(int64_t timestamp, const Vector2f& position)
{
    int32_t tapCount = 0;
    for (const Slot& slot : m_Slots)
    {
        if (IsUsed(slot) && timestamp - slot.timestamp < kTapMicroseconds && WithinTapRadius(slot.touch.position, position)
            && slot.touch.tapCount > tapCount)
            tapCount = slot.touch.tapCount;
    }
    return tapCount;
}

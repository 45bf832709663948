// AnimationClip: class record, life cycle, change notification, range, events and motion queries.
// The stored form is in AnimationClipTransfer.cpp.
#include "Modules/Animation/clips/AnimationClip.h"

#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
    // Manages a clip's life cycle, the notification of its users, its cached time range, its event
    // list and the queries over its compiled muscle data. Edits that invalidate the compiled data
    // go through NotifyModified, while loading and event changes keep that data and only notify.
    // MarkRangeStale empties the range cache and the next GetRange refills it. AddEvent and
    // SetEvents keep the events in ascending time, which GetRange and FireAnimationEvents rely on.
    // The user callback and the two human-curve functions are shared by all clips and may be null.
    Object* ProduceAnimationClip(MemLabel label, ObjectCreationMode mode)
    {
        void* memory = KavriMallocAligned(sizeof(AnimationClip), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) AnimationClip(label, mode) : nullptr;
    }

    // The variable exists so that its initializer runs during static initialization and registers
    // the class functions.
    const bool s_AnimationClipFunctions =
        SetEngineClassFunctions(kTypeRecordAnimationClip, ProduceAnimationClip, sizeof(AnimationClip), AnimationClip::InitializeClass);

    AnimationClip::ClipUserCallback s_ClipUserCallback = nullptr;
    AnimationClip::HumanCurveIndexFunction s_HumanCurveIndex = nullptr;
    AnimationClip::HumanCurveBindingFunction s_HumanCurveBinding = nullptr;

    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Entries below this of the index array and of the human-curve table are root and goal
    // channels, which every clip may carry.
    constexpr int kFirstHumanChannel = 14;
    // Transform's persistent type id, fixed by the stored forms.
    constexpr int32_t kTransformPersistentTypeID = 4;
    // The muscle-clip binding attributes of a Transform.
    enum TransformBindingAttribute : uint32_t
    {
        kBindPosition = 1,
        kBindQuaternion = 2,
        kBindScale = 3,
        kBindEuler = 4,
    };

    // floor(current / duration) + 1 passes over the events; a count of 0 or less (a negative
    // duration, NaN) fires nothing, and a window that loops more than kMostLoopPasses times in one
    // update (a duration next to zero) is cut there rather than spinning for ever.
    constexpr double kMostLoopPasses = 65536.0;
    int64_t LoopPassCount(float current, float duration)
    {
        // A current time of 2.5 with a duration of 1 gives floor(2.5) + 1 = 3 passes.
        const double count = std::floor(double(current) / double(duration)) + 1.0;
        if (!(count >= 1.0))
            return 0;
        // The limit is applied before the cast because an infinite or huge count would not fit an
        // int64_t.
        return int64_t(std::min(count, kMostLoopPasses));
    }

    // Ascending time; the comparison is less-than on the time alone.
    bool EventTimeLess(const AnimationEvent& a, const AnimationEvent& b)
    {
        return a.time < b.time;
    }
}

const TypeRecord* AnimationClip::GetTypeRecord()
{
    return &kTypeRecordAnimationClip;
}

void AnimationClip::InitializeClass()
{
    // Registration names every class's module "Core"; the clip classes belong to this module.
    kTypeRecordMotion.module = "Animation";
    kTypeRecordAnimationClip.module = "Animation";
    RegisterFieldRenames();
}

void AnimationClip::RegisterFieldRenames()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

// A cached range of 0 to 0 counts as filled, so GetRange returns it until something calls
// MarkRangeStale.
AnimationClip::AnimationClip(MemLabel label, ObjectCreationMode)
    : Motion(label)
    , m_BlobAllocator(label, 4096)
    , m_SampleRate(60.0f)
    , m_Compressed(false)
    , m_UseHighQualityCurve(true)
    , m_WrapMode(0)
    , m_RotationCurves(kMemAnimation)
    , m_EulerCurves(kMemAnimation)
    , m_PositionCurves(kMemAnimation)
    , m_ScaleCurves(kMemAnimation)
    , m_FloatCurves(kMemAnimation)
    , m_PPtrCurves(kMemAnimation)
    , m_Events(kMemAnimation)
    , m_Legacy(false)
    , m_MuscleClip(nullptr)
    , m_MuscleClipSize(0)
    , m_CachedRangeStart(0.0f)
    , m_CachedRangeStop(0.0f)
    , m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
    // The list is circular with m_UserList as its sentinel; linked to itself, it is empty.
    m_UserList.previous = &m_UserList;
    m_UserList.next = &m_UserList;
}

AnimationClip::~AnimationClip()
{
    // The constant is not deleted through this pointer; the destructor only drops it and then
    // releases the blob allocator.
    m_MuscleClip = nullptr;
    m_BlobAllocator.Release();
}

AnimationClip::ClipUserCallback AnimationClip::GetClipUserCallback()
{
    return s_ClipUserCallback;
}

void AnimationClip::SetClipUserCallback(ClipUserCallback callback)
{
    s_ClipUserCallback = callback;
}

void AnimationClip::SetHumanCurveIndexFunction(HumanCurveIndexFunction function)
{
    s_HumanCurveIndex = function;
}

void AnimationClip::SetHumanCurveBindingFunction(HumanCurveBindingFunction function)
{
    s_HumanCurveBinding = function;
}

// Stores an inverted, infinite range, which GetRange recognizes as an empty cache. A computed
// range is finite as long as the curve and clip times are.
void AnimationClip::MarkRangeStale() const
{
    m_CachedRangeStart = kInfinity;
    m_CachedRangeStop = -kInfinity;
}

// For changes that leave the compiled data valid, such as events. Unlike NotifyModified it neither
// releases that data nor touches the cached range.
void AnimationClip::NotifyUsersAndCallback()
{
    NotifyUsers(kDidModifyMotionMessage);
    if (s_ClipUserCallback != nullptr)
        s_ClipUserCallback(this, m_UserList);
}

// The pointer is cleared before the allocator gives up its memory, and the bindings go with it
// because they describe the same compiled clip.
void AnimationClip::ReleaseCompiledData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlobAllocator.Release();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

void AnimationClip::NotifyModified()
{
    // Released before the message goes out, so a user that reacts to it finds no compiled data
    // instead of the outdated data.
    ReleaseCompiledData();
    NotifyUsers(kDidModifyMotionMessage);
    MarkRangeStale();
    if (s_ClipUserCallback != nullptr)
        s_ClipUserCallback(this, m_UserList);
}

void AnimationClip::OnLoaded()
{
    // The compiled data just loaded stays.
    NotifyUsers(kDidModifyMotionMessage);
    // The range cached before loading says nothing about the curves and events just read.
    MarkRangeStale();
    if (s_ClipUserCallback != nullptr)
        s_ClipUserCallback(this, m_UserList);
}

void AnimationClip::CleanupBeforeDestroy()
{
    // A null clip tells the callback that this clip is going away. It has to run while the user
    // list is still linked, since the loop below takes the list apart.
    if (s_ClipUserCallback != nullptr)
        s_ClipUserCallback(nullptr, m_UserList);
    for (AnimationClipUserNode* node = m_UserList.next; node != &m_UserList && node != nullptr;)
    {
        // The next node is read before the links are cleared. Detached nodes end with null links,
        // so none of them points into the destroyed clip.
        AnimationClipUserNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_UserList.previous = &m_UserList;
    m_UserList.next = &m_UserList;
    NotifyUsers(kDidDeleteMotionMessage);
    Motion::CleanupBeforeDestroy();
}

void AnimationClip::SetName(const char* name)
{
    // A copy, because GetName returns a pointer into storage that setting the name may replace.
    const EngineString previous(GetName(), kMemTempAlloc);
    Motion::SetName(name);
    const char* current = GetName();
    // Setting the same name again sends no message. A real change notifies the users but keeps the
    // compiled data and the cached range.
    if (previous.size() != std::strlen(current) || std::memcmp(previous.c_str(), current, previous.size()) != 0)
        NotifyUsers(kDidModifyMotionMessage);
}

void AnimationClip::SetSampleRate(float rate)
{
    // Also refuses NaN.
    if (!(rate >= kMinimumSampleRate))
    {
        ReportLogEntry("Framerate of 0 or less is not allowed", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
    // The rate also sets how long the last object-curve key lasts in GetRange, so the cached range
    // has to go along with the compiled data.
    NotifyModified();
}

// Keeps the pointer without copying the constant, so it must stay valid while the clip uses it. A
// null constant forces the size to 0, whatever was passed. Users are not notified here.
void AnimationClip::SetMuscleClip(ClipMuscleConstant* constant, uint32_t size)
{
    m_MuscleClip = constant;
    m_MuscleClipSize = constant != nullptr ? size : 0;
    MarkRangeStale();
}

void AnimationClip::GetRange(float& start, float& stop) const
{
    // The cache is stale only when both ends carry the infinite marks from MarkRangeStale.
    if (!(m_CachedRangeStart > FLT_MAX && m_CachedRangeStop < -FLT_MAX))
    {
        start = m_CachedRangeStart;
        stop = m_CachedRangeStop;
        return;
    }
    // An inverted range is the neutral start for min and max: the first finite time replaces both
    // ends.
    float first = kInfinity, last = -kInfinity;
    // A legacy clip takes its range from curves and events alone, even if it has compiled data.
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        first = m_MuscleClip->m_StartTime;
        last = m_MuscleClip->m_StopTime;
    }
    auto widen = [&](float curveFirst, float curveLast) {
        first = std::min(first, curveFirst);
        last = std::max(last, curveLast);
    };
    float a, b;
    for (const QuaternionCurve& curve : m_RotationCurves)
    {
        curve.curve.GetRange(a, b);
        widen(a, b);
    }
    for (const Vector3Curves* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
    {
        for (const Vector3Curve& curve : *list)
        {
            curve.curve.GetRange(a, b);
            widen(a, b);
        }
    }
    for (const FloatCurve& curve : m_FloatCurves)
    {
        curve.curve.GetRange(a, b);
        widen(a, b);
    }
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        first = std::min(first, curve.curve[0].time);
        // The last object key holds for one sample. At 60 samples per second, a key at 1.0 extends
        // the range to about 1.0167. Only the outer keys are read, so the keys must be in
        // ascending time.
        last = std::max(last, curve.curve[curve.curve.size() - 1].time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // The list is sorted, so its ends are the earliest and latest events. Infinite and NaN
        // times are left out, as they would spoil the range or make the cache look stale.
        const float firstEvent = m_Events[0].time;
        const float lastEvent = m_Events[m_Events.size() - 1].time;
        if (std::isfinite(firstEvent))
            first = std::min(first, firstEvent);
        if (std::isfinite(lastEvent))
            last = std::max(last, lastEvent);
    }
    // Nothing contributed a time, so the clip counts as running from 0 to 1.
    if (first == kInfinity && last == -kInfinity)
    {
        first = 0.0f;
        last = 1.0f;
    }
    m_CachedRangeStart = first;
    m_CachedRangeStop = last;
    start = first;
    stop = last;
}

// This is the stop time, not stop minus start: a clip running from 2 to 5 has a length of 5.
float AnimationClip::GetLength() const
{
    float start, stop;
    GetRange(start, stop);
    return stop;
}

// Taken from the compiled clip alone, unlike GetLength. FireAnimationEvents uses it as the length
// of one loop, and it is 0 without compiled data.
float AnimationClip::GetAverageDuration() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the linear speed by (half the angular speed) squared plus 1. A speed of 2 with an angular
// speed of 1 gives 2 * (0.25 + 1) = 2.5.
float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const double s = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double a = double(GetAverageAngularSpeed()) * 0.5;
    return float(s * (a * a + 1.0));
}

bool AnimationClip::IsLooping() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// Compiled data decides alone when present: any used slot from kFirstHumanChannel on makes the
// clip human. Otherwise the Animator float curves are looked up by attribute hash, which needs the
// index function; without it the answer is false.
bool AnimationClip::IsHumanMotion() const
{
    if (m_MuscleClip != nullptr)
    {
        for (int i = kFirstHumanChannel; i < int(kClipChannelCount); ++i)
        {
            if (m_MuscleClip->m_IndexArray[i] != -1)
                return true;
        }
        return false;
    }
    if (s_HumanCurveIndex == nullptr)
        return false;
    for (const FloatCurve& curve : m_FloatCurves)
    {
        // Type records are compared by address, so a class derived from Animator would not match.
        if (curve.classID != &kTypeRecordAnimator)
            continue;
        const uint32_t hash = ComputeCRC32(curve.attribute.c_str(), curve.attribute.size());
        if (s_HumanCurveIndex(hash) >= kFirstHumanChannel)
            return true;
    }
    return false;
}

dynamic_array<int32_t> AnimationClip::CollectClips() const
{
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

bool AnimationClip::IsEmpty() const
{
    // Goes by the compiled values only: a clip with curves but no compiled data counts as empty.
    return m_MuscleClip == nullptr || m_MuscleClip->m_ValueArrayDeltaCount == 0;
}

// totalCurves counts single channels while the other counters count bindings. One position and one
// quaternion binding add 1 to each of their counters and 3 + 4 = 7 to the total.
AnimationClipStats AnimationClip::GetStats() const
{
    AnimationClipStats stats;
    stats.size = int32_t(m_MuscleClipSize);
    if (!HasMuscleClip())
        return stats;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // The order of the tests decides the class: Transform first, then object references, then
        // human curves, and the rest is generic. Each binding lands in at most one counter.
        if (binding.typeID == kTransformPersistentTypeID)
        {
            switch (binding.attribute)
            {
                case kBindPosition: stats.positionCurves++; stats.totalCurves += 3; break;
                case kBindQuaternion: stats.quaternionCurves++; stats.totalCurves += 4; break;
                case kBindScale: stats.scaleCurves++; stats.totalCurves += 3; break;
                case kBindEuler: stats.eulerCurves++; stats.totalCurves += 3; break;
                // A Transform binding with another attribute adds to no counter, not even the
                // total.
                default: break;
            }
        }
        else if (binding.isPPtrCurve != 0)
        {
            stats.pptrCurves++;
            stats.totalCurves++;
        }
        else if (s_HumanCurveBinding != nullptr && s_HumanCurveBinding(binding))
        {
            stats.muscleCurves++;
            stats.totalCurves++;
        }
        else
        {
            stats.genericCurves++;
            stats.totalCurves++;
        }
    }
    if (const Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = int32_t(clip->m_ConstantClip.m_DataCount);
        stats.denseCurves = int32_t(clip->m_DenseClip.m_CurveCount);
        stats.streamCurves = int32_t(clip->m_StreamedClip.curveCount);
    }
    return stats;
}

// Call this after the list has changed, with the stop time read before the change. Adding an event
// at 0.5 to a non-legacy clip that ends at 1 leaves the stop at 1 and notifies nobody, while a
// legacy clip notifies on every change.
void AnimationClip::EventsChanged(float previousStop)
{
    MarkRangeStale();
    float start, stop;
    GetRange(start, stop);
    if (std::fabs(stop - previousStop) > 0.00001f || IsLegacy())
        NotifyUsersAndCallback();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    float start, previousStop;
    // Read before the edit, because EventsChanged compares the old stop with the new one.
    GetRange(start, previousStop);
    const AnimationEvent* place = std::lower_bound(m_Events.begin(), m_Events.end(), event, EventTimeLess);
    // Kept as an index because push_back may move the storage and invalidate place. With times 0,
    // 1, 1, 2, a new event at 1 gets index 1.
    const size_t index = size_t(place - m_Events.begin());
    m_Events.push_back(event);
    // Rotate the copy down to its place; events with an equal time stay after it.
    std::rotate(m_Events.begin() + index, m_Events.end() - 1, m_Events.end());
    AnimationEvent& stored = m_Events[index];
    // These pointers belong to one firing, not to the stored event; FireAnimationEvents passes the
    // current state and clip info with each call.
    stored.stateSender = nullptr;
    stored.animatorStateInfo = nullptr;
    stored.animatorClipInfo = nullptr;
    EventsChanged(previousStop);
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    float start, previousStop;
    GetRange(start, previousStop);
    m_Events.clear();
    m_Events.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        AnimationEvent& stored = m_Events.push_back(events[i]);
        // As in AddEvent, the caller's per-firing pointers are not kept.
        stored.stateSender = nullptr;
        stored.animatorStateInfo = nullptr;
        stored.animatorClipInfo = nullptr;
    }
    // Introsort: equal times may end in any relative order.
    std::sort(m_Events.begin(), m_Events.end(), EventTimeLess);
    EventsChanged(previousStop);
}

void AnimationClip::FireAnimationEvents(const ClipEventWindow& window, Object* owner)
{
    const float current = window.currentTime;
    const float previous = window.previousTime;
    if (current == previous)
        return;
    // Forward needs rising time and a speed without the sign bit, so even -0.0 rules it out.
    // Backward goes by the times alone. Rising time with a negative speed fires nothing, and
    // neither do NaN times.
    const bool forward = !std::signbit(window.speed) && current > previous;
    const bool backward = previous > current;
    if (!forward && !backward)
        return;
    const float duration = GetAverageDuration();
    const bool looping = IsLooping();
    // Script code may add, remove or replace this clip's events: everything goes by index, the
    // size is read again after every call and no reference into the list is kept across one.
    auto fire = [&](size_t index) {
        // The copy keeps the event intact for the whole call even if the callback reallocates or
        // empties the list.
        const AnimationEvent copy = m_Events[index];
        FireAnimationEvent(copy, owner, nullptr, window.stateInfo, window.clipInfo);
    };
    if (forward)
    {
        // Times are not wrapped to the loop, so each pass shifts the events by one duration. From
        // 0.9 to 2.5 with a duration of 1 there are 3 passes: an event at 0.2 is tested at 0.2,
        // 1.2 and 2.2, and fires for the last two.
        const int64_t passes = current >= duration && looping && duration != 0.0f ? LoopPassCount(current, duration) : 1;
        for (int64_t pass = 0; pass < passes; ++pass)
        {
            const bool lastOfMany = passes >= 2 && pass == passes - 1;
            for (size_t e = 0; e < m_Events.size(); ++e)
            {
                const float eventTime = m_Events[e].time;
                const float t = eventTime + float(pass) * duration;
                // Later events in the sorted list are later still, so this pass is done.
                if (t > current)
                    break;
                // An event at 0 in the last pass falls on the start of the newest loop. With
                // current 2 and duration 1 it comes up at 2.0, and it fires there only if the
                // window allows it.
                if (lastOfMany && eventTime == 0.0f && !window.fireAtZeroOnLastLoop)
                    continue;
                // The window excludes previous and includes current, so an event exactly on the
                // border of two adjoining updates fires once.
                if (previous < t)
                    fire(e);
            }
        }
    }
    else
    {
        const int64_t passes = current >= duration && looping ? LoopPassCount(current, duration) : 1;
        for (int64_t pass = 0; pass < passes; ++pass)
        {
            // Runs from the latest event to the earliest, so events fire in the order in which
            // reversed playback meets them.
            for (size_t e = m_Events.size(); e-- > 0;)
            {
                if (e >= m_Events.size())
                {
                    // The list shrank under a callback.
                    if (m_Events.empty())
                        break;
                    e = m_Events.size() - 1;
                }
                const float t = m_Events[e].time - float(pass) * duration;
                // The backward window includes current and excludes previous, so an event at the
                // time where the update began does not fire.
                if (t >= previous)
                    continue;
                if (current <= t)
                    fire(e);
                // Every event further down the list is no later than this one. The test uses t,
                // read before the callback, and does not touch the list again.
                if (t <= current)
                    break;
            }
        }
    }
}

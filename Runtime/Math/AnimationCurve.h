// Keyframe curves: cubic Hermite interpolation between sorted keys with per-key slopes, for float,
// Vector3f and Quaternionf values, with two segment caches, wrap modes outside the keys, key
// container operations and slope editing.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

// The modes stored in m_PreInfinity and m_PostInfinity.
enum InternalWrapMode : int32_t
{
    WrapPingPong = 0,
    WrapRepeat = 1,
    WrapClamp = 2,
    WrapDefault = 3,
};

// Wrap-mode numbers as scripts see them.
enum ScriptingWrapMode : int32_t
{
    kScriptingWrapDefault = 0,
    kScriptingWrapOnce = 1,
    kScriptingWrapLoop = 2,
    kScriptingWrapPingPong = 4,
    kScriptingWrapClampForever = 8,
};

InternalWrapMode InternalWrapModeFromScripting(int scriptingMode);
int ScriptingWrapModeFromInternal(int internalMode);

template<typename T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), inSlope(), outSlope() {}
    KeyframeTpl(float inTime, const T& inValue, const T& inInSlope, const T& inOutSlope)
        : time(inTime), value(inValue), inSlope(inInSlope), outSlope(inOutSlope) {}
};

typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(Keyframe) == 16, "a float key is {time, value, inSlope, outSlope}");

// The cubic of one segment: value at x is ((a u + b) u + c) u + d with u = x - time, for
// time <= x < timeEnd. index is the segment's left key and the next search's hint.
template<typename T>
struct CurveCacheTpl
{
    int index;
    float time;
    float timeEnd;
    T coeff[4];

    CurveCacheTpl() { Invalidate(); }
    void Invalidate();
};

// h00 = 2t^3 - 3t^2 + 1, h10 = t^3 - 2t^2 + t, h11 = t^3 - t^2, h01 = -2t^3 + 3t^2.
struct HermiteWeights
{
    double h00, h10, h11, h01;
};
HermiteWeights HermiteBasis(double t);

template<typename T>
T HermiteInterpolate(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time);

template<typename T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef CurveCacheTpl<T> CurveCache;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    explicit AnimationCurveTpl(MemLabel label = kMemDefault);

    T Evaluate(float time, CurveCache* cache = nullptr) const;
    T EvaluateClamp(float time, CurveCache* cache = nullptr) const;
    T EvaluateWithoutCache(float time) const;

    // (first key time, last key time), or (+infinity, -infinity) for an empty curve.
    void GetRange(float& first, float& last) const;
    bool IsRangeFinite() const;

    int AddKey(const Keyframe& key);
    void RemoveKeys(Keyframe* first, Keyframe* last);
    void RemoveInvalidKeys();
    void InvalidateCache();

    void SetPreWrapMode(int scriptingMode);
    void SetPostWrapMode(int scriptingMode);
    int GetPreWrapMode() const { return ScriptingWrapModeFromInternal(m_PreInfinity); }
    int GetPostWrapMode() const { return ScriptingWrapModeFromInternal(m_PostInfinity); }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    void FindSegment(const CurveCache& hint, float time, int& lhs, int& rhs) const;
    int FindSegmentIndex(float time) const;
    int FindSegmentIndexHinted(int& hint, float time) const;
    void BuildSegmentCache(CurveCache& out, int lhs, int rhs, float timeOffset) const;
    // The time inside [first, last] that the wrap modes map time to.
    float WrapTime(float time) const;

    // Slope editing.
    void RecalculateSplineSlope(int index);
    void SmoothTangents(int index, float weight);
    void SetClampedAutoSlope(int index, float weight);
    void RecalculateAllSplineSlopes();
    int AddKeySmoothed(float time, const T& value);
    int MoveKey(int index, const Keyframe& key);
    int ReplaceKey(int index, const Keyframe& key);
    void SetLinearSegmentSlopes(int index);
    void SetLinearSlopes();
    void SmoothTangentsLooped(int index, float weight);
    void AddLoopKey(float time);
    void AlignLastKeyAndSmooth();
    void ScaleValues(float factor);
    void OffsetValues(float offset);
    void ScaleTime(float factor);
    void OffsetTime(float offset);

    // Conversions.
    void EnsureContinuity();
    void EnsureContinuityAndSmooth();
    bool ExtractRange(AnimationCurveTpl& out, float start, float end) const;

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    // Resizes the key array; new keys are uninitialised (callers fill them) and caches reset.
    void ResizeUninitialized(int count);
    void Assign(const Keyframe* begin, const Keyframe* end);

    mutable CurveCache m_Cache;
    mutable CurveCache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;

private:
    T EvaluateCache(const CurveCache& cache, float time) const;
    void SetConstantCache(CurveCache& cache, int index, float start, float end) const;
    float SegmentSlopeAt(int a, int b, int component) const;
    void SetSmoothSlope(int index, float weight, bool looped);
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVector3f;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternionf;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// A key at time on the segment lhs-rhs with the segment's value and slope there.
template<typename T>
KeyframeTpl<T> SplitSegmentAtTime(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time);

// Chooses lhs.outSlope and rhs.inSlope so that the segment passes through p1 at normalised time
// s1 and p2 at s2 (both in (0, 1)).
template<typename T>
void FitHermiteSlopes(KeyframeTpl<T>& lhs, KeyframeTpl<T>& rhs, float s1, float s2, const T& p1, const T& p2);

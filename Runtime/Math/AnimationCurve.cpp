// Keyframe curve evaluation (segment caches, wrap modes, segment search), key container
// operations and slope editing, instantiated for float, Vector3f and Quaternionf values.
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
    // Gives the templated curve code uniform access to the float components of a value. A new
    // value type needs a specialization with at most four components, because the stepped flags
    // are kept in bool[4] arrays, and it also needs entries in the instantiation list at the end.
    template<typename T>
    struct CurveValueTraits;

    template<>
    struct CurveValueTraits<float>
    {
        static constexpr int kComponents = 1;
        // A stepped slope in any component steps the whole value.
        static constexpr bool kStepAllComponents = false;
        static float& At(float& v, int) { return v; }
        static float At(const float& v, int) { return v; }
    };

    template<>
    struct CurveValueTraits<Vector3f>
    {
        static constexpr int kComponents = 3;
        static constexpr bool kStepAllComponents = false;
        static float& At(Vector3f& v, int i) { return v[i]; }
        static float At(const Vector3f& v, int i) { return v[i]; }
    };

    template<>
    struct CurveValueTraits<Quaternionf>
    {
        static constexpr int kComponents = 4;
        // Holding one quaternion component while the others interpolate would give a mix that is
        // neither key's rotation, so one stepped component holds the whole value.
        static constexpr bool kStepAllComponents = true;
        static float& At(Quaternionf& v, int i) { return v[i]; }
        static float At(const Quaternionf& v, int i) { return v[i]; }
    };

    template<typename T>
    T ZeroValue()
    {
        T zero;
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            CurveValueTraits<T>::At(zero, c) = 0.0f;
        return zero;
    }

    template<typename T>
    float ComponentDot(const T& a, const T& b)
    {
        float sum = 0.0f;
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            sum += CurveValueTraits<T>::At(a, c) * CurveValueTraits<T>::At(b, c);
        return sum;
    }

    // Only +infinity steps a segment: a slope above the largest finite float.
    bool IsSteppedSlope(float slope)
    {
        return slope > FLT_MAX;
    }

    // Which components of the segment lhs-rhs are stepped.
    template<typename T>
    void SteppedComponents(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, bool stepped[4])
    {
        typedef CurveValueTraits<T> Traits;
        bool any = false;
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            stepped[c] = IsSteppedSlope(Traits::At(lhs.outSlope, c)) || IsSteppedSlope(Traits::At(rhs.inSlope, c));
            any = any || stepped[c];
        }
        if (Traits::kStepAllComponents && any)
            for (int c = 0; c < Traits::kComponents; ++c)
                stepped[c] = true;
    }

    // An IEEE float whose exponent bits are all set is an infinity or a NaN. Testing the bits
    // keeps the answer correct even when compiler options let float comparisons assume finite
    // values.
    bool IsFiniteBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return (bits & 0x7F800000u) != 0x7F800000u;
    }

    // Index of the first key strictly later than time, or count if there is none, so the result
    // minus one is the last key at or before time. With keys at 0, 1 and 2, time 1 gives 2. The
    // keys must be in ascending time order.
    template<typename Key>
    int UpperBoundIndex(const Key* keys, int count, float time)
    {
        const Key* found = std::upper_bound(keys, keys + count, time, [](float t, const Key& key) { return t < key.time; });
        return static_cast<int>(found - keys);
    }

    // Index of the first key not earlier than time, which is both the insertion position and the
    // place where a key with an equal time would sit. With keys at 0, 1 and 2, time 1 gives 1,
    // where UpperBoundIndex gives 2.
    template<typename Key>
    int LowerBoundIndex(const Key* keys, int count, float time)
    {
        const Key* found = std::lower_bound(keys, keys + count, time, [](const Key& key, float t) { return key.time < t; });
        return static_cast<int>(found - keys);
    }

    // Slope between two keys, 0 when their times are (nearly) equal.
    template<typename T>
    float SegmentSlope(float valueA, float timeA, float valueB, float timeB)
    {
        float dt = timeB - timeA;
        return std::fabs(dt) > 0.00001f ? (valueB - valueA) / dt : 0.0f;
    }
}

// Values not listed here become WrapClamp, so converting back with ScriptingWrapModeFromInternal
// turns them into kScriptingWrapClampForever and not into the number that was passed in.
InternalWrapMode InternalWrapModeFromScripting(int scriptingMode)
{
    switch (scriptingMode)
    {
        case kScriptingWrapPingPong: return WrapPingPong;
        case kScriptingWrapLoop: return WrapRepeat;
        case kScriptingWrapDefault: return WrapDefault;
        default: return WrapClamp;
    }
}

int ScriptingWrapModeFromInternal(int internalMode)
{
    switch (internalMode)
    {
        case WrapPingPong: return kScriptingWrapPingPong;
        case WrapRepeat: return kScriptingWrapLoop;
        case WrapDefault: return kScriptingWrapDefault;
        default: return kScriptingWrapClampForever;
    }
}

template<typename T>
void CurveCacheTpl<T>::Invalidate()
{
    index = 0;
    time = __builtin_inff();
    timeEnd = -__builtin_inff();
    for (T& c : coeff)
        c = ZeroValue<T>();
}

// Cubic Hermite weights for a normalized position t in the segment. The initializer is positional:
// left value, left slope, right slope, right value. At t = 0.5 they are 0.5, 0.125, -0.125 and
// 0.5. The slope weights expect slopes already multiplied by the segment length.
HermiteWeights HermiteBasis(double t)
{
    double t2 = t * t;
    double t3 = t2 * t;
    return HermiteWeights{2.0 * t3 - 3.0 * t2 + 1.0, t3 - 2.0 * t2 + t, t3 - t2, -2.0 * t3 + 3.0 * t2};
}

namespace
{
    // The Hermite form over the true key distance; a zero distance gives the left value.
    template<typename T>
    T HermiteValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
    {
        typedef CurveValueTraits<T> Traits;
        float dx = rhs.time - lhs.time;
        float s = 0.0f;
        float slopeScale = 0.0f;
        // With a zero distance both s and slopeScale stay 0, so the weights reduce to the left
        // value alone and the division is avoided.
        if (dx != 0.0f)
        {
            s = (time - lhs.time) / dx;
            slopeScale = dx;
        }
        HermiteWeights h = HermiteBasis(s);
        float h00 = static_cast<float>(h.h00), h10 = static_cast<float>(h.h10), h11 = static_cast<float>(h.h11), h01 = static_cast<float>(h.h01);
        T result;
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            // The explicit zero matters for infinite slopes, since infinity times a zero scale
            // would be NaN and would spoil the result.
            float m1 = slopeScale == 0.0f ? 0.0f : Traits::At(lhs.outSlope, c) * slopeScale;
            float m2 = slopeScale == 0.0f ? 0.0f : Traits::At(rhs.inSlope, c) * slopeScale;
            Traits::At(result, c) = h00 * Traits::At(lhs.value, c) + h10 * m1 + h11 * m2 + h01 * Traits::At(rhs.value, c);
        }
        return result;
    }
}

template<typename T>
T HermiteInterpolate(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
{
    return HermiteValue(lhs, rhs, time);
}

template<typename T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabel label)
    : m_Curve(label), m_PreInfinity(WrapClamp), m_PostInfinity(WrapClamp), m_RotationOrder(kRotationOrderDefault)
{
}

template<typename T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<typename T>
void AnimationCurveTpl<T>::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        first = __builtin_inff();
        last = -__builtin_inff();
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve.back().time;
}

template<typename T>
bool AnimationCurveTpl<T>::IsRangeFinite() const
{
    if (m_Curve.empty())
        return false;
    return std::isfinite(m_Curve[0].time) && std::isfinite(m_Curve.back().time);
}

template<typename T>
T AnimationCurveTpl<T>::EvaluateCache(const CurveCache& cache, float time) const
{
    typedef CurveValueTraits<T> Traits;
    float u = time - cache.time;
    T result;
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        float a = Traits::At(cache.coeff[0], c), b = Traits::At(cache.coeff[1], c);
        float k = Traits::At(cache.coeff[2], c), d = Traits::At(cache.coeff[3], c);
        Traits::At(result, c) = ((a * u + b) * u + k) * u + d;
    }
    return result;
}

template<typename T>
void AnimationCurveTpl<T>::SetConstantCache(CurveCache& cache, int index, float start, float end) const
{
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = ZeroValue<T>();
    cache.coeff[1] = ZeroValue<T>();
    cache.coeff[2] = ZeroValue<T>();
    cache.coeff[3] = m_Curve[index].value;
}

template<typename T>
void AnimationCurveTpl<T>::BuildSegmentCache(CurveCache& out, int lhs, int rhs, float timeOffset) const
{
    typedef CurveValueTraits<T> Traits;
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    out.index = lhs;
    out.time = left.time + timeOffset;
    out.timeEnd = right.time + timeOffset;

    // The lower bound keeps the divisions below finite when two keys share a time. It affects the
    // coefficients and not the cached interval, which still uses the real key times.
    float dx = std::max(0.0001f, right.time - left.time);
    float dx2 = dx * dx;
    float dx3 = dx2 * dx;
    bool stepped[4];
    SteppedComponents(left, right, stepped);
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        float m1 = Traits::At(left.outSlope, c);
        float m2 = Traits::At(right.inSlope, c);
        float value = Traits::At(left.value, c);
        float dy = Traits::At(right.value, c) - value;
        float a = (m1 * dx + m2 * dx - 2.0f * dy) / dx3;
        float b = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) / dx2;
        // With an infinite slope a and b are already infinite or NaN, so they are replaced as well
        // as the slope. What remains is the constant left value.
        if (stepped[c])
        {
            a = 0.0f;
            b = 0.0f;
            m1 = 0.0f;
        }
        Traits::At(out.coeff[0], c) = a;
        Traits::At(out.coeff[1], c) = b;
        Traits::At(out.coeff[2], c) = m1;
        Traits::At(out.coeff[3], c) = value;
    }
}

template<typename T>
void AnimationCurveTpl<T>::FindSegment(const CurveCache& hint, float time, int& lhs, int& rhs) const
{
    const int count = static_cast<int>(m_Curve.size());
    const Keyframe* keys = m_Curve.data();
    if (count == 0)
    {
        lhs = 0;
        rhs = 0;
        return;
    }

    // A hint from another curve or from before keys were removed may lie past the end.
    int h = hint.index;
    if (h >= 0 && h < count)
    {
        if (time > keys[h].time)
        {
            // Looks at most three keys ahead. With keys at 0, 1, 2 and 3, hint 0 and time 2.5, the
            // scan stops at i = 3 and returns the segment 2 to 3.
            for (int i = h + 1; i <= h + 3 && i < count; ++i)
            {
                if (keys[i].time > time)
                {
                    lhs = i - 1;
                    rhs = std::min(lhs + 1, count - 1);
                    return;
                }
            }
        }
        else
        {
            for (int i = h; i >= h - 2 && i >= 0; --i)
            {
                if (time >= keys[i].time)
                {
                    lhs = i;
                    rhs = std::min(lhs + 1, count - 1);
                    return;
                }
            }
        }
    }

    int bound = UpperBoundIndex(keys, count, time);
    // A time before the first key (rounding of a wrapped time) uses the first segment.
    lhs = std::max(bound - 1, 0);
    rhs = std::min(lhs + 1, count - 1);
}

template<typename T>
int AnimationCurveTpl<T>::FindSegmentIndex(float time) const
{
    const int count = static_cast<int>(m_Curve.size());
    if (count < 2 || !(m_Curve[0].time < time && time < m_Curve[count - 1].time))
        return -1;
    int bound = UpperBoundIndex(m_Curve.data(), count, time);
    return std::clamp(bound - 1, 0, count - 2);
}

template<typename T>
int AnimationCurveTpl<T>::FindSegmentIndexHinted(int& hint, float time) const
{
    const int count = static_cast<int>(m_Curve.size());
    const Keyframe* keys = m_Curve.data();
    int h = hint;
    if (h >= 0 && h < count)
    {
        if (time > keys[h].time)
        {
            if (h + 3 < count)
            {
                for (int k = 1; k <= 3; ++k)
                {
                    if (keys[h + k].time > time)
                    {
                        hint = h + k - 1;
                        return hint;
                    }
                }
            }
        }
        else if (h > 2)
        {
            for (int k = 1; k <= 3; ++k)
            {
                if (keys[h - k].time < time)
                {
                    hint = h - k;
                    return hint;
                }
            }
        }
    }
    int bound = UpperBoundIndex(keys, count, time);
    // Limits the result to a segment start, so times outside the curve map to the first or last
    // segment. The result is also stored as the hint for the next call.
    hint = std::max(0, std::min(count - 2, bound - 1));
    return hint;
}

template<typename T>
T AnimationCurveTpl<T>::Evaluate(float time, CurveCache* cache) const
{
    if (cache == nullptr)
        cache = &m_Cache;
    const int count = static_cast<int>(m_Curve.size());
    // A single key has no segment and a zero length, so returning here keeps it away from the wrap
    // division below.
    if (count == 1)
        return m_Curve[0].value;
    if (cache->time <= time && time < cache->timeEnd)
        return EvaluateCache(*cache, time);
    if (count == 0)
        return ZeroValue<T>();

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // An infinite or NaN end time would make the length and the wrapped time meaningless, so such
    // a curve evaluates to zero.
    if (!std::isfinite(first) || !std::isfinite(last))
        return ZeroValue<T>();
    const float length = last - first;

    int lhs, rhs;
    if (time >= last)
    {
        if (m_PostInfinity == WrapClamp)
        {
            // The constant interval starts at the last key and has no end, so later calls at or
            // beyond that key are answered by the cache test above.
            SetConstantCache(*cache, count - 1, last, __builtin_inff());
            return m_Curve[count - 1].value;
        }
        // A cache entry can shift a segment in time but cannot mirror it, and the returning half
        // of a ping-pong runs backwards. Modes other than clamp and repeat therefore take the
        // uncached path.
        if (m_PostInfinity != WrapRepeat)
            return EvaluateWithoutCache(time);
        // Subtracts whole loop lengths. With keys from 1 to 3 and time 6, 5 - floor(2.5) * 2 + 1
        // gives 2. The segment is then cached with an offset of 6 - 2 = 4. A time equal to the
        // last key wraps to the first key.
        float wrapped = (time - first) - std::floor((time - first) / length) * length + first;
        // Rounding in the line above can land just outside the key range, so the result is brought
        // back before the search.
        wrapped = std::clamp(wrapped, first, last);
        FindSegment(*cache, wrapped, lhs, rhs);
        BuildSegmentCache(*cache, lhs, rhs, time - wrapped);
    }
    else if (time < first)
    {
        if (m_PreInfinity == WrapClamp)
        {
            // Starting the interval well before the key lets a run of early evaluations reuse it.
            SetConstantCache(*cache, 0, time - 1000.0f, first);
            return m_Curve[0].value;
        }
        if (m_PreInfinity != WrapRepeat)
            return EvaluateWithoutCache(time);
        // floor rounds toward minus infinity, so times before the first key also land inside the
        // loop. With keys from 1 to 3 and time 0, -1 - floor(-0.5) * 2 + 1 gives 2.
        float wrapped = (time - first) - std::floor((time - first) / length) * length + first;
        FindSegment(*cache, wrapped, lhs, rhs);
        BuildSegmentCache(*cache, lhs, rhs, time - wrapped);
    }
    else
    {
        FindSegment(*cache, time, lhs, rhs);
        BuildSegmentCache(*cache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(*cache, time);
}

template<typename T>
T AnimationCurveTpl<T>::EvaluateClamp(float time, CurveCache* cache) const
{
    if (cache == nullptr)
        cache = &m_ClampCache;
    const int count = static_cast<int>(m_Curve.size());
    if (count == 1)
        return m_Curve[0].value;
    if (cache->time <= time && time < cache->timeEnd)
        return EvaluateCache(*cache, time);
    // There are no end keys to hold.
    if (count == 0)
        return ZeroValue<T>();

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    // A time exactly on the last key goes on to FindSegment, which returns that key for both
    // sides. The cached interval is then empty, and u = 0 evaluates to the key's value.
    if (time > last)
    {
        SetConstantCache(*cache, count - 1, last, __builtin_inff());
        return m_Curve[count - 1].value;
    }
    if (time < first)
    {
        SetConstantCache(*cache, 0, time - 1000.0f, first);
        return m_Curve[0].value;
    }
    int lhs, rhs;
    FindSegment(*cache, time, lhs, rhs);
    BuildSegmentCache(*cache, lhs, rhs, 0.0f);
    return EvaluateCache(*cache, time);
}

template<typename T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    const int count = static_cast<int>(m_Curve.size());
    if (count == 0)
        return time;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const float length = last - first;
    int mode;
    if (time < first)
        mode = m_PreInfinity;
    else if (time > last)
        mode = m_PostInfinity;
    else
        return time;

    if (mode == WrapClamp)
        return time < first ? first : last;
    if (mode == WrapPingPong)
    {
        // h is the position in a double-length cycle, shifted to run from -length to length, so
        // its absolute value folds the second half back. With keys from 0 to 2 and time 3, h = 3 -
        // 0 - 2 = 1 and the result is 2 - 1 = 1, on the way back.
        float h = (time - first) - std::floor((time - first) / (2.0f * length)) * 2.0f * length - length;
        return length - std::fabs(h) + first;
    }
    return (time - first) - std::floor((time - first) / length) * length + first;
}

template<typename T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    const int count = static_cast<int>(m_Curve.size());
    if (count == 0)
        return ZeroValue<T>();
    if (count == 1)
        return m_Curve[0].value;

    float t = WrapTime(time);
    CurveCache hint;
    hint.index = m_Cache.index;
    int lhs, rhs;
    FindSegment(hint, t, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    T result = HermiteValue(left, right, t);

    // The polynomial has already produced infinity or NaN for components with an infinite slope,
    // so stepped components are overwritten with the left key's value. This matches what
    // BuildSegmentCache stores for them.
    bool stepped[4];
    SteppedComponents(left, right, stepped);
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        if (stepped[c])
            CurveValueTraits<T>::At(result, c) = CurveValueTraits<T>::At(left.value, c);
    return result;
}

template<typename T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const int count = static_cast<int>(m_Curve.size());
    int index = LowerBoundIndex(m_Curve.data(), count, key.time);
    if (index < count && m_Curve[index].time == key.time)
        return -1;
    if (m_Curve.size() == m_Curve.capacity())
    {
        // Doubling keeps repeated insertion cheap, and size + 1 covers a capacity of 0. If the
        // capacity has not grown after the call, the insertion is abandoned.
        m_Curve.reserve(std::max<size_t>(m_Curve.size() + 1, m_Curve.capacity() * 2));
        if (m_Curve.size() == m_Curve.capacity())
            return -1;
    }
    m_Curve.insert(m_Curve.begin() + index, key);
    return index;
}

template<typename T>
void AnimationCurveTpl<T>::RemoveKeys(Keyframe* first, Keyframe* last)
{
    if (first != last)
        m_Curve.erase(first, last);
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    typedef CurveValueTraits<T> Traits;
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& key = m_Curve[i];
        bool valid = IsFiniteBits(key.time);
        for (int c = 0; c < Traits::kComponents; ++c)
            valid = valid && IsFiniteBits(Traits::At(key.value, c));
        if (valid)
            m_Curve[kept++] = key;
    }
    if (kept < m_Curve.size())
        m_Curve.erase(m_Curve.begin() + kept, m_Curve.end());
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::SetPreWrapMode(int scriptingMode)
{
    m_PreInfinity = InternalWrapModeFromScripting(scriptingMode);
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::SetPostWrapMode(int scriptingMode)
{
    m_PostInfinity = InternalWrapModeFromScripting(scriptingMode);
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::ResizeUninitialized(int count)
{
    m_Curve.resize_uninitialized(static_cast<size_t>(count));
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::Assign(const Keyframe* begin, const Keyframe* end)
{
    m_Curve.assign(begin, end);
    InvalidateCache();
}

// Slope editing.

template<typename T>
float AnimationCurveTpl<T>::SegmentSlopeAt(int a, int b, int component) const
{
    typedef CurveValueTraits<T> Traits;
    return SegmentSlope<T>(Traits::At(m_Curve[a].value, component), m_Curve[a].time, Traits::At(m_Curve[b].value, component), m_Curve[b].time);
}

template<typename T>
void AnimationCurveTpl<T>::SetSmoothSlope(int index, float weight, bool looped)
{
    typedef CurveValueTraits<T> Traits;
    const int count = GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    Keyframe& key = m_Curve[index];

    if (looped || (index > 0 && index < count - 1))
    {
        // Looped: the last key repeats the first, so the neighbours wrap around and are shifted
        // by the loop length to keep the time steps positive.
        const float loopLength = m_Curve[count - 1].time - m_Curve[0].time;
        int left = index - 1, right = index + 1;
        float leftShift = 0.0f, rightShift = 0.0f;
        if (left < 0)
        {
            // The last key duplicates the first, so the true left neighbour of key 0 is the one
            // before the last. With keys at 0, 1 and 4 that is the key at 1, shifted by -4 to -3.
            // The step of 3 equals the real distance from 1 to 4.
            left = count - 2;
            leftShift = -loopLength;
        }
        if (right >= count)
        {
            right = 1;
            rightShift = loopLength;
        }
        const Keyframe& l = m_Curve[left];
        const Keyframe& r = m_Curve[right];
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            float v = Traits::At(key.value, c);
            float leftSlope = SegmentSlope<T>(Traits::At(l.value, c), l.time + leftShift, v, key.time);
            float rightSlope = SegmentSlope<T>(v, key.time, Traits::At(r.value, c), r.time + rightShift);
            float slope = (1.0f + weight) * 0.5f * leftSlope + (1.0f - weight) * 0.5f * rightSlope;
            Traits::At(key.inSlope, c) = slope;
            Traits::At(key.outSlope, c) = slope;
        }
    }
    else
    {
        // End keys take the one-sided slope of their only segment.
        const Keyframe& a = index == 0 ? m_Curve[0] : m_Curve[count - 2];
        const Keyframe& b = index == 0 ? m_Curve[1] : m_Curve[count - 1];
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            float slope = (Traits::At(b.value, c) - Traits::At(a.value, c)) / (b.time - a.time);
            Traits::At(key.inSlope, c) = slope;
            Traits::At(key.outSlope, c) = slope;
        }
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::RecalculateSplineSlope(int index)
{
    SetSmoothSlope(index, 0.0f, false);
}

template<typename T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight)
{
    SetSmoothSlope(index, weight, false);
}

template<typename T>
void AnimationCurveTpl<T>::SmoothTangentsLooped(int index, float weight)
{
    SetSmoothSlope(index, weight, true);
}

template<typename T>
void AnimationCurveTpl<T>::RecalculateAllSplineSlopes()
{
    for (int i = 0; i < GetKeyCount(); ++i)
        RecalculateSplineSlope(i);
}

template<typename T>
void AnimationCurveTpl<T>::SetClampedAutoSlope(int index, float weight)
{
    typedef CurveValueTraits<T> Traits;
    const int count = GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    Keyframe& key = m_Curve[index];
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        float slope = 0.0f;
        if (index > 0 && index < count - 1)
        {
            float left = SegmentSlopeAt(index - 1, index, c);
            float right = SegmentSlopeAt(index, index + 1, c);
            float across = SegmentSlopeAt(index - 1, index + 1, c);
            bool monotone = (left > 0.0f && right > 0.0f) || (left < 0.0f && right < 0.0f);
            if (monotone)
            {
                float previous = Traits::At(m_Curve[index - 1].value, c);
                float dv = Traits::At(m_Curve[index + 1].value, c) - previous;
                float dvLeft = Traits::At(key.value, c) - previous;
                // a and b are the weighted shares of the total change on the two sides. With
                // weight 0, unit time steps and values 0, 3, 4: dv = 4, dvLeft = 3, a = b = 2 and
                // across = 2, so the slope is 2 * (1 - (3 - 2) / 2) = 1. A middle value of 2 keeps
                // the full slope of 2, and a middle value of 1 gives 2 * 1 / 2 = 1.
                float a = (1.0f + weight) * 0.5f * dv;
                float b = (1.0f - weight) * 0.5f * dv;
                // b approaches zero when the weight nears 1 or the values hardly change, and the
                // divisions below must then be skipped.
                bool tinyB = std::fabs(b) <= 0.00001f;
                if (std::fabs(dvLeft) >= std::fabs(a))
                    slope = across * (1.0f - (tinyB ? 0.0f : (dvLeft - a) / b));
                else if (std::fabs(b) > std::fabs(dvLeft))
                    slope = tinyB ? 0.0f : across * dvLeft / b;
                else
                    slope = across;
            }
        }
        Traits::At(key.inSlope, c) = slope;
        Traits::At(key.outSlope, c) = slope;
    }
    InvalidateCache();
}

template<typename T>
int AnimationCurveTpl<T>::AddKeySmoothed(float time, const T& value)
{
    int index = AddKey(Keyframe(time, value));
    if (index < 0)
        return -1;
    if (index > 0)
        RecalculateSplineSlope(index - 1);
    RecalculateSplineSlope(index);
    if (index + 1 < GetKeyCount())
        RecalculateSplineSlope(index + 1);
    return index;
}

template<typename T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    // The copy is taken before the erase, which would shift the data if key refers to an element
    // of this curve.
    Keyframe moved = key;
    const float oldTime = m_Curve[index].time;
    m_Curve.erase(m_Curve.begin() + index);
    for (const Keyframe& other : m_Curve)
    {
        if (std::fabs(other.time - moved.time) <= 0.00001f)
        {
            moved.time = oldTime;
            break;
        }
    }
    return AddKey(moved);
}

template<typename T>
int AnimationCurveTpl<T>::ReplaceKey(int index, const Keyframe& key)
{
    const int count = GetKeyCount();
    if (index < 0 || index >= count)
        return -1;
    bool afterLeft = index == 0 || m_Curve[index - 1].time < key.time;
    bool beforeRight = index == count - 1 || key.time < m_Curve[index + 1].time;
    if (afterLeft && beforeRight)
    {
        m_Curve[index] = key;
        InvalidateCache();
        return index;
    }
    return MoveKey(index, key);
}

template<typename T>
void AnimationCurveTpl<T>::SetLinearSegmentSlopes(int index)
{
    // The last key starts no segment.
    if (index < 0 || index + 1 >= GetKeyCount())
        return;
    Keyframe& left = m_Curve[index];
    Keyframe& right = m_Curve[index + 1];
    // Both differences are negated, so the sign is the usual one. With both slopes equal to dy/dx,
    // the cubic and quadratic terms in BuildSegmentCache cancel and the segment is a straight
    // line. The outer slopes of the two keys are left alone.
    T slope = (left.value - right.value) / (left.time - right.time);
    left.outSlope = slope;
    right.inSlope = slope;
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::SetLinearSlopes()
{
    for (int i = 0; i + 1 < GetKeyCount(); ++i)
        SetLinearSegmentSlopes(i);
}

template<typename T>
void AnimationCurveTpl<T>::AddLoopKey(float time)
{
    if (m_Curve.empty() || !IsRangeFinite())
        return;
    const Keyframe& first = m_Curve[0];
    // Built as a separate object because AddKey may reallocate the keys and leave the reference to
    // the first one dangling.
    Keyframe loopKey(time, first.value, first.outSlope, first.outSlope);
    AddKey(loopKey);
    SmoothTangentsLooped(0, 0.0f);
    SmoothTangentsLooped(GetKeyCount() - 1, 0.0f);
}

template<typename T>
void AnimationCurveTpl<T>::AlignLastKeyAndSmooth()
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    Keyframe& last = m_Curve[count - 1];
    // A quaternion and its negation are the same rotation, and a negative dot product means
    // interpolation would take the long way round. The sign is changed before smoothing so that
    // the slopes are computed from aligned values.
    if (ComponentDot(m_Curve[count - 2].value, last.value) < 0.0f)
        last.value = last.value * -1.0f;
    SmoothTangentsLooped(count - 1, 0.0f);
}

template<typename T>
void AnimationCurveTpl<T>::ScaleValues(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.value = key.value * factor;
        key.inSlope = key.inSlope * factor;
        key.outSlope = key.outSlope * factor;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::OffsetValues(float offset)
{
    typedef CurveValueTraits<T> Traits;
    // Adding a constant does not change the derivative, so the slopes are left alone.
    for (Keyframe& key : m_Curve)
        for (int c = 0; c < Traits::kComponents; ++c)
            Traits::At(key.value, c) += offset;
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::OffsetTime(float offset)
{
    for (Keyframe& key : m_Curve)
        key.time += offset;
    InvalidateCache();
}

// Sign continuity of rotations.

template<typename T>
void AnimationCurveTpl<T>::EnsureContinuity()
{
    if (m_Curve.empty() || !IsRangeFinite())
        return;
    // Starting from the last key aligns the first key with the end of the curve, so the seam of a
    // looping rotation is considered too.
    T reference = m_Curve.back().value;
    for (Keyframe& key : m_Curve)
    {
        if (ComponentDot(reference, key.value) < 0.0f)
        {
            key.value = key.value * -1.0f;
            key.inSlope = key.inSlope * -1.0f;
            key.outSlope = key.outSlope * -1.0f;
        }
        // The next key must be compared with the value after any sign change; otherwise a flipped
        // key would not carry its sign along the chain.
        reference = key.value;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurveTpl<T>::EnsureContinuityAndSmooth()
{
    typedef CurveValueTraits<T> Traits;
    if (m_Curve.empty() || !IsRangeFinite())
        return;
    T reference = m_Curve.back().value;
    for (Keyframe& key : m_Curve)
    {
        if (ComponentDot(reference, key.value) < 0.0f)
            key.value = key.value * -1.0f;
        reference = key.value;
    }

    const int count = GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        Keyframe& key = m_Curve[i];
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            // A single key has no segment to take a slope from.
            float slope = 0.0f;
            if (count >= 2)
            {
                if (i == 0)
                    slope = SegmentSlopeAt(0, 1, c);
                else if (i == count - 1)
                    slope = SegmentSlopeAt(count - 2, count - 1, c);
                else
                    slope = 0.5f * SegmentSlopeAt(i - 1, i, c) + 0.5f * SegmentSlopeAt(i, i + 1, c);
            }
            Traits::At(key.inSlope, c) = slope;
            Traits::At(key.outSlope, c) = slope;
        }
    }
    InvalidateCache();
}

namespace
{
    // The key nearest to time; the earlier one on a tie, the last key beyond all keys.
    template<typename Key>
    int NearestKeyIndex(const Key* keys, int count, float time)
    {
        int bound = LowerBoundIndex(keys, count, time);
        if (bound >= count)
            return count - 1;
        if (bound == 0)
            return 0;
        return (time - keys[bound - 1].time) <= (keys[bound].time - time) ? bound - 1 : bound;
    }

    // Needs at least two keys, since the clamp bounds would otherwise be reversed. ExtractRange
    // meets this because a single key collapses its range to zero length and makes it return
    // before splitting.
    template<typename Key>
    Key SplitAt(const Key* keys, int count, float time)
    {
        int lhs = std::clamp(UpperBoundIndex(keys, count, time) - 1, 0, count - 2);
        return SplitSegmentAtTime(keys[lhs], keys[lhs + 1], time);
    }
}

template<typename T>
bool AnimationCurveTpl<T>::ExtractRange(AnimationCurveTpl& out, float start, float end) const
{
    const int count = GetKeyCount();
    if (count == 0 || !IsRangeFinite())
        return false;
    const Keyframe* keys = m_Curve.data();
    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    const float u = std::clamp(start, first, last);
    const float e = std::clamp(end, first, last);
    const int nearestStart = NearestKeyIndex(keys, count, u);
    const int nearestEnd = NearestKeyIndex(keys, count, e);
    if (std::fabs(u - e) <= 0.001f)
        return false;

    // Building in a separate container lets out be the same curve as the source, since the keys
    // are read to the end before Assign replaces them.
    KeyframeContainer extracted(m_Curve.get_memory_label());
    extracted.reserve(static_cast<size_t>(count) + 2);

    int middleBegin;
    if (std::fabs(keys[nearestStart].time - u) <= 0.001f)
    {
        extracted.push_back(keys[nearestStart]);
        middleBegin = nearestStart + 1;
    }
    else
    {
        extracted.push_back(SplitAt(keys, count, u));
        // The nearest key can lie on either side of the start. If it is earlier it falls outside
        // the range, and copying begins with the key after it.
        middleBegin = keys[nearestStart].time < u ? nearestStart + 1 : nearestStart;
    }

    Keyframe endKey;
    int middleEnd;
    if (std::fabs(keys[nearestEnd].time - e) <= 0.001f)
    {
        endKey = keys[nearestEnd];
        middleEnd = nearestEnd;
    }
    else
    {
        endKey = SplitAt(keys, count, e);
        // middleEnd is exclusive, so a nearest key before the end is included by adding one, while
        // a later one is left out.
        middleEnd = keys[nearestEnd].time < e ? nearestEnd + 1 : nearestEnd;
    }

    for (int i = middleBegin; i < middleEnd; ++i)
        extracted.push_back(keys[i]);
    // Both ends may snap to one key when the range is barely longer than the snap distance.
    if (endKey.time > extracted.back().time)
        extracted.push_back(endKey);

    for (Keyframe& key : extracted)
        key.time -= start;

    out.Assign(extracted.begin(), extracted.end());
    out.RemoveInvalidKeys();
    return !out.m_Curve.empty() && out.IsRangeFinite();
}

// Free functions on segments.

template<typename T>
KeyframeTpl<T> SplitSegmentAtTime(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float time)
{
    typedef CurveValueTraits<T> Traits;
    bool flat = true;
    for (int c = 0; c < Traits::kComponents; ++c)
        flat = flat && Traits::At(lhs.value, c) == Traits::At(rhs.value, c) && Traits::At(lhs.inSlope, c) == 0.0f && Traits::At(lhs.outSlope, c) == 0.0f;
    if (flat)
        return KeyframeTpl<T>(time, lhs.value, lhs.inSlope, lhs.outSlope);

    const float dt = rhs.time - lhs.time;
    const float s = (time - lhs.time) / dt;
    // The small tolerance absorbs rounding at the segment ends. Times further outside get a key
    // holding the nearer end's value.
    if (s < -0.00001f)
        return KeyframeTpl<T>(time, lhs.value);
    if (s > 1.00001f)
        return KeyframeTpl<T>(time, rhs.value);

    HermiteWeights h = HermiteBasis(s);
    const float s2 = s * s;
    KeyframeTpl<T> result;
    result.time = time;
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        float v0 = Traits::At(lhs.value, c), v1 = Traits::At(rhs.value, c);
        float m0 = Traits::At(lhs.outSlope, c) * dt, m1 = Traits::At(rhs.inSlope, c) * dt;
        Traits::At(result.value, c) = static_cast<float>(h.h00) * v0 + static_cast<float>(h.h10) * m0 + static_cast<float>(h.h11) * m1 + static_cast<float>(h.h01) * v1;
        float slope = 5729578.0f;
        if (dt > 0.00000017453293f)
            slope = ((6.0f * s2 - 6.0f * s) * v0 + (3.0f * s2 - 4.0f * s + 1.0f) * m0 + (3.0f * s2 - 2.0f * s) * m1 + (-6.0f * s2 + 6.0f * s) * v1) / dt;
        Traits::At(result.inSlope, c) = slope;
        Traits::At(result.outSlope, c) = slope;
    }

    bool stepped[4];
    SteppedComponents(lhs, rhs, stepped);
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        // Infinite slopes on the new key keep both halves stepped. They are set per component,
        // while the value below is held wherever stepped is set, which for a quaternion means the
        // whole value.
        if (IsSteppedSlope(Traits::At(lhs.outSlope, c)) || IsSteppedSlope(Traits::At(rhs.inSlope, c)))
        {
            Traits::At(result.inSlope, c) = __builtin_inff();
            Traits::At(result.outSlope, c) = __builtin_inff();
        }
        if (stepped[c])
            Traits::At(result.value, c) = Traits::At(lhs.value, c);
    }
    return result;
}

template<typename T>
void FitHermiteSlopes(KeyframeTpl<T>& lhs, KeyframeTpl<T>& rhs, float s1, float s2, const T& p1, const T& p2)
{
    typedef CurveValueTraits<T> Traits;
    const float dtFloat = rhs.time - lhs.time;
    if (std::fabs(dtFloat) < FLT_EPSILON)
    {
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            Traits::At(lhs.outSlope, c) = 0.0f;
            Traits::At(rhs.inSlope, c) = 0.0f;
        }
        return;
    }
    const double dt = static_cast<double>(rhs.time) - static_cast<double>(lhs.time);
    const HermiteWeights a = HermiteBasis(s1);
    const HermiteWeights b = HermiteBasis(s2);
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        double v0 = Traits::At(lhs.value, c), v1 = Traits::At(rhs.value, c);
        // r1 and r2 are what the slopes must contribute once the end values are taken out.
        // Dividing both equations by their h11 cancels m2 and leaves m1. For values 0 to 1 with
        // targets 1/3 and 2/3 at those same positions, r1 = 2/27 and r2 = -2/27, giving m1 = -1.5
        // / -1.5 = 1 and m2 = 1, a straight line.
        double r1 = Traits::At(p1, c) - a.h00 * v0 - a.h01 * v1;
        double r2 = Traits::At(p2, c) - b.h00 * v0 - b.h01 * v1;
        double m1 = (r1 / a.h11 - r2 / b.h11) / (a.h10 / a.h11 - b.h10 / b.h11);
        double m2 = (r1 - a.h10 * m1) / a.h11;
        // m1 and m2 are changes over the whole segment, so dividing by dt turns them into slopes
        // per unit of time.
        Traits::At(lhs.outSlope, c) = static_cast<float>(m1 / dt);
        Traits::At(rhs.inSlope, c) = static_cast<float>(m2 / dt);
    }
}

// The template bodies are defined in this source file, so other translation units can link just
// against the types instantiated here.
template struct CurveCacheTpl<float>;
template struct CurveCacheTpl<Vector3f>;
template struct CurveCacheTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template float HermiteInterpolate(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f HermiteInterpolate(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf HermiteInterpolate(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
template KeyframeTpl<float> SplitSegmentAtTime(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template KeyframeTpl<Vector3f> SplitSegmentAtTime(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template KeyframeTpl<Quaternionf> SplitSegmentAtTime(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
template void FitHermiteSlopes(KeyframeTpl<float>&, KeyframeTpl<float>&, float, float, const float&, const float&);
template void FitHermiteSlopes(KeyframeTpl<Vector3f>&, KeyframeTpl<Vector3f>&, float, float, const Vector3f&, const Vector3f&);
template void FitHermiteSlopes(KeyframeTpl<Quaternionf>&, KeyframeTpl<Quaternionf>&, float, float, const Quaternionf&, const Quaternionf&);

/*
 * Turns a camera and a manager's group records into a level mask and a fade per record, and those
 * into a fade per renderer. GetCameraLODData finds the camera's arrays and, once they are old
 * enough, has CalculateLODs turn distances into measures and select levels for the unforced
 * records. Masks and fades are input as well as output: an animated fade is recognised by the mask
 * the last evaluation left, so the arrays must persist between calls. In a two-level mask the fade
 * is the weight of the nearer level, which ComputeLODFade relies on.
 */
#include "Runtime/Effects/LODSelection.h"

#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
double (*s_Clock)() = nullptr;

double Now() { return s_Clock != nullptr ? s_Clock() : GetElapsedRealtime(); }

uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Markers held in fadeParameters in place of a width. They are compared by bits because -0.0f ==
// 0.0f is true, so a float comparison would take a plain zero for a marker.
constexpr uint32_t kNegativeZero = 0x80000000u;
constexpr uint32_t kAnimatedFirst = 0x80000001u;
constexpr uint32_t kAnimatedAfterPrevious = 0x80000003u;

bool IsAnimated(uint32_t bits) { return bits == kAnimatedFirst || bits == kAnimatedAfterPrevious; }
}

namespace
{
// Inlined into the per-camera loop: a call per record is a third of its time.
inline __attribute__((always_inline)) void SelectOne(const LODGroupRecord& r, int32_t s, uint32_t bit, float d, float t, uint8_t& mask, float& fade)
{
    uint32_t m = mask;
    float f = fade;
    if (d >= r.maxDistance || s >= r.lodCount)
    {
        // Without an animated last level the group vanishes at once. The count is tested first:
        // zero would index before the array, and above 7 the extra bit would not fit the 8-bit
        // mask.
        if (r.lodCount == 0 || r.lodCount > 7 || !IsAnimated(BitsOf(r.fadeParameters[r.lodCount - 1])))
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        // A bit above every level stands for "culled" while the last level fades out.
        const uint32_t c = 1u << r.lodCount;
        // With three levels c is 8: mask 4 becomes 12 at fade 1, counts down by t and ends as 8.
        // Keeping 8 instead of 0 lets an animated last level fade in again when the camera
        // returns.
        if (t <= 0.0f)
            m = c, f = 0.0f;
        else if (m == c >> 1)
            m = c | c >> 1, f = 1.0f;
        else if (m == (c | c >> 1))
        {
            f -= t;
            if (f <= 0.0f)
                m = c, f = 0.0f;
        }
        else
            m = c, f = 0.0f;
        mask = uint8_t(m);
        fade = f;
        return;
    }
    int32_t j = s;
    while (d >= r.lodDistances[j])
    {
        ++j;
        bit <<= 1;
        if (j >= r.lodCount)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
    }
    const float g = r.lodDistances[j];
    const float w = r.fadeParameters[j];
    const uint32_t wBits = BitsOf(w);
    if (w > 0.0f)
    {
        // The fade is the share of the band still ahead: a level ending at 2 with width 0.5 gives
        // 0.5 at measure 1.75.
        if (w > g - d)
            m = bit | bit << 1, f = (g - d) / w;
        else
            m = bit, f = 0.0f;
    }
    else if (wBits == kNegativeZero)
    {
        // Progress runs from 0 at the level's near end to 1 at its far end, with a single bit set.
        // Level 0 has no previous level and starts from worldSize.
        const float lower = j > 0 ? r.lodDistances[j - 1] : r.worldSize;
        m = bit;
        f = (d - lower) / (g - lower);
    }
    else if (IsAnimated(wBits) && t > 0.0f)
    {
        bool done = false;
        if (wBits == kAnimatedAfterPrevious)
        {
            if (m == bit >> 1)
                m = bit | bit >> 1, f = 1.0f, done = true;
            else if (m == (bit | bit >> 1))
            {
                f -= t;
                if (f <= 0.0f)
                    m = bit, f = 0.0f;
                done = true;
            }
        }
        // Both directions share one two-bit mask, so turning back mid-fade continues from the
        // current weight: mask 3 at 0.6, now heading for level 0, counts up from 0.6.
        if (!done)
        {
            if (bit == 0x80u)
                m = bit, f = 0.0f;
            else if (m == bit << 1)
                m = bit | bit << 1, f = 0.0f;
            else if (m == (bit | bit << 1))
            {
                f += t;
                if (f >= 1.0f)
                    m = bit, f = 0.0f;
            }
            else
                m = bit, f = 0.0f;
        }
    }
    else
        m = bit, f = 0.0f;
    mask = uint8_t(m);
    fade = f;
}

} // namespace

void SelectLOD(const LODGroupRecord& r, int32_t s, uint32_t bit, float d, float t, uint8_t& mask, float& fade)
{
    SelectOne(r, s, bit, d, t, mask, fade);
}

void CalculateLODs(const LODGroupManager& manager, const CameraLODParameters& parameters, float deltaTime, uint8_t* masks, float* fades)
{
    float k = parameters.isOrthographic != 0 ? 2.0f * parameters.orthographicSize
                                             : 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
    k /= manager.GetLODBias();
    const float t = deltaTime / manager.GetCrossFadeAnimationDuration();
    const int32_t s = manager.GetMaximumLODLevel();
    // Clamped so the bit stays within the 8-bit mask; the unclamped s still culls groups with too
    // few levels.
    const uint32_t startBit = 1u << std::min<int32_t>(std::max<int32_t>(s, 0), 7);
    fades[0] = 0.0f;
    const size_t count = manager.GetRecordCount();
    if (parameters.isOrthographic != 0)
    {
        for (size_t i = 1; i < count; ++i)
        {
            const LODGroupRecord& r = manager.GetRecord(i);
            if (r.forcedMask != 0)
                masks[i] = r.forcedMask, fades[i] = 0.0f;
            else
                SelectOne(r, s, startBit, k, t, masks[i], fades[i]);
        }
        return;
    }
    // Held in locals: the mask and fade writes could otherwise alias the camera's values.
    const Vector3f camera = parameters.cameraPosition;
    const float kk = k * k;
    for (size_t i = 1; i < count; ++i)
    {
        const LODGroupRecord& r = manager.GetRecord(i);
        if (r.forcedMask != 0)
        {
            masks[i] = r.forcedMask;
            fades[i] = 0.0f;
            continue;
        }
        const Vector3f offset = r.worldReferencePoint - camera;
        const float squared = (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) * kk;
        // Clearly past the largest distance (a margin of 2^-20, far above the rounding of the
        // square and of the root): culled, which needs no distance; otherwise the distance itself
        // decides, as before.
        const float m = r.maxDistance;
        const float d = squared >= m * m * (1.0f + 1.0f / 1048576.0f) ? m : std::sqrt(squared);
        SelectOne(r, s, startBit, d, t, masks[i], fades[i]);
    }
}

CullingLODData GetCameraLODData(LODGroupManager& manager, int32_t cameraInstanceID, const CameraLODParameters& parameters, float deltaTime)
{
    CameraLODData& data = manager.FindOrAddCameraData(cameraInstanceID);
    const double now = Now();
    // A skipped call ignores its parameters and deltaTime, so the camera keeps its earlier answer.
    if (now - data.lastUpdateTime > 0.001)
    {
        data.lastUpdateTime = now;
        CalculateLODs(manager, parameters, deltaTime, data.masks.data(), data.fades.data());
    }
    return CullingLODData{data.masks.data(), data.fades.data()};
}

void ExpireCameraLODData(LODGroupManager& manager)
{
    const double now = Now();
    // No increment after a removal, as the entry now at i has not been checked yet.
    for (size_t i = 0; i < manager.GetCameraDataCount();)
    {
        if (float(now - manager.GetCameraDataAt(i).lastUpdateTime) > manager.GetCrossFadeAnimationDuration())
            manager.RemoveCameraDataAt(i);
        else
            ++i;
    }
}

float ComputeLODFade(uint8_t a, uint8_t m, float f)
{
    const int n = __builtin_popcount(m);
    if (n == 1)
        return std::min(0.0f, -f);
    if (n >= 3 || m == 0 || (a & m) == m)
        return 0.0f;
    // Clamping comes before the complement, so the two levels' weights still add up to one: 0.5
    // gives 0.499 and 0.501.
    const float g = f <= 0.5f ? std::clamp(f, 0.001f, 0.499f) : std::clamp(f, 0.501f, 0.999f);
    return ((a >> 1) & m) != 0 ? 1.0f - g : g;
}

void SetLODSelectionClockForTests(double (*clock)()) { s_Clock = clock; }

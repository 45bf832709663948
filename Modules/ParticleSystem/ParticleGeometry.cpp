// The particle geometry kernels, four particles per call with branch-free selects; reciprocals and
// square roots are refined estimates and the angles go through one polynomial.
#include "Modules/ParticleSystem/ParticleGeometry.h"

#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Memory/Allocation.h"

#include <cfloat>

namespace ParticleGeometry
{
namespace
{
// Works per bit, so each mask lane must be all ones or all zeros, as the SSE comparisons produce.
// Both inputs are already computed; a NaN or infinity in the lane not chosen is masked away.
__attribute__((always_inline)) inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

__attribute__((always_inline)) inline __m128 Dot3(const __m128 a[3], const __m128 b[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

// a x b per lane.
__attribute__((always_inline)) inline void Cross3(const __m128 a[3], const __m128 b[3], __m128 out[3])
{
    out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
}

__attribute__((always_inline)) inline void Splat(const Vector3f& v, __m128 out[3])
{
    out[0] = _mm_set1_ps(v.x);
    out[1] = _mm_set1_ps(v.y);
    out[2] = _mm_set1_ps(v.z);
}

// Reciprocal square-root estimate times 0.9999998, limited to the largest float, one Newton step.
__attribute__((always_inline)) inline __m128 RefinedReciprocalSqrt(__m128 squaredLength)
{
    // For a squared length of zero the estimate is infinite.
    __m128 y = _mm_mul_ps(_mm_rsqrt_ps(squaredLength), _mm_set1_ps(0.9999998f));
    // Without this limit zero times infinity would be NaN in the next line. With it xyy is 0 for a
    // zero length, and the last line overflows to plain infinity instead.
    y = _mm_min_ps(y, _mm_set1_ps(FLT_MAX));
    const __m128 xyy = _mm_mul_ps(_mm_mul_ps(squaredLength, y), y);
    // The Newton step y * (3 - x * y * y) / 2. For x = 4 and an estimate of 0.49, xyy is 0.9604
    // and the result 0.245 * 2.0396 = 0.4997, against an exact 0.5.
    return _mm_mul_ps(_mm_mul_ps(y, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), xyy));
}

// v normalised, or the fallback where its squared length is not above 1e-30.
__attribute__((always_inline)) inline void NormalizeOr(__m128 v[3], const Vector3f& fallback)
{
    const __m128 lengthSquared = Dot3(v, v);
    // The threshold is on the squared length, so vectors up to about 1e-15 long take the fallback.
    // The infinite or huge scale of such a lane is still multiplied in, and Select drops the
    // product.
    const __m128 degenerate = _mm_cmple_ps(lengthSquared, _mm_set1_ps(1e-30f));
    const __m128 scale = RefinedReciprocalSqrt(lengthSquared);
    __m128 alternative[3];
    // The fallback goes in as given, without being scaled, so callers have to supply a unit vector
    // if the result is to be one.
    Splat(fallback, alternative);
    for (int c = 0; c < 3; ++c)
        v[c] = Select(degenerate, alternative[c], _mm_mul_ps(v[c], scale));
}

__attribute__((always_inline)) inline __m128 SinePolynomial(__m128 x)
{
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 p = _mm_mul_ps(x2, _mm_set1_ps(39.657032f));
    p = _mm_mul_ps(x2, _mm_add_ps(_mm_set1_ps(-76.56862f), p));
    p = _mm_mul_ps(x2, _mm_add_ps(_mm_set1_ps(81.60182f), p));
    p = _mm_mul_ps(x2, _mm_add_ps(_mm_set1_ps(-41.34166f), p));
    return _mm_mul_ps(x, _mm_add_ps(_mm_set1_ps(6.283185f), p));
}

// 0.25 - |y - the integer nearest y|: [-0.25, 0.25].
__attribute__((always_inline)) inline __m128 QuarterWave(__m128 y)
{
    // The conversion rounds to nearest in the default SSE rounding mode. A cosine repeats every
    // turn and is even, so only the distance to the nearest whole turn matters: y = 0.9 lies 0.1
    // from 1 and gives 0.15, and the sine of 0.15 turns is the cosine of 0.9 turns, 0.809.
    const __m128 nearest = _mm_cvtepi32_ps(_mm_cvtps_epi32(y));
    const __m128 difference = _mm_sub_ps(y, nearest);
    // Clears the sign bit, which is the only bit set in -0.0f.
    const __m128 absolute = _mm_andnot_ps(_mm_set1_ps(-0.0f), difference);
    return _mm_sub_ps(_mm_set1_ps(0.25f), absolute);
}

// cos and sin of -angle.
__attribute__((always_inline)) inline void PolynomialSinCos(__m128 angle, __m128& outCos, __m128& outSin)
{
    // Radians to turns, negated: the factor is 1 / (2 pi).
    const __m128 y = _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), angle), _mm_set1_ps(0.15915494f));
    outCos = SinePolynomial(QuarterWave(y));
    // A sine is the cosine a quarter turn earlier. For an angle of pi / 2, y is -0.25 and the
    // shifted value -0.5, so the cosine comes out as 0 and the sine as -1.
    outSin = SinePolynomial(QuarterWave(_mm_sub_ps(y, _mm_set1_ps(0.25f))));
}

// The offsets of the four corners in the frame (right, up, facing), before rotation.
__attribute__((always_inline)) inline void CornerOffsets(__m128 halfX, __m128 halfY, const __m128 pivot[3], __m128 offsets[4][3])
{
    // The pivot is added before any rotation, so the quad turns about the particle's position and
    // not about its own centre. With halfX = 1 and a pivot x of 0.5 the edges lie at -0.5 and 1.5.
    const __m128 left = _mm_add_ps(_mm_sub_ps(_mm_setzero_ps(), halfX), pivot[0]);
    const __m128 right = _mm_add_ps(halfX, pivot[0]);
    const __m128 top = _mm_add_ps(halfY, pivot[1]);
    const __m128 bottom = _mm_add_ps(_mm_sub_ps(_mm_setzero_ps(), halfY), pivot[1]);
    // Top left, top right, bottom right, bottom left: the same order in which SheetFrameToUV
    // writes its coordinates, so the two must change together.
    const __m128 xs[4] = {left, right, right, left};
    const __m128 ys[4] = {top, top, bottom, bottom};
    for (int c = 0; c < 4; ++c)
    {
        offsets[c][0] = xs[c];
        offsets[c][1] = ys[c];
        offsets[c][2] = pivot[2];
    }
}

// Rotation about the facing axis only.
__attribute__((always_inline)) inline void Rotate2D(__m128 offset[3], __m128 cosine, __m128 sine)
{
    // Both components are copied first because offset[0] is overwritten before the second formula
    // needs the old x. As the sine belongs to -angle, a positive angle turns right towards down.
    const __m128 x = offset[0];
    const __m128 y = offset[1];
    offset[0] = _mm_sub_ps(_mm_mul_ps(x, cosine), _mm_mul_ps(y, sine));
    offset[1] = _mm_add_ps(_mm_mul_ps(x, sine), _mm_mul_ps(y, cosine));
}

// Rotation about x, then y, then z of the frame.
__attribute__((always_inline)) inline void Rotate3D(__m128 offset[3], const __m128 cosines[3], const __m128 sines[3])
{
    // Rotations do not commute, so the order of the three steps is part of the result. Each step
    // reloads the components the step before it changed, and copies them before overwriting.
    __m128 y = offset[1], z = offset[2];
    offset[1] = _mm_sub_ps(_mm_mul_ps(y, cosines[0]), _mm_mul_ps(z, sines[0]));
    offset[2] = _mm_add_ps(_mm_mul_ps(y, sines[0]), _mm_mul_ps(z, cosines[0]));
    __m128 x = offset[0];
    z = offset[2];
    offset[0] = _mm_add_ps(_mm_mul_ps(x, cosines[1]), _mm_mul_ps(z, sines[1]));
    offset[2] = _mm_sub_ps(_mm_mul_ps(z, cosines[1]), _mm_mul_ps(x, sines[1]));
    x = offset[0];
    y = offset[1];
    offset[0] = _mm_sub_ps(_mm_mul_ps(x, cosines[2]), _mm_mul_ps(y, sines[2]));
    offset[1] = _mm_add_ps(_mm_mul_ps(x, sines[2]), _mm_mul_ps(y, cosines[2]));
}

// Corners from a basis: position + right x + up y + normal z of each rotated offset.
template<bool kThreeAxes>
__attribute__((always_inline)) inline void BuildCorners(const Group4& group, const __m128 right[3], const __m128 up[3], const __m128 normal[3], __m128 halfX, __m128 halfY,
    const __m128 pivot[3], QuadCorners& out)
{
    __m128 offsets[4][3];
    CornerOffsets(halfX, halfY, pivot, offsets);
    __m128 cosines[3], sines[3];
    // The angles are evaluated once for all four corners. In the 2D form only entry 2 is filled;
    // entries 0 and 1 stay uninitialised and must not be read.
    for (int axis = kThreeAxes ? 0 : 2; axis < 3; ++axis)
        PolynomialSinCos(group.rotation[axis], cosines[axis], sines[axis]);
    for (int c = 0; c < 4; ++c)
    {
        if constexpr (kThreeAxes)
            Rotate3D(offsets[c], cosines, sines);
        else
            Rotate2D(offsets[c], cosines[2], sines[2]);
        for (int k = 0; k < 3; ++k)
            out.corner[c][k] = _mm_add_ps(group.position[k],
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(right[k], offsets[c][0]), _mm_mul_ps(up[k], offsets[c][1])), _mm_mul_ps(normal[k], offsets[c][2])));
    }
}

// The frame of a facing direction: right = up x normal, up = normal x right.
__attribute__((always_inline)) inline void FrameFromNormal(const CameraData& camera, __m128 normal[3], __m128 right[3], __m128 up[3])
{
    __m128 cameraUp[3];
    Splat(camera.up, cameraUp);
    // With a normal of (0, 0, 1) and a camera up of (0, 1, 0) this gives (1, 0, 0). When the
    // normal runs along the camera's up the product vanishes and fallbackRight takes over.
    Cross3(cameraUp, normal, right);
    NormalizeOr(right, camera.fallbackRight);
    // Needs no normalising as long as normal and right are perpendicular unit vectors, so the
    // normal has to be normalised before this function is called.
    Cross3(normal, right, up);
}

// The normal runs from the camera to each particle, so every lane has its own frame and a positive
// pivot z moves the quad away from the camera.
template<bool kThreeAxes>
__attribute__((always_inline)) inline void FacingCamera(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    __m128 normal[3];
    for (int k = 0; k < 3; ++k)
        normal[k] = _mm_sub_ps(group.position[k], _mm_set1_ps(camera.position[k]));
    NormalizeOr(normal, camera.fallbackNormal);
    __m128 right[3], up[3];
    FrameFromNormal(camera, normal, right, up);
    BuildCorners<kThreeAxes>(group, right, up, normal, halfX, halfY, pivot, out);
}

// All four lanes share one normal, so the quads are parallel wherever the particles are. The
// particle positions enter only in BuildCorners.
template<bool kThreeAxes>
__attribute__((always_inline)) inline void FacingView(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    __m128 normal[3];
    Splat(camera.viewDirection, normal);
    NormalizeOr(normal, camera.fallbackNormal);
    __m128 right[3], up[3];
    FrameFromNormal(camera, normal, right, up);
    BuildCorners<kThreeAxes>(group, right, up, normal, halfX, halfY, pivot, out);
}

template<bool kThreeAxes>
__attribute__((always_inline)) inline void FacingVelocity(const Group4& group, const CameraData& camera, const Vector3f rows[3], __m128 halfX, __m128 halfY, const __m128 pivot[3],
    QuadCorners& out)
{
    __m128 normal[3];
    // Each row dotted with the gathered velocity, which already includes the animated part and the
    // speed modifier.
    for (int k = 0; k < 3; ++k)
        normal[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(rows[k].x), group.velocity[0]), _mm_mul_ps(_mm_set1_ps(rows[k].y), group.velocity[1])),
            _mm_mul_ps(_mm_set1_ps(rows[k].z), group.velocity[2]));
    NormalizeOr(normal, camera.viewDirection);
    // Perpendicular to the motion within the world x-y plane.
    __m128 right[3] = {_mm_sub_ps(_mm_setzero_ps(), normal[1]), normal[0], _mm_setzero_ps()};
    // The vector (-y, x, 0) is zero for motion along z, hence the fixed x axis. Motion along x
    // gives right = (0, 1, 0) and up = (0, 0, 1); the camera's up plays no part here.
    NormalizeOr(right, Vector3f(1.0f, 0.0f, 0.0f));
    __m128 up[3];
    Cross3(normal, right, up);
    BuildCorners<kThreeAxes>(group, right, up, normal, halfX, halfY, pivot, out);
}

// Always reads four particles, so entries first to first + 3 must be readable even when fewer are
// left to draw. The values go through 16-byte aligned arrays because _mm_load_ps requires that
// alignment.
template<bool kThreeAxes>
void Gather(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX, const float* sizeY,
    const float* frameValues, Group4& out)
{
    alignas(16) float position[3][4], velocity[3][4], rotation[3][4], sx[4], sy[4], age[4], frame[4];
    alignas(16) uint32_t seed[4];
    for (size_t j = 0; j < 4; ++j)
    {
        // The sort list only redirects the index; every array below, the caller's sizes and frame
        // values included, is indexed by particle and not by draw position.
        const size_t p = sortList != nullptr ? sortList[first + j].index : first + j;
        // The modifier array is read only when the particles use it.
        const float scale = particles.usesSpeedModifier ? particles.speedModifier[p] : 1.0f;
        for (int k = 0; k < 3; ++k)
        {
            position[k][j] = particles.position[k][p];
            velocity[k][j] = (particles.velocity[k][p] + particles.animatedVelocity[k][p]) * scale;
        }
        rotation[2][j] = particles.rotation[2][p];
        // Zero angles make the x and y steps of Rotate3D leave the offset practically unchanged,
        // so particles without 3D rotation can still go through the 3D kernels.
        rotation[0][j] = kThreeAxes && particles.uses3DRotation ? particles.rotation[0][p] : 0.0f;
        rotation[1][j] = kThreeAxes && particles.uses3DRotation ? particles.rotation[1][p] : 0.0f;
        sx[j] = sizeX[p];
        sy[j] = sizeY[p];
        age[j] = particles.agePercent[p];
        seed[j] = particles.randomSeed[p];
        frame[j] = frameValues != nullptr ? frameValues[p] : 0.0f;
    }
    for (int k = 0; k < 3; ++k)
    {
        out.position[k] = _mm_load_ps(position[k]);
        out.velocity[k] = _mm_load_ps(velocity[k]);
        out.rotation[k] = _mm_load_ps(rotation[k]);
    }
    out.sizeX = _mm_load_ps(sx);
    out.sizeY = _mm_load_ps(sy);
    out.agePercent = _mm_load_ps(age);
    out.randomSeed = _mm_load_si128(reinterpret_cast<const __m128i*>(seed));
    out.frame = _mm_load_ps(frame);
}
} // namespace

// There is no fallback as in NormalizeOr: a zero input returns infinity, and the caller has to
// mask such lanes.
__m128 ReciprocalSqrt4(__m128 squaredLength)
{
    return RefinedReciprocalSqrt(squaredLength);
}

void SinCos4(__m128 angle, __m128& outCos, __m128& outSin)
{
    PolynomialSinCos(angle, outCos, outSin);
}

void GatherGroup2D(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX, const float* sizeY,
    const float* frameValues, Group4& out)
{
    Gather<false>(particles, sortList, first, sizeX, sizeY, frameValues, out);
}

void GatherGroup3D(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX, const float* sizeY,
    const float* frameValues, Group4& out)
{
    Gather<true>(particles, sortList, first, sizeX, sizeY, frameValues, out);
}

// Needs a group from GatherGroup3D to turn about all three axes; a 2D group carries zero x and y
// angles and turns about the facing axis only.
void CornersFacingCamera3D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    FacingCamera<true>(group, camera, halfX, halfY, pivot, out);
}

void CornersFacingCamera2D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    FacingCamera<false>(group, camera, halfX, halfY, pivot, out);
}

void CornersFacingView3D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    FacingView<true>(group, camera, halfX, halfY, pivot, out);
}

void CornersFacingView2D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out)
{
    FacingView<false>(group, camera, halfX, halfY, pivot, out);
}

void CornersFacingVelocity2D(const Group4& group, const CameraData& camera, const Vector3f velocityRotation[3], __m128 halfX, __m128 halfY,
    const __m128 pivot[3], QuadCorners& out)
{
    FacingVelocity<false>(group, camera, velocityRotation, halfX, halfY, pivot, out);
}

void CornersFacingVelocity3D(const Group4& group, const CameraData& camera, const Vector3f velocityRotation[3], __m128 halfX, __m128 halfY,
    const __m128 pivot[3], QuadCorners& out)
{
    FacingVelocity<true>(group, camera, velocityRotation, halfX, halfY, pivot, out);
}

void SheetFrameToUV(const SheetSettings& settings, __m128 frame, bool secondSet, SheetUVs& out)
{
    // Tile counts below 1 act as 1, which keeps the divisions below defined.
    const int32_t tilesX = settings.tilesX > 0 ? settings.tilesX : 1;
    const int32_t tilesY = settings.tilesY > 0 ? settings.tilesY : 1;
    alignas(16) float frames[4];
    _mm_store_ps(frames, frame);
    const __m128 n = _mm_set1_ps(float(tilesX));
    __m128 reciprocal = _mm_rcp_ps(n);
    // Two Newton steps r * (2 - n * r) sharpen the coarse estimate: for n = 4 and r = 0.2499 one
    // step gives about 0.24999996.
    reciprocal = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(n, reciprocal)), reciprocal);
    reciprocal = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(n, reciprocal)), reciprocal);
    const float w = 1.0f / float(tilesX);
    const float h = 1.0f / float(tilesY);
    // Sprite records use their own count, at least 1 so that the clamp below always ends on a
    // valid index; otherwise the count is that of the grid.
    const int32_t frameCount = settings.mode == 1 && settings.spriteRects != nullptr ? (settings.frameCount > 0 ? settings.frameCount : 1) : tilesX * tilesY;
    const auto corners = [&](__m128 index, __m128 u[4], __m128 v[4]) {
        if (settings.mode == 1 && settings.spriteRects != nullptr)
        {
            alignas(16) float indices[4], cu[4][4], cv[4][4];
            _mm_store_ps(indices, index);
            for (int j = 0; j < 4; ++j)
            {
                // Frames outside the records are clamped to the first or last one, so the pointer
                // stays within frameCount records.
                int32_t i = int32_t(indices[j]);
                i = i < 0 ? 0 : (i >= frameCount ? frameCount - 1 : i);
                const float* rect = settings.spriteRects + size_t(i) * kSpriteRecordFloats;
                const float us[4] = {rect[0], rect[2], rect[2], rect[0]};
                const float vs[4] = {rect[3], rect[3], rect[1], rect[1]};
                for (int c = 0; c < 4; ++c)
                {
                    cu[c][j] = us[c];
                    cv[c][j] = vs[c];
                }
            }
            for (int c = 0; c < 4; ++c)
            {
                u[c] = _mm_load_ps(cu[c]);
                v[c] = _mm_load_ps(cv[c]);
            }
            return;
        }
        // Truncation gives the row, since the index has no fraction by now.
        __m128 row = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(index, reciprocal)));
        __m128 column = _mm_sub_ps(index, _mm_mul_ps(row, n));
        // The refined reciprocal can still land one step below an exact multiple (frame 7 of a
        // 7-wide sheet would read as column 7 of row 0): carry a whole row over.
        const __m128 overflow = _mm_cmpge_ps(column, n);
        row = _mm_add_ps(row, _mm_and_ps(overflow, _mm_set1_ps(1.0f)));
        column = _mm_sub_ps(column, _mm_and_ps(overflow, n));
        const __m128 left = _mm_mul_ps(_mm_set1_ps(w), column);
        // Row 0 is the top of the texture, with v growing upwards. In a sheet of 4 x 2 tiles index
        // 6 is row 1, column 2: left 0.5, right 0.75, bottom 0.5 - 0.5 = 0 and top 0.5.
        const __m128 bottom = _mm_sub_ps(_mm_set1_ps(1.0f - h), _mm_mul_ps(_mm_set1_ps(h), row));
        const __m128 rightEdge = _mm_add_ps(left, _mm_set1_ps(w));
        const __m128 top = _mm_add_ps(bottom, _mm_set1_ps(h));
        u[0] = left, v[0] = top;
        u[1] = rightEdge, v[1] = top;
        u[2] = rightEdge, v[2] = bottom;
        u[3] = left, v[3] = bottom;
    };
    alignas(16) float floors[4];
    for (int j = 0; j < 4; ++j)
    {
        const float f = frames[j];
        // The cast truncates towards zero, so a negative fraction needs one step down to become a
        // floor: -0.5 casts to 0 and ends at -1. For 2.75 the floor is 2, which leaves a blend of
        // 0.75.
        float i = float(int32_t(f));
        if (i > f)
            i -= 1.0f;
        floors[j] = i;
    }
    const __m128 index = _mm_load_ps(floors);
    corners(index, out.u, out.v);
    // nextU and nextV are left unwritten on this path, so the caller must not read them.
    if (!secondSet)
    {
        out.blend = _mm_setzero_ps();
        return;
    }
    // In mode 1 the frame after the last wraps to the first: with 8 frames, 7 is followed by 0. In
    // other modes the index simply runs on.
    __m128 next = _mm_add_ps(index, _mm_set1_ps(1.0f));
    if (settings.mode == 1)
        next = Select(_mm_cmpge_ps(next, _mm_set1_ps(float(frameCount))), _mm_setzero_ps(), next);
    corners(next, out.nextU, out.nextV);
    out.blend = _mm_sub_ps(frame, index);
}

void RandomFlipCorners(const uint32_t seeds[4], float flipUChance, float flipVChance, uint8_t outOrder[4][4])
{
    // Indexed by the flip bits: 1 swaps left and right, 2 swaps top and bottom, 3 does both.
    static const uint8_t kOrders[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    for (int j = 0; j < 4; ++j)
    {
        // The draws depend on nothing but the seed, so a particle keeps its flip from call to call
        // while its seed and the chances stay the same. Separate offsets give u and v their own
        // draws.
        const float u = ParticleRandomWordTo23BitFloat(ParticleRandomFirstOutput(seeds[j] + kParticleRandomFlipU));
        const float v = ParticleRandomWordTo23BitFloat(ParticleRandomFirstOutput(seeds[j] + kParticleRandomFlipV));
        const int kind = (u < flipUChance ? 1 : 0) | (v < flipVChance ? 2 : 0);
        for (int c = 0; c < 4; ++c)
            outOrder[j][c] = kOrders[kind][c];
    }
}

// The label is fixed here, so only blocks allocated under kMemTempJobAlloc belong in this call.
void FreeJobData(void* block)
{
    KavriFree(block, kMemTempJobAlloc);
}
} // namespace ParticleGeometry

// The four-particle kernels of particle geometry: the gathering of one group of particles, the quad
// corners of the camera- and view-facing billboards, the texture-sheet frame to texture
// coordinates, the random texture flips, the trail ribbon vertices, and the bounds reduction the
// renderer uses. Everything works on four particles at once in SSE registers.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;

// A particle of a sorted draw order: its index first.
struct ParticleSortEntry
{
    uint32_t index;
    float key;
};

namespace ParticleGeometry
{
// One group of four particles, a register per component.
struct Group4
{
    __m128 position[3];
    // Velocity plus animated velocity, times the speed modifier when the particles have one.
    __m128 velocity[3];
    __m128 sizeX;
    __m128 sizeY;
    __m128 agePercent;
    __m128i randomSeed;
    __m128 frame;
    // z only for the 2D gathers; x, y and z for the 3D ones.
    __m128 rotation[3];
};

// The group at first (four consecutive particles) or, with a sort list, the particles of entries
// first .. first + 3. sizeX and sizeY are the arrays the caller chose (start sizes or sizes);
// frameValues may be null.
void GatherGroup2D(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX, const float* sizeY,
    const float* frameValues, Group4& out);
void GatherGroup3D(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX, const float* sizeY,
    const float* frameValues, Group4& out);

struct CameraData
{
    Vector3f position;
    Vector3f up;
    // The facing direction of the view kernels, in simulation space.
    Vector3f viewDirection;
    // Taken when a particle sits on the camera (no facing direction) or looks along up.
    Vector3f fallbackNormal;
    Vector3f fallbackRight;
};

// Corner c, component k (x, y, z) of the four particles.
struct QuadCorners
{
    __m128 corner[4][3];
};

// Corners in output order (-hx + px, hy + py, pz), (hx + px, hy + py, pz), (hx + px, -hy + py, pz),
// (-hx + px, -hy + py, pz) in the frame (right, up, facing), rotated by the particles' angles and
// added to their positions.
void CornersFacingCamera3D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out);
void CornersFacingCamera2D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out);
void CornersFacingView3D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out);
void CornersFacingView2D(const Group4& group, const CameraData& camera, __m128 halfX, __m128 halfY, const __m128 pivot[3], QuadCorners& out);

// The velocity-aligned quads: facing along each particle's motion (velocityRotation's three rows
// carry it into world space; the camera's viewDirection stands in below 1e-30 squared length), the
// side axis perpendicular to it in the world x-y plane (the x axis for motion along z).
void CornersFacingVelocity2D(const Group4& group, const CameraData& camera, const Vector3f velocityRotation[3], __m128 halfX, __m128 halfY,
    const __m128 pivot[3], QuadCorners& out);
void CornersFacingVelocity3D(const Group4& group, const CameraData& camera, const Vector3f velocityRotation[3], __m128 halfX, __m128 halfY,
    const __m128 pivot[3], QuadCorners& out);

// The normalisation of the kernels: reciprocal square-root estimate times 0.9999998, limited to the
// largest float, one Newton step.
__m128 ReciprocalSqrt4(__m128 squaredLength);
// cos and sin of -angle from the kernels' polynomial.
void SinCos4(__m128 angle, __m128& outCos, __m128& outSin);

// Floats per sprite record: the rectangle, the pivot offset and the size scale.
inline constexpr int32_t kSpriteRecordFloats = 8;

struct SheetSettings
{
    int32_t tilesX;
    int32_t tilesY;
    // 1: the frames are sprite records, one per frame, kSpriteRecordFloats floats each, the
    // rectangle {u0, v0, u1, v1} first (the texture-sheet module's frame records).
    int32_t mode;
    const float* spriteRects;
    int32_t frameCount;
};

// UV corner c of the four particles, u and v; the second set (frame blending) with the blend.
struct SheetUVs
{
    __m128 u[4];
    __m128 v[4];
    __m128 nextU[4];
    __m128 nextV[4];
    __m128 blend;
};

// Frame values (the tile index with its fraction) to the corners of their tiles; with
// secondSet also the next frame's corners and the blend (frame - floor(frame)).
void SheetFrameToUV(const SheetSettings& settings, __m128 frame, bool secondSet, SheetUVs& out);

// The corner order of each particle: 0 1 2 3, flipped in u 1 0 3 2, in v 3 2 1 0, in both 2 3 0 1.
void RandomFlipCorners(const uint32_t seeds[4], float flipUChance, float flipVChance, uint8_t outOrder[4][4]);

// The ribbon vertices of point k of a trail of count points: two vertices (centre minus and plus
// half the width), the first point's first vertex twice, the last point's last vertex twice.
template<class Writer>
void TrailSegmentVertices(uint32_t k, uint32_t count, const Vector3f& centre, const Vector3f& width, float widthFactor, Writer& write)
{
    const Vector3f offset = width * (0.5f * widthFactor);
    const Vector3f a = centre - offset;
    const Vector3f b = centre + offset;
    if (k == 0)
        write(a, 0);
    write(a, 0);
    write(b, 1);
    if (k + 1 == count)
        write(b, 1);
}

// The smaller minimum and the larger maximum of a running box and four values.
inline void MinMaxReduce4(__m128& runningMin, __m128& runningMax, __m128 values)
{
    runningMin = _mm_min_ps(runningMin, values);
    runningMax = _mm_max_ps(runningMax, values);
}

// Frees a block of the job-temporary label.
void FreeJobData(void* block);
} // namespace ParticleGeometry

// The names the drawing code knows these kernels by.
inline void GatherParticleGroup(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX,
    const float* sizeY, const float* frameValues, ParticleGeometry::Group4& out)
{
    ParticleGeometry::GatherGroup2D(particles, sortList, first, sizeX, sizeY, frameValues, out);
}
inline void GatherParticleGroup3D(const ParticleSystemParticles& particles, const ParticleSortEntry* sortList, size_t first, const float* sizeX,
    const float* sizeY, const float* frameValues, ParticleGeometry::Group4& out)
{
    ParticleGeometry::GatherGroup3D(particles, sortList, first, sizeX, sizeY, frameValues, out);
}
inline void BuildFacingCorners(const ParticleGeometry::Group4& group, const ParticleGeometry::CameraData& camera, __m128 halfX, __m128 halfY,
    const __m128 pivot[3], ParticleGeometry::QuadCorners& out)
{
    ParticleGeometry::CornersFacingCamera2D(group, camera, halfX, halfY, pivot, out);
}
inline void BuildFacingCorners3D(const ParticleGeometry::Group4& group, const ParticleGeometry::CameraData& camera, __m128 halfX, __m128 halfY,
    const __m128 pivot[3], ParticleGeometry::QuadCorners& out)
{
    ParticleGeometry::CornersFacingCamera3D(group, camera, halfX, halfY, pivot, out);
}
inline void BuildVelocityCorners(const ParticleGeometry::Group4& group, const ParticleGeometry::CameraData& camera, const Vector3f velocityRotation[3],
    __m128 halfX, __m128 halfY, const __m128 pivot[3], ParticleGeometry::QuadCorners& out)
{
    ParticleGeometry::CornersFacingVelocity2D(group, camera, velocityRotation, halfX, halfY, pivot, out);
}
inline void BuildVelocityCorners3D(const ParticleGeometry::Group4& group, const ParticleGeometry::CameraData& camera, const Vector3f velocityRotation[3],
    __m128 halfX, __m128 halfY, const __m128 pivot[3], ParticleGeometry::QuadCorners& out)
{
    ParticleGeometry::CornersFacingVelocity3D(group, camera, velocityRotation, halfX, halfY, pivot, out);
}
inline void ComputeTextureSheetUVs(const ParticleGeometry::SheetSettings& settings, __m128 frame, bool secondSet, ParticleGeometry::SheetUVs& out)
{
    ParticleGeometry::SheetFrameToUV(settings, frame, secondSet, out);
}
inline void FlipUVCorners(const uint32_t seeds[4], float flipUChance, float flipVChance, uint8_t outOrder[4][4])
{
    ParticleGeometry::RandomFlipCorners(seeds, flipUChance, flipVChance, outOrder);
}

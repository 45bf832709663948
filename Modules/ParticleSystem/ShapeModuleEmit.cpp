// The shape module's emit step: the shapes it places itself, the spread edge, the finishing step
// every shape emitter ends each group of four with, the mode phases and the emission's bounds.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SimdApproximations.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace
{
const float kDegreesToRadians = 0.017453292f;

inline __m128 Load(const float v[4])
{
    return _mm_loadu_ps(v);
}

inline void Store(float v[4], __m128 x)
{
    _mm_storeu_ps(v, x);
}

// v / |v| per lane, (0, 0, 1) where |v|^2 <= 1e-30. Inlined: the four-wide helpers of one group
// stay in registers.
[[gnu::always_inline]] inline void Normalize4(__m128& x, __m128& y, __m128& z)
{
    // The mask decides each lane, so whatever Rsqrt4 gives for a zero length is cleared and cannot
    // leak a NaN. A NaN input also fails the comparison and ends as (0, 0, 1).
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 valid = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
    const __m128 inverse = SimdApprox::Rsqrt4(squared);
    x = _mm_and_ps(valid, _mm_mul_ps(x, inverse));
    y = _mm_and_ps(valid, _mm_mul_ps(y, inverse));
    z = _mm_or_ps(_mm_and_ps(valid, _mm_mul_ps(z, inverse)), _mm_andnot_ps(valid, _mm_set1_ps(1.0f)));
}

// u * a + (1 - u) * b, the blend the draws use.
inline __m128 Blend(__m128 u, float a, float b)
{
    // u = 0 gives b and u = 1 gives a, so Blend(0.25, -0.5, 0.5) is -0.125 + 0.375 = 0.25.
    return _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(a)), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), u), _mm_set1_ps(b)));
}

void StoreVector(float out[3][4], __m128 x, __m128 y, __m128 z)
{
    Store(out[0], x);
    Store(out[1], y);
    Store(out[2], z);
}

// The three box forms: a point in the unit box, on a face (shell) or on an edge, as drawn.
void DrawBoxPoint(RandomSimd4& random, int32_t type, const Vector3f& thickness, float out[3][4])
{
    // The first draw becomes z and the third x. The order and number of draws fix which random
    // numbers later particles get, so reordering these lines changes the result for a given seed.
    const __m128 u1 = random.NextFloat4();
    const __m128 u2 = random.NextFloat4();
    const __m128 u3 = random.NextFloat4();
    float c[3][4];
    Store(c[2], Blend(u1, -0.5f, 0.5f));
    Store(c[1], Blend(u2, -0.5f, 0.5f));
    Store(c[0], Blend(u3, -0.5f, 0.5f));
    if (type != kParticleShapeBox)
    {
        const int32_t lo[4] = {0, 0, 0, 0};
        const int32_t hi[4] = {3, 3, 3, 3};
        int32_t face[4];
        random.RangeInt(lo, hi, face);
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis)
            {
                // With face 1 the shell snaps y alone, while the edge snaps x and z and leaves y
                // where it was drawn. The sign of the drawn coordinate picks the side, so 0.2
                // moves to 0.5 and -0.2 to -0.5.
                const bool onAxis = axis == face[k];
                // The shell puts the chosen axis on its face; the edge puts the other two on theirs.
                if (onAxis == (type == kParticleShapeBoxShell))
                    c[axis][k] = std::signbit(c[axis][k]) ? -0.5f : 0.5f;
            }
        // Each axis is pulled toward the centre by a random share of its thickness: 0.5 with q =
        // 0.5 and thickness 0.4 becomes 0.5 * (1 - 0.2) = 0.4. Thickness 0 keeps the point on the
        // surface, but the three draws are still used up.
        float q[3][4];
        Store(q[0], random.NextFloat4());
        Store(q[1], random.NextFloat4());
        Store(q[2], random.NextFloat4());
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis)
                c[axis][k] *= 1.0f - q[axis][k] * thickness[axis];
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 4; ++k)
            out[axis][k] = c[axis][k];
}

// The 3x3 part of m times (x, y, z) per lane, in the order of Matrix4x4f::MultiplyVector3 (the
// same sums, so four lanes give what four single products give); plus the translation when asked.
[[gnu::always_inline]] inline void MultiplyVector4(const Matrix4x4f& m, __m128& x, __m128& y, __m128& z, bool translate = false)
{
    // The matrix is stored by columns: elements 0, 4 and 8 make the x row, and 12 to 14 hold the
    // translation.
    const float* e = m.m_Data;
    // The sums go to temporaries because each output needs all three inputs; writing x at once
    // would spoil ry and rz.
    __m128 rx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[0]), x), _mm_mul_ps(_mm_set1_ps(e[4]), y)), _mm_mul_ps(_mm_set1_ps(e[8]), z));
    __m128 ry = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[1]), x), _mm_mul_ps(_mm_set1_ps(e[5]), y)), _mm_mul_ps(_mm_set1_ps(e[9]), z));
    __m128 rz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[2]), x), _mm_mul_ps(_mm_set1_ps(e[6]), y)), _mm_mul_ps(_mm_set1_ps(e[10]), z));
    if (translate)
    {
        rx = _mm_add_ps(rx, _mm_set1_ps(e[12]));
        ry = _mm_add_ps(ry, _mm_set1_ps(e[13]));
        rz = _mm_add_ps(rz, _mm_set1_ps(e[14]));
    }
    x = rx;
    y = ry;
    z = rz;
}

// Four values at dst[at .. at + lanes), stored, or added to what is there.
inline void StoreLanes(float* dst, size_t at, size_t lanes, __m128 value, bool add)
{
    // A full group is written in one go, unaligned because a group may begin at any particle
    // index.
    if (lanes == 4)
    {
        _mm_storeu_ps(dst + at, add ? _mm_add_ps(_mm_loadu_ps(dst + at), value) : value);
        return;
    }
    // A short last group goes through a buffer so that the elements past its lanes are neither
    // read nor overwritten.
    alignas(16) float v[4];
    _mm_store_ps(v, value);
    for (size_t k = 0; k < lanes; ++k)
        dst[at + k] = add ? dst[at + k] + v[k] : v[k];
}
} // namespace

// Takes no lane count and always changes four elements, so the caller must make sure that index +
// 3 lies inside the array.
void AddFloat4ToArray(dynamic_array<float, 16>& array, size_t index, const float values[4])
{
    float* data = array.data() + index;
    for (int k = 0; k < 4; ++k)
        data[k] += values[k];
}

// Keeps each phase's value from before the step, so both ends of the step can be read afterwards.
// From phase 0.5 a speed of 2 over 0.1 seconds gives previous 0.5 and current 0.7. Call it once
// per step: a second call would overwrite the step's start. The phases are not wrapped here.
void ShapeModule::AdvanceModePhases(float normalizedTime, float timeStep)
{
    previousRadiusPhase = radiusPhase;
    radiusPhase += radius.speed.Evaluate(normalizedTime, 1.0f) * timeStep;
    previousArcPhase = arcPhase;
    arcPhase += arc.speed.Evaluate(normalizedTime, 1.0f) * timeStep;
}

// Builds the matrix that takes a point of the unplaced shape to its place in the emitter: scale
// first, then rotation, then m_Position. The stored angles are degrees and are converted before
// the quaternion is made. shapeScale multiplies m_Scale per axis and leaves m_Position alone.
Matrix4x4f ShapeModule::GetShapeMatrix(const Vector3f& shapeScale) const
{
    Matrix4x4f matrix;
    const Quaternionf rotation = EulerToQuaternion(m_Rotation * kDegreesToRadians, kOrderZXY);
    matrix.SetTRS(m_Position, rotation, Scale(m_Scale, shapeScale));
    return matrix;
}

// Places the particles in [first, end) by shape type. Spheres, hemispheres and boxes are drawn
// here in groups of four; the other types go to their own emitters with the same shape matrix. The
// particles must already exist, since their positions are added to rather than set.
void ShapeModule::Emit(ParticleSystemParticles& particles, const Vector3f& shapeScale, const Matrix4x4f& emitterMatrix, size_t first, size_t end,
    bool writeRotationAxis, uint32_t emittedCount, float spacing, float indexOffset)
{
    // The range is cut to the particles that exist, and an empty one returns before any random
    // number is drawn.
    end = end < particles.GetParticleCount() ? end : particles.GetParticleCount();
    if (first >= end)
        return;
    const Matrix4x4f shape = GetShapeMatrix(shapeScale);
    switch (type)
    {
        case kParticleShapeSphere:
        case kParticleShapeHemisphere:
        case kParticleShapeBox:
        case kParticleShapeBoxShell:
        case kParticleShapeBoxEdge:
            break;
        case kParticleShapeSingleSidedEdge:
            // Radius modes 0, 1 and 2 are handled by the arc emitter; any other mode spaces the
            // particles evenly along the edge.
            if (radius.mode != 0 && radius.mode != 1 && radius.mode != 2)
                EmitEdgeSpread(particles, emitterMatrix, shape, first, end, writeRotationAxis, emittedCount);
            else
                EmitArcShape(particles, emitterMatrix, shape, first, end, writeRotationAxis, emittedCount, spacing, indexOffset);
            return;
        case kParticleShapeCone:
        case kParticleShapeConeVolume:
        case kParticleShapeCircle:
        case kParticleShapeDonut:
            EmitArcShape(particles, emitterMatrix, shape, first, end, writeRotationAxis, emittedCount, spacing, indexOffset);
            return;
        case kParticleShapeMesh:
        case kParticleShapeMeshRenderer:
        case kParticleShapeSkinnedMeshRenderer:
            EmitMeshShape(particles, emitterMatrix, shape, first, end, writeRotationAxis);
            return;
        default:
            // The stored surface-only types place nothing.
            return;
    }
    // The inner radius of the shell as a share of the outer one: thickness 0.25 gives 0.75 and
    // thickness 0 gives 1, the bare surface. Full thickness would give 0 and is raised to 0.01.
    const float inner = 1.0f - radiusThickness > 0.01f ? 1.0f - radiusThickness : 0.01f;
    for (size_t group = first; group < end; group += 4)
    {
        // Ten particles make groups of 4, 4 and 2. The last group still draws four lanes of random
        // numbers; only the writes are limited to the lanes in use.
        const size_t lanes = end - group < 4 ? end - group : 4;
        float positions[3][4];
        float directions[3][4];
        if (type == kParticleShapeSphere || type == kParticleShapeHemisphere)
        {
            __m128 x, y, z;
            random.PointInSphereShell(_mm_set1_ps(inner), _mm_set1_ps(1.0f), x, y, z);
            const __m128 r = _mm_set1_ps(radius.value);
            x = _mm_mul_ps(x, r);
            y = _mm_mul_ps(y, r);
            z = _mm_mul_ps(z, r);
            // Clearing the sign bit of z mirrors the lower half of the sphere onto the upper one,
            // so no draw is rejected and the number of draws stays the same as for a sphere.
            if (type == kParticleShapeHemisphere)
                z = _mm_andnot_ps(_mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u))), z);
            // The point doubles as its own outward direction, and the finishing step normalises
            // it. With radius 0 the direction is zero and falls back to (0, 0, 1).
            StoreVector(positions, x, y, z);
            StoreVector(directions, x, y, z);
        }
        else
        {
            DrawBoxPoint(random, type, boxThickness, positions);
            // Every box form emits along the shape's z axis, wherever on the box the point lies;
            // GetEmissionBounds relies on the same direction.
            StoreVector(directions, _mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(1.0f));
        }
        ApplyShapeToNewParticles(emitterMatrix, shape, particles, group, lanes, positions, directions, writeRotationAxis);
    }
}

// Spaces the particles evenly along x from -r to r, all emitting along y. It draws nothing itself;
// randomness can enter only in the finishing step. Particles are counted from first, so the range
// must hold the whole emission for the last one to reach r.
void ShapeModule::EmitEdgeSpread(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first,
    size_t end, bool writeRotationAxis, uint32_t emittedCount)
{
    // Five particles have four gaps between them, hence the minus one. A single particle uses 1 to
    // avoid dividing by zero and lands at -r.
    const uint32_t steps = emittedCount == 1 ? 1u : emittedCount - 1u;
    const float r = radius.value;
    const float stepLength = r * radius.spread;
    for (size_t group = first; group < end; group += 4)
    {
        const size_t lanes = end - group < 4 ? end - group : 4;
        float positions[3][4] = {};
        float directions[3][4] = {};
        for (int k = 0; k < 4; ++k)
        {
            const float f = float(group + size_t(k) - first) / float(steps);
            // With a positive spread the place is rounded down to a multiple of the step. For r =
            // 2 and five particles, spread 0 gives -2, -1, 0, 1, 2; spread 0.5 gives a step length
            // of 1 and -2, -2, 0, 0, 2.
            positions[0][k] = stepLength > 0.0f ? std::floor(f * r / stepLength) * stepLength * 2.0f - r : f * r * 2.0f - r;
            directions[1][k] = 1.0f;
        }
        ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
    }
}

// Takes one group in shape space, bends its directions, shifts its positions, moves both into
// simulation space and writes them out. All four lanes are computed, and lanes limits only what is
// stored. Velocity is overwritten with the direction, while position and rotation are added to, so
// those must hold their starting values beforehand.
void ShapeModule::ApplyShapeToNewParticles(const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, ParticleSystemParticles& particles,
    size_t index, size_t lanes, float positions[3][4], float directions[3][4], bool writeRotationAxis, bool blendRandomDirection)
{
    __m128 dx = Load(directions[0]), dy = Load(directions[1]), dz = Load(directions[2]);
    __m128 px = Load(positions[0]), py = Load(positions[1]), pz = Load(positions[2]);
    // The cone hands over its direction normalised, its random direction already applied.
    if (blendRandomDirection)
        Normalize4(dx, dy, dz);
    // Random numbers are drawn only when the amount is above zero, so turning the option on shifts
    // the sequence for everything drawn later.
    if (blendRandomDirection && randomDirectionAmount > 0.0f)
    {
        __m128 rx, ry, rz;
        random.UnitVector(rx, ry, rz);
        const __m128 a = _mm_set1_ps(randomDirectionAmount);
        // Moves the direction toward the random one by the amount: 0 keeps it and 1 replaces it.
        // The blend is shorter than a unit vector in general; its length is restored only after
        // the shape matrix below.
        dx = _mm_add_ps(dx, _mm_mul_ps(_mm_sub_ps(rx, dx), a));
        dy = _mm_add_ps(dy, _mm_mul_ps(_mm_sub_ps(ry, dy), a));
        dz = _mm_add_ps(dz, _mm_mul_ps(_mm_sub_ps(rz, dz), a));
    }
    if (sphericalDirectionAmount > 0.0f)
    {
        // The outward direction is taken from the position before the random offset below is
        // added, so that offset does not turn it. A point at the origin counts as (0, 0, 1).
        __m128 nx = px, ny = py, nz = pz;
        Normalize4(nx, ny, nz);
        const __m128 a = _mm_set1_ps(sphericalDirectionAmount);
        dx = _mm_add_ps(dx, _mm_mul_ps(_mm_sub_ps(nx, dx), a));
        dy = _mm_add_ps(dy, _mm_mul_ps(_mm_sub_ps(ny, dy), a));
        dz = _mm_add_ps(dz, _mm_mul_ps(_mm_sub_ps(nz, dz), a));
    }
    if (randomPositionAmount > 0.0f)
    {
        // The offset is a unit vector times the amount, so its length is the amount itself rather
        // than anything up to it. It is added before the shape matrix, whose scale therefore
        // stretches it too.
        __m128 rx, ry, rz;
        random.UnitVector(rx, ry, rz);
        const __m128 a = _mm_set1_ps(randomPositionAmount);
        px = _mm_add_ps(px, _mm_mul_ps(rx, a));
        py = _mm_add_ps(py, _mm_mul_ps(ry, a));
        pz = _mm_add_ps(pz, _mm_mul_ps(rz, a));
    }

    // Directions and positions into simulation space: the shape's turn, normalised, then the
    // emitter's; the positions through the whole shape matrix, then the emitter's turn.
    __m128 wx = dx, wy = dy, wz = dz;
    // Works on copies, because the rotation and axis steps below still need dx, dy and dz in shape
    // space.
    MultiplyVector4(shapeMatrix, wx, wy, wz);
    // The shape matrix carries a scale, which must not change the length of the direction. There
    // is no second normalising after the emitter matrix, so a scale in that one stays in the
    // velocity.
    Normalize4(wx, wy, wz);
    MultiplyVector4(emitterMatrix, wx, wy, wz);
    // Only the shape's translation is applied. The emitter's is left out, because the result is an
    // offset added to the position each particle already has.
    MultiplyVector4(shapeMatrix, px, py, pz, true);
    MultiplyVector4(emitterMatrix, px, py, pz);
    StoreLanes(particles.velocity[0].data(), index, lanes, wx, false);
    StoreLanes(particles.velocity[1].data(), index, lanes, wy, false);
    StoreLanes(particles.velocity[2].data(), index, lanes, wz, false);
    StoreLanes(particles.position[0].data(), index, lanes, px, true);
    StoreLanes(particles.position[1].data(), index, lanes, py, true);
    StoreLanes(particles.position[2].data(), index, lanes, pz, true);
    float moved[2][4];
    Store(moved[0], px);
    Store(moved[1], py);

    if (particles.uses3DRotation && alignToDirection)
    {
        // Pitch and yaw that turn the particle's z axis toward its direction, in shape space.
        const __m128 r2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
        // Marks the lanes whose direction has an x or z part. For the others r2 is close to zero
        // and the root built from it is not usable, so they take the second set of arguments.
        const __m128 horizontal = _mm_cmpgt_ps(r2, _mm_set1_ps(1e-30f));
        // Negations flip the sign bit (0 - x would turn -0 into +0).
        const __m128 signBit = _mm_set1_ps(-0.0f);
        const __m128 negY = _mm_xor_ps(dy, signBit);
        const __m128 root = _mm_mul_ps(r2, SimdApprox::Rsqrt4(r2));
        // A direction of (1, 0, 0) gives pitch atan2(-0, 1) = 0 and yaw atan2(1, -0), a quarter
        // turn. Straight up, (0, 1, 0), takes the other branch and passes (-1, -0) for both
        // angles.
        const __m128 pitchX = _mm_or_ps(_mm_and_ps(horizontal, root), _mm_andnot_ps(horizontal, _mm_mul_ps(_mm_xor_ps(dx, signBit), dy)));
        const __m128 yawY = _mm_or_ps(_mm_and_ps(horizontal, dx), _mm_andnot_ps(horizontal, negY));
        const __m128 yawX = _mm_or_ps(_mm_and_ps(horizontal, _mm_xor_ps(dz, signBit)), _mm_andnot_ps(horizontal, signBit));
        float pitch[4], yaw[4];
        Store(pitch, SimdApprox::Atan2_4(negY, pitchX));
        Store(yaw, SimdApprox::Atan2_4(yawY, yawX));
        // The angles are added to the rotation the particle already has, and only for the lanes in
        // use.
        for (size_t k = 0; k < lanes; ++k)
        {
            particles.rotation[0][index + k] += pitch[k];
            particles.rotation[1][index + k] += yaw[k];
        }
    }

    if (particles.usesAxisOfRotation && writeRotationAxis)
    {
        // (-d.y, d.x, 0), or (-p'.y, p'.x, 0) with p' the offset just added when that is too
        // short, normalised by the same reciprocal square root as the directions.
        const __m128 limit = _mm_set1_ps(0.01f);
        const __m128 signBit = _mm_set1_ps(-0.0f);
        __m128 ax = _mm_xor_ps(dy, signBit), ay = dx;
        const __m128 shortAxis = _mm_cmple_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), limit);
        // A direction of (0, 0, 1) gives a zero axis, so the offset is used: an offset of (2, 0)
        // leads to (0, 1, 0).
        ax = _mm_or_ps(_mm_and_ps(shortAxis, _mm_xor_ps(Load(moved[1]), signBit)), _mm_andnot_ps(shortAxis, ax));
        ay = _mm_or_ps(_mm_and_ps(shortAxis, Load(moved[0])), _mm_andnot_ps(shortAxis, ay));
        const __m128 squared = _mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay));
        const __m128 usable = _mm_cmpgt_ps(squared, limit);
        const __m128 inverse = SimdApprox::Rsqrt4(squared);
        float axis[3][4];
        Store(axis[0], _mm_and_ps(usable, _mm_mul_ps(ax, inverse)));
        // When the offset is too short as well, x is cleared and y set to 1, so the stored axis is
        // never zero.
        Store(axis[1], _mm_or_ps(_mm_and_ps(usable, _mm_mul_ps(ay, inverse)), _mm_andnot_ps(usable, _mm_set1_ps(1.0f))));
        Store(axis[2], _mm_setzero_ps());
        for (size_t k = 0; k < lanes; ++k)
            for (int c = 0; c < 3; ++c)
                particles.axisOfRotation[c][index + k] = axis[c][k];
    }
}

// Builds a box from where particles start and how far they can travel. The shape's own box is
// placed first, then a box of possible directions is turned and stretched by the distances, and
// the results are joined. box is read as well as written, and dMin and dMax may come back changed.
void ShapeModule::GetEmissionBounds(BoundsMinMax& box, const Vector3f& shapeScale, float& dMin, float& dMax) const
{
    const float r = radius.value;
    const float a = angle / 360.0f * 2.0f * 3.14159265f;
    Vector3f lo, hi;
    switch (type)
    {
        case kParticleShapeSphere: lo = Vector3f(-r, -r, -r), hi = Vector3f(r, r, r); break;
        case kParticleShapeHemisphere: lo = Vector3f(-r, -r, 0.0f), hi = Vector3f(r, r, r); break;
        case kParticleShapeCone: lo = Vector3f(-r, -r, -0.0f), hi = Vector3f(r, r, 0.0f); break;
        // The box forms are unit sized here; their real size comes from m_Scale in the placement
        // below.
        case kParticleShapeBox:
        case kParticleShapeBoxShell:
        case kParticleShapeBoxEdge: lo = Vector3f(-0.5f, -0.5f, -0.5f), hi = Vector3f(0.5f, 0.5f, 0.5f); break;
        case kParticleShapeConeVolume:
        {
            // The volume widens along its length: with angle 30, length 2 and r = 1, q is 0.5 * 2
            // + 1 = 2 and the top lies at about 1.73.
            const float q = std::sin(a) * length + r;
            lo = Vector3f(-q, -q, -0.0f);
            hi = Vector3f(q, q, std::cos(a) * length);
            break;
        }
        // The flat shapes get a margin of 0.1 across their thin axes, so their box has some
        // volume.
        case kParticleShapeCircle: lo = Vector3f(-r, -r, -0.1f), hi = Vector3f(r, r, 0.1f); break;
        case kParticleShapeSingleSidedEdge: lo = Vector3f(-r, -0.1f, -0.1f), hi = Vector3f(r, 0.1f, 0.1f); break;
        case kParticleShapeDonut:
        {
            const float outer = r + donutRadius;
            lo = Vector3f(-outer, -outer, -donutRadius);
            hi = Vector3f(outer, outer, donutRadius);
            break;
        }
        case kParticleShapeMesh:
        case kParticleShapeMeshRenderer:
        case kParticleShapeSkinnedMeshRenderer:
            // The cached mesh's bounds (zero without one).
            lo = cachedBounds.GetMin();
            hi = cachedBounds.GetMax();
            break;
        default:
            // An unlisted type keeps the box passed in, so the caller must fill it before the
            // call.
            lo = box.m_Min;
            hi = box.m_Max;
            break;
    }
    const Quaternionf rotation = EulerToQuaternion(m_Rotation * kDegreesToRadians, kOrderZXY);
    Matrix4x4f placement;
    placement.SetTRS(m_Position, rotation, m_Scale);
    BoundsMinMax positions;
    TransformBoundsMinMax(BoundsMinMax(lo, hi), placement, positions);
    positions.m_Min = Scale(positions.m_Min, shapeScale);
    positions.m_Max = Scale(positions.m_Max, shapeScale);

    const float inf = std::numeric_limits<float>::infinity();
    // Minimum above maximum marks a box with nothing in it. A type that no branch below names
    // keeps it, and the test on x then skips all travel.
    const BoundsMinMax empty(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    const float s = std::sin(a);
    // Sideways reach is the sine of the cone's angle, so 30 degrees gives -0.5 to 0.5 in x and y;
    // z spans 0 to 1.
    const BoundsMinMax cone(Vector3f(-s, -s, 0.0f), Vector3f(s, s, 1.0f));
    const BoundsMinMax all(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    BoundsMinMax directions = empty;
    if (randomDirectionAmount > 0.0f)
    {
        if (type == kParticleShapeCone)
            directions = cone;
        else if (type != 7)
        {
            directions = all;
            // With every direction possible, the sign of a distance no longer matters. Both are
            // references, so the caller sees the positive values too.
            dMin = std::fabs(dMin);
            dMax = std::fabs(dMax);
        }
    }
    else
    {
        switch (type)
        {
            case kParticleShapeSphere:
            case kParticleShapeMesh:
            case kParticleShapeCircle:
            case kParticleShapeMeshRenderer:
            case kParticleShapeSkinnedMeshRenderer:
            case kParticleShapeDonut: directions = all; break;
            case kParticleShapeHemisphere: directions = BoundsMinMax(Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)); break;
            case kParticleShapeCone:
            case kParticleShapeConeVolume: directions = cone; break;
            case kParticleShapeBox:
            case kParticleShapeBoxShell:
            case kParticleShapeBoxEdge: directions = BoundsMinMax(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)); break;
            case kParticleShapeSingleSidedEdge: directions = BoundsMinMax(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)); break;
            default: break;
        }
    }
    // No possible direction (the older shape forms): the positions alone.
    if (!(directions.m_Min.x <= directions.m_Max.x))
    {
        box = positions;
        return;
    }
    BoundsMinMax turned;
    Matrix4x4f rotationOnly;
    // Directions are turned only; the position or scale of the placement would shift or stretch
    // them.
    rotationOnly.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), rotation, Vector3f(1.0f, 1.0f, 1.0f));
    TransformBoundsMinMax(directions, rotationOnly, turned);
    BoundsMinMax result = positions;
    // For a unit box with directions z 0 to 1 and dMax 5, z ends at 0.5 + 5 = 5.5 and still starts
    // at -0.5. The union keeps the starting box even when every direction leads away from it.
    BoundsMinMax travelled(positions.m_Min + turned.m_Min * dMax, positions.m_Max + turned.m_Max * dMax);
    result.Union(travelled);
    Vector3f nearLo, nearHi;
    for (int c = 0; c < 3; ++c)
    {
        const float x = turned.m_Min[c] * dMin, y = turned.m_Max[c] * dMin;
        // A negative dMin swaps the ends: -1 and 2 times -3 give 3 and -6, stored as -6 to 3.
        nearLo[c] = x < y ? x : y;
        nearHi[c] = x < y ? y : x;
    }
    result.Union(BoundsMinMax(nearLo, nearHi));
    box = result;
}

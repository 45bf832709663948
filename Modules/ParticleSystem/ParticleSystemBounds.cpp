// The box of a particle system: measured from the particles (with the stretched tails and trail
// heads) or, in the closed-form mode, predicted from the settings; grown by the particles' visual
// size; and its world-space form for the renderer.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
// Rounds up to a multiple of four by adding 3 and clearing the two low bits: 5 gives 8, 8 stays 8
// and 0 stays 0.
inline size_t RoundUp4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Widens the box to hold the point. Starting from lo = +infinity and hi = -infinity, the first
// point sets both corners. A NaN component fails both comparisons and leaves the box as it was.
inline void Include(Vector3f& lo, Vector3f& hi, const Vector3f& point)
{
    for (int c = 0; c < 3; ++c)
    {
        lo[c] = point[c] < lo[c] ? point[c] : lo[c];
        hi[c] = point[c] > hi[c] ? point[c] : hi[c];
    }
}

inline void Grow(Vector3f& lo, Vector3f& hi, float amount)
{
    for (int c = 0; c < 3; ++c)
    {
        lo[c] -= amount;
        hi[c] += amount;
    }
}

// The largest component by magnitude, so a negative scale or pivot counts by its size.
inline float LargestOf(const Vector3f& v)
{
    const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
}

// The largest start size the curves can give, taking the y of each value range as its upper end.
// The y and z curves count only when size is set per axis.
float MaxSize(const InitialModule& initial)
{
    float size = initial.startSize.GetValueRange().y;
    if (initial.size3D)
    {
        const float y = initial.startSizeY.GetValueRange().y;
        const float z = initial.startSizeZ.GetValueRange().y;
        size = y > size ? y : size;
        size = z > size ? z : size;
    }
    return size;
}

// The largest factor a size module's curves give.
template<class Module>
float MaxSizeFactor(const Module& module, bool threeAxes)
{
    float factor = module.curve.GetValueRange().y;
    // Separate axes matter only if the particles carry three sizes as well; otherwise the first
    // curve alone decides the factor.
    if (threeAxes && module.separateAxes)
    {
        const float y = module.y.GetValueRange().y;
        const float z = module.z.GetValueRange().y;
        factor = y > factor ? y : factor;
        factor = z > factor ? z : factor;
    }
    return factor;
}
} // namespace

// Copies what the bounds need from the renderer into the system, so that the static UpdateBounds
// reads this copy and not the renderer. Without a renderer the copy holds neutral values:
// billboard mode and zeros.
void ParticleSystem::CaptureRendererSettings()
{
    const ParticleSystemRenderer* renderer = GetRenderer();
    m_RendererSettings.present = renderer != nullptr;
    m_RendererSettings.renderMode = renderer != nullptr ? renderer->m_Settings.m_RenderMode : uint16_t(kParticleRenderModeBillboard);
    m_RendererSettings.velocityScale = renderer != nullptr ? renderer->m_Settings.m_VelocityScale : 0.0f;
    m_RendererSettings.lengthScale = renderer != nullptr ? renderer->m_Settings.m_LengthScale : 0.0f;
    m_RendererSettings.pivot = renderer != nullptr ? renderer->m_Settings.m_Pivot : Vector3f(0.0f, 0.0f, 0.0f);
    m_RendererSettings.meshSizeFactor = renderer != nullptr ? renderer->m_Settings.largestMeshExtent : 0.0f;
}

// The renderer settings and the gravity must be refreshed first, because the static overload reads
// both from stored state and does not fetch them itself.
void ParticleSystem::UpdateBounds()
{
    CaptureRendererSettings();
    m_State->preparedGravity = ComputeParticleGravity(*this);
    UpdateBounds(*this, *m_Particles, *m_State);
}

void ParticleSystem::UpdateBounds(ParticleSystem& system, ParticleSystemParticles& particles, ParticleSystemRuntimeState& state)
{
    const ParticleSystemModules& modules = *system.m_Modules;
    const ParticleSystemMainState& main = *system.m_MainState;
    const RendererSettings& renderer = system.m_RendererSettings;
    const bool world = LoadMainSetting(main.moveWithTransform) == kParticleSimulationSpaceWorld;
    Vector3f lo(INFINITY, INFINITY, INFINITY);
    Vector3f hi(-INFINITY, -INFINITY, -INFINITY);

    const size_t count = particles.GetParticleCount();
    // The rounded count is capped at the capacity so that the padding stays inside the arrays.
    // With 5 particles and room for 8, slots 5 to 7 receive copies of particle 4.
    const size_t groups = RoundUp4(count) < particles.GetCapacity() ? RoundUp4(count) : particles.GetCapacity();
    // The last group's spare slots take the last particle, so kernels may read whole groups.
    if (count != 0)
        for (size_t p = count; p < groups; ++p)
            particles.CopyParticle(p, count - 1);

    const bool procedural = system.IsProcedural();
    if (!procedural)
    {
        if (count != 0)
        {
            // Running over the padded slots does no harm to the box, since they repeat the last
            // particle's position.
            for (size_t p = 0; p < groups; ++p)
                Include(lo, hi, Vector3f(particles.position[0][p], particles.position[1][p], particles.position[2][p]));
            if (renderer.present && renderer.renderMode == kParticleRenderModeStretched)
            {
                for (size_t p = 0; p < count; ++p)
                {
                    const Vector3f v(particles.velocity[0][p] + particles.animatedVelocity[0][p], particles.velocity[1][p] + particles.animatedVelocity[1][p],
                        particles.velocity[2][p] + particles.animatedVelocity[2][p]);
                    const float speedSquared = SqrMagnitude(v);
                    const float size = particles.usesSize ? particles.size[0][p] : particles.startSize[0][p];
                    // A particle that is practically at rest has no direction to stretch along.
                    // Its length term is dropped here, which also avoids dividing by zero.
                    const float inverseSpeed = speedSquared > 1e-30f ? 1.0f / std::sqrt(speedSquared) : 0.0f;
                    const Vector3f position(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
                    // The tail lies behind the particle by lengthScale * size plus velocityScale *
                    // speed. For v = (2, 0, 0), size 0.5, length scale 2 and velocity scale 0.1
                    // the factor is 2 * 0.5 * 0.5 + 0.1 = 0.6, so the tail is 1.2 units back along
                    // x.
                    Include(lo, hi, position - v * (renderer.lengthScale * size * inverseSpeed + renderer.velocityScale));
                }
            }
            if (modules.trail.GetEnabled() && modules.trail.mode == 0 && particles.usesTrailHistory)
            {
                // The trail arrays may have been laid out for fewer particles than are alive now,
                // so only those with a place in them are read.
                const size_t trails = count < particles.trailLaidOutParticles ? count : particles.trailLaidOutParticles;
                for (size_t p = 0; p < trails; ++p)
                {
                    if (particles.trailCounts[p] == 0)
                        continue;
                    // Each particle owns a fixed run of entries. With 10 entries per particle,
                    // particle 2 with head 3 reads entry 23.
                    const ParticleSystemParticles::TrailEntry& head = particles.trailEntries[p * particles.trailEntriesPerParticle + particles.trailHeads[p]];
                    Include(lo, hi, Vector3f(head.values[0], head.values[1], head.values[2]));
                }
            }
        }
        else
        {
            // With no particles the corners would stay infinite and GetWorldBounds would get NaN
            // for the center. A tiny box at the emitter is used instead, at the origin when the
            // simulation is not in world space.
            const Vector3f point = world ? state.localToWorld.GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            lo = point - Vector3f(0.00001f, 0.00001f, 0.00001f);
            hi = point + Vector3f(0.00001f, 0.00001f, 0.00001f);
        }
    }
    else
    {
        const float lifetime = modules.initial.GetMaxStartLifetime();
        const Vector4f speeds = modules.initial.startSpeed.GetValueRange();
        // The prediction starts from a box at the emitter's origin, then each influence widens it.
        // No particle position is read in this branch.
        lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
        if (modules.shape.GetEnabled())
        {
            // The shape's start positions widened by the travel along its possible directions.
            BoundsMinMax box(lo, hi);
            float nearest = lifetime * speeds.x;
            float farthest = lifetime * speeds.y;
            modules.shape.GetEmissionBounds(box, state.shapeScale, nearest, farthest);
            lo = box.m_Min;
            hi = box.m_Max;
        }
        else
        {
            // Emission along the local z axis.
            Include(lo, hi, Vector3f(0.0f, 0.0f, lifetime * speeds.x));
            Include(lo, hi, Vector3f(0.0f, 0.0f, lifetime * speeds.y));
        }
        // The farthest fall is g * t * t / 2 times the modifier. With gravity (0, -9.81, 0),
        // lifetime 2 and modifier 1 that is -19.62 on y.
        const Vector3f fall = state.preparedGravity * (lifetime * lifetime * 0.5f * modules.initial.gravityModifier.scalar);
        for (int c = 0; c < 3; ++c)
        {
            // Only the side the fall points to is moved, because a new particle has not fallen yet
            // and the start positions must remain inside.
            lo[c] += fall[c] < 0.0f ? fall[c] : 0.0f;
            hi[c] += fall[c] > 0.0f ? fall[c] : 0.0f;
        }
        // The velocity and force modules add their displacement ranges over the lifetime.
        if (modules.velocity.GetEnabled())
        {
            BoundsMinMax displacement;
            modules.velocity.GetDisplacementBounds(displacement, state.worldToLocal, lifetime);
            lo += displacement.m_Min;
            hi += displacement.m_Max;
        }
        if (modules.force.GetEnabled())
        {
            BoundsMinMax displacement;
            modules.force.GetDisplacementBounds(displacement, state.worldToLocal, lifetime);
            lo += displacement.m_Min;
            hi += displacement.m_Max;
        }
        if (renderer.present && renderer.renderMode == kParticleRenderModeStretched)
        {
            const float size = modules.initial.size3D ? modules.initial.startSizeY.GetValueRange().y : modules.initial.startSize.GetValueRange().y;
            const float speed = speeds.y;
            // The stretch is added on every side, as no single direction is known here. Speed 4,
            // velocity scale 0.1, length scale 2 and size 0.5 give 0.4 + 1 = 1.4. At next to no
            // speed the length part is left out.
            Grow(lo, hi, speed > 0.000001f ? speed * renderer.velocityScale + std::fabs(renderer.lengthScale) * size : speed * renderer.velocityScale);
        }
    }

    // The empty box is not grown by a particle size, as there is no particle to show.
    if (procedural || count != 0)
    {
        // So far the box holds only points; extent is the margin for what is drawn around them. A
        // largest size of 2 gives 1.42, and a size module with a top factor of 1.5 raises that to
        // 2.13.
        float extent = MaxSize(modules.initial) * 0.71f;
        const bool threeAxes = particles.uses3DSize;
        if (modules.size.GetEnabled())
            extent *= MaxSizeFactor(modules.size, threeAxes);
        if (modules.sizeBySpeed.GetEnabled())
            extent *= MaxSizeFactor(modules.sizeBySpeed, threeAxes);
        // Sizes set by scripts are not bound by the curves, so their recorded maximum serves as a
        // lower limit. It comes after the size modules' factors and before the light, mesh and
        // scale factors.
        extent = extent > state.maxScriptSize ? extent : state.maxScriptSize;
        if (modules.lights.GetEnabled())
        {
            // The range of the module's light (1 without one) times its range multiplier.
            const float range = modules.lights.rangeCurve.GetValueRange().y;
            // A light range below 1 does not shrink the margin, since the particle itself is still
            // drawn at full size.
            extent *= range > 1.0f ? range : 1.0f;
        }
        if (renderer.present && renderer.renderMode == kParticleRenderModeMesh && renderer.meshSizeFactor != 0.0f)
            extent *= renderer.meshSizeFactor;
        // In world space the box is not transformed later, so the emitter's scale must enter here.
        // In the other spaces GetWorldBounds applies it through the matrix.
        if (world)
            extent *= LargestOf(state.emitterScale);
        Grow(lo, hi, extent);
        if (renderer.present)
            Grow(lo, hi, LargestOf(renderer.pivot));
    }
    state.boundsMin = lo;
    state.boundsMax = hi;
}

// Turns the stored corners into center and half size: -1 and 3 on an axis give center 1 and extent
// 2. World-space boxes are returned as they are, the others go through localToWorld. It reads what
// the last UpdateBounds stored and measures nothing itself.
AABB ParticleSystem::GetWorldBounds() const
{
    const Vector3f center = (m_State->boundsMin + m_State->boundsMax) * 0.5f;
    const Vector3f extent = (m_State->boundsMax - m_State->boundsMin) * 0.5f;
    const AABB box(center, extent);
    if (m_MainState->moveWithTransform == kParticleSimulationSpaceWorld)
        return box;
    AABB world;
    TransformAABB(box, m_State->localToWorld, world);
    return world;
}

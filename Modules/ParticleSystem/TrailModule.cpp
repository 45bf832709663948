// The TrailModule's defaults, stored form with its ranges, animated properties and the per-particle
// point recording into the container's trail rings.
#include "Modules/ParticleSystem/TrailModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>

namespace
{
// Records the path of each particle as points in a ring held by the particle container, and keeps
// the module's settings in range whether they come from stored data or animation. Update first
// drops expired points at the old end of a ring, then appends the current position at the new end,
// stamped with the module's clock. A change of mode or space while transferring just sets a flag,
// and the next Update empties the rings before it records. The binding at the end gives access to
// the settings by index, with the same clamps.
float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// The curve gives a fraction of the particle's lifetime, hence 0 to 1; Update turns it into
// seconds.
void ClampLifetime(MinMaxCurve& curve)
{
    curve.scalar = Clamp01(curve.scalar);
    curve.minScalar = Clamp01(curve.minScalar);
    curve.RefreshPolynomialForms();
}

// Widths have a lower bound alone: values above 1 are kept, unlike those of the lifetime.
void ClampWidth(MinMaxCurve& curve)
{
    if (curve.scalar < 0.0f)
        curve.scalar = 0.0f;
    curve.RefreshPolynomialForms();
    if (curve.minScalar < 0.0f)
        curve.minScalar = 0.0f;
}
} // namespace

TrailModule::TrailModule(MemLabel label)
    : lifetime(label)
    , colorOverLifetime(label)
    , widthOverTrail(label)
    , colorOverTrail(label)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = 0;
    mode = kParticleTrailPerParticle;
    ratio = 1.0f;
    // A point may last as long as the particle's whole start lifetime: 5 s for a particle that
    // starts with 5 s.
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    colorOverLifetime.Reset(kMinMaxGradientOneColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientOneColor);
    m_ResetRequested = false;
    m_TrailClock = 0.0f;
}

// Applies the ranges that Transfer applies to each field; a range changed in one place has to
// change in the other and in the property binding.
void TrailModule::CheckConsistency()
{
    mode = ClampInt(mode, kParticleTrailPerParticle, kParticleTrailRibbon);
    ratio = Clamp01(ratio);
    ClampLifetime(lifetime);
    // Comparing with >= sends NaN to 0 along with the negative values.
    minVertexDistance = minVertexDistance >= 0.0f ? minVertexDistance : 0.0f;
    textureMode = ClampInt(textureMode, 0, 3);
    ribbonCount = ribbonCount >= 1 ? ribbonCount : 1;
    ClampWidth(widthOverTrail);
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    // Taken before the fields are transferred, for the comparison at the end.
    const int32_t modeBefore = mode;
    const bool worldSpaceBefore = worldSpace;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    const int32_t stored = mode;
    mode = ClampInt(mode, kParticleTrailPerParticle, kParticleTrailRibbon);
    if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
        if (stored != mode)
            m_ResetRequested = true;
    // From here on each ranged value is clamped right after its own transfer, whatever the
    // direction, so a write clamps the live settings too.
    transfer.Transfer(ratio, "ratio");
    ratio = Clamp01(ratio);
    transfer.Transfer(lifetime, "lifetime");
    ClampLifetime(lifetime);
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    minVertexDistance = minVertexDistance >= 0.0f ? minVertexDistance : 0.0f;
    transfer.Transfer(textureMode, "textureMode");
    textureMode = ClampInt(textureMode, 0, 3);
    transfer.Transfer(ribbonCount, "ribbonCount");
    ribbonCount = ribbonCount >= 1 ? ribbonCount : 1;
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    // Ends the run of flags. The alignment is part of the stored layout, so a field moved across
    // it would no longer match existing data.
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    ClampWidth(widthOverTrail);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    // Points recorded in another space or for another mode are meaningless now.
    if (mode != modeBefore || worldSpace != worldSpaceBefore)
        m_ResetRequested = true;
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(TrailModule)

void TrailModule::EmptyTrails(ParticleSystemParticles& particles)
{
    const uint32_t ring = particles.trailEntriesPerParticle;
    const size_t slots = particles.trailHeads.size();
    for (size_t p = 0; p < slots; ++p)
    {
        // The head stands one slot before the start, so the next append lands on it: with a ring
        // of 8, (7 + 1) % 8 = 0. A ring of 0 is handled apart because 0 - 1 would wrap to a huge
        // index.
        particles.trailHeads[p] = ring != 0 ? ring - 1 : 0;
        particles.trailStarts[p] = 0;
        particles.trailCounts[p] = 0;
    }
}

uint32_t TrailModule::CountTrailVertices(const ParticleSystemParticles& particles)
{
    if (!particles.usesTrailHistory)
        return 0;
    // Particles beyond the laid out slots have no ring to read, so the smaller number bounds the
    // loop.
    const size_t count = particles.GetParticleCount() < particles.trailLaidOutParticles ? particles.GetParticleCount() : particles.trailLaidOutParticles;
    uint64_t vertices = 0;
    // A trail of n points takes 2 * (n + 1) + 2 vertices, so 3 points give 10; an empty trail adds
    // nothing. The sum is kept in 64 bits and capped at UINT32_MAX on return.
    for (size_t p = 0; p < count; ++p)
        if (particles.trailCounts[p] != 0)
            vertices += 2 * (uint64_t(particles.trailCounts[p]) + 1) + 2;
    return vertices < UINT32_MAX ? uint32_t(vertices) : UINT32_MAX;
}

namespace
{
// Doubles every particle's ring, the live points kept oldest first. False when the larger buffer
// cannot exist in this address space or cannot be had: the ring then stays as it is.
bool GrowTrailRings(ParticleSystemParticles& particles)
{
    const uint32_t entries = particles.trailEntriesPerParticle;
    // The larger of the two numbers, so no slot that already has a ring is lost in the new layout.
    const size_t slots = particles.GetCapacity() > particles.trailLaidOutParticles ? particles.GetCapacity() : particles.trailLaidOutParticles;
    // Widened before doubling, because the doubled count may not fit in 32 bits.
    const uint64_t grownEntries = uint64_t(entries) * 2;
    if (grownEntries > UINT32_MAX)
        return false;
    const uint64_t bytesPerSlot = grownEntries * sizeof(ParticleSystemParticles::TrailEntry);
    // Compared by division, since the product of slots and bytes could itself overflow.
    if (uint64_t(slots) > uint64_t(SIZE_MAX / 2) / bytesPerSlot)
        return false;
    particles.LayOutTrailHistory(slots, uint32_t(grownEntries));
    // The entry count after the call tells whether the larger layout was made.
    return particles.trailEntriesPerParticle == uint32_t(grownEntries);
}
} // namespace

void TrailModule::Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, float deltaTime)
{
    // The trail arrays are set up by the first update that needs them.
    if (!particles.usesTrailHistory)
        particles.EnableTrailHistory();
    // The emptying waits until here because Transfer has no particle container at hand. It comes
    // before the loop so that old points are not compared with new positions.
    if (m_ResetRequested)
    {
        EmptyTrails(particles);
        m_ResetRequested = false;
    }
    // Advances once per call and not per particle. Point ages are differences to this clock, so
    // points recorded in one call share one time.
    m_TrailClock += deltaTime;
    const float minDistanceSquared = minVertexDistance * minVertexDistance;
    // Without a current size the start size is used. Just the x array is read unless uses3DSize is
    // set.
    const ParticleSystemParticles::FloatArray* sizes = particles.usesSize ? particles.size : particles.startSize;
    // Positions that are simulated in world space already are not transformed again.
    const bool toWorld = worldSpace && LoadMainSetting(context.mainState->moveWithTransform) != kParticleSimulationSpaceWorld;
    const Matrix4x4f& localToWorld = context.runtimeState->localToWorld;
    // A particle beyond the laid out slots has no ring, so it is left out here.
    const size_t end = particles.GetParticleCount() < particles.trailLaidOutParticles ? particles.GetParticleCount() : particles.trailLaidOutParticles;

    for (size_t p = from; p < end; ++p)
    {
        const uint32_t seed = particles.randomSeed[p];
        // Not const: growing the rings further down changes both the ring size and the place of
        // the points.
        uint32_t ring = particles.trailEntriesPerParticle;
        ParticleSystemParticles::TrailEntry* points = particles.trailEntries.data() + p * ring;
        // Expiry comes before the tests for recording, so a particle that may not record any more
        // still loses its old points.
        if (particles.trailCounts[p] > 0)
        {
            const float t = particles.agePercent[p] * 0.01f;
            float life = lifetime.Evaluate(t, ParticleRandom01(seed + kParticleRandomTrailLifetime));
            if (sizeAffectsLifetime)
            {
                float size = sizes[0][p];
                // With separate axes the largest of the three sizes scales the point lifetime.
                if (particles.uses3DSize)
                {
                    size = sizes[1][p] > size ? sizes[1][p] : size;
                    size = sizes[2][p] > size ? sizes[2][p] : size;
                }
                life *= size;
            }
            // Turns the fraction into seconds: 0.5 on a particle with a 4 s start lifetime is 0.5
            // / 0.25 = 2 s.
            life /= particles.invStartLifetime[p];
            // Points lie in the order of recording, so the loop can stop at the first one still
            // alive. With a life of 2 s, a point stamped 3.0 goes once the clock is past 5.0.
            while (particles.trailCounts[p] > 0 && m_TrailClock > points[particles.trailStarts[p]].values[3] + life)
            {
                particles.trailStarts[p] = (particles.trailStarts[p] + 1) % ring;
                --particles.trailCounts[p];
            }
        }

        // The draw comes from the particle's seed, so a particle keeps its choice while the ratio
        // stays the same. Ratio 0 needs its own test because a draw of exactly 0 would pass the
        // >=. The negated comparisons also turn away NaN, and a particle at 100 percent of its age
        // adds no more points.
        if (ratio == 0.0f || !(ratio >= ParticleRandom01(seed + kParticleRandomTrailRatio)) || !(particles.agePercent[p] < 100.0f))
            continue;
        Vector3f position(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
        if (toWorld)
            position = localToWorld.MultiplyPoint3(position);
        // The first point is recorded without a distance test.
        if (particles.trailCounts[p] > 0)
        {
            // Measured from the newest recorded point and not from the last frame's position, so
            // slow movement adds up: with a minimum of 0.2, steps of 0.15 along a line record at
            // every second step. The strict comparison keeps a resting particle from adding points
            // even when the minimum is 0.
            const float* head = points[particles.trailHeads[p]].values;
            const float dx = head[0] - position.x, dy = head[1] - position.y, dz = head[2] - position.z;
            if (!(dx * dx + dy * dy + dz * dz > minDistanceSquared))
                continue;
        }
        // A full ring has to grow or lose a point first, or the append would overwrite the oldest
        // point while it is still counted.
        if (particles.trailCounts[p] == ring)
        {
            if (GrowTrailRings(particles))
            {
                // Both values are stale after growing: the stride has doubled, so this particle's
                // points start at another offset in the buffer.
                ring = particles.trailEntriesPerParticle;
                points = particles.trailEntries.data() + p * ring;
            }
            else
            {
                // No room to grow: the oldest point makes way.
                particles.trailStarts[p] = (particles.trailStarts[p] + 1) % ring;
                --particles.trailCounts[p];
            }
        }
        // Read after the growth, which may have moved the head. The head is the slot of the newest
        // point, so it advances before the write.
        const uint32_t head = (particles.trailHeads[p] + 1) % ring;
        particles.trailHeads[p] = head;
        // The fourth value is the time of recording that the expiry loop compares with the clock.
        points[head] = ParticleSystemParticles::TrailEntry{{position.x, position.y, position.z, m_TrailClock}};
        ++particles.trailCounts[p];
    }
    // Recounted over the whole container, because particles before from still have trails that
    // belong in the total.
    particles.trailVertexTotal = CountTrailVertices(particles);
}

namespace
{
// The position in this table is the property index used by the flag mask, Flag, both switches and
// the gradient bases 9 and 19. A path inserted before the end shifts the later indices, and all of
// those have to follow.
const char* const kTrailModulePaths[] = {
    "TrailModule.enabled",
    "TrailModule.ratio",
    "TrailModule.lifetime.scalar",
    "TrailModule.lifetime.minScalar",
    "TrailModule.minVertexDistance",
    "TrailModule.dieWithParticles",
    "TrailModule.sizeAffectsWidth",
    "TrailModule.sizeAffectsLifetime",
    "TrailModule.inheritParticleColor",
    "TrailModule.colorOverLifetime.minColor.r",
    "TrailModule.colorOverLifetime.minColor.g",
    "TrailModule.colorOverLifetime.minColor.b",
    "TrailModule.colorOverLifetime.minColor.a",
    "TrailModule.colorOverLifetime.maxColor.r",
    "TrailModule.colorOverLifetime.maxColor.g",
    "TrailModule.colorOverLifetime.maxColor.b",
    "TrailModule.colorOverLifetime.maxColor.a",
    "TrailModule.widthOverTrail.scalar",
    "TrailModule.widthOverTrail.minScalar",
    "TrailModule.colorOverTrail.minColor.r",
    "TrailModule.colorOverTrail.minColor.g",
    "TrailModule.colorOverTrail.minColor.b",
    "TrailModule.colorOverTrail.minColor.a",
    "TrailModule.colorOverTrail.maxColor.r",
    "TrailModule.colorOverTrail.maxColor.g",
    "TrailModule.colorOverTrail.maxColor.b",
    "TrailModule.colorOverTrail.maxColor.a",
};
constexpr int kTrailModulePropertyCount = int(sizeof(kTrailModulePaths) / sizeof(kTrailModulePaths[0]));
// enabled, dieWithParticles, sizeAffectsWidth, sizeAffectsLifetime, inheritParticleColor.
constexpr uint32_t kTrailModuleBoolMask = (1u << 0) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8);

// Holds no state of its own: the system comes with each call, so one constant instance serves all
// of them.
class TrailModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        RegisterPaths(entries, kTrailModulePaths, kTrailModulePropertyCount, kTrailModuleBoolMask);
    }

    // Index 0 is missing because enabled goes through GetEnabled and SetEnabled. Null means that
    // the index is not a flag, and the callers go on to their switch.
    static bool* Flag(TrailModule& module, int index)
    {
        switch (index)
        {
            case 5: return &module.dieWithParticles;
            case 6: return &module.sizeAffectsWidth;
            case 7: return &module.sizeAffectsLifetime;
            case 8: return &module.inheritParticleColor;
            default: return nullptr;
        }
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        TrailModule& module = system.GetModules().trail;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (bool* flag = Flag(module, index))
            return BoolToFloat(*flag);
        switch (index)
        {
            case 1: return module.ratio;
            case 2: return module.lifetime.scalar;
            case 3: return module.lifetime.minScalar;
            case 4: return module.minVertexDistance;
            case 17: return module.widthOverTrail.scalar;
            case 18: return module.widthOverTrail.minScalar;
            default: break;
        }
        // The second argument is the table index of the gradient's first channel. The eight
        // channels from 9 run from minColor.r to maxColor.a, so index 12 is minColor.a.
        if (const float* channel = GradientColorChannel(module.colorOverLifetime, 9, index))
            return *channel;
        if (const float* channel = GradientColorChannel(module.colorOverTrail, 19, index))
            return *channel;
        // An index that matches no property reads as 0; SetFloatValue ignores it.
        return 0.0f;
    }

    // Numbers go through the same ranges as in Transfer, while colour channels are stored as
    // given. Mode and worldSpace are not in the table, so no write here has to empty the trails.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        TrailModule& module = system.GetModules().trail;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (bool* flag = Flag(module, index))
        {
            *flag = FloatToBool(value);
            return;
        }
        switch (index)
        {
            case 1: module.ratio = Clamp01(value); return;
            case 2:
            case 3:
                (index == 2 ? module.lifetime.scalar : module.lifetime.minScalar) = value;
                // Clamps both scalars and refreshes the curve, which the bare assignment above
                // does not do.
                ClampLifetime(module.lifetime);
                return;
            case 4: module.minVertexDistance = value >= 0.0f ? value : 0.0f; return;
            case 17:
            case 18:
                (index == 17 ? module.widthOverTrail.scalar : module.widthOverTrail.minScalar) = value;
                ClampWidth(module.widthOverTrail);
                return;
            default: break;
        }
        if (float* channel = GradientColorChannel(module.colorOverLifetime, 9, index))
            *channel = value;
        else if (float* channel = GradientColorChannel(module.colorOverTrail, 19, index))
            *channel = value;
    }
};

// Defined ahead of the registrar that takes its address; objects in one source file are
// initialised in the order of their definitions.
const TrailModuleBinding s_TrailModuleBinding;
const ParticleModulePropertyBindingRegistrar s_TrailModuleBindingRegistrar(kParticleBindingTrailModule, &s_TrailModuleBinding);
} // namespace

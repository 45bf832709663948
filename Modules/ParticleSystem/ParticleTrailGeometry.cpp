// The trail job: per-particle strips through each particle's history (newest first, the particle
// itself in front), or ribbons through the particles sorted by source and age; every strip of m
// points takes 2m + 2 vertices. The job never writes past the range the draw path sized and
// zeroes whatever part of it no strip took, so a stale count draws degenerate triangles only.
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleGeometry.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTrailOrder.h"
#include "Modules/ParticleSystem/ParticleVertexStreams.h"
#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Added to a particle's random seed, with unsigned wraparound, so that width, colour over lifetime
// and colour along the trail are each drawn from a different seed.
constexpr uint32_t kTrailWidthRandomOffset = uint32_t(-19123109);
constexpr uint32_t kTrailColorOverLifetimeRandomOffset = 1494990940u;
constexpr uint32_t kTrailColorRandomOffset = 1827843104u;
// Work arrays up to this size stay on the stack.
constexpr size_t kTrailStackBytes = 1996;

// Adding 1 to a before the shift makes 255 neutral: (256 x b) >> 8 is b. A zero on either side
// gives 0, and 128 by 128 gives (129 x 128) >> 8 = 64. The arguments are not interchangeable: a 1
// with b 200 gives 1, the reverse gives 0.
ColorRGBA8 ModulateColor(ColorRGBA8 a, ColorRGBA8 b)
{
    return ColorRGBA8(uint8_t(((uint32_t(a.r) + 1) * b.r) >> 8), uint8_t(((uint32_t(a.g) + 1) * b.g) >> 8),
        uint8_t(((uint32_t(a.b) + 1) * b.b) >> 8), uint8_t(((uint32_t(a.a) + 1) * b.a) >> 8));
}

// The alignment must be a power of two for the mask to work: 40 aligned to 16 is 55 with the low
// four bits cleared, 48.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// One block for a job's points, ordering records and line work arrays, sized for its longest
// strip; on the stack when small.
class TrailWork
{
public:
    // Call this once per object: a second heap allocation would overwrite m_Heap, the pointer the
    // destructor frees. The pointers set here may lead into the object's own stack array, so the
    // object has to stay where it is while they are in use.
    bool Allocate(uint32_t maxPoints, uint32_t records)
    {
        // The floor of 2 gives every line array room for the shortest real strip, even when the
        // longest trail is reported as 0 or 1 points.
        const size_t f = maxPoints > 2 ? maxPoints : 2;
        m_LineAt = 0;
        m_PositionsAt = AlignUp(sizeof(LineBuildData), 16);
        m_LengthsAt = m_PositionsAt + sizeof(Vector4f) * f;
        m_RatiosAt = m_LengthsAt + sizeof(float) * f;
        m_SidesAt = m_RatiosAt + sizeof(float) * f;
        m_MitersAt = m_SidesAt + sizeof(Vector2f) * f;
        m_PointsAt = AlignUp(m_MitersAt + sizeof(Vector2f) * f, 16);
        m_RecordsAt = AlignUp(m_PointsAt + sizeof(Vector3f) * f, 16);
        const size_t total = m_RecordsAt + sizeof(TrailOrderRecord) * records;
        if (total <= kTrailStackBytes)
            m_Block = m_Stack;
        else
        {
            m_Heap = static_cast<uint8_t*>(KavriMalloc(total, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            m_Block = m_Heap;
        }
        // Null can come from the heap path alone. The job then builds no strips and zeroes its
        // whole vertex range.
        if (m_Block == nullptr)
            return false;
        line = reinterpret_cast<LineBuildData*>(m_Block + m_LineAt);
        line->positions = reinterpret_cast<Vector4f*>(m_Block + m_PositionsAt);
        line->segmentLengths = reinterpret_cast<float*>(m_Block + m_LengthsAt);
        line->lengthToWidthRatios = reinterpret_cast<float*>(m_Block + m_RatiosAt);
        line->sideDirections = reinterpret_cast<Vector2f*>(m_Block + m_SidesAt);
        line->miterOffsets = reinterpret_cast<Vector2f*>(m_Block + m_MitersAt);
        line->numCornerVertices = 0;
        line->numCapVertices = 0;
        // A placeholder: Strip sets the real count before each PrepareLinePoints call.
        line->pointCount = 0;
        line->alignment = kLineAlignmentFaceCamera;
        line->loop = false;
        points = reinterpret_cast<Vector3f*>(m_Block + m_PointsAt);
        orderRecords = reinterpret_cast<TrailOrderRecord*>(m_Block + m_RecordsAt);
        return true;
    }
    // m_Heap stays null when the stack array served, so the array is not handed to KavriFree.
    ~TrailWork()
    {
        if (m_Heap != nullptr)
            KavriFree(m_Heap, kMemTempAlloc);
    }

    LineBuildData* line = nullptr;
    Vector3f* points = nullptr;
    TrailOrderRecord* orderRecords = nullptr;

private:
    // Aligned like the heap block, so one set of offsets suits both.
    alignas(16) uint8_t m_Stack[kTrailStackBytes];
    uint8_t* m_Block = nullptr;
    uint8_t* m_Heap = nullptr;
    size_t m_LineAt = 0, m_PositionsAt = 0, m_LengthsAt = 0, m_RatiosAt = 0, m_SidesAt = 0, m_MitersAt = 0, m_PointsAt = 0, m_RecordsAt = 0;
};

template<bool kLit>
void WriteTrailVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, Vector2f xy, float z, ColorRGBA8 color, float u, float v, Vector2f side)
{
    const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
    const Vector3f position(xy.x, xy.y, z);
    if (kLit)
        WriteLitLineVertex(cursor, toOutput, position, bytes, u, v, side);
    else
        WriteLineVertex(cursor, toOutput, position, bytes, u, v);
}

template<bool kLit>
void EmitPoint(uint32_t i, uint8_t*& cursor, const Matrix4x4f& toOutput, const LineBuildData& line, float width, ColorRGBA8 color, float u)
{
    const uint32_t f = line.pointCount;
    const Vector4f& c = line.positions[i];
    // Point i takes the side entry after its own, and the last point reuses the final one: four
    // points read entries 1, 2, 3, 3. Miter entries exist for inner points, counted from the first
    // of them, so points 1 and 2 read entries 0 and 1, while the two ends fall back to the side
    // direction.
    const Vector2f side = line.sideDirections[std::min(i + 1, f - 1)];
    // Inner points sit on the join of their two segments (the miter runs against the side).
    const Vector2f across = i > 0 && i + 1 < f ? Vector2f(-line.miterOffsets[i - 1].x, -line.miterOffsets[i - 1].y) : side;
    auto write = [&](const Vector3f& position, int edge) {
        WriteTrailVertex<kLit>(cursor, toOutput, Vector2f(position.x, position.y), position.z, color, u, edge == 0 ? 1.0f : 0.0f, side);
    };
    ParticleGeometry::TrailSegmentVertices(i, f, Vector3f(c.x, c.y, c.z), Vector3f(across.x, across.y, 0.0f), width, write);
}

// State for one run of the job. PerParticle or Ribbons fills work.points, Strip turns them into
// vertices and moves cursor towards end, and TrailGeometryJob reads cursor afterwards to find
// where zeroing starts. It is built by a braced list, so the order of the fields matters.
struct TrailJob
{
    const TrailGeometryJobData& job;
    const TrailModule& trail;
    const ParticleSystemParticles& particles;
    TrailWork& work;
    uint8_t* cursor;
    uint8_t* end;
    uint32_t stride;
    float widthScale;

    // Must be asked before a strip is written, since the emit functions do not check end. Four
    // points need 10 vertices, 240 bytes at a stride of 24; one point needs 4, which is what
    // Degenerate writes.
    bool Fits(uint32_t points) const { return size_t(end - cursor) >= size_t(2 * points + 2) * stride; }

    // The job sets stride to one of the two vertex sizes, so comparing it with the lit size is
    // enough to pick the layout.
    void Emit(uint32_t i, float width, ColorRGBA8 color, float u)
    {
        if (stride == sizeof(LitLineVertex))
            EmitPoint<true>(i, cursor, job.inverseCameraMatrix, *work.line, width, color, u);
        else
            EmitPoint<false>(i, cursor, job.inverseCameraMatrix, *work.line, width, color, u);
    }

    // A strip of m points (m at least 2) already in work.points; attributesOf(j) gives point j's.
    template<class Attributes>
    void Strip(uint32_t m, float lineWidth, Attributes&& attributesOf)
    {
        LineBuildData& line = *work.line;
        line.pointCount = m;
        const float total = PrepareLinePoints(line, job.facingMatrix, work.points, lineWidth);
        const bool byIndex = trail.textureMode == kLineTextureStretchByIndex || trail.textureMode == kLineTextureTileByIndex;
        // The stretch modes keep a scale of 1, so u runs from 0 to 1. Tiling multiplies by the
        // length or by the number of segments. For points at 0, 1 and 4, the middle u is 0.25
        // stretched by length, 0.5 stretched by index, and 1 in either tile mode.
        float uScale = 1.0f;
        if (trail.textureMode == kLineTextureTileByLength)
            uScale = total;
        else if (trail.textureMode == kLineTextureTileByIndex)
            uScale = float(m - 1);
        const float indexStep = 1.0f / float(m - 1);
        const float lengthStep = 1.0f / total;
        float distance = 0.0f;
        for (uint32_t j = 0; j < m; ++j)
        {
            distance += line.segmentLengths[j];
            const float t = byIndex ? float(j) * indexStep : distance * lengthStep;
            // Rounding in the summed distance can carry t slightly past 1, so the curve and
            // gradient get the clamped value while u keeps the unclamped one.
            const float c = std::clamp(t, 0.0f, 1.0f);
            const TrailParticleAttributes attributes = attributesOf(j);
            const float width = trail.widthOverTrail.Evaluate(c, attributes.widthRandom) * attributes.width;
            const ColorRGBA8 color = ModulateColor(attributes.color, trail.colorOverTrail.Evaluate(c, attributes.colorRandom));
            Emit(j, width, color, t * uScale);
        }
    }

    TrailParticleAttributes Attributes(size_t particle) const
    {
        TrailParticleAttributes attributes;
        ComputeTrailParticleAttributes(attributes, particles, particle, job, widthScale);
        return attributes;
    }

    void PerParticle()
    {
        if (!particles.usesTrailHistory)
            return;
        // A particle needs both to be alive in the container and to have a ring laid out for it;
        // the smaller count satisfies both.
        const size_t count = std::min(particles.GetParticleCount(), particles.trailLaidOutParticles);
        const uint32_t ring = particles.trailEntriesPerParticle;
        for (size_t p = 0; p < count; ++p)
        {
            // Limiting the count to the ring size also keeps the strip within work.points, which
            // holds one ring plus the particle itself.
            const uint32_t n = std::min(particles.trailCounts[p], ring);
            if (n == 0)
                continue;
            // Stops at the first strip that does not fit, even if a later, shorter one would; the
            // caller zeroes the remainder.
            if (!Fits(n + 1))
                return;
            // The start is the oldest entry, so stepping back from start + n - 1 reads newest
            // first. With a ring of 4, start 3 and 3 entries, j = 1, 2, 3 reads slots 1, 0, 3.
            const uint32_t start = particles.trailStarts[p];
            for (uint32_t j = 1; j <= n; ++j)
            {
                const float* entry = particles.trailEntries[p * ring + (start + n - j) % ring].values;
                work.points[j] = Vector3f(entry[0], entry[1], entry[2]);
            }
            const Vector3f position(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
            // A world-space particle past 100 percent of its life puts its front point on its
            // newest entry, so the trail does not reach beyond its recorded path. This relies on
            // the loop above having filled point 1. Otherwise the position is brought into the
            // space of the history entries.
            if (job.worldSpaceHistory && particles.agePercent[p] > 100.0f)
                work.points[0] = work.points[1];
            else if (job.worldSpaceHistory)
                work.points[0] = job.localToWorld.MultiplyPoint3(position);
            else
                work.points[0] = position;
            // Computed once and shared by the whole strip, so width and colour change along it
            // only through the over-trail curve and gradient.
            const TrailParticleAttributes attributes = Attributes(p);
            Strip(n + 1, attributes.width, [&attributes](uint32_t) { return attributes; });
        }
    }

    // Stands in for a one-point strip, which has no direction to build from. The four vertices
    // share one spot, so they cover no area, yet they use up the 2m + 2 vertices budgeted for m =
    // 1.
    void Degenerate()
    {
        const Vector2f zero(0.0f, 0.0f);
        const Matrix4x4f& m = job.inverseCameraMatrix;
        for (int k = 0; k < 4; ++k)
            if (stride == sizeof(LitLineVertex))
                WriteTrailVertex<true>(cursor, m, zero, 0.0f, ColorRGBA8(255, 255, 255, 255), 0.0f, 0.0f, zero);
            else
                WriteTrailVertex<false>(cursor, m, zero, 0.0f, ColorRGBA8(255, 255, 255, 255), 0.0f, 0.0f, zero);
    }

    void Ribbons()
    {
        const uint32_t count = uint32_t(particles.GetParticleCount());
        // Without source tags the option has no effect here: every record gets tag 0 and the order
        // depends on age alone.
        const bool split = trail.splitSubEmitterRibbons && particles.usesSourceTag;
        TrailOrderRecord* records = work.orderRecords;
        for (uint32_t p = 0; p < count; ++p)
        {
            const float inverse = particles.invStartLifetime[p];
            // Dividing by the inverse lifetime gives elapsed seconds times 100: 50 percent of a 4
            // second life is 50 / 0.25 = 200. Bit patterns of non-negative floats sort like their
            // values, so the unsigned compare puts older particles first. A zero inverse lifetime
            // counts as age 0 and sorts among the youngest.
            const float age = inverse != 0.0f ? particles.agePercent[p] / inverse : 0.0f;
            records[p] = TrailOrderRecord{p, std::bit_cast<uint32_t>(age), split ? particles.sourceTag[p] : 0u};
        }
        SortTrailParticles(records, records + count, int32_t(count));

        const InitialModule& initial = job.modules->initial;
        float base = 1.0f;
        if (trail.sizeAffectsWidth)
        {
            const float x = initial.startSize.GetValueRange().y;
            if (particles.uses3DSize)
            {
                const float y = initial.startSizeY.GetValueRange().y;
                const float z = initial.startSizeZ.GetValueRange().y;
                base = job.meshes ? std::cbrt(x * y * z) : std::sqrt(x * y);
            }
            else
                base = x;
        }
        // This one width per system, taken from the start size ranges, goes to PrepareLinePoints.
        // The widths of the emitted vertices come from each particle's own attributes in Strip.
        const float lineWidth = base * widthScale * trail.widthOverTrail.scalar;

        // Has to agree with GetTrailJobVertexCount, which sizes the range from the same rule.
        const uint32_t ribbons = trail.ribbonCount > 0 ? uint32_t(trail.ribbonCount) : 1u;
        // Ribbon r takes every ribbons-th sorted record from r on: five particles in two ribbons
        // give records 0, 2, 4 and 1, 3. Ribbons beyond the particle count are skipped, so three
        // particles with five ribbons make three single-point strips.
        for (uint32_t r = 0; r < ribbons && r < count; ++r)
        {
            uint32_t k = r;
            while (k < count)
            {
                // One run: the ribbon's records up to the next change of source.
                uint32_t m = 0;
                // Accepting the first record unconditionally (m == 0) guarantees progress. A
                // change of tag leaves k on the next run's first record, where the outer loop
                // picks up.
                const uint32_t first = k;
                while (k < count && (m == 0 || !split || records[k].tag == records[first].tag))
                {
                    const uint32_t p = records[k].index;
                    work.points[m++] = Vector3f(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
                    k += ribbons;
                }
                if (!Fits(m))
                    return;
                if (m == 1)
                {
                    Degenerate();
                    continue;
                }
                // Maps strip point j back to its sorted record, so width and colour follow the
                // individual particles along the ribbon.
                Strip(m, lineWidth, [&](uint32_t j) { return Attributes(records[first + j * ribbons].index); });
            }
        }
    }
};

// Sizes the work arrays for the worst case: one ribbon through all the particles, or a full ring
// plus the particle in front.
uint32_t LongestTrail(const ParticleSystemParticles& particles, bool ribbons)
{
    if (ribbons)
        return uint32_t(particles.GetParticleCount());
    if (!particles.usesTrailHistory)
        return 0;
    return particles.trailEntriesPerParticle + 1;
}
} // namespace

void ComputeTrailParticleAttributes(TrailParticleAttributes& out, const ParticleSystemParticles& particles, size_t index,
    const TrailGeometryJobData& job, float widthScale)
{
    const TrailModule& trail = job.modules->trail;
    ManagedParticle particle;
    particles.CopyToScriptParticles(&particle, 1, int(index));
    float width = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        // The start size is used unless the container keeps current sizes; with a single size
        // column, that value fills all three axes.
        Vector3f size = particle.startSize;
        if (particles.usesSize)
            size = particles.uses3DSize ? Vector3f(particles.size[0][index], particles.size[1][index], particles.size[2][index])
                                        : Vector3f(particles.size[0][index], particles.size[0][index], particles.size[0][index]);
        // Separate axes are reduced to their geometric mean, over three axes for meshes and two
        // otherwise: sizes 1 and 4 give a width of 2.
        if (particles.uses3DSize)
            width = job.meshes ? std::cbrt(size.x * size.y * size.z) : std::sqrt(size.x * size.y);
        else
            width = size.x;
    }
    out.width = width * widthScale;
    out.widthRandom = Random01(particle.randomSeed + kTrailWidthRandomOffset);
    out.colorRandom = Random01(particle.randomSeed + kTrailColorRandomOffset);
    // The particle's colour as drawn: its own, then the colour modules' single-particle passes.
    ColorRGBA8 color = trail.inheritParticleColor ? particle.color : ColorRGBA8(255, 255, 255, 255);
    // The colour modules run in this order, the second working on the first one's result. Without
    // inheritance both are skipped and the base stays white.
    if (trail.inheritParticleColor)
    {
        if (job.modules->color.GetEnabled())
            job.modules->color.EvaluateParticleColor(particle, color);
        if (job.modules->colorBySpeed.GetEnabled())
            job.modules->colorBySpeed.EvaluateParticleColor(particle, color);
    }
    // Runs from 0 at birth to 1 at the end of life: 1 second left of 4 gives 0.75. A zero lifetime
    // is evaluated at 0 instead of dividing by it.
    const float age = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const ColorRGBA8 overLifetime = trail.colorOverLifetime.Evaluate(age, Random01(particle.randomSeed + kTrailColorOverLifetimeRandomOffset));
    out.color = ModulateColor(overLifetime, color);
}

uint32_t GetTrailJobVertexCount(const ParticleSystemModules& modules, const ParticleSystemParticles& particles)
{
    const TrailModule& trail = modules.trail;
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (trail.mode == 0)
        return particles.trailVertexTotal;
    // A ribbon count of 0 draws one ribbon, as the job does.
    const uint32_t ribbons = trail.ribbonCount > 0 ? uint32_t(trail.ribbonCount) : 1u;
    // Five particles in two ribbons need 10 + 4 = 14 vertices. The sum is kept in 64 bits so that
    // the limit check below sees the true total.
    const uint64_t vertices = 2ull * count + 2ull * std::min(count, ribbons);
    // Splitting can at worst leave every particle in a run of its own, at 4 vertices each. The
    // doubled total is at least 4 per particle, so it covers any arrangement of tags: four
    // particles in one ribbon get 20, and need at most 16.
    const uint64_t sized = trail.splitSubEmitterRibbons ? 2 * vertices : vertices;
    return sized > 0xFFFFFFFFull ? 0u : uint32_t(sized);
}

// Gives callers outside this file the unlit form of the file-local template; the caller prepares
// the line first and provides the room at cursor.
void EmitTrailPoint(uint32_t i, uint8_t*& cursor, const Matrix4x4f& toOutput, const LineBuildData& line, float width, ColorRGBA8 color, float u)
{
    EmitPoint<false>(i, cursor, toOutput, line, width, color, u);
}

void EmitTrailPointLit(uint32_t i, uint8_t*& cursor, const Matrix4x4f& toOutput, const LineBuildData& line, float width, ColorRGBA8 color, float u)
{
    EmitPoint<true>(i, cursor, toOutput, line, width, color, u);
}

// Handles one record of the batch together with the job data at the same index. Every path that
// starts with a particle container must reach the release at the end, including those without
// memory or with a failed work allocation.
void TrailGeometryJob(void* records, unsigned index)
{
    GeometryJobBatch& batch = *GeometryJobBatchOf(records);
    DynamicGeometryJobRequest& record = batch.records[index];
    TrailGeometryJobData& job = static_cast<TrailGeometryJobData*>(batch.jobData)[index];
    if (job.particles == nullptr)
        return;
    uint8_t* vertices = GeometryJobHasMemory(batch, index) ? static_cast<uint8_t*>(record.vertexWrite) : nullptr;
    if (vertices != nullptr && job.modules != nullptr)
    {
        const TrailModule& trail = job.modules->trail;
        const ParticleSystemParticles& particles = *job.particles;
        const bool ribbons = trail.mode != 0;
        const uint32_t stride = trail.generateLightingData ? uint32_t(sizeof(LitLineVertex)) : uint32_t(sizeof(LineVertex));
        uint8_t* end = vertices + size_t(record.vertexCount) * stride;
        TrailWork work;
        // The stride check comes first, so nothing is allocated when the record was sized for the
        // other vertex layout. If either test fails, vertices still points at the start and the
        // whole range is zeroed.
        if (record.vertexStride == stride && work.Allocate(LongestTrail(particles, ribbons), ribbons ? uint32_t(particles.GetParticleCount()) : 0u))
        {
            const Vector3f& s = job.systemScale;
            // The system's scale becomes a single width factor, the cube root of its volume: 2, 2,
            // 2 gives 2. The absolute value makes a mirrored axis count like an unmirrored one.
            TrailJob trailJob{job, trail, particles, work, vertices, end, stride, std::cbrt(std::fabs(s.x * s.y * s.z))};
            if (ribbons)
                trailJob.Ribbons();
            else
                trailJob.PerParticle();
            vertices = trailJob.cursor;
        }
        // What no strip took stays degenerate.
        if (vertices < end)
            std::memset(vertices, 0, size_t(end - vertices));
    }
    // The last holder destroys the container and the module state, exactly once.
    job.particles->Release();
    // The release comes after the last read of the particles and modules, which may be gone once
    // it returns. Clearing the pointer makes another call for this index return at the check on
    // top instead of releasing again.
    job.particles = nullptr;
}

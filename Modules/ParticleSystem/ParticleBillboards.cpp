// The billboard builders: one pipeline (gather, size limits, pivot, corners, flips, sheet UVs,
// vertex write) specialised at compile time by how the quad axes are found, 3D rotation and the
// general (pivot, non-square) form, so the per-particle loop carries no tests for them.
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <cstring>

namespace
{
// Turns simulated particles into textured quads in a vertex buffer. SelectAndBuildBillboards maps
// the render settings to one builder in kBuilders, which is indexed by these values, so enum and
// table must keep the same order. It passes a BuildContext of borrowed pointers, and
// BuildBillboards adds the quad axes, writes custom stream records if needed and walks the
// particles in groups of four. For each group it gathers the inputs, lets BuildGroup compute
// corners, applies flips and sheet UVs and writes the vertices.
enum BillboardKind
{
    kBillboardAligned,
    kBillboardFacing,
    kBillboardVelocity,
    kBillboardStretched,
    kBillboardFlat,
};

struct Vec3
{
    float x, y, z;
};

inline Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Very short vectors, and NaN, which fails the comparison, give the fallback instead of a division
// by almost zero.
inline Vec3 NormalizeOr(Vec3 v, Vec3 fallback)
{
    const float l2 = Dot(v, v);
    return l2 > 1e-30f ? Mul(v, 1.0f / std::sqrt(l2)) : fallback;
}
// The matrix is stored by columns: column c starts at element 4 * c, and column 3 holds the
// translation.
inline Vec3 Column(const Matrix4x4f& m, int c) { return {m.m_Data[c * 4], m.m_Data[c * 4 + 1], m.m_Data[c * 4 + 2]}; }
// Applies the translation but no perspective divide, so it suits affine matrices. Direction below
// leaves the translation out, as velocities need.
inline Vec3 Point(const Matrix4x4f& m, Vec3 p)
{
    return {m.m_Data[0] * p.x + m.m_Data[4] * p.y + m.m_Data[8] * p.z + m.m_Data[12],
        m.m_Data[1] * p.x + m.m_Data[5] * p.y + m.m_Data[9] * p.z + m.m_Data[13],
        m.m_Data[2] * p.x + m.m_Data[6] * p.y + m.m_Data[10] * p.z + m.m_Data[14]};
}
inline Vec3 Direction(const Matrix4x4f& m, Vec3 p)
{
    return {m.m_Data[0] * p.x + m.m_Data[4] * p.y + m.m_Data[8] * p.z, m.m_Data[1] * p.x + m.m_Data[5] * p.y + m.m_Data[9] * p.z,
        m.m_Data[2] * p.x + m.m_Data[6] * p.y + m.m_Data[10] * p.z};
}
inline Vec3 Of(const Vector3f& v) { return {v.x, v.y, v.z}; }

struct BuildContext
{
    const ParticleRenderData* data;
    const ParticleRenderSettings* settings;
    const ParticleSystemParticles* particles;
    const ParticleGeometryScratch* scratch;
    const ParticleSystemModules* modules;
    // Filled in by BuildBillboards, which is why it takes the context as non-const; the selecting
    // function sets the other members.
    Vec3 right, up, forward;
    Vec3 cameraPosition;
    // Both point to the same array unless the particles use 3D size.
    const float* sizeX;
    const float* sizeY;
    // Sprite mode with records: one per frame (null otherwise).
    const SpriteFrameRecord* sprites;
    // At least 1 whenever sprites is set, so spriteCount - 1 is a valid index.
    int32_t spriteCount;
};
// The sheet gets a plain float pointer to the first record, so a size mismatch would make it read
// later records from the wrong place.
static_assert(sizeof(SpriteFrameRecord) == ParticleGeometry::kSpriteRecordFloats * sizeof(float), "the sheet reads whole sprite records");

// Local offsets (x along right, y along up, z along forward) turned by the particle's 3D rotation:
// Ry(-y) Rx(-x) Rz(-z).
Vec3 Rotate3D(Vec3 o, float rx, float ry, float rz)
{
    // Z is applied first, then X, then Y. The angles are negated: a rz of 90 degrees takes the
    // offset (1, 0, 0) to (0, -1, 0), a clockwise turn with right as x and up as y.
    float c = std::cos(-rz), s = std::sin(-rz);
    o = {c * o.x - s * o.y, s * o.x + c * o.y, o.z};
    c = std::cos(-rx), s = std::sin(-rx);
    o = {o.x, c * o.y - s * o.z, s * o.y + c * o.z};
    c = std::cos(-ry), s = std::sin(-ry);
    return {c * o.x + s * o.z, o.y, -s * o.x + c * o.z};
}

// The SIMD group is spilled into arrays and worked through lane by lane, since square roots,
// sprite lookups and branches differ from particle to particle. Template parameters remove the
// branches that are the same for a whole draw.
template<BillboardKind kKind, bool k3D, bool kGeneral>
void BuildGroup(const BuildContext& b, const ParticleGeometry::Group4& g, QuadGroupInput& q)
{
    const ParticleRenderData& data = *b.data;
    const ParticleRenderSettings& settings = *b.settings;
    alignas(16) float px[4], py[4], pz[4], vx[4], vy[4], vz[4], sx[4], sy[4], age[4], rot[3][4];
    _mm_store_ps(px, g.position[0]);
    _mm_store_ps(py, g.position[1]);
    _mm_store_ps(pz, g.position[2]);
    _mm_store_ps(vx, g.velocity[0]);
    _mm_store_ps(vy, g.velocity[1]);
    _mm_store_ps(vz, g.velocity[2]);
    _mm_store_ps(sx, g.sizeX);
    _mm_store_ps(sy, g.sizeY);
    _mm_store_ps(age, g.agePercent);
    for (int k = 0; k < 3; ++k)
        _mm_store_ps(rot[k], g.rotation[k]);
    alignas(16) float frame[4];
    _mm_store_ps(frame, g.frame);
    for (int j = 0; j < 4; ++j)
    {
        const Vec3 position = {px[j], py[j], pz[j]};
        const Vec3 centre = Point(data.simulationToWorld, position);
        const float depth = data.depthRow[0] * position.x + data.depthRow[1] * position.y + data.depthRow[2] * position.z + data.depthRow[3];
        float sizeX = sx[j];
        // Without the general form the quad is square and sizeY repeats the x size.
        float sizeY = kGeneral ? sy[j] : sx[j];
        // The particle's sprite scales its quad and shifts it by the sprite's pivot, in the sprite's
        // scaled size; a frame value that rounds to 1 shows the last sprite.
        float spritePivotX = 0.0f, spritePivotY = 0.0f;
        if (kGeneral && b.sprites != nullptr)
        {
            // With 4 sprites a frame value of 0.6 gives 2.4 and sprite 2, while 1.0 gives 4 and is
            // held at sprite 3. The limits are tested as floats, so a huge value is not converted
            // to an integer, and NaN ends at 0.
            const float at = std::floor(frame[j] * float(b.spriteCount));
            const int32_t index = at > 0.0f ? (at < float(b.spriteCount - 1) ? int32_t(at) : b.spriteCount - 1) : 0;
            const SpriteFrameRecord& sprite = b.sprites[index];
            sizeX *= sprite.sizeScaleX;
            sizeY *= sprite.sizeScaleY;
            // A stretched quad is placed by its head and tail and uses the settings' pivot
            // directly, so the sprite's pivot does not enter.
            if constexpr (kKind != kBillboardStretched)
            {
                spritePivotX = sprite.pivotOffsetX * sizeX;
                spritePivotY = sprite.pivotOffsetY * sizeY;
            }
        }
        // The lower bound keeps the division by s below finite when a particle has size 0.
        const float s = std::fmax(std::fmax(sizeX, sizeY), 1e-6f);
        // Both limits are linear in depth, given by a slope and an offset, so the limit in world
        // units can grow with distance.
        const float lo = data.sizeLimitSlopes[0] * depth + data.sizeLimitOffsets[0];
        const float hi = data.sizeLimitSlopes[1] * depth + data.sizeLimitOffsets[1];
        float factor = 0.0f;
        // Behind the camera (lower limit below 0) and dead particles become zero-area quads.
        if (!(lo < 0.0f) && age[j] < 100.0f)
        {
            // Half of the larger side after the limits. The upper limit comes last and wins over
            // the lower one; a negative upper limit is ignored. For a 2 by 1 quad limited to 1, m
            // is 0.5 and factor 0.25, so hx is 0.5 and hy 0.25, and the aspect ratio is kept.
            float m = 0.5f * std::fmax(s, lo);
            if (hi >= 0.0f)
                m = std::fmin(m, 0.5f * hi);
            factor = m / s;
        }
        const float hx = factor * sizeX, hy = factor * sizeY;
        // The pivot is measured in particle sizes. There is no third size, so z uses the x size.
        const Vec3 pivot = kGeneral ? Vec3{settings.m_Pivot.x * sizeX + spritePivotX, settings.m_Pivot.y * sizeY + spritePivotY, settings.m_Pivot.z * sizeX}
                                    : Vec3{0.0f, 0.0f, 0.0f};
        const Vec3 velocity = {vx[j], vy[j], vz[j]};
        Vec3 corner[4];
        Vec3 a, bb;
        if constexpr (kKind == kBillboardStretched)
        {
            // The streak is built in camera space, where the eye is the origin and the width can
            // be laid in the view plane.
            const Vec3 p = Point(data.cameraMatrix, centre);
            const Vec3 v = Sub(Direction(data.simulationToCamera, velocity), Mul(Of(data.cameraVelocity), settings.m_CameraVelocityScale * data.systemScale.x));
            const float v2 = Dot(v, v);
            const float speed = std::sqrt(v2);
            // A factor on v, not a distance: dividing by speed turns the second term into a fixed
            // length. With speed 4, velocity scale 0.5, length scale 2 and sizes of 1 it is 0.5 +
            // 0.5 = 1, so the tail lies 4 units behind: 4 * 0.5 + 2. At zero speed that term is
            // dropped to avoid the division.
            const float length = settings.m_VelocityScale + (v2 > 1e-30f ? settings.m_LengthScale * data.systemScale.x * sizeY / speed : 0.0f);
            Vec3 head = p;
            if (kGeneral && v2 > 1e-30f)
                head = Add(p, Mul(v, 2.0f * settings.m_Pivot.y * sizeY / speed));
            const Vec3 tail = Sub(head, Mul(v, length));
            // Normal to the plane through the eye, head and tail, so its x and y run across the
            // streak as seen on screen. A streak pointing straight at the eye has no such normal
            // and gets zero width.
            const Vec3 n = Cross(tail, head);
            const float side2 = n.x * n.x + n.y * n.y;
            Vec3 w = side2 > 1e-30f ? Vec3{n.x / std::sqrt(side2), n.y / std::sqrt(side2), 0.0f} : Vec3{0.0f, 0.0f, 0.0f};
            w = Mul(w, hx);
            // Without a pivot the head is the particle's centre, so it is used as it stands
            // instead of being taken to camera space and back.
            Vec3 headWorld = centre, tailWorld = Point(data.cameraToWorld, tail);
            if (kGeneral)
            {
                const Vec3 across = Mul(w, 2.0f * settings.m_Pivot.x);
                headWorld = Point(data.cameraToWorld, Add(head, across));
                tailWorld = Point(data.cameraToWorld, Add(tail, across));
            }
            // The axes here are the camera's, because BuildBillboards forces view alignment for
            // stretched quads.
            const Vec3 W = Add(Add(Mul(b.right, w.x), Mul(b.up, w.y)), Mul(b.forward, w.z));
            corner[0] = Add(headWorld, W);
            corner[1] = Add(tailWorld, W);
            corner[2] = Sub(tailWorld, W);
            corner[3] = Sub(headWorld, W);
            a = W;
            bb = W;
        }
        else if constexpr (kKind == kBillboardFlat)
        {
            // The added quarter of pi puts the corners on the diagonals: at rotation 0 sine and
            // cosine are both about 0.707, so the first corner takes equal shares of hx and hy.
            // The other two corners are the negatives of the first two.
            const float phi = rot[2][j] + 0.785398185f;
            const float c = std::cos(phi), sn = std::sin(phi);
            const Vec3 axis1 = Of(data.flatAxisA), axis2 = Of(data.flatAxisB);
            const Vec3 q0 = Add(Mul(axis1, hx * c), Mul(axis2, hy * sn));
            const Vec3 q1 = Add(Mul(axis1, -hx * sn), Mul(axis2, hy * c));
            a = Add(Add(Mul(b.right, q0.x), Mul(b.up, q0.y)), Mul(b.forward, q0.z));
            bb = Add(Add(Mul(b.right, q1.x), Mul(b.up, q1.y)), Mul(b.forward, q1.z));
            Vec3 offset = {0.0f, 0.0f, 0.0f};
            if (kGeneral)
            {
                const float ra = rot[2][j];
                // The pivot turns by the particle's own angle, without the quarter of pi added for
                // the corners. At angle 0 its y goes along forward and its z along up.
                const Vec3 local = {pivot.x, pivot.z * std::cos(ra) - pivot.y * std::sin(ra), pivot.z * std::sin(ra) + pivot.y * std::cos(ra)};
                offset = Add(Add(Mul(b.right, local.x), Mul(b.up, local.y)), Mul(b.forward, local.z));
            }
            const Vec3 c0 = Add(centre, offset);
            corner[0] = Add(c0, a);
            corner[1] = Add(c0, bb);
            corner[2] = Sub(c0, a);
            corner[3] = Sub(c0, bb);
        }
        else
        {
            Vec3 right = b.right, up = b.up, forward = b.forward;
            if constexpr (kKind == kBillboardFacing)
            {
                // Each particle gets its own axes. The fallbacks apply when it sits at the camera
                // or when its direction to the camera runs along the up axis, where the cross
                // product vanishes.
                forward = NormalizeOr(Sub(b.cameraPosition, centre), b.forward);
                right = NormalizeOr(Cross(forward, b.up), b.right);
                up = Cross(right, forward);
            }
            else if constexpr (kKind == kBillboardVelocity)
            {
                // A particle at rest faces along +Z. For that direction the sideways vector is
                // zero as well, so right becomes the x axis and up comes out as the y axis.
                forward = NormalizeOr(Direction(data.simulationToWorld, velocity), Vec3{0.0f, 0.0f, 1.0f});
                right = NormalizeOr(Vec3{-forward.y, forward.x, 0.0f}, Vec3{1.0f, 0.0f, 0.0f});
                up = Cross(forward, right);
            }
            // Corners run top left, top right, bottom right, bottom left. The pivot is added
            // before the rotation, so the quad turns about the particle's centre, not about its
            // own middle.
            const float xs[4] = {pivot.x - hx, pivot.x + hx, pivot.x + hx, pivot.x - hx};
            const float ys[4] = {pivot.y + hy, pivot.y + hy, pivot.y - hy, pivot.y - hy};
            if constexpr (k3D)
            {
                for (int c = 0; c < 4; ++c)
                {
                    const Vec3 o = Rotate3D(Vec3{xs[c], ys[c], pivot.z}, rot[0][j], rot[1][j], rot[2][j]);
                    corner[c] = Add(centre, Add(Add(Mul(right, o.x), Mul(up, o.y)), Mul(forward, o.z)));
                }
            }
            else
            {
                const float angle = rot[2][j];
                const float c = std::cos(angle), sn = std::sin(angle);
                // The same clockwise sense as Rotate3D with only rz set, so both paths agree for a
                // plain roll. The axes are turned once and then reused for four corners.
                const Vec3 r2 = Sub(Mul(right, c), Mul(up, sn));
                const Vec3 u2 = Add(Mul(right, sn), Mul(up, c));
                for (int k = 0; k < 4; ++k)
                    corner[k] = Add(centre, Add(Add(Mul(r2, xs[k]), Mul(u2, ys[k])), Mul(forward, pivot.z)));
            }
            a = Sub(corner[0], centre);
            bb = Sub(corner[1], centre);
        }
        // The centre is stored without the pivot. The velocity stays in simulation space; the
        // context carries the matrix columns for taking it to world space.
        q.centre[0][j] = centre.x;
        q.centre[1][j] = centre.y;
        q.centre[2][j] = centre.z;
        q.velocity[0][j] = velocity.x;
        q.velocity[1][j] = velocity.y;
        q.velocity[2][j] = velocity.z;
        const float av[3] = {a.x, a.y, a.z}, bv[3] = {bb.x, bb.y, bb.z};
        for (int k = 0; k < 3; ++k)
        {
            q.cornerA[k][j] = av[k];
            q.cornerB[k][j] = bv[k];
        }
        for (int c = 0; c < 4; ++c)
        {
            q.corners[c][0][j] = corner[c].x;
            q.corners[c][1][j] = corner[c].y;
            q.corners[c][2][j] = corner[c].z;
        }
    }
}

// Returns without writing vertices if the stream records can't be allocated. The vertex pointer
// moves forward with each group, so groups have to be written in order.
template<BillboardKind kKind, bool k3D, bool kGeneral>
void BuildBillboards(uint8_t* out, BuildContext& b)
{
    const ParticleRenderData& data = *b.data;
    const ParticleRenderSettings& settings = *b.settings;
    const ParticleSystemParticles& particles = *b.particles;
    const ParticleGeometryScratch& scratch = *b.scratch;
    const size_t count = particles.GetParticleCount();
    // Rounded up to whole groups of four: 5 particles reserve 8 records.
    const size_t padded = (count + 3) & ~size_t(3);

    // Stretched, horizontal and vertical quads always take the camera's axes.
    const int32_t alignment = kKind == kBillboardStretched || kKind == kBillboardFlat ? kParticleAlignView : settings.m_RenderAlignment;
    // Facing and velocity alignment also start from the camera's axes here; BuildGroup replaces
    // them for each particle and falls back on them.
    const Matrix4x4f& basis = alignment == kParticleAlignWorld ? Matrix4x4f::identity
        : alignment == kParticleAlignLocal ? data.localAlignment : data.cameraToWorld;
    const Vec3 scale = {data.systemScale.x, data.systemScale.z, data.systemScale.y};
    auto scaled = [&](Vec3 v) { return Vec3{v.x * scale.x, v.y * scale.y, v.z * scale.z}; };
    b.right = scaled(Column(basis, 0));
    b.up = scaled(Column(basis, 1));
    b.forward = scaled(Column(basis, 2));
    b.cameraPosition = Column(data.cameraToWorld, 3);

    // The stream records: on the stack when small.
    StreamSlotTable slots = {};
    const bool custom = settings.m_UseCustomVertexStreams;
    const size_t recordBytes = custom ? size_t(settings.recordStride) * padded : 0;
    alignas(16) uint8_t stackRecords[1984];
    uint8_t* records = nullptr;
    bool heap = false;
    if (custom && recordBytes != 0)
    {
        // The 15 spare bytes leave at most 1969 for the stack. With a stride of 32, 60 particles
        // take 1920 bytes and fit, while 61 round up to 64 and 2048 bytes and go to the heap.
        if (recordBytes + 15 <= sizeof(stackRecords))
            records = stackRecords;
        else
        {
            records = static_cast<uint8_t*>(KavriMalloc(recordBytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            // Remembers who owns the memory, so the end of the function frees a heap block and
            // leaves the stack buffer alone.
            heap = records != nullptr;
            if (records == nullptr)
                return;
        }
    }
    if (custom)
        WriteParticleStreamRecords(settings.activeStreams, records, settings.recordStride, k3D, data.frameCount, particles, count,
            scratch.frameValues, slots);

    QuadWriteContext context = {};
    context.sortList = scratch.sortList;
    context.defaultLayout = !custom;
    // The writer reads the slots through this pointer, so the table has to stay alive until the
    // last group is written.
    context.slots = &slots;
    context.records = records;
    context.recordStride = custom ? settings.recordStride : 0u;
    static const float kIdentityColumns[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float columns[3][3];
    // Copies the upper 3x3 part of the matrix and leaves out the translation, which must not
    // affect velocities.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            columns[c][k] = data.simulationToWorld.m_Data[c * 4 + k];
    (void)kIdentityColumns;
    context.velocityColumns[0] = columns[0];
    context.velocityColumns[1] = columns[1];
    context.velocityColumns[2] = columns[2];
    context.bendWeight = data.bendWeight;
    context.baseNormal[0] = data.baseNormal.x;
    context.baseNormal[1] = data.baseNormal.y;
    context.baseNormal[2] = data.baseNormal.z;
    context.colors = scratch.colors;

    const uint32_t flags = data.tileWord >> 24;
    const UVModule& uv = b.modules->uv;
    // The word packs two 12-bit tile numbers below 8 flag bits: 4 and 2 tiles are stored as 4 + 2
    // * 4096 = 8196.
    ParticleGeometry::SheetSettings sheet = {int32_t(data.tileWord & 0xFFFu), int32_t((data.tileWord >> 12) & 0xFFFu), uv.mode, nullptr, 0};
    if (b.sprites != nullptr)
    {
        sheet.spriteRects = &b.sprites[0].uMin;
        sheet.frameCount = b.spriteCount;
    }
    const bool secondSet = custom && (flags & 0x2u) != 0;
    // Sprite mode without sprites has no rectangles to map into: the quads keep their corners.
    const bool mapped = (flags & kSheetFlagFrameValues) != 0 && !(uv.mode == 1 && sheet.spriteRects == nullptr);

    // One input is reused for all groups. The default UVs are set once and stay in place when no
    // sheet mapping runs.
    QuadGroupInput q;
    SetDefaultQuadUVs(q);
    for (size_t first = 0; first < count; first += 4)
    {
        ParticleGeometry::Group4 g;
        if constexpr (k3D)
            GatherParticleGroup3D(particles, scratch.sortList, first, b.sizeX, b.sizeY, scratch.frameValues, g);
        else
            GatherParticleGroup(particles, scratch.sortList, first, b.sizeX, b.sizeY, scratch.frameValues, g);
        BuildGroup<kKind, k3D, kGeneral>(b, g, q);
        if ((flags & kSheetFlagRandomFlips) != 0)
        {
            alignas(16) uint32_t seeds[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), g.randomSeed);
            // Driven by the particle's seed and not by its place in the sorted order, so the
            // choice follows the particle when the sorting changes.
            FlipUVCorners(seeds, uv.flipU, uv.flipV, q.uvMap);
        }
        if (mapped)
        {
            ParticleGeometry::SheetUVs uvs;
            // A frame value that rounds to 1 would name the tile past the last: it shows the last.
            const __m128 last = _mm_set1_ps(std::fmax(data.frameCount - 1.0f, 0.0f) + 0.99999f);
            ComputeTextureSheetUVs(sheet, _mm_min_ps(_mm_mul_ps(g.frame, _mm_set1_ps(data.frameCount)), last), secondSet, uvs);
            for (int c = 0; c < 4; ++c)
            {
                _mm_storeu_ps(q.uv0[c][0], uvs.u[c]);
                _mm_storeu_ps(q.uv0[c][1], uvs.v[c]);
                if (secondSet)
                {
                    _mm_storeu_ps(q.uv1[c][0], uvs.nextU[c]);
                    _mm_storeu_ps(q.uv1[c][1], uvs.nextV[c]);
                    // The blend is one value per particle, so its four corners receive the same
                    // group.
                    _mm_storeu_ps(q.uv1[c][2], uvs.blend);
                }
            }
        }
        out = WriteQuadVertices(context, first, q, out);
    }
    if (heap)
        KavriFree(records, kMemTempAlloc);
}

// A common signature lets one table hold all instantiations. The stretched and flat rows repeat
// their 2D builders in the 3D slots, because those kinds do not read the 3D rotation.
typedef void (*BillboardBuilder)(uint8_t*, BuildContext&);

// [kind][3D][general]
const BillboardBuilder kBuilders[5][2][2] = {
    {{BuildBillboards<kBillboardAligned, false, false>, BuildBillboards<kBillboardAligned, false, true>},
        {BuildBillboards<kBillboardAligned, true, false>, BuildBillboards<kBillboardAligned, true, true>}},
    {{BuildBillboards<kBillboardFacing, false, false>, BuildBillboards<kBillboardFacing, false, true>},
        {BuildBillboards<kBillboardFacing, true, false>, BuildBillboards<kBillboardFacing, true, true>}},
    {{BuildBillboards<kBillboardVelocity, false, false>, BuildBillboards<kBillboardVelocity, false, true>},
        {BuildBillboards<kBillboardVelocity, true, false>, BuildBillboards<kBillboardVelocity, true, true>}},
    {{BuildBillboards<kBillboardStretched, false, false>, BuildBillboards<kBillboardStretched, false, true>},
        {BuildBillboards<kBillboardStretched, false, false>, BuildBillboards<kBillboardStretched, false, true>}},
    {{BuildBillboards<kBillboardFlat, false, false>, BuildBillboards<kBillboardFlat, false, true>},
        {BuildBillboards<kBillboardFlat, false, false>, BuildBillboards<kBillboardFlat, false, true>}},
};
} // namespace

void SelectAndBuildBillboards(uint8_t* vertices, const ParticleRenderData& data, const ParticleRenderSettings& settings,
    const ParticleSystemModules& modules, const ParticleSystemParticles& particles, const ParticleGeometryScratch& scratch)
{
    const Vector3f& pivot = settings.m_Pivot;
    const bool sprites = modules.uv.GetEnabled() && modules.uv.mode == 1;
    // The pivot is compared by squared length, so anything shorter than about 0.003 counts as
    // none. Sprites need the general form because each one can change both size and pivot.
    const bool general = pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z > 1e-5f || particles.uses3DSize || sprites;
    int kind;
    switch (settings.m_RenderMode)
    {
        case kParticleRenderModeBillboard:
            kind = settings.m_RenderAlignment == kParticleAlignFacing ? kBillboardFacing
                : settings.m_RenderAlignment == kParticleAlignVelocity ? kBillboardVelocity : kBillboardAligned;
            break;
        case kParticleRenderModeStretched: kind = kBillboardStretched; break;
        case kParticleRenderModeHorizontal:
        // Horizontal and vertical quads share one builder; what tells them apart has to come in
        // through the two flat axes in data.
        case kParticleRenderModeVertical: kind = kBillboardFlat; break;
        // An unknown render mode writes nothing.
        default: return;
    }
    BuildContext b = {};
    b.data = &data;
    b.settings = &settings;
    b.particles = &particles;
    b.scratch = &scratch;
    b.modules = &modules;
    // Particles without written sizes are drawn at their start size.
    const auto& sizes = particles.usesSize ? particles.size : particles.startSize;
    b.sizeX = sizes[0].data();
    b.sizeY = particles.uses3DSize ? sizes[1].data() : sizes[0].data();
    // The records the main thread prepared for this job; without frame values there is no frame.
    const dynamic_array<SpriteFrameRecord>& records = modules.uv.GetSpriteFrameRecords();
    // If any of these is missing, sprites stays null: quads keep their size, and in sprite mode
    // the sheet mapping is skipped as well.
    if (sprites && !records.empty() && ((data.tileWord >> 24) & kSheetFlagFrameValues) != 0 && scratch.frameValues != nullptr)
    {
        b.sprites = records.data();
        b.spriteCount = int32_t(records.size());
    }
    // Only the billboard mode can use 3D rotation; the others take the 2D builder even if the
    // particles carry three angles.
    const bool rotation3D = settings.m_RenderMode == kParticleRenderModeBillboard && particles.uses3DRotation;
    kBuilders[kind][rotation3D ? 1 : 0][general ? 1 : 0](vertices, b);
}

// The legacy particle quads: the node's draw callback writes one quad per particle of the node's
// copy straight into the device's dynamic geometry buffer (quad primitive, no indices) and draws it
// under an identity world matrix; the quad of every render mode, the size limit against the
// camera, the texture-sheet frames and the back-to-front sort of SortedBillboard.
#include "Modules/ParticlesLegacy/ParticleRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
// The shared format behind GetLegacyParticleVertexFormat. The draw callback looks its vertex
// declaration up here, and every legacy particle node uses the same one.
StaticVertexFormat s_LegacyParticleVertexFormat;
// The comma expression exists so that a namespace-scope initialiser can run Register during static
// initialisation; the bool itself carries no information.
const bool s_LegacyParticleVertexFormatRegistered =
    (StaticVertexFormat::Register(s_LegacyParticleVertexFormat, kLegacyParticleVertexChannels), true);

// Half the diagonal of a unit square, √2 / 2: a quad of size s reaches s × 0.7071 from its centre
// to a corner.
constexpr float kHalfDiagonal = 0.70710677f;

// Matrices are stored column by column, so column c starts at element 4c; its fourth element is
// dropped. Column 0 of a camera-to-world matrix is the camera's x axis in the world.
Vector3f Column(const Matrix4x4f& m, int column) { return Vector3f(m.m_Data[column * 4], m.m_Data[column * 4 + 1], m.m_Data[column * 4 + 2]); }

// At least 0.01 away from zero, keeping the sign (zero counts as positive).
float AwayFromZero(float value)
{
    // -0.003 becomes -0.01 and 0.003 becomes 0.01, while 5 stays 5. Negative zero fails this
    // compare and so ends up at +0.01.
    if (value < 0.0f)
        return value > -0.01f ? -0.01f : value;
    return value < 0.01f ? 0.01f : value;
}

// The corners of one texture rectangle, kept as minimum and maximum so WriteQuad can pick them per
// corner.
struct QuadUV
{
    float uMin, vMin, uMax, vMax;
};

// The texture rectangle for a particle's age: the whole texture without a frame table, otherwise
// the frame that its share of life already spent selects.
QuadUV UVOf(const LegacyParticle& p, const LegacyParticleRenderData& d, const Rectf* frames)
{
    if (frames == nullptr || d.uvFrameCount <= 0)
        return QuadUV{0.0f, 0.0f, 1.0f, 1.0f};
    // The share of life left, 1 at birth and 0 at death. A start energy of zero gives infinity or
    // not-a-number, which the clamps below bring into 0 to 1 before the conversion to an integer.
    float t = p.energy / p.startEnergy;
    // Compares that send not-a-number to the start of life too.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    // With 4 animation frames, half a life left gives 4 × 0.5 = 2 and a hundredth left gives 3.96,
    // cut to 3. The 64-bit type holds the product even where the float of a large 32-bit count
    // rounds up past the 32-bit range.
    const int64_t f = int64_t(float(d.uvAnimationFrames) * (1.0f - t));
    // The remainder repeats the sheet when the animation runs through it more than once, and it
    // also keeps t = 0 inside the table: 4 % 4 is frame 0.
    const Rectf& frame = frames[f % d.uvFrameCount];
    return QuadUV{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
}

// Writes the four vertices of one quad. The corners must arrive as upper left, upper right, lower
// right, lower left, because the texture coordinates are assigned by position in that order. The
// output is written and never read back.
inline __attribute__((always_inline)) void WriteQuad(LegacyParticleVertex* out, const Vector3f q[4], const Vector3f& normal, ColorRGBA32 color, const QuadUV& uv)
{
    const float u[4] = {uv.uMin, uv.uMax, uv.uMax, uv.uMin};
    const float v[4] = {uv.vMax, uv.vMax, uv.vMin, uv.vMin};
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = q[k];
        out[k].normal = normal;
        out[k].color = color;
        out[k].u = u[k];
        out[k].v = v[k];
    }
}

// The matrices and camera terms shared by the quad builders, filled once per node by
// GenerateParticleGeometry. M takes particle space to world space, C camera space to world space
// and VM particle space to camera space. VM is set just for the three modes that use it, so the
// other builders must not read it.
struct GeometryTerms
{
    Matrix4x4f M;
    Matrix4x4f C;
    Matrix4x4f VM;
    Vector3f right, up, normal;
    float depthRow[4];
    float depthFactor, depthConstant;

    // Camera-space z of a world-space point; it is negative in front of the camera. Points still
    // in the emitter's space have to go through M first.
    float Depth(const Vector3f& p) const { return depthRow[0] * p.x + depthRow[1] * p.y + depthRow[2] * p.z + depthRow[3]; }
    // The largest size allowed at camera-space depth z. With a factor of -0.5 and no constant, a
    // depth of -10 allows 5.
    float Limit(float z) const { return z * depthFactor + depthConstant; }
};

// Everything read in the loop is copied to locals first: the vertex writes could otherwise alias
// the terms and the particles, and the compiler would reload them for every corner.
template<bool kTransformed, bool kFrames>
void BillboardQuadsOf(LegacyParticleVertex* out, const LegacyParticle* particles, int32_t count, const GeometryTerms& g, const LegacyParticleRenderData& d,
    const Rectf* frames)
{
    const Matrix4x4f M = g.M;
    const Vector3f right = g.right, up = g.up, normal = g.normal;
    const float r0 = g.depthRow[0], r1 = g.depthRow[1], r2 = g.depthRow[2], r3 = g.depthRow[3];
    const float factor = g.depthFactor, constant = g.depthConstant;
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle p = particles[i];
        // Chosen at compile time, so world-space particles skip the matrix product altogether.
        const Vector3f c = kTransformed ? M.MultiplyPoint3(p.position) : p.position;
        const float depth = r0 * c.x + r1 * c.y + r2 * c.z + r3;
        // The limit applies to the full size and the result is halved afterwards, because R and U
        // reach from the centre to the edges. A size of 20 against a limit of 5 gives 2.5.
        const float h = std::min(p.size, depth * factor + constant) * 0.5f;
        Vector3f R, U;
        // Unrotated particles skip the sine and cosine; the other branch would give the same axes
        // for an angle of zero.
        if (p.rotation == 0.0f)
        {
            R = right * h;
            U = up * h;
        }
        else
        {
            const float s = std::sin(p.rotation);
            const float co = std::cos(p.rotation);
            // A positive angle turns the quad clockwise as the camera sees it: at a quarter turn R
            // points along -up and U along right, so the first corner moves from upper left to
            // upper right.
            R = (right * co - up * s) * h;
            U = (right * s + up * co) * h;
        }
        const Vector3f sum = R + U;
        const Vector3f difference = R - U;
        // Written out these are c - R + U, c + R + U, c + R - U and c - R - U, the corner order
        // WriteQuad expects.
        const Vector3f q[4] = {c - difference, c + sum, c + difference, c - sum};
        WriteQuad(out, q, normal, p.color, kFrames ? UVOf(p, d, frames) : QuadUV{0.0f, 0.0f, 1.0f, 1.0f});
    }
}

// Picks one of four loops so that the space and frame-table tests are made once per node instead
// of once per particle.
void BillboardQuads(LegacyParticleVertex* out, const LegacyParticle* particles, int32_t count, const GeometryTerms& g, const LegacyParticleRenderData& d,
    const Rectf* frames)
{
    const bool transformed = !d.useWorldSpace;
    // The same condition under which UVOf uses the table; the loops without frames write the full
    // texture directly.
    const bool withFrames = frames != nullptr && d.uvFrameCount > 0;
    if (transformed)
        withFrames ? BillboardQuadsOf<true, true>(out, particles, count, g, d, frames) : BillboardQuadsOf<true, false>(out, particles, count, g, d, frames);
    else
        withFrames ? BillboardQuadsOf<false, true>(out, particles, count, g, d, frames) : BillboardQuadsOf<false, false>(out, particles, count, g, d, frames);
}

// Quads lying in the plane of two fixed world-space directions a and b, for the horizontal and
// vertical modes. The axes are used at the length they come with, so a scale in them enlarges the
// quad after the size limit was applied.
void FlatQuads(LegacyParticleVertex* out, const LegacyParticle* particles, int32_t count, const GeometryTerms& g, const Vector3f& a, const Vector3f& b,
    const LegacyParticleRenderData& d, const Rectf* frames)
{
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle& p = particles[i];
        const Vector3f c = g.M.MultiplyPoint3(p.position);
        Vector3f A, B;
        if (p.rotation == 0.0f)
        {
            // An unrotated quad takes its limit half a diagonal beyond its centre. For size 1 at
            // depth -10 that is -10.707, and a factor of -0.05 then allows 0.535, a half size of
            // 0.268.
            const float h = std::min(p.size, g.Limit(g.Depth(c) - kHalfDiagonal * p.size)) * 0.5f;
            A = a * h;
            B = b * h;
        }
        else
        {
            const float h = std::min(p.size, g.Limit(g.Depth(c))) * 0.5f;
            const Vector3f A0 = a * h;
            const Vector3f B0 = b * h;
            const float s = std::sin(p.rotation);
            const float co = std::cos(p.rotation);
            // Turns the pair of axes within their own plane, in the same sense as the billboards.
            A = A0 * co - B0 * s;
            B = A0 * s + B0 * co;
        }
        const Vector3f q[4] = {c - A + B, c + A + B, c + A - B, c - A - B};
        WriteQuad(out, q, g.normal, p.color, UVOf(p, d, frames));
    }
}

// v and the stretch length L of mode 1 and 3.
float StretchLength(const LegacyParticle& p, const LegacyParticleRenderData& d, Vector3f& v)
{
    // The velocity relative to the camera, as far as the scale asks for it; a scale of 0 leaves
    // the particle's own velocity. The callers place the far end with this v, so it is handed back
    // along with L.
    v = p.velocity - d.cameraVelocity * d.cameraVelocityScale;
    const float speed2 = Dot(v, v);
    // Below a speed of about 0.003 the division would blow up, so nothing is stretched. The
    // negated compare sends not-a-number here as well.
    if (!(speed2 > 1e-5f))
        return 0.0f;
    // L multiplies v rather than being a distance: the streak is size × lengthScale + speed ×
    // velocityScale long. Size 1, length scale 2 and speed 10 with no velocity scale give L = 0.2
    // and a streak of 2.
    return p.size * d.lengthScale / std::sqrt(speed2) + d.velocityScale;
}

// Quads trailing from the particle back along its velocity, turned about that line to face the
// camera. They are built in camera space and taken to the world by C; the particle's rotation
// plays no part.
void StretchedQuads(LegacyParticleVertex* out, const LegacyParticle* particles, int32_t count, const GeometryTerms& g, const LegacyParticleRenderData& d,
    const Rectf* frames)
{
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle& p = particles[i];
        Vector3f v;
        const float L = StretchLength(p, d, v);
        const Vector3f head = g.VM.MultiplyPoint3(p.position);
        const Vector3f tail = g.VM.MultiplyPoint3(p.position - v * L);
        // The width is limited at the tail's depth, not at the particle's.
        const float h = std::min(p.size, g.Limit(tail.z)) * 0.5f;
        // Used just for the cross product below; the corners are built from the unchanged head.
        const Vector3f hp(AwayFromZero(head.x), AwayFromZero(head.y), AwayFromZero(head.z));
        const Vector3f dlt = head - tail;
        // The x and y of hp × dlt, a direction square to both the line of sight and the streak.
        // For a head at (0, 0, -10) and a tail 2 to its left it is (0, -20), so the first corner
        // lies below the streak.
        const float px = hp.y * dlt.z - hp.z * dlt.y;
        const float py = hp.z * dlt.x - hp.x * dlt.z;
        const float p2 = px * px + py * py;
        // Head and tail on one line of sight: no screen direction, a quad without width.
        Vector3f off(0, 0, 0);
        // A particle at rest has head and tail at one point and lands on zero here; the test keeps
        // the division from producing infinities.
        if (p2 > 0.0f)
        {
            const float inv = 1.0f / std::sqrt(p2);
            off = Vector3f(px * inv * h, py * inv * h, 0.0f);
        }
        const Vector3f q[4] = {g.C.MultiplyPoint3(head + off), g.C.MultiplyPoint3(tail + off), g.C.MultiplyPoint3(tail - off), g.C.MultiplyPoint3(head - off)};
        WriteQuad(out, q, g.normal, p.color, UVOf(p, d, frames));
    }
}

// Quads reaching from the particle forward along its velocity, with their width square to the
// streak's direction on the screen. Unlike StretchedQuads, the far end lies ahead of the particle.
void ScreenStretchedQuads(LegacyParticleVertex* out, const LegacyParticle* particles, int32_t count, const GeometryTerms& g,
    const LegacyParticleRenderData& d, const Rectf* frames)
{
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle& p = particles[i];
        Vector3f v;
        const float L = StretchLength(p, d, v);
        const Vector3f head = g.VM.MultiplyPoint3(p.position);
        const Vector3f front = g.VM.MultiplyPoint3(p.position + v * L);
        float dx = front.x - head.x;
        float dy = front.y - head.y;
        // Too short on screen to give a direction, for instance when the particle moves straight
        // along the view axis or not at all. The x axis stands in, so the division below stays
        // finite.
        if (!(dx * dx + dy * dy >= 1e-5f))
        {
            dx = 1.0f;
            dy = 0.0f;
        }
        const float h = std::min(p.size, g.Limit(front.z)) * 0.5f;
        const float inv = 1.0f / std::sqrt(dx * dx + dy * dy);
        // The screen direction turned a quarter counterclockwise: (2, 0) gives an offset of (0,
        // h).
        const Vector3f off(-dy * inv * h, dx * inv * h, 0.0f);
        const Vector3f q[4] = {g.C.MultiplyPoint3(head + off), g.C.MultiplyPoint3(front + off), g.C.MultiplyPoint3(front - off), g.C.MultiplyPoint3(head - off)};
        WriteQuad(out, q, g.normal, p.color, UVOf(p, d, frames));
    }
}
} // namespace

VertexFormat* GetLegacyParticleVertexFormat() { return s_LegacyParticleVertexFormat.format; }

// Sorts small key and index pairs and then gathers the particles by index, so each particle is
// copied once. The output needs room for count particles and must not overlap the input, which is
// still read while the output is written.
void SortLegacyParticles(const LegacyParticle* particles, int32_t count, const Matrix4x4f& particleToCamera, LegacyParticle* sorted)
{
    if (count <= 0)
        return;
    // 249 × 8 + 3 = 1995 stays below the limit of 2000, while 250 keys would give 2003 and go to
    // the heap.
    LegacyParticleSortKey stackKeys[249];
    static_assert(LegacyParticleSortKeysFitOnStack(249) && !LegacyParticleSortKeysFitOnStack(250), "the stack holds the keys of up to 249 particles");
    const bool onStack = LegacyParticleSortKeysFitOnStack(uint32_t(count));
    LegacyParticleSortKey* keys =
        onStack ? stackKeys : static_cast<LegacyParticleSortKey*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(LegacyParticleSortKey), 4));
    // Out of memory costs the order but not the particles: they are passed on unsorted.
    if (keys == nullptr)
    {
        std::copy(particles, particles + count, sorted);
        return;
    }
    const float* m = particleToCamera.m_Data;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f& p = particles[i].position;
        keys[i] = LegacyParticleSortKey{p.x * m[8] + p.y * m[9] + p.z * m[10], i};
    }
    // std::sort is not stable, so particles with equal keys may come out in either order.
    std::sort(keys, keys + count, [](const LegacyParticleSortKey& a, const LegacyParticleSortKey& b) { return a.key < b.key; });
    for (int32_t i = 0; i < count; ++i)
        sorted[i] = particles[keys[i].index];
    if (!onStack)
        KavriFree(keys, kMemTempAlloc);
}

void ParticleRenderer::GenerateParticleGeometry(LegacyParticleVertex* out, const LegacyParticleRenderData& d, const LegacyParticle* particles,
    const Rectf* frames)
{
    const int32_t count = d.particleCount;
    if (count <= 0 || out == nullptr || particles == nullptr)
        return;
    GeometryTerms g;
    // World-space particles get the identity, so the code below can go through M without asking
    // which space it is in.
    g.M = d.useWorldSpace ? Matrix4x4f::identity : d.localToWorld;
    const Matrix4x4f& V = d.worldToCamera;
    // A view matrix that cannot be inverted falls back to the world axes instead of leaving C
    // undefined.
    if (!Matrix4x4f::Invert(V, g.C))
        g.C = Matrix4x4f::identity;
    // The columns of camera-to-world are the camera's axes in world space. It looks down its own
    // -z, so the third column, used as the normal, points back toward the viewer.
    g.right = Column(g.C, 0);
    g.up = Column(g.C, 1);
    g.normal = Column(g.C, 2);
    // The third row of the view matrix, whose elements lie four apart in column order; together
    // with a world position it gives the camera-space z.
    g.depthRow[0] = V.m_Data[2];
    g.depthRow[1] = V.m_Data[6];
    g.depthRow[2] = V.m_Data[10];
    g.depthRow[3] = V.m_Data[14];
    g.depthFactor = d.maxSizeDepthFactor;
    g.depthConstant = d.maxSizeConstant;

    const LegacyParticleRenderMode mode = LegacyParticleRenderMode(d.renderMode);
    // The two stretched modes build their corners through VM and the sorted mode takes its keys
    // from it. The others work in world space and spare the product.
    if (mode == LegacyParticleRenderMode::ScreenStretched || mode == LegacyParticleRenderMode::SortedBillboard || mode == LegacyParticleRenderMode::Stretched)
    {
        if (d.useWorldSpace)
            g.VM = V;
        else
            MultiplyMatrices4x4Scalar(V, g.M, g.VM);
    }
    switch (mode)
    {
        case LegacyParticleRenderMode::HorizontalBillboard:
            FlatQuads(out, particles, count, g, Column(g.M, 0), Column(g.M, 2), d, frames);
            return;
        case LegacyParticleRenderMode::VerticalBillboard:
        {
            const Quaternionf& r = d.cameraRotation;
            const Vector3f f(2.0f * (r.x * r.z + r.y * r.w), 2.0f * (r.y * r.z - r.x * r.w), 1.0f - 2.0f * (r.x * r.x + r.y * r.y));
            const Vector3f fm = g.M.MultiplyVector3(f);
            const Vector3f b = Column(g.M, 1);
            Vector3f a = Cross(b, fm);
            const float length = std::sqrt(Dot(a, a));
            // Looking straight along the upright axis leaves no sideways direction; a zero axis
            // collapses the quad to a line instead of dividing by almost nothing.
            a = length > 1e-5f ? a / length : Vector3f(0, 0, 0);
            FlatQuads(out, particles, count, g, a, b, d, frames);
            return;
        }
        case LegacyParticleRenderMode::Stretched:
            StretchedQuads(out, particles, count, g, d, frames);
            return;
        case LegacyParticleRenderMode::ScreenStretched:
            ScreenStretchedQuads(out, particles, count, g, d, frames);
            return;
        case LegacyParticleRenderMode::SortedBillboard:
        {
            // The node's particles are const here, so the order goes into a temporary copy. If
            // that cannot be allocated the quads are drawn unsorted.
            LegacyParticle* sorted = static_cast<LegacyParticle*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, size_t(count) * sizeof(LegacyParticle), 4));
            if (sorted == nullptr)
            {
                BillboardQuads(out, particles, count, g, d, frames);
                return;
            }
            SortLegacyParticles(particles, count, g.VM, sorted);
            BillboardQuads(out, sorted, count, g, d, frames);
            KavriFree(sorted, kMemTempAlloc);
            return;
        }
        // Takes Billboard and every integer without a case of its own.
        default:
            BillboardQuads(out, particles, count, g, d, frames);
            return;
    }
}

void ParticleRenderer::DrawParticlesCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LegacyParticleRenderData* d = static_cast<const LegacyParticleRenderData*>(node.userData);
    if (d == nullptr || d->particles == nullptr || d->particleCount <= 0)
        return;
    const Rectf* frames = d->uvFrameCount > 0 ? d->uvFrames : nullptr;
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    const uint32_t vertices = 4u * uint32_t(d->particleCount);
    // The chunk goes through a fixed order: request, fill, release with the count written, then
    // draw. There are four vertices per particle and no indices.
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    if (!buffer->RequestChunk(sizeof(LegacyParticleVertex), vertices, 0, kPrimitiveQuads, chunk) || chunk.vertices == nullptr)
        return;
    GenerateParticleGeometry(static_cast<LegacyParticleVertex*>(chunk.vertices), *d, d->particles, frames);
    buffer->ReleaseChunk(chunk, vertices, 0);
    // The vertices are already in world space; the object's own matrix would move them a second
    // time.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(node.customProperties);
    VertexFormat* format = GetLegacyParticleVertexFormat();
    // Without a resolved format the draw goes on with a null declaration.
    VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(uint32_t(channels), nullptr, 0) : nullptr;
    buffer->DrawChunk(chunk, uint32_t(channels), kLegacyParticleVertexChannels, declaration, nullptr, 0);
}

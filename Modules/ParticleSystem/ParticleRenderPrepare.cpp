// Render preparation: the main-thread half copies the settings and computes the camera and system
// values of a job; the job half computes the draw order, colours, sheet values, the flat axes and
// the normal bend.
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/IntroSort.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Turns a particle system's settings and camera into the values that drawing a pass reads, in two
// steps. PrepareRenderData fills ParticleRenderData and a private copy of the settings;
// CompleteRenderData then takes both and adds draw order, colours, sheet frames, flat axes and
// normal values. The per-particle results go into ParticleGeometryScratch, one block whose arrays
// are sized in groups of four particles, so 5 particles take 2 groups. Its pointers may be null,
// and the second step skips the sort, colours or frame values whose array is missing.
size_t Groups(size_t count)
{
    return (count + 3) / 4;
}

Vector3f Rotate3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Vectors of length 1e-5 or less become zero instead of being divided by a tiny length, so
// parallel axes given to CrossOf lead to a zero vector and not to NaN.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f CrossOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}


// Compares the keys as unsigned bits, which is a strict order even for NaN. Among negative floats
// larger bits mean a more negative value, among non-negative ones a larger value, so the keys of
// one list need the same sign for the order to make sense.
struct SortByKeyBitsDescending
{
    bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const
    {
        return std::bit_cast<uint32_t>(a.key) > std::bit_cast<uint32_t>(b.key);
    }
};

struct SortByKeyBitsAscending
{
    bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const
    {
        return std::bit_cast<uint32_t>(a.key) < std::bit_cast<uint32_t>(b.key);
    }
};
} // namespace

// Carves up to three arrays from one block; each offset is a multiple of 16, so every array keeps
// the block's alignment. The pointers are overwritten at once, so a block still held must go
// through Release first. Zero particles succeed with all pointers null; false means the allocation
// failed.
bool ParticleGeometryScratch::Allocate(size_t particleCount, bool needsFrameValues, bool needsSortList)
{
    colors = nullptr;
    frameValues = nullptr;
    sortList = nullptr;
    block = nullptr;
    if (particleCount == 0)
        return true;
    const size_t g = Groups(particleCount);
    // Per group of four, colours take 16 bytes, frame values 16 and sort entries 32, and 16 more
    // are left spare. For 5 particles with everything requested that is 2 * 48 + 2 * 32 = 160
    // bytes, with frame values at 32 and the sort list at 64.
    const size_t bytes = g * (needsFrameValues ? 48 : 32) + (needsSortList ? g * 32 : 0);
    block = KavriMalloc(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    uint8_t* base = static_cast<uint8_t*>(block);
    colors = reinterpret_cast<ColorRGBA32*>(base);
    if (needsFrameValues)
        frameValues = reinterpret_cast<float*>(base + g * 16);
    if (needsSortList)
        sortList = reinterpret_cast<ParticleSortEntry*>(base + (needsFrameValues ? g * 32 : g * 16));
    return true;
}

void ParticleGeometryScratch::Release()
{
    if (block != nullptr)
        KavriFree(block, kMemTempJobAlloc);
    block = nullptr;
    colors = nullptr;
    frameValues = nullptr;
    sortList = nullptr;
}

void ParticleSystemRenderer::PrepareRenderData(const ParticleSystem& system, const ParticleCullingCamera& camera, const Matrix4x4f& cameraMatrix,
    ParticleSystemParticles& particles, ParticleRenderData& out, ParticleRenderSettings& settings) const
{
    (void)particles;
    // The overrides below change only this copy; the renderer's own m_Settings stay as they are.
    settings = m_Settings;
    const ParticleSystemModules& modules = system.GetModules();
    if (modules.shape.GetEnabled() && modules.shape.alignToDirection)
        settings.m_RenderAlignment = kParticleAlignLocal;
    // Sort modes beyond the known ones draw unsorted.
    if (settings.m_SortMode > kParticleSortByRemainingLifeAscending)
        settings.m_SortMode = kParticleSortNone;

    // World-space particles already hold world positions, so their matrix is identity. The depth
    // row and simulationToCamera below are both built from this matrix, so it has to be set first.
    const bool worldSpace = system.GetMainState().moveWithTransform == kParticleSimulationSpaceWorld;
    out.simulationToWorld = worldSpace ? Matrix4x4f::identity : system.GetState().localToWorld;
    out.localAlignment = Matrix4x4f::identity;
    if (settings.m_RenderAlignment == kParticleAlignLocal)
    {
        if (const Transform* transform = system.GetGameObjectPtr() != nullptr ? system.GetGameObjectPtr()->GetTransform() : nullptr)
        {
            Matrix3x3f rotation;
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    out.localAlignment.Get(r, c) = rotation.Get(r, c);
        }
    }
    Matrix4x4f depth;
    MultiplyAffineMatrices(camera.worldToCamera, out.simulationToWorld, depth);
    // Row 2 gives a simulation-space point's view depth as a dot product with (x, y, z, 1).
    for (int c = 0; c < 4; ++c)
        out.depthRow[c] = depth.Get(2, c);

    const float w = camera.farClipViewWidth;
    float minimum, maximum;
    if (camera.orthographic)
    {
        minimum = w * settings.m_MinParticleSize;
        maximum = w * settings.m_MaxParticleSize;
    }
    else
    {
        const float far = camera.farClip;
        // View depth is negative in front of the camera, so the minus sign makes slope times depth
        // positive. With w = 100, far = 1000 and a minimum of 0.01 the slope is -0.001, which
        // gives 0.01 at depth -10. An orthographic camera has a constant limit, stored as an
        // offset with slope 0.
        minimum = -w * settings.m_MinParticleSize / far;
        maximum = -w * settings.m_MaxParticleSize / far;
    }
    minimum = std::isfinite(minimum) ? minimum : 0.0f;
    maximum = std::isfinite(maximum) ? maximum : -1.0f;
    out.sizeLimitSlopes[0] = camera.orthographic ? 0.0f : minimum;
    out.sizeLimitSlopes[1] = camera.orthographic ? 0.0f : maximum;
    out.sizeLimitOffsets[0] = camera.orthographic ? minimum : 0.0f;
    out.sizeLimitOffsets[1] = camera.orthographic ? maximum : 0.0f;

    out.cameraMatrix = cameraMatrix;
    if (!Matrix4x4f::InvertAffine(cameraMatrix, out.cameraToWorld))
        out.cameraToWorld.SetIdentity();
    MultiplyAffineMatrices(cameraMatrix, out.simulationToWorld, out.simulationToCamera);
    out.cameraVelocity = camera.velocity;
    out.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    const UVModule& uv = modules.uv;
    // Each count is held to at least 1 and cut to 12 bits to fit its field: 4 by 2 tiles give 4 +
    // 2 * 4096 = 8196. A count of 4096 wraps to 0, which CompleteRenderData guards against before
    // dividing.
    const uint32_t tilesX = uv.GetEnabled() ? uint32_t(uv.tilesX > 0 ? uv.tilesX : 1) & 0xFFFu : 1u;
    const uint32_t tilesY = uv.GetEnabled() ? uint32_t(uv.tilesY > 0 ? uv.tilesY : 1) & 0xFFFu : 1u;
    out.tileWord = tilesX | (tilesY << 12);
}

// Fills sortList with particle indices in draw order. It needs room for the count rounded up to a
// multiple of four. Any mode other than depth or descending remaining life sorts ascending, so the
// caller filters out kParticleSortNone.
void ParticleSystemRenderer::ComputeSortOrder(const Matrix4x4f& simulationToCamera, const Matrix4x4f& cameraToSimulation,
    const ParticleSystemParticles& particles, uint32_t sortMode, ParticleSortEntry* sortList)
{
    const size_t n = particles.GetParticleCount();
    if (n == 0 || sortList == nullptr)
        return;
    if (sortMode == kParticleSortByDepth)
    {
        // The camera's depth axis and position in simulation space: keys are view depths, negative
        // in front of the camera, so the farthest particles come first.
        Vector3f d(simulationToCamera.m_Data[2], simulationToCamera.m_Data[6], simulationToCamera.m_Data[10]);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = length > 0.0f ? d * (1.0f / length) : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f c(cameraToSimulation.m_Data[12], cameraToSimulation.m_Data[13], cameraToSimulation.m_Data[14]);
        const float offset = d.x * c.x + d.y * c.y + d.z * c.z;
        const float kNearestKey = std::bit_cast<float>(0xB58637BDu);
        for (size_t i = 0; i < n; ++i)
        {
            const float depth = d.x * particles.position[0][i] + d.y * particles.position[1][i] + d.z * particles.position[2][i] - offset;
            // Depths at or behind the camera plane, and NaN, take the nearest key, whose sign bit
            // is set. Every key is therefore negative and the bit comparison holds: depths -5, -2
            // and 3 draw in that order.
            sortList[i] = ParticleSortEntry{uint32_t(i), depth < kNearestKey ? depth : kNearestKey};
        }
        IntroSort<kIntroSortTwoWay>(sortList, sortList + n, int(n), SortByKeyBitsDescending());
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float inverse = particles.invStartLifetime[i];
            // Remaining percent over inverse lifetime: age 25 with inverse 0.5 gives 75 / 0.5 =
            // 150. A zero inverse gives key 0 instead of a division by zero.
            const float key = inverse != 0.0f ? (100.0f - particles.agePercent[i]) / inverse : 0.0f;
            sortList[i] = ParticleSortEntry{uint32_t(i), key};
        }
        if (sortMode == kParticleSortByRemainingLifeDescending)
            IntroSort<kIntroSortTwoWay>(sortList, sortList + n, int(n), SortByKeyBitsDescending());
        else
            IntroSort<kIntroSortTwoWay>(sortList, sortList + n, int(n), SortByKeyBitsAscending());
    }
    // Fills the last group by repeating the final sorted entry, so its unused slots still name a
    // real particle: with 6 particles, slots 6 and 7 copy slot 5.
    for (size_t i = n; i % 4 != 0; ++i)
        sortList[i] = sortList[n - 1];
}

// Run this once per PrepareRenderData call: it rotates cameraVelocity in place, and a second run
// would rotate it again.
void ParticleSystemRenderer::CompleteRenderData(const ParticleSystemModules& modules, ParticleGeometryScratch& scratch,
    const ParticleSystemParticles& particles, ParticleRenderData& data, const ParticleRenderSettings& settings)
{
    data.cameraVelocity = Rotate3(data.cameraMatrix, data.cameraVelocity);
    if (settings.m_SortMode != kParticleSortNone && scratch.sortList != nullptr)
    {
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertAffine(data.simulationToCamera, inverse))
            inverse.SetIdentity();
        ComputeSortOrder(data.simulationToCamera, inverse, particles, settings.m_SortMode, scratch.sortList);
    }
    // The particles' own colours, then the colour modules multiply theirs in (never into the
    // stored colours).
    const size_t count = particles.GetParticleCount();
    const size_t padded = Groups(count) * 4;
    if (scratch.colors != nullptr)
    {
        for (size_t p = 0; p < padded; ++p)
            scratch.colors[p] = p < count ? particles.color[p] : ColorRGBA32(255, 255, 255, 255);
        if (modules.color.GetEnabled())
            modules.color.ApplyToColorBuffer(particles, scratch.colors);
        if (modules.colorBySpeed.GetEnabled())
            modules.colorBySpeed.ApplyToColorBuffer(particles, scratch.colors);
    }
    if (scratch.frameValues != nullptr)
    {
        for (size_t p = 0; p < padded; ++p)
            scratch.frameValues[p] = 0.0f;
        if (modules.uv.GetEnabled())
            modules.uv.Update(particles, scratch.frameValues);
    }

    const UVModule& uv = modules.uv;
    const uint32_t tilesX = data.tileWord & 0xFFFu, tilesY = (data.tileWord >> 12) & 0xFFFu;
    // Sprite mode: one frame per sprite record (prepared on the main thread before the job).
    data.frameCount = uv.GetEnabled() && uv.mode == 1 ? float(uv.GetSpriteFrameRecords().size()) : float(tilesX * tilesY);
    data.reciprocalTiles[0] = 1.0f / float(tilesX != 0 ? tilesX : 1);
    data.reciprocalTiles[1] = 1.0f / float(tilesY != 0 ? tilesY : 1);

    Vector3f a(-1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
    if (settings.m_RenderMode == kParticleRenderModeVertical)
    {
        const Vector3f v = Rotate3(data.cameraMatrix, Vector3f(0.0f, 0.0f, 1.0f));
        // The cross product is zero when v is parallel to the y axis, and the axis then stays
        // zero.
        a = NormalizeOrZero(CrossOf(Vector3f(0.0f, 1.0f, 0.0f), v));
        b = Vector3f(0.0f, 1.0f, 0.0f);
    }
    data.flatAxisA = Rotate3(data.cameraMatrix, a);
    data.flatAxisB = Rotate3(data.cameraMatrix, b);

    const uint32_t channelMask = uint32_t(uv.uvChannelMask) & kSheetFlagChannelMask;
    uint32_t flags = 0;
    // With no channel selected the flags stay 0, even if frame values exist or flips are set.
    if (channelMask != 0)
    {
        flags = channelMask;
        if (scratch.frameValues != nullptr)
            flags |= kSheetFlagFrameValues;
        if (uv.GetEnabled() && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            flags |= kSheetFlagRandomFlips;
    }
    // Replaces only the top byte, keeping both tile counts.
    data.tileWord = (data.tileWord & 0x00FFFFFFu) | (flags << 24);

    const float angle = settings.m_NormalDirection * 90.0f * 0.0174532924f;
    const float modeWeight = settings.m_RenderMode == kParticleRenderModeBillboard ? 0.70710677f : 1.0f;
    Vector3f n(0.0f, 0.0f, 1.0f);
    if (settings.m_RenderMode == kParticleRenderModeHorizontal)
        n = NormalizeOrZero(Rotate3(data.cameraMatrix, NormalizeOrZero(CrossOf(data.flatAxisB, data.flatAxisA))));
    else if (settings.m_RenderMode == kParticleRenderModeVertical)
        n = NormalizeOrZero(Rotate3(data.cameraMatrix, NormalizeOrZero(CrossOf(data.flatAxisA, data.flatAxisB))));
    // The direction splits the normal between bend and a fixed part: at 0 the bend has full weight
    // and baseNormal is zero, at 1 the angle is 90 degrees, so the bend is about 0 and baseNormal
    // has the length of n.
    data.bendWeight = std::cos(angle) * modeWeight;
    data.baseNormal = Rotate3(data.cameraToWorld, n * std::sin(angle));
}

// A single tile has one frame and needs no per-particle value; sprite mode does regardless of
// tiles, since its frames come from the sprite records.
bool ParticleNeedsFrameValues(const ParticleSystemModules& modules)
{
    const UVModule& uv = modules.uv;
    return uv.GetEnabled() && (uv.tilesX > 1 || uv.tilesY > 1 || uv.mode == 1);
}

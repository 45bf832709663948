// The light probe proxy volume component: settings, clamps, the box and grid of each frame.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Fits a box around the renderers below a game object, or takes a custom one, lays a grid of probe
// points in it and hands box, grid and textures to rendering. UpdateBounds has to run before
// UpdateResolution, which sizes the grid from the extents it leaves; GetGridPointPosition and
// GetRenderData then read both results. Setters, Reset and, under automatic refresh, the two
// updates raise m_Dirty, and this code only ever raises it.
const bool s_LightProbeProxyVolumeRegistered =
    SetEngineClassFunctions(kTypeRecordLightProbeProxyVolume, ProduceEngineObject<LightProbeProxyVolume>, sizeof(LightProbeProxyVolume));

constexpr uint32_t kEnumFieldFlags = 0x800000;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// NaN never equals itself, so it always counts as a change.
bool Differs(float a, float b) { return !(a == b); }
bool Differs(const Vector3f& a, const Vector3f& b) { return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z); }

// Infinity on all three axes marks a custom box that nobody has set; Reset writes it and
// InitializeCustomBoxIfUnset replaces it.
bool IsUnsetSize(const Vector3f& size) { return size.x == kInfinity && size.y == kInfinity && size.z == kInfinity; }

// The argument order matters: std::min and std::max return their first argument when the
// comparison fails, so a NaN coordinate in p leaves the box as it was.
void Grow(Vector3f& min, Vector3f& max, const Vector3f& p)
{
    min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

// Relies on the inverted start values from CollectRendererBounds: min at +infinity and max at
// -infinity until the first point arrives.
bool NothingCollected(const Vector3f& min, const Vector3f& max)
{
    return (min.x == kInfinity && min.y == kInfinity && min.z == kInfinity) || (max.x == -kInfinity && max.y == -kInfinity && max.z == -kInfinity);
}

// Walks the hierarchy depth first and grows one shared box. With local set the points are in the
// volume's space, otherwise in world space. An inactive object is skipped together with its
// children.
void CollectFrom(const Transform& transform, bool local, const Matrix4x4f& worldToVolume, Vector3f& min, Vector3f& max)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr || !component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                continue;
            const Renderer& renderer = *static_cast<const Renderer*>(component);
            const RendererTransformInfo& info = renderer.PeekTransformInfo();
            const Vector3f& e = info.localAABB.GetExtent();
            // Only renderers whose low two usage bits equal 2 count, as in StartCellIn. The second
            // test compares the squared extent length, so boxes with a half diagonal up to about
            // 0.000345 are left out.
            if ((renderer.GetProbeUsageByte() & 3) != 2 || e.x * e.x + e.y * e.y + e.z * e.z <= 1.1920929e-7f)
                continue;
            if (local)
            {
                Matrix4x4f toVolume;
                MultiplyMatrices4x4Scalar(worldToVolume, info.worldMatrix, toVolume);
                Vector3f corners[8];
                info.localAABB.GetVertices(corners);
                // All eight corners are needed: after a rotation the images of the minimum and
                // maximum alone need not enclose the box. The world box below is already
                // axis-aligned, so its two extreme corners are enough.
                for (const Vector3f& corner : corners)
                    Grow(min, max, toVolume.MultiplyPoint3(corner));
            }
            else
            {
                Grow(min, max, info.worldAABB.GetMin());
                Grow(min, max, info.worldAABB.GetMax());
            }
        }
        for (const Transform* child : transform.GetChildren())
            CollectFrom(*child, local, worldToVolume, min, max);
    }
    // A hierarchy without a qualifying renderer still gets a box: a half-unit cube here.
    if (NothingCollected(min, max))
    {
        // This check runs for each visited object, not just the root, so the cube of the first
        // childless object without a renderer is part of the box if nothing was collected before
        // it. Once the box has points, later objects add no cube.
        const Vector3f center = local ? Vector3f(0, 0, 0) : transform.GetPosition();
        Grow(min, max, center - Vector3f(0.5f, 0.5f, 0.5f));
        Grow(min, max, center + Vector3f(0.5f, 0.5f, 0.5f));
    }
}

// Returns the light probe hint of the first active renderer, in depth-first order, that passes the
// usage test. Unlike CollectFrom it does not look at the renderer's extent. -1 means none was
// found.
int32_t StartCellIn(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return -1;
    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
    {
        Component* component = gameObject->GetComponentAtIndex(c);
        if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
        {
            const Renderer& renderer = *static_cast<const Renderer*>(component);
            // A hint of -1 is returned as it is: this object's children are then not searched, but
            // the caller's loop takes it as nothing found and tries the next sibling.
            if ((renderer.GetProbeUsageByte() & 3) == 2)
                return renderer.GetLightProbeHint();
        }
    }
    for (const Transform* child : transform.GetChildren())
    {
        const int32_t cell = StartCellIn(*child);
        if (cell != -1)
            return cell;
    }
    return -1;
}
} // namespace

// Turns a length into a power of two between 1 and the maximum. With size 10 and density 0.5,
// scaled is 5.5 and n is 5; p stops at 8, and 5 is nearer to 4, so the result is 4. With size 12,
// n is 6, midway between 4 and 8, and the tie goes up to 8. Both are before the cap.
uint32_t ProxyVolumeCountForSize(float size, float probesPerUnit)
{
    const float density = std::clamp(probesPerUnit, 0.01f, 1.0f);
    const float scaled = size * density + 0.5f;
    // Sizes beyond any grid are limited anyway; NaN and negatives give no points.
    const uint32_t n = scaled >= 1.0f ? (scaled >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(scaled)) : 0u;
    if (n == 0)
        return 1;
    uint32_t p = 1;
    // The second condition stops p at the top bit; one more shift would make it 0 and the loop
    // would not end for larger n.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    const uint32_t rounded = (n - p / 2 < p - n) ? p / 2 : p;
    return std::min(std::max(rounded, 1u), kMaxProxyVolumeResolution);
}

const TypeRecord* LightProbeProxyVolume::GetTypeRecord() { return &kTypeRecordLightProbeProxyVolume; }

LightProbeProxyVolume::LightProbeProxyVolume(MemLabel label)
    : Behaviour(label)
    , m_LocalCenter(0, 0, 0)
    , m_LocalExtents(0, 0, 0)
    , m_WorldBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_GridResolution{1, 1, 1}
    , m_VolumeIndex(-1)
    , m_Dirty(true)
    , m_CombinedTextures{0, 0}
    , m_RealtimeTextures{0, 0}
    , m_CurrentSlot(0)
{
    Reset();
}

LightProbeProxyVolume::~LightProbeProxyVolume() {}

// Restores the settings only: textures, grid, bounds and volume index keep their values. The
// constructor calls this too, after giving those members their start values.
void LightProbeProxyVolume::Reset()
{
    Behaviour::Reset();
    m_BoundingBoxMode = kProxyVolumeBoxFromLocalRenderers;
    m_ResolutionMode = 0;
    m_RefreshMode = kProxyVolumeRefreshAutomatic;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    m_BoundingBoxSize = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    m_ProbePositionMode = 0;
    m_Dirty = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ResolutionX = std::clamp(m_ResolutionX, 1u, kMaxProxyVolumeResolution);
    m_ResolutionY = std::clamp(m_ResolutionY, 1u, kMaxProxyVolumeResolution);
    m_ResolutionZ = std::clamp(m_ResolutionZ, 1u, kMaxProxyVolumeResolution);
    // NaN is not in the range either: it becomes the least density.
    m_ResolutionProbesPerUnit = m_ResolutionProbesPerUnit >= 0.01f ? std::min(m_ResolutionProbesPerUnit, 1.0f) : 0.01f;
    // Comes into play only for a size that is still unset; a custom box that was set or loaded is
    // kept.
    if (m_BoundingBoxMode == kProxyVolumeBoxCustom)
        InitializeCustomBoxIfUnset();
}

// Frees the textures of both slots. The destructor releases nothing, so this has to run before the
// component goes away.
void LightProbeProxyVolume::CleanupBeforeDestroy()
{
    for (int32_t& id : m_CombinedTextures)
        DestroyProxyVolumeTexture(id);
    for (int32_t& id : m_RealtimeTextures)
        DestroyProxyVolumeTexture(id);
    Behaviour::CleanupBeforeDestroy();
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->AddVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    // Cleared even without a manager, and already -1 when RemoveVolume runs.
    m_VolumeIndex = -1;
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
}

void LightProbeProxyVolume::SetBoundingBoxMode(int32_t mode)
{
    // The |= keeps a change that is still pending; a plain assignment would lose it when the same
    // mode is set again. The other setters follow the same pattern.
    m_Dirty |= mode != m_BoundingBoxMode;
    m_BoundingBoxMode = mode;
}

void LightProbeProxyVolume::SetResolutionMode(int32_t mode)
{
    m_Dirty |= mode != m_ResolutionMode;
    m_ResolutionMode = mode;
}

void LightProbeProxyVolume::SetRefreshMode(int32_t mode)
{
    m_Dirty |= mode != m_RefreshMode;
    m_RefreshMode = mode;
}

void LightProbeProxyVolume::SetProbePositionMode(int32_t mode)
{
    m_Dirty |= mode != m_ProbePositionMode;
    m_ProbePositionMode = mode;
}

void LightProbeProxyVolume::SetProbeDensity(float density)
{
    m_Dirty |= Differs(density, m_ResolutionProbesPerUnit);
    m_ResolutionProbesPerUnit = density;
}

// Stores the counts unclamped, as SetProbeDensity does with its value. UpdateResolution limits
// what the grid uses, and CheckConsistency corrects the fields themselves.
void LightProbeProxyVolume::SetResolution(uint32_t x, uint32_t y, uint32_t z)
{
    m_Dirty |= x != m_ResolutionX || y != m_ResolutionY || z != m_ResolutionZ;
    m_ResolutionX = x;
    m_ResolutionY = y;
    m_ResolutionZ = z;
}

// An all-infinite size makes the box unset again, so the next InitializeCustomBoxIfUnset replaces
// both the size and the origin given here.
void LightProbeProxyVolume::SetCustomBox(const Vector3f& size, const Vector3f& origin)
{
    m_Dirty |= Differs(size, m_BoundingBoxSize) || Differs(origin, m_BoundingBoxOrigin);
    m_BoundingBoxSize = size;
    m_BoundingBoxOrigin = origin;
}

void LightProbeProxyVolume::CollectRendererBounds(bool local, Vector3f& min, Vector3f& max) const
{
    // Inverted limits let the first point set both corners and let NothingCollected tell whether
    // one came.
    min = Vector3f(kInfinity, kInfinity, kInfinity);
    max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        // Without a transform there is nothing to walk, so the box is a unit cube around zero in
        // either space.
        Grow(min, max, Vector3f(-0.5f, -0.5f, -0.5f));
        Grow(min, max, Vector3f(0.5f, 0.5f, 0.5f));
        return;
    }
    CollectFrom(*transform, local, transform->GetWorldToLocalMatrix(), min, max);
}

// Fits the custom box to the renderers in local space, once: the fitted size no longer reads as
// unset. Renderers from -1 to 3 on x give size 4 and origin 1.
void LightProbeProxyVolume::InitializeCustomBoxIfUnset()
{
    if (!IsUnsetSize(m_BoundingBoxSize))
        return;
    Vector3f min, max;
    CollectRendererBounds(true, min, max);
    m_BoundingBoxSize = max - min;
    m_BoundingBoxOrigin = (min + max) * 0.5f;
}

// Takes box coordinates to world space. It is the identity for a world-aligned box, whose
// coordinates are world positions already.
Matrix4x4f LightProbeProxyVolume::GetVolumeMatrix() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr || (m_BoundingBoxMode != kProxyVolumeBoxFromLocalRenderers && m_BoundingBoxMode != kProxyVolumeBoxCustom))
        return Matrix4x4f::identity;
    Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == kProxyVolumeBoxCustom)
    {
        // Elements 12 to 14 are the translation column. Multiplied on the right, the origin is
        // applied before the object's transform, so it moves, turns and scales with the object.
        Matrix4x4f translation = Matrix4x4f::identity;
        translation[12] = m_BoundingBoxOrigin.x;
        translation[13] = m_BoundingBoxOrigin.y;
        translation[14] = m_BoundingBoxOrigin.z;
        Matrix4x4f moved;
        MultiplyMatrices4x4Scalar(matrix, translation, moved);
        return moved;
    }
    return matrix;
}

// For the local and custom modes with an invertible transform this undoes GetVolumeMatrix: world
// to local first, then minus the origin. For a world-aligned box it still returns the
// world-to-local matrix, although GetVolumeMatrix gives the identity there.
Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    Matrix4x4f matrix = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    if (m_BoundingBoxMode == kProxyVolumeBoxCustom)
    {
        Matrix4x4f translation = Matrix4x4f::identity;
        translation[12] = -m_BoundingBoxOrigin.x;
        translation[13] = -m_BoundingBoxOrigin.y;
        translation[14] = -m_BoundingBoxOrigin.z;
        Matrix4x4f moved;
        MultiplyMatrices4x4Scalar(translation, matrix, moved);
        return moved;
    }
    return matrix;
}

void LightProbeProxyVolume::UpdateBounds()
{
    if (m_BoundingBoxMode == kProxyVolumeBoxCustom)
        InitializeCustomBoxIfUnset();
    if (m_BoundingBoxMode == kProxyVolumeBoxCustom)
    {
        // The origin is already in GetVolumeMatrix, so the center stays zero; using it here as
        // well would shift the box twice.
        m_LocalCenter = Vector3f(0, 0, 0);
        m_LocalExtents = m_BoundingBoxSize * 0.5f;
    }
    else
    {
        Vector3f min, max;
        // Modes other than 0 and 2 take the world-aligned box, as mode 1.
        CollectRendererBounds(m_BoundingBoxMode == kProxyVolumeBoxFromLocalRenderers, min, max);
        m_LocalCenter = (min + max) * 0.5f;
        m_LocalExtents = (max - min) * 0.5f;
    }
    AABB world;
    TransformAABBByCorners(AABB(m_LocalCenter, m_LocalExtents), GetVolumeMatrix(), world);
    // Compares with the box of the previous call, so moving the object or its renderers asks for
    // new probes only under automatic refresh. The new box is stored in every refresh mode.
    if (m_RefreshMode == kProxyVolumeRefreshAutomatic && (Differs(world.GetCenter(), m_WorldBounds.GetCenter()) || Differs(world.GetExtent(), m_WorldBounds.GetExtent())))
        m_Dirty = true;
    m_WorldBounds = world;
}

// Picks the point count for each axis. A changed count raises m_Dirty only under automatic
// refresh, but the new grid is stored regardless.
void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_LocalExtents * 2.0f;
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform != nullptr && m_BoundingBoxMode != kProxyVolumeBoxFromWorldRenderers)
    {
        const Vector3f scale = transform->GetLocalScale();
        // Local extents are in unscaled units. The absolute value keeps a mirrored object's size
        // positive, as a negative one would give a single point. Extent 2 with scale -3 gives size
        // 12; at density 0.25 that is 3.5, cut to 3, and the tie between 2 and 4 gives 4. Only the
        // object's own scale is used, not its parents'.
        size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
    }
    uint32_t counts[3];
    if (m_ResolutionMode != 0)
    {
        // Explicit counts are not rounded to powers of two. The lower limit of 1 matters because
        // the grid counts are used as divisors.
        counts[0] = std::max(m_ResolutionX, 1u);
        counts[1] = std::max(m_ResolutionY, 1u);
        counts[2] = std::max(m_ResolutionZ, 1u);
    }
    else
    {
        counts[0] = ProxyVolumeCountForSize(size.x, m_ResolutionProbesPerUnit);
        counts[1] = ProxyVolumeCountForSize(size.y, m_ResolutionProbesPerUnit);
        counts[2] = ProxyVolumeCountForSize(size.z, m_ResolutionProbesPerUnit);
    }
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        counts[axis] = std::min(counts[axis], kMaxProxyVolumeResolution);
        changed |= counts[axis] != m_GridResolution[axis];
        m_GridResolution[axis] = counts[axis];
    }
    if (changed && m_RefreshMode == kProxyVolumeRefreshAutomatic)
        m_Dirty = true;
}

// Places points at the centers of n equal cells per axis. The caller passes the matrix, so one
// result of GetVolumeMatrix can serve the whole grid.
Vector3f LightProbeProxyVolume::GetGridPointPosition(uint32_t i, uint32_t j, uint32_t k, const Matrix4x4f& volumeMatrix) const
{
    const uint32_t index[3] = {i, j, k};
    const float center[3] = {m_LocalCenter.x, m_LocalCenter.y, m_LocalCenter.z};
    const float extent[3] = {m_LocalExtents.x, m_LocalExtents.y, m_LocalExtents.z};
    float p[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float n = float(m_GridResolution[axis]);
        // In position mode 0 the box is widened so that the outer points land on its faces. With
        // center 0, extent 3 and 4 points, e is 4 and the step 2, giving -3, -1, 1, 3. In other
        // modes e stays 3 and the points run from -2.25 to 2.25. A single point skips the
        // widening, which would divide by zero, and sits at the center.
        const float e = m_ProbePositionMode == 0 && m_GridResolution[axis] > 1 ? extent[axis] * n / (n - 1.0f) : extent[axis];
        p[axis] = (center[axis] - e) + (float(index[axis]) + 0.5f) * (2.0f * e / n);
    }
    const Vector3f local(p[0], p[1], p[2]);
    return m_BoundingBoxMode == kProxyVolumeBoxFromLocalRenderers || m_BoundingBoxMode == kProxyVolumeBoxCustom ? volumeMatrix.MultiplyPoint3(local) : local;
}

// Falls back to the defaults as a whole if the current slot has no combined texture; if only the
// realtime one is absent, just that entry is replaced.
void LightProbeProxyVolume::GetRenderData(ProbeVolumeData& out) const
{
    const uint32_t combined = ProxyVolumeTextureDeviceID(m_CombinedTextures[m_CurrentSlot]);
    if (combined == 0)
    {
        GetDefaultProbeVolumeData(out);
        return;
    }
    ProbeVolumeData defaults;
    GetDefaultProbeVolumeData(defaults);
    const uint32_t realtime = ProxyVolumeTextureDeviceID(m_RealtimeTextures[m_CurrentSlot]);
    out.volumeTexture = combined;
    out.secondVolumeTexture = realtime != 0 ? realtime : defaults.secondVolumeTexture;
    out.parameter = 1.0f / (4.0f * float(m_GridResolution[0]));
    out.center = m_LocalCenter;
    const float extent[3] = {m_LocalExtents.x, m_LocalExtents.y, m_LocalExtents.z};
    float probeExtent[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float n = float(m_GridResolution[axis]);
        // Has to match the widening in GetGridPointPosition, or lookups miss the texel centers.
        // With extent 3 and 4 points the sent extent is 4, so the point at -3 maps to (-3 + 4) / 8
        // = 0.125, the center of the first of four texels.
        probeExtent[axis] = m_ProbePositionMode == 0 && m_GridResolution[axis] > 1 ? extent[axis] * n / (n - 1.0f) : extent[axis];
    }
    out.extents = Vector3f(probeExtent[0], probeExtent[1], probeExtent[2]);
    out.worldToObject = GetWorldToVolumeMatrix();
    // 0 goes with the world-aligned box, whose center and extents above are in world space.
    out.useDefault = m_BoundingBoxMode == kProxyVolumeBoxFromWorldRenderers ? 0 : 1;
}

int32_t LightProbeProxyVolume::FindStartCell() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    return transform != nullptr ? StartCellIn(*transform) : -1;
}

LightProbeProxyVolume* FindLightProbeProxyVolume(const GameObject& gameObject)
{
    Component* component = gameObject.GetComponentOfType(LightProbeProxyVolume::GetTypeRecord());
    return component != nullptr ? static_cast<LightProbeProxyVolume*>(component) : nullptr;
}

// One body serves reading, writing and the type tree, so the order of these calls is the stored
// layout. Derived state such as bounds, grid and textures is not stored. Reading does not raise
// m_Dirty; a new component has it set by its constructor.
template<typename TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode", kEnumFieldFlags);
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode", kEnumFieldFlags);
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode", kEnumFieldFlags);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kEnumFieldFlags);
}

// The template body is visible only in this source, so a transfer type used elsewhere needs its
// instantiation here to link.
template void LightProbeProxyVolume::Transfer(StreamWriteTransfer& transfer);
template void LightProbeProxyVolume::Transfer(StreamReadTransfer& transfer);
template void LightProbeProxyVolume::Transfer(PPtrRemapTransfer& transfer);
template void LightProbeProxyVolume::Transfer(TypeTreeBuildTransfer& transfer);
template void LightProbeProxyVolume::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

// The particle system renderer's factory, class set-up, settings, stream list, mesh slots, scene
// registration, bounds and stored form.
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// Written with the other fields by TransferSettings. ReadOlderForms converts data stored at
// versions 3, 2 and 1, so a change of the stored form needs a higher number here and a matching
// step there.
constexpr int kParticleSystemRendererVersion = 4;

Object* ProduceParticleSystemRenderer(MemLabel label, ObjectCreationMode)
{
    // The object is built by placement new in memory taken from the caller's label, and a failed
    // allocation gives null instead of an object.
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ParticleSystemRenderer), 16);
    return memory != nullptr ? new (memory) ParticleSystemRenderer(label) : nullptr;
}

// The bool exists only so that its initialiser runs during static initialisation and hands the
// factory, size and class callbacks to the class record.
const bool s_ParticleSystemRendererFunctions = SetEngineClassFunctions(kTypeRecordParticleSystemRenderer, ProduceParticleSystemRenderer,
    sizeof(ParticleSystemRenderer), ParticleSystemRenderer::InitializeClass, nullptr, ParticleSystemRenderer::CleanupClass);

const uint8_t kDefaultStreams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0, kParticleStreamListEnd};

// The stream groups of the older stored mask, bit by bit.
struct StreamMaskGroup
{
    // Up to three stream kinds per bit. Unused places hold the end value, which ReadOlderForms
    // skips while copying.
    uint8_t kinds[3];
};
const StreamMaskGroup kStreamMaskGroups[14] = {
    {{0, 45, 45}}, {{1, 45, 45}}, {{2, 45, 45}}, {{3, 45, 45}}, {{4, 5, 45}}, {{5, 8, 9}}, {{10, 11, 45}},
    {{14, 12, 45}}, {{16, 15, 45}}, {{19, 31, 45}}, {{21, 22, 45}}, {{34, 45, 45}}, {{38, 45, 45}}, {{25, 27, 45}},
};

// Gives null for id 0, for an id that finds no object and for an object that is not a mesh. The
// type check has to come before the static_cast, since a slot holds a bare id that could name any
// object.
Mesh* ResolveMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordMesh) ? static_cast<Mesh*>(object) : nullptr;
}
} // namespace

// Leaves uvStreamCount untouched, so the constructor has to set it separately. The size limits
// written here already satisfy the 0 <= min <= max rule that CheckConsistency enforces.
void ParticleRenderSettings::SetDefaults()
{
    m_RenderMode = kParticleRenderModeBillboard;
    m_SortMode = kParticleSortNone;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    m_UseCustomVertexStreams = false;
    usesNoiseSum = false;
    usesNoiseImpulse = false;
    // Zero marks the derived format as out of date. Each place that replaces the stream list sets
    // it as well, so that ComputeVertexFormat derives the strides and format again.
    streamListHash = 0;
    trailLightingWord = 0;
    // Both lists are cleared whole before the default is copied in, so the bytes behind the end
    // value are zero and equal lists stay equal byte for byte.
    std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
    std::memset(activeStreams, 0, sizeof(activeStreams));
    std::memcpy(m_VertexStreams, kDefaultStreams, sizeof(kDefaultStreams));
    vertexStride = 0;
    recordStride = 0;
    largestMeshExtent = 0.0f;
}

void ParticleDrawState::Clear()
{
    chunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    firstVertexByte = 0;
    firstIndexByte = 0;
    particleCount = 0;
    // This relies on the mesh list staying plain data. A member with a constructor or owned memory
    // would be broken by the memset.
    std::memset(&meshList, 0, sizeof(meshList));
    vertexFormat = nullptr;
    vertexStride = 0;
    trailChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    trailVertexCount = 0;
    trailFirstVertexByte = 0;
    trailLighting = 0;
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabel label)
    : Renderer(label, kRendererTypeParticleSystem)
    , m_SceneRegistrationWanted(true)
    , m_Meshes{0, 0, 0, 0}
    , m_CachedMeshes{0, 0, 0, 0}
    , m_MaskInteraction(0)
{
    m_Settings.SetDefaults();
    // SetDefaults does not write this field, so without this line a new renderer would hold an
    // indeterminate count.
    m_Settings.uvStreamCount = 0;
    m_DrawState.Clear();
    // Particles neither cast nor receive shadows and take no probes unless asked to.
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

const TypeRecord* ParticleSystemRenderer::GetTypeRecord()
{
    return &kTypeRecordParticleSystemRenderer;
}

void ParticleSystemRenderer::InitializeClass()
{
    RegisterParticleRenderNodeExtraction();
}

void ParticleSystemRenderer::CleanupClass()
{
}

// Looks the component up again on each call and keeps no pointer, so callers must handle null,
// both for a missing game object and for one without a particle system. The cast relies on the
// lookup being made with ParticleSystem's own type record.
ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->GetComponentOfType(ParticleSystem::GetTypeRecord())) : nullptr;
}

void ParticleSystemRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    // Slot 0 is the particle material, slot 1 the trail material.
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    // Transfer only stores mesh ids and the mask mode. The usable meshes, the largest extent and
    // the material property are derived from them here, once the stored values are in place.
    UpdateCachedMeshes();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // NaN compares false and becomes 0.
    m_Settings.m_MinParticleSize = m_Settings.m_MinParticleSize > 0.0f ? m_Settings.m_MinParticleSize : 0.0f;
    // Runs after the minimum is settled, so the result is never below it: 0.7 and 0.5 become 0.7
    // and 0.7. fmax returns the other operand for a NaN, so a NaN maximum becomes the minimum.
    m_Settings.m_MaxParticleSize = std::fmax(m_Settings.m_MaxParticleSize, m_Settings.m_MinParticleSize);
    const float normal = m_Settings.m_NormalDirection;
    // Clamps to 0..1. Both comparisons fail for a NaN, which therefore ends as 0.
    m_Settings.m_NormalDirection = normal > 1.0f ? 1.0f : (normal > 0.0f ? normal : 0.0f);
}

void ParticleSystemRenderer::Reset()
{
    Renderer::Reset();
    const float extent = m_Settings.largestMeshExtent;
    const uint16_t uvCount = m_Settings.uvStreamCount;
    m_Settings.SetDefaults();
    // The cached meshes and what was derived from them stay until the meshes are resolved again.
    m_Settings.largestMeshExtent = extent;
    m_Settings.uvStreamCount = uvCount;
    for (int32_t& mesh : m_Meshes)
        mesh = 0;
    m_MaskInteraction = 0;
}

void ParticleSystemRenderer::ScriptReset()
{
    Renderer::ScriptReset();
    // The qualified call bypasses virtual dispatch and runs exactly this class's Reset, which in
    // turn runs the base Reset after the base ScriptReset.
    ParticleSystemRenderer::Reset();
}

// Registering leaves the decision to UpdateSceneMembership, while unregistering takes the renderer
// out directly. Unregistering one that is not in the scene only records the wish.
void ParticleSystemRenderer::SetSceneRegistration(bool registered)
{
    m_SceneRegistrationWanted = registered;
    if (registered)
        UpdateSceneMembership();
    else if (IsInScene())
        RemoveFromScene();
}

bool InvertParticleBoundsFrame(const float a[9], float out[9])
{
    // Columns of A: s is the root mean square column length; Â = A / s.
    float sum = 0.0f;
    for (int i = 0; i < 9; ++i)
        sum += a[i] * a[i];
    // The sum of all nine squares is the sum of the three squared column lengths, so a third of it
    // is their mean. A uniform scale of 2 gives 12, then 4, and s = 2.
    const float mean = sum * 0.33333299f;
    // Written as a negated comparison so that a NaN frame also takes this branch and yields the
    // zero matrix.
    if (!(mean >= 1e-30f))
    {
        for (int i = 0; i < 9; ++i)
            out[i] = 0.0f;
        return false;
    }
    // Dividing by s makes the determinant test below independent of the overall scale. A uniform
    // scale of 0.001 has a determinant of 1e-9 and would look singular, but after the division it
    // is 1.
    const float s = std::sqrt(mean);
    float h[9];
    for (int i = 0; i < 9; ++i)
        h[i] = a[i] / s;
    auto at = [](const float* m, int r, int c) { return m[c * 3 + r]; };
    const float det = at(h, 0, 0) * (at(h, 1, 1) * at(h, 2, 2) - at(h, 1, 2) * at(h, 2, 1)) -
        at(h, 0, 1) * (at(h, 1, 0) * at(h, 2, 2) - at(h, 1, 2) * at(h, 2, 0)) + at(h, 0, 2) * (at(h, 1, 0) * at(h, 2, 1) - at(h, 1, 1) * at(h, 2, 0));
    if (std::fabs(det) > 1e-6f)
    {
        // The adjugate over the determinant, then / s again: A's own inverse.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // The rows come from c and the columns from r, which transposes the cofactors into
                // the adjugate. The cyclic indices already carry the alternating signs, so no
                // separate sign factor is needed. For r = 0, c = 1 this gives h21*h02 - h22*h01.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                const float cofactor = at(h, r1, c1) * at(h, r2, c2) - at(h, r1, c2) * at(h, r2, c1);
                out[c * 3 + r] = cofactor / det / s;
            }
        return true;
    }
    // Nearly singular: the pseudo-inverse from the eigenvectors of ÂᵀÂ (cyclic Jacobi sweeps):
    // pinv(Â) = sum over eigenvalues l of v (Â v)ᵀ / l, leaving out the singular values below 1e-6.
    double m[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k)
                dot += double(at(h, k, i)) * double(at(h, k, j));
            m[i][j] = dot;
        }
    // Each sweep visits the pairs (0,1), (0,2) and (1,2). The number of sweeps is fixed and there
    // is no convergence test; pairs already at zero are skipped.
    for (int sweep = 0; sweep < 8; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                // An entry that is already zero needs no rotation and would make the division for
                // theta fail.
                if (std::fabs(m[p][q]) < 1e-300)
                    continue;
                const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
                // The smaller root of t² + 2·theta·t - 1 = 0, which keeps the rotation within 45
                // degrees. With equal diagonal entries theta is 0, t is 1 and c and sn are both
                // about 0.707.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                // The columns are rotated first and the rows after, which together keep m
                // symmetric and bring m[p][q] to zero. Both old values are read before either is
                // written, because each new value needs both.
                for (int k = 0; k < 3; ++k)
                {
                    const double mkp = m[k][p], mkq = m[k][q];
                    m[k][p] = c * mkp - sn * mkq;
                    m[k][q] = sn * mkp + c * mkq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const double mpk = m[p][k], mqk = m[q][k];
                    m[p][k] = c * mpk - sn * mqk;
                    m[q][k] = sn * mpk + c * mqk;
                }
                // v collects the same column rotations, so after the sweeps column e of v is the
                // eigenvector that belongs to m[e][e].
                for (int k = 0; k < 3; ++k)
                {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
    double result[3][3] = {};
    for (int e = 0; e < 3; ++e)
    {
        const double l = m[e][e];
        // The root of the eigenvalue is the singular value. fabs covers a tiny eigenvalue that
        // rounding made negative, and the negated test also skips NaN. A skipped direction adds
        // nothing, so the inverse maps it to zero instead of dividing by almost nothing.
        if (!(std::sqrt(std::fabs(l)) >= 1e-6))
            continue;
        double av[3];
        for (int r = 0; r < 3; ++r)
            av[r] = double(at(h, r, 0)) * v[0][e] + double(at(h, r, 1)) * v[1][e] + double(at(h, r, 2)) * v[2][e];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result[r][c] += v[r][e] * av[c] / l;
    }
    // Undoes the scaling by s. For the flat frame diag(1, 1, 0), s is about 0.816 and the scaled
    // entries about 1.225. Their eigenvalues are 1.5, so the sum holds 1.225 / 1.5 = 0.816, and
    // dividing by s gives diag(1, 1, 0).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = float(result[r][c] / s);
    return true;
}

// Takes the world box from the particle system and maps it back into a local box, the reverse of
// deriving the world box from a local one. Both boxes and the current and previous matrices are
// then stored in the transform info.
void ParticleSystemRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    ParticleSystem* system = GetParticleSystem();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        Renderer::UpdateTransformInfo(updateFrame, tableBounds);
        return;
    }
    Matrix4x4f m = transform->GetLocalToWorldMatrix();
    const Vector3f translation(m.m_Data[12], m.m_Data[13], m.m_Data[14]);
    // Without a particle system both boxes keep zero extent, the world one at the transform's
    // translation.
    AABB world(translation, Vector3f(0.0f, 0.0f, 0.0f));
    AABB local(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (system != nullptr)
    {
        world = system->GetWorldBounds();
        float inverse[9];
        Vector3f origin = translation;
        if (system->GetScalingMode() != kParticleScalingHierarchy)
        {
            origin = transform->GetPosition();
            Matrix3x3f rotation;
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
            // In this mode the frame is rotation and position without scale, and the inverse of a
            // rotation is its transpose, hence the swapped indices.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    inverse[c * 3 + r] = rotation.Get(c, r);
        }
        else
        {
            // Takes the three axis columns and leaves out elements 3, 7 and 11, the bottom row of
            // the 4x4 matrix.
            const float a[9] = {m.m_Data[0], m.m_Data[1], m.m_Data[2], m.m_Data[4], m.m_Data[5], m.m_Data[6], m.m_Data[8], m.m_Data[9], m.m_Data[10]};
            // The result is not checked because a frame of no size still fills inverse with zeros.
            // The local box then shrinks to a point at the origin.
            InvertParticleBoundsFrame(a, inverse);
        }
        const Vector3f d = world.GetCenter() - origin;
        const Vector3f e = world.GetExtent();
        Vector3f centre, extent;
        for (int r = 0; r < 3; ++r)
        {
            centre[r] = inverse[r] * d.x + inverse[3 + r] * d.y + inverse[6 + r] * d.z;
            // Absolute values make the local box enclose the turned world box, whatever the signs
            // of the axes. Under a quarter turn about z, extents (2, 1, 0) become (1, 2, 0);
            // signed entries could give negative extents.
            extent[r] = std::fabs(inverse[r]) * e.x + std::fabs(inverse[3 + r]) * e.y + std::fabs(inverse[6 + r]) * e.z;
        }
        local = AABB(centre, extent);
    }
    SetLocalAABB(local);
    RendererTransformInfo& info = GetTransformInfoForUpdate();
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[15] = 1.0f;
    // On the first update the previous matrix equals the current one, so no motion appears. In a
    // new frame it takes the matrix of the last update. A second update within one frame leaves it
    // alone: after updates in frames 10, 10 and 11, it holds the second matrix of frame 10.
    if (info.lastUpdateCounter == -1)
        info.previousWorldMatrix = m;
    else if (info.lastUpdateCounter != updateFrame)
        info.previousWorldMatrix = info.worldMatrix;
    // The counter and the world matrix may only be overwritten after the block above, which reads
    // the old values of both.
    info.lastUpdateCounter = updateFrame;
    info.worldMatrix = m;
    info.localAABB = local;
    info.worldAABB = world;
    info.transformType = int32_t(transform->GetWorldScaleKind());
    if (tableBounds != nullptr)
        *tableBounds = world;
    MarkTransformInfoUpdated();
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        ParticleSystem::RestoreFromCulling(*system);
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
}

void ParticleSystemRenderer::SetActiveVertexStreams(const int32_t* kinds, int32_t count)
{
    // Limits the count to 0..kParticleStreamKindCount, so that a full list still leaves the last
    // byte of the array for the end value.
    const int32_t kept = count < kParticleStreamKindCount ? (count > 0 ? count : 0) : kParticleStreamKindCount;
    std::memset(m_Settings.m_VertexStreams, 0, sizeof(m_Settings.m_VertexStreams));
    // An empty request, including a negative count, is stored as a list of Position alone.
    if (kept == 0)
    {
        m_Settings.m_VertexStreams[0] = kParticleStreamPosition;
        m_Settings.m_VertexStreams[1] = kParticleStreamListEnd;
    }
    else
    {
        for (int32_t i = 0; i < kept; ++i)
            m_Settings.m_VertexStreams[i] = uint8_t(kinds[i]);
        m_Settings.m_VertexStreams[kept] = kParticleStreamListEnd;
    }
    m_Settings.m_UseCustomVertexStreams = true;
    m_Settings.streamListHash = 0;
}

// Counts the entries before the end value, plus one for the implicit position when the list does
// not name it. A list of only Normal gives 2, and the default list gives 4. A list with no end
// value among the entries scanned gives the full kind count.
int32_t ParticleSystemRenderer::GetActiveVertexStreamsCount() const
{
    bool hasPosition = false;
    for (int32_t i = 0; i < kParticleStreamKindCount; ++i)
    {
        const uint8_t kind = m_Settings.m_VertexStreams[i];
        if (kind == kParticleStreamListEnd)
            return i + (hasPosition ? 0 : 1);
        hasPosition |= kind == kParticleStreamPosition;
    }
    return kParticleStreamKindCount;
}

void ParticleSystemRenderer::GetActiveVertexStreams(int32_t* out, int32_t capacity) const
{
    const int32_t count = GetActiveVertexStreamsCount();
    const int32_t n = count < capacity ? count : capacity;
    for (int32_t i = 0; i < n; ++i)
    {
        const uint8_t kind = m_Settings.m_VertexStreams[i];
        // A list without Position counts the implicit position stream: it reads as Position, not
        // as the end value behind the list.
        out[i] = kind == kParticleStreamListEnd ? int32_t(kParticleStreamPosition) : int32_t(kind);
    }
}

// Counts each slot that resolves to a mesh. This can exceed the number of cached meshes, because
// UpdateCachedMeshes also rejects meshes without exactly one sub-mesh.
int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (int32_t id : m_Meshes)
        count += ResolveMesh(id) != nullptr ? 1 : 0;
    return count;
}

void ParticleSystemRenderer::SetMesh(int slot, int32_t meshInstanceID)
{
    if (slot < 0 || slot >= 4)
        return;
    m_Meshes[slot] = meshInstanceID;
    // All four slots are worked through again, since the largest extent is a maximum over them and
    // can shrink when one mesh is replaced.
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    // Slots keep instance ids, resolved again by each pass, so that a deleted mesh is never reached.
    m_Settings.largestMeshExtent = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        m_CachedMeshes[i] = 0;
        Mesh* mesh = ResolveMesh(m_Meshes[i]);
        // Only a mesh with exactly one sub-mesh is usable. For others the cached id stays 0 and
        // their size does not count, while m_Meshes keeps what was assigned.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        m_CachedMeshes[i] = m_Meshes[i];
        const Vector3f extent = mesh->GetLocalAABB().GetExtent();
        // The length from the centre of the box to a corner: extent (3, 4, 0) gives 5.
        const float length = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
        m_Settings.largestMeshExtent = std::fmax(m_Settings.largestMeshExtent, length);
    }
    // Outside mesh mode a change of meshes leaves the derived vertex format valid, so its hash is
    // kept.
    if (m_Settings.m_RenderMode == kParticleRenderModeMesh)
        m_Settings.streamListHash = 0;
}

void ParticleSystemRenderer::SetMaskInteraction(int32_t mode)
{
    m_MaskInteraction = mode;
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    // The name is turned into an id on the first call and shared by all renderers from then on.
    static int32_t s_Name = -1;
    if (s_Name < 0)
        s_Name = PropertyNameToID("_MaskInteractionEnabled");
    PropertySheet& sheet = GetWritablePropertySheet();
    // The property only tells off from on: modes 1 and 2 both write 1.
    sheet.SetFloat(s_Name, m_MaskInteraction != 0 ? 1.0f : 0.0f);
}

template<typename TransferFunction>
void ParticleSystemRenderer::TransferStreamList(TransferFunction& transfer)
{
    // The stored list is the entries before the end value; a stored list longer than the renderer
    // holds is consumed whole so that the stream stays in step, and its first 45 are kept.
    dynamic_array<uint8_t> list(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        for (int i = 0; i < kParticleStreamKindCount && m_Settings.m_VertexStreams[i] != kParticleStreamListEnd; ++i)
            list.push_back(m_Settings.m_VertexStreams[i]);
    }
    else
    {
        // A read also starts from the current entries, so if the transfer leaves the list
        // untouched, the renderer keeps its streams.
        for (int i = 0; i < kParticleStreamKindCount && m_Settings.m_VertexStreams[i] != kParticleStreamListEnd; ++i)
            list.push_back(m_Settings.m_VertexStreams[i]);
    }
    transfer.Transfer(list, "m_VertexStreams");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // A stored end value ends the list there: nothing behind it is kept.
        size_t kept = list.size() < size_t(kParticleStreamKindCount) ? list.size() : size_t(kParticleStreamKindCount);
        // Lowering kept also ends the loop, so the first end value wins: Position, end, Color
        // keeps one entry.
        for (size_t i = 0; i < kept; ++i)
            if (list[i] == kParticleStreamListEnd)
                kept = i;
        std::memset(m_Settings.m_VertexStreams, 0, sizeof(m_Settings.m_VertexStreams));
        for (size_t i = 0; i < kept; ++i)
            m_Settings.m_VertexStreams[i] = list[i];
        // kept is at most the kind count, so this index stays inside the array and the list is
        // terminated after any read.
        m_Settings.m_VertexStreams[kept] = kParticleStreamListEnd;
        m_Settings.streamListHash = 0;
    }
}

template<typename TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TransferSettings(transfer);
}

// Reading and writing share this one sequence of calls, so the order of the calls is the order of
// the stored fields. Moving, adding or removing one changes the stored form.
template<typename TransferFunction>
void ParticleSystemRenderer::TransferSettings(TransferFunction& transfer)
{
    transfer.SetVersion(kParticleSystemRendererVersion);
    const uint16_t renderModeBefore = m_Settings.m_RenderMode;
    // A reference remap visits only the mesh references below; the plain values hold no object ids
    // to remap.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Settings.m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_Settings.m_SortMode, "m_SortMode");
        transfer.Transfer(m_Settings.m_MinParticleSize, "m_MinParticleSize");
        transfer.Transfer(m_Settings.m_MaxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(m_Settings.m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_Settings.m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_Settings.m_LengthScale, "m_LengthScale");
        transfer.Transfer(m_Settings.m_SortingFudge, "m_SortingFudge");
        transfer.Transfer(m_Settings.m_NormalDirection, "m_NormalDirection");
        transfer.Transfer(m_Settings.m_RenderAlignment, "m_RenderAlignment");
        transfer.Transfer(m_Settings.m_Pivot, "m_Pivot");
        transfer.Transfer(m_Settings.m_UseCustomVertexStreams, "m_UseCustomVertexStreams");
        transfer.Align();
        TransferStreamList(transfer);
    }
    for (int i = 0; i < 4; ++i)
    {
        static const char* const kNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
        PPtr<Mesh> mesh(m_Meshes[i]);
        transfer.Transfer(mesh, kNames[i]);
        // The PPtr is a temporary, so its id must be copied back to the slot whenever the transfer
        // may have changed it. For a remap, the pass itself says whether it reads references in.
        bool store = TransferFunction::IsReading();
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            store = transfer.IsReadingReferences();
        if (store)
            m_Meshes[i] = mesh.GetInstanceID();
    }
    // Has to follow the fields above, because the conversions test the render mode and scale the
    // pivot that were just read. They also replace the stream list.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        ReadOlderForms(transfer, 0);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    if (m_Settings.m_RenderMode != renderModeBefore)
        m_Settings.streamListHash = 0;
}

// The steps build on each other, from newest to oldest: version 3 data gets only the alignment and
// pivot changes, version 2 also gets its stream list from the mask, and version 1 may also switch
// custom streams on.
void ParticleSystemRenderer::ReadOlderForms(TypeTreeReadTransfer& transfer, uint32_t)
{
    if (!transfer.IsStoredVersionAtMost(3))
        return;
    if (m_Settings.m_RenderMode == kParticleRenderModeMesh)
        m_Settings.m_RenderAlignment = kParticleAlignLocal;
    // Stretched pivots were stored at twice their effect.
    if (m_Settings.m_RenderMode == kParticleRenderModeStretched)
        m_Settings.m_Pivot = m_Settings.m_Pivot * 0.5f;
    if (!transfer.IsStoredVersionAtMost(2))
        return;
    int32_t mask = 27;
    // A failed read puts the default back, whatever the call left in mask.
    if (!transfer.ReadPrimitiveField(mask, "m_VertexStreamMask", "int"))
        mask = 27;
    std::memset(m_Settings.m_VertexStreams, 0, sizeof(m_Settings.m_VertexStreams));
    int n = 0;
    // Groups are appended in bit order. The default 27 has bits 0, 1, 3 and 4 set and gives the
    // kinds 0, 1, 3, 4 and 5. All 14 bits together give 23 entries.
    for (int bit = 0; bit < 14; ++bit)
    {
        if ((uint32_t(mask) & (1u << bit)) == 0)
            continue;
        for (uint8_t kind : kStreamMaskGroups[bit].kinds)
            if (kind != kParticleStreamListEnd && n < kParticleStreamKindCount)
                m_Settings.m_VertexStreams[n++] = kind;
    }
    m_Settings.m_VertexStreams[n] = kParticleStreamListEnd;
    m_Settings.streamListHash = 0;
    // Version 1 data with a mask other than the default is taken as a custom list, so the flag is
    // switched on for it.
    if (transfer.IsStoredVersionAtMost(1) && mask != 27)
        m_Settings.m_UseCustomVertexStreams = true;
}

// The template bodies are in this source file, so other files can link only against the transfer
// types listed here. A new transfer type needs its own line.
template void ParticleSystemRenderer::TransferSettings(StreamWriteTransfer& transfer);
template void ParticleSystemRenderer::TransferSettings(StreamReadTransfer& transfer);
template void ParticleSystemRenderer::TransferSettings(StreamReadTransferSwapped& transfer);
template void ParticleSystemRenderer::TransferSettings(TypeTreeBuildTransfer& transfer);
template void ParticleSystemRenderer::TransferSettings(TypeTreeReadTransfer& transfer);
template void ParticleSystemRenderer::Transfer(StreamWriteTransfer& transfer);
template void ParticleSystemRenderer::Transfer(StreamReadTransfer& transfer);
template void ParticleSystemRenderer::Transfer(PPtrRemapTransfer& transfer);
template void ParticleSystemRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleSystemRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

/*
 * Turns a component's level list into a manager record plus a membership on the renderers the list
 * names, and keeps the two in step. Registration asks the manager for an index and then claims
 * renderers; unregistration undoes this in reverse order. The setters for levels, reference point
 * and size rebuild both record and claims, while the two fade setters rewrite the record alone.
 * The manager changes the shared index through a callback when it moves a record, and zero means
 * unregistered. Bounds calculation and serialization work on the stored levels and need no
 * registration.
 */
#include "Runtime/Effects/LODGroup.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/LODSelection.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace
{
Object* ProduceLODGroup(MemLabel label, ObjectCreationMode)
{
    // The object is built in place in this block, so the size and alignment must suit LODGroup
    // itself; the same size is given to SetEngineClassFunctions below.
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LODGroup), 16);
    return new (memory) LODGroup(label);
}

// The call runs during static initialization. The bool only gives it a place to happen, and
// nothing reads the value.
const bool s_LODGroupFunctions =
    SetEngineClassFunctions(kTypeRecordLODGroup, ProduceLODGroup, sizeof(LODGroup), LODGroup::InitializeClass, nullptr, LODGroup::CleanupClass);

constexpr uint32_t kReferencePointMetaFlags = kCompactValueFlag;
constexpr uint32_t kEnabledMetaFlags = kHideInEditorMask;
// CalculateBounds starts from this value, and RecalculateBounds compares against it to learn that
// no box was added.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The level layout data of version 1 stored the fade mode per level.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    // On upgrade only the first level's value decides the group's fade mode; those of later levels
    // are dropped.
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// Returns null for an empty slot, for an id that yields no object and for an object that is not a
// Renderer. Callers skip such entries, so a level list may hold gaps.
Renderer* FindRenderer(const LODRenderer& entry)
{
    if (entry.renderer.IsNull())
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(entry.renderer.GetInstanceID());
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}

// The index is narrowed to 32 bits and then to the bits of kSceneRendererLODGroupMask; higher bits
// are dropped without a report.
void WriteMembership(Renderer& renderer, LODGroup* group, size_t index, uint8_t mask)
{
    renderer.SetLODMembership(RendererLODMembership{group, static_cast<uint32_t>(index) & kSceneRendererLODGroupMask, mask});
}

// Null means that no group claims the renderer. ClaimRenderers compares this pointer to tell its
// own renderers from those of another group.
LODGroup* LinkOf(const Renderer& renderer) { return static_cast<LODGroup*>(renderer.GetLODMembership().group); }

// Widens the bounds to enclose centre minus and plus extent: on one axis, centre 2 and extent 3
// cover -1 to 5. With inverted infinite bounds as the start, the first box sets both ends.
void GrowBounds(BoundsMinMax& bounds, const AABB& box)
{
    const Vector3f low = box.m_Center - box.m_Extent;
    const Vector3f high = box.m_Center + box.m_Extent;
    bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, low.x), std::min(bounds.m_Min.y, low.y), std::min(bounds.m_Min.z, low.z));
    bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, high.x), std::max(bounds.m_Max.y, high.y), std::max(bounds.m_Max.z, high.z));
}

// Keeps a box with an infinite or NaN component out of the union, where it could swamp the finite
// boxes.
bool IsFiniteBox(const AABB& box)
{
    const float values[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Plain function form of SetLODGroupIndex, in the shape the manager's callback pointer takes.
void MovedRecord(LODGroup* group, size_t index) { group->SetLODGroupIndex(index); }

// A destroyed renderer that a group still claims leaves its list.
void ReleaseDestroyedRenderer(void* group, Renderer* renderer) { static_cast<LODGroup*>(group)->RemoveClaimedRenderer(renderer); }
} // namespace

LODGroup::LODGroup(MemLabel label)
    : Component(label)
    , m_LocalReferencePoint(0.0f, 0.0f, 0.0f)
    , m_Size(1.0f)
    , m_FadeMode(kLODFadeModeNone)
    , m_AnimateCrossFading(false)
    , m_Enabled(true)
    , m_LODs(kMemDynamicArray)
    , m_ManagerIndex(0)
    , m_ClaimedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup()
{
    // Deactivation has unregistered a group destroyed normally; one deleted while registered must
    // leave no record or renderer link pointing at it.
    if (m_ManagerIndex != 0)
        UnregisterFromManager();
    m_ClaimedRenderers.clear_dealloc();
    m_LODs.clear_dealloc();
}

const TypeRecord* LODGroup::GetTypeRecord() { return &kTypeRecordLODGroup; }

// Installs the callbacks through which record moves, destroyed renderers and fade queries reach
// the LOD code. They must be in place before a group registers, or a moved record would leave its
// group with an old index.
void LODGroup::InitializeClass()
{
    SetLODGroupIndexMovedFunction(MovedRecord);
    SetRendererLODGroupReleaseFunction(ReleaseDestroyedRenderer);
    SetRenderNodeLODFadeFunction(ComputeLODFade);
}

void LODGroup::CleanupClass()
{
    SetLODGroupIndexMovedFunction(nullptr);
    SetRendererLODGroupReleaseFunction(nullptr);
    SetRenderNodeLODFadeFunction(nullptr);
}

// Null without a game object. Callers then fall back to an identity placement: the local point is
// used as the world point, and the scale is 1.
Transform* LODGroup::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Lifecycle.

void LODGroup::OnLoaded()
{
    Component::OnLoaded();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // A group that is loaded again while registered gives up its record first, so
    // RegisterWithManager starts from index zero and the group does not end up with two records.
    // The new record also starts without a forced level.
    if (m_ManagerIndex != 0)
        UnregisterFromManager();
    if (active)
        RegisterWithManager();
    if (m_ManagerIndex != 0)
        RefreshRecordAndClaims();
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    // Level numbers become bits of an 8-bit mask, so stored data with more levels is cut to the
    // limit before use.
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize_initialized(kMaximumLODLevels);
}

void LODGroup::Reset()
{
    Component::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear_dealloc();
}

// Expects the empty list that Reset leaves, since the levels are appended. They carry no renderers
// and no fade width. At a relative height of 0.4 the second level applies, as 0.4 is below 0.6 but
// not below 0.3.
void LODGroup::ScriptReset()
{
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (float h : heights)
    {
        LOD level;
        level.screenRelativeHeight = h;
        m_LODs.push_back(level);
    }
}

void LODGroup::Deactivate(int)
{
    if (m_ManagerIndex != 0)
        UnregisterFromManager();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before registering, because RegisterWithManager returns early while the flag is
    // false. On an inactive object the flag changes but no record is made.
    m_Enabled = enabled;
    if (m_ManagerIndex != 0)
        UnregisterFromManager();
    GameObject* gameObject = GetGameObjectPtr();
    if (enabled && gameObject != nullptr && gameObject->IsActive())
        RegisterWithManager();
}

// Registration and claims.

LODGroupDescription LODGroup::Describe(LODLevelDescription (&levels)[kMaximumLODLevels]) const
{
    const int count = std::min(GetLODCount(), int(kMaximumLODLevels));
    for (int i = 0; i < count; ++i)
        levels[i] = LODLevelDescription{m_LODs[i].screenRelativeHeight, m_LODs[i].fadeTransitionWidth, int32_t(m_LODs[i].renderers.size())};
    // True only if the last level has exactly one renderer and it resolves to a billboard. The
    // manager uses this to start cross-fading one level earlier in the speed tree mode.
    bool lastIsBillboard = false;
    if (count > 0 && m_LODs[count - 1].renderers.size() == 1)
        if (Renderer* renderer = FindRenderer(m_LODs[count - 1].renderers[0]))
            lastIsBillboard = renderer->GetRendererType() == kRendererTypeBillboard;
    // The result points into the caller's levels array, so it must not outlive that array. The
    // const_cast is there because the description carries a mutable group pointer, which the
    // manager stores.
    return LODGroupDescription{const_cast<LODGroup*>(this), GetInstanceID(), m_FadeMode, m_AnimateCrossFading, lastIsBillboard, count, levels};
}

// Expects an unregistered group, as it overwrites the index; callers unregister first. A disabled
// group or an absent manager leaves the index at zero.
void LODGroup::RegisterWithManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (!m_Enabled || manager == nullptr)
        return;
    LODLevelDescription levels[kMaximumLODLevels];
    m_ManagerIndex = manager->AddLODGroup(Describe(levels), GetWorldReferencePoint(), GetWorldSpaceSize(), true);
    // Zero means that the manager was full. No renderer is then claimed, since a claim would carry
    // an index with no record behind it.
    if (m_ManagerIndex != 0)
        ClaimRenderers();
}

void LODGroup::UnregisterFromManager()
{
    if (m_ManagerIndex == 0)
        return;
    // Claims go first. RemoveLODGroup may call SetLODGroupIndex on this very group when its record
    // is the last one, and the emptied list keeps that call from writing to renderers again.
    ReleaseClaimedRenderers();
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->RemoveLODGroup(m_ManagerIndex);
    // Must follow the removal, because the callback made there can set the index to a nonzero
    // value.
    m_ManagerIndex = 0;
}

void LODGroup::UpdateManagerRecord()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (m_ManagerIndex == 0 || manager == nullptr)
        return;
    LODLevelDescription levels[kMaximumLODLevels];
    manager->UpdateLODGroup(m_ManagerIndex, Describe(levels), GetWorldReferencePoint(), GetWorldSpaceSize());
}

// Brings a registered group fully up to date after its levels or placement values change.
// Releasing before claiming clears old mask bits; without it, a renderer taken out of one level
// would keep that level's bit, as ClaimRenderers only adds bits.
void LODGroup::RefreshRecordAndClaims()
{
    if (m_ManagerIndex == 0)
        return;
    UpdateManagerRecord();
    ReleaseClaimedRenderers();
    ClaimRenderers();
}

// Walks the levels and gives an unclaimed renderer this group's link, index and level bit. A
// renderer listed in levels 0 and 2 is claimed at level 0 with mask 1 and then widened to mask 5.
// It enters the claimed list once, on the first claim.
void LODGroup::ClaimRenderers()
{
    const int count = std::min(GetLODCount(), int(kMaximumLODLevels));
    for (int i = 0; i < count; ++i)
    {
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = FindRenderer(entry);
            if (renderer == nullptr)
                continue;
            LODGroup* link = LinkOf(*renderer);
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            if (link == this)
            {
                const RendererLODMembership& current = renderer->GetLODMembership();
                WriteMembership(*renderer, this, m_ManagerIndex, static_cast<uint8_t>(current.mask | bit));
            }
            else if (link != nullptr)
            {
                // The group that claimed first keeps the renderer. This one only warns, and does
                // not put the renderer in its claimed list, so a later release cannot undo the
                // other group's claim.
                ReportLogEntry(Format(kLODGroupTwoGroupsMessage, renderer->GetName(), GetName(), link->GetName()).c_str(), 0, __FILE__, __LINE__,
                    kLogModeWarning, renderer->GetInstanceID());
            }
            else
            {
                WriteMembership(*renderer, this, m_ManagerIndex, bit);
                m_ClaimedRenderers.push_back(renderer);
            }
        }
    }
}

// Touches only renderers this group claimed, so links held by other groups survive. The list holds
// raw pointers, which is why a destroyed renderer has to leave it through RemoveClaimedRenderer.
void LODGroup::ReleaseClaimedRenderers()
{
    for (Renderer* renderer : m_ClaimedRenderers)
        renderer->SetLODMembership(RendererLODMembership{nullptr, 0, 0});
    m_ClaimedRenderers.resize_uninitialized(0);
}

// Renderers store a copy of the index, so the copies must change together with the group's own.
// The level masks are kept as they are.
void LODGroup::SetLODGroupIndex(size_t index)
{
    m_ManagerIndex = index;
    for (Renderer* renderer : m_ClaimedRenderers)
    {
        const RendererLODMembership& current = renderer->GetLODMembership();
        WriteMembership(*renderer, this, index, current.mask);
    }
}

// Stops at the first match, as a renderer is listed at most once. List order carries no meaning,
// so the last entry can fill the gap. An unknown renderer changes nothing.
void LODGroup::RemoveClaimedRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_ClaimedRenderers.size(); ++i)
    {
        if (m_ClaimedRenderers[i] != renderer)
            continue;
        m_ClaimedRenderers[i] = m_ClaimedRenderers.back();
        m_ClaimedRenderers.pop_back();
        return;
    }
}

// Reads the mask from the level lists and not from the claims, so it also answers for an
// unregistered group or for a renderer that another group holds. Id 0 is excluded because empty
// slots hold it and would match.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, int32_t& index, uint8_t& mask) const
{
    mask = 0;
    const int32_t id = renderer.GetInstanceID();
    const int count = std::min(GetLODCount(), int(kMaximumLODLevels));
    for (int i = 0; i < count; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id && id != 0)
                mask = static_cast<uint8_t>(mask | (1u << i));
    index = static_cast<int32_t>(m_ManagerIndex);
}

// Setters.

void LODGroup::SetLODs(const LOD* lods, int count)
{
    // Clearing the list would free the very array being copied from, so passing the group's own
    // data leaves the levels unchanged, whatever the count.
    if (lods == m_LODs.data())
        return;
    count = std::clamp(count, 0, int(kMaximumLODLevels));
    m_LODs.clear_dealloc();
    m_LODs.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_LODs.push_back(lods[i]);
    RefreshRecordAndClaims();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    RefreshRecordAndClaims();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    RefreshRecordAndClaims();
}

// Claims depend on neither the fade mode nor the animation flag, so this and SetAnimateCrossFading
// rewrite the record only, and only when the value differs.
void LODGroup::SetFadeMode(int32_t mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    UpdateManagerRecord();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    UpdateManagerRecord();
}

void LODGroup::ForceLOD(int index)
{
    if (index >= GetLODCount())
    {
        ReportLogEntry(kForceLODOutOfRangeMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    LODGroupManager* manager = GetLODGroupManager();
    if (m_ManagerIndex == 0 || manager == nullptr)
    {
        ReportLogEntry(kForceLODDisabledMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    // Level 2 becomes mask 4, and a negative index becomes mask 0, which ends forcing. The mask
    // lives in the manager's record, so it survives record updates but not unregistration.
    manager->SetForcedMask(m_ManagerIndex, index >= 0 ? static_cast<uint8_t>(1u << index) : uint8_t(0));
}

// Placement and bounds.

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceScale() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    // The largest axis counts, regardless of sign: a scale of (-3, 1, 2) gives 3, so a mirrored
    // object keeps a positive scale.
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

// Unites the boxes of the listed renderers in this group's local space. Entries that do not
// resolve, or have no game object, are skipped. If nothing is added, the inverted infinite bounds
// come back unchanged.
BoundsMinMax LODGroup::CalculateBounds(bool fromAssets) const
{
    BoundsMinMax bounds(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    Transform* own = GetTransform();
    const Matrix4x4f worldToLocal = own != nullptr ? own->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& level : m_LODs)
    {
        for (const LODRenderer& entry : level.renderers)
        {
            Renderer* renderer = FindRenderer(entry);
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB box;
            Matrix4x4f rendererToWorld = Matrix4x4f::identity;
            if (fromAssets)
            {
                // The renderer's own local box: what its mesh (or its card) gives it.
                box = renderer->GetLocalAABB();
                rendererToWorld = renderer->GetTransformInfo().worldMatrix;
            }
            else
            {
                if (!GetRendererWorldAABB(renderer->GetGameObjectPtr(), &box))
                    continue;
                if (Transform* placing = renderer->GetEffectiveTransform())
                    rendererToWorld = placing->GetLocalToWorldMatrix();
            }
            if (!IsFiniteBox(box))
                continue;
            Matrix4x4f m;
            // One combined matrix takes the box from the renderer's space through world space into
            // the group's. Working in local space keeps the result valid when the group itself
            // moves later.
            MultiplyMatrices4x4Scalar(worldToLocal, rendererToWorld, m);
            AABB local;
            TransformAABBByCorners(box, m, local);
            GrowBounds(bounds, local);
        }
    }
    return bounds;
}

BoundsMinMax LODGroup::CalculateLocalBounds() const { return CalculateBounds(false); }

BoundsMinMax LODGroup::CalculateBoundsFromRendererAssets() const { return CalculateBounds(true); }

// Sets the reference point to the centre of the local bounds and the size to their longest side.
// Bounds from (-1, 0, -2) to (1, 4, 2) give point (0, 2, 0) and size 4. Empty bounds give the
// origin and size 1, since infinities would yield no usable centre.
void LODGroup::RecalculateBounds()
{
    const BoundsMinMax b = CalculateLocalBounds();
    Vector3f point(0.0f, 0.0f, 0.0f);
    float size = 1.0f;
    const bool empty = b.m_Min.x == kInfinity && b.m_Min.y == kInfinity && b.m_Min.z == kInfinity && b.m_Max.x == -kInfinity &&
        b.m_Max.y == -kInfinity && b.m_Max.z == -kInfinity;
    if (!empty)
    {
        point = (b.m_Min + b.m_Max) * 0.5f;
        size = std::max(b.m_Max.x - b.m_Min.x, std::max(b.m_Max.y - b.m_Min.y, b.m_Max.z - b.m_Min.z));
    }
    SetLocalReferencePoint(point);
    SetSize(size);
}

// Stored form.

template<typename TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint", kReferencePointMetaFlags);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    bool upgraded = false;
    // Compiled only for transfers that offer both functions named here; the others go straight to
    // the current layout below.
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); transfer.ReadCurrentFieldBytes(nullptr, 0); })
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            upgraded = true;
            dynamic_array<LODStruct50> stored(kMemTempAlloc);
            transfer.Transfer(stored, "m_LODs");
            if (!stored.empty())
            {
                // An empty stored list skips this whole block and leaves m_LODs as it was.
                // Renderer lists are copied because the stored array is temporary.
                m_LODs.resize_initialized(stored.size());
                for (size_t i = 0; i < stored.size(); ++i)
                {
                    m_LODs[i].screenRelativeHeight = stored[i].screenRelativeHeight;
                    m_LODs[i].fadeTransitionWidth = stored[i].fadeTransitionWidth;
                    m_LODs[i].renderers.assign(stored[i].renderers.begin(), stored[i].renderers.end());
                }
                // The old per-level modes numbered cross-fading and the tree fade the other way round.
                if (stored[0].fadeMode == 2)
                    m_FadeMode = kLODFadeModeCrossFade;
                else if (stored[0].fadeMode == 1)
                    m_FadeMode = kLODFadeModeSpeedTree;
            }
        }
    }
    // The old branch has already consumed the field under the same name, so it must not be
    // transferred a second time in the new layout.
    if (!upgraded)
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Align();
}

template void LODGroup::Transfer(StreamWriteTransfer& transfer);
template void LODGroup::Transfer(StreamReadTransfer& transfer);
template void LODGroup::Transfer(PPtrRemapTransfer& transfer);
template void LODGroup::Transfer(TypeTreeBuildTransfer& transfer);
template void LODGroup::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

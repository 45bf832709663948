// RectTransform: class registration with its two change systems and field rename, the recompute of
// rectangle and local position, propagation to child rect transforms, and taking over foreign moves.
#include "Runtime/Scene/RectTransform.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/LocalPositionZBinding.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <algorithm>
#include <cstring>

// Keeps a rectangle, derived from anchors, pivot, size delta and the parent's rectangle, in step
// with the transform's local position. Setters store a value and run RecomputeSelf, which writes
// the local position and the cached rectangle; only a changed rectangle is passed down to children
// and announced. Position writes made here are hidden from this class's own change system, so a
// set position bit means somebody else moved the transform, and SyncAnchoredPosition or
// ForceUpdateRectTransforms turns that move back into an anchored position. InitializeClass must
// have registered the change systems for that detection to work.
MessageIdentifier kRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifier::kSendToScripts);
MessageIdentifier kRectTransformRemoved("OnRectTransformRemoved", MessageIdentifier::kSendToScripts);

namespace
{
    // System ids handed out by the dispatchers in InitializeClass; -1 means not registered, and
    // CleanupClass puts them back to -1 so that a later initialisation can register again.
    int s_PositionChangeSystem = -1;
    int s_HierarchyChangeSystem = -1;
    SpriteFitProvider s_SpriteFitQuery = nullptr;
    ReapplyDrivenPropertiesProvider s_ReapplyDrivenProperties = nullptr;

    // Interface objects are laid out for 16-byte vector loads of the cached rectangle.
    Object* ProduceRectTransform(MemLabel label, ObjectCreationMode)
    {
        // Placement new below needs memory that is already aligned, so the alignment is requested
        // here and not left to the default allocation.
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(RectTransform), 16);
        // Out of memory (already reported): no object.
        if (memory == nullptr)
            return nullptr;
        return new (memory) RectTransform(label);
    }

    // The flag exists to run this call during static initialisation, which ties the factory, the
    // object size and the class callbacks to the type record.
    const bool s_RectTransformFunctions = SetEngineClassFunctions(kTypeRecordRectTransform, ProduceRectTransform,
        sizeof(RectTransform), RectTransform::InitializeClass, nullptr, RectTransform::CleanupClass);

    // Yields 0 while no system is registered. A zero mask excludes nothing when a position is
    // written, and makes SyncAnchoredPosition return at once.
    inline uint64_t PositionChangeBit()
    {
        return s_PositionChangeSystem >= 0 ? TransformChangeDispatch::SystemBit(s_PositionChangeSystem) : 0;
    }

    // Bit patterns as a line of integers on which neighbouring floats are one apart.
    inline int64_t OrderedBits(float value)
    {
        // memcpy reads the bits without breaking aliasing rules. Negative floats grow in magnitude
        // as their bits grow, so they are mirrored below zero: -0.0f maps to 0 and the smallest
        // negative denormal to -1.
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        if ((bits & 0x80000000u) != 0)
            return int64_t(0x80000000u) - int64_t(bits);
        return int64_t(bits);
    }

    // Deliberately without tolerance: a rectangle that differs by one bit counts as changed. A NaN
    // in either one makes them unequal, so a NaN rectangle is reported as changed on each
    // recompute.
    inline bool ExactlyEqual(const Rectf& a, const Rectf& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }

    // Null for a null transform as well as for a plain one, so callers need a single check.
    inline RectTransform* AsRectTransform(Transform* transform)
    {
        return transform != nullptr && transform->Is<RectTransform>() ? static_cast<RectTransform*>(transform) : nullptr;
    }

    // Depth of a slot in its hierarchy, for ordering ancestors before descendants.
    int32_t SlotDepth(const TransformHierarchy& hierarchy, int32_t slot)
    {
        // Counts the steps up to the root, whose parent index is negative; the root itself has
        // depth 0.
        int32_t depth = 0;
        for (int32_t s = hierarchy.m_ParentIndices[slot]; s >= 0; s = hierarchy.m_ParentIndices[s])
            ++depth;
        return depth;
    }
}

bool RectValuesApproximatelyEqual(float a, float b)
{
    uint32_t aBits, bBits;
    memcpy(&aBits, &a, sizeof(aBits));
    memcpy(&bBits, &b, sizeof(bBits));
    // With different signs the bit distance is not used, so 0.0f equals -0.0f through ==, while
    // two tiny values on either side of zero stay different.
    if ((aBits ^ bBits) & 0x80000000u)
        return a == b;
    // The subtraction is done in 64 bits so that it cannot overflow. Because bits are compared,
    // two identical NaN patterns count as equal here, unlike with ==.
    const int64_t difference = OrderedBits(a) - OrderedBits(b);
    return difference <= 10 && difference >= -10;
}

void SetSpriteFitProvider(SpriteFitProvider query) { s_SpriteFitQuery = query; }
void SetReapplyDrivenPropertiesProvider(ReapplyDrivenPropertiesProvider function) { s_ReapplyDrivenProperties = function; }

const TypeRecord* RectTransform::GetTypeRecord() { return &kTypeRecordRectTransform; }

RectTransform::RectTransform(MemLabel label)
    : Transform(label), m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
{
    SetInitialValues();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

// Leaves m_AnchoredPosition alone on purpose: OnReplacedTransform relies on it surviving, and the
// constructor and Reset clear it themselves. The cached rectangle is only marked stale, not
// recomputed.
void RectTransform::SetInitialValues()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Serialization

template<typename TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // The base fields come first and the five vectors follow in this order, which is the order in
    // the stored data; reordering them would misread streams that carry no field names.
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kCompactValueFlag);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kCompactValueFlag);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kCompactValueFlag);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kCompactValueFlag);
    transfer.Transfer(m_Pivot, "m_Pivot", kCompactValueFlag);
    // The rectangle itself is not stored. After a read it no longer matches the loaded values, so
    // the next GetRect or recompute has to derive it again.
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}

// The template body lives in this source file, so each transfer type that is used elsewhere has to
// be instantiated here or linking fails.
template void RectTransform::Transfer(StreamWriteTransfer& transfer);
template void RectTransform::Transfer(StreamReadTransfer& transfer);
template void RectTransform::Transfer(PPtrRemapTransfer& transfer);
template void RectTransform::Transfer(TypeTreeBuildTransfer& transfer);
template void RectTransform::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

// ---------------------------------------------------------------------------------------------
// Recomputation

Rectf RectTransform::GetParentRect()
{
    // Without a rect transform as parent the result is an empty rectangle at the origin. Both
    // anchor points then fall on (0, 0), the anchors lose their effect and the size is just the
    // size delta.
    RectTransform* parent = AsRectTransform(GetParent());
    if (parent == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // A stale parent is brought up to date first, which in turn asks its own parent, so the
    // refresh climbs as far as the ancestors are stale. No messages are sent from here.
    if (parent->m_RectDirty)
        parent->UpdateRectTransform(false);
    return parent->m_Rect;
}

// Anchors are fractions of the parent rectangle. For a parent of (-200, -100, 400, 200), anchors
// (0.25, 0.5) and (0.75, 1) give the points (-100, 0) and (100, 100).
void RectTransform::ComputeAnchorPoints(Vector2f& anchorMinPoint, Vector2f& anchorMaxPoint)
{
    const Rectf parent = GetParentRect();
    anchorMinPoint = Vector2f(parent.x + m_AnchorMin.x * parent.width, parent.y + m_AnchorMin.y * parent.height);
    anchorMaxPoint = Vector2f(parent.x + m_AnchorMax.x * parent.width, parent.y + m_AnchorMax.y * parent.height);
}

// The origin is the pivot, so the lower corner is minus the pivot's share of the size. With anchor
// points (-100, 0) and (100, 100), size delta (10, -20) and pivot (1, 0), the size is (210, 80)
// and the rectangle (-210, 0, 210, 80).
Rectf RectTransform::ComputeRect(const Vector2f& anchorMinPoint, const Vector2f& anchorMaxPoint) const
{
    const Vector2f size = (anchorMaxPoint - anchorMinPoint) + m_SizeDelta;
    return Rectf(-m_Pivot.x * size.x, -m_Pivot.y * size.y, size.x, size.y);
}

// The inverse of the placement in RecomputeSelf; the two formulas must be changed together. With
// a0.x = -100, a span of 200 and pivot x of 1, a local x of 105 gives an anchored x of 5.
Vector2f RectTransform::ComputeAnchoredPositionFor(const Vector3f& localPosition)
{
    Vector2f a0, a1;
    ComputeAnchorPoints(a0, a1);
    const Vector2f span = a1 - a0;
    return Vector2f(localPosition.x - (a0.x + m_Pivot.x * span.x), localPosition.y - (a0.y + m_Pivot.y * span.y));
}

// Works on this object alone: the caller must look for kRectChanged in the result and then update
// the children and send messages. A move by itself sets only kLocalPositionChanged, since the
// rectangle is relative to the pivot.
uint32_t RectTransform::RecomputeSelf()
{
    uint32_t bits = 0;
    Vector2f a0, a1;
    ComputeAnchorPoints(a0, a1);
    // A detached rect transform (still loading) has no local position to place yet.
    if (GetHierarchy() != nullptr)
    {
        const TransformLocalTRS& local = GetHierarchy()->m_LocalTransforms[GetSlot()];
        const Vector3f current(local.position.x, local.position.y, local.position.z);
        const Vector2f span = a1 - a0;
        const Vector3f wanted(a0.x + m_AnchoredPosition.x + m_Pivot.x * span.x,
            a0.y + m_AnchoredPosition.y + m_Pivot.y * span.y, current.z);
        // Written as != so that a NaN on either side counts as a change.
        if (!(wanted.x == current.x) || !(wanted.y == current.y) || !(wanted.z == current.z))
        {
            // Leaving out this class's bit keeps the write from looking like a foreign move, while
            // other systems still learn of it. Depth is passed through unchanged.
            SetLocalPositionExcluding(wanted, PositionChangeBit());
            QueueChanges();
            bits |= kLocalPositionChanged;
        }
    }
    ComputeAnchorPoints(a0, a1);
    const Rectf rect = ComputeRect(a0, a1);
    if (!ExactlyEqual(rect, m_Rect))
    {
        m_Rect = rect;
        bits |= kRectChanged;
    }
    // Must be cleared before the children are recomputed: they ask for this rectangle through
    // GetParentRect, and a flag still set would start this update again.
    m_RectDirty = false;
    return bits;
}

void RectTransform::SendDimensionsChanged()
{
    MessageData data = {nullptr, 0, 0};
    SendMessage(kRectTransformDimensionsChange, &data);
}

// Depth first, so a child's message goes out after those of its own descendants. The walk stops at
// a child whose rectangle stayed the same, even if that child moved, because its descendants
// depend only on the rectangle.
void RectTransform::UpdateRectTransformChildren(bool sendMessage)
{
    // Indexed: a message handler may change the child list.
    const dynamic_array<Transform*>& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        RectTransform* child = AsRectTransform(children[i]);
        if (child == nullptr || (child->RecomputeSelf() & kRectChanged) == 0)
            continue;
        child->UpdateRectTransformChildren(sendMessage);
        if (sendMessage)
            child->SendDimensionsChanged();
    }
}

// Recomputes from the stored values, then children, then the own message, so a handler on this
// object finds its child rectangles already refitted.
void RectTransform::UpdateRectTransform(bool sendMessage)
{
    if ((RecomputeSelf() & kRectChanged) == 0)
        return;
    UpdateRectTransformChildren(sendMessage);
    if (sendMessage)
        SendDimensionsChanged();
}

// A rectangle passed in is stored without touching anchors or size delta, so it lasts only until
// the next RecomputeSelf derives one from those values.
void RectTransform::ApplyChange(bool sendMessage, const Rectf* rect)
{
    if (rect != nullptr)
    {
        if (ExactlyEqual(*rect, m_Rect))
            return;
        m_Rect = *rect;
    }
    else if ((RecomputeSelf() & kRectChanged) == 0)
        return;
    UpdateRectTransformChildren(sendMessage);
    if (sendMessage)
        SendDimensionsChanged();
}

// Handles this object and its subtree, but only when this object's own position bit is set; a move
// of a descendant alone is not picked up from here.
void RectTransform::SyncAnchoredPosition(bool sendMessage)
{
    TransformHierarchy* hierarchy = GetHierarchy();
    const uint64_t bit = PositionChangeBit();
    if (hierarchy == nullptr || bit == 0 || (hierarchy->m_ChangedMasks[GetSlot()] & bit) == 0)
        return;
    int32_t slot = GetSlot();
    const uint32_t count = hierarchy->m_DeepChildCounts[slot];
    for (uint32_t visited = 0; visited < count && slot >= 0; ++visited, slot = hierarchy->m_NextIndices[slot])
    {
        if ((hierarchy->m_ChangedMasks[slot] & bit) == 0)
            continue;
        // Cleared before the type check, so plain transforms in the subtree lose the mark too and
        // are not examined again.
        hierarchy->m_ChangedMasks[slot] &= ~bit;
        RectTransform* rect = AsRectTransform(hierarchy->m_Transforms[slot]);
        if (rect == nullptr)
            continue;
        const TransformLocalTRS& local = hierarchy->m_LocalTransforms[slot];
        const Vector2f anchored = rect->ComputeAnchoredPositionFor(Vector3f(local.position.x, local.position.y, local.position.z));
        // The silent form stores the exact value and recomputes nothing. The other form ignores
        // differences within the tolerance, so rounding in the conversion does not set off an
        // update.
        if (!sendMessage)
            rect->m_AnchoredPosition = anchored;
        else if (!RectValuesApproximatelyEqual(anchored, rect->m_AnchoredPosition))
        {
            rect->m_AnchoredPosition = anchored;
            rect->UpdateRectTransform(true);
        }
    }
    QueueChanges();
}

// Unlike SyncAnchoredPosition this starts from the dispatcher's list, so it also finds moved
// descendants below an ancestor that stayed in place.
void RectTransform::ForceUpdateRectTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || s_PositionChangeSystem < 0)
        return;
    dynamic_array<TransformHierarchyRef> refs(kMemTempAlloc);
    dispatch->GetChangedTransforms(s_PositionChangeSystem, refs);

    struct Entry
    {
        TransformHierarchyRef ref;
        int32_t depth;
    };
    // Depth is worked out once per entry before sorting, since walking the parents inside the
    // comparison would repeat that work many times.
    dynamic_array<Entry> entries(kMemTempAlloc);
    entries.reserve(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        entries.push_back(Entry{refs[i], SlotDepth(*refs[i].hierarchy, refs[i].index)});
    // One hierarchy's entries together; within it, ancestors first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ref.hierarchy != b.ref.hierarchy)
            return reinterpret_cast<uintptr_t>(a.ref.hierarchy) < reinterpret_cast<uintptr_t>(b.ref.hierarchy);
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return a.ref.index < b.ref.index;
    });

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const TransformHierarchyRef ref = entries[i].ref;
        RectTransform* rect = AsRectTransform(ref.hierarchy->m_Transforms[ref.index]);
        if (rect == nullptr)
            continue;
        const TransformLocalTRS& local = ref.hierarchy->m_LocalTransforms[ref.index];
        // Computed before the sync so that there is a value to fall back on: if the sync returns
        // early because the bit is not set, the comparison below still takes the move over. If the
        // sync did its work, the two values agree and nothing more happens.
        const Vector2f anchored = rect->ComputeAnchoredPositionFor(Vector3f(local.position.x, local.position.y, local.position.z));
        rect->SyncAnchoredPosition(true);
        if (!RectValuesApproximatelyEqual(anchored, rect->m_AnchoredPosition))
        {
            rect->m_AnchoredPosition = anchored;
            rect->UpdateRectTransform(true);
        }
    }
}

// The anchors and offsets are kept and fitted to the new parent. Entries that are plain transforms
// are skipped.
void RectTransform::OnHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* rect = AsRectTransform(refs[i].hierarchy->m_Transforms[refs[i].index]);
        if (rect == nullptr || (rect->RecomputeSelf() & kRectChanged) == 0)
            continue;
        rect->UpdateRectTransformChildren(true);
        rect->SendDimensionsChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Values

void RectTransform::SetValue(Vector2f& field, const Vector2f& value)
{
    // A value within the tolerance is dropped, not stored, so the getter keeps returning the old
    // one and small differences do not build up unnoticed.
    if (RectValuesApproximatelyEqual(field, value))
        return;
    field = value;
    // A message follows only if the rectangle changed; a new anchored position normally just moves
    // the object.
    ApplyChange(true, nullptr);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetValue(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetValue(m_AnchorMax, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetValue(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetValue(m_Pivot, value); }

// The sync must come first. If the object was moved to x = 30 while 0 is still stored, setting 0
// would otherwise match the stale value and leave the object at 30.
void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SyncAnchoredPosition(true);
    SetValue(m_AnchoredPosition, value);
}

// Not const, because the sync may update stored values and send messages. The returned reference
// is to the member and so follows later changes.
const Vector2f& RectTransform::GetAnchoredPosition()
{
    SyncAnchoredPosition(true);
    return m_AnchoredPosition;
}

// Recomputes lazily and without messages, so reading a rectangle does not announce anything.
const Rectf& RectTransform::GetRect()
{
    if (m_RectDirty)
        UpdateRectTransform(false);
    return m_Rect;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void RectTransform::ReapplyDrivenProperties()
{
    if (s_ReapplyDrivenProperties != nullptr)
        s_ReapplyDrivenProperties(*this);
}

void RectTransform::OnLoaded()
{
    const int32_t awakeMode = GetAwakeModeInProgress();
    Transform::OnLoaded();
    // Loaded, cloned or activated objects are told by their own awake; only code creation sends.
    const bool sendMessage = (awakeMode & (1 | 4 | 8)) == 0;
    // Has to precede the recompute, which writes the local position from the stored anchored
    // position and would undo a move made while that value was out of date.
    if ((awakeMode & kActivateAwake) != 0)
        ForceUpdateRectTransforms();
    if ((RecomputeSelf() & kRectChanged) != 0)
    {
        UpdateRectTransformChildren(sendMessage);
        if (sendMessage)
            SendDimensionsChanged();
    }
    // The activation mode is compared as a whole, not as a bit: activation combined with another
    // flag that suppresses messages does not reapply.
    if (sendMessage || awakeMode == kActivateAwake)
        ReapplyDrivenProperties();
}

// The new values are not applied here; the stale mark leaves that to the next recompute or
// rectangle read.
void RectTransform::Reset()
{
    Transform::Reset();
    SetInitialValues();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

void RectTransform::OnReplacedTransform()
{
    Transform::OnReplacedTransform();
    // The anchored position was taken from the transform this one replaced.
    SetInitialValues();
    // Runs the sprite fit. If there is nothing to fit to, the rectangle stays marked stale.
    ScriptReset();
}

void RectTransform::Deactivate(int deactivationMode)
{
    // In mode 1 the whole subtree is told of the removal; in other modes nothing is sent. The
    // driven properties are reapplied in either case, for this object only.
    if (deactivationMode == 1)
    {
        MessageData data = {nullptr, 0, 0};
        SendMessageToSelfAndChildren(kRectTransformRemoved, &data);
    }
    ReapplyDrivenProperties();
}

void RectTransform::FitToSprite()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || s_SpriteFitQuery == nullptr)
        return;
    SpriteFitData sprite = {};
    const SpriteFitResult result = s_SpriteFitQuery(*gameObject, sprite);
    if (result == kSpriteFitNoRenderer)
        return;
    // A renderer without a sprite gives a unit size and keeps the pivot.
    if (result == kSpriteFitNoSprite)
    {
        if (!RectValuesApproximatelyEqual(m_SizeDelta, Vector2f(1.0f, 1.0f)))
        {
            m_SizeDelta = Vector2f(1.0f, 1.0f);
            UpdateRectTransform(true);
        }
        return;
    }
    // Converts pixels to units: 64 by 32 pixels at 100 pixels per unit become 0.64 by 0.32.
    const Vector2f size(sprite.rectWidth / sprite.pixelsToUnits, sprite.rectHeight / sprite.pixelsToUnits);
    if (!RectValuesApproximatelyEqual(size, m_SizeDelta))
    {
        m_SizeDelta = size;
        UpdateRectTransform(true);
    }
    // The pivot is a fraction of the size, so a zero extent on either axis would mean dividing by
    // zero; the old pivot is kept.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    // The lower corner lies at minus pivot times size, as in ComputeRect, so the pivot follows by
    // division: a corner of -0.16 with a width of 0.64 gives 0.25.
    const Vector2f pivot(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y);
    if (!RectValuesApproximatelyEqual(pivot, m_Pivot))
    {
        m_Pivot = pivot;
        UpdateRectTransform(true);
    }
}

// Pairs with RestoreWorldRect: the position is in world space, while the size is in the object's
// own units.
void RectTransform::CaptureWorldRect(Vector3f& worldPosition, Vector2f& size)
{
    if (m_RectDirty)
        UpdateRectTransform(false);
    size = Vector2f(m_Rect.width, m_Rect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage)
{
    SyncAnchoredPosition(true);
    Vector2f a0, a1;
    ComputeAnchorPoints(a0, a1);
    // Solves ComputeRect for the size delta. To stay 50 by 60 when stretched over a 400 by 200
    // parent, it becomes (-350, -140).
    m_SizeDelta = size - (a1 - a0);
    // The new size delta and parent must be reflected in the local position before the world
    // position is read, or the offset would be measured from an outdated place.
    RecomputeSelf();
    const Vector3f current = GetPosition();
    const Vector3f delta(worldPosition.x - current.x, worldPosition.y - current.y, worldPosition.z - current.z);
    Transform* parent = GetParent();
    const Matrix4x4f worldToLocal = parent != nullptr ? parent->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f local = worldToLocal.MultiplyVector3(delta);
    // For fixed anchors and pivot the anchored and the local position differ by a constant, so a
    // local offset can be added directly.
    m_AnchoredPosition += Vector2f(local.x, local.y);
    UpdateRectTransform(sendMessage);
}

// ---------------------------------------------------------------------------------------------
// Class callbacks

void RectTransform::InitializeClass()
{
    // Lets data stored under the older field name be read into the current field.
    RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    // The check against -1 keeps a repeated call from registering a second system. Without a
    // dispatcher the id stays -1 and foreign moves are not tracked.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_PositionChangeSystem == -1)
        s_PositionChangeSystem = dispatch->RegisterSystemForType(&kTypeRecordRectTransform, kTransformInterestPosition);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch(); dispatch != nullptr && s_HierarchyChangeSystem == -1)
    {
        s_HierarchyChangeSystem = dispatch->RegisterSystem(kHierarchyChangeReparented, &RectTransform::OnHierarchyChanged);
        // The base class is given the id as well, and CleanupClass has to withdraw it again.
        Transform::SetRectTransformHierarchyChangeSystem(s_HierarchyChangeSystem);
    }
    RegisterLocalPositionZBinding();
}

void RectTransform::CleanupClass()
{
    UnregisterLocalPositionZBinding();
    // The ids are needed to unregister, so they are reset only after both systems are gone.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_PositionChangeSystem != -1)
        dispatch->UnregisterSystem(s_PositionChangeSystem);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch(); dispatch != nullptr && s_HierarchyChangeSystem != -1)
        dispatch->UnregisterSystem(s_HierarchyChangeSystem);
    s_PositionChangeSystem = -1;
    s_HierarchyChangeSystem = -1;
    Transform::SetRectTransformHierarchyChangeSystem(-1);
}

int RectTransform::GetPositionChangeSystem() { return s_PositionChangeSystem; }
int RectTransform::GetHierarchyChangeSystem() { return s_HierarchyChangeSystem; }

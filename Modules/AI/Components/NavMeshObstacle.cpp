// NavMeshObstacle: defaults and bounds, the stored form with its two older layouts, fitting to
// the renderer, the movement test against the last snapshot and the stationary timer, and the
// shapes the crowd and the carving are given.
#include "Modules/AI/Components/NavMeshObstacle.h"

#include "Modules/AI/Carving/CarveTypes.h"
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
    // The initialiser is there for its call: during static initialisation it ties the type record
    // to the creation function, the object size and the class start and end hooks.
    const bool s_NavMeshObstacleFunctions = SetEngineClassFunctions(kTypeRecordNavMeshObstacle, ProduceEngineObject<NavMeshObstacle>,
        sizeof(NavMeshObstacle), NavMeshObstacle::InitializeClass, nullptr, NavMeshObstacle::CleanupClass);

    // Minus one means not registered. InitializeClass, CleanupClass and both manager functions
    // test for it before they use the dispatch.
    int s_TransformSystem = -1;
    const MessageIdentifier* s_VelocityMessage = nullptr;

    const char kVelocityMessageName[] = "OnDidVelocityChange";

    // The physics module declares the message; it is found by name so that the navigation module
    // does not depend on physics.
    const MessageIdentifier* FindVelocityMessage()
    {
        const MessageIdentifierList* list = GetMessageIdentifierList();
        if (list == nullptr)
            return nullptr;
        for (const MessageIdentifier* identifier : *list)
        {
            // Null entries in the list are skipped, and names are compared by content because the
            // string literals of two modules need not share an address.
            if (identifier != nullptr && std::strcmp(identifier->messageName, kVelocityMessageName) == 0)
                return identifier;
        }
        return nullptr;
    }

    // The payload is an integer holding the address of a Vector3f, so a sender must keep that
    // vector alive during the call. The unchecked downcast relies on the handler being registered
    // for this class's type record. A null or zero payload leaves the velocity as it was.
    void HandleVelocityChange(Object* receiver, int, MessageData* data)
    {
        if (data != nullptr && data->data != 0)
            static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*reinterpret_cast<const Vector3f*>(data->data));
    }

    // Kept only when greater than the bound (NaN falls to it).
    float AtLeast(float value, float bound) { return value > bound ? value : bound; }
    // Snapped to thousandths in single precision.
    float SnapThousandths(float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; }

    // A float read whose field may be absent: the sentinel's bits survive only when nothing was read.
    constexpr uint32_t kAbsentBits = 0x7FC0A11Du;
    // The sentinel is a NaN, so its bits are copied in with memcpy and IsAbsent compares them as
    // integers. A float comparison would fail even against itself, and an ordinary default such as
    // 0 could not be told from a stored 0.
    float AbsentFloat()
    {
        float f;
        std::memcpy(&f, &kAbsentBits, sizeof(f));
        return f;
    }
    bool IsAbsent(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits == kAbsentBits;
    }

    const Transform* TransformOf(const NavMeshObstacle& obstacle)
    {
        const GameObject* gameObject = obstacle.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
}

// The force flag makes the first UpdateCarveState take a real snapshot. Without it the zero
// m_SnapshotSizeSq would make the rotation and scale products in HasMovedMoreThan zero, so those
// tests could not pass.
NavMeshObstacle::NavMeshObstacle(MemLabel label)
    : Behaviour(label), m_ManagerHandle(-1), m_Shape(kNavMeshObstacleBox), m_Center(0, 0, 0), m_Extents(0.5f, 1.0f, 0.5f), m_Carve(false),
      m_CarveOnlyStationary(true), m_MoveThreshold(0.1f), m_TimeToStationary(0.5f), m_Velocity(0, 0, 0), m_SnapshotPosition(0, 0, 0),
      m_SnapshotRotation(0, 0, 0, 1), m_SnapshotScale(1, 1, 1), m_SnapshotSizeSq(0), m_ChangeFlags(kObstacleForceUpdate), m_Moving(0),
      m_StationaryTime(0), m_CarveVersion(0)
{
}

const TypeRecord* NavMeshObstacle::GetTypeRecord() { return &kTypeRecordNavMeshObstacle; }

void NavMeshObstacle::InitializeClass()
{
    // The test against -1 keeps a repeated call from registering a second system and losing the
    // index of the first.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_TransformSystem == -1)
        s_TransformSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void NavMeshObstacle::RegisterMessageHandlers(MessageHandlers& table)
{
    // The result is kept in a static because GetSupportedMessages builds its mask from it; until
    // this has run, that mask is 0. When no such message is declared, no handler is registered and
    // the obstacle works without velocity messages.
    s_VelocityMessage = FindVelocityMessage();
    if (s_VelocityMessage != nullptr)
        table.RegisterMessageHandler(&kTypeRecordNavMeshObstacle, *s_VelocityMessage, HandleVelocityChange, nullptr);
}

void NavMeshObstacle::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_TransformSystem != -1)
        dispatch->UnregisterSystem(s_TransformSystem);
    s_TransformSystem = -1;
}

int NavMeshObstacle::GetTransformSystem() { return s_TransformSystem; }

// Gives a mask with the velocity message's bit, for example ID 5 gives 32. IDs outside 0 to 31
// give 0, since shifting a 32-bit value by such an amount is undefined.
uint32_t NavMeshObstacle::GetSupportedMessages()
{
    const MessageIdentifier* message = s_VelocityMessage;
    if (message == nullptr || (message->options & MessageIdentifier::kUseScriptMask) == 0 || message->messageID < 0 || message->messageID >= 32)
        return 0;
    return 1u << message->messageID;
}

// Puts the stored settings back to the constructor's defaults, so a default changed in one place
// must be changed in the other too. Snapshot, timer and carve version are left alone here.
void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Shape = kNavMeshObstacleBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Center = Vector3f(0, 0, 0);
    m_TimeToStationary = 0.5f;
    m_MoveThreshold = 0.1f;
    m_CarveOnlyStationary = true;
    m_Carve = false;
}

void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Any value other than box becomes capsule, so a stored number outside the enumeration ends up
    // as a shape that FitShape accepts.
    if (m_Shape != kNavMeshObstacleBox)
        m_Shape = kNavMeshObstacleCapsule;
    // The lower bounds keep extents positive and the threshold and time non-negative; NaN is
    // replaced by the bound as well.
    m_Extents = Vector3f(AtLeast(m_Extents.x, 1e-5f), AtLeast(m_Extents.y, 1e-5f), AtLeast(m_Extents.z, 1e-5f));
    m_MoveThreshold = AtLeast(m_MoveThreshold, 0.0f);
    m_TimeToStationary = AtLeast(m_TimeToStationary, 0.0f);
}

template<typename TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    // The fields below are plain values without object references, so a pass that only remaps
    // references skips them.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Values go through locals and reach the members only at the end, so a failed read leaves
        // the obstacle's own fields unchanged. The locals start from the members, so writing uses
        // the same path. The order of the calls is part of the stored layout and must stay the
        // same for reading and writing.
        int32_t shape = m_Shape;
        Vector3f extents = m_Extents, center = m_Center;
        float moveThreshold = m_MoveThreshold, timeToStationary = m_TimeToStationary;
        bool carve = m_Carve, carveOnlyStationary = m_CarveOnlyStationary;
        transfer.Transfer(shape, "m_Shape");
        transfer.Transfer(extents, "m_Extents", kCompactValueFlag);
        transfer.Transfer(moveThreshold, "m_MoveThreshold");
        transfer.Transfer(carve, "m_Carve");
        transfer.Transfer(carveOnlyStationary, "m_CarveOnlyStationary", kAlignBytesFlag);
        transfer.Align();
        transfer.Transfer(center, "m_Center", kCompactValueFlag);
        transfer.Transfer(timeToStationary, "m_TimeToStationary");
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Older layouts: a capsule by radius and height, or a full size. Data without those
            // fields keeps the current values.
            if (transfer.IsStoredVersion(1))
            {
                float radius = AbsentFloat(), height = AbsentFloat();
                transfer.Transfer(radius, "m_Radius");
                transfer.Transfer(height, "m_Height");
                // Both fields must have been read. Radius 0.5 and height 2 give extents (0.5, 1,
                // 0.5) and a centre y of 1, which puts the capsule's base at the local origin. The
                // centre's x and z keep what was read above.
                if (!IsAbsent(radius) && !IsAbsent(height))
                {
                    shape = kNavMeshObstacleCapsule;
                    extents = Vector3f(radius, height * 0.5f, radius);
                    center.y = height * 0.5f;
                    carveOnlyStationary = false;
                }
            }
            else if (transfer.IsStoredVersion(2))
            {
                Vector3f size(AbsentFloat(), AbsentFloat(), AbsentFloat());
                transfer.Transfer(size, "m_Size", kCompactValueFlag);
                // The vector is transferred as one field, so x alone shows whether it was there.
                if (!IsAbsent(size.x))
                {
                    if (shape == kNavMeshObstacleCapsule)
                    {
                        // For a capsule x and z are taken over unhalved and only the height is
                        // halved: size (0.5, 2, 0.5) gives extents (0.5, 1, 0.5) and centre y 1. A
                        // box halves all three and keeps its centre.
                        extents = Vector3f(size.x, size.y * 0.5f, size.z);
                        center.y = size.y * 0.5f;
                    }
                    else if (shape == kNavMeshObstacleBox)
                        extents = size * 0.5f;
                    carveOnlyStationary = false;
                }
            }
        }
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            m_Shape = NavMeshObstacleShape(shape);
            m_Extents = extents;
            m_Center = center;
            m_MoveThreshold = moveThreshold;
            m_TimeToStationary = timeToStationary;
            m_Carve = carve;
            m_CarveOnlyStationary = carveOnlyStationary;
        }
    }
}

// The template's body is in this source file, so other files can link only to the instantiations
// listed here. A new transfer type needs its own line.
template void NavMeshObstacle::Transfer(StreamWriteTransfer& transfer);
template void NavMeshObstacle::Transfer(StreamReadTransfer& transfer);
template void NavMeshObstacle::Transfer(PPtrRemapTransfer& transfer);
template void NavMeshObstacle::Transfer(TypeTreeBuildTransfer& transfer);
template void NavMeshObstacle::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

void NavMeshObstacle::OnLoaded()
{
    Behaviour::OnLoaded();
    // Loading may have replaced shape, size or centre, which the transform change flags would not
    // show, so the next update is forced.
    m_ChangeFlags |= kObstacleForceUpdate;
}

// Asks for transform change notices on this object's slot before joining the manager. The force
// flag makes the next UpdateCarveState take a fresh snapshot, since the object may have moved
// while it was not registered.
void NavMeshObstacle::AddToManager()
{
    if (const Transform* transform = TransformOf(*this); transform != nullptr && s_TransformSystem != -1)
    {
        const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
        if (ref.hierarchy != nullptr)
            GetTransformChangeDispatch()->SetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem, true);
    }
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddObstacle(this, m_ManagerHandle);
    m_ChangeFlags |= kObstacleForceUpdate;
}

// Mirrors AddToManager: interest is withdrawn for the same system index, then the manager entry
// goes. The handle returns to -1 last, because RemoveObstacle still needs the old value.
void NavMeshObstacle::RemoveFromManager()
{
    if (const Transform* transform = TransformOf(*this); transform != nullptr && s_TransformSystem != -1)
    {
        const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
        if (ref.hierarchy != nullptr)
            GetTransformChangeDispatch()->SetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem, false);
    }
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveObstacle(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void NavMeshObstacle::OnNavMeshCreated() { NavMeshTraceStep("NavMeshObstacle::OnNavMeshCreated"); }

void NavMeshObstacle::OnNavMeshCleanup() { NavMeshTraceStep("NavMeshObstacle::OnNavMeshCleanup"); }

// Sets extents and centre from the renderer's local bounds, or from fixed defaults when there are
// none. An unknown shape is logged in either case and changes no size; reportUnknown decides only
// whether an update is still forced.
void NavMeshObstacle::FitShape(bool reportUnknown)
{
    if (m_Shape != kNavMeshObstacleCapsule && m_Shape != kNavMeshObstacleBox)
    {
        ReportLogEntry("Unknown NavMeshObstacle shape", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        if (reportUnknown)
            m_ChangeFlags |= kObstacleForceUpdate;
        return;
    }
    AABB bounds;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalAABB(gameObject, &bounds))
    {
        const Vector3f c = bounds.GetCenter();
        const Vector3f e = bounds.GetExtent();
        if (m_Shape == kNavMeshObstacleCapsule)
        {
            const float ex = SnapThousandths(e.x), ey = SnapThousandths(e.y), ez = SnapThousandths(e.z);
            // A capsule has a single radius, so the larger horizontal half-size is used for both
            // axes: bounds extents (0.3, 1, 0.45) give (0.45, 1, 0.45).
            const float r = SnapThousandths(ez > ex ? ez : ex);
            m_Extents = Vector3f(r, SnapThousandths(ey), r);
        }
        else
            m_Extents = Vector3f(SnapThousandths(e.x), SnapThousandths(e.y), SnapThousandths(e.z));
        m_Center = Vector3f(SnapThousandths(c.x), SnapThousandths(c.y), SnapThousandths(c.z));
    }
    else
    {
        m_Center = Vector3f(0, 0, 0);
        m_Extents = m_Shape == kNavMeshObstacleCapsule ? Vector3f(0.5f, 1.0f, 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
    }
    m_ChangeFlags |= kObstacleForceUpdate;
}

void NavMeshObstacle::FitExtents() { FitShape(false); }

// The shape is stored first because FitShape branches on it. A real change overwrites extents and
// centre, so callers who want their own values must set them after the shape. Setting the current
// shape again keeps them.
void NavMeshObstacle::SetShape(int32_t shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = NavMeshObstacleShape(shape);
    FitShape(true);
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    // There is no test for an equal value, so even setting the same extents raises the carve
    // version at the next UpdateCarveState.
    m_ChangeFlags |= kObstacleForceUpdate;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kObstacleForceUpdate;
}

void NavMeshObstacle::SetRadius(float radius)
{
    const float r = AtLeast(radius, 1e-5f);
    m_Extents.x = r;
    m_Extents.z = r;
    m_ChangeFlags |= kObstacleForceUpdate;
}

// Takes the full height and stores half of it, so 2 becomes an extent of 1.
void NavMeshObstacle::SetHeight(float height)
{
    m_Extents.y = 0.5f * AtLeast(height, 1e-5f);
    m_ChangeFlags |= kObstacleForceUpdate;
}

// Returning early on an equal value keeps repeated calls from forcing needless updates.
void NavMeshObstacle::SetCarving(bool carving)
{
    if (carving == m_Carve)
        return;
    m_ChangeFlags |= kObstacleForceUpdate;
    m_Carve = carving;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == m_CarveOnlyStationary)
        return;
    m_ChangeFlags |= kObstacleForceUpdate;
    m_CarveOnlyStationary = value;
}

// Mirrored axes count by absolute value, so extents never turn negative through scale. A capsule's
// radius follows the larger horizontal scale: extents (0.5, 1, 0.5) under scale (2, 1, -3) give
// (1.5, 1, 1.5). Without a transform the scale counts as 1.
Vector3f NavMeshObstacle::GetScaledExtents() const
{
    const Transform* transform = TransformOf(*this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    const Vector3f s(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
    if (m_Shape == kNavMeshObstacleCapsule)
    {
        const float r = m_Extents.x * (s.z > s.x ? s.z : s.x);
        return Vector3f(r, s.y * m_Extents.y, r);
    }
    return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
}

// The axes carry rotation only and stay at unit length, because GetScaledExtents already holds the
// scale; putting it in both would apply it twice. Without a transform, the local centre and the
// coordinate axes are returned.
void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
    {
        center = m_Center;
        axes[0] = Vector3f(1, 0, 0);
        axes[1] = Vector3f(0, 1, 0);
        axes[2] = Vector3f(0, 0, 1);
        return;
    }
    center = transform->TransformPoint(m_Center);
    const Quaternionf rotation = transform->GetRotation();
    axes[0] = RotateVectorByQuat(rotation, Vector3f(1, 0, 0));
    axes[1] = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    axes[2] = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
}

void NavMeshObstacle::FillCarveShape(CarveShape& shape) const
{
    Vector3f axes[3];
    shape.kind = m_Shape == kNavMeshObstacleCapsule ? kCarveShapeCapsule : kCarveShapeBox;
    shape.extents = GetScaledExtents();
    GetWorldCenterAndAxes(shape.center, axes);
    shape.axis0 = axes[0];
    shape.axis1 = axes[1];
    shape.axis2 = axes[2];
    // The world bounds are a centre plus and minus a half-size, so they must be computed after
    // extents, centre and axes. The capsule call gets no third axis; its x and z extents are
    // equal.
    Vector3f half;
    if (shape.kind == kCarveShapeBox)
        BoxBoundsExtents(half, shape.extents, axes[0], axes[1], axes[2]);
    else
        CapsuleBoundsExtents(half, shape.extents, axes[0], axes[1]);
    shape.boundsMin = shape.center - half;
    shape.boundsMax = shape.center + half;
}

// Compares the transform with the last snapshot, but only for the kinds of change that are
// flagged. A pending forced update counts as movement for any threshold. Position, rotation and
// scale are tested separately, so several changes that are each below the threshold do not add up.
bool NavMeshObstacle::HasMovedMoreThan(float t) const
{
    if (m_ChangeFlags == 0)
        return false;
    if ((m_ChangeFlags & kObstacleForceUpdate) != 0)
        return true;
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return false;
    // Everything is compared in squares, which saves the square roots.
    const float t2 = t * t;
    if ((m_ChangeFlags & kObstacleChangedPosition) != 0 && SqrMagnitude(transform->GetPosition() - m_SnapshotPosition) > t2)
        return true;
    if ((m_ChangeFlags & kObstacleChangedRotation) != 0)
    {
        const float a = QuaternionAngle(m_SnapshotRotation, transform->GetRotation());
        if (SqrMagnitude(m_SnapshotScale) * m_SnapshotSizeSq * a * a > t2)
            return true;
    }
    // The scale difference is weighted by the obstacle's size. With extents (0.5, 1, 0.5) at scale
    // 1 the squared size is 1.5, so a change of 0.1 on one axis gives 0.015, above the 0.01 of a
    // 0.1 threshold.
    if ((m_ChangeFlags & kObstacleChangedScale) != 0 && SqrMagnitude(m_SnapshotScale - transform->GetLossyScale()) * m_SnapshotSizeSq > t2)
        return true;
    return false;
}

// Makes the present pose the reference for later tests. Clearing the flags also consumes a forced
// update, so HasMovedMoreThan returns false until a flag is set again. Callers must therefore act
// on the flags before calling this.
void NavMeshObstacle::StoreCarveSnapshot()
{
    if (const Transform* transform = TransformOf(*this))
    {
        m_SnapshotPosition = transform->GetPosition();
        m_SnapshotRotation = transform->GetRotation();
        m_SnapshotScale = transform->GetLossyScale();
    }
    m_SnapshotSizeSq = SqrMagnitude(GetScaledExtents());
    m_ChangeFlags = 0;
}

void NavMeshObstacle::UpdateCarveState()
{
    NavMeshTraceStep("NavMeshObstacle::UpdateCarveState");
    const TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager the step is 0, so the stationary timer stands still.
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Handled before the movement tests, since the flag would otherwise read as movement and could
    // set m_Moving after a mere settings change. A running stationary timer is not reset here.
    if ((m_ChangeFlags & kObstacleForceUpdate) != 0)
    {
        ++m_CarveVersion;
        StoreCarveSnapshot();
    }
    const float threshold = AtLeast(m_MoveThreshold, 1e-5f);
    // A tenth of the threshold decides whether a moving obstacle is still moving: with 0.1, motion
    // starts beyond 0.1 but continues beyond 0.01. The gap stops the state from flickering near
    // one limit.
    const float stillThreshold = AtLeast(0.1f * m_MoveThreshold, 1e-5f);
    if (m_CarveOnlyStationary)
    {
        if (m_Moving != 0)
        {
            // While the result is false the snapshot stays put, so slow creep adds up: at 0.004
            // per call the third call reaches 0.012, passes 0.01 and restarts the timer.
            if (HasMovedMoreThan(stillThreshold))
            {
                m_StationaryTime = 0.0f;
                StoreCarveSnapshot();
            }
            else
            {
                m_StationaryTime += dt;
                // The comparison is strict. With a limit of 0.5 and steps of 0.2 the timer reads
                // 0.2, 0.4, 0.6, so the third quiet call ends the movement and raises the version.
                if (m_StationaryTime > m_TimeToStationary)
                {
                    m_Moving = 0;
                    ++m_CarveVersion;
                }
            }
        }
        else if (HasMovedMoreThan(threshold))
        {
            m_Moving = 1;
            m_StationaryTime = 0.0f;
            ++m_CarveVersion;
            StoreCarveSnapshot();
        }
        return;
    }
    // In this mode each move beyond the threshold raises the version at once, without waiting for
    // rest.
    if (HasMovedMoreThan(threshold))
    {
        ++m_CarveVersion;
        StoreCarveSnapshot();
    }
    // Clearing the state here means that a later switch to stationary-only carving starts from
    // rest with an empty timer.
    m_Moving = 0;
    m_StationaryTime = 0.0f;
}

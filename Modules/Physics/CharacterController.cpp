// CharacterController: the kit controller's description from the component, moves with their hit
// delivery (collected during the kit's move, sent after it with immediate destruction refused),
// SimpleMove and root motion, the teleport check and the shared controller manager.
#include "Modules/Physics/CharacterController.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// The kit-free half of object creation: memory first, then placement new. A failed allocation
// gives null and no constructor runs. The creation mode makes no difference here.
Object* ProduceCharacterController(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(CharacterController), 16);
    return memory != nullptr ? new (memory) CharacterController(label) : nullptr;
}

// Set during static initialisation, before the engine asks for the class. The constructor mentions
// this constant, so it counts as used.
const bool s_CharacterControllerFunctions =
    SetEngineClassFunctions(kTypeRecordCharacterController, ProduceCharacterController, sizeof(CharacterController), CharacterController::InitializeClass);

ControllerColliderHitProvider s_HitProvider = nullptr;
PxControllerManager* s_ControllerManager = nullptr;
// The components that hold a controller of the shared manager (main thread only).
dynamic_array<CharacterController*>& LiveControllers()
{
    static dynamic_array<CharacterController*> live(kMemPhysics);
    return live;
}

// An absent component is no error: the destructor calls this after Cleanup has normally taken the
// component out already.
void ForgetLive(CharacterController* controller)
{
    dynamic_array<CharacterController*>& live = LiveControllers();
    auto found = std::find(live.begin(), live.end(), controller);
    if (found != live.end())
        live.erase(found);
}

Vector3f ToVector(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Vector3f ToVector(const PxExtendedVec3& v)
{
    // The kit keeps controller positions in its extended type. They are narrowed to float here, so
    // a position read back can differ a little from the kit's own; TransformChanged allows for
    // that with its tolerance.
    return Vector3f(float(v.x), float(v.y), float(v.z));
}

Collider* ColliderOfFilterData(const PxFilterData& data)
{
    // The identity is spread over two words of the filter data, so both have to come from the same
    // shape.
    return ReadFilterIdentity(data.word1, data.word3);
}

// Collects the touches of the move in progress. Emptied by that move before any script runs, so a
// move started from a handler starts with an empty list.
class CharacterControllerHitReport final : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Collider* touched = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
        Append(hit, touched);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Collider* touched = hit.other != nullptr ? static_cast<Collider*>(hit.other->getUserData()) : nullptr;
        Append(hit, touched);
    }
    // Move hands the kit no obstacle context, so there are no obstacle touches to record.
    void onObstacleHit(const PxControllerObstacleHit&) override {}

    // Swapping hands the records over without copying them. The clear then drops what the caller's
    // list held before, so the collector ends up empty in either case.
    void TakeInto(dynamic_array<ControllerHitRecord>& out)
    {
        out.swap(m_Records);
        m_Records.clear();
    }

private:
    void Append(const PxControllerHit& hit, Collider* touched)
    {
        // The mover is found through the user data that Create put into the description.
        CharacterController* mover = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->getUserData()) : nullptr;
        if (mover == nullptr)
            return;
        GameObject* gameObject = mover->GetGameObjectPtr();
        // Checked while collecting, so a game object without a handler costs no record, no
        // provider call and no message. The flags that the move returns do not depend on it.
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kControllerColliderHitMessage))
            return;
        // Grows by doubling from a floor of 4: capacities run 0, 4, 8, 16. A move with many
        // touches therefore reallocates rarely.
        if (m_Records.size() == m_Records.capacity())
            m_Records.reserve(std::max<size_t>(4, m_Records.capacity() * 2));
        m_Records.push_back(ControllerHitRecord{touched, ToVector(hit.worldPos), ToVector(hit.worldNormal), ToVector(hit.dir), hit.length});
    }

    dynamic_array<ControllerHitRecord> m_Records{kMemPhysics};
};

// One collector serves the controllers of the process, as their descriptions point to it. A
// function static keeps that address valid for as long as they exist.
CharacterControllerHitReport& HitReport()
{
    static CharacterControllerHitReport report;
    return report;
}

// Whether two controllers meet: the layer matrix, then the manager's ignored layers and pairs.
class CharacterControllerFilter final : public PxControllerFilterCallback
{
public:
    // True lets the two controllers meet. When a component, its game object, the manager or a
    // shape is missing there is nothing to judge by, and they meet.
    bool filter(const PxController& a, const PxController& b) override
    {
        const CharacterController* first = static_cast<const CharacterController*>(a.getUserData());
        const CharacterController* second = static_cast<const CharacterController*>(b.getUserData());
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        if (first == nullptr || second == nullptr || manager == nullptr || first->GetGameObjectPtr() == nullptr || second->GetGameObjectPtr() == nullptr)
            return true;
        // The game objects' current layers are asked first; the layers and identities stored in
        // the shapes' filter data follow below. Either one can separate the pair.
        if (manager->GetIgnoreLayerCollision(first->GetGameObjectPtr()->GetLayer(), second->GetGameObjectPtr()->GetLayer()))
            return false;
        PxShape* shapeA = nullptr;
        PxShape* shapeB = nullptr;
        a.getActor()->getShapes(&shapeA, 1, 0);
        b.getActor()->getShapes(&shapeB, 1, 0);
        if (shapeA == nullptr || shapeB == nullptr)
            return true;
        const PxFilterData dataA = shapeA->getQueryFilterData();
        const PxFilterData dataB = shapeB->getQueryFilterData();
        // The low byte of word0 is the layer. The whole filter data goes to the pair check, which
        // needs the identities as well.
        return !manager->GetIgnoreLayerCollision(dataA.word0 & 0xFFu, dataB.word0 & 0xFFu) && !manager->IsCollisionIgnored(dataA, dataB);
    }
};

CharacterControllerFilter& ControllerFilter()
{
    static CharacterControllerFilter filter;
    return filter;
}

// The message carries the address of the sender's RootMotionData as an integer.
// OnAnimatorMoveBuiltin writes its answer into that same object, so it has to stay alive during
// the send.
void HandleAnimatorMove(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->data != 0)
        static_cast<CharacterController*>(receiver)->OnAnimatorMoveBuiltin(*reinterpret_cast<RootMotionData*>(data->data));
}

// Restores the disallowed-call flags on every path out of a hit delivery.
class ImmediateDestructionRefused
{
public:
    // Adds one bit to the flags in force and remembers what was there. Restoring the old value,
    // instead of clearing the bit, matters for nested moves: when the inner delivery ends, the
    // outer one still refuses immediate destruction.
    ImmediateDestructionRefused() : m_Previous(SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate)) {}
    ~ImmediateDestructionRefused() { SetDisallowedCallFlags(m_Previous); }

private:
    uint32_t m_Previous;
};
}

void SetControllerColliderHitProvider(ControllerColliderHitProvider provider)
{
    s_HitProvider = provider;
}

CharacterCapsuleSize ScaledCharacterCapsule(float height, float radius, const Vector3f& s)
{
    const float h = std::max(std::fabs(height * s.y), 1e-5f);
    const float r0 = std::max(std::fabs(s.z), std::fabs(s.x)) * radius;
    return CharacterCapsuleSize{std::max(1e-5f, r0), std::max(1e-5f, h - 2.0f * r0)};
}

// Called by the kit for candidates of a move's queries. eNONE lets the capsule pass through the
// shape, eBLOCK makes it an obstacle. filterData is the mover's own data, which Move passes in.
PxQueryHitType::Enum CharacterControllerQueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*, PxHitFlags&)
{
    // The capsule's own shape lies where its sweeps begin, so it must be left out before anything
    // else is looked at.
    if (shape == ownShape)
        return PxQueryHitType::eNONE;
    if (shape == nullptr)
        return PxQueryHitType::eBLOCK;
    const PxFilterData candidate = shape->getQueryFilterData();
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        if (manager->GetIgnoreLayerCollision(filterData.word0 & 0xFFu, candidate.word0 & 0xFFu) || manager->IsCollisionIgnored(filterData, candidate))
            return PxQueryHitType::eNONE;
    // The owner comes from the shape's user data, the candidate's collider from its filter words.
    // Colliders at or below the owner in the hierarchy travel with it and must not hold it back.
    const CharacterController* owner = ownShape != nullptr ? static_cast<const CharacterController*>(ownShape->userData) : nullptr;
    const Collider* other = ColliderOfFilterData(candidate);
    if (owner != nullptr && other != nullptr && owner->GetGameObjectPtr() != nullptr && other->GetGameObjectPtr() != nullptr &&
        Transform::IsChildOf(other->GetGameObjectPtr()->GetTransform(), owner->GetGameObjectPtr()->GetTransform()))
        return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

// Repeated calls keep the existing manager. Without a default scene nothing is made, and a later
// call can still succeed.
void CreateControllerManager()
{
    if (s_ControllerManager == nullptr)
        if (PxScene* scene = GetDefaultPxScene())
            s_ControllerManager = PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    // The manager releases its controllers: their components only forget them.
    dynamic_array<CharacterController*>& live = LiveControllers();
    // ForgetController takes its component out of this very list, so the loop shrinks it to empty.
    // Taking the last entry avoids shifting the rest. It has to finish before the release below,
    // or components would keep pointers to freed controllers.
    while (!live.empty())
        live.back()->ForgetController();
    s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

const TypeRecord* CharacterController::GetTypeRecord()
{
    return &kTypeRecordCharacterController;
}

void CharacterController::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void CharacterController::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordCharacterController, kAnimatorMoveBuiltin, HandleAnimatorMove, nullptr);
}

// A last move time of 0 stands for "not moved yet" and makes the first move's elapsed time 0. The
// tunable defaults are repeated in Reset; keep the two in step.
CharacterController::CharacterController(MemLabel label)
    : Collider(label), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_SkinWidth(0.08f), m_MinMoveDistance(0.001f),
      m_Center(0, 0, 0), m_Controller(nullptr), m_DetectCollisions(true), m_VerticalSpeed(0), m_Velocity(0, 0, 0), m_SimpleMoveSpeed(0, 0, 0),
      m_CollisionFlags(0), m_LastMoveTime(0.0), m_EnableOverlapRecovery(true), m_CreatedByLoad(false)
{
    (void)s_CharacterControllerFunctions;
}

CharacterController::~CharacterController()
{
    // The kit's controller keeps this component as its user data: it never outlives it.
    Cleanup();
    // Normally finds nothing, since a component is listed only while it holds a controller and
    // Cleanup ends that.
    ForgetLive(this);
}

void CharacterController::CleanupBeforeDestroy()
{
    Cleanup();
    Super::CleanupBeforeDestroy();
}

// Sets the stored values only. A live controller keeps its present capsule until something resizes
// or recreates it.
void CharacterController::Reset()
{
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0, 0, 0);
}

// The kit's position is the capsule's centre, so this point, not the transform's own position, is
// what gets compared with and written to the controller. The component must be on a game object.
Vector3f CharacterController::GetWorldCenter() const
{
    return GetGameObjectPtr()->GetTransform()->TransformPoint(m_Center);
}

CharacterCapsuleSize CharacterController::ScaledCapsule() const
{
    return ScaledCharacterCapsule(m_Height, m_Radius, GetGameObjectPtr()->GetTransform()->GetLossyScale());
}

void CharacterController::OnLoaded()
{
    // The base's load would try an invalid description a second time and log it twice.
    const bool active = GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive();
    if (active)
        Create(nullptr);
    // While this is set, CreateIfNeeded does nothing, so the base's load cannot repeat the attempt
    // made above, whether that worked or not. On an inactive object it stays false and the base
    // decides.
    m_CreatedByLoad = active;
    Super::OnLoaded();
    m_CreatedByLoad = false;
}

void CharacterController::CreateIfNeeded()
{
    if (!m_CreatedByLoad)
        Super::CreateIfNeeded();
}

// The flag ends up false whatever was asked for; just the request for true is logged.
void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject(kControllerTriggerMessage, GetInstanceID());
    m_IsTrigger = false;
}

AABB CharacterController::GetBounds()
{
    if (m_Shape == nullptr)
        return Super::GetBounds();
    const CharacterCapsuleSize size = ScaledCapsule();
    return AABB(GetWorldCenter(), Vector3f(size.radius, size.height * 0.5f + size.radius, size.radius));
}

// The kit's validity check answers just yes or no, so the fields are examined again here to name
// the cause. Several messages can come from one call. A slope limit of 95 shows up only beside
// another fault: by itself it is clamped in Create and passes.
void CharacterController::ReportInvalidDescription(const CharacterCapsuleSize& size)
{
    bool reported = false;
    const int32_t id = GetInstanceID();
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject(kSlopeLimitAbove90Message, id);
        reported = true;
    }
    if (m_SlopeLimit < 0.0f)
    {
        ReportLogEntry(kSlopeLimitNegativeMessage, 0, __FILE__, __LINE__, kLogModeWarning, id);
        reported = true;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ErrorStringObject(kSkinWidthMessage, id);
        reported = true;
    }
    if (m_StepOffset <= 0.0f)
    {
        ErrorStringObject(kStepOffsetPositiveMessage, id);
        reported = true;
    }
    // The limit is the capsule's full scaled height. With the default size at scale 1 that is 1.4
    // + 2 * 0.3 = 2, so an offset of 2.5 is reported.
    if (m_StepOffset > size.height + 2.0f * size.radius)
    {
        ErrorStringObject(Format(kStepOffsetTooLargeMessage, double(size.height), double(size.radius)).c_str(), id);
        reported = true;
    }
    // Reached when the kit refused the description for a reason that none of the checks above
    // covers.
    if (!reported)
        ErrorStringObject(kUncaughtControllerErrorMessage, id);
}

// Builds the controller from the current fields and transform, replacing one that exists. It can
// end without a controller, so callers have to look at m_Controller afterwards. The rigidbody
// argument is not used.
void CharacterController::Create(Rigidbody*)
{
    const CharacterCapsuleSize size = ScaledCapsule();
    const Vector3f centre = GetWorldCenter();
    PxCapsuleControllerDesc desc;
    desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
    desc.upDirection = PxVec3(0, 1, 0);
    // The kit takes the cosine of the steepest walkable angle: 45 degrees gives about 0.707. Past
    // 90 the cosine turns negative, and the clamp to 0 keeps the description valid.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.14159265358979323846f));
    desc.invisibleWallHeight = 0;
    desc.maxJumpHeight = 0;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &HitReport();
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    // Takes the first material the kit knows. The pointer stays null when there is no kit or no
    // material yet.
    PxMaterial* material = nullptr;
    if (PxPhysics* physics = GetPxPhysics())
        physics->getMaterials(&material, 1, 0);
    desc.material = material;
    desc.registerDeletionListener = true;
    desc.userData = this;
    desc.radius = size.radius;
    desc.height = size.height;
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;

    // Runs before the validity check, so a component whose new values are invalid ends up with no
    // controller instead of the outdated one.
    if (m_Controller != nullptr)
        Cleanup();
    if (!desc.isValid())
    {
        ReportInvalidDescription(size);
        return;
    }
    if (s_ControllerManager == nullptr)
        return;
    m_Controller = s_ControllerManager->createController(desc);
    if (m_Controller == nullptr)
        return;
    // Listed only after creation succeeded: ReleaseControllerManager relies on the list to find
    // the components it must detach.
    LiveControllers().push_back(this);
    // The kit's actor carries the capsule's shape. It becomes this collider's m_Shape, and its
    // user data leads the hit report and the query filter back to this component.
    PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1, 0);
    m_Shape = shape;
    if (shape != nullptr)
        shape->userData = this;
    // The shape is new and knows neither the layer nor the detection setting, so both are written
    // again. They follow the assignment of m_Shape, as they work on the component.
    UpdateLayerInFilterData(*this);
    SetCollisionsDisabledFilterFlag(*this, !m_DetectCollisions);
    m_QueryFilter.ownShape = shape;
}

// Clears every pointer into the kit's controller but releases nothing. The query filter's copy
// goes too, since preFilter compares against it and reads through it.
void CharacterController::ForgetController()
{
    ForgetLive(this);
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_QueryFilter.ownShape = nullptr;
}

void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    // Has to come while m_Shape is still set; afterwards the manager could not be told which
    // shape's trigger pairs to drop.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists(); manager != nullptr && m_Shape != nullptr)
        manager->ForgetTriggerPairsOfShape(m_Shape);
    // The local copy survives ForgetController. Detaching before the release means that code
    // reached from the release finds a component without a controller. A second Cleanup then
    // returns at the top.
    PxController* controller = m_Controller;
    ForgetController();
    controller->release();
}

// Radius and height go to the kit together because one affects the other: raising the radius from
// 0.3 to 0.5 at height 2 and scale 1 takes the kit height from 1.4 to 1.0. The cast holds since
// Create makes capsule controllers only.
void CharacterController::ResizeController()
{
    if (m_Controller == nullptr)
        return;
    const CharacterCapsuleSize size = ScaledCapsule();
    PxCapsuleController* capsule = static_cast<PxCapsuleController*>(m_Controller);
    capsule->setRadius(size.radius);
    capsule->setHeight(size.height);
}

void CharacterController::ScaleChanged()
{
    ResizeController();
}

void CharacterController::TransformChanged(bool)
{
    if (m_Controller == nullptr)
        return;
    const Vector3f centre = GetWorldCenter();
    const PxExtendedVec3& at = m_Controller->getPosition();
    // A difference of up to 1e-5 on each axis is taken for rounding between the float transform
    // and the kit's position. Beyond it the object was teleported: the controller jumps there
    // without a sweep, and a fall in progress starts again from 0.
    if (std::fabs(centre.x - at.x) > 1e-5 || std::fabs(centre.y - at.y) > 1e-5 || std::fabs(centre.z - at.z) > 1e-5)
    {
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
        m_VerticalSpeed = 0;
    }
}

// Runs in a fixed order: bring the kit up to date with the transforms, let it move, deliver the
// touches, then store flags, velocity and position. Returns 0 when no move took place. Scripts run
// in the delivery step, so the state after it may differ from the state before.
uint8_t CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    // One process-wide hit collector: moves are never made from two threads.
    if (!CurrentThreadIsMainThread())
    {
        ReportAssertion(kControllerOffMainThreadMessage, __FILE__, 0, __LINE__);
        return 0;
    }
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    // Applies pending transform changes before the start position is read, so a teleport does not
    // count as velocity. The controller is tested again after it, because the sync may have taken
    // it away.
    if (manager != nullptr)
        manager->SyncTransformsIfAutoSync();
    if (m_Controller == nullptr)
        return 0;
    const Vector3f before = ToVector(m_Controller->getPosition());
    // The kit caches geometry around the controller between moves. Dropping the cache makes this
    // move see what changed in the scene since the last one.
    m_Controller->invalidateCache();
    // The filters hold the address of this local, so it must live until the kit's move returns.
    const PxFilterData filterData = m_Shape != nullptr ? m_Shape->getQueryFilterData() : PxFilterData();
    PxControllerFilters filters(&filterData, &m_QueryFilter, &ControllerFilter());
    // Without ePREFILTER the kit would not call preFilter, and the capsule could be blocked by its
    // own children and by ignored layers.
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    TimeManager* time = GetTimeManagerIfPresent();
    const double now = time != nullptr ? time->GetFixedTime() : 0.0;
    // Measured in fixed time: moves at 0.02 and 0.04 give 0.02, while a second move within the
    // same fixed step gives 0.
    const float elapsed = m_LastMoveTime <= 0.0 ? 0.0f : float(now - m_LastMoveTime);
    m_LastMoveTime = now;
    const PxControllerCollisionFlags flags = m_Controller->move(PxVec3(motion.x, motion.y, motion.z), m_MinMoveDistance, elapsed, filters, nullptr);

    {
        ImmediateDestructionRefused refused;
        dynamic_array<ControllerHitRecord> records(kMemTempAlloc);
        // Taken into a local list before the first message, since a handler may call Move and fill
        // the shared collector again.
        HitReport().TakeInto(records);
        for (const ControllerHitRecord& record : records)
        {
            MonoObject* managed = s_HitProvider != nullptr ? s_HitProvider(*this, record) : nullptr;
            MessageData data{&kTypeRecordMonoObject, reinterpret_cast<intptr_t>(managed), 0};
            GetGameObjectPtr()->SendMessage(kControllerColliderHitMessage, &data);
            // A handler disabled or destroyed the controller: the rest of this move is dropped.
            if (m_Controller == nullptr)
                return uint8_t(flags);
        }
    }

    // Stored after the delivery, so the outer move's flags replace those of a move nested in a
    // handler.
    m_CollisionFlags = flags;
    // Landing ends the fall. A positive speed is kept, so touching the ground does not cancel a
    // rise.
    if ((flags & kControllerCollidedBelow) != 0 && m_VerticalSpeed < 0)
        m_VerticalSpeed = 0;
    // Read after the handlers ran, so the displacement of nested moves is part of the velocity.
    // Moving 0.06 in a step of 0.02 gives 0.06 * 50 = 3 per second.
    const Vector3f after = ToVector(m_Controller->getPosition());
    m_Velocity = (after - before) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    // The kit reports the capsule's centre; the local offset goes along so that the transform ends
    // up where its own centre matches.
    GetGameObjectPtr()->GetTransform()->SetPositionWithLocalOffset(after, m_Center);
    return uint8_t(flags);
}

// Gravity is integrated here and kept between calls; y of the given speed is ignored. The flags of
// the previous move decide the horizontal part: on the ground the new speed is taken, in the air
// the last one taken there goes on. Even on the ground the step points slightly down, 0.1962 *
// 0.02 = 0.0039 with gravity 9.81, which lets the kit report the ground again.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    TimeManager* time = GetTimeManagerIfPresent();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    Vector3f step;
    if ((m_CollisionFlags & kControllerCollidedBelow) != 0)
    {
        m_SimpleMoveSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        step = m_SimpleMoveSpeed;
    }
    else
        step = Vector3f(m_SimpleMoveSpeed.x, m_VerticalSpeed, m_SimpleMoveSpeed.z);
    Move(step * dt);
    // Reads the flags that the move above has just stored, so landing is reported by the very call
    // that lands.
    return (m_CollisionFlags & kControllerCollidedBelow) != 0;
}

// Blends the animation's own rise with the fall. With weight 0.5, a rise of 0.05 and a fall step
// of -0.003924, y becomes -0.001962 + 0.025 = 0.023038. When disabled it leaves handled untouched,
// so the sender can tell that nothing was applied.
void CharacterController::OnAnimatorMoveBuiltin(RootMotionData& data)
{
    if (!GetEnabled())
        return;
    TimeManager* time = GetTimeManagerIfPresent();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    const float w = std::min(1.0f, std::max(0.0f, data.gravityWeight));
    Vector3f motion = data.deltaPosition;
    // The vertical speed is multiplied by dt, while deltaPosition is already a distance for this
    // frame.
    motion.y = m_VerticalSpeed * dt * w + data.deltaPosition.y * (1.0f - w);
    Move(motion);
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->GetTransform()->SetRotation(data.rotation);
    data.handled = true;
}

// Stored without a clamp, and the step offset is not checked against it again. Lowering the height
// below the offset shows up as an invalid description at the next Create.
void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ResizeController();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ResizeController();
}

// The limit is stored as given and takes effect by recreating the controller. If the other values
// are invalid by then, the existing controller is lost.
void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    if (m_Controller != nullptr)
        Create(nullptr);
}

// Keeps the offset between 0 and the unscaled height: with height 2, a value of 3 is logged and
// stored as 2. A live controller takes it without being recreated.
void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ErrorStringObject(kStepOffsetNegativeMessage, GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ErrorStringObject(kStepOffsetAboveHeightMessage, GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

// Zero is stored without a message, but Create does not accept it: a controller made after that
// fails with the skin width text.
void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ErrorStringObject(kSkinWidthMessage, GetInstanceID());
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
}

// A negative distance becomes 0 silently. The value is read at the next Move, so the kit needs no
// update here.
void CharacterController::SetMinMoveDistance(float distance)
{
    m_MinMoveDistance = std::max(0.0f, distance);
}

// Moves the controller to the new centre and leaves the transform alone. Unlike a teleport in
// TransformChanged, this keeps the vertical speed.
void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller != nullptr)
    {
        const Vector3f centre = GetWorldCenter();
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
    }
}

// Remembered even without a controller, as Create applies it to each new shape. The kit-side flag
// has the opposite sense: it marks collisions as disabled.
void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && m_Shape != nullptr)
        SetCollisionsDisabledFilterFlag(*this, !detect);
}

// The module belongs to the shared manager, so the last call from one component decides for its
// other controllers too. Without a manager the value is just stored.
void CharacterController::SetEnableOverlapRecovery(bool enabled)
{
    m_EnableOverlapRecovery = enabled;
    if (s_ControllerManager != nullptr)
        s_ControllerManager->setOverlapRecoveryModule(enabled);
}

void CharacterController::ScriptReset()
{
    Super::ScriptReset();
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererWorldAABB(gameObject, &bounds))
    {
        const Vector3f c = bounds.GetCenter();
        const Vector3f e = bounds.GetExtent();
        m_Radius = std::max(c.z + e.z, c.x + e.x);
        ResizeController();
        m_Height = 2.0f * (c.y + e.y);
        ResizeController();
    }
    else
    {
        // Without renderer bounds the capsule gets radius 0.5 and height 2, wider than the 0.3
        // that Reset gives.
        m_Radius = 0.5f;
        ResizeController();
        m_Height = 2.0f;
        ResizeController();
    }
}

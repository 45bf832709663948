// The kit's character controllers, ours: a move sweeps the capsule (grown by its contact offset)
// up by the motion's rising part plus the step offset while walking, then along the side part,
// sliding along what it meets (walls and slopes steeper than the limit are walls, so is anything
// above the step offset in the constrained mode), then down again by the step and the falling
// part. A step that ends on a slope too steep is undone and the move made without the step.
// Touches that only graze the capsule do not stop it; one it starts in stops it only when the
// move goes further in. Every shape met is reported once per move, in the order met.
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"

#include <cmath>

namespace
{
// The grown capsule stops this far short of what it meets, so that the next sweep starts clear.
constexpr PxReal kGap = 0.001f;
constexpr int kSlideIterations = 8;
constexpr int kRecoveryIterations = 4;
// Overlaps shallower than this are a sweep's own rounding at a contact: the sweeps handle them.
constexpr PxReal kRecoveryDepth = 0.01f;
// A touch whose normal turns less than this against the motion only grazes the capsule.
constexpr PxReal kGrazing = -1e-3f;
constexpr PxU32 kTouchBatch = 64;

PxVec3 ToVec(const PxExtendedVec3& v)
{
    return PxVec3(PxReal(v.x), PxReal(v.y), PxReal(v.z));
}

PxExtendedVec3 ToExtended(const PxVec3& v)
{
    return PxExtendedVec3(v.x, v.y, v.z);
}

// The rotation that turns x onto the unit vector up (the capsule's axis).
PxQuat AxisOnto(const PxVec3& up)
{
    const PxVec3 x(1, 0, 0);
    const PxReal d = x.dot(up);
    if (d < -0.99999f)
        return PxQuat(0, 0, 1, 0);
    const PxVec3 c = x.cross(up);
    return PxQuat(c.x, c.y, c.z, 1.0f + d).getNormalized();
}

template<class Hit>
class CollectAll final : public PxHitCallback<Hit>
{
public:
    CollectAll() : PxHitCallback<Hit>(m_Storage, kTouchBatch) {}
    bool processTouches(const Hit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            all.push_back(buffer[i]);
        return true;
    }
    KitArray<Hit> all;

private:
    Hit m_Storage[kTouchBatch];
};

class KitControllerManager;
class KitCapsuleController;

struct ControllerSweepHit
{
    PxReal distance;
    PxVec3 normal;
    PxVec3 point;
    PxShape* shape;
    PxRigidActor* actor;
    PxU32 faceIndex;
};

// Every candidate of a move's sweeps passes here: the own actor, triggers and controllers the
// controller filter refuses are out; the rest go to the caller's pre-filter (with the caller's
// filter data) and come back as touches, so that the move chooses among all of them.
class MoveFilter final : public PxQueryFilterCallback
{
public:
    MoveFilter(KitCapsuleController& controller, const PxControllerFilters& filters) : m_Controller(controller), m_Filters(filters) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }

private:
    KitCapsuleController& m_Controller;
    const PxControllerFilters& m_Filters;
};

class KitControllerManager final : public PxControllerManager
{
public:
    explicit KitControllerManager(KitScene& scene) : m_Scene(scene) {}
    ~KitControllerManager() override = default;
    void release() override;
    PxScene& getScene() const override { return m_Scene; }
    PxU32 getNbControllers() const override { return m_Controllers.size(); }
    PxController* getController(PxU32 index) override;
    PxController* createController(const PxCapsuleControllerDesc& desc) override;
    void purgeControllers() override;
    void setOverlapRecoveryModule(bool enabled) override { m_OverlapRecovery = enabled; }

    bool OverlapRecovery() const { return m_OverlapRecovery; }
    KitScene& Scene() const { return m_Scene; }
    void Forget(KitCapsuleController* controller) { m_Controllers.eraseValue(controller); }
    // The controller whose actor this is, or null.
    KitCapsuleController* ControllerOfActor(const PxRigidActor* actor) const;
    const KitArray<KitCapsuleController*>& Controllers() const { return m_Controllers; }

private:
    KitScene& m_Scene;
    KitArray<KitCapsuleController*> m_Controllers;
    bool m_OverlapRecovery = true;
};

class KitCapsuleController final : public PxCapsuleController
{
public:
    KitCapsuleController(KitControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor, PxShape& shape)
        : m_Manager(manager), m_Actor(actor), m_Shape(shape), m_Position(desc.position), m_Up(desc.upDirection.getNormalized()),
          m_SlopeLimit(desc.slopeLimit), m_StepOffset(desc.stepOffset), m_ContactOffset(desc.contactOffset), m_ScaleCoeff(desc.scaleCoeff),
          m_Radius(desc.radius), m_Height(desc.height), m_ClimbingMode(desc.climbingMode), m_NonWalkable(desc.nonWalkableMode),
          m_Report(desc.reportCallback), m_UserData(desc.userData)
    {
        m_Rotation = AxisOnto(m_Up);
    }
    ~KitCapsuleController() override = default;

    void release() override
    {
        m_Manager.Forget(this);
        m_Actor.release();
        KitDelete(this);
    }
    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
        const PxObstacleContext* obstacles) override;
    bool setPosition(const PxExtendedVec3& position) override
    {
        m_Position = position;
        m_Actor.setGlobalPose(PxTransform(ToVec(position), m_Rotation), false);
        return true;
    }
    const PxExtendedVec3& getPosition() const override { return m_Position; }
    PxExtendedVec3 getFootPosition() const override { return ToExtended(ToVec(m_Position) - m_Up * (HalfExtent())); }
    PxRigidDynamic* getActor() const override { return &m_Actor; }
    void setStepOffset(PxF32 offset) override { m_StepOffset = offset; }
    PxF32 getStepOffset() const override { return m_StepOffset; }
    void setContactOffset(PxF32 offset) override
    {
        if (offset > 0)
            m_ContactOffset = offset;
    }
    PxF32 getContactOffset() const override { return m_ContactOffset; }
    void setUpDirection(const PxVec3& up) override
    {
        if (!(up.magnitudeSquared() > 0))
            return;
        m_Up = up.getNormalized();
        m_Rotation = AxisOnto(m_Up);
        m_Actor.setGlobalPose(PxTransform(ToVec(m_Position), m_Rotation), false);
    }
    PxVec3 getUpDirection() const override { return m_Up; }
    void setSlopeLimit(PxF32 slopeLimit) override
    {
        if (slopeLimit >= 0)
            m_SlopeLimit = slopeLimit;
    }
    PxF32 getSlopeLimit() const override { return m_SlopeLimit; }
    void invalidateCache() override {}
    PxScene* getScene() override { return &m_Manager.Scene(); }
    void* getUserData() const override { return m_UserData; }
    void setUserData(void* userData) override { m_UserData = userData; }
    PxControllerManager& getManager() const override { return m_Manager; }

    PxF32 getRadius() const override { return m_Radius; }
    bool setRadius(PxF32 radius) override
    {
        if (!(radius > 0))
            return false;
        m_Radius = radius;
        ResizeActorShape();
        return true;
    }
    PxF32 getHeight() const override { return m_Height; }
    bool setHeight(PxF32 height) override
    {
        if (!(height > 0))
            return false;
        m_Height = height;
        ResizeActorShape();
        return true;
    }
    PxCapsuleClimbingMode::Enum getClimbingMode() const override { return m_ClimbingMode; }
    bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) override
    {
        m_ClimbingMode = mode;
        return true;
    }

    const PxShape& Shape() const { return m_Shape; }
    const PxRigidActor& Actor() const { return m_Actor; }
    // The capsule other controllers meet: the controller's own, grown by its skin.
    PxCapsuleGeometry SweepGeometry() const { return PxCapsuleGeometry(m_Radius + m_ContactOffset, m_Height * 0.5f); }
    PxTransform Pose() const { return PxTransform(ToVec(m_Position), m_Rotation); }
    // The sweeps and overlap queries the last move issued.
    PxU32 LastMoveQueries() const { return m_Queries; }

private:
    struct Attempt
    {
        PxVec3 position;
        PxControllerCollisionFlags flags = 0;
        // A step ended on a slope the controller may not stand on, or higher than the step offset.
        bool steppedOntoSteepSlope = false;
    };

    PxReal HalfExtent() const { return m_Height * 0.5f + m_Radius + m_ContactOffset; }
    void ResizeActorShape()
    {
        m_Shape.setGeometry(PxCapsuleGeometry(m_Radius * m_ScaleCoeff, m_Height * 0.5f * m_ScaleCoeff));
    }
    bool Walkable(const PxVec3& normal) const
    {
        const PxReal rise = normal.dot(m_Up);
        return rise > 1e-4f && rise >= m_SlopeLimit;
    }
    bool Sweep(const PxVec3& from, const PxVec3& dir, PxReal distance, const PxControllerFilters& filters, ControllerSweepHit& out);
    bool SweepControllers(const PxVec3& from, const PxVec3& dir, PxReal distance, const PxControllerFilters& filters, bool found, ControllerSweepHit& out);
    PxVec3 SurfaceNormal(const ControllerSweepHit& hit) const;
    void Recover(PxVec3& position, const PxControllerFilters& filters);
    Attempt Try(const PxVec3& start, const PxVec3& side, PxReal rise, PxReal stepUp, PxReal minDist, const PxControllerFilters& filters);
    void Slide(PxVec3& position, const PxVec3& motion, const PxVec3& footStart, PxReal minDist, const PxControllerFilters& filters,
        PxControllerCollisionFlags& flags);
    void Report(const ControllerSweepHit& hit, const PxVec3& dir, PxReal length);

    KitControllerManager& m_Manager;
    PxRigidDynamic& m_Actor;
    PxShape& m_Shape;
    PxExtendedVec3 m_Position;
    PxVec3 m_Up;
    PxQuat m_Rotation;
    PxReal m_SlopeLimit;
    PxReal m_StepOffset;
    PxReal m_ContactOffset;
    PxReal m_ScaleCoeff;
    PxReal m_Radius;
    PxReal m_Height;
    PxCapsuleClimbingMode::Enum m_ClimbingMode;
    PxControllerNonWalkableMode::Enum m_NonWalkable;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;
    KitArray<const PxShape*> m_Reported;
    PxU32 m_Queries = 0;
};

PxQueryHitType::Enum MoveFilter::preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags)
{
    if (shape == nullptr || actor == &m_Controller.Actor() || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
        return PxQueryHitType::eNONE;
    // Other controllers are met through their own capsules (KitCapsuleController::SweepControllers),
    // not through the smaller actors that stand for them in the simulation.
    if (static_cast<const KitControllerManager&>(m_Controller.getManager()).ControllerOfActor(actor) != nullptr)
        return PxQueryHitType::eNONE;
    if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER) != 0)
    {
        const PxFilterData data = m_Filters.mFilterData != nullptr ? *m_Filters.mFilterData : PxFilterData();
        if (m_Filters.mFilterCallback->preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
    }
    return PxQueryHitType::eTOUCH;
}

bool KitCapsuleController::Sweep(const PxVec3& from, const PxVec3& dir, PxReal distance, const PxControllerFilters& filters, ControllerSweepHit& out)
{
    ++m_Queries;
    const PxCapsuleGeometry geometry = SweepGeometry();
    const PxTransform pose(from, m_Rotation);
    CollectAll<PxSweepHit> hits;
    MoveFilter filter(*this, filters);
    const PxQueryFilterData data(PxQueryFlags((filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER));
    static_cast<PxScene&>(m_Manager.Scene()).sweep(geometry, pose, dir, distance, hits, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, data, &filter);
    bool found = false;
    for (const PxSweepHit& hit : hits.all)
    {
        PxVec3 normal = hit.normal;
        PxReal at = hit.distance;
        if (!(at > 0))
        {
            // Started inside: only a move further in is stopped, at once. (A touch at the very
            // start keeps the sweep's own normal.)
            PxVec3 outwards;
            PxReal depth;
            if (PxGeometryQuery::computePenetration(outwards, depth, geometry, pose, hit.shape->getGeometry().any(), GetShapeWorldPose(*static_cast<KitShape*>(hit.shape))))
                normal = outwards;
            at = 0;
        }
        if (normal.dot(dir) > kGrazing)
            continue;
        if (found && at >= out.distance)
            continue;
        out = ControllerSweepHit{at, normal, hit.distance > 0 ? hit.position : from, hit.shape, hit.actor, hit.faceIndex};
        found = true;
    }
    return SweepControllers(from, dir, distance, filters, found, out);
}

bool KitCapsuleController::SweepControllers(const PxVec3& from, const PxVec3& dir, PxReal distance, const PxControllerFilters& filters, bool found,
    ControllerSweepHit& out)
{
    const PxCapsuleGeometry geometry = SweepGeometry();
    const PxTransform pose(from, m_Rotation);
    for (KitCapsuleController* other : m_Manager.Controllers())
    {
        if (other == this || (filters.mCCTFilterCallback != nullptr && !filters.mCCTFilterCallback->filter(*this, *other)))
            continue;
        ++m_Queries;
        PxSweepHit hit;
        if (!PxGeometryQuery::sweep(dir, distance, geometry, pose, other->SweepGeometry(), other->Pose(), hit))
            continue;
        PxReal at = hit.distance > 0 ? hit.distance : 0;
        // Apart, touching at the start, or overlapping: only a move towards the other is stopped.
        const PxVec3 away = from - ToVec(other->getPosition());
        const PxVec3 normal = hit.distance > 0 ? hit.normal : (away.magnitudeSquared() > 1e-12f ? away.getNormalized() : -dir);
        if (normal.dot(dir) > kGrazing || (found && at >= out.distance))
            continue;
        out = ControllerSweepHit{at, normal, hit.distance > 0 ? hit.position : from, &other->m_Shape,
            &other->m_Actor, 0xFFFFFFFFu};
        found = true;
    }
    return found;
}

PxVec3 KitCapsuleController::SurfaceNormal(const ControllerSweepHit& hit) const
{
    // The capsule's round bottom meets an edge with a normal that leans however far off the edge it
    // hangs; what it stands on is the face just beyond the edge, so a short ray down there decides.
    if (hit.shape == nullptr)
        return hit.normal;
    PxVec3 outwards = -(hit.normal - m_Up * hit.normal.dot(m_Up));
    if (outwards.magnitudeSquared() > 1e-12f)
        outwards = outwards.getNormalized();
    constexpr PxReal kProbe = 0.01f;
    const PxVec3 origin = hit.point + outwards * kProbe + m_Up * (4 * kProbe);
    PxRaycastHit ray;
    if (PxGeometryQuery::raycast(origin, -m_Up, hit.shape->getGeometry().any(), GetShapeWorldPose(*static_cast<const KitShape*>(hit.shape)), 8 * kProbe,
            PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, 1, &ray) == 1 &&
        ray.normal.isFinite())
        return ray.normal;
    return hit.normal;
}

void KitCapsuleController::Recover(PxVec3& position, const PxControllerFilters& filters)
{
    const PxCapsuleGeometry geometry = SweepGeometry();
    // Only what the capsule enters deeper than kRecoveryDepth is pushed out of: the capsule that
    // much thinner overlaps exactly that, so resting contacts never reach the penetration test.
    const PxReal thinner = geometry.radius - kRecoveryDepth;
    const PxCapsuleGeometry deep(thinner > 1e-4f ? thinner : 1e-4f, geometry.halfHeight);
    for (int iteration = 0; iteration < kRecoveryIterations; ++iteration)
    {
        ++m_Queries;
        CollectAll<PxOverlapHit> hits;
        MoveFilter filter(*this, filters);
        const PxQueryFilterData data(PxQueryFlags((filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER));
        static_cast<PxScene&>(m_Manager.Scene()).overlap(deep, PxTransform(position, m_Rotation), hits, data, &filter);
        bool moved = false;
        for (const PxOverlapHit& hit : hits.all)
        {
            PxVec3 outwards;
            PxReal depth;
            if (!PxGeometryQuery::computePenetration(outwards, depth, geometry, PxTransform(position, m_Rotation), hit.shape->getGeometry().any(),
                    GetShapeWorldPose(*static_cast<KitShape*>(hit.shape))) ||
                !(depth > kRecoveryDepth) || !outwards.isFinite())
                continue;
            position += outwards * (depth + kGap);
            moved = true;
        }
        if (!moved)
            return;
    }
}

void KitCapsuleController::Report(const ControllerSweepHit& hit, const PxVec3& dir, PxReal length)
{
    if (m_Report == nullptr || hit.shape == nullptr || m_Reported.contains(hit.shape))
        return;
    m_Reported.push_back(hit.shape);
    if (KitCapsuleController* other = m_Manager.ControllerOfActor(hit.actor))
    {
        PxControllersHit report;
        report.controller = this;
        report.other = other;
        report.worldPos = ToExtended(hit.point);
        report.worldNormal = hit.normal;
        report.dir = dir;
        report.length = length;
        m_Report->onControllerHit(report);
        return;
    }
    PxControllerShapeHit report;
    report.controller = this;
    report.shape = hit.shape;
    report.actor = hit.actor;
    report.triangleIndex = hit.faceIndex;
    report.worldPos = ToExtended(hit.point);
    report.worldNormal = hit.normal;
    report.dir = dir;
    report.length = length;
    m_Report->onShapeHit(report);
}

void KitCapsuleController::Slide(PxVec3& position, const PxVec3& motion, const PxVec3& footStart, PxReal minDist, const PxControllerFilters& filters,
    PxControllerCollisionFlags& flags)
{
    PxVec3 remaining = motion;
    const PxReal smallest = minDist > 1e-6f ? minDist : 1e-6f;
    for (int iteration = 0; iteration < kSlideIterations; ++iteration)
    {
        const PxReal length = remaining.magnitude();
        if (!(length > smallest))
            return;
        const PxVec3 dir = remaining * (1.0f / length);
        ControllerSweepHit hit;
        if (!Sweep(position, dir, length + kGap, filters, hit))
        {
            position += remaining;
            return;
        }
        PxReal travel = hit.distance - kGap;
        travel = travel < 0 ? 0 : (travel > length ? length : travel);
        position += dir * travel;
        Report(hit, dir, length);
        PxVec3 plane = hit.normal;
        const PxReal contactHeight = (hit.point - footStart).dot(m_Up);
        const bool tooHigh = m_ClimbingMode == PxCapsuleClimbingMode::eCONSTRAINED && contactHeight > m_StepOffset + kGap;
        if (!Walkable(plane) || tooHigh)
        {
            // A wall: slide along it, never up it.
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            const PxVec3 flat = plane - m_Up * plane.dot(m_Up);
            if (flat.magnitudeSquared() > 1e-12f)
                plane = flat.getNormalized();
        }
        PxVec3 rest = remaining - dir * travel;
        rest -= plane * rest.dot(plane);
        // Never back against the motion asked for.
        if (rest.dot(motion) <= 0)
            return;
        remaining = rest;
    }
}

KitCapsuleController::Attempt KitCapsuleController::Try(const PxVec3& start, const PxVec3& side, PxReal rise, PxReal stepUp, PxReal minDist,
    const PxControllerFilters& filters)
{
    Attempt result;
    PxVec3 position = start;
    const PxVec3 footStart = start - m_Up * HalfExtent();
    const PxReal up = (rise > 0 ? rise : 0) + stepUp;
    PxReal lifted = up;
    if (up > 0)
    {
        ControllerSweepHit hit;
        if (Sweep(position, m_Up, up + kGap, filters, hit))
        {
            lifted = hit.distance - kGap;
            lifted = lifted < 0 ? 0 : (lifted > up ? up : lifted);
            Report(hit, m_Up, up);
            if (rise > 0 && lifted < rise)
                result.flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        }
        position += m_Up * lifted;
    }
    PxReal stepUsed = lifted - (rise > 0 ? rise : 0);
    stepUsed = stepUsed < 0 ? 0 : (stepUsed > stepUp ? stepUp : stepUsed);
    const PxVec3 beforeSide = position;
    Slide(position, side, footStart, minDist, filters, result.flags);
    const bool movedSideways = (position - beforeSide).magnitudeSquared() > 1e-12f;
    const PxReal down = stepUsed + (rise < 0 ? -rise : 0);
    if (down > 0)
    {
        ControllerSweepHit hit;
        PxReal travel = down;
        if (Sweep(position, -m_Up, down + kGap, filters, hit))
        {
            travel = hit.distance - kGap;
            travel = travel < 0 ? 0 : (travel > down ? down : travel);
            result.flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            Report(hit, -m_Up, down);
            // A step lands on a face the controller may stand on, no higher than the step offset.
            if (stepUsed > 0 && movedSideways && (!Walkable(SurfaceNormal(hit)) || (hit.point - footStart).dot(m_Up) > m_StepOffset + kGap))
                result.steppedOntoSteepSlope = true;
        }
        position -= m_Up * travel;
    }
    result.position = position;
    return result;
}

PxControllerCollisionFlags KitCapsuleController::move(const PxVec3& disp, PxF32 minDist, PxF32, const PxControllerFilters& filters, const PxObstacleContext*)
{
    m_Reported.clear();
    m_Queries = 0;
    if (!disp.isFinite())
        return 0;
    PxVec3 start = ToVec(m_Position);
    if (m_Manager.OverlapRecovery())
        Recover(start, filters);
    PxControllerCollisionFlags flags = 0;
    if (disp.magnitude() >= minDist)
    {
        const PxReal rise = disp.dot(m_Up);
        const PxVec3 side = disp - m_Up * rise;
        const bool walking = side.magnitude() > minDist && rise <= 0;
        const PxReal stepUp = walking ? m_StepOffset : 0;
        Attempt attempt = Try(start, side, rise, stepUp, minDist, filters);
        // No climbing onto what the controller may not stand on: the move again without the step.
        if (attempt.steppedOntoSteepSlope)
            attempt = Try(start, side, rise, 0, minDist, filters);
        start = attempt.position;
        flags = attempt.flags;
    }
    m_Position = ToExtended(start);
    const PxTransform pose(start, m_Rotation);
    if (m_Actor.getScene() != nullptr)
        m_Actor.setKinematicTarget(pose);
    return flags;
}

// ---------------------------------------------------------------------------------------------

void KitControllerManager::release()
{
    purgeControllers();
    KitDelete(this);
}

PxController* KitControllerManager::getController(PxU32 index)
{
    return index < m_Controllers.size() ? m_Controllers[index] : nullptr;
}

void KitControllerManager::purgeControllers()
{
    while (!m_Controllers.empty())
        m_Controllers[m_Controllers.size() - 1]->release();
}

KitCapsuleController* KitControllerManager::ControllerOfActor(const PxRigidActor* actor) const
{
    if (actor == nullptr)
        return nullptr;
    for (KitCapsuleController* controller : m_Controllers)
        if (&controller->Actor() == actor)
            return controller;
    return nullptr;
}

PxController* KitControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxControllerManager::createController: the description is invalid");
        return nullptr;
    }
    PxVec3 up = desc.upDirection.magnitudeSquared() > 0 ? desc.upDirection.getNormalized() : PxVec3(0, 1, 0);
    const PxTransform pose(ToVec(desc.position), AxisOnto(up));
    PxRigidDynamic* actor = m_Scene.Physics().createRigidDynamic(pose);
    if (actor == nullptr)
        return nullptr;
    PxMaterial* material = desc.material;
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius * desc.scaleCoeff, desc.height * 0.5f * desc.scaleCoeff), &material, 1);
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    m_Scene.addActor(*actor);
    KitCapsuleController* controller = KitNew<KitCapsuleController>(*this, desc, *actor, *shape);
    if (controller == nullptr || !m_Controllers.push_back(controller))
    {
        KitDelete(controller);
        actor->release();
        return nullptr;
    }
    return controller;
}
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return KitNew<KitControllerManager>(static_cast<KitScene&>(scene));
}

PxU32 KitControllerQueriesOfLastMove(const PxController& controller)
{
    return static_cast<const KitCapsuleController&>(controller).LastMoveQueries();
}

// The kit's character controllers: a capsule moved by sweeps through its scene (sliding along what
// it meets, climbing steps up to its step offset, refusing slopes steeper than its limit), with a
// kinematic actor of one shape that stands for it in the simulation, hit reports of everything a
// move touched, and a manager per scene.
#pragma once

#include "Modules/Physics/Kit/PxKitQueries.h"
#include "Modules/Physics/Kit/PxKitTypes.h"

class PxController;
class PxControllerManager;
class PxMaterial;
class PxRigidDynamic;
class PxRigidActor;
class PxScene;
class PxShape;
class PxObstacleContext;
class PxControllerBehaviorCallback;

// A position in double precision.
struct PxExtendedVec3
{
    PxExtendedVec3() : x(0), y(0), z(0) {}
    PxExtendedVec3(double a, double b, double c) : x(a), y(b), z(c) {}
    double x, y, z;
};

struct PxControllerShapeType
{
    enum Enum : PxU32 { eBOX = 0, eCAPSULE = 1 };
};
struct PxControllerNonWalkableMode
{
    enum Enum : PxU32 { ePREVENT_CLIMBING = 0, ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1 };
};
struct PxCapsuleClimbingMode
{
    // Constrained: nothing higher than the step offset is climbed, however round the capsule.
    enum Enum : PxU32 { eEASY = 0, eCONSTRAINED = 1 };
};
typedef PxU32 PxControllerCollisionFlags;
struct PxControllerCollisionFlag
{
    enum Enum : PxU32 { eCOLLISION_SIDES = 1, eCOLLISION_UP = 2, eCOLLISION_DOWN = 4 };
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    // The motion that met the touch: its direction and length.
    PxVec3 dir;
    PxReal length = 0;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

// Told about every touch of a move, in the order the move met them, during the move.
class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() {}
};

// Whether two controllers meet each other.
class PxControllerFilterCallback
{
public:
    virtual bool filter(const PxController& a, const PxController& b) = 0;

protected:
    virtual ~PxControllerFilterCallback() {}
};

// The filtering of a move's sweeps: the filter data handed to the pre-filter, the callback, the
// query flags (static, dynamic, pre-filter) and the controller filter.
struct PxControllerFilters
{
    PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr, PxControllerFilterCallback* cctFilter = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mFilterFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
          mCCTFilterCallback(cctFilter)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
};

struct PxCapsuleControllerDesc
{
    PxCapsuleControllerDesc() { setToDefault(); }
    void setToDefault()
    {
        *this = PxCapsuleControllerDesc(0);
    }
    // The capsule description's rules.
    bool isValid() const
    {
        return type == PxControllerShapeType::eCAPSULE && scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 &&
               contactOffset > 0 && material != nullptr && radius > 0 && height > 0 && stepOffset <= height + 2 * radius;
    }

    PxControllerShapeType::Enum type = PxControllerShapeType::eCAPSULE;
    // The capsule's centre.
    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0, 1, 0);
    // The cosine of the steepest walkable slope.
    PxReal slopeLimit = 0.707f;
    PxReal invisibleWallHeight = 0;
    PxReal maxJumpHeight = 0;
    // Skin kept between the capsule and what it touches.
    PxReal contactOffset = 0.1f;
    PxReal stepOffset = 0.5f;
    PxReal density = 10;
    // The kinematic actor's capsule against the controller's.
    PxReal scaleCoeff = 0.8f;
    PxReal volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    PxControllerBehaviorCallback* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    PxReal radius = 0;
    // Between the two cap centres.
    PxReal height = 0;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;

private:
    explicit PxCapsuleControllerDesc(int) {}
};

class PxController
{
public:
    virtual void release() = 0;
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Sweeps the capsule by disp: the up part (with a step's lift while walking), then the side
    // part sliding along what it meets, then down again. The flags of what was met.
    virtual PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime, const PxControllerFilters& filters,
        const PxObstacleContext* obstacles = nullptr) = 0;
    // Teleports the centre.
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    virtual PxExtendedVec3 getFootPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(PxF32 offset) = 0;
    virtual PxF32 getStepOffset() const = 0;
    virtual void setContactOffset(PxF32 offset) = 0;
    virtual PxF32 getContactOffset() const = 0;
    virtual void setUpDirection(const PxVec3& up) = 0;
    virtual PxVec3 getUpDirection() const = 0;
    virtual void setSlopeLimit(PxF32 slopeLimit) = 0;
    virtual PxF32 getSlopeLimit() const = 0;
    virtual void invalidateCache() = 0;
    virtual PxScene* getScene() = 0;
    virtual void* getUserData() const = 0;
    virtual void setUserData(void* userData) = 0;
    virtual PxControllerManager& getManager() const = 0;

protected:
    virtual ~PxController() {}
};

class PxCapsuleController : public PxController
{
public:
    virtual PxF32 getRadius() const = 0;
    virtual bool setRadius(PxF32 radius) = 0;
    virtual PxF32 getHeight() const = 0;
    virtual bool setHeight(PxF32 height) = 0;
    virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
    virtual bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) = 0;
};

class PxControllerManager
{
public:
    // Releases every controller of the manager too.
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null for a description that is not valid.
    virtual PxController* createController(const PxCapsuleControllerDesc& desc) = 0;
    virtual void purgeControllers() = 0;
    // Whether moves first push a controller out of what it overlaps.
    virtual void setOverlapRecoveryModule(bool enabled) = 0;

protected:
    virtual ~PxControllerManager() {}
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
// The sweeps and overlap queries the controller's last move issued (for measurements).
PxU32 KitControllerQueriesOfLastMove(const PxController& controller);

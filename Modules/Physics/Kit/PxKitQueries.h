// Scene query records: hits, the filter callback and the hit callbacks that receive blocking and
// touching hits. Touches reach processTouches in batches of the callback's touch capacity.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

class PxShape;
class PxRigidActor;

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxF32 distance = 3.4028235e38f;
};

struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0, v = 0;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

struct PxQueryFilterData
{
    PxQueryFilterData() : flags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC), clientId(0) {}
    PxQueryFilterData(const PxFilterData& filterData, PxQueryFlags queryFlags) : data(filterData), flags(queryFlags), clientId(0) {}
    explicit PxQueryFilterData(PxQueryFlags queryFlags) : flags(queryFlags), clientId(0) {}
    PxFilterData data;
    PxQueryFlags flags;
    PxU32 clientId;
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() {}
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Receives the closest blocking hit in block and touching hits through the touch buffer. A
// callback without a touch buffer drops touches.
template<typename HitType>
class PxHitCallback
{
public:
    PxHitCallback(HitType* touchBuffer, PxU32 touchCount) : hasBlock(false), touches(touchBuffer), maxNbTouches(touchCount), nbTouches(0) {}
    virtual ~PxHitCallback() {}
    // The buffer is full (or the query ends with touches in it); false stops the query.
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches;
};

template<typename HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCount = 0) : PxHitCallback<HitType>(touchBuffer, touchCount) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const HitType& getTouch(PxU32 index) const { return this->touches[index]; }
};

typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxSweepHit> PxSweepCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

// What the kit calls back into: memory, error reports, task dispatch, simulation events and the
// pair filter, plus the task records a step is built from.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

#include <atomic>

class PxShape;
class PxActor;
class PxRigidActor;
class PxConstraint;

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() {}
    // At least 16-byte aligned; null when out of memory.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() {}
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxTaskManager;

// A unit of work the kit hands to the dispatcher. A task runs once its reference count drops to
// 0; release() is called after run() by whoever ran it.
class PxBaseTask
{
public:
    PxBaseTask() : mEventID(0xFFFF), mProfileStat(0), mTm(nullptr) {}
    virtual ~PxBaseTask() { mTm = nullptr; }
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;
    virtual void release() = 0;
    PxTaskManager* getTaskManager() const { return mTm; }

protected:
    PxU16 mEventID;
    PxU16 mProfileStat;
    PxTaskManager* mTm;
};

// Counts references of light tasks and submits a task to the dispatcher when its count reaches 0.
class PxTaskManager
{
public:
    virtual ~PxTaskManager() {}
    virtual void addReference(PxBaseTask& task) = 0;
    virtual void decrReference(PxBaseTask& task) = 0;
    virtual void submitTask(PxBaseTask& task) = 0;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    PxLightCpuTask() : mCont(nullptr), mRefCount(0) {}
    ~PxLightCpuTask() override { mTm = nullptr; }
    // The task runs once the caller's reference is removed; the continuation waits for it.
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
    {
        mRefCount.store(1, std::memory_order_relaxed);
        mCont = continuation;
        mTm = &tm;
        if (mCont != nullptr)
            mCont->addReference();
    }
    PxBaseTask* getContinuation() const { return mCont; }
    void addReference() override
    {
        if (mTm != nullptr)
            mTm->addReference(*this);
        else
            mRefCount.fetch_add(1, std::memory_order_acq_rel);
    }
    void removeReference() override
    {
        if (mTm != nullptr)
            mTm->decrReference(*this);
        else
            mRefCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    PxI32 getReference() const override { return mRefCount.load(std::memory_order_acquire); }
    void release() override
    {
        if (mCont != nullptr)
            mCont->removeReference();
    }
    // The task manager's counter.
    std::atomic<PxI32>& referenceCounter() { return mRefCount; }

protected:
    PxBaseTask* mCont;
    std::atomic<PxI32> mRefCount;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() {}
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// One trigger shape entering or leaving another shape. status is eNOTIFY_TOUCH_FOUND or _LOST.
struct PxTriggerPair
{
    PxShape* triggerShape;
    PxRigidActor* triggerActor;
    PxShape* otherShape;
    PxRigidActor* otherActor;
    PxPairFlag::Enum status;
    PxTriggerPairFlags flags;
};

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation;
    PxVec3 normal;
    PxU32 internalFaceIndex0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1;
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2];
    PxContactPairHeaderFlags flags;
    // The two actors' linear velocities of this step before the solver resolved the contacts
    // (zero for an actor that does not move by itself): what a new touch hit with.
    PxVec3 preSolverVelocities[2];
};

// The contacts of one shape pair: events says what happened this step (found, persists, lost).
struct PxContactPair
{
    PxShape* shapes[2];
    const PxContactPairPoint* contactPoints;
    PxU32 contactCount;
    PxPairFlags events;
    PxContactPairFlags flags;
    // Copies at most bufferSize points; returns the count copied.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
    {
        const PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
        for (PxU32 i = 0; i < count; ++i)
            userBuffer[i] = contactPoints[i];
        return count;
    }
};

struct PxConstraintInfo
{
    PxConstraint* constraint;
    void* externalReference;
    PxU32 type;
};

// Called by the scene only inside fetchResults, on the thread that calls it.
class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() {}
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

// Decides each new (or re-filtered) shape pair on a worker during the step: eSUPPRESS drops the
// pair, eDEFAULT keeps it with the pair flags written.
typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
    PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock,
    PxU32 constantBlockSize);

inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eTRIGGER) != 0;
}
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eKINEMATIC) != 0;
}
inline PxFilterObjectType::Enum PxGetFilterObjectType(PxFilterObjectAttributes attributes)
{
    return static_cast<PxFilterObjectType::Enum>(attributes & (PxFilterObjectType::eMAX_TYPE_COUNT - 1));
}

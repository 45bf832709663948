// Test helpers for the physics kit on its own: an allocator, an error recorder, dispatchers (the
// calling thread, or one worker thread of the test's own) and a scene with a plain filter shader.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Gives each test a small simulated world and ways to observe it. KitTestWorld builds a
// foundation, physics object and scene from its own allocator, error recorder and event recorder,
// and borrows a dispatcher that has to outlive it. A step hands tasks to that dispatcher and calls
// TestFilterShader for pairs; callbacks then land in RecordingEvents, whose lists grow until a
// test clears them. The shader's counters and the main thread id are function-local statics shared
// by all tests in the process, so a test resets what it measures, and constructing a world records
// the current thread as the main one.
class TestKitAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        live.fetch_add(1, std::memory_order_relaxed);
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 20 becomes 35, then 32, while 16 stays 16.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override
    {
        // A null pointer is not counted, so live stays the number of blocks handed out and not yet
        // returned.
        if (ptr != nullptr)
            live.fetch_sub(1, std::memory_order_relaxed);
        std::free(ptr);
    }
    // Counts blocks, not bytes; atomic because a dispatcher's worker may allocate while the test
    // thread does.
    std::atomic<long> live{0};
};

class TestKitErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        // Errors may be reported from the worker as well as from the test thread, and both append
        // to the same vector.
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(std::to_string(int(code)) + ": " + message);
    }
    std::mutex mutex;
    std::vector<std::string> messages;
};

// Runs each task at once on the submitting thread.
class InlineKitDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        // release() comes last because the task may not be touched after it.
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

// One worker thread of its own; the submitting thread never runs a task.
class ThreadKitDispatcher : public PxCpuDispatcher
{
public:
    ThreadKitDispatcher() : m_Worker([this] { Work(); }) {}
    ~ThreadKitDispatcher() override
    {
        {
            // The flag is set under the mutex so that the worker cannot miss it between testing
            // its wait condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Ready.notify_all();
        // Tasks still queued are run before the join returns, since Work() leaves only once the
        // queue is empty.
        m_Worker.join();
    }
    void submitTask(PxBaseTask& task) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Tasks.push_back(&task);
        }
        m_Ready.notify_all();
    }
    PxU32 getWorkerCount() const override { return 1; }
    std::thread::id WorkerID() const { return m_Worker.get_id(); }

private:
    // Holds the mutex except while a task runs. The wait ends on a task or on quit, and an empty
    // queue after it can only mean quit, so pending tasks are drained first.
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Ready.wait(lock, [this] { return m_Quit || !m_Tasks.empty(); });
            if (m_Tasks.empty())
                return;
            PxBaseTask* task = m_Tasks.front();
            m_Tasks.pop_front();
            // The mutex is not recursive: a task that submits another from run() or release()
            // would deadlock in submitTask() if it were still held.
            lock.unlock();
            task->run();
            task->release();
            lock.lock();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<PxBaseTask*> m_Tasks;
    bool m_Quit = false;
    // Declared last because members are initialised in this order: the thread starts in Work() at
    // once and needs the mutex, condition, queue and flag to exist already.
    std::thread m_Worker;
};

// Pair flags from word0's upper bits, solving unless either object is a trigger; word2 bit 4
// suppresses. Counts its calls.
inline std::atomic<int>& TestShaderCalls()
{
    static std::atomic<int> calls{0};
    return calls;
}
inline std::atomic<bool>& TestShaderOffMainThread()
{
    static std::atomic<bool> off{false};
    return off;
}
inline std::thread::id& TestMainThread()
{
    static std::thread::id id;
    return id;
}
// Runs wherever the step's task runs, so it writes only to atomics and its own output. Suppressed
// pairs are counted too, because the count comes before the early return.
inline PxFilterFlags TestFilterShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1, PxPairFlags& flags,
    const void*, PxU32)
{
    TestShaderCalls().fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != TestMainThread())
        TestShaderOffMainThread().store(true, std::memory_order_relaxed);
    if ((d0.word2 & 16) != 0 || (d1.word2 & 16) != 0)
        return PxFilterFlag::eSUPPRESS;
    // The flags of both objects are merged, so it is enough for one of them to ask for a report.
    // The low 8 bits of word0 are shifted out and never reach the pair flags.
    flags = (d0.word0 >> 8) | (d1.word0 >> 8);
    // A pair with a trigger gets found and lost reports even when both word0 values are 0, and no
    // eSOLVE_CONTACT, so nothing is pushed apart.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1))
        flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        flags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

struct RecordedContact
{
    PxShape* shapes[2];
    PxPairFlags events;
    PxContactPairFlags flags;
    PxU32 points;
};

struct RecordedTrigger
{
    PxShape* trigger;
    PxShape* other;
    PxPairFlag::Enum status;
    PxTriggerPairFlags flags;
};

class RecordingEvents : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) override
    {
        Note();
        // Copies the fields out, because the pair array belongs to the caller and is valid only
        // during the callback.
        for (PxU32 i = 0; i < count; ++i)
            contacts.push_back(RecordedContact{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, pairs[i].contactCount});
        headerFlags.push_back(header.flags);
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override
    {
        Note();
        for (PxU32 i = 0; i < count; ++i)
            triggers.push_back(RecordedTrigger{pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, pairs[i].flags});
    }
    // Latches where callbacks came from: insideFetch is raised by whoever calls fetchResults, so a
    // callback at any other time sets outsideFetch.
    void Note()
    {
        if (std::this_thread::get_id() != TestMainThread())
            offMainThread = true;
        if (!insideFetch)
            outsideFetch = true;
    }
    // Empties the lists but leaves offMainThread and outsideFetch alone, so one stray callback
    // stays visible to the end of the test.
    void Clear()
    {
        contacts.clear();
        triggers.clear();
        headerFlags.clear();
    }
    std::vector<RecordedContact> contacts;
    std::vector<RecordedTrigger> triggers;
    std::vector<PxContactPairHeaderFlags> headerFlags;
    bool insideFetch = false;
    bool offMainThread = false;
    bool outsideFetch = false;
};

// A foundation, physics object and one scene over the given dispatcher.
class KitTestWorld
{
public:
    explicit KitTestWorld(PxCpuDispatcher& dispatcher, PxSceneFlags sceneFlags = PxSceneFlag::eENABLE_CCD)
    {
        // Has to precede the first step, because the shader and Note() compare their thread with
        // it.
        TestMainThread() = std::this_thread::get_id();
        foundation = PxCreateFoundation(kPxKitVersion, allocator, errors);
        physics = PxCreateBasePhysics(kPxKitVersion, *foundation, PxTolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = TestFilterShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        desc.flags = sceneFlags;
        scene = physics->createScene(desc);
    }
    ~KitTestWorld()
    {
        // Physics goes before the foundation it was created on. The allocator and recorders are
        // members, so they are still alive here; a test that releases early sets the pointers to
        // null to skip this.
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
    }
    void Step(PxReal dt = 0.02f)
    {
        scene->simulate(dt);
        events.insideFetch = true;
        scene->fetchResults(true);
        events.insideFetch = false;
    }
    PxRigidStatic* AddStaticBox(const PxVec3& position, const PxVec3& halfExtents, PxU32 word0 = 0)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(position));
        PxShape* shape = actor->createShape(PxBoxGeometry(halfExtents), &material, 1);
        shape->setSimulationFilterData(PxFilterData(word0, 0, 1, 0));
        shape->setContactOffset(0.01f);
        scene->addActor(*actor);
        return actor;
    }
    PxRigidDynamic* AddBody(const PxGeometry& geometry, const PxVec3& position, PxU32 word0 = 0, bool trigger = false)
    {
        PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(position));
        PxShape* shape = actor->createShape(geometry, &material, 1);
        shape->setSimulationFilterData(PxFilterData(word0, 0, 2, 0));
        shape->setContactOffset(0.01f);
        // setFlags replaces the whole set, which also drops the simulation flag: a shape cannot be
        // both a trigger and a simulation shape.
        if (trigger)
            shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        // Needs the shape in place, since the inertia is computed from it. With mass 1, an impulse
        // equals the change in velocity.
        PxRigidBodyExt::setMassAndUpdateInertia(*actor, 1.0f);
        scene->addActor(*actor);
        return actor;
    }
    // Yields null for an actor without shapes, as after a detach.
    static PxShape* FirstShape(PxRigidActor* actor)
    {
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }

    TestKitAllocator allocator;
    TestKitErrors errors;
    RecordingEvents events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
};

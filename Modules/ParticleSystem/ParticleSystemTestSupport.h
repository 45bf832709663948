// Test support for the particle system component: the class initialised as at start-up, a time
// manager that advances a fixed step per frame, an optional job queue of a chosen worker count,
// game objects with particle systems, and one frame through player-loop slots 73 and 83.
#pragma once

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <vector>

namespace ParticleTest
{
inline double& ScriptedNow()
{
    static double now = 100.0;
    return now;
}

class World
{
public:
    // workers < 0: no job queue (the updates run on the main thread).
    explicit World(int workers = -1, float step = 0.02f) : m_Step(step)
    {
        EnsureEngineClassesNumbered();
        m_SavedSlots = GetPlayerLoopSlots();
        if (workers >= 0 && !HasJobQueue())
        {
            CreateJobQueue("Particle Test Jobs", "Particle Test Worker", workers);
            m_OwnsQueue = true;
        }
        ScriptedNow() = 100.0;
        SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
        SetManagerByIndex(kManagerTimeManager, &time);
        time.ResetTime(true);
        // Every frame advances exactly one step of game time.
        time.SetCaptureFrameRate(int32_t(1.0f / step + 0.5f));
        ParticleSystem::InitializeClass();
    }
    ~World()
    {
        for (size_t i = m_Systems.size(); i-- > 0;)
            ParticleSystem::WaitForPendingUpdate(*m_Systems[i], true);
        m_Systems.clear();
        // The objects go after the class: a system deleted without a manager has no list to leave.
        ParticleSystem::CleanupClass();
        SetManagerByIndex(kManagerTimeManager, nullptr);
        SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        GetPlayerLoopSlots() = m_SavedSlots;
        if (m_OwnsQueue)
            DestroyJobQueue();
    }

    GameObject* MakeObject(const char* name, GameObject* parent = nullptr, bool active = true) { return objects.MakeGameObject(name, parent, active); }

    // A particle system with its modules at their defaults and a fixed seed, added to an active
    // game object the way components are (it wakes there); it plays on awake only when asked.
    ParticleSystem* AddSystem(GameObject* gameObject, uint32_t seed = 12345, bool playOnAwake = false)
    {
        ParticleSystem* system = objects.Make<ParticleSystem>();
        system->GetMainState().randomSeed = seed;
        system->GetMainState().autoRandomSeed = false;
        system->GetMainState().playOnAwake = playOnAwake;
        gameObject->AddComponentInternal(system);
        m_Systems.push_back(system);
        return system;
    }
    ParticleSystem* MakeSystem(const char* name, GameObject* parent = nullptr, uint32_t seed = 12345)
    {
        return AddSystem(MakeObject(name, parent), seed);
    }

    // One frame: the clock, then the particle update and its end.
    void Frame()
    {
        ScriptedNow() += m_Step;
        time.Update();
        if (PlayerLoopFunction begin = PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate))
            begin();
        if (PlayerLoopFunction end = PlayerLoopSlot(kPlayerLoopParticleSystemsEnd))
            end();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    static ParticleSystemManager& Manager() { return *GetParticleSystemManager(); }

    TimeManager time{kMemDefault};
    SceneObjects objects;

private:
    static double ReadNow() { return ScriptedNow(); }
    static void NoSleep(double) {}
    static bool Human() { return true; }

    PlayerLoopSlots m_SavedSlots;
    std::vector<ParticleSystem*> m_Systems;
    float m_Step;
    bool m_OwnsQueue = false;
};

// Modules all off but the main module: only what the test switches on acts.
inline void UseOnlyMainModule(ParticleSystem& system)
{
    ParticleSystemModules& modules = system.GetModules();
    modules.shape.SetEnabled(false);
    modules.emission.SetEnabled(false);
}
} // namespace ParticleTest

// Test support: a scene with the engine classes numbered, a time manager on a scripted clock (so
// that the frame's delta time is what a test steps), the module generators reseeded, and emitters
// on game objects.
#pragma once

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LegacyParticlesTest
{
inline double& Now()
{
    static double now = 100.0;
    return now;
}
inline double ReadNow() { return Now(); }
inline void NoSleep(double) {}
inline bool Human() { return true; }

// How often text occurs in what was printed.
inline int CountPrinted(const std::string& printed, const std::string& text)
{
    int count = 0;
    for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + text.size()))
        ++count;
    return count;
}

inline void ReseedAll()
{
    GetParticleAnimatorRandom().Seed(kParticleAnimatorRandomSeed);
    GetEllipsoidEmitterRandom().Seed(kEllipsoidEmitterRandomSeed);
    GetMeshEmitterRandom().Seed(kMeshEmitterRandomSeed);
    GetParticleEmitterRandom().Seed(kParticleEmitterRandomSeed);
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        m_SavedTime = GetManagerByIndexOrNull(kManagerTimeManager);
        m_Time = KAVRI_NEW(TimeManager, kMemDefault)(kMemDefault);
        SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
        SetManagerByIndex(kManagerTimeManager, m_Time);
        m_Time->ResetTime(true);
        // The first frame after a reset keeps the clock still, the next takes the fixed step after
        // a pause; from then on the frame delta is the clock's step.
        m_Time->Update();
        Step(0.02);
        ReseedAll();
    }
    void TearDown() override
    {
        for (ParticleEmitter* emitter : m_Emitters)
            emitter->Deactivate(0);
        EXPECT_EQ(0u, GetActiveParticleEmitterCount());
        SetManagerByIndex(kManagerTimeManager, m_SavedTime);
        SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        KAVRI_DELETE(m_Time, kMemDefault);
    }
    // Advances the frame clock by dt seconds.
    void Step(double dt)
    {
        Now() += dt;
        m_Time->Update();
    }
    template<class T = EllipsoidParticleEmitter>
    T* MakeEmitter(const char* name, bool active = true)
    {
        GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
        T* emitter = objects.Make<T>();
        gameObject->AddComponentInternal(emitter);
        if (active)
            gameObject->Activate();
        emitter->OnLoaded();
        m_Emitters.push_back(emitter);
        return emitter;
    }
    template<class T>
    T* AddTo(ParticleEmitter* emitter)
    {
        T* component = objects.Make<T>();
        emitter->GetGameObjectPtr()->AddComponentInternal(component);
        return component;
    }
    SceneObjects objects;

private:
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    std::vector<ParticleEmitter*> m_Emitters;
};
} // namespace LegacyParticlesTest

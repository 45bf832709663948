// LoadSceneOperation: a scene's preload objects, shared assets and scene file read on the loading
// thread, integrated a slice at a time, then activated alone, added, or as the player's first scene.
#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cstdint>

class Scene;
struct MessageIdentifier;

// What a scene load cost, handed to the performance-reporting service.
struct SceneLoadTiming
{
    int32_t buildIndex;
    float threadMilliseconds;
    float mainThreadIntegrationMilliseconds;
    float timeSlicedIntegrationMilliseconds;
    float totalMilliseconds;
};

// Each callback receives the timing and the scene's name.
typedef FixedCallbackList<const SceneLoadTiming&, const EngineString&> SceneLoadTimingCallbackList;
SceneLoadTimingCallbackList& GetSceneLoadTimingCallbacks();

// "OnLevelWasLoaded" with the build index (int) as argument.
extern MessageIdentifier kLevelWasLoaded;

// What a finished scene load tells the player's clock: its level time starts again. The time
// manager installs it (Runtime/Player/TimeManager.cpp); null tells nothing.
typedef void (*LevelLoadTimeProvider)();
void SetLevelLoadTimeProvider(LevelLoadTimeProvider provider);
LevelLoadTimeProvider GetLevelLoadTimeProvider();

// The services a scene load calls that live in modules (null members, or no table, are skipped).
struct SceneLoadModuleProvider
{
    // Audio: the active scene changes.
    void (*audioSceneChange)();
    // Input: the axes start from rest in the new scene.
    void (*resetInputAxes)();
};
void SetSceneLoadModuleProvider(const SceneLoadModuleProvider* hooks);

class LoadSceneOperation : public LoadObjectsOperation
{
public:
    explicit LoadSceneOperation(MemLabel label);
    ~LoadSceneOperation() override;

    // Holds one reference on the scene; null releases it.
    void SetScene(Scene* scene);
    Scene* GetScene() const { return m_Scene; }
    void SetScenePath(const EngineString& path) { m_ScenePath = path; }
    const EngineString& GetScenePath() const { return m_ScenePath; }
    void SetLoadMode(int32_t mode) { m_LoadMode = mode; }
    int32_t GetLoadMode() const { return m_LoadMode; }
    void SetMustCompleteNextFrame(bool value) { m_MustCompleteNextFrame = value; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    void ReportTimings(float threadMilliseconds, float mainThreadMilliseconds, float timeSlicedMilliseconds, float totalMilliseconds) override;
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    void ActivateSceneObjects();
    void CompleteSingleLoad();

private:
    void ReadPreloadList(dynamic_array<int32_t>& preload);

    Scene* m_Scene;
    EngineString m_ScenePath;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_LoadMode;
    bool m_AllowSceneActivation;
    bool m_ActivationDelayTaken;
    bool m_MustCompleteNextFrame;
};

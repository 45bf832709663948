// The asynchronous unload operations of the loading queue: a scene's contents, and the unused
// assets (whose main-thread half must not overlap further loading).
#pragma once

#include "Runtime/Assets/PreloadOperation.h"

#include <cstdint>

class Scene;

class UnloadSceneOperation : public PreloadOperation
{
public:
    UnloadSceneOperation(MemLabel label, Scene* scene);

    void Perform() override {}
    void IntegrateMainThread() override;
    int32_t GetSceneHandle() const { return m_SceneHandle; }

private:
    int32_t m_SceneHandle;
};

class UnloadUnusedAssetsOperation : public PreloadOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabel label, bool unloadFlag);

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanThreadRunAhead() override { return false; }
    bool GetUnloadFlag() const { return m_UnloadFlag; }

private:
    bool m_UnloadFlag;
};

// The unloading of unused assets, registered by the code that performs it (null: nothing runs).
typedef void (*UnloadUnusedAssetsProvider)(bool unloadFlag);
void SetUnloadUnusedAssetsProvider(UnloadUnusedAssetsProvider function);

// Already queued; the caller owns one reference.
UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool unloadFlag);
void UnloadUnusedAssetsAndWait(bool unloadFlag);

// PhysicsCompletionTask: the continuation a scene step is given; the main thread waits for it by
// running queued jobs itself, so the step completes even when no worker is free.
#pragma once

#include "Modules/Physics/Kit/PxKitCallbacks.h"

#include <atomic>

class PxScene;

class PhysicsCompletionTask final : public PxLightCpuTask
{
public:
    // The task manager of the scene, one reference (the caller's), not completed.
    void Prepare(PxScene* scene);
    void run() override;
    void release() override;
    const char* getName() const override { return "Completion Task"; }
    // Returns once the task ran and was released; runs jobs while waiting, pausing and then yielding when none
    // is ready.
    bool Wait();
    bool IsCompleted() const { return m_Completed.load(std::memory_order_acquire) != 0; }
    PxScene* GetScene() const { return m_Scene; }

private:
    std::atomic<int> m_Completed{0};
    PxScene* m_Scene = nullptr;
};

// The module's one task for the default scene's steps.
PhysicsCompletionTask& GetPhysicsCompletionTask();

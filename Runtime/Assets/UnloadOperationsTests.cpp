// Unload operations: unused-asset unloading runs its main-thread half before the loading thread
// goes on; a scene unload removes the scene it names and does nothing once the scene is gone.
#include "Runtime/Assets/UnloadOperations.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Guards s_Calls, because Record runs on the main thread and on the loading thread.
    std::mutex s_Mutex;
    std::vector<std::string> s_Calls;
    std::thread::id s_MainThread;
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        // The thread tag lets one list check order and thread together: an unload with a true flag
        // on the main thread is stored as "unload(true)@main".
        s_Calls.push_back(call + (std::this_thread::get_id() == s_MainThread ? "@main" : "@thread"));
    }
    void RecordUnload(bool flag) { Record(flag ? "unload(true)" : "unload(false)"); }

    class RecordingOperation : public PreloadOperation
    {
    public:
        RecordingOperation() : PreloadOperation(kMemDefault) {}
        void Perform() override { Record("load.Perform"); }
    };
}

class UnloadOperationsTest : public PersistentStoreTest
{
protected:
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        s_Calls.clear();
        // gtest runs SetUp and the test body on the same thread, so the thread that later calls
        // WaitForAll is the one recorded here.
        s_MainThread = std::this_thread::get_id();
        SetUnloadUnusedAssetsProvider(RecordUnload);
    }
    void TearDown() override
    {
        // The queue goes first, while the recorder is still installed and the base fixture still
        // stands.
        DestroyPreloadQueue();
        SetUnloadUnusedAssetsProvider(nullptr);
        PersistentStoreTest::TearDown();
    }
};

TEST_F(UnloadOperationsTest, UnusedAssetsUnloadRunsOnMainThreadBeforeTheNextLoadIsPerformed)
{
    UnloadUnusedAssetsOperation* unload = QueueUnloadUnusedAssets(true);
    RecordingOperation* load = KAVRI_NEW(RecordingOperation, kMemDefault)();
    GetPreloadQueue().AddToQueue(load);
    GetPreloadQueue().WaitForAll();
    // The load is queued behind the unload. CanThreadRunAhead is false for the unload, so the
    // loading thread must hold the load back until the unload's main-thread half has run.
    const std::vector<std::string> expected = {"unload(true)@main", "load.Perform@thread"};
    EXPECT_EQ(expected, s_Calls);
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(1.0f, unload->GetProgress());
    EXPECT_FALSE(unload->CanThreadRunAhead());
    // The references held by the test outlast the queue's work, which is why the operations can
    // still be queried above and have to be released here.
    unload->Release();
    load->Release();
}

TEST_F(UnloadOperationsTest, UnloadAndWaitReturnsWithNothingQueued)
{
    UnloadUnusedAssetsAndWait(true);
    EXPECT_EQ(std::vector<std::string>{"unload(true)@main"}, s_Calls);
    EXPECT_FALSE(GetPreloadQueue().IsLoading());
}

TEST_F(UnloadOperationsTest, SceneUnloadOfRemovedSceneCompletesWithoutEffect)
{
    SceneManager* manager = GetSceneManager();
    if (manager == nullptr)
        GTEST_SKIP() << "no scene manager in this test executable";
    Scene* scene = manager->CreateScene();
    size_t countWithScene = manager->GetSceneCount();
    // Both operations are built while the scene still exists, so both name the same scene; when
    // the second one runs, the first has already removed it.
    UnloadSceneOperation* first = KAVRI_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene);
    UnloadSceneOperation* second = KAVRI_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene);
    // Copied out before the run, because the second operation is expected to report handle 0 once
    // it has completed.
    const int32_t handle = first->GetSceneHandle();
    EXPECT_NE(0, handle);
    GetPreloadQueue().AddToQueue(first);
    GetPreloadQueue().AddToQueue(second);
    GetPreloadQueue().WaitForAll();
    EXPECT_EQ(nullptr, manager->FindSceneByHandle(handle));
    EXPECT_EQ(countWithScene - 1, manager->GetSceneCount());
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(0, second->GetSceneHandle());
    EXPECT_EQ(1.0f, second->GetProgress());
    first->Release();
    second->Release();
}

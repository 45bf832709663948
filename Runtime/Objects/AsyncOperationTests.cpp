// Asynchronous operations and asset references.
#include "Runtime/Objects/AsyncOperation.h"

#include "Runtime/Objects/AssetReference.h"
#include "Runtime/Objects/ObjectTestTypes.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Checks who gets called on completion, how often and in what order, and that asset reference
    // counts follow their holders. TestOperation supplies the pure virtuals, so the base class's
    // own completion code is what runs. Native callbacks write into s_Events and managed ones into
    // s_ManagedCompletions; both outlive a test, so a test clears the list it uses before acting.
    // Operations on the stack keep their first reference, since the last Release would free them.
    class TestOperation : public AsyncOperation
    {
    public:
        TestOperation() : AsyncOperation(kMemDefault) {}
        bool IsDone() override { return true; }
        float GetProgress() override { return 1.0f; }
    };

    std::vector<std::string> s_Events;
    void Completed(Object* object, void*) { s_Events.push_back("completed:" + std::to_string(object->GetInstanceID())); }
    void CleanedUp(void*) { s_Events.push_back("cleanup"); }
    std::vector<void*> s_ManagedCompletions;
}

TEST(AsyncOperation, CompletionForDeletedObjectSkipsCallbackButRunsCleanup)
{
    s_Events.clear();
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    TestOperation operation;
    operation.SetCompletionCallback(Completed, object, nullptr, CleanedUp);
    // The operation holds just the id, which now leads to no object, so cleanup is the single
    // event.
    DeleteObject(object);
    operation.InvokeCompletionEvent();
    EXPECT_EQ((std::vector<std::string>{"cleanup"}), s_Events);
    EXPECT_FALSE(operation.HasCompletionCallback());
}

TEST(AsyncOperation, CompletionCallsBackWithTheLiveObjectOnce)
{
    s_Events.clear();
    TestOtherObject* object = NewTestObject<TestOtherObject>();
    TestOperation operation;
    operation.SetCompletionCallback(Completed, object, nullptr, CleanedUp);
    operation.InvokeCompletionEvent();
    // The first call cleared the callback, so this one adds no event.
    operation.InvokeCompletionEvent();
    EXPECT_EQ((std::vector<std::string>{"completed:" + std::to_string(object->GetInstanceID()), "cleanup"}), s_Events);
    DeleteObject(object);
}

TEST(AsyncOperation, EmptyOperationCompletesWithoutEffect)
{
    s_Events.clear();
    TestOperation operation;
    operation.InvokeCompletionEvent();
    operation.DropCompletionCallback();
    EXPECT_TRUE(s_Events.empty());
    EXPECT_EQ(1, operation.GetReferenceCount());
}

TEST(AsyncOperation, DroppingCallbackRunsCleanupOnce)
{
    s_Events.clear();
    TestOperation operation;
    // No object is given, yet dropping runs the cleanup all the same; the later drop and the
    // completion find no callback left.
    operation.SetCompletionCallback(Completed, nullptr, nullptr, CleanedUp);
    operation.DropCompletionCallback();
    operation.DropCompletionCallback();
    operation.InvokeCompletionEvent();
    EXPECT_EQ((std::vector<std::string>{"cleanup"}), s_Events);
}

TEST(AsyncOperation, ManagedWrapperIsNotifiedThenReleased)
{
    s_ManagedCompletions.clear();
    static ScriptingRuntimeProvider backend = {};
    backend.invokeAsyncCompletion = [](void* managed) { s_ManagedCompletions.push_back(managed); };
    SetScriptingRuntimeProvider(&backend);
    int managed = 0;
    TestOperation operation;
    operation.SetScriptingWrapper(&managed);
    operation.InvokeCompletionEvent();
    operation.InvokeCompletionEvent();
    EXPECT_EQ((std::vector<void*>{&managed}), s_ManagedCompletions);
    EXPECT_EQ(-1, operation.GetScriptingWrapper().handle);
    // Uninstalled so that later tests do not reach this backend.
    SetScriptingRuntimeProvider(nullptr);
}

TEST(AsyncOperation, LastReleaseDeletesTheOperation)
{
    // The label must match the one TestOperation passes to its base, because Release frees the
    // memory with that one.
    TestOperation* operation = KAVRI_NEW(TestOperation, kMemDefault)();
    operation->Retain();
    operation->Release();
    EXPECT_EQ(1, operation->GetReferenceCount());
    // Brings the count from 1 to 0, so the pointer must not be used afterwards.
    operation->Release();
}

TEST(AssetReference, HoldersCountPerIdAndLastReleaseRemovesIt)
{
    AssetReference first;
    first.Set(500);
    AssetReference second(first);
    EXPECT_EQ(2, GetAssetReferenceCount(500));
    first.Release();
    EXPECT_EQ(1, GetAssetReferenceCount(500));
    second.Release();
    EXPECT_EQ(0, GetAssetReferenceCount(500));
    // Zero holds only if no other test leaves a holder alive, as the table is shared.
    EXPECT_EQ(0, GetAssetReferenceTableSize());
}

TEST(AssetReference, AssigningTheSameIdChangesNoCount)
{
    AssetReference first;
    first.Set(600);
    AssetReference second;
    second.Set(600);
    second = first;
    EXPECT_EQ(2, GetAssetReferenceCount(600));
    AssetReference other;
    other.Set(602);
    // 600 drops from 2 to 1 and 602 rises from 1 to 2.
    second = other;
    EXPECT_EQ(1, GetAssetReferenceCount(600));
    EXPECT_EQ(2, GetAssetReferenceCount(602));
}

static std::vector<int32_t> s_Reachable;

TEST(AssetReference, CollectionOfUnusedAssetsSeesEveryCountedId)
{
    s_Reachable.clear();
    SetMarkInstanceIDReachableProvider([](int32_t id, void*) { s_Reachable.push_back(id); });
    AssetReference a, b;
    a.Set(700);
    b.Set(702);
    // The test never registers the callback itself, so this shows that runtime initialization did.
    ASSERT_TRUE(GetEngineEventCallbacks().unloadingUnusedAssets.IsRegistered(ReportAssetReferencesReachable));
    GetEngineEventCallbacks().unloadingUnusedAssets.Invoke(nullptr);
    // The table is walked in hash order, not by id.
    std::sort(s_Reachable.begin(), s_Reachable.end());
    EXPECT_EQ((std::vector<int32_t>{700, 702}), s_Reachable);
    SetMarkInstanceIDReachableProvider(nullptr);
}

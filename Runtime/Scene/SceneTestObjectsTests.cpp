// The test object owner: what it deletes when it goes, and what the engine destroyed before.
#include "Runtime/Scene/SceneTestObjects.h"

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(SceneObjects, DeletesTheObjectsItStillOwnsWhenItGoes)
{
    int32_t parentID = 0;
    int32_t transformID = 0;
    int32_t recorderID = 0;
    {
        SceneObjects objects;
        GameObject* parent = objects.MakeGameObject("Parent");
        parentID = parent->GetInstanceID();
        transformID = parent->GetTransform()->GetInstanceID();
        recorderID = objects.AddRecorder(parent, "witness")->GetInstanceID();
        ASSERT_NE(nullptr, FindObjectByInstanceID(recorderID));
    }
    EXPECT_EQ(nullptr, FindObjectByInstanceID(parentID));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(transformID));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(recorderID));
}

// A destroyed game object takes its transform with it, though the owner still lists the transform.
// The freed block is handed out again at once; the owner must not take what it now holds for the
// transform and delete it.
TEST(SceneObjects, LeavesAnOwnedObjectTheEngineDestroyedAlone)
{
    std::vector<void*> blocks;
    void* reused = nullptr;
    {
        SceneObjects objects;
        GameObject* parent = objects.MakeGameObject("Parent");
        GameObject* child = objects.MakeGameObject("Child", parent);
        const void* childTransform = child->GetTransform();
        objects.Disown(child);
        DestroyObjectImmediate(child, true);

        // The same size under another label, until the freed transform's block comes back (the
        // most recently freed element of its class, on every allocator here).
        for (int i = 0; i < 256 && reused == nullptr; ++i)
        {
            void* block = KAVRI_MALLOC(kMemDefault, sizeof(Transform));
            blocks.push_back(block);
            if (block == childTransform)
                reused = block;
        }
        if (reused != nullptr)
            std::memset(reused, 0, sizeof(Transform));
    }
    if (reused != nullptr)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(reused);
        size_t written = 0;
        for (size_t i = 0; i < sizeof(Transform); ++i)
            written += bytes[i] != 0 ? 1 : 0;
        EXPECT_EQ(size_t(0), written);
    }
    for (void* block : blocks)
        KAVRI_FREE(kMemDefault, block);
}

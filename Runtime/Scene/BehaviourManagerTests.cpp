// Behaviour's class callbacks create and destroy the four behaviour managers.
#include "Runtime/Scene/BehaviourManager.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

namespace
{
    // Both tests walk this table, so a manager added to the class callbacks is only checked once
    // its getter is listed here.
    BehaviourManager* (*const kGetters[])() = {GetUpdateBehaviourManager, GetFixedUpdateBehaviourManager,
        GetLateUpdateBehaviourManager, GetFourthBehaviourManager};
}

TEST(BehaviourManager, CleanupWithoutInitialisationDestroysNothing)
{
    TypeRegistry registry;
    RegisterCoreClasses(registry);
    // InitializeClasses was not called, so the cleanup meets four null pointers.
    registry.CleanupClasses();
    for (auto getter : kGetters)
        EXPECT_EQ(nullptr, getter());
}

TEST(BehaviourManager, ClassCallbacksCreateFourDistinctManagersAndFreeThem)
{
    TypeRegistry registry;
    RegisterCoreClasses(registry);
    registry.AssignRuntimeTypeIndices();
    // Even with its record registered, Behaviour itself cannot be produced, so the request yields
    // null.
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordObject, &kTypeRecordBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    registry.InitializeClasses();
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(nullptr, kGetters[i]());
        // Each manager is compared with the ones before it: 0 + 1 + 2 + 3 comparisons cover all
        // six pairs.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(kGetters[j](), kGetters[i]());
    }
    registry.CleanupClasses();
    for (auto getter : kGetters)
        EXPECT_EQ(nullptr, getter());
}

// The runtime-initialise-on-load manager's stored form: golden bytes, reading them back, the
// type tree's names and alignment; its scene-activating registration.
#include "Runtime/Scene/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void Populate(RuntimeInitializeOnLoadManager& manager)
{
    manager.m_AssemblyNames.push_back(EngineString("A.dll"));
    manager.m_NamespaceNames.push_back(EngineString(""));
    RuntimeInitializeOnLoadManager::ClassInfo info;
    info.m_ClassName = "Boot";
    info.m_NumOfMethods = 2;
    info.m_IsKavriClass = true;
    manager.m_ClassInfos.push_back(info);
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "Go";
    method.m_OrderNumber = -3;
    manager.m_ClassMethodInfos.push_back(method);
    manager.m_BeforeKavriMethodExecutionOrders.push_back(0);
    manager.m_AfterMethodExecutionOrders.push_back(0);
}

const std::vector<uint8_t> kPopulatedBytes = {
    1, 0, 0, 0, 5, 0, 0, 0, 'A', '.', 'd', 'l', 'l', 0, 0, 0, // m_AssemblyNames
    1, 0, 0, 0, 0, 0, 0, 0,                                   // m_NamespaceNames: ""
    1, 0, 0, 0,                                               // m_ClassInfos
    0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'B', 'o', 'o', 't',   //   indices, "Boot"
    2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,                       //   count, first method, bool + padding
    1, 0, 0, 0,                                               // m_ClassMethodInfos
    0, 0, 0, 0, 2, 0, 0, 0, 'G', 'o', 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,
    1, 0, 0, 0, 0, 0, 0, 0,                                   // engine, before
    0, 0, 0, 0,                                               // engine, after
    0, 0, 0, 0,                                               // game, before
    1, 0, 0, 0, 0, 0, 0, 0,                                   // game, after
};

class RuntimeInitializeOnLoadManagerTest : public testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesRegistered(); }
};
}

TEST_F(RuntimeInitializeOnLoadManagerTest, StoredFormIsTheGoldenBytesAndReadsBack)
{
    RuntimeInitializeOnLoadManager written(kMemManager);
    Populate(written);
    EXPECT_EQ(kPopulatedBytes, WriteWithStreamTransfer(written));

    RuntimeInitializeOnLoadManager read(kMemManager);
    EXPECT_EQ(kPopulatedBytes.size(), ReadWithStreamTransfer(read, kPopulatedBytes));
    ASSERT_EQ(1u, read.m_ClassInfos.size());
    EXPECT_STREQ("Boot", read.m_ClassInfos[0].m_ClassName.c_str());
    EXPECT_TRUE(read.m_ClassInfos[0].m_IsKavriClass);
    ASSERT_EQ(1u, read.m_ClassMethodInfos.size());
    EXPECT_EQ(-3, read.m_ClassMethodInfos[0].m_OrderNumber);
    EXPECT_EQ(1u, read.m_AfterMethodExecutionOrders.size());
    EXPECT_EQ(kPopulatedBytes, WriteWithStreamTransfer(read));

    // Through the type tree as the loader reads a stored layout.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(written, tree, 0);
    RuntimeInitializeOnLoadManager throughTree(kMemManager);
    ReadWithTypeTree(throughTree, tree, kPopulatedBytes);
    EXPECT_EQ(kPopulatedBytes, WriteWithStreamTransfer(throughTree));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TypeTreeNamesItsListsAndRecords)
{
    RuntimeInitializeOnLoadManager manager(kMemManager);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manager, tree, 0);
    const std::string text = DumpTree(tree.Root());
    for (const char* expected : {"m_AssemblyNames Type:vector", "m_ClassInfos Type:vector", "data Type:ClassInfo",
             "m_IsKavriClass Type:bool", "data Type:ClassMethodInfo", "m_MethodName Type:string",
             "m_AfterMethodExecutionOrders Type:vector"})
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
    EXPECT_EQ(1, TypeTreeNodeAt(tree.Root())->m_Version);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TheClassRegistersItsBeforeLoadCallbackOnce)
{
    auto& activating = GetEngineEventCallbacks().sceneActivating;
    const bool wasRegistered = activating.IsRegistered(ExecuteBeforeSceneLoadCallback);
    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_FALSE(activating.IsRegistered(ExecuteBeforeSceneLoadCallback));
    RuntimeInitializeOnLoadManager::InitializeClass();
    EXPECT_TRUE(activating.IsRegistered(ExecuteBeforeSceneLoadCallback));
    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_FALSE(activating.IsRegistered(ExecuteBeforeSceneLoadCallback));
    if (wasRegistered)
        RuntimeInitializeOnLoadManager::InitializeClass();
}

// RuntimeInitializeOnLoadManager: its stored lists, the runs of its order lists and the two
// moments of the first scene's load that run them.
#include "Runtime/Scene/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordRuntimeInitializeOnLoadManager, ProduceEngineObject<RuntimeInitializeOnLoadManager>,
        sizeof(RuntimeInitializeOnLoadManager), RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
        RuntimeInitializeOnLoadManager::CleanupClass);

namespace
{
// The load modes of the first scene at start-up.
bool IsFirstSceneLoadMode(int32_t loadMode)
{
    return loadMode == 2 || loadMode == 4;
}
}

const TypeRecord* RuntimeInitializeOnLoadManager::GetTypeRecord()
{
    return &kTypeRecordRuntimeInitializeOnLoadManager;
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabel label)
    : GlobalGameManager(label)
    , m_AssemblyNames(kMemManager)
    , m_NamespaceNames(kMemManager)
    , m_ClassInfos(kMemManager)
    , m_ClassMethodInfos(kMemManager)
    , m_BeforeKavriMethodExecutionOrders(kMemManager)
    , m_AfterKavriMethodExecutionOrders(kMemManager)
    , m_BeforeMethodExecutionOrders(kMemManager)
    , m_AfterMethodExecutionOrders(kMemManager)
{
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Transfer(m_IsKavriClass, "m_IsKavriClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    // The GlobalGameManager base stores no fields.
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeKavriMethodExecutionOrders, "m_BeforeKavriMethodExecutionOrders");
    transfer.Transfer(m_AfterKavriMethodExecutionOrders, "m_AfterKavriMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
}

void RuntimeInitializeOnLoadManager::VirtualTransfer(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::VirtualTransfer(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int phase)
{
    if (phase == kBeforeSceneLoad)
    {
        ExecuteMethods(m_BeforeKavriMethodExecutionOrders);
        ExecuteMethods(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteMethods(m_AfterKavriMethodExecutionOrders);
        ExecuteMethods(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const dynamic_array<int32_t>& order)
{
    // A copy: a method may load data that replaces the lists.
    dynamic_array<int32_t> indices(kMemManager);
    indices.assign(order.begin(), order.end());
    for (int32_t index : indices)
    {
        // Stored indices come from the file: one out of range names nothing.
        if (index < 0 || size_t(index) >= m_ClassMethodInfos.size())
            continue;
        const ClassMethodInfo& method = m_ClassMethodInfos[size_t(index)];
        if (method.m_ClassIndex < 0 || size_t(method.m_ClassIndex) >= m_ClassInfos.size())
            continue;
        const ClassInfo& info = m_ClassInfos[size_t(method.m_ClassIndex)];
        if (info.m_AssemblyNameIndex < 0 || size_t(info.m_AssemblyNameIndex) >= m_AssemblyNames.size()
            || info.m_NamespaceIndex < 0 || size_t(info.m_NamespaceIndex) >= m_NamespaceNames.size())
            continue;
        MonoClass* klass = FindManagedClassInAssembly(m_AssemblyNames[size_t(info.m_AssemblyNameIndex)].c_str(),
            m_NamespaceNames[size_t(info.m_NamespaceIndex)].c_str(), info.m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        MonoMethod* managedMethod = FindManagedMethodInClassByName(klass, method.m_MethodName.c_str());
        if (managedMethod == nullptr)
            continue;
        ManagedCall call = ManagedCall::Prepare(managedMethod);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
    }
}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GetEngineEventCallbacks().sceneActivating.Register(ExecuteBeforeSceneLoadCallback);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GetEngineEventCallbacks().sceneActivating.Unregister(ExecuteBeforeSceneLoadCallback);
}

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager()
{
    return *static_cast<RuntimeInitializeOnLoadManager*>(GetManagerByIndex(kManagerRuntimeInitializeOnLoadManager));
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerIfPresent()
{
    GameManager* manager = GetManagerByIndexOrNull(kManagerRuntimeInitializeOnLoadManager);
    return manager != nullptr && manager->Is<RuntimeInitializeOnLoadManager>() ? static_cast<RuntimeInitializeOnLoadManager*>(manager) : nullptr;
}

void ExecuteBeforeSceneLoadCallback(int32_t, void*, int32_t loadMode)
{
    if (!IsFirstSceneLoadMode(loadMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerIfPresent())
        manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
}

void ExecuteAfterSceneLoadMethods(int32_t loadMode)
{
    if (!IsFirstSceneLoadMode(loadMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerIfPresent())
        manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
}

// The execution-order table, one entry per runtime type index under the BaseObject label.
#include "Runtime/Objects/ExecutionOrderTable.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"

namespace
{
    ExecutionOrderTable* s_Table = nullptr;
    ScriptExecutionOrderFunction s_ScriptOrder = nullptr;

    constexpr ExecutionOrderTable::Entry kUnplaced{kNoOwnAwakeGroup, 0};

    int32_t TypeExecutionOrder(const TypeRecord* type)
    {
        return s_Table != nullptr ? s_Table->GetTypeExecutionOrder(type) : 0;
    }

    bool IsScriptBehaviour(const Object& object)
    {
        return object.IsDerivedFrom(&kTypeRecordMonoBehaviour);
    }

    int32_t ScriptOrder(const Object& behaviour)
    {
        return s_ScriptOrder != nullptr ? s_ScriptOrder(behaviour) : 0;
    }
}

ExecutionOrderTable::ExecutionOrderTable(uint32_t typeCount)
    : m_Entries(typeCount, kUnplaced, kMemBaseObject)
{
}

ExecutionOrderTable::Entry ExecutionOrderTable::GetEntry(const TypeRecord* type) const
{
    if (type != nullptr && type->runtimeTypeIndex < m_Entries.size())
        return m_Entries[type->runtimeTypeIndex];
    return kUnplaced;
}

void ExecutionOrderTable::SetEntry(const TypeRecord* type, int32_t group, int32_t executionOrder)
{
    if (type == nullptr || !type->HasValidRuntimeTypeIndex())
        return;
    const uint32_t index = type->runtimeTypeIndex;
    if (index >= m_Entries.size())
        m_Entries.resize_initialized(size_t(index) + 1, kUnplaced);
    m_Entries[index] = Entry{group, executionOrder};
}

void ExecutionOrderTable::RemoveEntry(const TypeRecord* type)
{
    if (type != nullptr && type->runtimeTypeIndex < m_Entries.size())
        m_Entries[type->runtimeTypeIndex] = kUnplaced;
}

void CreateExecutionOrderTable()
{
    if (s_Table != nullptr)
        return;
    const TypeRegistry* registry = GetTypeRegistry();
    const uint32_t count = registry != nullptr ? registry->GetRuntimeTypeCount() : 0;
    s_Table = KAVRI_NEW(ExecutionOrderTable, kMemBaseObject)(count);
}

void DestroyExecutionOrderTable()
{
    if (s_Table == nullptr)
        return;
    KAVRI_DELETE(s_Table, kMemBaseObject);
    s_Table = nullptr;
}

ExecutionOrderTable* GetExecutionOrderTable()
{
    return s_Table;
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    s_ScriptOrder = function;
}

int32_t GetExecutionOrderOfObject(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    // The map first; a miss loads the object, so ordering stored objects brings them in.
    const Object* object = FindObjectByInstanceID(instanceID);
    if (object == nullptr)
        return 0;
    if (IsScriptBehaviour(*object))
        return ScriptOrder(*object);
    return TypeExecutionOrder(object->GetType());
}

int32_t GetExecutionOrderOfObjectOrType(int32_t instanceID, const TypeRecord* type)
{
    if (instanceID != 0)
    {
        const Object* object = FindObjectByInstanceID(instanceID);
        if (object != nullptr && IsScriptBehaviour(*object))
            return ScriptOrder(*object);
    }
    return TypeExecutionOrder(type);
}

bool CompareExecutionOrder(int32_t instanceIDA, int32_t instanceIDB)
{
    return GetExecutionOrderOfObject(instanceIDA) < GetExecutionOrderOfObject(instanceIDB);
}

bool CompareExecutionOrderStable(int32_t instanceIDA, int32_t instanceIDB)
{
    const int32_t orderA = GetExecutionOrderOfObject(instanceIDA);
    const int32_t orderB = GetExecutionOrderOfObject(instanceIDB);
    if (orderA != orderB)
        return orderA < orderB;
    return instanceIDA > instanceIDB;
}

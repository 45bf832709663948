// The execution-order table: fixed storage by runtime type index, so it needs no allocation and
// can be filled by static registration before the memory manager runs.
#include "Runtime/Objects/ExecutionOrderTable.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRecord.h"

ExecutionOrderTable::Entry ExecutionOrderTable::GetEntry(const TypeRecord* type) const
{
    if (type != nullptr && type->runtimeTypeIndex < kMaxRuntimeTypes && m_Slots[type->runtimeTypeIndex].placed)
        return m_Slots[type->runtimeTypeIndex].entry;
    return Entry{kNoOwnAwakeGroup, 0};
}

int32_t ExecutionOrderTable::GetExecutionOrder(int32_t instanceID, const TypeRecord* type) const
{
    int32_t order = 0;
    if (m_ScriptOrder != nullptr && m_ScriptOrder(instanceID, type, &order))
        return order;
    return GetEntry(type).executionOrder;
}

void ExecutionOrderTable::SetEntry(const TypeRecord* type, int32_t group, int32_t executionOrder)
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypes)
        return;
    Slot& slot = m_Slots[type->runtimeTypeIndex];
    slot.placed = true;
    slot.entry = Entry{group, executionOrder};
}

void ExecutionOrderTable::RemoveEntry(const TypeRecord* type)
{
    if (type != nullptr && type->runtimeTypeIndex < kMaxRuntimeTypes)
        m_Slots[type->runtimeTypeIndex] = Slot{};
}

ExecutionOrderTable& GetExecutionOrderTable()
{
    static ExecutionOrderTable s_Table;
    return s_Table;
}

int32_t GetExecutionOrderOfObject(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    InstanceIDMap* map = GetInstanceIDMap();
    InstanceIDMap::Slot* slot = map != nullptr ? map->Find(instanceID) : nullptr;
    const Object* object = slot != nullptr ? slot->value : nullptr;
    if (object == nullptr)
        return 0;
    return GetExecutionOrderTable().GetExecutionOrder(instanceID, object->GetType());
}

int32_t GetExecutionOrderOfObjectOrType(int32_t instanceID, const TypeRecord* type)
{
    return GetExecutionOrderTable().GetExecutionOrder(instanceID, type);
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

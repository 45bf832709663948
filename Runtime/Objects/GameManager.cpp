// Manager base classes: type records and the clearing of manager-table slots on destruction.
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"

namespace
{
    const char* ClassNameOf(const Object& object)
    {
        TypeRegistry* registry = GetTypeRegistry();
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(object.GetRuntimeTypeIndex()) : nullptr;
        return (type != nullptr ? type : object.GetType())->className;
    }
}

void GameManager::ClearManagerSlots()
{
    ManagerContext& table = GetManagerTable();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (table.managers[slot] == this)
            table.managers[slot] = nullptr;
    }
}

const TypeRecord* GameManager::GetTypeRecord() { return &kTypeRecordGameManager; }
const TypeRecord* GlobalGameManager::GetTypeRecord() { return &kTypeRecordGlobalGameManager; }
const TypeRecord* LevelGameManager::GetTypeRecord() { return &kTypeRecordLevelGameManager; }

const char* GlobalGameManager::GetName() const { return ClassNameOf(*this); }
const char* LevelGameManager::GetName() const { return ClassNameOf(*this); }

GameManager* GetManagerOfClass(int slot, const TypeRecord* type)
{
    GameManager* manager = GetManagerByIndexOrNull(slot);
    if (manager == nullptr || type == nullptr)
        return nullptr;
    // The base chain, not the runtime index range: the answer must not depend on whether the
    // registry has numbered its classes yet.
    for (const TypeRecord* record = manager->GetType(); record != nullptr; record = record->base)
    {
        if (record == type)
            return manager;
    }
    return nullptr;
}

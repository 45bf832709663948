// The execution-order table: per runtime type index, the awake queue a module placed the class in
// and its execution order. Script behaviours answer their script's own order through a hook that
// the scripting runtime installs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;
struct TypeRecord;

// The queue of a class no module placed: the awake-from-load queue decides from the class itself.
inline constexpr int32_t kNoOwnAwakeGroup = 18;

class ExecutionOrderTable
{
public:
    struct Entry
    {
        int32_t group;
        int32_t executionOrder;
    };

    // One entry {kNoOwnAwakeGroup, 0} per runtime type index registered so far.
    explicit ExecutionOrderTable(uint32_t typeCount);

    // Queue kNoOwnAwakeGroup and order 0 for a class without an index or beyond the entries.
    Entry GetEntry(const TypeRecord* type) const;
    int32_t GetGroup(const TypeRecord* type) const { return GetEntry(type).group; }
    // The awake-from-load queue's names for the same entry.
    int32_t GetAwakeQueue(const TypeRecord* type) const { return GetEntry(type).group; }
    int32_t GetTypeExecutionOrder(const TypeRecord* type) const { return GetEntry(type).executionOrder; }
    void SetTypeOrder(const TypeRecord* type, int32_t awakeQueue, int32_t executionOrder) { SetEntry(type, awakeQueue, executionOrder); }

    // A class numbered after the table was made grows it; one without an index is ignored.
    void SetEntry(const TypeRecord* type, int32_t group, int32_t executionOrder);
    // Back to {kNoOwnAwakeGroup, 0}.
    void RemoveEntry(const TypeRecord* type);
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    dynamic_array<Entry> m_Entries;
};

// Made during engine initialisation, once the type registry has numbered its classes, and freed
// during engine cleanup; a second creation keeps the existing table.
void CreateExecutionOrderTable();
void DestroyExecutionOrderTable();
// Null outside that span.
ExecutionOrderTable* GetExecutionOrderTable();

// The execution order of a script behaviour's script; without it a script behaviour orders as 0.
typedef int32_t (*ScriptExecutionOrderFunction)(const Object& scriptBehaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);

// 0 for id 0 or an id that names no object (a stored object that is not loaded yet is loaded);
// a script behaviour gives its script's order, any other object its class's entry.
int32_t GetExecutionOrderOfObject(int32_t instanceID);
// A script behaviour's script order when the id names one, else the given type's entry.
int32_t GetExecutionOrderOfObjectOrType(int32_t instanceID, const TypeRecord* type);
// Strictly by execution order; equal orders compare false both ways.
bool CompareExecutionOrder(int32_t instanceIDA, int32_t instanceIDB);
// By execution order; equal orders put the larger instance id first.
bool CompareExecutionOrderStable(int32_t instanceIDA, int32_t instanceIDB);

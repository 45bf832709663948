// The execution-order table: per runtime type index, the awake group a module placed the class
// in and its execution order; script behaviours answer their script's own order through a hook.
#pragma once

#include <cstdint>

struct TypeRecord;

// The group of a class no module placed: the awake-from-load queue decides from the class itself.
inline constexpr int32_t kNoOwnAwakeGroup = 18;

class ExecutionOrderTable
{
public:
    // Runtime type indices are 11 bits wide in an object's flag word.
    static constexpr uint32_t kMaxRuntimeTypes = 2048;

    struct Entry
    {
        int32_t group;
        int32_t executionOrder;
    };

    // (instance id, class) -> true with the script's execution order, false when the object has
    // no script order of its own.
    typedef bool (*ScriptExecutionOrderFunction)(int32_t instanceID, const TypeRecord* type, int32_t* order);

    // Group kNoOwnAwakeGroup and order 0 for a class without an entry or without an index.
    Entry GetEntry(const TypeRecord* type) const;
    int32_t GetGroup(const TypeRecord* type) const { return GetEntry(type).group; }
    // The awake-from-load queue's names for the same entry.
    int32_t GetAwakeQueue(const TypeRecord* type) const { return GetEntry(type).group; }
    int32_t GetTypeExecutionOrder(const TypeRecord* type) const { return GetEntry(type).executionOrder; }
    void SetTypeOrder(const TypeRecord* type, int32_t awakeQueue, int32_t executionOrder) { SetEntry(type, awakeQueue, executionOrder); }
    // A script behaviour's own order when the hook knows one, else its class's order.
    int32_t GetExecutionOrder(int32_t instanceID, const TypeRecord* type) const;

    // Modules place their classes at start-up; a class without a runtime type index is ignored.
    void SetEntry(const TypeRecord* type, int32_t group, int32_t executionOrder);
    void RemoveEntry(const TypeRecord* type);
    void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function) { m_ScriptOrder = function; }

private:
    struct Slot
    {
        bool placed;
        Entry entry;
    };
    Slot m_Slots[kMaxRuntimeTypes] = {};
    ScriptExecutionOrderFunction m_ScriptOrder = nullptr;
};

ExecutionOrderTable& GetExecutionOrderTable();

// The execution order of a live object: 0 for id 0 or an id that names no live object (objects
// are not loaded for this); a script behaviour's through the table's hook, else its class's.
int32_t GetExecutionOrderOfObject(int32_t instanceID);
// A script behaviour's own order when the id names one, else the given type's entry.
int32_t GetExecutionOrderOfObjectOrType(int32_t instanceID, const TypeRecord* type);
// Strictly by execution order; equal orders compare false both ways.
bool CompareExecutionOrder(int32_t instanceIDA, int32_t instanceIDB);
// By execution order; equal orders put the larger instance id first.
bool CompareExecutionOrderStable(int32_t instanceIDA, int32_t instanceIDB);

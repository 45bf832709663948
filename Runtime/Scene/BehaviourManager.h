// The registries of behaviours that receive one per-frame callback: per execution order an active
// and a pending intrusive list, walked so that behaviours may join and leave during a pass.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Behaviour;
struct BehaviourListNode;

class BehaviourManager
{
public:
    BehaviourManager();
    // Releases every execution order's lists; nodes still linked are left unlinked.
    virtual ~BehaviourManager();
    BehaviourManager(const BehaviourManager&) = delete;
    BehaviourManager& operator=(const BehaviourManager&) = delete;

    // One pass: pending behaviours join the active lists, then every active behaviour is called
    // once, in ascending execution order. This manager calls Behaviour::Update.
    virtual void Update();

    // Links the node at the end of the order's pending list (unlinking it from wherever it was),
    // so a behaviour added during a pass is first called in the next one.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    // Nothing for a node that is not linked.
    void RemoveBehaviour(BehaviourListNode& node);

    // The execution orders used so far, ascending (an emptied order keeps its entry).
    size_t GetExecutionOrderCount() const { return m_Entries.size(); }
    int32_t GetExecutionOrderAt(size_t index) const;

protected:
    typedef void (*BehaviourCall)(Behaviour& behaviour);
    void RunPass(BehaviourCall call);

private:
    struct Entry;
    // The first entry whose order is not below the given one.
    size_t LowerBound(int32_t executionOrder) const;
    Entry& GetOrCreateEntry(int32_t executionOrder);

    // Each entry on its own allocation, so that list heads never move while nodes point at them.
    dynamic_array<Entry*> m_Entries;
};

class FixedUpdateBehaviourManager : public BehaviourManager
{
public:
    // Calls Behaviour::FixedUpdate.
    void Update() override;
};

class LateUpdateBehaviourManager : public BehaviourManager
{
public:
    // Calls Behaviour::LateUpdate.
    void Update() override;
};

// Each null before Behaviour's class initialisation and after its cleanup.
BehaviourManager* GetUpdateBehaviourManager();
BehaviourManager* GetFixedUpdateBehaviourManager();
BehaviourManager* GetLateUpdateBehaviourManager();
// Its pass is the update manager's.
BehaviourManager* GetFourthBehaviourManager();

// Behaviour's class callbacks: create the four managers / destroy them (update, fixed update,
// late update, fourth), skipping pointers that are null.
void BehaviourInitializeClass();
void BehaviourCleanupClass();

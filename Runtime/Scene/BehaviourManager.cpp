// The behaviour managers' lists and passes, and the four process-wide instances that Behaviour's
// class callbacks create and destroy.
#include "Runtime/Scene/BehaviourManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/Behaviour.h"

// The behaviours of one execution order. Passes call the active ones; added ones wait in pending
// until the next pass starts. Linked nodes point at these heads, so an entry must keep its
// address, and the manager's array holds pointers to entries.
struct BehaviourManager::Entry
{
    explicit Entry(int32_t order) : executionOrder(order)
    {
        // An empty head points to itself. The null links of a default node would not count as
        // empty in IsEmpty.
        active.previous = active.next = &active;
        pending.previous = pending.next = &pending;
    }
    int32_t executionOrder;
    BehaviourListNode active;
    BehaviourListNode pending;
};

namespace
{
    bool IsEmpty(const BehaviourListNode& head) { return head.next == &head; }

    // The node must be unlinked beforehand, or its old neighbours would keep pointing at it. In a
    // circular list head.previous is the tail, so no walk is needed.
    void LinkAtEnd(BehaviourListNode& head, BehaviourListNode& node)
    {
        node.previous = head.previous;
        node.next = &head;
        head.previous->next = &node;
        head.previous = &node;
    }

    // Moves every node of `from` to the end of `to`, keeping their order; `from` is left empty.
    void SpliceAtEnd(BehaviourListNode& to, BehaviourListNode& from)
    {
        // With an empty source, first and last would be the source head itself, and it would be
        // linked into the target.
        if (IsEmpty(from))
            return;
        BehaviourListNode* first = from.next;
        BehaviourListNode* last = from.previous;
        first->previous = to.previous;
        to.previous->next = first;
        last->next = &to;
        to.previous = last;
        from.previous = from.next = &from;
    }

    // Leaves every node of a list unlinked, and the head detached so that its destructor does nothing.
    void UnlinkAll(BehaviourListNode& head)
    {
        BehaviourListNode* node = head.next;
        while (node != &head)
        {
            // Read before the links are nulled, or the walk would lose its way.
            BehaviourListNode* next = node->next;
            node->previous = node->next = nullptr;
            node = next;
        }
        head.previous = head.next = nullptr;
    }

    void CallUpdate(Behaviour& behaviour) { behaviour.Update(); }
    void CallFixedUpdate(Behaviour& behaviour) { behaviour.FixedUpdate(); }
    void CallLateUpdate(Behaviour& behaviour) { behaviour.LateUpdate(); }
}

BehaviourManager::BehaviourManager()
    : m_Entries(kMemBaseObject)
{
}

BehaviourManager::~BehaviourManager()
{
    // Behaviours may outlive the manager. Unlinking their nodes first keeps a later Unlink from
    // writing into a freed head.
    for (Entry* entry : m_Entries)
    {
        UnlinkAll(entry->active);
        UnlinkAll(entry->pending);
        KAVRI_DELETE(entry, kMemBaseObject);
    }
}

int32_t BehaviourManager::GetExecutionOrderAt(size_t index) const
{
    return m_Entries[index]->executionOrder;
}

// Position of the first entry whose order is not below the given one, or the size if there is
// none. With orders -1, 0, 5, a search for 1 goes to first 2, count 1, and returns 2.
size_t BehaviourManager::LowerBound(int32_t executionOrder) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        size_t half = count / 2;
        if (m_Entries[first + half]->executionOrder < executionOrder)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }
    return first;
}

BehaviourManager::Entry& BehaviourManager::GetOrCreateEntry(int32_t executionOrder)
{
    size_t index = LowerBound(executionOrder);
    if (index < m_Entries.size() && m_Entries[index]->executionOrder == executionOrder)
        return *m_Entries[index];
    Entry* entry = KAVRI_NEW(Entry, kMemBaseObject)(executionOrder);
    // Inserting at the lower bound keeps the orders ascending and unique, which the binary search
    // relies on.
    m_Entries.insert(m_Entries.begin() + index, entry);
    return *entry;
}

// Unlinking first makes a repeated add a move, not a second listing. Because the node goes to
// pending, a behaviour added by a callback is first called in the next pass.
void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    Entry& entry = GetOrCreateEntry(executionOrder);
    node.Unlink();
    LinkAtEnd(entry.pending, node);
}

void BehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BehaviourManager::RunPass(BehaviourCall call)
{
    for (Entry* entry : m_Entries)
        SpliceAtEnd(entry->active, entry->pending);

    // Entries are found again by order after every group: callbacks may insert new orders, which
    // shifts positions but never moves an entry.
    size_t index = 0;
    while (index < m_Entries.size())
    {
        Entry& entry = *m_Entries[index];
        const int32_t order = entry.executionOrder;
        BehaviourListNode local;
        local.previous = local.next = &local;
        // The group is drained from a local list, and each node returns to active before its call.
        // The loop therefore ends, and a behaviour removed before its turn is not called.
        SpliceAtEnd(local, entry.active);
        while (!IsEmpty(local))
        {
            BehaviourListNode& node = *local.next;
            node.Unlink();
            LinkAtEnd(entry.active, node);
            // Comes last because the callback may unlink or delete the behaviour; the node is not
            // touched afterwards.
            call(*node.owner);
        }
        // Behaviours removed meanwhile have unlinked themselves; the head must not outlive the pass
        // linked to anything.
        local.previous = local.next = nullptr;
        // Adding 1 to the largest order would overflow, and no higher order can follow.
        if (order == INT32_MAX)
            break;
        // With orders -1, 0, 5, if a callback of 0 inserts -5, index + 1 would run 0 again; the
        // search for 1 finds 5.
        index = LowerBound(order + 1);
    }
}

void BehaviourManager::Update()
{
    RunPass(CallUpdate);
}

void FixedUpdateBehaviourManager::Update()
{
    RunPass(CallFixedUpdate);
}

void LateUpdateBehaviourManager::Update()
{
    RunPass(CallLateUpdate);
}

namespace
{
    BehaviourManager* s_Managers[4] = {};

    template<typename T>
    void Create(int index)
    {
        // A filled slot is kept, so repeated initialisation neither leaks a manager nor loses its
        // members.
        if (s_Managers[index] == nullptr)
            s_Managers[index] = KAVRI_NEW(T, kMemBaseObject)();
    }
}

// These getters return null before BehaviourInitializeClass and after BehaviourCleanupClass.
BehaviourManager* GetUpdateBehaviourManager() { return s_Managers[0]; }
BehaviourManager* GetFixedUpdateBehaviourManager() { return s_Managers[1]; }
BehaviourManager* GetLateUpdateBehaviourManager() { return s_Managers[2]; }
BehaviourManager* GetFourthBehaviourManager() { return s_Managers[3]; }

void BehaviourInitializeClass()
{
    Create<BehaviourManager>(0);
    Create<FixedUpdateBehaviourManager>(1);
    Create<LateUpdateBehaviourManager>(2);
    Create<BehaviourManager>(3);
}

void BehaviourCleanupClass()
{
    // Taken by reference so that the null reaches the array, and a later initialisation creates
    // the managers anew.
    for (BehaviourManager*& manager : s_Managers)
    {
        if (manager == nullptr)
            continue;
        KAVRI_DELETE(manager, kMemBaseObject);
        manager = nullptr;
    }
}

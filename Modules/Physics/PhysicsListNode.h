// The intrusive list node of the physics bookkeeping: bodies by depth, interpolated bodies,
// attached colliders and deferred collider warnings link their owners' nodes, so that joining
// and leaving a list never allocates. A list is a head node whose owner is null.
#pragma once

template<class Owner>
struct PhysicsListNode
{
    PhysicsListNode* next = nullptr;
    PhysicsListNode* previous = nullptr;
    Owner* owner = nullptr;

    PhysicsListNode() = default;
    explicit PhysicsListNode(Owner* o) : owner(o) {}
    PhysicsListNode(const PhysicsListNode&) = delete;
    PhysicsListNode& operator=(const PhysicsListNode&) = delete;
    ~PhysicsListNode() { Unlink(); }

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        next->previous = previous;
        previous->next = next;
        next = previous = nullptr;
    }
    // As a list head: an empty list points at itself.
    void MakeHead()
    {
        next = previous = this;
        owner = nullptr;
    }
    bool IsEmptyList() const { return next == this || next == nullptr; }
    void PushFront(PhysicsListNode& node)
    {
        node.Unlink();
        node.next = next;
        node.previous = this;
        next->previous = &node;
        next = &node;
    }
    void PushBack(PhysicsListNode& node)
    {
        node.Unlink();
        node.previous = previous;
        node.next = this;
        previous->next = &node;
        previous = &node;
    }
    // Unlinks every node, telling none of the owners.
    void UnlinkAll()
    {
        if (next == nullptr)
            return;
        while (next != this)
            next->Unlink();
    }
    template<class Function>
    void ForEach(Function function)
    {
        if (next == nullptr)
            return;
        for (PhysicsListNode* node = next; node != this;)
        {
            PhysicsListNode* following = node->next;
            function(node->owner);
            node = following;
        }
    }
};

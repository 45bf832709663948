// The audio code's intrusive lists: a node inside its owner, and a list that gains members at
// its end and is walked from its front (oldest first).
#pragma once

#include <cstddef>

template<class T>
class AudioList;

template<class T>
struct AudioListNode
{
    AudioListNode() = default;
    explicit AudioListNode(T* ownerObject) : owner(ownerObject) {}
    ~AudioListNode() { Unlink(); }
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
    AudioListNode* Next() const { return next; }

    AudioListNode* previous = nullptr;
    AudioListNode* next = nullptr;
    T* owner = nullptr;
};

template<class T>
class AudioList
{
public:
    typedef AudioListNode<T> Node;

    AudioList()
    {
        m_Root.previous = &m_Root;
        m_Root.next = &m_Root;
    }
    ~AudioList() { Clear(); }
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;

    // Takes the node from wherever it is linked and puts it at the end.
    void PushBack(Node& node)
    {
        node.Unlink();
        node.previous = m_Root.previous;
        node.next = &m_Root;
        m_Root.previous->next = &node;
        m_Root.previous = &node;
    }
    bool Empty() const { return m_Root.next == &m_Root; }
    Node* First() { return Empty() ? nullptr : m_Root.next; }
    // The node after, null at the end: callers take it before visiting a node that may unlink.
    Node* After(Node* node) { return node->next == &m_Root ? nullptr : node->next; }
    bool Contains(const Node& node) const
    {
        for (const Node* at = m_Root.next; at != &m_Root; at = at->next)
            if (at == &node)
                return true;
        return false;
    }
    size_t Size() const
    {
        size_t count = 0;
        for (const Node* at = m_Root.next; at != &m_Root; at = at->next)
            ++count;
        return count;
    }
    // Unlinks every node without touching the owners.
    void Clear()
    {
        while (!Empty())
            m_Root.next->Unlink();
    }

private:
    Node m_Root;
};

// The manager's intrusive lists: circular, doubly linked through a head {last, first}; a link in
// no list has null neighbours; inserting unlinks first and appends, walks go in insertion order.
#pragma once

struct Physics2DListLink
{
    Physics2DListLink* previous = nullptr;
    Physics2DListLink* next = nullptr;
    void* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
};

class Physics2DList
{
public:
    Physics2DList() { m_Head.previous = m_Head.next = &m_Head; }
    Physics2DList(const Physics2DList&) = delete;
    Physics2DList& operator=(const Physics2DList&) = delete;

    void Append(Physics2DListLink& link)
    {
        link.Unlink();
        link.previous = m_Head.previous;
        link.next = &m_Head;
        m_Head.previous->next = &link;
        m_Head.previous = &link;
    }
    void Clear()
    {
        while (!IsEmpty())
            m_Head.next->Unlink();
    }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    Physics2DListLink* First() { return m_Head.next; }
    Physics2DListLink* End() { return &m_Head; }
    int Count() const
    {
        int count = 0;
        for (const Physics2DListLink* link = m_Head.next; link != &m_Head; link = link->next)
            ++count;
        return count;
    }

private:
    Physics2DListLink m_Head;
};

// The intrusive doubly linked lists of the playables: a graph's playables and outputs, the
// Director manager's playing and stopped graphs. Walks visit the oldest element first.
#pragma once

#include <cstddef>

template<class T>
struct PlayableListLink
{
    PlayableListLink* prev = nullptr;
    PlayableListLink* next = nullptr;
    T* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }
};

template<class T>
class PlayableIntrusiveList
{
public:
    PlayableIntrusiveList() { m_Head.prev = m_Head.next = &m_Head; }
    PlayableIntrusiveList(const PlayableIntrusiveList&) = delete;
    PlayableIntrusiveList& operator=(const PlayableIntrusiveList&) = delete;
    // Leaves the elements unlinked.
    ~PlayableIntrusiveList() { Clear(); }

    // Unlinks the element from any list first; it becomes the newest element.
    void PushBack(PlayableListLink<T>& link, T* owner)
    {
        link.Unlink();
        link.owner = owner;
        link.prev = m_Head.prev;
        link.next = &m_Head;
        m_Head.prev->next = &link;
        m_Head.prev = &link;
    }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    size_t Count() const
    {
        size_t count = 0;
        for (const PlayableListLink<T>* link = m_Head.next; link != &m_Head; link = link->next)
            ++count;
        return count;
    }

    void Clear()
    {
        PlayableListLink<T>* link = m_Head.next;
        while (link != &m_Head)
        {
            PlayableListLink<T>* next = link->next;
            link->prev = link->next = nullptr;
            link = next;
        }
        m_Head.prev = m_Head.next = &m_Head;
    }

    // The oldest element, null when empty; Next of the newest is null.
    T* First() const { return m_Head.next != &m_Head ? m_Head.next->owner : nullptr; }
    T* Next(const PlayableListLink<T>& link) const { return link.next != &m_Head && link.next != nullptr ? link.next->owner : nullptr; }

    // Calls function(T&) for every element, oldest first. The next element is taken before the call,
    // so the function may unlink the element it is given.
    template<class Function>
    void ForEach(Function&& function) const
    {
        PlayableListLink<T>* link = m_Head.next;
        while (link != &m_Head)
        {
            PlayableListLink<T>* next = link->next;
            function(*link->owner);
            link = next;
        }
    }

private:
    PlayableListLink<T> m_Head;
};

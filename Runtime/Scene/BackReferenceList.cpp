// Back-reference lists: every link is stored at both ends with the other end's position, and a
// removal moves the last entry into the freed place and repairs that entry's back link.
#include "Runtime/Scene/BackReferenceList.h"

#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
    typedef BackReferenceList::Entry Entry;

    // Removal of entry p; the moved entry's partner learns its new position.
    void RemoveEntry(dynamic_array<Entry>& entries, size_t p)
    {
        const size_t last = entries.size() - 1;
        if (p != last)
        {
            entries[p] = entries[last];
            const Entry& moved = entries[p];
            if (moved.partnerIndex == -1)
                static_cast<BackReference*>(moved.partner)->index = static_cast<int32_t>(p);
            else
                static_cast<BackReferenceList*>(moved.partner)->SetMirrorIndex(static_cast<size_t>(moved.partnerIndex), static_cast<int32_t>(p));
        }
        entries.pop_back();
    }
}

BackReferenceList::BackReferenceList(Object* ownerObject, MemLabel label)
    : BackReferenceParticipant{ownerObject}, m_Entries(label)
{
}

void BackReferenceList::Append(BackReferenceParticipant* partner, int32_t partnerIndex)
{
    // Doubling from one entry, so that lists of a single user stay small.
    if (m_Entries.size() == m_Entries.capacity())
        m_Entries.reserve(m_Entries.capacity() == 0 ? 1 : m_Entries.capacity() * 2);
    m_Entries.push_back(Entry{partner, partnerIndex});
}

void BackReferenceList::LinkMutual(BackReferenceList& a, BackReferenceList& b)
{
    const int32_t aSize = static_cast<int32_t>(a.m_Entries.size());
    const int32_t bSize = static_cast<int32_t>(b.m_Entries.size());
    a.Append(&b, bSize);
    b.Append(&a, aSize);
}

void BackReferenceList::Link(BackReference& reference)
{
    reference.Unlink();
    reference.list = this;
    reference.index = static_cast<int32_t>(m_Entries.size());
    Append(&reference, -1);
}

void BackReference::Unlink()
{
    if (list == nullptr)
        return;
    list->RemoveAt(static_cast<size_t>(index));
    list = nullptr;
    index = -1;
}

void BackReferenceList::RemoveAt(size_t index)
{
    if (index < m_Entries.size())
        RemoveEntry(m_Entries, index);
}

void BackReferenceList::SetMirrorIndex(size_t entry, int32_t partnerIndex)
{
    m_Entries[entry].partnerIndex = partnerIndex;
}

void BackReferenceList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.partnerIndex == -1)
        {
            BackReference* reference = static_cast<BackReference*>(entry.partner);
            reference->list = nullptr;
            reference->index = -1;
        }
        else
        {
            BackReferenceList* partner = static_cast<BackReferenceList*>(entry.partner);
            // A list linked to itself holds both ends here: its mirror goes with this loop.
            if (partner != this)
                RemoveEntry(partner->m_Entries, static_cast<size_t>(entry.partnerIndex));
        }
    }
    m_Entries.clear_dealloc();
}

void BackReferenceList::NotifyAll(const MessageIdentifier& message, MessageData* data)
{
    int64_t i = static_cast<int64_t>(m_Entries.size()) - 1;
    while (i >= 0)
    {
        Object* owner = m_Entries[static_cast<size_t>(i)].partner->owner;
        if (owner != nullptr)
            SendMessageToObject(owner, message, data);
        const int64_t limit = static_cast<int64_t>(m_Entries.size()) - 1;
        i = i - 1 < limit ? i - 1 : limit;
    }
}

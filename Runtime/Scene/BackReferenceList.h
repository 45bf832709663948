// Back-reference lists: mutual links between users and what they use (animation assets, animators,
// controllers, playables), removable in constant time from either end.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class Object;
class BackReferenceList;
struct MessageData;
struct MessageIdentifier;

// What both kinds of participant begin with: the object told about changes.
struct BackReferenceParticipant
{
    Object* owner;
};

// A single link from an object that uses at most one list; index -1 while unlinked.
struct BackReference : BackReferenceParticipant
{
    explicit BackReference(Object* ownerObject = nullptr) : BackReferenceParticipant{ownerObject}, list(nullptr), index(-1) {}
    // A link is owned by both ends: a copy would be a second end the list does not know.
    BackReference(const BackReference&) = delete;
    BackReference& operator=(const BackReference&) = delete;
    // Leaves no entry pointing at a reference that is gone.
    ~BackReference() { Unlink(); }

    bool IsLinked() const { return list != nullptr; }
    void Unlink();

    BackReferenceList* list;
    int32_t index;
};

class BackReferenceList : public BackReferenceParticipant
{
public:
    // Partner index -1: the partner is a BackReference; otherwise another list, whose entry at
    // that index is the mirror of this one.
    struct Entry
    {
        BackReferenceParticipant* partner;
        int32_t partnerIndex;
    };

    explicit BackReferenceList(Object* ownerObject = nullptr, MemLabel label = kMemBaseObject);
    // The owner calls Clear before the list goes away; a list still linked is cleared here too.
    ~BackReferenceList() { Clear(); }
    BackReferenceList(const BackReferenceList&) = delete;
    BackReferenceList& operator=(const BackReferenceList&) = delete;

    static void LinkMutual(BackReferenceList& a, BackReferenceList& b);
    void Link(BackReference& reference);
    void Clear();
    // The removed entry's own partner is left as it is: the caller handles it.
    void RemoveAt(size_t index);
    // Last to first; recipients may unlink themselves or others meanwhile.
    void NotifyAll(const MessageIdentifier& message, MessageData* data);

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }
    size_t capacity() const { return m_Entries.capacity(); }

    // The partner index of one entry (the mirror of a moved entry of another list).
    void SetMirrorIndex(size_t entry, int32_t partnerIndex);

private:
    void Append(BackReferenceParticipant* partner, int32_t partnerIndex);

    dynamic_array<Entry> m_Entries;
};

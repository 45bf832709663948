// Back-reference lists: mutual links with recorded positions, re-linking, removal by moving the
// last entry, clearing, and notification while recipients unlink.
#include "Runtime/Scene/BackReferenceList.h"

#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Every link is stored at both ends, each end holding the other's position.
    void ExpectConsistent(const BackReferenceList& list)
    {
        // Checks both ends of each link. A mirror that a removal forgot to repair shows up here as
        // a wrong position, which comparing partners alone would miss.
        for (size_t i = 0; i < list.size(); ++i)
        {
            const BackReferenceList::Entry& entry = list[i];
            // Partner index -1 decides the cast: such a partner is a BackReference, which stores
            // its own position. For another value the partner is a list, and the position sits in
            // its mirror entry.
            if (entry.partnerIndex == -1)
            {
                const BackReference* reference = static_cast<const BackReference*>(entry.partner);
                EXPECT_EQ(&list, reference->list) << i;
                EXPECT_EQ(static_cast<int32_t>(i), reference->index) << i;
            }
            else
            {
                const BackReferenceList* partner = static_cast<const BackReferenceList*>(entry.partner);
                // The bound must hold before the mirror is read. As size_t, a stray negative index
                // becomes huge and fails here too. ASSERT leaves only this helper, so the calling
                // test carries on.
                ASSERT_LT(static_cast<size_t>(entry.partnerIndex), partner->size()) << i;
                const BackReferenceList::Entry& mirror = (*partner)[static_cast<size_t>(entry.partnerIndex)];
                EXPECT_EQ(&list, mirror.partner) << i;
                EXPECT_EQ(static_cast<int32_t>(i), mirror.partnerIndex) << i;
            }
        }
    }
}

// LinkMutual reads both sizes before appending, so each end stores the slot where the other is
// about to land.
TEST(BackReferenceList, LinkMutualRecordsWhereEachMirrorLands)
{
    BackReferenceList a, b, c;
    BackReferenceList::LinkMutual(a, b);
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(&b, a[0].partner);
    EXPECT_EQ(0, a[0].partnerIndex);
    EXPECT_EQ(&a, b[0].partner);
    EXPECT_EQ(0, b[0].partnerIndex);

    // Here a already has one entry and c none: a[1] stores 0, c's slot, and c[0] stores 1, a's
    // slot.
    BackReferenceList::LinkMutual(a, c);
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(&c, a[1].partner);
    EXPECT_EQ(0, a[1].partnerIndex);
    EXPECT_EQ(&a, c[0].partner);
    EXPECT_EQ(1, c[0].partnerIndex);
    a.Clear();
}

// Append reserves only when size equals capacity. The five links meet capacities 0, 1, 2, 4 and 4,
// and leave 1, 2, 4, 4 and 8.
TEST(BackReferenceList, EntriesGrowByDoublingFromOne)
{
    BackReferenceList list;
    BackReference references[5];
    const size_t expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i)
    {
        list.Link(references[i]);
        EXPECT_EQ(expected[i], list.capacity()) << i;
    }
    list.Clear();
    // Clear gives the storage back as well, so growth would start from one entry again.
    EXPECT_EQ(0u, list.capacity());
}

// Link first unlinks the reference from its old list, so a reference is never in two lists.
TEST(BackReferenceList, LinkingIntoAnotherListMovesTheReference)
{
    BackReferenceList first, second;
    BackReference r0, r1, r2;
    first.Link(r0);
    first.Link(r1);
    first.Link(r2);

    // Taking r0 from slot 0 of three moves r2, the last entry, into that slot. r1 keeps slot 1, so
    // the order of the list is not preserved.
    second.Link(r0);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(&r2, first[0].partner);
    EXPECT_EQ(0, r2.index);
    EXPECT_EQ(&second, r0.list);
    EXPECT_EQ(0, r0.index);
    ExpectConsistent(first);
    ExpectConsistent(second);
}

// Covers both kinds of moved entry: a list partner, repaired through SetMirrorIndex, and the
// untouched list as a control.
TEST(BackReferenceList, UnlinkMovesTheLastEntryAndRepairsItsBackLink)
{
    struct Case
    {
        // Which participant is unlinked, 0 or 2; -1 unlinks none. The numbers in remaining index
        // the participants array below.
        int unlinked;
        std::vector<int> remaining;
    };
    // Entries: 0 reference, 1 list partner, 2 reference, 3 list partner.
    const Case cases[] = {{0, {3, 1, 2}}, {2, {0, 1, 3}}, {-1, {0, 1, 2, 3}}};
    for (const Case& c : cases)
    {
        BackReferenceList list, partnerA, partnerB;
        BackReference r0, r2;
        list.Link(r0);
        BackReferenceList::LinkMutual(list, partnerA);
        list.Link(r2);
        BackReferenceList::LinkMutual(list, partnerB);
        const BackReferenceParticipant* participants[] = {&r0, &partnerA, &r2, &partnerB};
        if (c.unlinked == 0)
            r0.Unlink();
        else if (c.unlinked == 2)
            r2.Unlink();
        // Unlinking r0 moves partnerB's entry from 3 to 0, giving 3, 1, 2, and partnerB's mirror
        // must then store 0. Unlinking r2 moves it to 2, giving 0, 1, 3.
        ASSERT_EQ(c.remaining.size(), list.size());
        for (size_t i = 0; i < c.remaining.size(); ++i)
            EXPECT_EQ(participants[c.remaining[i]], list[i].partner) << c.unlinked << " " << i;
        ExpectConsistent(list);
        ExpectConsistent(partnerA);
        ExpectConsistent(partnerB);
        list.Clear();
    }
}

// When the removed entry is itself the last, nothing moves and no back link needs repair.
TEST(BackReferenceList, UnlinkOfTheLastEntryOnlyShortens)
{
    BackReferenceList list;
    BackReference r0, r1;
    list.Link(r0);
    list.Link(r1);
    r1.Unlink();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&r0, list[0].partner);
    EXPECT_EQ(0, r0.index);
    EXPECT_EQ(nullptr, r1.list);
    EXPECT_EQ(-1, r1.index);
    // A second Unlink finds a null list and returns, so it cannot remove r0's entry.
    r1.Unlink();
    EXPECT_EQ(1u, list.size());
}

// The partner holds the mirror at 0 and other at 1, so clearing list also forces a move inside the
// partner.
TEST(BackReferenceList, ClearUnlinksEveryReferenceAndDropsMirrorEntries)
{
    BackReferenceList list, partner;
    BackReference references[3];
    BackReferenceList::LinkMutual(partner, list);
    BackReference other;
    partner.Link(other);
    for (BackReference& reference : references)
        list.Link(reference);

    list.Clear();
    EXPECT_TRUE(list.empty());
    for (BackReference& reference : references)
    {
        EXPECT_EQ(nullptr, reference.list);
        EXPECT_EQ(-1, reference.index);
    }
    // Dropping the mirror at 0 moves other from 1 to 0, and other.index has to follow.
    ASSERT_EQ(1u, partner.size());
    EXPECT_EQ(&other, partner[0].partner);
    EXPECT_EQ(0, other.index);
    partner.Clear();
}

// RemoveAt repairs only the entry that moves. The removed partner keeps its stale list and index,
// which is the caller's to reset; Unlink does so for itself.
TEST(BackReferenceList, RemoveAtLeavesTheRemovedPartnerAlone)
{
    BackReferenceList list;
    BackReference r0, r1;
    list.Link(r0);
    list.Link(r1);
    list.RemoveAt(0);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(0, r1.index);
    EXPECT_EQ(&list, r0.list);
    EXPECT_EQ(0, r0.index);
    // r0 still names slot 0, which now belongs to r1: an Unlink in this state would remove r1's
    // entry. Resetting both fields makes r0's destructor do nothing.
    r0.list = nullptr;
    r0.index = -1;
    list.Clear();
}

// NotifyAll walks down from the last entry, so a removal at or above the current position only
// moves entries already told.
TEST(BackReferenceList, NotifyAllReachesEveryStillLinkedEntryOnceWhileRecipientsUnlink)
{
    SceneObjects objects;
    RecordingMessages messages({&kTransformChildrenChanged});
    GameObject* gameObject = objects.MakeGameObject("owner");
    struct Case
    {
        // The reference that recipient 2 unlinks during its own delivery; -1 for none.
        int unlinksOnDelivery;
        std::vector<std::string> delivered;
    };
    // Entries 0..3; the recipient at index 2 unlinks nothing, itself, or the one already told.
    const Case cases[] = {
        {-1, {"3", "2", "1", "0"}},
        {2, {"3", "2", "1", "0"}},
        {3, {"3", "2", "1", "0"}},
    };
    // With 2 unlinking itself, entry 3 moves into slot 2 and the size drops to 3. The walk goes on
    // at 1, so 3 is not told twice.
    for (const Case& c : cases)
    {
        BackReferenceList list;
        BackReference references[4];
        RecordingComponent* recorders[4];
        for (int i = 0; i < 4; ++i)
        {
            recorders[i] = objects.AddRecorder(gameObject, std::to_string(i).c_str());
            // NotifyAll sends to the partner's owner and skips a null one, so each reference needs
            // its recorder.
            references[i].owner = recorders[i];
            list.Link(references[i]);
        }
        SceneTestLog().clear();
        std::vector<std::string> delivered;
        for (int i = 0; i < 4; ++i)
        {
            recorders[i]->onMessage = [&, i](int) {
                delivered.push_back(std::to_string(i));
                if (i == 2 && c.unlinksOnDelivery >= 0)
                    references[c.unlinksOnDelivery].Unlink();
            };
        }
        MessageData data = {nullptr, 0, 0};
        list.NotifyAll(kTransformChildrenChanged, &data);
        EXPECT_EQ(c.delivered, delivered) << c.unlinksOnDelivery;
        ExpectConsistent(list);
        list.Clear();
        // The recorders outlive this round, while their callbacks capture its references and
        // delivered list by reference.
        for (RecordingComponent* recorder : recorders)
            recorder->onMessage = nullptr;
    }
}

// The inner references are destroyed in reverse order, another at 2 and then temporary at 1, so
// each is the last entry when its destructor unlinks it.
TEST(BackReferenceList, ReferenceGoingAwayLeavesItsList)
{
    BackReferenceList list;
    BackReference kept;
    list.Link(kept);
    {
        BackReference temporary;
        list.Link(temporary);
        BackReference another;
        list.Link(another);
    }
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&kept, list[0].partner);
    ExpectConsistent(list);
}

// The list's destructor clears it. Otherwise reference and partner would outlive the list with
// pointers to it, and their own destructors would follow them.
TEST(BackReferenceList, ListGoingAwayUnlinksItsPartners)
{
    BackReferenceList partner;
    BackReference reference;
    {
        BackReferenceList list;
        list.Link(reference);
        BackReferenceList::LinkMutual(list, partner);
    }
    EXPECT_EQ(nullptr, reference.list);
    EXPECT_EQ(-1, reference.index);
    EXPECT_TRUE(partner.empty());
}

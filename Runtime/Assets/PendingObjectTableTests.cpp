// PendingObjectTable: every answer, slot and order the same as the hash table alone gives, with
// runs of files indexed or held, references inside and across them, misses, erasing and
// re-inserting.
#include "Runtime/Assets/PendingObjectTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
    typedef HashMap<int32_t, PendingObject, InstanceIDHash> ReferenceTable;

    Object* FakeObject(int32_t instanceID)
    {
        return reinterpret_cast<Object*>(uintptr_t(uint32_t(instanceID)) * 16 + 16);
    }

    // The slot's place in its table's array, -1 for null, -2 for a pointer outside the array
    // (a place the index kept after the slots moved).
    template<typename Slot>
    int64_t PlaceOf(const Slot* slot, const Slot* slots, uint32_t slotCount)
    {
        if (slot == nullptr)
            return -1;
        if (slot < slots || slot >= slots + slotCount)
            return -2;
        return slot - slots;
    }

    // The same key answered alike: null in both, or the same place holding the same entry.
    void ExpectSameAnswer(const PendingObjectTable& table, const ReferenceTable& reference, int32_t instanceID)
    {
        const PendingObjectTable::Slot* slot = table.Find(instanceID);
        const ReferenceTable::Slot* expected = reference.Find(instanceID);
        const int64_t place = PlaceOf(slot, table.GetSlots(), table.GetSlotCount());
        ASSERT_EQ(PlaceOf(expected, reference.GetSlots(), reference.GetSlotCount()), place) << "id " << instanceID;
        if (slot == nullptr)
            return;
        EXPECT_EQ(expected->hash, slot->hash) << "id " << instanceID;
        EXPECT_EQ(instanceID, slot->key);
        EXPECT_EQ(expected->value.object, slot->value.object);
        EXPECT_EQ(expected->value.read, slot->value.read);
        uint32_t hash = 0;
        EXPECT_EQ(slot, table.FindWithHash(instanceID, InstanceIDHash()(instanceID)));
        EXPECT_EQ(slot, table.FindForInsert(instanceID, hash));
    }

    void ExpectSameOrder(const PendingObjectTable& table, const ReferenceTable& reference)
    {
        ASSERT_EQ(reference.size(), table.size());
        ASSERT_EQ(reference.GetSlotCount(), table.GetSlotCount());
        auto expected = reference.begin();
        for (auto it = table.begin(); it != table.end(); ++it, ++expected)
        {
            ASSERT_TRUE(expected != reference.end());
            EXPECT_EQ(expected->key, it->key);
        }
        EXPECT_TRUE(expected == reference.end());
    }

    // An indexed run of ids, as a whole-file load's id block names its file's objects.
    struct IDRun
    {
        int32_t first;
        uint32_t count;
        int32_t IDAt(uint32_t place) const { return int32_t(uint32_t(first) + 2 * place); }
    };

    // The entry of present[which] erased from both, and from the ids present.
    void EraseFromBoth(PendingObjectTable& table, ReferenceTable& reference, std::vector<int32_t>& present, size_t which)
    {
        const int32_t id = present[which];
        present[which] = present.back();
        present.pop_back();
        PendingObjectTable::Slot* slot = table.Find(id);
        ReferenceTable::Slot* expected = reference.Find(id);
        ASSERT_NE(nullptr, slot);
        ASSERT_NE(nullptr, expected);
        table.Erase(slot);
        reference.Erase(expected);
        EXPECT_EQ(nullptr, table.Find(id));
    }

    // Grown in the middle of a file's read: every indexed slot moves.
    void GrowBoth(PendingObjectTable& table, ReferenceTable& reference)
    {
        const int64_t room = 2 * int64_t(reference.size()) + 64;
        reference.Reserve(room);
        table.Reserve(room);
    }

    enum ReferenceKind
    {
        kReferenceAhead,
        kReferenceBehind,
        kReferenceInOtherRun,
        kReferenceOutsideRuns,
    };

    // The id an object at place of run refers to: a few places ahead or behind in its run, in any
    // run so far, or outside every run.
    int32_t ReferenceTarget(std::mt19937& random, ReferenceKind kind, const IDRun& run, uint32_t place, const std::vector<IDRun>& runs)
    {
        switch (kind)
        {
            case kReferenceAhead: return run.IDAt(std::min(run.count - 1, place + 1 + uint32_t(random() % 8)));
            case kReferenceBehind: return run.IDAt(place - std::min(place, uint32_t(random() % 8)));
            case kReferenceInOtherRun:
            {
                const IDRun& other = runs[random() % runs.size()];
                return other.IDAt(uint32_t(random() % other.count));
            }
            case kReferenceOutsideRuns: return -2 * int32_t(1 + random() % 500);
        }
        return 0;
    }
}

TEST(PendingObjectTable, IndexedRunAnswersAsTheHashTableAtItsEdges)
{
    // Runs at the ends of the id range as well: the index's arithmetic wraps there.
    const IDRun runs[] = {
        {2, 1},
        {100, 8},
        {-40, 30},
        {INT_MAX - 14, 8},
        {INT_MIN, 6},
    };
    for (const IDRun& run : runs)
    {
        PendingObjectTable table(kMemTempAlloc);
        ReferenceTable reference(kMemTempAlloc);
        const int32_t last = run.IDAt(run.count - 1);
        // Before the run is indexed, then inside it, on its edges, beside it and between its ids.
        const int32_t before = int32_t(uint32_t(run.first) - 2);
        const int32_t after = int32_t(uint32_t(last) + 2);
        const int32_t ids[] = {run.first, last, run.IDAt(run.count / 2), before, after, int32_t(uint32_t(run.first) + 1), int32_t(uint32_t(last) - 1), 0};
        for (size_t i = 0; i < 3; ++i)
        {
            const uint32_t hash = InstanceIDHash()(ids[i]);
            table.InsertWithHash(ids[i], hash)->value.object = FakeObject(ids[i]);
            reference.InsertWithHash(ids[i], hash)->value.object = FakeObject(ids[i]);
        }
        ASSERT_TRUE(table.IndexRun(run.first, run.count));
        EXPECT_TRUE(table.IsIndexed(run.first));
        EXPECT_TRUE(table.IsIndexed(last));
        EXPECT_FALSE(table.IsIndexed(before));
        EXPECT_FALSE(table.IsIndexed(after));
        EXPECT_FALSE(table.IsIndexed(int32_t(uint32_t(run.first) + 1)));
        for (size_t i = 3; i < sizeof(ids) / sizeof(ids[0]); ++i)
        {
            const uint32_t hash = InstanceIDHash()(ids[i]);
            table.InsertWithHash(ids[i], hash)->value.object = FakeObject(ids[i]);
            reference.InsertWithHash(ids[i], hash)->value.object = FakeObject(ids[i]);
        }
        for (int32_t id : ids)
            ExpectSameAnswer(table, reference, id);
        for (uint32_t place = 0; place < run.count; ++place)
            ExpectSameAnswer(table, reference, run.IDAt(place));
        ExpectSameOrder(table, reference);
    }
}

TEST(PendingObjectTable, RandomLoadsAnswerAsTheHashTableAlone)
{
    // Files loaded one after another, each with its run of ids: its objects are entered in file
    // order as they are read, the objects they refer to (ahead, behind, in another file's run,
    // outside every run, or of no object at all) as they are met, and objects leave as they are
    // handed over or discarded, some to be entered again. Tables are reserved, emptied and grown.
    std::mt19937 random(20261231u);
    for (int round = 0; round < 40; ++round)
    {
        PendingObjectTable table(kMemTempAlloc);
        ReferenceTable reference(kMemTempAlloc);
        std::vector<IDRun> runs;
        std::vector<int32_t> present;
        int32_t nextFirst = int32_t(random() % 1000) * 2;
        const auto insert = [&](int32_t id) {
            const uint32_t hash = InstanceIDHash()(id);
            const bool known = reference.Find(id) != nullptr;
            uint32_t probeHash = 0;
            PendingObjectTable::Slot* found = table.FindForInsert(id, probeHash);
            ASSERT_EQ(known, found != nullptr) << "id " << id;
            if (known)
                return;
            EXPECT_EQ(hash, probeHash);
            PendingObjectTable::Slot* slot = table.InsertWithHash(id, probeHash);
            ReferenceTable::Slot* expected = reference.InsertWithHash(id, hash);
            ASSERT_NE(nullptr, slot);
            ASSERT_NE(nullptr, expected);
            slot->value = PendingObject{id, FakeObject(id), 0, 1};
            expected->value = slot->value;
            EXPECT_EQ(expected - reference.GetSlots(), slot - table.GetSlots());
            present.push_back(id);
        };
        const auto erase = [&](size_t which) { EraseFromBoth(table, reference, present, which); };
        for (int file = 0; file < 6; ++file)
        {
            IDRun run{nextFirst, 1 + uint32_t(random() % 400)};
            nextFirst = run.IDAt(run.count) + 2 * int32_t(random() % 50);
            runs.push_back(run);
            switch (random() % 4)
            {
                case 0: reference.Reserve(reference.size() + run.count); table.Reserve(table.size() + run.count); break;
                case 1:
                    if (random() % 3 == 0)
                    {
                        reference.RemoveAll();
                        table.RemoveAll();
                        present.clear();
                    }
                    break;
                default: break;
            }
            ASSERT_TRUE(table.IndexRun(run.first, run.count));
            for (uint32_t place = 0; place < run.count; ++place)
            {
                if (random() % 8 == 0)
                    continue; // destroyed or filtered out: never read
                insert(run.IDAt(place));
                const int references = int(random() % 4);
                for (int r = 0; r < references; ++r)
                {
                    const uint32_t kind = random() % 6;
                    int32_t target = 0;
                    if (kind <= kReferenceOutsideRuns)
                        target = ReferenceTarget(random, ReferenceKind(kind), run, place, runs);
                    else
                    {
                        // Missing: looked up, never entered.
                        const int32_t missing = run.IDAt(uint32_t(random() % run.count)) + 1;
                        ExpectSameAnswer(table, reference, missing);
                        ExpectSameAnswer(table, reference, run.IDAt(run.count) + 2 * int32_t(random() % 4));
                        continue;
                    }
                    ExpectSameAnswer(table, reference, target);
                    insert(target);
                }
                if (random() % 64 == 0)
                    GrowBoth(table, reference);
                if (!present.empty() && random() % 5 == 0)
                {
                    // Handed over or discarded; now and then entered again at once.
                    const size_t which = random() % present.size();
                    const int32_t id = present[which];
                    erase(which);
                    if (random() % 2 == 0)
                        insert(id);
                }
            }
            for (const IDRun& each : runs)
            {
                for (uint32_t place = 0; place < each.count; ++place)
                    ExpectSameAnswer(table, reference, each.IDAt(place));
            }
            ExpectSameOrder(table, reference);
            // The file's objects handed over, in list order, as the scene load does.
            if (random() % 2 == 0)
            {
                for (uint32_t place = 0; place < run.count; ++place)
                {
                    for (size_t i = 0; i < present.size(); ++i)
                    {
                        if (present[i] == run.IDAt(place))
                        {
                            erase(i);
                            break;
                        }
                    }
                }
            }
            if (random() % 6 == 0)
            {
                reference.clear();
                table.clear();
                present.clear();
            }
            for (int32_t id : present)
                ExpectSameAnswer(table, reference, id);
            ExpectSameOrder(table, reference);
            if (HasFailure())
                return;
        }
    }
}

namespace
{
    // The same entry for the id, or none in both, wherever the table keeps it: a held entry is
    // in its run's own array until the run is laid into the table.
    void ExpectSameEntry(const PendingObjectTable& table, const ReferenceTable& reference, int32_t instanceID)
    {
        const PendingObjectTable::Slot* slot = table.Find(instanceID);
        const ReferenceTable::Slot* expected = reference.Find(instanceID);
        ASSERT_EQ(expected != nullptr, slot != nullptr) << "id " << instanceID;
        if (slot == nullptr)
            return;
        EXPECT_EQ(instanceID, slot->key);
        EXPECT_EQ(expected->value.object, slot->value.object) << "id " << instanceID;
        EXPECT_EQ(expected->value.read, slot->value.read) << "id " << instanceID;
        EXPECT_EQ(expected->value.readRequested, slot->value.readRequested) << "id " << instanceID;
        EXPECT_EQ(slot, table.FindWithHash(instanceID, InstanceIDHash()(instanceID)));
        uint32_t hash = 0;
        EXPECT_EQ(slot, table.FindForInsert(instanceID, hash));
        // Found again as it stands, and through a slot of nothing or of another id.
        PendingObjectTable::Slot* found = table.Find(instanceID);
        EXPECT_EQ(found, table.Refind(found, instanceID));
    }

    void ExpectSameEntries(const PendingObjectTable& table, const ReferenceTable& reference)
    {
        std::vector<int32_t> visited;
        table.VisitUnordered([&](const PendingObjectTable::Slot& slot) { visited.push_back(slot.key); });
        std::vector<int32_t> expected;
        for (auto it = reference.begin(); it != reference.end(); ++it)
            expected.push_back(it->key);
        std::sort(visited.begin(), visited.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, visited);
        EXPECT_EQ(reference.size(), table.size());
    }
}

TEST(PendingObjectTable, HeldRunsLayTheTableOutAsTheHashTableAlone)
{
    // As a whole-file load enters its file's objects in a held run: read in order, met as
    // references (in the run, in runs before, outside every run, missing), handed over, sometimes
    // entered again; tables reserved for the load, too small for it, grown in the middle, emptied.
    // Whenever the run is laid into the table (asked for the order, an id outside the run entered,
    // room running out, an insert after an erase, the next run) every slot and the order must be
    // the hash table's own.
    std::mt19937 random(20270101u);
    for (int round = 0; round < 60; ++round)
    {
        PendingObjectTable table(kMemTempAlloc);
        ReferenceTable reference(kMemTempAlloc);
        std::vector<IDRun> runs;
        std::vector<int32_t> present;
        int32_t nextFirst = int32_t(random() % 1000) * 2;
        const auto insert = [&](int32_t id) {
            const bool known = reference.Find(id) != nullptr;
            // A held run's finds leave the hash unworked: the store passes on what it was given.
            uint32_t probeHash = 0;
            PendingObjectTable::Slot* found = table.FindForInsert(id, probeHash);
            ASSERT_EQ(known, found != nullptr) << "id " << id;
            if (known)
                return;
            PendingObjectTable::Slot* slot = table.InsertWithHash(id, probeHash);
            ReferenceTable::Slot* expected = reference.InsertWithHash(id, InstanceIDHash()(id));
            ASSERT_NE(nullptr, slot);
            ASSERT_NE(nullptr, expected);
            slot->value = PendingObject{id, FakeObject(id), uint8_t(random() % 2), uint8_t(random() % 2)};
            expected->value = slot->value;
            if (!table.IsHolding())
                EXPECT_EQ(expected - reference.GetSlots(), slot - table.GetSlots()) << "id " << id;
            present.push_back(id);
        };
        const auto erase = [&](size_t which) { EraseFromBoth(table, reference, present, which); };
        // Asked for the order, a run holding entries lays them into the table (one holding none
        // need not: the table's own entries are where they would be).
        const auto expectLaidOut = [&] {
            ExpectSameOrder(table, reference);
            for (const IDRun& each : runs)
            {
                for (uint32_t place = 0; place < each.count; ++place)
                    ExpectSameAnswer(table, reference, each.IDAt(place));
            }
            for (int32_t id : present)
                ExpectSameAnswer(table, reference, id);
        };
        for (int file = 0; file < 5; ++file)
        {
            IDRun run{nextFirst, 1 + uint32_t(random() % 300)};
            nextFirst = run.IDAt(run.count) + 2 * int32_t(random() % 50);
            runs.push_back(run);
            switch (random() % 5)
            {
                case 0:
                case 1: reference.Reserve(reference.size() + run.count); table.Reserve(table.size() + run.count); break;
                case 2:
                    if (reference.size() == 0)
                    {
                        reference.RemoveAll();
                        table.RemoveAll();
                    }
                    break;
                default: break; // too small for the load: room runs out while the run is held
            }
            ASSERT_TRUE(table.HoldRun(run.first, run.count));
            // An outside reference now and then, most loads none: the run stays held through them.
            const bool outsideReferences = random() % 3 == 0;
            for (uint32_t place = 0; place < run.count; ++place)
            {
                if (random() % 8 == 0)
                    continue;
                insert(run.IDAt(place));
                const int references = int(random() % 4);
                for (int r = 0; r < references; ++r)
                {
                    const uint32_t kind = random() % 6;
                    int32_t target = 0;
                    if (kind == 5)
                        target = ReferenceTarget(random, kReferenceAhead, run, place, runs);
                    else if (kind < kReferenceOutsideRuns || (kind == kReferenceOutsideRuns && outsideReferences && random() % 4 == 0))
                        target = ReferenceTarget(random, ReferenceKind(kind), run, place, runs);
                    else
                    {
                        ExpectSameEntry(table, reference, run.IDAt(uint32_t(random() % run.count)) + 1);
                        ExpectSameEntry(table, reference, run.IDAt(run.count) + 2 * int32_t(random() % 4));
                        continue;
                    }
                    ExpectSameEntry(table, reference, target);
                    insert(target);
                }
                if (random() % 128 == 0)
                    GrowBoth(table, reference);
                if (!present.empty() && random() % 24 == 0)
                {
                    // Discarded, and now and then produced again.
                    const size_t which = random() % present.size();
                    const int32_t id = present[which];
                    erase(which);
                    if (random() % 2 == 0)
                        insert(id);
                }
                if (random() % 256 == 0)
                    expectLaidOut();
                if (HasFailure())
                    return;
            }
            for (int32_t id : present)
                ExpectSameEntry(table, reference, id);
            ExpectSameEntries(table, reference);
            // The file's own objects handed over in list order, as the scene load does (taken,
            // or found and erased); those of other files stay. Ids never entered are asked too.
            if (random() % 4 != 0)
            {
                const bool take = random() % 2 == 0;
                for (uint32_t place = 0; place < run.count; ++place)
                {
                    const int32_t id = run.IDAt(place);
                    const auto at = std::find(present.begin(), present.end(), id);
                    if (take)
                    {
                        Object* object = nullptr;
                        ASSERT_EQ(at != present.end(), table.Take(id, object)) << "id " << id;
                        if (at == present.end())
                            continue;
                        ReferenceTable::Slot* expected = reference.Find(id);
                        ASSERT_NE(nullptr, expected);
                        EXPECT_EQ(expected->value.object, object);
                        reference.Erase(expected);
                        *at = present.back();
                        present.pop_back();
                        EXPECT_EQ(nullptr, table.Find(id));
                    }
                    else if (at != present.end())
                        erase(size_t(at - present.begin()));
                }
            }
            ExpectSameEntries(table, reference);
            switch (random() % 4)
            {
                case 0: expectLaidOut(); break;
                case 1:
                    if (random() % 2 == 0)
                    {
                        reference.clear();
                        table.clear();
                    }
                    else
                    {
                        reference.RemoveAll();
                        table.RemoveAll();
                    }
                    present.clear();
                    break;
                default: break; // laid by the next run, or never
            }
            if (HasFailure())
                return;
        }
        expectLaidOut();
        if (HasFailure())
            return;
    }
}

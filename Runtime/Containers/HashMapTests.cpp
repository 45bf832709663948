// Tests of HashMap hashing, probing, insertion, erasure and rehashing.
#include "Runtime/Containers/HashMap.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

// Keys whose hash is the key itself: lets a test place keys in chosen slots.
struct IdentityHash
{
    // The map drops the two low bits and masks the rest, so in 64 slots (mask 252) key 64 starts
    // at slot 16 and key 256 wraps to slot 0. Keys differing only in the two low bits share a
    // stored hash and are told apart by comparing keys.
    uint32_t operator()(int32_t key) const { return static_cast<uint32_t>(key); }
};
typedef HashMap<int32_t, int32_t, IdentityHash> IdentityMap;

TEST(HashMap, JenkinsHashMatchesPublishedValues)
{
    // Values of the published function, worked out independently in 32-bit arithmetic.
    struct Case { uint32_t key; uint32_t hash; };
    const Case cases[] = {
        {0u, 0x6b4ed927u}, {1u, 0xb48681b6u}, {42u, 0xc343bb70u}, {0x7fffffffu, 0xeb5744b1u}, {0xffffffffu, 0xfe64c182u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, JenkinsIntegerHash(c.key)) << c.key;
}

TEST(HashMap, PointerKeysDifferingOnlyInTheHighHalfHashApart)
{
#if KAVRI_I386_LAYOUT
    GTEST_SKIP() << "pointers have no high half on the i386 build";
#else
    // The low half stays the same, so a hash that merely truncated the address would return base
    // every time. Folding turns high = 1 into 0x12345671, and the integer mix is reversible, so
    // different folded values cannot give the same hash.
    HashFunction<int*> hash;
    const uintptr_t low = 0x12345670u;
    const uint32_t base = hash(reinterpret_cast<int*>(low));
    for (uintptr_t high = 1; high <= 8; ++high)
        EXPECT_NE(base, hash(reinterpret_cast<int*>(low | (high << 32)))) << high;
#endif
}

TEST(HashMap, EmptyMapOwnsNoMemoryAndFindsNothing)
{
    IntPointerHashMap map;
    EXPECT_EQ(0u, map.GetMask());
    EXPECT_EQ(0, map.GetFreeBudget());
    // The walk ends at the shared slot. A stored hash has its two low bits clear, so it cannot
    // match the empty marker by accident.
    EXPECT_EQ(nullptr, map.Find(5));
    EXPECT_EQ(HashMapDetail::kEmptyHash, map.GetSlots()[0].hash);
    IntPointerHashMap other;
    EXPECT_EQ(map.GetSlots(), other.GetSlots()) << "every empty map shares one slot";
    EXPECT_TRUE(map.begin() == map.end());
}

TEST(HashMap, FirstInsertionAllocates64SlotsWithBudget41)
{
    IntPointerHashMap map;
    bool inserted = false;
    // The budget starts at 0, so even the first insertion goes through MakeRoom, which allocates
    // 64 slots. Two thirds of 64 rounds down to 42, and this key spends one, leaving 41.
    IntPointerHashMap::Slot* slot = map.Insert(7, &inserted);
    ASSERT_NE(nullptr, slot);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(nullptr, slot->value) << "created with a zero value";
    EXPECT_EQ(64u, map.GetSlotCount());
    EXPECT_EQ(252u, map.GetMask());
    EXPECT_EQ(41, map.GetFreeBudget());
    EXPECT_EQ(JenkinsIntegerHash(7) & ~3u, slot->hash);
    EXPECT_EQ(slot, map.Find(7));
}

TEST(HashMap, Forty3rdKeyGrowsTo128Slots)
{
    IntPointerHashMap map;
    for (int32_t key = 0; key < 42; ++key)
        map.Insert(key);
    EXPECT_EQ(64u, map.GetSlotCount());
    EXPECT_EQ(0, map.GetFreeBudget());
    // All 42 places are spent and all 42 keys are live, so MakeRoom doubles the table: mask 252 *
    // 2 + 4 = 508, which is 128 slots with room for 85.
    map.Insert(42);
    EXPECT_EQ(128u, map.GetSlotCount());
    EXPECT_EQ(42, map.GetFreeBudget()) << "85 - 42, then one insertion";
    for (int32_t key = 0; key < 43; ++key)
        EXPECT_NE(nullptr, map.Find(key)) << key;
}

TEST(HashMap, ReserveSizesOnceForTheCountAndKeepsEntries)
{
    // The slot count Reserve picks is the one step-by-step growth would reach for the same count,
    // so the entries fit without a rehash while inserting.
    struct Case { int64_t count; uint32_t slots; };
    // The counts sit on both sides of each limit: 64 slots hold 42 entries, 128 hold 85 and 256
    // hold 170. For 40000, 32768 slots would hold only 21845, so 65536 are needed.
    const Case cases[] = {{0, 64}, {42, 64}, {43, 128}, {85, 128}, {86, 256}, {40000, 65536}};
    for (const Case& c : cases)
    {
        IntPointerHashMap map;
        map.Insert(-5);
        ASSERT_TRUE(map.Reserve(c.count)) << c.count;
        EXPECT_EQ(c.slots, map.GetSlotCount()) << c.count;
        EXPECT_NE(nullptr, map.Find(-5)) << "entries survive the rehash";
        const uint32_t slots = map.GetSlotCount();
        // Key -5 already takes one place of the count, so only count - 1 more keys go in.
        for (int32_t key = 0; key + 1 < c.count; ++key)
            map.Insert(key);
        EXPECT_EQ(slots, map.GetSlotCount()) << c.count;
    }
    IntPointerHashMap large;
    ASSERT_TRUE(large.Reserve(1000));
    ASSERT_TRUE(large.Reserve(10)) << "never shrinks";
    EXPECT_EQ(2048u, large.GetSlotCount());
    // Reserve gives up before allocating once the count needs more than 2^30 slots, which leaves
    // the table as it was.
    EXPECT_FALSE(large.Reserve(int64_t(1) << 40)) << "an impossible count is refused, the table kept";
    EXPECT_EQ(2048u, large.GetSlotCount());
}

TEST(HashMap, ReinsertionReusesTombstoneAndKeepsBudget)
{
    IntPointerHashMap map;
    for (int32_t key = 0; key < 10; ++key)
        map.Insert(key);
    IntPointerHashMap::Slot* slot = map.Find(4);
    // Ten insertions leave 32 of 42. Erasing gives nothing back, and refilling the tombstone costs
    // nothing, so the budget counts slots never used since the last rehash, not free slots.
    int budget = map.GetFreeBudget();
    map.Erase(slot);
    EXPECT_EQ(HashMapDetail::kDeletedHash, slot->hash);
    EXPECT_EQ(9, map.size());
    EXPECT_EQ(budget, map.GetFreeBudget());
    EXPECT_EQ(slot, map.Insert(4));
    EXPECT_EQ(budget, map.GetFreeBudget());
    EXPECT_EQ(10, map.size());
}

TEST(HashMap, SentinelValuedKeysAreOrdinaryKeys)
{
    // Keys -1 and -2 have the same bits as the empty and deleted markers. They are harmless
    // because a slot's state is read from its stored hash, never from its key: -1 hashes to
    // 0xfe64c182 and is stored as 0xfe64c180.
    IntPointerHashMap map;
    int a = 1, b = 2;
    map[-1] = &a;
    map[-2] = &b;
    EXPECT_EQ(&a, map.Find(-1)->value);
    EXPECT_EQ(&b, map.Find(-2)->value);
    EXPECT_EQ(2, map.size());
}

TEST(HashMap, ProbingVisitsTriangularOffsets)
{
    // Keys 0, 256, 512, ... all start at slot 0: they land at 0, 1, 3, 6, 10.
    IdentityMap map;
    // The step grows by one slot each time, so the offsets add up as 1, 1+2, 1+2+3 and 1+2+3+4.
    // Five keys stay well inside the first 64 slots, so no rehash moves them.
    const uint32_t slots[] = {0, 1, 3, 6, 10};
    for (int i = 0; i < 5; ++i)
        map.Insert(i * 256);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(slots[i], static_cast<uint32_t>(map.Find(i * 256) - map.GetSlots())) << i;
}

// Where a new key goes, worked out from the slots alone: along its probe sequence, the first
// tombstone before the first empty slot, else that empty slot.
static uint32_t ExpectedPlace(const IdentityMap& map, int32_t key)
{
    // The result holds only for an absent key and a table with budget left; otherwise Insert
    // returns the existing slot or rehashes first.
    const uint32_t mask = map.GetMask();
    uint32_t position = static_cast<uint32_t>(key) & mask;
    for (uint32_t step = 1;; ++step)
    {
        const uint32_t hash = map.GetSlots()[position >> 2].hash;
        if (hash == HashMapDetail::kEmptyHash || hash == HashMapDetail::kDeletedHash)
            return position >> 2;
        position = (position + 4 * step) & mask;
    }
}

TEST(HashMap, InsertionPlacesNewKeysAtTheFirstTombstoneOrEmptySlotOfTheirSequence)
{
    // Clustered keys under insert and erase churn, growing and rehashing as they go: every key
    // lands where the slots say it must, and a key present already keeps its slot.
    IdentityMap map;
    // A fixed seed lets a failing step be reproduced by its index.
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the modulo.
        return state >> 8;
    };
    for (int i = 0; i < 20000; ++i)
    {
        // At most 288 different keys. In 64 slots the multiples of 64 start at only four slots (0,
        // 16, 32, 48), and the added 0 to 2 vanishes from the stored hash, so long probe sequences
        // and equal hashes are both common.
        const int32_t key = static_cast<int32_t>((next() % 96) * 64 + next() % 3);
        IdentityMap::Slot* present = map.Find(key);
        if (present != nullptr && next() % 2 == 0)
        {
            map.Erase(present);
            continue;
        }
        // With no budget left Insert rehashes even if a tombstone lies on the path, so a place
        // worked out from the old slots would mean nothing.
        const bool needsRoom = present == nullptr && map.GetFreeBudget() == 0;
        const uint32_t place = present != nullptr || needsRoom ? 0 : ExpectedPlace(map, key);
        bool inserted = false;
        IdentityMap::Slot* slot = map.Insert(key, &inserted);
        ASSERT_NE(nullptr, slot) << i;
        EXPECT_EQ(present == nullptr, inserted) << i;
        EXPECT_EQ(key, slot->key) << i;
        if (present != nullptr)
            EXPECT_EQ(present, slot) << i;
        else if (!needsRoom)
            EXPECT_EQ(place, static_cast<uint32_t>(slot - map.GetSlots())) << i;
        // Insert has to return the slot in the current array, also when this call replaced it.
        EXPECT_EQ(slot, map.Find(key)) << i;
    }
}

TEST(HashMap, CollidingKeysAreFoundAfterErasingOthers)
{
    IdentityMap map;
    // All 30 keys start at slot 0 and form one long probe sequence; 30 is below the limit of 42,
    // so the table keeps its 64 slots.
    for (int i = 0; i < 30; ++i)
        map.Insert(i * 256)->value = i;
    // Key 0 sits in slot 0, where every other key's walk begins. Were it marked empty instead of
    // deleted, Find would stop there and lose all the odd entries.
    for (int i = 0; i < 30; i += 2)
        EXPECT_TRUE(map.Erase(i * 256));
    for (int i = 0; i < 30; ++i)
    {
        IdentityMap::Slot* slot = map.Find(i * 256);
        if (i % 2 == 0)
        {
            EXPECT_EQ(nullptr, slot) << i;
            continue;
        }
        ASSERT_NE(nullptr, slot) << i;
        EXPECT_EQ(i, slot->value);
    }
}

TEST(HashMap, InsertEraseChurnWithFewLiveEntriesDoesNotGrowTable)
{
    IntPointerHashMap map;
    for (int32_t key = 0; key < 3; ++key)
        map.Insert(key);
    // Whenever the budget runs out only 3 entries are live, fewer than half of 42, so MakeRoom
    // rehashes at the same size. That sweeps out the tombstones and restores a budget of 39.
    for (int32_t key = 100; key < 100000; ++key)
    {
        map.Insert(key);
        ASSERT_TRUE(map.Erase(key));
    }
    EXPECT_EQ(64u, map.GetSlotCount());
    EXPECT_EQ(3, map.size());
    for (int32_t key = 0; key < 3; ++key)
        EXPECT_NE(nullptr, map.Find(key));
}

TEST(HashMap, TableStillGrowsWhenLiveEntriesFillIt)
{
    IntPointerHashMap map;
    // Tombstones make up less than half of the used slots: the table must double, not rehash in place.
    for (int32_t key = 0; key < 30; ++key)
        map.Insert(key);
    for (int32_t key = 0; key < 5; ++key)
        map.Erase(key);
    // 25 keys are live and 12 places remain. These 17 keys fit into 64 slots only if five of them
    // land on tombstones; otherwise the budget runs out with at least 37 live, above the 21 from
    // which MakeRoom doubles.
    for (int32_t key = 30; key < 47; ++key)
        map.Insert(key);
    EXPECT_EQ(128u, map.GetSlotCount());
    EXPECT_EQ(42, map.size());
}

TEST(HashMap, RemoveAllKeepsTheSlotsAndClearsTombstones)
{
    IntPointerHashMap map;
    for (int32_t key = 0; key < 40; ++key)
        map.Insert(key);
    for (int32_t key = 0; key < 20; ++key)
        map.Erase(key);
    const IntPointerHashMap::Slot* slots = map.GetSlots();
    map.RemoveAll();
    EXPECT_EQ(slots, map.GetSlots()) << "no fresh slot array";
    EXPECT_EQ(64u, map.GetSlotCount());
    EXPECT_EQ(0, map.size());
    EXPECT_EQ(42, map.GetFreeBudget()) << "tombstones no longer hold room";
    for (uint32_t i = 0; i < map.GetSlotCount(); ++i)
        ASSERT_EQ(HashMapDetail::kEmptyHash, map.GetSlots()[i].hash) << i;
    EXPECT_EQ(nullptr, map.Find(30));
    // Exactly 42 keys, the whole budget of 64 slots; a single tombstone still counted against it
    // would force a rehash.
    for (int32_t key = 100; key < 142; ++key)
        map.Insert(key);
    EXPECT_EQ(64u, map.GetSlotCount()) << "refilled to its old size without growing";
    EXPECT_EQ(42, map.size());

    IntPointerHashMap empty;
    // With mask 0 RemoveAll returns before its loop, since the slot belongs to all empty maps.
    empty.RemoveAll();
    EXPECT_EQ(0u, empty.GetSlotCount()) << "the shared empty slot is never written";

    // String keys exercise the branch that runs destructors: live slots only, after which a new
    // key is constructed in the same memory.
    HashMap<EngineString, int> strings;
    for (int i = 0; i < 50; ++i)
    {
        char text[48];
        snprintf(text, sizeof(text), "a key long enough for the heap %d", i);
        strings[EngineString(text)] = i;
    }
    strings.RemoveAll();
    EXPECT_EQ(0, strings.size());
    EXPECT_EQ(nullptr, strings.Find(EngineString("a key long enough for the heap 7")));
    strings[EngineString("again")] = 1;
    EXPECT_EQ(1, strings.Find(EngineString("again"))->value);
}

TEST(HashMap, IterationVisitsEveryLiveEntryOnce)
{
    HashMap<int32_t, int32_t> map;
    for (int32_t key = 0; key < 100; ++key)
        map[key] = key * 2;
    // Erases 34 of the 100 keys, so the walk has to step over tombstones as well as slots never
    // filled.
    for (int32_t key = 0; key < 100; key += 3)
        map.Erase(key);
    int visited = 0;
    int64_t sum = 0;
    for (auto& slot : map)
    {
        ++visited;
        sum += slot.value;
        // An erased key showing up here would mean the iterator stopped on a destroyed entry.
        EXPECT_NE(0, slot.key % 3);
    }
    EXPECT_EQ(map.size(), visited);
    int64_t expected = 0;
    for (int32_t key = 0; key < 100; ++key)
        if (key % 3 != 0)
            expected += key * 2;
    EXPECT_EQ(expected, sum);
}

TEST(HashMap, StringKeysOwnTheirTextAndSurviveRehash)
{
    HashMap<EngineString, int> map;
    // 200 keys outgrow 64, 128 and 256 slots in turn, and each rehash moves the strings into the
    // new array and destroys the old ones.
    for (int i = 0; i < 200; ++i)
    {
        char text[48];
        snprintf(text, sizeof(text), "a key long enough for the heap %d", i);
        map[EngineString(text)] = i;
    }
    EXPECT_EQ(200, map.size());
    EXPECT_EQ(17, map.Find(EngineString("a key long enough for the heap 17"))->value);
    // The copy gets its own slot array with each live key copy-constructed, so clearing the source
    // must leave its strings readable.
    HashMap<EngineString, int> copy(map);
    map.clear();
    EXPECT_EQ(0u, map.GetSlotCount());
    EXPECT_EQ(199, copy.Find(EngineString("a key long enough for the heap 199"))->value);
}

// FileIDRemapper: instance ids <-> {file index, local id}, and the id block of whole-file loads.
#include "Runtime/Assets/FileIDRemapper.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <algorithm>
#include <climits>

// Maps instance ids to file and local id pairs and back, using two mirrored hash tables, runs of
// evenly spaced ids for files named in bulk, and one reserved block whose ids are computed. The
// block is answered by the inline callers; the functions here try the runs first and then the
// tables. New ids for all three come from m_HighestID in steps of 2. A live pair sits either in a
// run or in both tables, so code that rebinds or removes one has to look in both places.
static const char* const kInstanceIDsExhausted = "No instance id is left for objects loaded from files.";

// Fewer new pairs than this go into the tables: runs stay few, as every lookup by pair visits the
// runs of its file.
static constexpr int kLeastRunLength = 256;

FileIDRemapper::NamedRun::NamedRun(int32_t file, int32_t first)
    : fileIndex(file)
    , firstID(first)
    , liveCount(0)
    , localIDs(kMemSerialization)
    , removed(kMemSerialization)
{
}

// File -1 means that no block exists. With a highest id of 0 the first id handed out is 2, which
// leaves 0 free to mean no object.
FileIDRemapper::FileIDRemapper()
    : m_ByFile(kMemSerialization)
    , m_ByID(kMemSerialization)
    , m_HighestID(0)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_BlockFile(-1)
    , m_BlockLastLocalID(0)
    , m_Runs(kMemSerialization)
    , m_HighestIDBeforeLowering(0)
    , m_HighestIDLowered(false)
    , m_BlockFresh(false)
{
}

FileIDRemapper::~FileIDRemapper()
{
    for (NamedRun* run : m_Runs)
        KAVRI_DELETE(run, kMemSerialization);
}

void FileIDRemapper::SetHighestID(int32_t highestID)
{
    if (highestID < m_HighestID)
    {
        // Ids above it may be handed out again, and the tables decide which pair such an id
        // names: the runs' pairs move into them, and no run is made from now on.
        m_HighestIDLowered = true;
        // Keeps the largest mark ever left: going from 100 to 40, up to 60 and down to 20 keeps
        // 100 here, and a block counts as fresh again only once the highest id has reached 100.
        m_HighestIDBeforeLowering = std::max(m_HighestIDBeforeLowering, m_HighestID);
        SpillRunsIntoTables();
    }
    m_HighestID = highestID;
}

void FileIDRemapper::SpillRunsIntoTables()
{
    // The total less the table entries is the number of live pairs in the runs, which is what is
    // about to be inserted.
    Reserve(GetMappingCount() - m_ByID.size());
    for (NamedRun* run : m_Runs)
    {
        for (size_t i = 0, n = run->localIDs.size(); i < n; ++i)
        {
            if (!run->IsLive(i))
                continue;
            const LocalSerializedObjectIdentifier identifier{run->fileIndex, run->localIDs[i]};
            auto* byFile = m_ByFile.Insert(identifier);
            auto* byID = m_ByID.Insert(run->IDAt(i));
            if (byFile != nullptr)
                byFile->value = run->IDAt(i);
            if (byID != nullptr)
                byID->value = identifier;
        }
        KAVRI_DELETE(run, kMemSerialization);
    }
    m_Runs.clear_dealloc();
}

int FileIDRemapper::GetMappingCount() const
{
    // Runs and tables share no pair, so the sum counts none twice. Block ids are computed, not
    // stored, and are not counted.
    int count = m_ByID.size();
    for (const NamedRun* run : m_Runs)
        count += run->liveCount;
    return count;
}

bool FileIDRemapper::FindInRuns(const LocalSerializedObjectIdentifier& identifier, NamedRun*& run, size_t& position) const
{
    // A file can have several runs, one for each bulk naming that brought enough pairs, so the
    // search goes on past a run of the right file that lacks the local id.
    for (NamedRun* candidate : m_Runs)
    {
        if (candidate->fileIndex != identifier.fileIndex)
            continue;
        const int64_t* first = candidate->localIDs.begin();
        const int64_t* last = candidate->localIDs.end();
        const int64_t* found = std::lower_bound(first, last, identifier.localID);
        if (found == last || *found != identifier.localID)
            continue;
        const size_t at = size_t(found - first);
        // A removed pair keeps its place in its run, and the same pair may have been named again
        // in a later run. A dead hit therefore moves on to the next run instead of ending the
        // search.
        if (!candidate->IsLive(at))
            continue;
        run = candidate;
        position = at;
        return true;
    }
    return false;
}

bool FileIDRemapper::FindInRuns(int32_t instanceID, NamedRun*& run, size_t& position) const
{
    if (m_Runs.empty())
        return false;
    // The last run starting at or below the id is the only one that can hold it.
    NamedRun* const* first = m_Runs.begin();
    NamedRun* const* last = m_Runs.end();
    // Finds the first run that starts above the id; the one before it is the candidate. With runs
    // starting at 2 and 1002, id 600 stops at the second and so picks the first.
    NamedRun* const* after = std::upper_bound(first, last, instanceID, [](int32_t id, const NamedRun* candidate) { return id < candidate->firstID; });
    if (after == first)
        return false;
    NamedRun* candidate = *(after - 1);
    // Ids of a run are 2 apart: a run of 300 pairs from 2 ends at 600, and 7 lies in that range
    // but at an odd distance, so it belongs to no pair of the run.
    if (instanceID > candidate->LastID() || ((instanceID - candidate->firstID) & 1) != 0)
        return false;
    const size_t at = size_t((int64_t(instanceID) - candidate->firstID) / 2);
    if (!candidate->IsLive(at))
        return false;
    run = candidate;
    position = at;
    return true;
}

// The place is flagged rather than erased, because an id is worked out from its position and
// closing the gap would shift every later id. The run may be gone on return, so callers must not
// use the pointer again.
void FileIDRemapper::RemoveFromRun(NamedRun* run, size_t position)
{
    run->removed[position] = 1;
    if (--run->liveCount == 0)
        DeleteRun(run);
}

void FileIDRemapper::DeleteRun(NamedRun* run)
{
    // Erasing in place keeps the remaining runs ordered by first id, which the search by instance
    // id relies on.
    for (NamedRun** it = m_Runs.begin(); it != m_Runs.end(); ++it)
    {
        if (*it == run)
        {
            m_Runs.erase(it);
            break;
        }
    }
    KAVRI_DELETE(run, kMemSerialization);
}

int32_t FileIDRemapper::GetOrCreateInstanceIDOutsideBlock(const LocalSerializedObjectIdentifier& identifier)
{
    if (!m_Runs.empty())
    {
        NamedRun* run = nullptr;
        size_t position = 0;
        if (FindInRuns(identifier, run, position))
            return run->IDAt(position);
    }
    // Adding 2 to anything above INT_MAX - 2 would overflow. Pairs that are already mapped are
    // still answered; only a new one gets the error and 0.
    if (m_HighestID > INT_MAX - 2)
    {
        auto* found = m_ByFile.Find(identifier);
        if (found != nullptr)
            return found->value;
        ErrorString(kInstanceIDsExhausted);
        return 0;
    }
    // One probe of the table both finds a mapped pair and makes the slot of a new one.
    bool inserted = false;
    auto* byFile = m_ByFile.Insert(identifier, &inserted);
    if (byFile == nullptr)
        return 0;
    if (!inserted)
        return byFile->value;
    // The next id is tried out before m_HighestID moves, so a failed insertion uses up no id.
    auto* byID = m_ByID.Insert(m_HighestID + 2);
    if (byID == nullptr)
    {
        // Takes back the slot made above, or the pair would stay in one table without a valid id.
        m_ByFile.Erase(byFile);
        return 0;
    }
    m_HighestID += 2;
    byFile->value = m_HighestID;
    byID->value = identifier;
    return m_HighestID;
}

void FileIDRemapper::GetOrCreateInstanceIDs(int32_t fileIndex, const int64_t* localIDs, int count, int32_t* ids)
{
    // Strict order also rules out duplicates, and the run's binary search needs both. For the room
    // check, 300 pairs above a highest id of 10 take ids 12 to 610, and 610 is 10 + 2 * 300.
    bool ascending = true;
    for (int i = 1; i < count && ascending; ++i)
        ascending = localIDs[i - 1] < localIDs[i];
    // A run needs room for all its ids, a file outside the block and no id above the highest in use.
    const bool mayMakeRun = ascending && count >= kLeastRunLength && fileIndex >= 0 && !m_HighestIDLowered
        && m_BlockFile != fileIndex && int64_t(m_HighestID) + 2 * int64_t(count) <= INT_MAX;
    NamedRun* run = nullptr;
    if (mayMakeRun)
    {
        run = KAVRI_NEW(NamedRun, kMemSerialization)(fileIndex, m_HighestID + 2);
        if (run != nullptr)
        {
            // All the memory is claimed before any id is given out. If either array falls short,
            // the run is dropped while nothing has changed yet and the pairs are named one by one.
            run->localIDs.reserve(size_t(count));
            // The flags are had now, so that removing a pair later cannot fail.
            run->removed.resize_initialized(size_t(count), 0);
            if (run->localIDs.capacity() < size_t(count) || run->removed.size() != size_t(count))
            {
                KAVRI_DELETE(run, kMemSerialization);
                run = nullptr;
            }
        }
    }
    if (run == nullptr)
    {
        // Also the way for short or unordered lists and for the block's own file, whose ids
        // GetOrCreateInstanceID computes.
        Reserve(count);
        for (int i = 0; i < count; ++i)
            ids[i] = GetOrCreateInstanceID(LocalSerializedObjectIdentifier{fileIndex, localIDs[i]});
        return;
    }
    // Pairs named before keep their ids; the others take the next ids in list order, as one by
    // one naming gives them.
    const bool mayBeNamed = m_ByFile.size() != 0 || !m_Runs.empty();
    for (int i = 0; i < count; ++i)
    {
        if (mayBeNamed && FindMappedInstanceID(LocalSerializedObjectIdentifier{fileIndex, localIDs[i]}, ids[i]))
            continue;
        // The run's size counts only the pairs new so far, so pairs named before leave no gap.
        // With first id 12 and local ids 5, 6, 9, where 6 already has id 4, the results are 12, 4,
        // 14.
        ids[i] = run->firstID + 2 * int32_t(run->localIDs.size());
        run->localIDs.push_back(localIDs[i]);
    }
    run->liveCount = int(run->localIDs.size());
    // Cuts the flags down to the pairs kept. They were all cleared above, so nothing needs to be
    // set again.
    run->removed.resize_uninitialized(run->localIDs.size());
    // Every pair had an id already. The empty run is dropped and the highest id stays where it
    // was.
    if (run->liveCount == 0)
    {
        KAVRI_DELETE(run, kMemSerialization);
        return;
    }
    m_HighestID = run->LastID();
    // The run starts above every earlier one, so adding it at the end keeps the runs ordered by
    // first id.
    m_Runs.push_back(run);
}

bool FileIDRemapper::FindMappedInstanceID(const LocalSerializedObjectIdentifier& identifier, int32_t& instanceID) const
{
    NamedRun* run = nullptr;
    size_t position = 0;
    if (FindInRuns(identifier, run, position))
    {
        instanceID = run->IDAt(position);
        return true;
    }
    auto* found = m_ByFile.Find(identifier);
    if (found == nullptr)
        return false;
    instanceID = found->value;
    return true;
}

bool FileIDRemapper::LookupOutsideBlock(int32_t instanceID, LocalSerializedObjectIdentifier& out) const
{
    NamedRun* run = nullptr;
    size_t position = 0;
    if (FindInRuns(instanceID, run, position))
    {
        out.fileIndex = run->fileIndex;
        out.localID = run->localIDs[position];
        return true;
    }
    auto* found = m_ByID.Find(instanceID);
    if (found == nullptr)
    {
        out.fileIndex = -1;
        out.localID = 0;
        return false;
    }
    out = found->value;
    return true;
}

// The highest id is not lowered, so a removed id is not handed out again by the counter. An id
// that exists only through the block is not stored, and gives false.
bool FileIDRemapper::Remove(int32_t instanceID)
{
    NamedRun* run = nullptr;
    size_t position = 0;
    if (FindInRuns(instanceID, run, position))
    {
        RemoveFromRun(run, position);
        return true;
    }
    auto* found = m_ByID.Find(instanceID);
    if (found == nullptr)
        return false;
    // The pair is read out of the id's entry to erase the other side, so this has to come before
    // that entry goes.
    m_ByFile.Erase(found->value);
    m_ByID.Erase(found);
    return true;
}

void FileIDRemapper::Reserve(int count)
{
    if (count <= 0)
        return;
    m_ByFile.Reserve(int64_t(m_ByFile.size()) + count);
    m_ByID.Reserve(int64_t(m_ByID.size()) + count);
}

bool FileIDRemapper::ReserveBlock(int64_t highestLocalID, int32_t fileIndex, int32_t& first, int32_t& last)
{
    if (highestLocalID < 0)
        highestLocalID = 0;
    // Worked out in 64 bits so that the range can be checked before narrowing. With a highest id
    // of 10 and a highest local id of 3, the block runs from 12 to 18, and local id 0 has a place
    // too.
    const int64_t firstID = int64_t(m_HighestID) + 2;
    const int64_t lastID = firstID + 2 * highestLocalID;
    if (m_BlockFile != -1 || fileIndex < 0 || highestLocalID > INT_MAX || lastID > INT_MAX)
        return false;
    // Must be asked before m_HighestID is raised to the block's end, since the answer compares
    // that mark with the one it was lowered from.
    m_BlockFresh = IsNextBlockFresh();
    m_BlockLastLocalID = highestLocalID;
    m_BlockFirstID = static_cast<int32_t>(firstID);
    m_BlockLastID = static_cast<int32_t>(lastID);
    m_HighestID = m_BlockLastID;
    m_BlockFile = fileIndex;
    first = m_BlockFirstID;
    last = m_BlockLastID;
    return true;
}

// The highest id stays at the block's end, so its ids are not given to later pairs. They were
// computed and not stored: after this, only those that SetupRemapping has bound can still be
// looked up.
void FileIDRemapper::DropBlock()
{
    m_BlockFile = -1;
    m_BlockFirstID = 0;
    m_BlockLastID = 0;
    m_BlockLastLocalID = 0;
    m_BlockFresh = false;
}

void FileIDRemapper::CollectLoadedIDsOfFile(int32_t fileIndex, dynamic_array<int32_t>& out) const
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    // Held over the whole walk, so that the map does not change between finding a slot and reading
    // its value.
    LockObjectMutex();
    for (const NamedRun* run : m_Runs)
    {
        if (run->fileIndex != fileIndex)
            continue;
        for (size_t i = 0, n = run->localIDs.size(); i < n; ++i)
        {
            if (!run->IsLive(i))
                continue;
            InstanceIDMap::Slot* slot = map->Find(run->IDAt(i));
            if (slot != nullptr && slot->value != nullptr)
                out.push_back(run->IDAt(i));
        }
    }
    for (auto it = m_ByFile.begin(); it != m_ByFile.end(); ++it)
    {
        if (it->key.fileIndex != fileIndex)
            continue;
        InstanceIDMap::Slot* slot = map->Find(it->value);
        if (slot != nullptr && slot->value != nullptr)
            out.push_back(it->value);
    }
    UnlockObjectMutex();
}

void FileIDRemapper::CollectIDsOfFile(int32_t fileIndex, dynamic_array<int32_t>& out) const
{
    // Ids come out run by run and then in table order, not sorted by local id as RemoveFileIndex
    // gives them.
    for (const NamedRun* run : m_Runs)
    {
        if (run->fileIndex != fileIndex)
            continue;
        for (size_t i = 0, n = run->localIDs.size(); i < n; ++i)
        {
            if (run->IsLive(i))
                out.push_back(run->IDAt(i));
        }
    }
    for (auto it = m_ByFile.begin(); it != m_ByFile.end(); ++it)
    {
        if (it->key.fileIndex == fileIndex)
            out.push_back(it->value);
    }
}

void FileIDRemapper::RemoveFileIndex(int32_t fileIndex, dynamic_array<int32_t>& removedIDs)
{
    struct Mapping
    {
        int64_t localID;
        int32_t instanceID;
        // Tells the pairs that still have to be erased from the tables from those that went with
        // their run.
        bool inTables;
    };
    dynamic_array<Mapping> mappings(kMemTempAlloc);
    for (NamedRun** it = m_Runs.begin(); it != m_Runs.end();)
    {
        NamedRun* run = *it;
        if (run->fileIndex != fileIndex)
        {
            ++it;
            continue;
        }
        for (size_t i = 0, n = run->localIDs.size(); i < n; ++i)
        {
            if (run->IsLive(i))
                mappings.push_back(Mapping{run->localIDs[i], run->IDAt(i), false});
        }
        // The erased place now holds the next run, so the iterator is not advanced.
        it = m_Runs.erase(it);
        KAVRI_DELETE(run, kMemSerialization);
    }
    // Only collects here; erasing waits for the loop below, so the table is not changed while it
    // is being walked.
    for (auto it = m_ByFile.begin(); it != m_ByFile.end(); ++it)
    {
        if (it->key.fileIndex == fileIndex)
            mappings.push_back(Mapping{it->key.localID, it->value, true});
    }
    // Merges pairs from several runs and from the tables into one order. A local id has one live
    // mapping per file, so there are no ties to settle.
    std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.localID < b.localID; });
    removedIDs.reserve(removedIDs.size() + mappings.size());
    for (const Mapping& mapping : mappings)
    {
        if (!mapping.inTables)
        {
            removedIDs.push_back(mapping.instanceID);
            continue;
        }
        auto* byID = m_ByID.Find(mapping.instanceID);
        // Only the entry that points back at this file goes: another pair may own the id now.
        if (byID != nullptr && byID->value == LocalSerializedObjectIdentifier{fileIndex, mapping.localID})
            m_ByID.Erase(byID);
        m_ByFile.Erase(LocalSerializedObjectIdentifier{fileIndex, mapping.localID});
        removedIDs.push_back(mapping.instanceID);
    }
}

void FileIDRemapper::RemoveFileIndex(int32_t fileIndex)
{
    dynamic_array<int32_t> removed(kMemTempAlloc);
    RemoveFileIndex(fileIndex, removed);
}

// Both sides are released before the new binding is made. With 12 bound to A and 20 to B, binding
// 12 to B drops A's mapping and id 20's, leaving only 12 with B.
int32_t FileIDRemapper::SetupRemapping(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier)
{
    NamedRun* run = nullptr;
    size_t position = 0;
    if (FindInRuns(instanceID, run, position))
        RemoveFromRun(run, position);
    // Searched afresh, because removing the first pair may have deleted the run that the pointer
    // named.
    if (FindInRuns(identifier, run, position))
        RemoveFromRun(run, position);
    auto* previousIdentifier = m_ByID.Find(instanceID);
    if (previousIdentifier != nullptr)
    {
        m_ByFile.Erase(previousIdentifier->value);
        m_ByID.Erase(previousIdentifier);
    }
    // Looked up only after the erasures above: if the id and the pair were already bound to each
    // other, both entries are gone by now and nothing is found.
    auto* previousID = m_ByFile.Find(identifier);
    if (previousID != nullptr)
    {
        m_ByID.Erase(previousID->value);
        m_ByFile.Erase(previousID);
    }
    auto* byID = m_ByID.Insert(instanceID);
    if (byID == nullptr)
        return instanceID;
    auto* byFile = m_ByFile.Insert(identifier);
    if (byFile == nullptr)
    {
        // Removes the half already made, so that the id does not lead to a pair that does not lead
        // back.
        m_ByID.Erase(byID);
        return instanceID;
    }
    byID->value = identifier;
    byFile->value = instanceID;
    // An odd id raises the mark to the next even number, so that ids handed out later stay even:
    // 15 gives 16, and the next new id is 18. INT_MAX is taken as it is, since adding 1 would
    // overflow.
    if (instanceID > m_HighestID)
        m_HighestID = (instanceID & 1) != 0 && instanceID < INT_MAX ? instanceID + 1 : instanceID;
    return instanceID;
}

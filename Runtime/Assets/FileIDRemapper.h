// FileIDRemapper: the two-way table between instance ids and the {file index, local id} of objects
// stored in serialized files, with the reserved id block of whole-file loads and the runs of ids
// a whole file's objects were named with at once.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <cstdint>

// An object named by the store's index of its file and its local id inside that file.
struct LocalSerializedObjectIdentifier
{
    int32_t fileIndex;
    int64_t localID;

    bool operator==(const LocalSerializedObjectIdentifier& other) const
    {
        return fileIndex == other.fileIndex && localID == other.localID;
    }
};

// A file's local ids mostly come in runs: 64 local ids in a row share one stretch of slots (as
// instance ids do in their map) and the stretches are scattered by the file and the higher bits,
// so naming a whole file's objects fills the table nearly in order rather than at random.
struct LocalSerializedObjectIdentifierHash
{
    uint32_t operator()(const LocalSerializedObjectIdentifier& key) const
    {
        const uint64_t localID = static_cast<uint64_t>(key.localID);
        uint32_t hash = JenkinsIntegerHash(static_cast<uint32_t>(key.fileIndex));
        hash = JenkinsIntegerHash(hash ^ static_cast<uint32_t>(localID >> 6));
        hash = JenkinsIntegerHash(hash ^ static_cast<uint32_t>(localID >> 38));
        return ((hash << 6) | static_cast<uint32_t>(localID & 63u)) << 2;
    }
};

// No locks of its own: the persistent store's mutex covers every call.
class FileIDRemapper
{
public:
    FileIDRemapper();
    ~FileIDRemapper();
    FileIDRemapper(const FileIDRemapper&) = delete;
    FileIDRemapper& operator=(const FileIDRemapper&) = delete;

    // 0 for file index -1 (and when the ids are used up); a block id for a local id inside the
    // reserved block; else the mapped id, handed out (even, increasing) on first request.
    // The block's ids are answered inline: a whole-file load names and looks up every object of
    // its file through them.
    int32_t GetOrCreateInstanceID(const LocalSerializedObjectIdentifier& identifier)
    {
        if (identifier.fileIndex == -1)
            return 0;
        if (IsInBlock(identifier))
            return static_cast<int32_t>(m_BlockFirstID + 2 * identifier.localID);
        return GetOrCreateInstanceIDOutsideBlock(identifier);
    }
    // The mapped id of the pair, without handing one out (block ids are not mapped).
    bool FindMappedInstanceID(const LocalSerializedObjectIdentifier& identifier, int32_t& instanceID) const;
    // On failure the output is {-1, 0}.
    bool Lookup(int32_t instanceID, LocalSerializedObjectIdentifier& out) const
    {
        if (m_BlockFile != -1 && LookupInBlockRange(instanceID, out))
            return true;
        return LookupOutsideBlock(instanceID, out);
    }
    bool Remove(int32_t instanceID);
    // GetOrCreateInstanceID for each local id of one file in list order, with the same results.
    // When the local ids ascend, the pairs handed out here are kept as one run (their ids follow
    // each other) instead of an entry in each table.
    void GetOrCreateInstanceIDs(int32_t fileIndex, const int64_t* localIDs, int count, int32_t* ids);
    // Room for count more mappings in both tables, so that naming a whole file's objects rehashes
    // each table at most once instead of doubling it step by step. Best effort: when the room
    // cannot be had, the tables grow as they fill.
    void Reserve(int count);

    // Reserves ids for local ids 0..highestLocalID of one file. Refused (false, nothing changed)
    // while another block exists or when the block would run past the largest instance id.
    bool ReserveBlock(int64_t highestLocalID, int32_t fileIndex, int32_t& first, int32_t& last);
    void DropBlock();
    bool HasBlock() const { return m_BlockFile != -1; }
    // A block reserved now would start above every id handed out so far: false once the highest
    // id was moved down below one that was handed out, until ids pass it again.
    bool IsNextBlockFresh() const { return m_HighestID >= m_HighestIDBeforeLowering; }
    // GetOrCreateInstanceID for a stored reference's pair when the block holds it: false for local
    // id 0 (which names nothing) and every pair outside the block.
    bool FindBlockIDOfReference(int32_t fileIndex, int64_t localID, int32_t& instanceID) const
    {
        if (fileIndex != m_BlockFile || fileIndex < 0 || uint64_t(localID) - 1 >= uint64_t(m_BlockLastLocalID))
            return false;
        instanceID = static_cast<int32_t>(m_BlockFirstID + 2 * localID);
        return true;
    }
    // Lookup for an id of a block that was fresh when reserved; false for any other id (which may
    // still be mapped).
    bool LookupInFreshBlock(int32_t instanceID, LocalSerializedObjectIdentifier& out) const
    {
        return m_BlockFresh && LookupInBlockRange(instanceID, out);
    }

    // Every mapped id of the file whose object is live in the instance-id map (appended).
    void CollectLoadedIDsOfFile(int32_t fileIndex, dynamic_array<int32_t>& out) const;
    // Every mapped id of the file (appended).
    void CollectIDsOfFile(int32_t fileIndex, dynamic_array<int32_t>& out) const;
    // Drops every mapping of the file and appends the ids that were mapped, in local id order.
    void RemoveFileIndex(int32_t fileIndex, dynamic_array<int32_t>& removedIDs);
    void RemoveFileIndex(int32_t fileIndex);
    // Binds the id and the pair to each other, dropping whatever either was bound to before;
    // returns the id. A positive id above the highest one handed out raises it, so that no later
    // pair is given the same id.
    int32_t SetupRemapping(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier);

    int32_t GetHighestID() const { return m_HighestID; }
    void SetHighestID(int32_t highestID);
    int GetMappingCount() const;

private:
    // Pairs of one file named together: local id i of the run has id firstID + 2 i. Local ids
    // ascend strictly; a removed pair keeps its place, flagged.
    struct NamedRun
    {
        explicit NamedRun(int32_t file, int32_t first);
        int32_t fileIndex;
        int32_t firstID;
        int liveCount;
        dynamic_array<int64_t> localIDs;
        // One flag per local id, set when its pair was removed.
        dynamic_array<uint8_t> removed;

        int32_t LastID() const { return firstID + 2 * int32_t(localIDs.size() - 1); }
        bool IsLive(size_t position) const { return removed[position] == 0; }
        int32_t IDAt(size_t position) const { return firstID + 2 * int32_t(position); }
    };

    // The pair of a block id, for a block that exists.
    bool LookupInBlockRange(int32_t instanceID, LocalSerializedObjectIdentifier& out) const
    {
        if (instanceID < m_BlockFirstID || instanceID > m_BlockLastID || ((instanceID - m_BlockFirstID) & 1) != 0)
            return false;
        out.fileIndex = m_BlockFile;
        out.localID = (int64_t(instanceID) - m_BlockFirstID) / 2;
        return true;
    }
    bool IsInBlock(const LocalSerializedObjectIdentifier& identifier) const
    {
        // Only local ids that the block covers may take a block id: any other one would land on
        // an id outside the block, which may belong to another object.
        return m_BlockFile != -1 && identifier.fileIndex == m_BlockFile && identifier.localID >= 0 && identifier.localID <= m_BlockLastLocalID;
    }
    // The two above for a pair or an id that the block does not hold.
    int32_t GetOrCreateInstanceIDOutsideBlock(const LocalSerializedObjectIdentifier& identifier);
    bool LookupOutsideBlock(int32_t instanceID, LocalSerializedObjectIdentifier& out) const;
    // The run and place of a live pair, by either side; false when no run holds it.
    bool FindInRuns(const LocalSerializedObjectIdentifier& identifier, NamedRun*& run, size_t& position) const;
    bool FindInRuns(int32_t instanceID, NamedRun*& run, size_t& position) const;
    // Deletes the run when it was its last live pair.
    void RemoveFromRun(NamedRun* run, size_t position);
    void DeleteRun(NamedRun* run);
    void SpillRunsIntoTables();

    HashMap<LocalSerializedObjectIdentifier, int32_t, LocalSerializedObjectIdentifierHash> m_ByFile;
    HashMap<int32_t, LocalSerializedObjectIdentifier, InstanceIDHash> m_ByID;
    int32_t m_HighestID;
    int32_t m_BlockFirstID;
    int32_t m_BlockLastID;
    int32_t m_BlockFile;
    // The block's highest local id: it covers local ids 0 to this one.
    int64_t m_BlockLastLocalID;
    // Ordered by first id; their ids do not overlap one another, the block or the tables' ids.
    dynamic_array<NamedRun*> m_Runs;
    // The largest highest id ever moved down from: ids up to it may be in use.
    int32_t m_HighestIDBeforeLowering;
    // Set once the highest id was moved down: ids above it may be taken, so no run is made.
    bool m_HighestIDLowered;
    // The block exists and was fresh when reserved (no id of it was handed out before).
    bool m_BlockFresh;
};

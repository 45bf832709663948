// FileIDRemapper: instance ids <-> {file index, local id}, and the id block of whole-file loads.
#include "Runtime/Assets/FileIDRemapper.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <algorithm>
#include <climits>

static const char* const kInstanceIDsExhausted = "No instance id is left for objects loaded from files.";

FileIDRemapper::FileIDRemapper()
    : m_ByFile(kMemSerialization)
    , m_ByID(kMemSerialization)
    , m_HighestID(0)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_BlockFile(-1)
{
}

bool FileIDRemapper::IsInBlock(const LocalSerializedObjectIdentifier& identifier) const
{
    // Only local ids that the block covers may take a block id: any other one would land on an id
    // outside the block, which may belong to another object.
    return m_BlockFile != -1 && identifier.fileIndex == m_BlockFile && identifier.localID >= 0
        && identifier.localID <= (int64_t(m_BlockLastID) - m_BlockFirstID) / 2;
}

int32_t FileIDRemapper::GetOrCreateInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    if (identifier.fileIndex == -1)
        return 0;
    if (IsInBlock(identifier))
        return static_cast<int32_t>(m_BlockFirstID + 2 * identifier.localID);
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
    auto* byID = m_ByID.Insert(m_HighestID + 2);
    if (byID == nullptr)
    {
        m_ByFile.Erase(byFile);
        return 0;
    }
    m_HighestID += 2;
    byFile->value = m_HighestID;
    byID->value = identifier;
    return m_HighestID;
}

bool FileIDRemapper::FindMappedInstanceID(const LocalSerializedObjectIdentifier& identifier, int32_t& instanceID) const
{
    auto* found = m_ByFile.Find(identifier);
    if (found == nullptr)
        return false;
    instanceID = found->value;
    return true;
}

bool FileIDRemapper::Lookup(int32_t instanceID, LocalSerializedObjectIdentifier& out) const
{
    if (m_BlockFile != -1 && instanceID >= m_BlockFirstID && instanceID <= m_BlockLastID
        && ((instanceID - m_BlockFirstID) & 1) == 0)
    {
        out.fileIndex = m_BlockFile;
        out.localID = (int64_t(instanceID) - m_BlockFirstID) / 2;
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

bool FileIDRemapper::Remove(int32_t instanceID)
{
    auto* found = m_ByID.Find(instanceID);
    if (found == nullptr)
        return false;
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
    const int64_t firstID = int64_t(m_HighestID) + 2;
    const int64_t lastID = firstID + 2 * highestLocalID;
    if (m_BlockFile != -1 || fileIndex < 0 || highestLocalID > INT_MAX || lastID > INT_MAX)
        return false;
    m_BlockFirstID = static_cast<int32_t>(firstID);
    m_BlockLastID = static_cast<int32_t>(lastID);
    m_HighestID = m_BlockLastID;
    m_BlockFile = fileIndex;
    first = m_BlockFirstID;
    last = m_BlockLastID;
    return true;
}

void FileIDRemapper::DropBlock()
{
    m_BlockFile = -1;
    m_BlockFirstID = 0;
    m_BlockLastID = 0;
}

void FileIDRemapper::CollectLoadedIDsOfFile(int32_t fileIndex, dynamic_array<int32_t>& out) const
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return;
    LockObjectMutex();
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
    };
    dynamic_array<Mapping> mappings(kMemTempAlloc);
    for (auto it = m_ByFile.begin(); it != m_ByFile.end(); ++it)
    {
        if (it->key.fileIndex == fileIndex)
            mappings.push_back(Mapping{it->key.localID, it->value});
    }
    std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.localID < b.localID; });
    removedIDs.reserve(removedIDs.size() + mappings.size());
    for (const Mapping& mapping : mappings)
    {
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

int32_t FileIDRemapper::SetupRemapping(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier)
{
    auto* previousIdentifier = m_ByID.Find(instanceID);
    if (previousIdentifier != nullptr)
    {
        m_ByFile.Erase(previousIdentifier->value);
        m_ByID.Erase(previousIdentifier);
    }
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
        m_ByID.Erase(byID);
        return instanceID;
    }
    byID->value = identifier;
    byFile->value = instanceID;
    if (instanceID > m_HighestID)
        m_HighestID = (instanceID & 1) != 0 && instanceID < INT_MAX ? instanceID + 1 : instanceID;
    return instanceID;
}

// The chain back end: each operation offered to the members, last added first.
#include "Runtime/Files/ChainFileSystem.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Members are asked from the last added to the first; the first true answer decides.
#define KAVRI_CHAIN_FIRST_TRUE(call) \
    for (size_t i = m_Members.size(); i > 0; --i) \
    { \
        if (m_Members[i - 1]->call) \
            return true; \
    } \
    return false

void ChainFileSystem::AddMember(FileSystemBackend* backend)
{
    m_Members.push_back(backend);
}

void ChainFileSystem::SetOnlyMember(FileSystemBackend* backend)
{
    m_Members.clear();
    m_Members.push_back(backend);
}

void ChainFileSystem::RemoveMember(FileSystemBackend* backend)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Members.size(); ++i)
    {
        if (m_Members[i] != backend)
            m_Members[kept++] = m_Members[i];
    }
    m_Members.resize_uninitialized(kept);
}

void ChainFileSystem::ClearMembers()
{
    m_Members.clear();
}

FileSystemBackend* ChainFileSystem::FindMemberWith(FileEntry& entry)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        if (m_Members[i - 1]->Exists(entry))
            return m_Members[i - 1];
    }
    return nullptr;
}

bool ChainFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        FileSystemBackend* member = m_Members[i - 1];
        if (!member->Open(entry, mode, flags))
            continue;
        // Later I/O of this entry must reach the member that holds the open file, also when
        // the member left the pointers of the chain in place.
        if (entry.resolvingBackend == this)
            entry.resolvingBackend = member;
        if (entry.ioBackend == this)
            entry.ioBackend = member;
        return true;
    }
    return false;
}
bool ChainFileSystem::HandlesPath(const char* path) { KAVRI_CHAIN_FIRST_TRUE(HandlesPath(path)); }
bool ChainFileSystem::IsAbsolutePath(const char* path) { KAVRI_CHAIN_FIRST_TRUE(IsAbsolutePath(path)); }
bool ChainFileSystem::GetParentPath(const char* path, EngineString& out) { KAVRI_CHAIN_FIRST_TRUE(GetParentPath(path, out)); }
bool ChainFileSystem::IsLocked(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE(IsLocked(entry)); }
bool ChainFileSystem::QueryStorageInfo(FileEntry& entry, FileInfoRecord& out) { KAVRI_CHAIN_FIRST_TRUE(QueryStorageInfo(entry, out)); }
bool ChainFileSystem::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) { KAVRI_CHAIN_FIRST_TRUE(SetFileFlags(entry, mask, value)); }
bool ChainFileSystem::CreateEmptyFile(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE(CreateEmptyFile(entry)); }
bool ChainFileSystem::CreateDirectory(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE(CreateDirectory(entry)); }
bool ChainFileSystem::Delete(FileEntry& entry, bool recursive) { KAVRI_CHAIN_FIRST_TRUE(Delete(entry, recursive)); }
bool ChainFileSystem::ResolveRealPath(FileEntry& entry, FileEntry& out) { KAVRI_CHAIN_FIRST_TRUE(ResolveRealPath(entry, out)); }
bool ChainFileSystem::Lock(FileEntry& entry, FileLockMode mode) { KAVRI_CHAIN_FIRST_TRUE(Lock(entry, mode)); }
bool ChainFileSystem::Copy(FileEntry& source, FileEntry& destination) { KAVRI_CHAIN_FIRST_TRUE(Copy(source, destination)); }
bool ChainFileSystem::Move(FileEntry& source, FileEntry& destination) { KAVRI_CHAIN_FIRST_TRUE(Move(source, destination)); }
bool ChainFileSystem::ExistsUnlessSkipped(FileEntry& entry, bool skip) { KAVRI_CHAIN_FIRST_TRUE(ExistsUnlessSkipped(entry, skip)); }
bool ChainFileSystem::Exists(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE(Exists(entry)); }

bool ChainFileSystem::IsDirectory(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    return member != nullptr && member->IsDirectory(entry);
}

bool ChainFileSystem::IsFlagSet(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    return member != nullptr && member->IsFlagSet(entry);
}

bool ChainFileSystem::IsSymbolicLink(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    return member != nullptr && member->IsSymbolicLink(entry);
}

DateTime ChainFileSystem::GetModificationTime(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    return member != nullptr ? member->GetModificationTime(entry) : DateTime();
}

uint64_t ChainFileSystem::GetSize(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    return member != nullptr ? member->GetSize(entry) : 0;
}

bool ChainFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags)
{
    // A directory present in several members is listed from each of them.
    bool any = false;
    for (size_t i = m_Members.size(); i > 0; --i)
        any = m_Members[i - 1]->Enumerate(entry, out, recursive, context, flags) || any;
    return any;
}

EngineString ChainFileSystem::ToAbsolutePath(const char* path)
{
    size_t length = strlen(path);
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        EngineString answer = m_Members[i - 1]->ToAbsolutePath(path);
        if (answer.CompareBytes(path, length) != 0)
            return answer;
    }
    return EngineString(path);
}

const char* ChainFileSystem::GetFileName(const char* path)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        const char* name = m_Members[i - 1]->GetFileName(path);
        if (name != nullptr)
            return name;
    }
    return nullptr;
}

FileInfoRecord ChainFileSystem::GetInfoRecord(FileEntry& entry)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        FileInfoRecord record = m_Members[i - 1]->GetInfoRecord(entry);
        if (!record.IsEmpty())
            return record;
    }
    FileInfoRecord empty = {};
    return empty;
}

void ChainFileSystem::AttachEntry(FileEntry& entry)
{
    entry.resolvingBackend = this;
    entry.ioBackend = this;
}

#undef KAVRI_CHAIN_FIRST_TRUE

// The file system makes its default chain (local disk, then the player data archive) through this hook.
namespace
{
FileSystemBackend* CreateChainBackend(MemLabel label, FileSystemBackend* first, FileSystemBackend* second)
{
    ChainFileSystem* chain = KAVRI_NEW(ChainFileSystem, label)();
    if (chain == nullptr)
        return nullptr;
    if (first != nullptr)
        chain->AddMember(first);
    if (second != nullptr)
        chain->AddMember(second);
    return chain;
}

struct ChainBackendFactoryInstaller
{
    ChainBackendFactoryInstaller()
    {
        FileSystemBackendFactories factories = {};
        factories.createChainBackend = &CreateChainBackend;
        RegisterFileSystemBackendFactories(factories);
    }
} s_ChainBackendFactoryInstaller;
}

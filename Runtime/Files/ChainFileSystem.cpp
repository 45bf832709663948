// The chain back end: each operation offered to the members, last added first.
#include "Runtime/Files/ChainFileSystem.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
// A member is asked about the entry as its own resolution would have left it: the local disk
// corrects the case of a path that does not exist as written, and a path that falls through the
// archive to the disk must find what the disk alone finds.
class MemberEntry
{
public:
    // Works on a private copy of the caller's entry, so whatever one member does to the path while
    // resolving it is gone before the next member is asked.
    MemberEntry(FileSystemBackend* member, FileEntry& chained) : m_Member(member), m_Chained(chained)
    {
        std::memcpy(m_Entry.path, chained.path, sizeof(m_Entry.path));
        m_Entry.pathWasCut = chained.pathWasCut;
        // The copy starts with the error the caller's entry holds. Since the destructor writes the
        // member's error back, a failed trial of every member leaves the error of the one asked
        // last, which is the first one added.
        m_Entry.lastError = chained.lastError;
        // Must follow the copying above: attaching may rewrite the path, and it needs the path in
        // place to do so.
        member->AttachEntry(m_Entry);
    }
    // The member's error is the chain's.
    ~MemberEntry() { m_Chained.lastError = m_Entry.lastError; }
    // A copy would write the error back a second time and could leave two entries holding one open
    // handle.
    MemberEntry(const MemberEntry&) = delete;
    MemberEntry& operator=(const MemberEntry&) = delete;

    FileEntry& Get() { return m_Entry; }

    // The caller's entry takes over what the member opened: later I/O goes straight to the member.
    void HandOver(FileSystemBackend* chain)
    {
        // The path goes back too, because the member may have opened the file under a corrected
        // spelling. The error is not copied here: the destructor does that whether or not the open
        // succeeded.
        std::memcpy(m_Chained.path, m_Entry.path, sizeof(m_Chained.path));
        m_Chained.pathWasCut = m_Entry.pathWasCut;
        // A back end that the member itself put in the entry is kept, so a member that delegates
        // further is not forced back in between. A null pointer or the chain itself is replaced by
        // the member; with the chain left there, later reads would reach its stubs and fail.
        m_Chained.resolvingBackend = m_Entry.resolvingBackend != nullptr && m_Entry.resolvingBackend != chain ? m_Entry.resolvingBackend : m_Member;
        m_Chained.ioBackend = m_Entry.ioBackend != nullptr && m_Entry.ioBackend != chain ? m_Entry.ioBackend : m_Member;
        m_Chained.backendData = m_Entry.backendData;
        m_Chained.handle = m_Entry.handle;
        // Released with the caller's entry now, not with this one.
        m_Entry.resolvingBackend = nullptr;
        m_Entry.ioBackend = nullptr;
        m_Entry.handle = 0;
    }

private:
    FileSystemBackend* m_Member;
    FileEntry& m_Chained;
    FileEntry m_Entry;
};
}

// Members are asked from the last added to the first; the first true answer decides.
#define KAVRI_CHAIN_FIRST_TRUE(call) \
    for (size_t i = m_Members.size(); i > 0; --i) \
    { \
        if (m_Members[i - 1]->call) \
            return true; \
    } \
    return false

// The same for an operation on an entry, which each member is given as memberEntry.
#define KAVRI_CHAIN_FIRST_TRUE_ON(entry, call) \
    for (size_t i = m_Members.size(); i > 0; --i) \
    { \
        MemberEntry memberEntry(m_Members[i - 1], entry); \
        if (m_Members[i - 1]->call) \
            return true; \
    } \
    return false

void ChainFileSystem::AddMember(FileSystemBackend* backend)
{
    // Adding at the end makes this the first member asked. The pointer is stored unchecked and a
    // back end may be added twice, so it must not be null and has to outlive its membership.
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
        // Compacts in place: kept never passes i, so no unread slot is overwritten. Removing A
        // from [A, B, A] moves B to slot 0 and leaves kept at 1.
        if (m_Members[i] != backend)
            m_Members[kept++] = m_Members[i];
    }
    // Only ever shrinks the array, so no uninitialized slot becomes visible.
    m_Members.resize_uninitialized(kept);
}

void ChainFileSystem::ClearMembers()
{
    m_Members.clear();
}

FileSystemBackend* ChainFileSystem::FindMemberWith(FileEntry& entry)
{
    // Counts from size down to 1 and indexes with i - 1, because an unsigned counter cannot go
    // below zero. An empty chain skips the loop.
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        MemberEntry memberEntry(m_Members[i - 1], entry);
        // Exists is asked on the member's own version of the entry, which is destroyed on return.
        // Callers therefore build a new MemberEntry before they question the member that was
        // found.
        if (m_Members[i - 1]->Exists(memberEntry.Get()))
            return m_Members[i - 1];
    }
    return nullptr;
}

bool ChainFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        FileSystemBackend* member = m_Members[i - 1];
        MemberEntry memberEntry(member, entry);
        // A refusal leaves the caller's entry attached as it was, apart from the error, and the
        // next member starts from the original path.
        if (!member->Open(memberEntry.Get(), mode, flags))
            continue;
        // Has to happen before memberEntry goes out of scope, since the opened handle lives in it
        // until then.
        memberEntry.HandOver(this);
        return true;
    }
    return false;
}
// The macro supplies the whole body, including the closing return false, so an empty chain handles
// no path.
bool ChainFileSystem::HandlesPath(const char* path) { KAVRI_CHAIN_FIRST_TRUE(HandlesPath(path)); }
bool ChainFileSystem::IsAbsolutePath(const char* path) { KAVRI_CHAIN_FIRST_TRUE(IsAbsolutePath(path)); }
// The same out string is passed to each member in turn; it holds an answer only when the result is
// true.
bool ChainFileSystem::GetParentPath(const char* path, EngineString& out) { KAVRI_CHAIN_FIRST_TRUE(GetParentPath(path, out)); }
bool ChainFileSystem::IsLocked(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, IsLocked(memberEntry.Get())); }
// False means that no member answered, so out is meaningful only after true.
bool ChainFileSystem::QueryStorageInfo(FileEntry& entry, FileInfoRecord& out) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, QueryStorageInfo(memberEntry.Get(), out)); }
bool ChainFileSystem::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, SetFileFlags(memberEntry.Get(), mask, value)); }
// A member that cannot create files has to answer false for the request to reach the next one. A
// true answer ends the search, so the file is created in one member only.
bool ChainFileSystem::CreateEmptyFile(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, CreateEmptyFile(memberEntry.Get())); }
bool ChainFileSystem::CreateDirectory(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, CreateDirectory(memberEntry.Get())); }
// Stops at the first member that deletes. An entry of the same name in a member asked later stays,
// and is found from then on.
bool ChainFileSystem::Delete(FileEntry& entry, bool recursive) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, Delete(memberEntry.Get(), recursive)); }
// Only the questioned entry is given in a member's version; out is the caller's own entry, filled
// directly by the member.
bool ChainFileSystem::ResolveRealPath(FileEntry& entry, FileEntry& out) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, ResolveRealPath(memberEntry.Get(), out)); }
bool ChainFileSystem::ExistsUnlessSkipped(FileEntry& entry, bool skip) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, ExistsUnlessSkipped(memberEntry.Get(), skip)); }
bool ChainFileSystem::Exists(FileEntry& entry) { KAVRI_CHAIN_FIRST_TRUE_ON(entry, Exists(memberEntry.Get())); }

bool ChainFileSystem::Lock(FileEntry& entry, FileLockMode mode)
{
    // A lock keeps the lock file open in the entry, as an open does.
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        // Built anew for each member, so a failed attempt to lock leaves nothing in the caller's
        // entry but its error.
        MemberEntry memberEntry(m_Members[i - 1], entry);
        if (!m_Members[i - 1]->Lock(memberEntry.Get(), mode))
            continue;
        memberEntry.HandOver(this);
        return true;
    }
    return false;
}

bool ChainFileSystem::Copy(FileEntry& source, FileEntry& destination)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        MemberEntry memberSource(m_Members[i - 1], source);
        // Both names are resolved by the same member, so a copy succeeds only if one member can
        // serve source and destination alike. The chain does not read from one member and write to
        // another.
        MemberEntry memberDestination(m_Members[i - 1], destination);
        if (m_Members[i - 1]->Copy(memberSource.Get(), memberDestination.Get()))
            return true;
    }
    return false;
}

bool ChainFileSystem::Move(FileEntry& source, FileEntry& destination)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        MemberEntry memberSource(m_Members[i - 1], source);
        MemberEntry memberDestination(m_Members[i - 1], destination);
        // As with Copy, one member has to carry out the whole move.
        if (m_Members[i - 1]->Move(memberSource.Get(), memberDestination.Get()))
            return true;
    }
    return false;
}

bool ChainFileSystem::IsDirectory(FileEntry& entry)
{
    // The owner is looked up first because a plain false could mean either "not a directory" or
    // "no such entry". Once a member has the entry, its false is final, even if a later member has
    // a directory of that name.
    FileSystemBackend* member = FindMemberWith(entry);
    if (member == nullptr)
        return false;
    MemberEntry memberEntry(member, entry);
    return member->IsDirectory(memberEntry.Get());
}

bool ChainFileSystem::IsFlagSet(FileEntry& entry)
{
    // The first member that has the entry decides; a flag set on a hidden entry of the same name
    // in a later member does not count.
    FileSystemBackend* member = FindMemberWith(entry);
    if (member == nullptr)
        return false;
    MemberEntry memberEntry(member, entry);
    return member->IsFlagSet(memberEntry.Get());
}

bool ChainFileSystem::IsSymbolicLink(FileEntry& entry)
{
    FileSystemBackend* member = FindMemberWith(entry);
    if (member == nullptr)
        return false;
    MemberEntry memberEntry(member, entry);
    return member->IsSymbolicLink(memberEntry.Get());
}

DateTime ChainFileSystem::GetModificationTime(FileEntry& entry)
{
    // Absence gives a default DateTime, whose ticks are 0.
    FileSystemBackend* member = FindMemberWith(entry);
    if (member == nullptr)
        return DateTime();
    MemberEntry memberEntry(member, entry);
    return member->GetModificationTime(memberEntry.Get());
}

uint64_t ChainFileSystem::GetSize(FileEntry& entry)
{
    // A result of 0 stands for an empty file as well as for an entry no member has; callers that
    // need to tell them apart must ask Exists.
    FileSystemBackend* member = FindMemberWith(entry);
    if (member == nullptr)
        return 0;
    MemberEntry memberEntry(member, entry);
    return member->GetSize(memberEntry.Get());
}

bool ChainFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags)
{
    // A directory present in several members is listed from each of them.
    bool any = false;
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        MemberEntry memberEntry(m_Members[i - 1], entry);
        // The call stands left of the || on purpose. With any first, a true from one member would
        // short-circuit and the remaining ones would never be listed. All append to the same list,
        // and the chain removes no duplicates.
        any = m_Members[i - 1]->Enumerate(memberEntry.Get(), out, recursive, context, flags) || any;
    }
    return any;
}

EngineString ChainFileSystem::ToAbsolutePath(const char* path)
{
    size_t length = strlen(path);
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        EngineString answer = m_Members[i - 1]->ToAbsolutePath(path);
        // An answer equal to the input counts as no answer, so a member that passes paths through
        // does not block the next. With "rel", a member returning "rel" is passed over and one
        // returning "/base/rel" decides.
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
        // Null is how a member declines; any other pointer, even to an empty name, is returned as
        // it is.
        if (name != nullptr)
            return name;
    }
    return nullptr;
}

FileInfoRecord ChainFileSystem::GetInfoRecord(FileEntry& entry)
{
    for (size_t i = m_Members.size(); i > 0; --i)
    {
        MemberEntry memberEntry(m_Members[i - 1], entry);
        FileInfoRecord record = m_Members[i - 1]->GetInfoRecord(memberEntry.Get());
        // An empty record means the member knows nothing of the entry, so the search goes on.
        if (!record.IsEmpty())
            return record;
    }
    FileInfoRecord empty = {};
    return empty;
}

void ChainFileSystem::AttachEntry(FileEntry& entry)
{
    // Until a member opens or locks the entry, I/O on it arrives at the chain's own stubs.
    // HandOver later replaces both pointers.
    entry.resolvingBackend = this;
    entry.ioBackend = this;
}

#undef KAVRI_CHAIN_FIRST_TRUE
#undef KAVRI_CHAIN_FIRST_TRUE_ON

// The file system makes its default chain (local disk, then the player data archive) through this hook.
namespace
{
// The second back end is added last and so is asked first. Either may be null and is then left
// out; with both null the result is a chain without members.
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
        // Cleared first so that the hooks this file does not supply are null.
        FileSystemBackendFactoryProvider factories = {};
        factories.createChainBackend = &CreateChainBackend;
        // Runs during static initialization, from the constructor of the object below, so the hook
        // is registered without any explicit call.
        RegisterFileSystemBackendFactoryProvider(factories);
    }
} s_ChainBackendFactoryInstaller;
}

// The memory back end: node tree, opening through memory accessors, copy, move, delete and listing.
#include "Runtime/Files/MemoryFileSystem.h"

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
MemoryFileAccessor* AccessorOf(FileEntry& entry)
{
    return reinterpret_cast<MemoryFileAccessor*>(entry.handle);
}

bool KeyIsInside(const EngineString& key, const EngineString& directory)
{
    // Inside: begins with the directory key (case folded) and goes on with '/' or ends there.
    if (directory.empty())
        return true;
    if (key.size() < directory.size() || StrNICmp(key.c_str(), directory.c_str(), directory.size()) != 0)
        return false;
    return key.size() == directory.size() || key[directory.size()] == '/';
}

void CopyCut(char* destination, const char* text, size_t length)
{
    if (length > kFileEntryMaxPathLength)
        length = kFileEntryMaxPathLength;
    memcpy(destination, text, length);
    destination[length] = 0;
}

bool NameIsSkipped(const char* name, bool isDirectory, uint32_t flags)
{
    if ((flags & kEnumerateSkipFiles) && !isDirectory)
        return true;
    if ((flags & kEnumerateSkipDirectories) && isDirectory)
        return true;
    if (flags & kEnumerateSkipHiddenAndBackup)
    {
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || EndsWith(name, "~"))
            return true;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, ".tmp"))
        return true;
    return false;
}
}

MemoryFileSystem::MemoryFileSystem(const char* root)
    : m_Root(kMemString), m_Records(kMemFile), m_EntryCount(0)
{
    m_Root.Assign(root != nullptr ? root : "");
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.resize(m_Root.size() - 1);
    FindOrCreateNode("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (Record& record : m_Records)
        FreeNode(record.node);
    m_Records.clear_dealloc();
}

EngineString MemoryFileSystem::GetKey(const char* path) const
{
    const char* rest = SkipPastPathPrefix(path, m_Root.c_str(), int(m_Root.size()), false);
    size_t length = strlen(rest);
    if (length != 0 && rest[length - 1] == '/')
        --length;
    EngineString key(rest, length, kMemString);
    char* text = key.GetMutableData();
    for (size_t i = 0; i < length; ++i)
        text[i] = ToLowerASCII(text[i]);
    return key;
}

size_t MemoryFileSystem::LowerBound(const EngineString& key) const
{
    size_t low = 0, high = m_Records.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (m_Records[middle].key.CompareBytes(key.c_str(), key.size()) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

MemoryFileNode* MemoryFileSystem::FindNode(const EngineString& key) const
{
    size_t index = LowerBound(key);
    if (index < m_Records.size() && m_Records[index].key == key)
        return m_Records[index].node;
    return nullptr;
}

MemoryFileNode* MemoryFileSystem::FindOrCreateNode(const char* path, bool asDirectory)
{
    EngineString key = GetKey(path);
    size_t index = LowerBound(key);
    if (index < m_Records.size() && m_Records[index].key == key)
        return m_Records[index].node;

    MemoryFileNode* node = KAVRI_NEW(MemoryFileNode, kMemFile)();
    if (node == nullptr)
        return nullptr;
    node->data = nullptr;
    if (!asDirectory)
    {
        node->data = KAVRI_NEW(ChunkedMemoryData, kMemFile)(kMemFile, ChunkedMemoryData::kDefaultChunkSize);
        if (node->data == nullptr)
        {
            KAVRI_DELETE(node, kMemFile);
            return nullptr;
        }
    }
    node->state = MemoryFileNode::kClosed;
    node->flags = 0;
    node->shared = false;
    // The display path is the key before lowering: the same slice of the caller's path.
    const char* rest = SkipPastPathPrefix(path, m_Root.c_str(), int(m_Root.size()), false);
    if (strncmp(rest, key.c_str(), key.size()) != 0)
        node->displayPath.Assign(rest, key.size());

    Record record{key, node};
    m_Records.insert(m_Records.begin() + index, record);
    ++m_EntryCount;
    return node;
}

void MemoryFileSystem::FreeNode(MemoryFileNode* node)
{
    if (node == nullptr)
        return;
    if (node->data != nullptr)
        node->data->Release();
    KAVRI_DELETE(node, kMemFile);
}

void MemoryFileSystem::RemoveAt(size_t index)
{
    FreeNode(m_Records[index].node);
    m_Records.erase(m_Records.begin() + index);
    --m_EntryCount;
}

bool MemoryFileSystem::AddFileFromMemory(const char* path, void* buffer, uint64_t size, bool takeOwnership)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindOrCreateNode(path, true);
    if (node == nullptr)
        return true;
    if (node->data != nullptr)
        node->data->Release();
    node->data = KAVRI_NEW(ContiguousMemoryData, kMemFile)(kMemFile, buffer, size, takeOwnership);
    node->shared = false;
    return true;
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Records.size() == 1 && m_Records[0].key.empty();
}

// A locked view keeps the file system's lock as well as the data's, until UnlockFileData: the
// file system's lock is always taken first (every other call takes it before touching data), so
// the unlock, which must find the data again, never waits for it while holding the data's lock.
bool MemoryFileSystem::LockFileData(const char* path, void** data, uint64_t* size)
{
    m_Mutex.Lock();
    MemoryFileNode* node = FindNodeForPath(path);
    *data = nullptr;
    *size = 0;
    if (node == nullptr || node->data == nullptr)
    {
        m_Mutex.Unlock();
        return false;
    }
    *size = node->data->GetSize();
    if (!node->data->Lock(data))
    {
        m_Mutex.Unlock();
        return false;
    }
    return true;
}

void MemoryFileSystem::UnlockFileData(const char* path, void* data)
{
    // The file system's lock is still held from LockFileData.
    MemoryFileNode* node = FindNodeForPath(path);
    if (node != nullptr && node->data != nullptr)
        node->data->Unlock(data);
    m_Mutex.Unlock();
}

int MemoryFileSystem::GetFileDataRefCount(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(path);
    return node != nullptr && node->data != nullptr ? node->data->GetRefCount() : 0;
}

bool MemoryFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    MemoryFileAccessor* accessor = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileOpenRead)
        {
            MemoryFileNode* node = FindNodeForPath(entry.path);
            if (node == nullptr || node->state == MemoryFileNode::kOpenForWriting)
                return false;
            node->state = MemoryFileNode::kOpenForReading;
            // A directory has no data: its accessor reads as an empty file.
            accessor = KAVRI_NEW(MemoryFileAccessor, kMemFile)(kMemFile, node->data, kFileOpenRead);
            if (accessor == nullptr)
                node->state = MemoryFileNode::kClosed;
        }
        else if (mode == kFileOpenWrite || mode == kFileOpenReadWrite || mode == kFileOpenAppend)
        {
            MemoryFileNode* node = FindOrCreateNode(entry.path, false);
            if (node == nullptr || node->data == nullptr || node->state == MemoryFileNode::kOpenForWriting)
                return false;
            if (node->shared)
            {
                MemoryFileData* copy = node->data->Clone();
                if (copy == nullptr)
                    return false;
                node->data->Release();
                node->data = copy;
                node->shared = false;
            }
            node->state = MemoryFileNode::kOpenForWriting;
            accessor = KAVRI_NEW(MemoryFileAccessor, kMemFile)(kMemFile, node->data, mode);
            if (accessor != nullptr)
            {
                bool prepared = true;
                if (mode == kFileOpenWrite)
                    prepared = accessor->SetLength(0);
                else if (mode == kFileOpenAppend)
                    prepared = accessor->Seek(0, kSeekEnd);
                if (!prepared)
                    accessor->Close();
            }
            if (accessor == nullptr || !accessor->IsOpen())
                node->state = MemoryFileNode::kClosed;
        }
        else
            return false;
    }
    if (accessor == nullptr)
        return false;
    if (!accessor->IsOpen())
    {
        KAVRI_DELETE(accessor, kMemFile);
        entry.lastError = kFileErrorOther;
        return false;
    }
    entry.resolvingBackend = this;
    entry.ioBackend = this;
    entry.handle = reinterpret_cast<uintptr_t>(accessor);
    entry.lastError = kFileErrorNone;
    return true;
}

bool MemoryFileSystem::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    *bytesRead = 0;
    return accessor != nullptr && accessor->ReadAt(position, size, buffer, bytesRead);
}

bool MemoryFileSystem::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    *bytesRead = 0;
    return accessor != nullptr && accessor->Read(size, buffer, bytesRead);
}

bool MemoryFileSystem::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    *bytesWritten = 0;
    return accessor != nullptr && accessor->WriteAt(position, size, data, bytesWritten);
}

bool MemoryFileSystem::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    *bytesWritten = 0;
    return accessor != nullptr && accessor->Write(size, data, bytesWritten);
}

bool MemoryFileSystem::Close(FileEntry& entry)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    if (accessor == nullptr)
        return true;
    KAVRI_DELETE(accessor, kMemFile);
    entry.handle = 0;
    entry.lastError = kFileErrorNone;
    Mutex::AutoLock lock(m_Mutex);
    // The node may have been deleted while open: then there is nothing to mark.
    MemoryFileNode* node = FindNodeForPath(entry.path);
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->state = MemoryFileNode::kClosed;
    return true;
}

bool MemoryFileSystem::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr && accessor->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Tell(FileEntry& entry)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr ? accessor->Tell() : 0;
}

bool MemoryFileSystem::SetLength(FileEntry& entry, uint64_t length)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr && accessor->SetLength(length);
}

uint64_t MemoryFileSystem::GetSize(FileEntry& entry)
{
    MemoryFileAccessor* accessor = AccessorOf(entry);
    if (accessor != nullptr)
        return accessor->GetSize();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    return node != nullptr && node->data != nullptr ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::HandlesPath(const char* path)
{
    return path != nullptr && strstr(path, m_Root.c_str()) != nullptr;
}

EngineString MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Root, EngineString(path));
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && BeginsWith(path, m_Root.c_str());
}

void MemoryFileSystem::AttachEntry(FileEntry& entry)
{
    entry.resolvingBackend = this;
    entry.ioBackend = this;
}

bool MemoryFileSystem::GetParentPath(const char* path, EngineString& out)
{
    const char* slash = strrchr(path, '/');
    out.Assign(path, slash != nullptr ? size_t(slash - path) : 0);
    Mutex::AutoLock lock(m_Mutex);
    return FindNodeForPath(out.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::IsFlagSet(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    return node != nullptr && (node->flags & 4) != 0;
}

DateTime MemoryFileSystem::GetModificationTime(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    return node != nullptr ? node->modificationTime : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    return node != nullptr && node->data != nullptr && node->state == MemoryFileNode::kOpenForWriting;
}

bool MemoryFileSystem::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeForPath(entry.path);
    if (node == nullptr)
        return false;
    node->flags = value | (node->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateEmptyFile(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindNodeForPath(entry.path) != nullptr)
        return false;
    return FindOrCreateNode(entry.path, false) != nullptr;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& entry)
{
    const char* path = entry.path;
    if (path[0] == '/' && path[1] != '/')
        ++path;
    Mutex::AutoLock lock(m_Mutex);
    if (FindNodeForPath(path) != nullptr)
        return false;
    return FindOrCreateNode(path, true) != nullptr;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    EngineString key = GetKey(entry.path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    size_t index = LowerBound(key);
    if (index >= m_Records.size() || !(m_Records[index].key == key))
        return false;
    if (m_Records[index].node->data == nullptr)
    {
        EngineString prefix = key;
        prefix.push_back('/');
        // Keys below the directory follow it in byte order, after siblings that only extend
        // its name ("abc.txt" after "abc"); '/' sorts before most name characters but not all.
        size_t below = LowerBound(prefix);
        size_t end = below;
        while (end < m_Records.size() && BeginsWith(m_Records[end].key, prefix.c_str()))
            ++end;
        if (end != below && !recursive)
            return false;
        for (size_t i = end; i > below; --i)
            RemoveAt(i - 1);
    }
    RemoveAt(index);
    return true;
}

bool MemoryFileSystem::Lock(FileEntry& entry, FileLockMode mode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntry& source, FileEntry& destination)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* from = FindNodeForPath(source.path);
    if (from == nullptr || from->data == nullptr || from->state == MemoryFileNode::kOpenForWriting)
        return false;
    MemoryFileNode* to = FindOrCreateNode(destination.path, true);
    if (to == nullptr)
        return false;
    if (to == from)
        return true;
    if (to->data != nullptr)
        to->data->Release();
    from->data->Retain();
    to->data = from->data;
    from->shared = true;
    to->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntry& source, FileEntry& destination)
{
    EngineString sourceKey = GetKey(source.path);
    if (sourceKey.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* destinationNode = FindNodeForPath(destination.path);
    if (destinationNode != nullptr && destinationNode->data == nullptr)
        return false;
    MemoryFileNode* sourceNode = FindNode(sourceKey);
    if (sourceNode == nullptr)
        return false;
    if (destinationNode != nullptr && (destinationNode->state == MemoryFileNode::kOpenForWriting || destinationNode == sourceNode))
        return false;

    // The paths to move, as keys (the source first, then everything below a directory).
    dynamic_array<EngineString> keys(kMemFile);
    keys.push_back(sourceKey);
    if (sourceNode->data == nullptr)
    {
        EngineString prefix = sourceKey;
        prefix.push_back('/');
        for (size_t i = LowerBound(prefix); i < m_Records.size() && BeginsWith(m_Records[i].key, prefix.c_str()); ++i)
            keys.push_back(m_Records[i].key);
    }
    for (const EngineString& key : keys)
    {
        MemoryFileNode* node = FindNode(key);
        if (node != nullptr && node->data != nullptr && node->state == MemoryFileNode::kOpenForWriting)
            return false;
    }

    EngineString destinationBase(destination.path, kMemString);
    for (const EngineString& key : keys)
    {
        // The names below keep the letter case they were created with.
        MemoryFileNode* moving = FindNode(key);
        const EngineString& shown = moving->displayPath.empty() ? key : moving->displayPath;
        EngineString newPath = destinationBase;
        newPath.Append(shown.c_str() + sourceKey.size(), shown.size() - sourceKey.size());
        MemoryFileNode* target = FindOrCreateNode(newPath.c_str(), true);
        if (target == nullptr)
            return false;
        size_t oldIndex = LowerBound(key);
        MemoryFileNode* old = m_Records[oldIndex].node;
        if (target->data != nullptr)
            target->data->Release();
        target->data = old->data;
        target->modificationTime = old->modificationTime;
        target->flags = old->flags;
        target->shared = old->shared;
        old->data = nullptr;
        // The insertion may have moved the old record.
        RemoveAt(LowerBound(key));
    }
    return true;
}

FileInfoRecord MemoryFileSystem::GetInfoRecord(FileEntry& entry)
{
    FileInfoRecord record = {};
    return record;
}

bool MemoryFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    return EnumerateLocked(entry.path, out, recursive, flags);
}

bool MemoryFileSystem::EnumerateLocked(const char* path, FileEntryInfoList& out, bool recursive, uint32_t flags)
{
    EngineString key = GetKey(path);
    size_t index = LowerBound(key);
    if (index >= m_Records.size())
        return false;
    bool withRoot = IsAbsolutePath(path);
    for (; index < m_Records.size(); ++index)
    {
        const Record& record = m_Records[index];
        if (record.key == key)
            continue;
        if (!KeyIsInside(record.key, key))
        {
            // Siblings that only extend the directory's name sort before its entries.
            if (StrNICmp(record.key.c_str(), key.c_str(), key.size()) == 0)
                continue;
            break;
        }
        const char* below = record.key.c_str() + key.size() + (key.empty() ? 0 : 1);
        if (!recursive && strchr(below, '/') != nullptr)
            continue;
        const EngineString& shown = record.node->displayPath.empty() ? record.key : record.node->displayPath;
        bool isDirectory = record.node->data == nullptr;
        const char* slash = strrchr(shown.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : shown.c_str();
        if (NameIsSkipped(name, isDirectory, flags))
            continue;
        EngineString outputPath(kMemString);
        if (withRoot)
        {
            outputPath.Append(m_Root);
            outputPath.push_back('/');
        }
        outputPath.Append(shown);
        FileEntryInfo* info = out.Append();
        if (info == nullptr)
            return true;
        CopyCut(info->path, outputPath.c_str(), outputPath.size());
        info->modificationTime = record.node->modificationTime;
        info->isDirectory = isDirectory;
        info->isSymbolicLink = false;
        info->isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNodeForPath(entry.path) != nullptr;
}

// The file system makes its shared "mem:/" back end through this hook.
namespace
{
FileSystemBackend* CreateMemoryBackend(MemLabel label, const char* root)
{
    return KAVRI_NEW(MemoryFileSystem, label)(root);
}

struct MemoryBackendFactoryInstaller
{
    MemoryBackendFactoryInstaller()
    {
        FileSystemBackendFactoryProvider factories = {};
        factories.createMemoryBackend = &CreateMemoryBackend;
        RegisterFileSystemBackendFactoryProvider(factories);
    }
} s_MemoryBackendFactoryInstaller;
}

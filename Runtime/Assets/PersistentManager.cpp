// The persistent store's tables: files and paths, path remaps, stream opening and unloading,
// reference translation and instance ids; creation and access of the one store.
#include "Runtime/Assets/PersistentManager.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Assets/SerializedFileAdapter.h"
#include "Runtime/Assets/SerializedFileSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>

// Keeps one entry per serialized file, addressed by an index, and opens files on demand or by
// explicit loading. Opening a file registers the files it refers to and fills two sorted tables
// per index, which turn file ids local to that file into store-wide indices and back. The remapper
// then ties a store-wide index plus local id to an instance id, and most queries follow this path:
// path, index, open file, object. Public methods call each other while holding m_StoreMutex, so it
// must allow re-entry by the same thread. The mapping between path and index is left to derived
// classes; the base answers that it knows none.
static const char* const kStreamAlreadyLoaded = "Tryng to load a stream which is already loaded.";
static const char* const kUnloadedUnusedStreams = "Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n";
static const char* const kVersionTooNew = "Failed to load '%s' because its serialized file version is higher than what this version of Kavri supports.";
static const char* const kUnknownLoadError = "Unknown error occurred while loading '%s'.";
static const char* const kReferencedPathRefused = "A data file refers to '%s', which lies outside the data folder, the mounted archives and the remapped resource files; it is not opened.";
static const char* const kArchivePrefix = "archive:/";
static const char* const kDefaultResourcesPath = "library/kavri default resources";
static const char* const kEditorResourcesPath = "library/kavri editor resources";

// ---- small helpers ----

namespace
{
    // The row of key, or the position where it belongs.
    FileReferenceRow* LowerBound(FileReferenceTable& table, int32_t key)
    {
        // Relies on the rows being in ascending key order. With keys 0, 2 and 5, a search for 3
        // yields the row of 5 and a search for 9 yields end(), so callers must compare the key
        // before using the row.
        return std::lower_bound(table.begin(), table.end(), key,
            [](const FileReferenceRow& row, int32_t value) { return row.key < value; });
    }

    // On a miss value keeps what the caller put there.
    bool FindInTable(FileReferenceTable& table, int32_t key, int32_t& value)
    {
        FileReferenceRow* row = LowerBound(table, key);
        if (row == table.end() || row->key != key)
            return false;
        value = row->value;
        return true;
    }

    void SetInTable(FileReferenceTable& table, int32_t key, int32_t value)
    {
        // Overwrites the row if the key is present and otherwise inserts at its sorted position,
        // which keeps keys unique and the binary search valid.
        FileReferenceRow* row = LowerBound(table, key);
        if (row != table.end() && row->key == key)
            row->value = value;
        else
            table.insert(row, FileReferenceRow{key, value});
    }

    void SortUnique(dynamic_array<int32_t>& ids)
    {
        // std::unique drops only neighbouring duplicates, hence the sort first: 7, 3, 7 becomes 3,
        // 7, 7 and then 3, 7.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }

    // Whether a path names a place inside its root: relative, without "." or ".." components,
    // drive letters or back slashes.
    bool IsConfinedRelativePath(const char* path)
    {
        // The colon is refused anywhere in the path, so a caller must strip a scheme prefix such
        // as the archive one before asking.
        if (path[0] == 0 || path[0] == '/' || strchr(path, '\\') != nullptr || strchr(path, ':') != nullptr)
            return false;
        const char* component = path;
        for (;;)
        {
            // Compares whole components, not substrings: "a/../b" is refused at its second
            // component, while "a..b/c" passes because no component equals "..".
            const char* end = strchr(component, '/');
            size_t length = end != nullptr ? size_t(end - component) : strlen(component);
            if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
                return false;
            if (end == nullptr)
                return true;
            component = end + 1;
        }
    }
}

void LoadProgress::Report(Object* object)
{
    // A single object is told as a run of one, so it reaches both the per-object and the batch
    // callbacks.
    ReportBatch(&object, 1);
}

void LoadProgress::ReportBatch(Object* const* objects, size_t count)
{
    if (count == 0)
        return;
    // A load told in runs usually has none of these: the run is not walked for them.
    for (size_t i = 0; i < count && !callbacks.empty(); ++i)
    {
        for (const CallbackEntry& entry : callbacks)
            entry.function(objects[i], entry.userData);
    }
    // Batch callbacks run after the per-object callbacks have seen the whole run.
    for (const BatchCallbackEntry& entry : batchCallbacks)
        entry.function(objects, count, entry.userData);
}

// ---- construction ----

PersistentStore::PersistentStore()
    : m_Streams(kMemManager)
    , m_LocalIDsOfFiles(kMemManager)
    , m_GlobalIDsOfFiles(kMemManager)
    , m_PathRemaps(kMemManager)
    , m_ActiveReadFile(-1)
    , m_ActiveWriteFile(-1)
    , m_LoadedStreamNames(kMemManager)
    , m_Pending(kMemManager)
    , m_MayHoldUnrequested(false)
    , m_Abort(0)
    , m_ProduceHook(nullptr)
    , m_ProduceHookUserData(nullptr)
    , m_Source(&GetDefaultSerializedFileSource())
{
}

// The entries hold raw pointers, so the destroyed lists and the files have to be given up here by
// hand; the array's own cleanup would not do it.
PersistentStore::~PersistentStore()
{
    Mutex::AutoLock lock(m_StoreMutex);
    for (StreamEntry& entry : m_Streams)
    {
        if (entry.destroyedLocalIDs != nullptr)
            KAVRI_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
        if (entry.file != nullptr)
            entry.file->Release();
        entry.file = nullptr;
    }
    m_Pending.clear();
}

void PersistentStore::SetFileSource(SerializedFileSource* source)
{
    // Null selects the default source, so m_Source can be used without a null check. The
    // destructor does not delete the source: it must outlive its use by the store.
    m_Source = source != nullptr ? source : &GetDefaultSerializedFileSource();
}

int32_t PersistentStore::IndexForFileIdentifier(const ExternalFileReference& identifier, bool create)
{
    return IndexForPath(identifier.m_PathName, create);
}

// With -1 for every path, OpenStream returns null and the lookups by path come back empty, which
// makes a plain PersistentStore behave as a store without files.
int32_t PersistentStore::IndexForPath(const EngineString&, bool)
{
    return -1;
}

EngineString PersistentStore::PathForIndex(int32_t)
{
    return EngineString(kMemString);
}

// Only the path is filled from the index; type and GUID get neutral values so that no stale
// content of out survives.
void PersistentStore::FileIdentifierForIndex(int32_t index, ExternalFileReference& out)
{
    out.m_PathName = PathForIndex(index);
    out.m_Type = 0;
    out.m_GUID = GUID();
}

// The three arrays grow together, since one index addresses the same file in all of them. The
// zeroed entry means no file, no destroyed list and all flags off. Growing can move m_Streams, so
// a StreamEntry pointer or reference must not be kept across a call that may add entries.
void PersistentStore::AddStreamEntry()
{
    StreamEntry entry;
    memset(&entry, 0, sizeof(entry));
    m_Streams.push_back(entry);
    m_LocalIDsOfFiles.emplace_back(kMemManager);
    m_GlobalIDsOfFiles.emplace_back(kMemManager);
}

// ---- path remaps ----

void PersistentStore::SetPathRemap(const EngineString& source, const EngineString& target)
{
    // The remaps are sorted by source without regard to case. FindPathRemap searches with the same
    // comparison; changing one of the two alone would make lookups miss.
    PathRemap* position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), source,
        [](const PathRemap& remap, const EngineString& value) { return StrICmp(remap.source.c_str(), value.c_str()) < 0; });
    const bool exists = position != m_PathRemaps.end() && StrICmp(position->source.c_str(), source.c_str()) == 0;
    if (!target.empty())
    {
        // The first registration of a source stays.
        if (!exists)
            m_PathRemaps.insert(position, PathRemap{EngineString(source, kMemManager), EngineString(target, kMemManager)});
    }
    else if (exists)
    {
        // An empty target withdraws the remap. Because a second registration is ignored, replacing
        // a target takes two calls: one with an empty target, then one with the new target.
        m_PathRemaps.erase(position);
    }
}

// The result points into the table, so it holds only until the next SetPathRemap inserts or erases
// a row.
const PathRemap* PersistentStore::FindPathRemap(const char* path) const
{
    const PathRemap* position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
        [](const PathRemap& remap, const char* value) { return StrICmp(remap.source.c_str(), value) < 0; });
    if (position != m_PathRemaps.end() && StrICmp(position->source.c_str(), path) == 0)
        return position;
    return nullptr;
}

EngineString PersistentStore::ResolveFilePath(const EngineString& path)
{
    // A remap wins over the source, and its target is returned as it stands, without passing
    // through MakeAbsolutePath.
    const PathRemap* remap = FindPathRemap(path.c_str());
    if (remap != nullptr)
        return remap->target;
    return m_Source->MakeAbsolutePath(path);
}

// ---- streams ----

bool PersistentStore::IsOpeningAllowed(int32_t index, const EngineString& path)
{
    // The check concerns entries that came into being through a file's external references (see
    // RegisterExternals). Entries first asked for by other code, and paths with a remap, pass at
    // once.
    StreamEntry& entry = m_Streams[index];
    if (!entry.namedByDataFile || FindPathRemap(path.c_str()) != nullptr)
        return true;
    // A data file may only name files of the data folder or of a mounted archive: a name that
    // climbs out of them (or is absolute) would let a crafted file open anything on the machine.
    const char* text = path.c_str();
    const size_t prefixLength = strlen(kArchivePrefix);
    // The prefix itself contains a colon, which the confinement test refuses, so it is skipped
    // first: "archive:/a/b" is tested as "a/b".
    if (strncmp(text, kArchivePrefix, prefixLength) == 0)
        text += prefixLength;
    if (IsConfinedRelativePath(text))
        return true;
    // OpenStream comes here again on each attempt while the file is closed; the flag limits the
    // message to one per entry.
    if (!entry.refusalReported)
    {
        entry.refusalReported = 1;
        ErrorString(Format(kReferencedPathRefused, path.c_str()).c_str());
    }
    return false;
}

// Returns null only for an index outside the table. Otherwise the entry comes back even when
// nothing could be opened, so callers have to test both the entry and its file.
StreamEntry* PersistentStore::OpenStream(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Streams.size())
        return nullptr;
    if (m_Streams[index].file != nullptr)
        return &m_Streams[index];
    EngineString path = PathForIndex(index);
    if (path.empty() || !IsOpeningAllowed(index, path))
        return &m_Streams[index];
    EngineString fullPath = ResolveFilePath(path);
    if (!m_Source->FileExists(fullPath))
        return &m_Streams[index];
    // Compares the path as asked for, not fullPath: by then a remap may have replaced the name
    // with a location that no longer matches these constants.
    const uint32_t options = StrICmp(path.c_str(), kDefaultResourcesPath) == 0 || StrICmp(path.c_str(), kEditorResourcesPath) == 0
        ? kBuiltinResourcesLoadOptions : 0u;
    PersistentSerializedFile* file = nullptr;
    // The offsets 0 and ~0 leave the range unrestricted, unlike LoadStreamFromPath, whose caller
    // picks it.
    const int result = m_Source->OpenFile(path, fullPath, true, options, 0, ~uint64_t(0), file);
    // Kept on the entry for success and failure alike, because GetLoadErrorMessage builds its text
    // from it.
    m_Streams[index].openResult = result;
    if (result != 0)
    {
        // A failed opening may still hand back a file object, which would leak if it were not
        // released here.
        if (file != nullptr)
            file->Release();
        return &m_Streams[index];
    }
    m_Streams[index].file = file;
    // The file must already be stored in the entry, since RegisterExternals reads it from there.
    RegisterExternals(index);
    // Registering may have added entries and moved the table.
    return &m_Streams[index];
}

PersistentSerializedFile* PersistentStore::OpenStreamFile(const EngineString& path)
{
    StreamEntry* entry = OpenStream(IndexForPath(path, true));
    return entry != nullptr ? entry->file : nullptr;
}

// Gives each external reference its file id, position plus one, and leaves 0 for the file itself.
// If file 4 refers to files 7 and 9, its global table becomes 0 to 4, 1 to 7, 2 to 9, and its
// local table holds the reverse: 4 to 0, 7 to 1, 9 to 2.
void PersistentStore::RegisterExternals(int32_t fileIndex)
{
    PersistentSerializedFile* file = m_Streams[fileIndex].file;
    const size_t count = file->GetExternalReferenceCount();
    for (size_t i = 0; i < count; ++i)
    {
        EngineString path(file->GetExternalReferencePath(i), kMemTempAlloc);
        // A grown table shows that IndexForPath created the entry for this name. Only such an
        // entry is marked below; one that existed before keeps its standing, so a data file cannot
        // restrict a path that other code had already asked for.
        const size_t streamsBefore = m_Streams.size();
        const int32_t global = IndexForPath(path, true);
        if (global < 0)
            continue;
        if (m_Streams.size() > streamsBefore)
            m_Streams[global].namedByDataFile = 1;
        // Derived from the position in the list, not from the rows added so far, so a reference
        // skipped above does not shift the ids of those after it.
        const int32_t fileID = static_cast<int32_t>(i + 1);
        // If two references lead to the same file, both ids resolve in the global table, while the
        // local table keeps the later one for writing.
        SetInTable(m_LocalIDsOfFiles[fileIndex], global, fileID);
        SetInTable(m_GlobalIDsOfFiles[fileIndex], fileID, global);
    }
    // Set after the loop so that a file listing itself among its externals is still written as
    // file id 0.
    SetInTable(m_LocalIDsOfFiles[fileIndex], fileIndex, 0);
    SetInTable(m_GlobalIDsOfFiles[fileIndex], 0, fileIndex);
}

// Loads a file under a path chosen by the caller: fullPath is used directly, without remaps or the
// check in IsOpeningAllowed. Returns false if the path has no index, the file does not exist,
// opening fails, or the stream is already open, even if OpenStream opened it on demand.
bool PersistentStore::LoadStreamFromPath(const EngineString& path, const EngineString& fullPath, uint32_t options, uint64_t readOffset, uint64_t readEnd)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, true);
    if (index < 0 || size_t(index) >= m_Streams.size())
        return false;
    if (m_Streams[index].file != nullptr)
    {
        ErrorString(kStreamAlreadyLoaded);
        return false;
    }
    if (!m_Source->FileExists(fullPath))
        return false;
    PersistentSerializedFile* file = nullptr;
    const int result = m_Source->OpenFile(path, fullPath, false, options, readOffset, readEnd, file);
    m_Streams[index].openResult = result;
    if (result != 0)
    {
        if (file != nullptr)
            file->Release();
        m_Streams[index].file = nullptr;
        return false;
    }
    m_Streams[index].file = file;
    // Keeps the file open through UnloadUnusedStreams; CloseStream resets the flag.
    m_Streams[index].explicitlyLoaded = 1;
    RegisterExternals(index);
    // The name lock is taken inside the store lock, here and in UnloadStream. Code needing both
    // must keep that order, or two threads could block each other.
    Mutex::AutoLock nameLock(m_StreamNameMutex);
    EngineString* position = std::lower_bound(m_LoadedStreamNames.begin(), m_LoadedStreamNames.end(), path,
        [](const EngineString& a, const EngineString& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    if (position == m_LoadedStreamNames.end() || strcmp(position->c_str(), path.c_str()) != 0)
        m_LoadedStreamNames.insert(position, EngineString(path, kMemManager));
    return true;
}

bool PersistentStore::IsStreamLoaded(const EngineString& path)
{
    Mutex::AutoLock lock(m_StoreMutex);
    // Asks without creating, so a mere question about an unknown path adds no entry.
    const int32_t index = IndexForPath(path, false);
    return index >= 0 && size_t(index) < m_Streams.size() && m_Streams[index].file != nullptr;
}

bool PersistentStore::IsExplicitlyLoadedStream(const EngineString& path)
{
    // Takes only the name lock, so the answer does not have to wait for a load that holds
    // m_StoreMutex while opening its file. The comparison is the case-sensitive one
    // LoadStreamFromPath sorts by; the two must stay the same.
    Mutex::AutoLock lock(m_StreamNameMutex);
    return std::binary_search(m_LoadedStreamNames.begin(), m_LoadedStreamNames.end(), path,
        [](const EngineString& a, const EngineString& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
}

// Empties the rows but keeps the per-file slots, as removing a slot would shift the index of each
// file after it.
void PersistentStore::ClearReferenceTables(int32_t index)
{
    m_LocalIDsOfFiles[index].clear_dealloc();
    m_GlobalIDsOfFiles[index].clear_dealloc();
}

// The entry and its index remain, so instance ids mapped to this file keep their meaning and
// OpenStream can open it again later. The destroyed list is left alone too; callers that want it
// gone delete it before calling.
void PersistentStore::CloseStream(int32_t index)
{
    StreamEntry& entry = m_Streams[index];
    if (entry.file != nullptr)
        entry.file->Release();
    entry.file = nullptr;
    entry.explicitlyLoaded = 0;
    ClearReferenceTables(index);
}

void PersistentStore::UnloadStream(const EngineString& path, bool forgetDestroyed)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, false);
    if (index < 0 || size_t(index) >= m_Streams.size() || m_Streams[index].file == nullptr)
        return;
    StreamEntry& entry = m_Streams[index];
    // Without forgetDestroyed the list outlives the file, and objects recorded in it are still
    // left out by CollectLocalIDs after a reopening.
    if (forgetDestroyed && entry.destroyedLocalIDs != nullptr)
    {
        KAVRI_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
    }
    CloseStream(index);
    Mutex::AutoLock nameLock(m_StreamNameMutex);
    // The list is sorted and free of duplicates, so at most one name matches and erasing it ends
    // the loop.
    for (size_t i = 0; i < m_LoadedStreamNames.size(); ++i)
    {
        if (strcmp(m_LoadedStreamNames[i].c_str(), path.c_str()) == 0)
        {
            m_LoadedStreamNames.erase(m_LoadedStreamNames.begin() + i);
            break;
        }
    }
}

void PersistentStore::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_StoreMutex);
    int unloaded = 0;
    int stillLoaded = 0;
    for (size_t index = 0; index < m_Streams.size(); ++index)
    {
        StreamEntry& entry = m_Streams[index];
        if (entry.file == nullptr)
            continue;
        // A file with destroyed objects stays open, so that its destroyed list stays in force.
        if (entry.explicitlyLoaded || (entry.destroyedLocalIDs != nullptr && !entry.destroyedLocalIDs->empty()))
        {
            ++stillLoaded;
            continue;
        }
        // Only an empty list can get this far, so deleting it loses no record.
        if (entry.destroyedLocalIDs != nullptr)
            KAVRI_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
        CloseStream(static_cast<int32_t>(index));
        ++unloaded;
    }
    PrintConsole(kUnloadedUnusedStreams, unloaded, stillLoaded);
}

void PersistentStore::UnloadAllStreams()
{
    Mutex::AutoLock lock(m_StoreMutex);
    for (size_t index = 0; index < m_Streams.size(); ++index)
    {
        if (m_Streams[index].file != nullptr)
            CloseStream(static_cast<int32_t>(index));
        // Runs for closed streams as well, because InstanceIDToReference can add rows for a write
        // file that has no open file.
        ClearReferenceTables(static_cast<int32_t>(index));
    }
}

EngineString PersistentStore::GetLoadErrorMessage(const EngineString& path)
{
    Mutex::AutoLock lock(m_StoreMutex);
    // Asking for the message may itself open the file and register its externals.
    StreamEntry* entry = OpenStream(IndexForPath(path, true));
    if (entry != nullptr && entry->openResult == 0)
        return EngineString(kMemString);
    // Result 1 selects the version message; other failures, and a path without an index, get the
    // general one.
    if (entry != nullptr && entry->openResult == 1)
        return Format(kVersionTooNew, path.c_str());
    return Format(kUnknownLoadError, path.c_str());
}

// ---- instance ids ----

int32_t PersistentStore::InstanceIDForPathAndLocalID(const EngineString& path, int64_t localID)
{
    // Hands out an id without checking that the file or the object exists;
    // IsPersistentObjectAvailable answers that.
    Mutex::AutoLock lock(m_StoreMutex);
    return m_Remapper.GetOrCreateInstanceID(LocalSerializedObjectIdentifier{IndexForPath(path, true), localID});
}

int32_t PersistentStore::InstanceIDForFileIdentifierAndLocalID(const ExternalFileReference& identifier, int64_t localID)
{
    return m_Remapper.GetOrCreateInstanceID(LocalSerializedObjectIdentifier{IndexForFileIdentifier(identifier, true), localID});
}

// Inline here: every reference read from a file (InstanceIDFromFileAndPathID) asks it.
inline int32_t PersistentStore::InstanceIDOfReference(int32_t fileIndex, const FileAndPathID& reference)
{
    // Path id 0 is the null reference and yields instance id 0, as does a file index outside the
    // tables.
    if (reference.pathID == 0 || fileIndex < 0 || size_t(fileIndex) >= m_GlobalIDsOfFiles.size())
        return 0;
    // File id 0 means the file itself and needs no table row. Other ids go through the global
    // table: if file 4 maps id 2 to file 9, reference (2, 55) becomes object 55 of file 9. An id
    // without a row yields 0.
    int32_t global = fileIndex;
    if (reference.fileIndex != 0 && !FindInTable(m_GlobalIDsOfFiles[fileIndex], reference.fileIndex, global))
        return 0;
    return m_Remapper.GetOrCreateInstanceID(LocalSerializedObjectIdentifier{global, reference.pathID});
}

void PersistentStore::ReferenceToInstanceID(int32_t fileIndex, const FileAndPathID& reference, int32_t& instanceID)
{
    instanceID = InstanceIDOfReference(fileIndex, reference);
}

void PersistentStore::InstanceIDToReference(int32_t instanceID, FileAndPathID& reference)
{
    // Cleared first, so each early return below leaves a null reference.
    reference.fileIndex = 0;
    reference.pathID = 0;
    LocalSerializedObjectIdentifier identifier;
    if (instanceID == 0 || !m_Remapper.Lookup(instanceID, identifier))
        return;
    const int32_t writeFile = m_ActiveWriteFile;
    // Without a file being written there is nothing the reference could be relative to.
    if (writeFile < 0 || size_t(writeFile) >= m_LocalIDsOfFiles.size())
        return;
    int32_t fileID = 0;
    // A miss means the file being written does not refer to the target's file yet, so a new file
    // id is made for it.
    if (!FindInTable(m_LocalIDsOfFiles[writeFile], identifier.fileIndex, fileID))
    {
        PersistentSerializedFile* file = m_Streams[writeFile].file;
        if (file != nullptr)
        {
            ExternalFileReference external;
            FileIdentifierForIndex(identifier.fileIndex, external);
            file->AddExternalReference(external.m_PathName);
            // File ids count from 1 in the order of the external list, so after appending, the
            // count is the id of the new last entry.
            fileID = static_cast<int32_t>(file->GetExternalReferenceCount());
        }
        else
        {
            const FileReferenceTable& global = m_GlobalIDsOfFiles[writeFile];
            // Without an open file the next free id comes from the table, whose last row has the
            // highest key because rows are sorted: keys 0, 1, 2 give 3. An empty table gives 1, as
            // 0 stands for the file itself.
            fileID = global.empty() ? 1 : std::max(global.back().key, 0) + 1;
        }
        // Both directions are stored, so later references to the same file reuse this id and it
        // can be read back.
        SetInTable(m_LocalIDsOfFiles[writeFile], identifier.fileIndex, fileID);
        SetInTable(m_GlobalIDsOfFiles[writeFile], fileID, identifier.fileIndex);
    }
    reference.fileIndex = fileID;
    reference.pathID = identifier.localID;
}

bool PersistentStore::RemoveFileMappings(const EngineString& path)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, false);
    if (index < 0)
        return false;
    // Drops the instance id mappings of the file while its stream stays as it is. The result true
    // says that the path had an index, not that there was something to remove.
    m_Remapper.RemoveFileIndex(index);
    return true;
}

void PersistentStore::CollectLoadedIDsOfPath(const EngineString& path, dynamic_array<int32_t>& out)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, false);
    if (index < 0)
        return;
    m_Remapper.CollectLoadedIDsOfFile(index, out);
    // Sorts the whole list, including ids the caller had in it before the call.
    SortUnique(out);
}

void PersistentStore::CollectInstanceIDsOfPath(const EngineString& path, dynamic_array<int32_t>& out)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, true);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    CollectLocalIDs(path, localIDs);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_initialized(localIDs.size(), 0);
    // The size is checked because the resize may fail to get memory. In that case the batch call,
    // which writes one id per local id, is skipped.
    if (ids.size() == localIDs.size())
        m_Remapper.GetOrCreateInstanceIDs(index, localIDs.data(), static_cast<int>(localIDs.size()), ids.data());
    for (int32_t id : ids)
    {
        // An id left at 0 names no object and is not passed on.
        if (id != 0)
            out.push_back(id);
    }
    // Adds the loaded objects mapped to this file, which need not be stored in it. Those stored
    // and loaded turn up twice until SortUnique merges them.
    m_Remapper.CollectLoadedIDsOfFile(index, out);
    SortUnique(out);
}

int PersistentStore::CountInstanceIDsOfPath(const EngineString& path)
{
    // Counting has the side effects of collecting: the file is opened if needed and its objects
    // receive instance ids.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfPath(path, ids);
    return static_cast<int>(ids.size());
}

bool PersistentStore::LookupInstanceID(int32_t instanceID, LocalSerializedObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_StoreMutex);
    return m_Remapper.Lookup(instanceID, out);
}

int32_t PersistentStore::GetOrCreateInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_StoreMutex);
    return m_Remapper.GetOrCreateInstanceID(identifier);
}

int64_t PersistentStore::GetLocalIDOfInstanceID(int32_t instanceID)
{
    LocalSerializedObjectIdentifier identifier;
    // 0 stands for an unknown instance id, matching the null path id of references.
    return LookupInstanceID(instanceID, identifier) ? identifier.localID : 0;
}

EngineString PersistentStore::PathOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_StoreMutex);
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return EngineString(kMemString);
    return PathForIndex(identifier.fileIndex);
}

bool PersistentStore::IsObjectAvailableAt(const LocalSerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_StoreMutex);
    int32_t mapped = 0;
    // An identifier that already has an instance id counts as available without a look at the
    // file; only otherwise may the file have to be opened.
    if (m_Remapper.FindMappedInstanceID(identifier, mapped))
        return true;
    return FileContaining(identifier.fileIndex, identifier.localID) != nullptr;
}

// Selects the read file for 0 and the write file for other values. InstanceIDFromFileAndPathID
// resolves against the first and InstanceIDToReference against the second; a negative index, as
// set by the constructor, means no such file.
void PersistentStore::SetActiveFile(int which, int32_t fileIndex)
{
    if (which == 0)
        m_ActiveReadFile = fileIndex;
    else
        m_ActiveWriteFile = fileIndex;
}

void PersistentStore::SetHighestInstanceID(int32_t highestID)
{
    Mutex::AutoLock lock(m_StoreMutex);
    m_Remapper.SetHighestID(highestID);
}

// ---- objects stored in files ----

PersistentSerializedFile* PersistentStore::FileContaining(int32_t fileIndex, int64_t localID)
{
    if (fileIndex == -1)
        return nullptr;
    // An open file (every reference met while reading one) is taken without the opening call.
    StreamEntry* entry = size_t(fileIndex) < m_Streams.size() && m_Streams[fileIndex].file != nullptr ? &m_Streams[fileIndex] : OpenStream(fileIndex);
    // An object recorded as destroyed counts as missing even though its data is still in the file.
    if (entry == nullptr || entry->file == nullptr || !entry->file->IsAvailable(localID) || IsDestroyed(fileIndex, localID))
        return nullptr;
    return entry->file;
}

bool PersistentStore::IsPersistentObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_StoreMutex);
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return false;
    PersistentSerializedFile* file = FileContaining(identifier.fileIndex, identifier.localID);
    if (file == nullptr)
        return false;
    const TypeRecord* type = file->GetTypeOfObject(identifier.localID);
    // An abstract type cannot be instantiated, so an object stored with one is reported as
    // unavailable, like one of unknown type.
    return type != nullptr && !type->isAbstract;
}

const TypeRecord* PersistentStore::GetTypeOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_StoreMutex);
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return nullptr;
    // Opens the file if needed. The destroyed list is not consulted here, so the type is still
    // given for a destroyed object.
    StreamEntry* entry = OpenStream(identifier.fileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return nullptr;
    return entry->file->GetTypeOfObject(identifier.localID);
}

void PersistentStore::GetTypesOfInstanceIDs(const int32_t* ids, int count, dynamic_array<const TypeRecord*>& types)
{
    Mutex::AutoLock lock(m_StoreMutex);
    // Pushes one entry per id, null for unknown ones, so the new entries line up with ids. The
    // outer lock keeps the store unchanged by other threads for the whole run.
    for (int i = 0; i < count; ++i)
        types.push_back(GetTypeOfInstanceID(ids[i]));
}

void PersistentStore::GetTypesOfInstanceIDs(const int32_t* ids, int count, dynamic_array<const TypeRecord*>& types, dynamic_array<LocalSerializedObjectIdentifier>& identifiers)
{
    Mutex::AutoLock lock(m_StoreMutex);
    for (int i = 0; i < count; ++i)
    {
        LocalSerializedObjectIdentifier identifier;
        // The result is ignored on purpose of alignment: an unknown id still adds an identifier,
        // and both lists keep one entry per id.
        m_Remapper.Lookup(ids[i], identifier);
        types.push_back(GetTypeOfInstanceID(ids[i]));
        identifiers.push_back(identifier);
    }
}

const TypeRecord* PersistentStore::GetTypeOfObjectAt(const EngineString& path, int64_t localID)
{
    Mutex::AutoLock lock(m_StoreMutex);
    StreamEntry* entry = OpenStream(IndexForPath(path, true));
    if (entry == nullptr || entry->file == nullptr)
        return nullptr;
    return entry->file->GetTypeOfObject(localID);
}

const TypeRecord* PersistentStore::GetTypeForObjectModel(int32_t instanceID)
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (map != nullptr)
    {
        // The object mutex covers the lookup and the read of the live object's type. It is
        // released before GetTypeOfInstanceID takes the store mutex, so the two are not nested
        // here.
        LockObjectMutex();
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        const TypeRecord* live = slot != nullptr && slot->value != nullptr ? slot->value->GetType() : nullptr;
        UnlockObjectMutex();
        if (live != nullptr)
            return live;
    }
    const TypeRecord* stored = GetTypeOfInstanceID(instanceID);
    // For an object that is not loaded, a stored type without a factory is answered with null.
    return stored != nullptr && stored->factory != nullptr ? stored : nullptr;
}

void PersistentStore::CollectLocalIDs(const EngineString& path, dynamic_array<int64_t>& out)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t index = IndexForPath(path, true);
    StreamEntry* entry = OpenStream(index);
    if (entry == nullptr || entry->file == nullptr)
        return;
    // Marks where this call's ids begin, so that the filter below leaves the caller's earlier
    // entries untouched.
    const size_t first = out.size();
    entry->file->CollectLocalIDs(out);
    const dynamic_array<int64_t>* destroyed = m_Streams[index].destroyedLocalIDs;
    if (destroyed == nullptr || destroyed->empty())
        return;
    // remove_if moves the surviving ids forward and returns their new end; the erase then cuts off
    // the rest. Each id is searched for linearly in the destroyed list, so the cost grows with the
    // product of both lengths.
    int64_t* kept = std::remove_if(out.begin() + first, out.end(),
        [destroyed](int64_t localID) { return std::find(destroyed->begin(), destroyed->end(), localID) != destroyed->end(); });
    out.erase(kept, out.end());
}

void PersistentStore::CollectLocalIDsAndTypes(const EngineString& path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types)
{
    Mutex::AutoLock lock(m_StoreMutex);
    // Collected straight into the caller's list, and the types filled in after in one pass.
    const size_t first = localIDs.size();
    CollectLocalIDs(path, localIDs);
    StreamEntry* entry = OpenStream(IndexForPath(path, true));
    PersistentSerializedFile* file = entry != nullptr ? entry->file : nullptr;
    // With 3 ids in the list before and 8 after, added is 5 and the types are read from position 3
    // on. The two lists may differ in length beforehand, hence the separate typesFirst.
    const size_t added = localIDs.size() - first;
    const size_t typesFirst = types.size();
    types.resize_uninitialized(typesFirst + added);
    // If the resize did not reach the wanted size, the types are appended one by one below
    // instead.
    if (types.size() == typesFirst + added)
    {
        const TypeRecord** out = types.data() + typesFirst;
        const int64_t* ids = localIDs.data() + first;
        for (size_t i = 0; i < added; ++i)
            out[i] = file != nullptr ? file->GetTypeOfObject(ids[i]) : nullptr;
        return;
    }
    for (size_t i = first; i < localIDs.size(); ++i)
        types.push_back(file != nullptr ? file->GetTypeOfObject(localIDs[i]) : nullptr);
}

void PersistentStore::RecordDestroyedLocalID(int32_t instanceID)
{
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return;
    // The file is opened because the record is kept only for an open one; from then on the
    // non-empty list holds it open in UnloadUnusedStreams.
    StreamEntry* entry = OpenStream(identifier.fileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return;
    if (entry->destroyedLocalIDs == nullptr)
    {
        // Created at the first destroyed object and owned by the entry. If the allocation fails,
        // the object goes unrecorded.
        entry->destroyedLocalIDs = KAVRI_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
        if (entry->destroyedLocalIDs == nullptr)
            return;
    }
    entry->destroyedLocalIDs->push_back(identifier.localID);
}

// ---- the object model's face ----

int32_t PersistentStore::InstanceIDFromFileAndPathID(int32_t fileID, int64_t pathID)
{
    // Most references a whole-file load meets name objects of the file itself, in its id block.
    int32_t blockID = 0;
    // With no active read file the index is -1, which as size_t exceeds any table size, so the
    // shortcut is skipped and the general path below answers 0.
    if (fileID == 0 && size_t(m_ActiveReadFile) < m_GlobalIDsOfFiles.size() && m_Remapper.FindBlockIDOfReference(m_ActiveReadFile, pathID, blockID))
        return blockID;
    return InstanceIDOfReference(m_ActiveReadFile, FileAndPathID{fileID, pathID});
}

FileAndPathID PersistentStore::FileAndPathIDFromInstanceID(int32_t instanceID)
{
    FileAndPathID reference;
    InstanceIDToReference(instanceID, reference);
    return reference;
}

Object* PersistentStore::FindOrLoadObjectThreaded(int32_t instanceID)
{
    return ProduceForReference(instanceID);
}

Object* PersistentStore::FindLoadedObject(int32_t instanceID)
{
    return FindReadPendingObject(instanceID);
}

bool PersistentStore::CanLoadObject(int32_t instanceID)
{
    // 0 is the null instance id and is turned away before the store mutex is taken.
    return instanceID != 0 && IsPersistentObjectAvailable(instanceID);
}

// ---- the one store ----

static PersistentStore* s_Store = nullptr;

PersistentStore& GetPersistentStore()
{
    // Gives a usable reference even before creation and after destruction. Code that must know
    // whether a real store exists asks GetCreatedPersistentStore, which returns null instead.
    if (s_Store != nullptr)
        return *s_Store;
    // Knows no file: every question about a file or id gets the empty answer.
    static PersistentStore s_EmptyStore;
    return s_EmptyStore;
}

PersistentStore* GetCreatedPersistentStore()
{
    return s_Store;
}

void SetPersistentStore(PersistentStore* store)
{
    // The previous store is not deleted. A store left in force here is later deleted by
    // DestroyPersistentStore with kMemManager, so it must have been allocated to match.
    s_Store = store;
}

// The object model loads through the store in force (Runtime/Objects/ObjectLoader.h).
static ObjectLoader& GetPersistentStoreAsObjectLoader()
{
    return GetPersistentStore();
}
// The comma expression exists for its side effect: the provider is installed during static
// initialization. Since a function is registered and not a pointer, the object model picks up
// whichever store is in force at the time of each request.
static const bool s_ObjectLoaderInstalled = (SetObjectLoaderProvider(GetPersistentStoreAsObjectLoader), true);

void CreatePersistentStore(SerializedFileSource* source)
{
    // A further call changes nothing; its source is ignored and the existing store keeps its own.
    if (s_Store != nullptr)
        return;
    PlayerPersistentStore* store = KAVRI_NEW(PlayerPersistentStore, kMemManager)();
    if (store == nullptr)
        return;
    // The source is set before the store is published through s_Store, so users of the global
    // never see it with the default source in place of the requested one.
    store->SetFileSource(source);
    s_Store = store;
    RegisterSafeReadConversions();
}

void DestroyPersistentStore()
{
    if (s_Store == nullptr)
        return;
    PersistentStore* store = s_Store;
    // Cleared before the deletion, so code that asks for the store while the destructor runs gets
    // the empty one and not a half-destroyed object.
    s_Store = nullptr;
    KAVRI_DELETE(store, kMemManager);
}

void RegisterStartupPathRemaps(PersistentStore& store, const EngineString& resourcesFolder)
{
    // SetPathRemap keeps the first registration, so a second call with another folder leaves the
    // earlier target in force.
    store.SetPathRemap(EngineString(kDefaultResourcesPath), JoinPath(resourcesFolder, EngineString("Resources/kavri default resources")));
    store.SetPathRemap(EngineString("resources/kavri_builtin_extra"), EngineString("Resources/kavri_builtin_extra"));
}

void InitializePlayerPersistentStore(const EngineString& dataFolder)
{
    // Does nothing if a store already exists, so the null check below catches only a failed
    // creation.
    CreatePersistentStore(&GetSerializedFileOpener());
    PersistentStore* store = GetCreatedPersistentStore();
    if (store == nullptr)
        return;
    RegisterStartupPathRemaps(*store, dataFolder);
    // The table only grows: a second start-up in the same process must not list every entry twice.
    if (!GetBuiltinResources().IsReady())
        RegisterBuiltinResources();
}


// SerializedFile: one data file opened for reading: its header and metadata block (the stored
// types with their hashes and type trees, the object table sorted by local id, the script types
// and the external references), its companion resource images, and the reading of its objects.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CacheReaderBase;
class Object;
class TypeTree;
struct ResourceImage;
struct ResourceImageGroup;

// Oldest and newest layouts of the metadata block that the player reads.
inline constexpr uint32_t kMinimumSerializedFileVersion = 2;
inline constexpr uint32_t kCurrentSerializedFileVersion = 17;
inline constexpr uint32_t kSerializedFileHeaderBytes = 20;
// The load options of a file are TransferOptions (Runtime/Serialization/TransferBase.h), passed on
// to the transfers of its objects: kSkipVersionCheckOption, kReadingSerializedFileOption (always
// set), kSwapEndianOption, kBuiltinResourcesOption; kCompareTypeTreeOption and
// kLoadingThreadOption are added for the transfers that need them.
// The block size of the reader the persistent store opens its files with.
inline constexpr uint32_t kSerializedFileCacheBlockSize = 7168;
// Read end meaning "to the end of the file".
inline constexpr uint32_t kSerializedFileReadToEnd = 0xFFFFFFFFu;
// Hide flags of objects read from the built-in resource files.
inline constexpr uint32_t kBuiltinResourceHideFlags = 63;
// Persistent type ids with a meaning to the tables.
inline constexpr int32_t kMonoBehaviourPersistentTypeID = 114;
inline constexpr int32_t kMonoScriptPersistentTypeID = 115;
inline constexpr int32_t kBuiltinScriptPersistentTypeID = 218;
inline constexpr int64_t kBuiltinScriptLocalIdentifier = 12000;
inline constexpr const char kDefaultResourcesPathName[] = "library/kavri default resources";
inline constexpr const char kEditorResourcesPathName[] = "library/kavri editor resources";

// The check of the header reader that refused a file, named in the detail line it reports:
// sizes that cannot be right, a format it cannot read, the byte order byte, sizes and objects that
// fall outside the file, and a metadata block whose tables do not hold together.
enum class SerializedFileCheck : uint8_t
{
    kNone,
    kSize,
    kVersion,
    kByteOrder,
    kRange,
    kTable,
};
// "size", "version", "byte order", "range", "table"; "none" for kNone.
const char* SerializedFileCheckName(SerializedFileCheck check);

// Plain data: the list that holds these moves them bitwise; the file frees the trees.
struct StoredTypeEntry
{
    // Null for a script type of an old file (stored id -1 or negative).
    const TypeRecord* m_Type;
    Hash128 m_ScriptIdHash;
    Hash128 m_TypeHash;
    uint8_t m_Stripped;
    // Cleared when the object table assigned or changed the class: such types are always read
    // through their stored tree.
    uint8_t m_LayoutCheckAllowed;
    int16_t m_ScriptTypeIndex;
    TypeTree* m_TypeTree;
    // -1 unknown, 0 the stored tree equals the class's, 1 it differs.
    int32_t m_LayoutState;
};

struct ObjectTableEntry
{
    int64_t m_LocalIdentifier;
    // From the beginning of the serialized file (the data offset is included).
    uint32_t m_ByteStart;
    uint32_t m_ByteSize;
    int32_t m_TypeIndex;
};

// The file index and local identifier of a script asset, as a PPtr stores them.
struct ScriptTypeReference
{
    int32_t m_FileIndex;
    int64_t m_LocalIdentifier;

    bool operator==(const ScriptTypeReference& other) const
    {
        return m_FileIndex == other.m_FileIndex && m_LocalIdentifier == other.m_LocalIdentifier;
    }
};

struct ExternalFileReference
{
    EngineString m_PathName;
    int32_t m_Type;
    GUID m_GUID;

    ExternalFileReference() : m_PathName(kMemString), m_Type(0) {}
};

// The names the loading code knows these records by.
typedef StoredTypeEntry SerializedType;
typedef ObjectTableEntry ObjectInfo;
typedef ExternalFileReference FileIdentifier;

// Fixed blocks of entries, so that references handed out stay valid while the list grows.
class ExternalReferenceList
{
public:
    static constexpr size_t kBlockSize = 1024;

    ExternalReferenceList() : m_Blocks(kMemSerialization), m_Size(0) {}
    ~ExternalReferenceList();
    ExternalReferenceList(const ExternalReferenceList&) = delete;
    ExternalReferenceList& operator=(const ExternalReferenceList&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // False, with the list unchanged in size, when a block cannot be had. Entries beyond a smaller
    // size are reset to their defaults.
    bool resize(size_t count);
    ExternalFileReference& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const ExternalFileReference& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }

private:
    dynamic_array<ExternalFileReference*> m_Blocks;
    size_t m_Size;
};

class SerializedFile
{
public:
    // Empty tables with the given label, no reader or images, reference count 1. Opened with
    // InitializeRead or InitializeReadFromReader.
    explicit SerializedFile(MemLabel label);
    // Over a reader the caller keeps (metadata tests): read offset startPosition, read end the
    // reader's length.
    SerializedFile(CacheReaderBase* reader, uint32_t startPosition, uint32_t loadOptions);
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at path through a block-cached reader (cacheBlockSize bytes a block) and
    // keeps the given resource images (owned from now on; may be null). readEnd
    // kSerializedFileReadToEnd means the reader's length. Returns ReadHeader's result; -1 also when
    // the reader cannot be allocated (reported by the allocator).
    int InitializeRead(const EngineString& path, const ResourceImageGroup& images, uint32_t cacheBlockSize, bool readAhead,
        uint32_t options, uint32_t readOffset, uint32_t readEnd);
    // The same over a reader that already exists (memory, archives); owned when ownReader is set.
    int InitializeReadFromReader(CacheReaderBase* reader, bool ownReader, const ResourceImageGroup& images,
        uint32_t options, uint32_t readOffset, uint32_t readEnd);
    // Stores the options (0x100 added; 0x200 sets the swapped byte), then 0 without a reader,
    // else ReadHeader again.
    int ReadHeaderWithOptions(uint32_t options);

    // 0 on success, -1 for a refused file, 1 for a format newer than this player reads. Reads the
    // header at the read offset and hands the metadata block to the matching reader. A refused
    // file logs nothing here: it keeps the check that refused it (GetFailedCheck) and, unless the
    // metadata reader already reported it in its own words, the values it saw
    // (DescribeFailedCheck); what was read before the refusal stays in the file.
    int ReadHeader();
    // The check that refused the last header read; kNone after a read that passed or was never made.
    SerializedFileCheck GetFailedCheck() const { return m_FailedCheck; }
    // "Serialized file '<path>' failed its <check> check: <values>." for the last refusal, or empty
    // when there was none or it was already reported.
    EngineString DescribeFailedCheck() const;

    // Atomic: holders on the loading thread and the main thread share files.
    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the file (label Serialization, as it was made) when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    // Object table lookups, by bisection on the signed 64-bit local id.
    bool IsAvailable(int64_t localIdentifier) const;
    const TypeRecord* GetTypeOfObject(int64_t localIdentifier) const;
    // The caller knows the id is in the table.
    const TypeRecord* GetTypeOfExistingObject(int64_t localIdentifier) const;
    uint32_t GetByteStart(int64_t localIdentifier) const;
    uint32_t GetByteSize(int64_t localIdentifier) const;
    const TypeTree* GetTypeTreeOfObject(int64_t localIdentifier) const;
    // False when absent; the script reference is {-1, 0} for an entry without a script type.
    bool GetObjectInfo(int64_t localIdentifier, const TypeRecord*& type, ScriptTypeReference& script, MemLabel& label) const;
    int64_t GetHighestLocalID() const;
    // The ids of the objects whose class can be produced (has a factory), in table order.
    void CollectLocalIDs(dynamic_array<int64_t>& out) const;
    // Every id of a bare range of the object table.
    static void CollectLocalIDs(const ObjectTableEntry* begin, const ObjectTableEntry* end, dynamic_array<int64_t>& out);
    // Adds nothing when memory for another block runs out (reported by the allocator).
    void AddExternalRef(const ExternalFileReference& reference);

    // Reads the object with that local id into object, through the stored type tree when its
    // layout differs from the class's, else straight from the bytes. The tree of the object's
    // stored type goes to typeTree (may be null). An absent id leaves everything but the
    // safe-read flag untouched.
    void ReadObject(int64_t localIdentifier, ObjectCreationMode mode, bool persistent, const TypeTree** typeTree, bool* didSafeRead, Object& object);

    // Replaces obsolete ids and scripts of the built-in resources with their successor types.
    void PatchRemappedTypes();
    // A script type entry whose script is the built-in one of the default resources.
    bool IsBuiltinScriptEntry(const StoredTypeEntry& entry) const;

    // The metadata block of a little-endian (ReadMetadata) or big-endian (ReadMetadataSwapped)
    // file. dataOffset is added to every object's stored start; dataLimit is the first byte after
    // the object data. False for a refused block: the refusals with a message of their own (build
    // target, no types, script extraction, stripped flags, engine version, a type tree's) report
    // it as an error; the others are silent here and left to ReadHeader's detail line. Whatever
    // was read before a refusal stays in the file.
    bool ReadMetadata(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* block, size_t blockSize, uint32_t dataLimit);
    bool ReadMetadataSwapped(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* block, size_t blockSize, uint32_t dataLimit);

    // The index of an entry for (class, stripped, script type index), appended when none matches.
    // With an existing index, a match must also share that entry's class, and a new entry takes a
    // copy of that entry's tree and type hash when its hash is set; without memory for the copy the
    // new entry has no tree (reported by the allocator).
    int32_t FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t existingIndex);

    const dynamic_array<StoredTypeEntry>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectTableEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const ExternalReferenceList& GetExternalReferences() const { return m_ExternalReferences; }
    uint32_t GetStartPosition() const { return m_StartPosition; }
    uint32_t GetReadEnd() const { return m_ReadEnd; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }
    uint8_t GetFileEndianness() const { return m_FileEndianness; }
    uint32_t GetLoadOptions() const { return m_LoadOptions; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    // The reader's name for the file; empty without a reader.
    EngineString GetPathName() const;

private:
    struct MetadataRead;
    bool ReadMetadataBlock(MetadataRead& read);
    bool ReadMetadataRecordingRefusal(MetadataRead& read);
    int RefuseHeader(SerializedFileCheck check, const EngineString& detail);
    bool ReadTypeRecords(MetadataRead& read);
    bool ReadObjectRecords(MetadataRead& read);
    // A little-endian table of format 17 or later known to lie whole in the block from firstRecord.
    bool ReadFixedObjectRecords(MetadataRead& read, int32_t objectCount, size_t firstRecord);
    // The refusal of an object naming a type outside the list.
    bool RefuseObjectType(MetadataRead& read, const ObjectTableEntry& object, int32_t typeIndex);
    // Moves the object's start past the data offset after checking its range, and appends it.
    bool PlaceObject(MetadataRead& read, ObjectTableEntry& object, int32_t typeIndex);
    bool ReadScriptTypes(MetadataRead& read);
    bool ReadExternalReferences(MetadataRead& read);
    bool CheckEngineVersion(const EngineString& engineVersion);
    bool FindScriptOfObject(const ObjectTableEntry& object, uint32_t dataOffset, const StoredTypeEntry& type, bool swap, int16_t& scriptTypeIndex);
    bool SortObjectTable();
    const ObjectTableEntry* FindObject(int64_t localIdentifier) const;

    dynamic_array<StoredTypeEntry> m_Types;
    MemLabel m_Label;
    uint32_t m_StartPosition;
    uint32_t m_ReadEnd;
    dynamic_array<ObjectTableEntry> m_Objects;
    uint8_t m_FileEndianness;
    uint32_t m_LoadOptions;
    bool m_HasTypeTrees;
    int32_t m_TargetPlatform;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    ExternalReferenceList m_ExternalReferences;
    CacheReaderBase* m_Reader;
    // m_Reader as its objects' cursors bind it, asked once rather than per object.
    CacheReaderBinding m_ReaderBinding;
    // The block the last object read ended in, still locked: the next object mostly starts there.
    CachedStreamReader::KeptBlock m_KeptObjectBlock;
    bool m_OwnsReader;
    ResourceImage* m_ResourceImages[3];
    std::atomic<int32_t> m_ReferenceCount;
    SerializedFileCheck m_FailedCheck;
    // Set by the metadata reader: its refusal, with what it saw, for ReadHeader to report.
    EngineString m_FailedCheckDetail;
};

// The options the persistent store opens one of its own files with: the built-in resources bit
// for the default and editor resource files (names compared ignoring ASCII case).
uint32_t SerializedFileOptionsForPath(const EngineString& pathName);
// The store's opening of one of its files: a new file (label Serialization) at fullPath with the
// "resG" and "res" companions loaded as images when withResourceImages is set ("resS" is streamed),
// block size 7168, read to the end. On 0 the caller holds the one reference; otherwise file is null.
int OpenSerializedFile(const EngineString& fullPath, bool withResourceImages, uint32_t options, SerializedFile*& file);
// The store's messages for an opening result: empty for 0, the newer-version text for 1, the
// unknown-error text otherwise.
EngineString GetSerializedFileLoadErrorMessage(int result, const EngineString& pathName);

// Logs how many bytes a read consumed against the stored size, naming the class as well as it can.
void ReportMismatchedSerialization(const TypeRecord* type, int32_t expectedBytes, int32_t readBytes, Object* object);
// How a script behaviour's script class is named in that report: fills the full class name and
// returns true when the behaviour's script can be found. Installed by the scripting layer.
typedef bool (*ScriptBehaviourClassNameProvider)(Object& behaviour, EngineString& fullClassName);
void SetScriptBehaviourClassNameProvider(ScriptBehaviourClassNameProvider function);

// Copies the text from the cursor up to its NUL into out and moves the cursor past the NUL. A text
// that runs to the end is copied whole, the cursor stops at the end and the result is false: the
// fields that should follow it cannot be there.
bool ReadNullTerminatedString(EngineString& out, const uint8_t*& cursor, const uint8_t* end);

// Reads the "m_Script" reference of a script component's data at position through the cache,
// finding its offset from the fixed sizes of the fields before it in the type tree. False, nothing
// logged, when the root has no such child, a field of variable size comes before it, or the
// reference would lie past the end of the file.
bool ExtractScriptReference(const TypeTree& tree, uint64_t position, CacheReaderBase& reader, bool swap, ScriptTypeReference& out);

// The build targets whose data this player can load.
bool IsAcceptedTargetPlatform(int32_t targetPlatform);

// SerializedFile: the header and the metadata block of every format from 2 to 17, in either byte
// order. Data files may be damaged, so every count is bounded by the bytes left before anything is
// sized to it, and every field must lie inside the block.
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ObsoleteTypeRemapping.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/ByteSwap.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
    const char kBuildTargetMessage[] =
        "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
        "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
        "File's Build target is: %d\n";
    const char kNoTypesMessage[] = "Unable to load type information from this file.";
    const char kScriptExtractionMessage[] = "Script extraction failure";
    const char kInvalidFileMessage[] = "Invalid serialized file. File: \"%s\"";
    const char kVersionMessage[] = "Invalid serialized file version. File: \"%s\". Expected version: 2017.4.2f2. Actual version: %s.";
    // The detail of a refusal that has no message of its own.
    const char kHeaderCheckFailedMessage[] = "Serialized file '%s' failed its %s check: %s.";

    // Compared instead of the engine version when the stored version text has a second line.
    const char kDataCompatibilityTag[] = "2";

    // Stands for a class that is not known, both in stored ids and as the answer for a null type
    // record.
    constexpr int32_t kNoPersistentTypeID = -1;
    constexpr int32_t kTargetPlatformUnknown = -2;

    const int32_t kAcceptedTargetPlatforms[] = {2, 3, 4, 5, 17, 19, 21, 24, 25, 27};

    // The words of the header are big-endian whatever the byte order of the metadata: the bytes 0,
    // 0, 0, 17 give 17. Widening before the shift keeps a first byte of 0x80 or more out of the
    // sign bit of an int.
    uint32_t LoadBigEndian32(const uint8_t* at)
    {
        return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
    }

    // A null type gets an id as well, so entries of unknown class can be compared with each other
    // like the rest.
    int32_t PersistentTypeIDOf(const TypeRecord* type)
    {
        return type != nullptr ? type->persistentTypeID : kNoPersistentTypeID;
    }

    // Stored ids of script types are negative in old files and name no engine class.
    const TypeRecord* ClassOfStoredID(int32_t persistentTypeID, uint32_t formatVersion)
    {
        // The id -1 names no class in any format. The other negative ids are ruled out before
        // format 16 alone.
        if (persistentTypeID == kNoPersistentTypeID || (formatVersion < 16 && persistentTypeID < 0))
            return nullptr;
        return TypeForPersistentID(persistentTypeID);
    }

    // The values an entry keeps when its format does not store the field: no known class, not
    // stripped, script index -1 for no script, and no type tree.
    StoredTypeEntry FreshStoredType()
    {
        StoredTypeEntry entry;
        entry.m_Type = nullptr;
        entry.m_ScriptIdHash = Hash128();
        entry.m_TypeHash = Hash128();
        entry.m_Stripped = 0;
        entry.m_LayoutCheckAllowed = 1;
        entry.m_ScriptTypeIndex = -1;
        entry.m_TypeTree = nullptr;
        entry.m_LayoutState = -1;
        return entry;
    }

    // A lower bound for the bytes of one type record, used to test a stored count. It must not be
    // too high, or sound files would be refused, so the script hash, which some records lack, is
    // left out. Format 17 without type trees gives 4 + 1 + 2 and a type hash, 23 bytes with a hash
    // of four words.
    size_t MinimumTypeRecordSize(uint32_t formatVersion, bool hasTypeTrees)
    {
        size_t size = 4;
        if (formatVersion >= 16)
            size += 1;
        if (formatVersion >= 17)
            size += 2;
        if (formatVersion >= 13)
            size += sizeof(Hash128);
        if (hasTypeTrees)
        {
            // Format 11 falls between the two blob ranges and still stores its trees node by node.
            bool blob = formatVersion == 10 || formatVersion >= 12;
            // A blob holds at least its head and the root node.
            size += blob ? 8 + sizeof(TypeTreeNode) : MinimumLegacyTypeTreeNodeSize(int(formatVersion));
        }
        return size;
    }

    // The size of an object record from format 17 on: local id, start, size, type index.
    constexpr size_t kFixedObjectRecordBytes = 20;

    // From the field lists of the object record; alignment may add to these, never take away.
    size_t MinimumObjectRecordSize(uint32_t formatVersion)
    {
        // Format 14 has 8 + 4 + 4 + 4 bytes for id, start, size and type, then 2 for the class id
        // and 2 for the script index: 24. Format 15 adds the stripped byte, and 16 drops the class
        // id: 25 - 2 = 23. Before 14 the id takes 4 bytes, so 16 + 2 + 2 gives 20, the size that
        // format 17 reaches with 8 + 12.
        switch (formatVersion)
        {
            case 14: return 24;
            case 15: return 25;
            case 16: return 23;
            default: return 20;
        }
    }

    // A file index of 4 bytes and a local id of 8, or of 4 before format 14. Alignment between the
    // two is not counted, because a lower bound is wanted.
    size_t MinimumScriptTypeRecordSize(uint32_t formatVersion)
    {
        return formatVersion >= 14 ? 12 : 8;
    }

    // The first byte is the terminator of an empty path name. Format 5 adds the GUID and a 4-byte
    // type, and format 6 a second text, which takes at least its own terminator.
    size_t MinimumExternalRecordSize(uint32_t formatVersion)
    {
        size_t size = 1;
        if (formatVersion >= 5)
            size += sizeof(GUID) + 4;
        if (formatVersion >= 6)
            size += 1;
        return size;
    }
}

const char* SerializedFileCheckName(SerializedFileCheck check)
{
    switch (check)
    {
        case SerializedFileCheck::kSize: return "size";
        case SerializedFileCheck::kVersion: return "version";
        case SerializedFileCheck::kByteOrder: return "byte order";
        case SerializedFileCheck::kRange: return "range";
        case SerializedFileCheck::kTable: return "table";
        case SerializedFileCheck::kNone: break;
    }
    // Reached for kNone and for a value outside the enumeration.
    return "none";
}

bool IsAcceptedTargetPlatform(int32_t targetPlatform)
{
    for (int32_t accepted : kAcceptedTargetPlatforms)
    {
        if (accepted == targetPlatform)
            return true;
    }
    return false;
}

// The caller's cursor follows the bounded one whether or not the text was terminated, so a caller
// must look at the result before it goes on from there.
bool ReadNullTerminatedString(EngineString& out, const uint8_t*& cursor, const uint8_t* end)
{
    BoundedByteCursor text = BoundedByteCursor::Between(cursor, end, false);
    const bool terminated = text.ReadText(out);
    cursor = text.Current();
    return terminated;
}

// Finds the script reference without loading the object. It adds up the sizes of the root's direct
// children until it meets m_Script, then reads two 32-bit words at that offset: file index and
// local id. False means that the field is absent, lies behind a field of variable size or would
// pass the end of the file.
bool ExtractScriptReference(const TypeTree& tree, uint64_t position, CacheReaderBase& reader, bool swap, ScriptTypeReference& out)
{
    uint64_t offset = 0;
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        const TypeTreeNode* node = TypeTreeNodeAt(child);
        if (strcmp(TypeTreeFieldName(child), "m_Script") == 0)
        {
            // The reference must lie inside the file.
            if (position + offset + 8 > reader.GetFileLength())
                return false;
            uint32_t words[2];
            ReadFromCache(reader, words, static_cast<size_t>(position + offset), sizeof(words));
            if (swap)
            {
                words[0] = SwapBytes<uint32_t>(words[0]);
                words[1] = SwapBytes<uint32_t>(words[1]);
            }
            // The words are taken as signed, so a negative 32-bit local id keeps its value in the
            // 64-bit field.
            out.m_FileIndex = static_cast<int32_t>(words[0]);
            out.m_LocalIdentifier = static_cast<int32_t>(words[1]);
            return true;
        }
        // A field of variable size hides where the ones after it start.
        if (node->m_ByteSize < 0)
            return false;
        offset += uint64_t(node->m_ByteSize);
        // The offset is rounded up from the start of the object: fields of 12, 4 and 1 bytes end
        // at 17, and if the last one is flagged the next starts at 20.
        if ((node->m_MetaFlag & kTypeTreeAlignBytesFlag) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

// ---- external references ----

ExternalReferenceList::~ExternalReferenceList()
{
    // The blocks are raw memory whose entries were built in place, those past the current size
    // included. So whole blocks are destroyed by hand before the memory is freed.
    for (ExternalFileReference* block : m_Blocks)
    {
        for (size_t i = 0; i < kBlockSize; ++i)
            block[i].~ExternalFileReference();
        KAVRI_FREE(kMemSerialization, block);
    }
}

// Grows by whole blocks, so entries already handed out stay where they are, and one entry more
// than a block holds needs a second block. If memory runs out the size is unchanged, and blocks
// added so far remain for a later attempt. Shrinking frees no block.
bool ExternalReferenceList::resize(size_t count)
{
    size_t blocksNeeded = (count + kBlockSize - 1) / kBlockSize;
    while (m_Blocks.size() < blocksNeeded)
    {
        void* memory = KAVRI_MALLOC(kMemSerialization, sizeof(ExternalFileReference) * kBlockSize);
        if (memory == nullptr)
            return false;
        ExternalFileReference* block = static_cast<ExternalFileReference*>(memory);
        for (size_t i = 0; i < kBlockSize; ++i)
            new (block + i) ExternalFileReference();
        m_Blocks.push_back(block);
    }
    // Dropped entries are reset now because their storage is reused: a later growth inside the
    // same block builds nothing anew and would otherwise show the old references.
    for (size_t i = count; i < m_Size; ++i)
        (*this)[i] = ExternalFileReference();
    m_Size = count;
    return true;
}

// ---- the file ----

SerializedFile::SerializedFile(MemLabel label)
    : m_Types(label)
    , m_Label(label)
    , m_StartPosition(0)
    , m_ReadEnd(0)
    , m_Objects(label)
    , m_FileEndianness(0)
    , m_LoadOptions(0)
    , m_HasTypeTrees(false)
    , m_TargetPlatform(kTargetPlatformUnknown)
    , m_ScriptTypes(label)
    , m_Reader(nullptr)
    , m_OwnsReader(false)
    , m_ResourceImages{nullptr, nullptr, nullptr}
    , m_ReferenceCount(1)
    , m_FailedCheck(SerializedFileCheck::kNone)
    , m_FailedCheckDetail(kMemSerialization)
{
}

// The reader is borrowed: m_OwnsReader stays false and the destructor leaves it alone. The header
// is not read here, which takes a call of ReadHeaderWithOptions.
SerializedFile::SerializedFile(CacheReaderBase* reader, uint32_t startPosition, uint32_t loadOptions)
    : SerializedFile(kMemSerialization)
{
    m_Reader = reader;
    if (reader != nullptr)
        m_ReaderBinding = CacheReaderBinding::Of(*reader);
    m_StartPosition = startPosition;
    m_ReadEnd = reader != nullptr ? reader->GetFileLength() : 0;
    m_LoadOptions = loadOptions;
}

SerializedFile::~SerializedFile()
{
    // The kept block is given back while the reader still exists.
    CachedStreamReader::ReleaseKeptBlock(m_KeptObjectBlock);
    if (m_OwnsReader)
        KAVRI_DELETE(m_Reader, m_Label);
    for (ResourceImage*& image : m_ResourceImages)
    {
        if (image != nullptr)
            KAVRI_DELETE(image, kMemResource);
    }
    // The entries hold plain pointers, and no two share a tree, because FindOrAddType copies the
    // tree for an entry it adds. So one delete per entry is right.
    for (StoredTypeEntry& entry : m_Types)
        KAVRI_DELETE(entry.m_TypeTree, kMemTypeTree);
}

void SerializedFile::Release()
{
    // The count starts at 1 for the creator. fetch_sub returns the value from before, so 1 means
    // that this was the last reference. The acquire and release order makes what other threads did
    // before their release visible to the one that deletes.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, kMemSerialization);
}

int SerializedFile::InitializeRead(const EngineString& path, const ResourceImageGroup& images, uint32_t cacheBlockSize, bool readAhead,
    uint32_t options, uint32_t readOffset, uint32_t readEnd)
{
    CacheReaderBase* reader = KAVRI_NEW(FileCacheReader, m_Label)(m_Label, path, cacheBlockSize, readAhead);
    // Out of memory (already reported): without its reader the file cannot be read.
    if (reader == nullptr)
        return -1;
    // The reader was made here, so its ownership passes to the file.
    return InitializeReadFromReader(reader, true, images, options, readOffset, readEnd);
}

// Can be called again on a file that was read before: the kept block, an owned reader and the
// images of the last call are let go first. The file becomes the owner of the images it is given,
// and of the reader if ownReader is set.
int SerializedFile::InitializeReadFromReader(CacheReaderBase* reader, bool ownReader, const ResourceImageGroup& images,
    uint32_t options, uint32_t readOffset, uint32_t readEnd)
{
    m_StartPosition = readOffset;
    CachedStreamReader::ReleaseKeptBlock(m_KeptObjectBlock);
    if (m_OwnsReader)
        KAVRI_DELETE(m_Reader, m_Label);
    m_Reader = reader;
    m_ReaderBinding = reader != nullptr ? CacheReaderBinding::Of(*reader) : CacheReaderBinding();
    m_OwnsReader = ownReader && reader != nullptr;
    // The marker for the whole file is replaced by the real length. An explicit end is kept as
    // given, even if it is past the end of the reader, because ReadHeader limits it to the file
    // length.
    m_ReadEnd = readEnd == kSerializedFileReadToEnd && reader != nullptr ? reader->GetFileLength() : readEnd;
    for (int kind = 0; kind < kResourceImageKindCount; ++kind)
    {
        // An image handed in a second time must survive, since the same pointer is stored again
        // just below.
        if (m_ResourceImages[kind] != nullptr && m_ResourceImages[kind] != images.resourceImages[kind])
            KAVRI_DELETE(m_ResourceImages[kind], kMemResource);
        m_ResourceImages[kind] = images.resourceImages[kind];
    }
    m_LoadOptions = options | kReadingSerializedFileOption;
    // A first value taken from the options. Once a header is read, its own byte order replaces it.
    m_FileEndianness = (options & kSwapEndianOption) != 0 ? 1 : 0;
    return m_Reader != nullptr ? ReadHeader() : 0;
}

// Reads the header through the reader, range and images already set, changing the options alone.
int SerializedFile::ReadHeaderWithOptions(uint32_t options)
{
    m_LoadOptions = options | kReadingSerializedFileOption;
    if ((options & kSwapEndianOption) != 0)
        m_FileEndianness = 1;
    return m_Reader != nullptr ? ReadHeader() : 0;
}

EngineString SerializedFile::GetPathName() const
{
    return m_Reader != nullptr ? m_Reader->GetPathName() : EngineString();
}

// Gives the index of an entry with this class, stripped state and script index, adding one if
// there is none. Adding may move the table, so references to entries held from before the call
// must not be used after it. An existing index outside the table counts as none given.
int32_t SerializedFile::FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t existingIndex)
{
    int32_t wantedID = PersistentTypeIDOf(type);
    bool hasExisting = existingIndex >= 0 && size_t(existingIndex) < m_Types.size();
    // An entry of another class than the existing one may describe another stored layout, so only
    // entries of the existing entry's own class are shared.
    if (!hasExisting || PersistentTypeIDOf(m_Types[existingIndex].m_Type) == wantedID)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const StoredTypeEntry& entry = m_Types[i];
            if (PersistentTypeIDOf(entry.m_Type) == wantedID && (entry.m_Stripped != 0) == stripped && entry.m_ScriptTypeIndex == scriptTypeIndex)
                return static_cast<int32_t>(i);
        }
    }

    StoredTypeEntry added = FreshStoredType();
    added.m_Type = type;
    added.m_Stripped = stripped ? 1 : 0;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    // The new entry describes the same stored layout, so it takes over the hash and gets its own
    // copy of the tree. This happens before push_back, which may move the entry read here.
    if (hasExisting && m_Types[existingIndex].m_TypeHash.IsValid())
    {
        const StoredTypeEntry& existing = m_Types[existingIndex];
        if (existing.m_TypeTree != nullptr)
            added.m_TypeTree = KAVRI_NEW(TypeTree, kMemTypeTree)(*existing.m_TypeTree);
        added.m_TypeHash = existing.m_TypeHash;
    }
    m_Types.push_back(added);
    return static_cast<int32_t>(m_Types.size() - 1);
}

// One read of a metadata block: a cursor that never leaves the block (counted from its first byte,
// which alignment is measured from), and the state that lives only while the block is read.
struct SerializedFile::MetadataRead : BoundedByteCursor
{
    uint32_t formatVersion;
    // Added to the stored start of an object. The limit below is the first byte past the object
    // data.
    uint32_t dataOffset;
    uint32_t dataLimit;
    // Before format 16, objects name their type by the raw stored id.
    HashMap<int32_t, int32_t> typeKeys;
    // Before format 17, whether an object of each type has been met yet.
    dynamic_array<uint8_t> typeSeen;
    // The part of the block being read, for the detail of a field that breaks off inside it.
    const char* section;
    SerializedFileCheck failedCheck;
    EngineString failedDetail;
    // The refusal was reported in its own words (or as an allocation failure) already.
    bool reported;

    MetadataRead(const uint8_t* block, size_t size, bool swap, uint32_t version, uint32_t offset, uint32_t limit)
        : BoundedByteCursor(block, size, swap), formatVersion(version), dataOffset(offset), dataLimit(limit)
        , typeKeys(kMemSerialization), typeSeen(kMemSerialization), section("header of the block")
        , failedCheck(SerializedFileCheck::kNone), failedDetail(kMemSerialization), reported(false) {}

    // Each returns false, for "return read.Refuse(...)".
    bool Refuse(SerializedFileCheck check, const EngineString& detail)
    {
        failedCheck = check;
        failedDetail = detail;
        return false;
    }
    // Leaves the detail empty, so DescribeFailedCheck has no text to give for a refusal that was
    // already logged.
    bool Reported(SerializedFileCheck check)
    {
        failedCheck = check;
        reported = true;
        return false;
    }

    bool ReadHash128(Hash128& hash)
    {
        // The words pass through a local array, so a read that fails leaves the hash as it was.
        // Their byte order is left to ReadWords.
        uint32_t words[4];
        if (!ReadWords(words))
            return false;
        memcpy(hash.hashData.u32, words, sizeof(words));
        return true;
    }

    bool ReadGUID(GUID& guid) { return ReadWords(guid.data); }
};

bool SerializedFile::ReadMetadata(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* block, size_t blockSize, uint32_t dataLimit)
{
    MetadataRead read(block, blockSize, false, formatVersion, dataOffset, dataLimit);
    return ReadMetadataRecordingRefusal(read);
}

bool SerializedFile::ReadMetadataSwapped(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* block, size_t blockSize, uint32_t dataLimit)
{
    MetadataRead read(block, blockSize, true, formatVersion, dataOffset, dataLimit);
    return ReadMetadataRecordingRefusal(read);
}

// Turns the three ways to fail into one recorded check. A refusal brings its own check and detail,
// a reported one brings the check alone, and a read that ran out becomes a table failure with a
// position, such as "the object table breaks off at byte 40 of the 52-byte metadata block".
bool SerializedFile::ReadMetadataRecordingRefusal(MetadataRead& read)
{
    m_FailedCheck = SerializedFileCheck::kNone;
    m_FailedCheckDetail.clear();
    if (ReadMetadataBlock(read))
        return true;
    // A read that simply ran out of block names the part it was in.
    m_FailedCheck = read.failedCheck != SerializedFileCheck::kNone ? read.failedCheck : SerializedFileCheck::kTable;
    if (!read.reported)
    {
        m_FailedCheckDetail = !read.failedDetail.empty() ? read.failedDetail
            : Format("the %s breaks off at byte %zu of the %zu-byte metadata block", read.section, read.Position(), read.Size());
    }
    return false;
}

// The parts are read in their stored order, one starting where the last stopped, so a field read
// or skipped in the wrong format shifts everything after it. The script types are cleared this
// early because before format 11 the object table fills them itself.
bool SerializedFile::ReadMetadataBlock(MetadataRead& read)
{
    const uint32_t version = read.formatVersion;
    if (version < kMinimumSerializedFileVersion || version > kCurrentSerializedFileVersion)
        return read.Refuse(SerializedFileCheck::kVersion, Format("format version %u is outside %u to %u", version, kMinimumSerializedFileVersion, kCurrentSerializedFileVersion));
    // A header read again starts its script types afresh.
    m_ScriptTypes.clear();

    EngineString engineVersion(kMemSerialization);
    read.section = "engine version";
    if (version >= 7 && !read.ReadText(engineVersion))
        return false;

    if (version >= 8)
    {
        read.section = "target platform";
        if (!read.ReadInt32(m_TargetPlatform))
            return false;
        if (!IsAcceptedTargetPlatform(m_TargetPlatform))
        {
            ErrorString(Format(kBuildTargetMessage, m_TargetPlatform).c_str());
            return read.Reported(SerializedFileCheck::kVersion);
        }
    }

    if (version >= 13)
    {
        read.section = "type tree flag";
        uint8_t hasTypeTrees;
        if (!read.ReadUInt8(hasTypeTrees))
            return false;
        // Formats before 13 have no such flag, and their type records contain trees.
        m_HasTypeTrees = hasTypeTrees != 0;
    }
    else
        m_HasTypeTrees = true;

    if (!ReadTypeRecords(read))
        return false;

    read.section = "value after the type table";
    // These formats store four more bytes here. Unless they are passed over, the object count
    // would be read from them.
    if (version >= 7 && version <= 13 && !read.Skip(4))
        return false;

    if (!ReadObjectRecords(read))
        return false;

    // Checked after the object table, because a file without objects passes whatever its version.
    if (!CheckEngineVersion(engineVersion))
        return read.Reported(SerializedFileCheck::kVersion);

    if (version >= 11 && !ReadScriptTypes(read))
        return false;

    if (!ReadExternalReferences(read))
        return false;

    if (version >= 5)
    {
        read.section = "user information";
        EngineString userInformation(kMemSerialization);
        if (!read.ReadText(userInformation))
            return false;
    }
    // Bytes left over mean that the fields were not where the format puts them, so the tables read
    // from them cannot be relied on either.
    if (!read.AtEnd())
        return read.Refuse(SerializedFileCheck::kSize, Format("%zu bytes of the metadata block are left after its last field", read.Left()));
    // Lookups search the table by local id and need it in order. Records may be stored in another
    // order, so sorting waits until the table is complete.
    if (!SortObjectTable())
        return read.Refuse(SerializedFileCheck::kTable, EngineString("two objects of the object table share one local id"));
    return true;
}

bool SerializedFile::ReadTypeRecords(MetadataRead& read)
{
    const uint32_t version = read.formatVersion;
    read.section = "type table";
    int32_t typeCount;
    if (!read.ReadInt32(typeCount))
        return false;
    // From format 16 on a file may have no types. Before that at least one is demanded, and
    // ReadObjectRecords relies on it when it falls back to entry 0.
    if (typeCount <= 0 && version < 16)
    {
        ErrorString(kNoTypesMessage);
        return read.Reported(SerializedFileCheck::kTable);
    }
    // Tested before the table is sized: 1000 records of at least 23 bytes need 23000 bytes left in
    // the block, so a damaged count cannot ask for a huge allocation.
    if (!read.CountFits(typeCount, MinimumTypeRecordSize(version, m_HasTypeTrees)))
        return read.Refuse(SerializedFileCheck::kTable, Format("type count %d does not fit the %zu bytes left", typeCount, read.Left()));

    // Clearing the table would not free the trees, which the entries hold as plain pointers. They
    // are left from an earlier read of the header.
    for (StoredTypeEntry& entry : m_Types)
        KAVRI_DELETE(entry.m_TypeTree, kMemTypeTree);
    m_Types.clear();
    m_Types.resize_initialized(size_t(typeCount), FreshStoredType());
    // A table that could not grow shows up in its size.
    if (m_Types.size() != size_t(typeCount))
        return read.Reported(SerializedFileCheck::kTable);

    for (int32_t i = 0; i < typeCount; ++i)
    {
        StoredTypeEntry& entry = m_Types[i];
        int32_t storedID;
        if (!read.ReadInt32(storedID))
            return false;
        entry.m_Type = ClassOfStoredID(storedID, version);
        if (version >= 16 && !read.ReadUInt8(entry.m_Stripped))
            return false;
        if (version >= 17 && !read.ReadInt16(entry.m_ScriptTypeIndex))
            return false;
        if (version >= 13)
        {
            // The script hash is stored for script types alone: the MonoBehaviour id, -1 and,
            // before format 16, the other negative ids. Reading it for another type would take the
            // type hash for it and shift the rest.
            bool scriptType = storedID == kMonoBehaviourPersistentTypeID || storedID == kNoPersistentTypeID || (version < 16 && storedID < 0);
            if (scriptType && !read.ReadHash128(entry.m_ScriptIdHash))
                return false;
            if (!read.ReadHash128(entry.m_TypeHash))
                return false;
        }
        if (m_HasTypeTrees)
        {
            TypeTree* tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            if (tree == nullptr)
                return read.Reported(SerializedFileCheck::kTable);
            // The tree is read with a cursor of its own, and the shared one moves on after
            // success. The entry gets the tree last, so a tree that cannot be read is deleted here
            // and not left in the table.
            const uint8_t* cursor = read.Current();
            if (!ReadTypeTree(*tree, cursor, read.End(), version, read.Swapped()))
            {
                KAVRI_DELETE(tree, kMemTypeTree);
                return read.Refuse(SerializedFileCheck::kTable, Format("the type tree of stored type %d (entry %d) cannot be read", storedID, i));
            }
            read.MoveTo(cursor);
            entry.m_TypeTree = tree;
        }
        if (version < 16)
        {
            HashMap<int32_t, int32_t>::Slot* slot = read.typeKeys.Insert(storedID);
            if (slot == nullptr)
                return read.Reported(SerializedFileCheck::kTable);
            slot->value = i;
        }
    }
    return true;
}

bool SerializedFile::FindScriptOfObject(const ObjectTableEntry& object, uint32_t dataOffset, const StoredTypeEntry& type, bool swap, int16_t& scriptTypeIndex)
{
    ScriptTypeReference reference;
    // The stored start still counts from the data offset, since PlaceObject has not run for this
    // object yet. Both that offset and the position of the file inside the reader must be added,
    // in 64 bits.
    uint64_t position = uint64_t(m_StartPosition) + dataOffset + object.m_ByteStart;
    if (type.m_TypeTree == nullptr || m_Reader == nullptr || !ExtractScriptReference(*type.m_TypeTree, position, *m_Reader, swap, reference))
    {
        ErrorString(kScriptExtractionMessage);
        return false;
    }
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        // Objects with the same script share one table entry.
        if (m_ScriptTypes[i] == reference)
        {
            scriptTypeIndex = static_cast<int16_t>(i);
            return true;
        }
    }
    // The index is stored in 16 bits wherever it is kept.
    if (m_ScriptTypes.size() > size_t(INT16_MAX))
    {
        ErrorString(kScriptExtractionMessage);
        return false;
    }
    // The test above lets the table grow to 32768 entries, so the highest index is 32767 and the
    // cast to 16 bits keeps its value.
    m_ScriptTypes.push_back(reference);
    scriptTypeIndex = static_cast<int16_t>(m_ScriptTypes.size() - 1);
    return true;
}

// Reads the object records of every format, and before format 17 also completes the type table
// from them. Those records hold facts that later formats keep with the type: the script index, the
// stripped state and, before 16, the class id.
bool SerializedFile::ReadObjectRecords(MetadataRead& read)
{
    const uint32_t version = read.formatVersion;
    read.section = "object table";
    int32_t objectCount;
    if (!read.ReadInt32(objectCount))
        return false;
    if (!read.CountFits(objectCount, MinimumObjectRecordSize(version)))
        return read.Refuse(SerializedFileCheck::kTable, Format("object count %d does not fit the %zu bytes left", objectCount, read.Left()));
    m_Objects.clear();
    m_Objects.reserve(size_t(objectCount));
    if (version < 17)
        read.typeSeen.resize_initialized(m_Types.size(), 0);

    // Records of format 17 and later have one size, a multiple of the alignment: once the first
    // is aligned, a table that lies whole in the block needs one bounds check, not one per field.
    // Big-endian blocks and tables that break off take the field-by-field reader below.
    if (version >= 17 && !read.Swapped() && objectCount > 0)
    {
        // The start is rounded up to a multiple of 4: position 41 gives 44. With 1000 objects the
        // block must then have 20000 bytes from there. The product is made in 64 bits so that it
        // cannot wrap.
        const size_t first = (read.Position() + 3) & ~size_t(3);
        if (first <= read.Size() && uint64_t(read.Size() - first) >= uint64_t(objectCount) * kFixedObjectRecordBytes)
            return ReadFixedObjectRecords(read, objectCount, first);
    }

    for (int32_t i = 0; i < objectCount; ++i)
    {
        // Padding too: object tables are compared and written bytewise.
        ObjectTableEntry object;
        memset(&object, 0, sizeof(object));
        int32_t typeKey = 0;
        int16_t classID = kNoPersistentTypeID;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        bool ok = true;
        if (version >= 14)
            ok = read.Align() && read.ReadInt64(object.m_LocalIdentifier);
        else
        {
            int32_t localIdentifier;
            // Read into a signed 32-bit local first, so a negative id is still negative in the
            // 64-bit field.
            ok = read.ReadInt32(localIdentifier);
            object.m_LocalIdentifier = localIdentifier;
        }
        // From here on a failed read stops the ones after it, so a single test below covers the
        // whole record.
        ok = ok && read.ReadUInt32(object.m_ByteStart) && read.ReadUInt32(object.m_ByteSize) && read.ReadInt32(typeKey);
        if (ok && version < 16)
            ok = read.ReadInt16(classID);
        // Up to format 10 these two bytes are passed over. Formats 11 to 16 keep the script index
        // in them, and format 17 has it in the type record.
        if (ok && version <= 10)
            ok = read.Skip(2);
        else if (ok && version <= 16)
            ok = read.ReadInt16(scriptTypeIndex);
        if (ok && (version == 15 || version == 16))
            ok = read.ReadUInt8(stripped);
        if (!ok)
            return false;

        int32_t typeIndex = typeKey;
        if (version < 16)
        {
            HashMap<int32_t, int32_t>::Slot* slot = read.typeKeys.Find(typeKey);
            // An unknown id falls back to the first type. That entry exists, because formats
            // before 16 are refused without types.
            typeIndex = slot != nullptr ? slot->value : 0;

            StoredTypeEntry& entry = m_Types[typeIndex];
            if (entry.m_Type == nullptr || entry.m_Type->persistentTypeID == kNoPersistentTypeID)
            {
                // The type record named no known class, so the object's class id supplies it.
                // Since the class did not come from the type record, the layout check is turned
                // off for the entry.
                entry.m_Type = ClassOfStoredID(classID, version);
                entry.m_LayoutCheckAllowed = 0;
            }
            else if (classID != entry.m_Type->persistentTypeID)
            {
                const TypeRecord* objectClass = ClassOfStoredID(classID, version);
                // The object is of another class than its type record, so it gets an entry of that
                // class. The call may move the table, so the entry is reached by its index
                // afterwards and not through the reference above.
                typeIndex = FindOrAddType(objectClass, stripped != 0, scriptTypeIndex, typeIndex);
                m_Types[typeIndex].m_LayoutCheckAllowed = 0;
            }
        }
        else if (typeIndex < 0 || size_t(typeIndex) >= m_Types.size())
            return RefuseObjectType(read, object, typeIndex);

        if (version < 11 && PersistentTypeIDOf(m_Types[typeIndex].m_Type) == kMonoBehaviourPersistentTypeID)
        {
            // Records before format 11 have no script index, so it is taken from the object's own
            // data.
            if (!FindScriptOfObject(object, read.dataOffset, m_Types[typeIndex], read.Swapped(), scriptTypeIndex))
                return read.Reported(SerializedFileCheck::kTable);
        }

        if (version < 17)
        {
            // FindOrAddType may have added entries since the last record, and this table must have
            // a byte for each of them. New bytes are 0, for not met yet.
            read.typeSeen.resize_initialized(m_Types.size(), 0);
            if (read.typeSeen.size() != m_Types.size())
                return read.Reported(SerializedFileCheck::kTable);
            // The first object of a type decides the stripped state and the script index of the
            // entry, which the type records before format 17 do not fully give.
            if (read.typeSeen[typeIndex] == 0)
            {
                read.typeSeen[typeIndex] = 1;
                m_Types[typeIndex].m_Stripped = stripped;
                m_Types[typeIndex].m_ScriptTypeIndex = scriptTypeIndex;
            }
            // Objects of one entry must agree on being stripped. A different script index is no
            // error and leads to another entry below.
            if (m_Types[typeIndex].m_Stripped != stripped)
            {
                ErrorString(Format(kInvalidFileMessage, GetPathName().c_str()).c_str());
                return read.Reported(SerializedFileCheck::kTable);
            }
            // If two objects of one stored type have the scripts 0 and 1, the first marks the
            // entry with 0 and the second moves to an entry with 1, which is found or added.
            if (m_Types[typeIndex].m_ScriptTypeIndex != scriptTypeIndex)
                typeIndex = FindOrAddType(m_Types[typeIndex].m_Type, stripped != 0, scriptTypeIndex, typeIndex);
        }

        if (!PlaceObject(read, object, typeIndex))
            return false;
    }
    return true;
}

// The caller has shown that the whole table lies in the block, so records are copied without a
// bounds check of their own. The type index and the data range are still tested for each object.
bool SerializedFile::ReadFixedObjectRecords(MetadataRead& read, int32_t objectCount, size_t firstRecord)
{
    static_assert(std::endian::native == std::endian::little, "little-endian records are copied as they lie");
    const uint8_t* record = read.Block() + firstRecord;
    for (int32_t i = 0; i < objectCount; ++i)
    {
        // Padding too: object tables are compared and written bytewise.
        ObjectTableEntry object;
        memset(&object, 0, sizeof(object));
        int32_t typeIndex;
        // The fields lie at the offsets 0, 8, 12 and 16 and end at 20. They are copied bytewise
        // because the block need not be aligned for them in memory.
        memcpy(&object.m_LocalIdentifier, record, 8);
        memcpy(&object.m_ByteStart, record + 8, 4);
        memcpy(&object.m_ByteSize, record + 12, 4);
        memcpy(&typeIndex, record + 16, 4);
        record += kFixedObjectRecordBytes;
        // A refusal leaves the cursor after the refused record, as the field-by-field reader does.
        const bool placed = typeIndex >= 0 && size_t(typeIndex) < m_Types.size()
            ? PlaceObject(read, object, typeIndex) : RefuseObjectType(read, object, typeIndex);
        if (!placed)
        {
            read.MoveTo(record);
            return false;
        }
    }
    // The shared cursor has not moved during the loop. It must be set past the table here, or the
    // script types would be read from the object records.
    return read.MoveTo(record);
}

// Shared by both record readers, so a bad type index gives the same text whichever path met it.
bool SerializedFile::RefuseObjectType(MetadataRead& read, const ObjectTableEntry& object, int32_t typeIndex)
{
    return read.Refuse(SerializedFileCheck::kTable, Format("object %lld names type %d of a table of %zu",
        static_cast<long long>(object.m_LocalIdentifier), typeIndex, m_Types.size()));
}

bool SerializedFile::PlaceObject(MetadataRead& read, ObjectTableEntry& object, int32_t typeIndex)
{
    // Checked in 64 bits: the data must end inside 32 bits and before the data limit.
    uint64_t start = uint64_t(object.m_ByteStart) + read.dataOffset;
    // In 32 bits a start of 4294967000 plus an offset of 4096 would wrap to 3800 and seem to lie
    // inside the file. An end equal to the limit is accepted.
    uint64_t end = start + object.m_ByteSize;
    if (end > UINT32_MAX || end > read.dataLimit)
    {
        return read.Refuse(SerializedFileCheck::kRange, Format("object %lld's data ends at byte %llu, past the end of the object data at %u",
            static_cast<long long>(object.m_LocalIdentifier), static_cast<unsigned long long>(end), read.dataLimit));
    }
    // From here on the start counts from the first byte of the file. It does not include
    // m_StartPosition, the place of the file inside its reader.
    object.m_ByteStart = static_cast<uint32_t>(start);
    object.m_TypeIndex = typeIndex;
    m_Objects.push_back(object);
    return true;
}

// The version matters just for objects stored without type trees, unless the options skip the
// check.
bool SerializedFile::CheckEngineVersion(const EngineString& engineVersion)
{
    if (m_Objects.empty() || m_HasTypeTrees || (m_LoadOptions & kSkipVersionCheckOption) != 0)
        return true;
    const char* text = engineVersion.c_str();
    const char* lineFeed = strchr(text, '\n');
    // With a second line the part after the line feed alone decides: "5.6.0f1\n2" passes by its
    // tag. A text of one line must equal the engine version exactly.
    bool matches = lineFeed != nullptr ? strcmp(lineFeed + 1, kDataCompatibilityTag) == 0 : strcmp(text, kEngineVersion) == 0;
    if (matches)
        return true;
    ErrorString(Format(kVersionMessage, GetPathName().c_str(), text).c_str());
    return false;
}

// Replaces the whole table. The script indices of types and objects were read before it and are
// not compared with its size here, which is why GetObjectInfo tests them on use.
bool SerializedFile::ReadScriptTypes(MetadataRead& read)
{
    const uint32_t version = read.formatVersion;
    read.section = "script type table";
    int32_t count;
    if (!read.ReadInt32(count))
        return false;
    if (!read.CountFits(count, MinimumScriptTypeRecordSize(version)))
        return read.Refuse(SerializedFileCheck::kTable, Format("script type count %d does not fit the %zu bytes left", count, read.Left()));
    m_ScriptTypes.resize_initialized(size_t(count), ScriptTypeReference{0, 0});
    if (m_ScriptTypes.size() != size_t(count))
        return read.Reported(SerializedFileCheck::kTable);
    for (ScriptTypeReference& reference : m_ScriptTypes)
    {
        if (!read.ReadInt32(reference.m_FileIndex))
            return false;
        if (version >= 14)
        {
            if (!read.Align() || !read.ReadInt64(reference.m_LocalIdentifier))
                return false;
        }
        else
        {
            int32_t localIdentifier;
            if (!read.ReadInt32(localIdentifier))
                return false;
            reference.m_LocalIdentifier = localIdentifier;
        }
    }
    return true;
}

bool SerializedFile::ReadExternalReferences(MetadataRead& read)
{
    const uint32_t version = read.formatVersion;
    read.section = "external reference table";
    int32_t count;
    if (!read.ReadInt32(count))
        return false;
    if (!read.CountFits(count, MinimumExternalRecordSize(version)))
        return read.Refuse(SerializedFileCheck::kTable, Format("external reference count %d does not fit the %zu bytes left", count, read.Left()));
    if (!m_ExternalReferences.resize(size_t(count)))
        return read.Reported(SerializedFileCheck::kTable);
    EngineString ignored(kMemSerialization);
    for (int32_t i = 0; i < count; ++i)
    {
        ExternalFileReference& reference = m_ExternalReferences[i];
        // This text is not kept, but it has to be read to reach the GUID behind it.
        if (version >= 6 && !read.ReadText(ignored))
            return false;
        if (version >= 5 && (!read.ReadGUID(reference.m_GUID) || !read.ReadInt32(reference.m_Type)))
            return false;
        if (!read.ReadText(reference.m_PathName))
            return false;
    }
    return true;
}

int SerializedFile::RefuseHeader(SerializedFileCheck check, const EngineString& detail)
{
    // Kept for the opener, which logs it beside the load error the store reports: the file itself
    // answers only with its result.
    m_FailedCheck = check;
    // ReadHeader passes the member itself after a failed metadata read. It already holds the text
    // then and is not assigned to itself.
    if (&detail != &m_FailedCheckDetail)
        m_FailedCheckDetail = detail;
    return -1;
}

EngineString SerializedFile::DescribeFailedCheck() const
{
    // A recorded check without detail gives no text either. That is the case for a newer format
    // and for refusals already logged.
    if (m_FailedCheck == SerializedFileCheck::kNone || m_FailedCheckDetail.empty())
        return EngineString(kMemString);
    return Format(kHeaderCheckFailedMessage, GetPathName().c_str(), SerializedFileCheckName(m_FailedCheck), m_FailedCheckDetail.c_str());
}

// Returns 0 when the file was read, -1 when it was refused and 1 when its format is newer than
// this code knows. It checks the sizes in the header, finds the metadata block for the format,
// loads it whole and hands it to the reader for its byte order.
int SerializedFile::ReadHeader()
{
    m_FailedCheck = SerializedFileCheck::kNone;
    m_FailedCheckDetail.clear();
    if (m_Reader == nullptr)
        return RefuseHeader(SerializedFileCheck::kSize, EngineString("there is no reader to read it from"));
    // Sizes from the header are checked in 64 bits against a range that lies inside the reader.
    const uint64_t readEnd = std::min<uint64_t>(m_ReadEnd, m_Reader->GetFileLength());
    const uint64_t readOffset = m_StartPosition;
    if (readEnd < kSerializedFileHeaderBytes || readOffset + kSerializedFileHeaderBytes > readEnd)
    {
        return RefuseHeader(SerializedFileCheck::kSize, Format("the %u-byte header at %llu does not fit the %llu bytes that may be read",
            kSerializedFileHeaderBytes, static_cast<unsigned long long>(readOffset), static_cast<unsigned long long>(readEnd)));
    }
    uint8_t header[kSerializedFileHeaderBytes];
    ReadFromCache(*m_Reader, header, m_StartPosition, sizeof(header));
    const uint32_t metadataSize = LoadBigEndian32(header);
    const uint32_t fileSize = LoadBigEndian32(header + 4);
    const uint32_t formatVersion = LoadBigEndian32(header + 8);
    uint32_t dataOffset = LoadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu)
        return RefuseHeader(SerializedFileCheck::kSize, EngineString("the metadata size is 0xFFFFFFFF"));
    if (formatVersion < kMinimumSerializedFileVersion)
        return RefuseHeader(SerializedFileCheck::kVersion, Format("format version %u is older than %u", formatVersion, kMinimumSerializedFileVersion));
    // Reported by the store in its own words.
    if (formatVersion > kCurrentSerializedFileVersion)
    {
        m_FailedCheck = SerializedFileCheck::kVersion;
        return 1;
    }
    if (readOffset + fileSize > readEnd)
    {
        return RefuseHeader(SerializedFileCheck::kRange, Format("file size %u at %llu passes the end of what may be read at %llu",
            fileSize, static_cast<unsigned long long>(readOffset), static_cast<unsigned long long>(readEnd)));
    }

    uint64_t blockPosition;
    uint32_t blockSize;
    uint32_t dataLimit;
    uint8_t endianness;
    if (formatVersion >= 9)
    {
        if (fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return RefuseHeader(SerializedFileCheck::kSize, Format("the file size is %u", fileSize));
        // An offset equal to the file size is accepted: such a file has room for no object data.
        if (dataOffset > fileSize)
            return RefuseHeader(SerializedFileCheck::kRange, Format("data offset %u passes file size %u", dataOffset, fileSize));
        // The metadata block lies inside the file, after the header.
        if (uint64_t(kSerializedFileHeaderBytes) + metadataSize > fileSize)
        {
            return RefuseHeader(SerializedFileCheck::kRange, Format("metadata size %u after the %u-byte header passes file size %u",
                metadataSize, kSerializedFileHeaderBytes, fileSize));
        }
        endianness = header[16];
        blockPosition = readOffset + kSerializedFileHeaderBytes;
        blockSize = metadataSize;
        dataLimit = fileSize;
    }
    else
    {
        if (metadataSize == 0)
            return RefuseHeader(SerializedFileCheck::kSize, EngineString("the metadata size is 0"));
        if (metadataSize > fileSize)
            return RefuseHeader(SerializedFileCheck::kRange, Format("metadata size %u passes file size %u", metadataSize, fileSize));
        // Before format 9 the metadata is at the end of the file and starts with the byte order.
        // With a file size of 1000 and a metadata size of 200, that byte is at 800, the block is
        // the 199 bytes from 801 on, and object data must end by 800. Object starts count from the
        // beginning of the file, so the data offset is 0.
        uint64_t metadataPosition = readOffset + fileSize - metadataSize;
        ReadFromCache(*m_Reader, &endianness, static_cast<size_t>(metadataPosition), 1);
        blockPosition = metadataPosition + 1;
        blockSize = metadataSize - 1;
        dataOffset = 0;
        dataLimit = fileSize - metadataSize;
    }
    if (endianness > 1)
        return RefuseHeader(SerializedFileCheck::kByteOrder, Format("the byte order byte is %u, not 0 or 1", unsigned(endianness)));
    // The file's own byte decides, whatever the options asked for.
    m_FileEndianness = endianness;

    // Bounded by the file, which is known to fit the read range.
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC(kMemSerialization, blockSize != 0 ? blockSize : 1));
    // Out of memory (already reported).
    if (block == nullptr)
        return RefuseHeader(SerializedFileCheck::kSize, EngineString());
    ReadFromCache(*m_Reader, block, static_cast<size_t>(blockPosition), blockSize);
    bool read = endianness == 0 ? ReadMetadata(formatVersion, dataOffset, block, blockSize, dataLimit)
                                : ReadMetadataSwapped(formatVersion, dataOffset, block, blockSize, dataLimit);
    // Freed before the result is looked at, so both outcomes release it. The refusal's text is
    // already in the file's own string.
    KAVRI_FREE(kMemSerialization, block);
    if (!read)
        return RefuseHeader(m_FailedCheck, m_FailedCheckDetail);
    // Runs after success alone, when the type and object tables are complete.
    PatchRemappedTypes();
    return 0;
}

// ---- the object table ----

namespace
{
    // Sorting and searching must use the same order, so both go through this function.
    bool LocalIDLess(const ObjectTableEntry& a, const ObjectTableEntry& b)
    {
        return a.m_LocalIdentifier < b.m_LocalIdentifier;
    }
}

bool SerializedFile::SortObjectTable()
{
    // A table already in order is left as it is. Once sorted, equal ids stand next to each other,
    // so comparing neighbours finds them.
    if (!std::is_sorted(m_Objects.begin(), m_Objects.end(), LocalIDLess))
        std::sort(m_Objects.begin(), m_Objects.end(), LocalIDLess);
    // Two objects under one id cannot both be reached: the file is damaged.
    for (size_t i = 1; i < m_Objects.size(); ++i)
    {
        if (m_Objects[i - 1].m_LocalIdentifier == m_Objects[i].m_LocalIdentifier)
            return false;
    }
    return true;
}

const ObjectTableEntry* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // Tables mostly number their objects 1, 2, 3, ...: the entry at the id's offset from the first
    // is then the one (ids are unique), without a search.
    if (!m_Objects.empty())
    {
        // The difference is unsigned, so an id below the first wraps to a huge offset and fails
        // the size test.
        const uint64_t offset = uint64_t(localIdentifier) - uint64_t(m_Objects[0].m_LocalIdentifier);
        // The id must be compared too, since a table may have gaps. With the ids 1, 3 and 4, id 3
        // has the offset 2, where 4 stands, and the search below finds it at index 1.
        if (offset < m_Objects.size() && m_Objects[size_t(offset)].m_LocalIdentifier == localIdentifier)
            return &m_Objects[size_t(offset)];
    }
    ObjectTableEntry key{localIdentifier, 0, 0, 0};
    const ObjectTableEntry* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), key, LocalIDLess);
    return found != m_Objects.end() && found->m_LocalIdentifier == localIdentifier ? found : nullptr;
}

bool SerializedFile::IsAvailable(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

const TypeRecord* SerializedFile::GetTypeOfObject(int64_t localIdentifier) const
{
    const ObjectTableEntry* object = FindObject(localIdentifier);
    // The type index was checked or made when the table was read, so it needs no test here. Null
    // means either that there is no such object or that its class is unknown.
    return object != nullptr ? m_Types[object->m_TypeIndex].m_Type : nullptr;
}

const TypeRecord* SerializedFile::GetTypeOfExistingObject(int64_t localIdentifier) const
{
    return GetTypeOfObject(localIdentifier);
}

uint32_t SerializedFile::GetByteStart(int64_t localIdentifier) const
{
    const ObjectTableEntry* object = FindObject(localIdentifier);
    // Counted from the start of the file, so a read through the reader has to add m_StartPosition.
    return object != nullptr ? object->m_ByteStart : 0;
}

uint32_t SerializedFile::GetByteSize(int64_t localIdentifier) const
{
    const ObjectTableEntry* object = FindObject(localIdentifier);
    // An existing object may also have a size of 0, so IsAvailable is the way to learn whether the
    // id is there.
    return object != nullptr ? object->m_ByteSize : 0;
}

const TypeTree* SerializedFile::GetTypeTreeOfObject(int64_t localIdentifier) const
{
    const ObjectTableEntry* object = FindObject(localIdentifier);
    // The tree still belongs to the file. Null is also the answer for a file stored without type
    // trees.
    return object != nullptr ? m_Types[object->m_TypeIndex].m_TypeTree : nullptr;
}

// False means that there is no such object, and the outputs are then untouched. The type may be
// null even on success.
bool SerializedFile::GetObjectInfo(int64_t localIdentifier, const TypeRecord*& type, ScriptTypeReference& script, MemLabel& label) const
{
    const ObjectTableEntry* object = FindObject(localIdentifier);
    if (object == nullptr)
        return false;
    const StoredTypeEntry& entry = m_Types[object->m_TypeIndex];
    type = entry.m_Type;
    // An index past the script types names none, like a negative one.
    if (entry.m_ScriptTypeIndex >= 0 && size_t(entry.m_ScriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[entry.m_ScriptTypeIndex];
    else
        script = ScriptTypeReference{-1, 0};
    label = m_Label;
    return true;
}

int64_t SerializedFile::GetHighestLocalID() const
{
    // The table is sorted by id, so the last entry has the highest.
    return m_Objects.empty() ? 0 : m_Objects.back().m_LocalIdentifier;
}

// Adds to what the list already holds. Objects whose class is unknown or has no factory are left
// out.
void SerializedFile::CollectLocalIDs(dynamic_array<int64_t>& out) const
{
    out.reserve(out.size() + m_Objects.size());
    for (const ObjectTableEntry& object : m_Objects)
    {
        const TypeRecord* type = m_Types[object.m_TypeIndex].m_Type;
        if (type != nullptr && type->factory != nullptr)
            out.push_back(object.m_LocalIdentifier);
    }
}

// Unlike the member function above, this keeps the id of every object in the range, whatever its
// class.
void SerializedFile::CollectLocalIDs(const ObjectTableEntry* begin, const ObjectTableEntry* end, dynamic_array<int64_t>& out)
{
    out.reserve(out.size() + size_t(end - begin));
    for (const ObjectTableEntry* object = begin; object != end; ++object)
        out.push_back(object->m_LocalIdentifier);
}

void SerializedFile::AddExternalRef(const ExternalFileReference& reference)
{
    size_t index = m_ExternalReferences.size();
    // If no memory is left for another entry, the list stays as it was.
    if (!m_ExternalReferences.resize(index + 1))
        return;
    m_ExternalReferences[index] = reference;
}

// ---- opening for the persistent store ----

namespace
{
    bool EqualsIgnoringASCIICase(const char* a, const char* b)
    {
        for (;; ++a, ++b)
        {
            // Letters from A to Z are folded by hand, so the result does not depend on the locale
            // and other bytes must match exactly.
            char x = *a >= 'A' && *a <= 'Z' ? char(*a + ('a' - 'A')) : *a;
            char y = *b >= 'A' && *b <= 'Z' ? char(*b + ('a' - 'A')) : *b;
            if (x != y)
                return false;
            // Tested after the comparison, so both texts end here. If one is shorter, its
            // terminator differs from the other's character and the loop stops before it runs past
            // the end.
            if (x == 0)
                return true;
        }
    }
}

// The whole path must equal one of the two names. A longer path that merely ends in one of them
// gets no option.
uint32_t SerializedFileOptionsForPath(const EngineString& pathName)
{
    const char* name = pathName.c_str();
    return EqualsIgnoringASCIICase(name, kDefaultResourcesPathName) || EqualsIgnoringASCIICase(name, kEditorResourcesPathName)
        ? uint32_t(kBuiltinResourcesOption) : 0u;
}

// On success the caller gets the file with its first reference and has to release it. On failure
// the file is released here and the pointer set to null, so the result code is what remains.
int OpenSerializedFile(const EngineString& fullPath, bool withResourceImages, uint32_t options, SerializedFile*& file)
{
    file = KAVRI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    // Out of memory (already reported): the file cannot be opened.
    if (file == nullptr)
        return -1;
    ResourceImageGroup images;
    if (withResourceImages)
        LoadResourceImageGroup(fullPath, images);
    int result = file->InitializeRead(fullPath, images, kSerializedFileCacheBlockSize, false, options, 0, kSerializedFileReadToEnd);
    if (result != 0)
    {
        file->Release();
        file = nullptr;
    }
    return result;
}

// Takes the result of opening a file: 0 gives an empty text, 1 the message about a newer format,
// and other values the general one.
EngineString GetSerializedFileLoadErrorMessage(int result, const EngineString& pathName)
{
    if (result == 0)
        return EngineString();
    if (result == 1)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of Kavri supports.", pathName.c_str());
    return Format("Unknown error occurred while loading '%s'.", pathName.c_str());
}

// Writes complete serialized data files (header, metadata block of formats 2 to 17 in either byte
// order, object data, companion resource files) from a plain file model, with fault knobs for tests.
#pragma once

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kWriterOldestFormatVersion = 2;
inline constexpr int kWriterNewestFormatVersion = 17;
inline constexpr const char* kWriterDefaultEngineVersion = "2017.4.2f2";
inline constexpr uint32_t kSerializedFileHeaderSize = 20;

// Companion resource files lie beside their serialized file, named after it plus one of these.
inline constexpr const char* kStreamedResourceExtension = "resS";
inline constexpr const char* kResourceImageExtension = "res";
inline constexpr const char* kGPUResourceImageExtension = "resG";

struct SerializedFileTypeEntry
{
    // The raw stored id: before format 16 script types carry negative ids (-1, -2, ...) that
    // objects use as their type key.
    int32_t persistentTypeID = 0;
    bool stripped = false;       // stored from format 16
    int16_t scriptTypeIndex = -1; // stored from format 17
    Hash128 scriptIDHash;        // stored from format 13 for script types
    Hash128 typeHash;            // stored from format 13
    // Required whenever the file stores type trees (always before format 13).
    std::optional<TypeTree> typeTree;
    // Fault knob: the blob form's node count, or the legacy root's child count, as written.
    std::optional<int32_t> nodeCountOverride;
};

struct SerializedFileObjectEntry
{
    // Before format 14 only the low 32 bits are stored.
    int64_t localIdentifier = 0;
    int32_t typeIndex = 0;
    std::vector<uint8_t> data;

    // The record fields that older formats repeat per object. Unset, they come from the type
    // (key: its stored id; class id: that id, or 114 for a negative script type id).
    std::optional<int32_t> typeKey;
    std::optional<int16_t> classID;
    std::optional<int16_t> scriptTypeIndex;
    std::optional<bool> stripped;
    // Fault knobs: the stored byte start (relative to the data offset) and byte size.
    std::optional<uint32_t> byteStartOverride;
    std::optional<uint32_t> byteSizeOverride;
};

struct SerializedFileScriptType
{
    int32_t fileIndex = 0;
    int64_t localIdentifier = 0;
};

struct SerializedFileExternal
{
    std::string tempEmpty; // stored from format 6, ignored by the reader
    GUID guid;             // stored from format 5
    int32_t type = 0;      // stored from format 5
    std::string pathName;
};

struct SerializedFileResource
{
    // File name only; written into the folder of the serialized file.
    std::string name;
    std::vector<uint8_t> bytes;
};

struct SerializedFileByteFlip
{
    size_t offset;
    uint8_t mask;
};

// Deliberate damage for reader tests. Header overrides replace the written field; count
// overrides replace the written count while every record of the model is still written.
struct SerializedFileFaults
{
    std::optional<uint32_t> metadataSize;
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> version;
    std::optional<uint32_t> dataOffset;
    // Header byte 16 from format 9, else the first byte of the trailing metadata area.
    std::optional<uint8_t> endianness;

    std::optional<int32_t> typeCount;
    std::optional<int32_t> objectCount;
    std::optional<int32_t> scriptTypeCount;
    std::optional<int32_t> externalCount;

    // Applied last, in this order: flips, then the cut.
    std::vector<SerializedFileByteFlip> flips;
    std::optional<size_t> truncateAt;
    // Bytes appended to the metadata block (counted in its size).
    std::vector<uint8_t> metadataTrailer;
};

struct SerializedFileModel
{
    int formatVersion = kWriterNewestFormatVersion;
    bool bigEndian = false;
    std::string engineVersion = kWriterDefaultEngineVersion; // stored from format 7
    int32_t targetPlatform = 19;                             // stored from format 8
    bool hasTypeTrees = true;                                // stored from format 13; always true before
    std::string userInformation;                             // stored from format 5

    std::vector<SerializedFileTypeEntry> types;
    std::vector<SerializedFileObjectEntry> objects;
    std::vector<SerializedFileScriptType> scriptTypes; // stored from format 11
    std::vector<SerializedFileExternal> externals;
    std::vector<SerializedFileResource> resources;

    // Each object's data starts at a multiple of this (absolute position in the file); from
    // format 9 the data offset is a multiple of dataAlignment.
    uint32_t objectAlignment = 8;
    uint32_t dataAlignment = 16;

    SerializedFileFaults faults;
};

// Where the written pieces went (before any fault knob applied to the bytes).
struct SerializedFileLayout
{
    uint32_t metadataOffset = 0; // first byte of the block proper (after the endianness byte before format 9)
    uint32_t metadataSize = 0;   // as in the header
    uint32_t dataOffset = 0;
    uint32_t fileSize = 0;
    std::vector<uint32_t> objectStarts; // absolute
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileModel& model) : m_Model(model) {}

    // False with GetError() set for a model that cannot be written (format outside 2..17, a
    // missing type tree, sizes beyond 32 bits, alignment not a power of two).
    bool WriteToBuffer(std::vector<uint8_t>& out);
    // Writes the file and each companion resource file beside it.
    bool WriteToPath(const std::string& path);

    // The metadata block alone, as it is written into the file.
    bool WriteMetadataBlock(std::vector<uint8_t>& block);

    const std::string& GetError() const { return m_Error; }
    const SerializedFileLayout& GetLayout() const { return m_Layout; }

private:
    bool Fail(const std::string& message);
    bool Validate();
    void PlaceObjects(uint32_t firstFree);

    SerializedFileModel m_Model;
    std::string m_Error;
    SerializedFileLayout m_Layout;
    // Object starts relative to the data offset, known before the metadata is written.
    std::vector<uint32_t> m_RelativeStarts;
};

// Convenience: the file's bytes, or an empty vector when the model cannot be written.
std::vector<uint8_t> WriteSerializedFile(const SerializedFileModel& model, std::string* error = nullptr);

// Appends a tree in the recursive legacy form of the given format version (2 to 9, 11).
// childCountOverride replaces the root's stored child count.
void WriteLegacyTypeTree(const TypeTree& tree, int formatVersion, bool swap, std::vector<uint8_t>& out,
    std::optional<int32_t> childCountOverride = std::nullopt);
// Appends a tree in the form the format version stores (blob for 10 and 12 on).
void WriteStoredTypeTree(const TypeTree& tree, int formatVersion, bool swap, std::vector<uint8_t>& out,
    std::optional<int32_t> nodeCountOverride = std::nullopt);
bool FormatUsesBlobTypeTrees(int formatVersion);

// filePath + "." + extension.
std::string CompanionResourcePath(const std::string& filePath, const char* extension);

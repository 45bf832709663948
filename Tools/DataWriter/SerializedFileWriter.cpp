// Serialized file writer: lays out header, metadata block and object data exactly as the player's
// reader expects them, in both header layouts and both byte orders.
#include "Tools/DataWriter/SerializedFileWriter.h"

#include "Runtime/Containers/DynamicArray.h"

#include <cstring>
#include <fstream>

namespace
{
// Appends values in the file's byte order; texts are NUL-terminated and never reversed.
class ByteSink
{
public:
    ByteSink(std::vector<uint8_t>& out, bool swap) : m_Out(out), m_Swap(swap) {}

    void U8(uint8_t value) { m_Out.push_back(value); }
    void U16(uint16_t value)
    {
        if (m_Swap)
            value = static_cast<uint16_t>((value >> 8) | (value << 8));
        Raw(&value, 2);
    }
    void U32(uint32_t value)
    {
        if (m_Swap)
            value = __builtin_bswap32(value);
        Raw(&value, 4);
    }
    void U64(uint64_t value)
    {
        if (m_Swap)
            value = __builtin_bswap64(value);
        Raw(&value, 8);
    }
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void I64(int64_t value) { U64(static_cast<uint64_t>(value)); }
    void Text(const std::string& text)
    {
        Raw(text.data(), text.size());
        m_Out.push_back(0);
    }
    // Four 32-bit words, each in the file's byte order.
    void Words(const uint32_t* words)
    {
        for (int i = 0; i < 4; ++i)
            U32(words[i]);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), bytes, bytes + size);
    }
    // Alignment counts from the first byte of the sink's vector (the metadata block's start).
    void Align4()
    {
        while (m_Out.size() % 4 != 0)
            m_Out.push_back(0);
    }

private:
    std::vector<uint8_t>& m_Out;
    bool m_Swap;
};

void StoreBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

bool FileStoresTypeTrees(const SerializedFileModel& model)
{
    return model.formatVersion < 13 || model.hasTypeTrees;
}

// Before format 16 every negative id is a script type; from 16 on only -1 (and 114) carry a script hash.
bool TypeRecordHasScriptHash(int formatVersion, int32_t persistentTypeID)
{
    if (persistentTypeID == 114)
        return true;
    return formatVersion >= 16 ? persistentTypeID == -1 : persistentTypeID < 0;
}

void WriteLegacyNode(ByteSink& sink, TypeTreeIterator node, int formatVersion, std::optional<int32_t> childCountOverride)
{
    const TypeTreeNode* stored = TypeTreeNodeAt(node);
    sink.Text(TypeTreeTypeName(node));
    sink.Text(TypeTreeFieldName(node));
    sink.I32(stored->m_ByteSize);
    if (formatVersion == 2)
        sink.U32(0);
    if (formatVersion != 3)
        sink.I32(stored->m_Index);
    sink.U32(stored->m_TypeFlags);
    sink.U32(stored->m_Version);
    if (formatVersion != 3)
        sink.U32(stored->m_MetaFlag);
    int childCount = TypeTreeChildCount(node);
    sink.U32(static_cast<uint32_t>(childCountOverride ? *childCountOverride : childCount));
    for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        WriteLegacyNode(sink, child, formatVersion, std::nullopt);
}

void WriteTypeRecord(ByteSink& sink, std::vector<uint8_t>& block, const SerializedFileModel& model, const SerializedFileTypeEntry& type)
{
    int version = model.formatVersion;
    sink.I32(type.persistentTypeID);
    if (version >= 16)
        sink.U8(type.stripped ? 1 : 0);
    if (version >= 17)
        sink.I16(type.scriptTypeIndex);
    if (version >= 13)
    {
        if (TypeRecordHasScriptHash(version, type.persistentTypeID))
            sink.Words(type.scriptIDHash.hashData.u32);
        sink.Words(type.typeHash.hashData.u32);
    }
    if (FileStoresTypeTrees(model))
        WriteStoredTypeTree(*type.typeTree, version, model.bigEndian, block, type.nodeCountOverride);
}

void WriteObjectRecord(ByteSink& sink, const SerializedFileModel& model, const SerializedFileObjectEntry& object, uint32_t relativeStart)
{
    int version = model.formatVersion;
    const SerializedFileTypeEntry* type = nullptr;
    if (object.typeIndex >= 0 && static_cast<size_t>(object.typeIndex) < model.types.size())
        type = &model.types[object.typeIndex];

    int32_t typeKey = object.typeKey ? *object.typeKey : (type ? type->persistentTypeID : object.typeIndex);
    int32_t defaultClassID = type ? (type->persistentTypeID < 0 ? 114 : type->persistentTypeID) : -1;
    int16_t classID = object.classID ? *object.classID : static_cast<int16_t>(defaultClassID);
    int16_t scriptTypeIndex = object.scriptTypeIndex ? *object.scriptTypeIndex : (type ? type->scriptTypeIndex : int16_t(-1));
    bool stripped = object.stripped ? *object.stripped : (type ? type->stripped : false);
    uint32_t byteStart = object.byteStartOverride ? *object.byteStartOverride : relativeStart;
    uint32_t byteSize = object.byteSizeOverride ? *object.byteSizeOverride : static_cast<uint32_t>(object.data.size());

    if (version >= 14)
    {
        sink.Align4();
        sink.I64(object.localIdentifier);
    }
    else
        sink.I32(static_cast<int32_t>(object.localIdentifier));
    sink.U32(byteStart);
    sink.U32(byteSize);
    if (version >= 16)
        sink.I32(object.typeIndex);
    else
    {
        sink.I32(typeKey);
        sink.I16(classID);
    }
    if (version <= 10)
        sink.U16(0);
    else if (version <= 16)
        sink.I16(scriptTypeIndex);
    if (version == 15 || version == 16)
        sink.U8(stripped ? 1 : 0);
}
} // namespace

bool FormatUsesBlobTypeTrees(int formatVersion)
{
    return formatVersion == 10 || formatVersion >= 12;
}

void WriteLegacyTypeTree(const TypeTree& tree, int formatVersion, bool swap, std::vector<uint8_t>& out, std::optional<int32_t> childCountOverride)
{
    ByteSink sink(out, swap);
    WriteLegacyNode(sink, tree.Root(), formatVersion, childCountOverride);
}

void WriteStoredTypeTree(const TypeTree& tree, int formatVersion, bool swap, std::vector<uint8_t>& out, std::optional<int32_t> nodeCountOverride)
{
    if (!FormatUsesBlobTypeTrees(formatVersion))
    {
        WriteLegacyTypeTree(tree, formatVersion, swap, out, nodeCountOverride);
        return;
    }
    dynamic_array<uint8_t> blob(kMemTypeTree);
    tree.WriteBlob(blob, swap);
    if (nodeCountOverride)
    {
        uint32_t count = static_cast<uint32_t>(*nodeCountOverride);
        if (swap)
            count = __builtin_bswap32(count);
        memcpy(blob.data(), &count, 4);
    }
    out.insert(out.end(), blob.begin(), blob.end());
}

std::string CompanionResourcePath(const std::string& filePath, const char* extension)
{
    return filePath + "." + extension;
}

bool SerializedFileWriter::Fail(const std::string& message)
{
    m_Error = message;
    return false;
}

bool SerializedFileWriter::Validate()
{
    m_Error.clear();
    if (m_Model.formatVersion < kWriterOldestFormatVersion || m_Model.formatVersion > kWriterNewestFormatVersion)
        return Fail("format version " + std::to_string(m_Model.formatVersion) + " is outside 2..17");
    if (!IsPowerOfTwo(m_Model.objectAlignment) || !IsPowerOfTwo(m_Model.dataAlignment))
        return Fail("alignments must be powers of two");
    if (FileStoresTypeTrees(m_Model))
    {
        for (size_t i = 0; i < m_Model.types.size(); ++i)
        {
            if (!m_Model.types[i].typeTree)
                return Fail("type " + std::to_string(i) + " has no type tree but the file stores type trees");
        }
    }
    return true;
}

// firstFree: the first position objects may use, counted the way stored byte starts count
// (from the data offset; before format 9 that is the file start, past the header).
void SerializedFileWriter::PlaceObjects(uint32_t firstFree)
{
    m_RelativeStarts.clear();
    uint64_t cursor = firstFree;
    for (const SerializedFileObjectEntry& object : m_Model.objects)
    {
        uint64_t start = AlignUp(cursor, m_Model.objectAlignment);
        m_RelativeStarts.push_back(static_cast<uint32_t>(start));
        cursor = start + object.data.size();
        if (cursor > 0xFFFFFFFFull)
            break;
    }
}

bool SerializedFileWriter::WriteMetadataBlock(std::vector<uint8_t>& block)
{
    if (!Validate())
        return false;
    int version = m_Model.formatVersion;
    PlaceObjects(version >= 9 ? 0 : kSerializedFileHeaderSize);
    if (m_RelativeStarts.size() != m_Model.objects.size())
        return Fail("object data does not fit in 32-bit offsets");

    const SerializedFileFaults& faults = m_Model.faults;
    block.clear();
    ByteSink sink(block, m_Model.bigEndian);
    if (version >= 7)
        sink.Text(m_Model.engineVersion);
    if (version >= 8)
        sink.I32(m_Model.targetPlatform);
    if (version >= 13)
        sink.U8(m_Model.hasTypeTrees ? 1 : 0);

    sink.I32(faults.typeCount ? *faults.typeCount : static_cast<int32_t>(m_Model.types.size()));
    for (const SerializedFileTypeEntry& type : m_Model.types)
        WriteTypeRecord(sink, block, m_Model, type);

    if (version >= 7 && version <= 13)
        sink.U32(0);

    sink.I32(faults.objectCount ? *faults.objectCount : static_cast<int32_t>(m_Model.objects.size()));
    for (size_t i = 0; i < m_Model.objects.size(); ++i)
        WriteObjectRecord(sink, m_Model, m_Model.objects[i], m_RelativeStarts[i]);

    if (version >= 11)
    {
        sink.I32(faults.scriptTypeCount ? *faults.scriptTypeCount : static_cast<int32_t>(m_Model.scriptTypes.size()));
        for (const SerializedFileScriptType& script : m_Model.scriptTypes)
        {
            sink.I32(script.fileIndex);
            if (version >= 14)
            {
                sink.Align4();
                sink.I64(script.localIdentifier);
            }
            else
                sink.I32(static_cast<int32_t>(script.localIdentifier));
        }
    }

    sink.I32(faults.externalCount ? *faults.externalCount : static_cast<int32_t>(m_Model.externals.size()));
    for (const SerializedFileExternal& external : m_Model.externals)
    {
        if (version >= 6)
            sink.Text(external.tempEmpty);
        if (version >= 5)
        {
            sink.Words(external.guid.data);
            sink.I32(external.type);
        }
        sink.Text(external.pathName);
    }

    if (version >= 5)
        sink.Text(m_Model.userInformation);
    sink.Raw(faults.metadataTrailer.data(), faults.metadataTrailer.size());
    return true;
}

bool SerializedFileWriter::WriteToBuffer(std::vector<uint8_t>& out)
{
    out.clear();
    m_Layout = SerializedFileLayout();
    std::vector<uint8_t> block;
    if (!WriteMetadataBlock(block))
        return false;

    int version = m_Model.formatVersion;
    const SerializedFileFaults& faults = m_Model.faults;
    uint64_t dataEnd = version >= 9 ? 0 : kSerializedFileHeaderSize;
    if (!m_Model.objects.empty())
        dataEnd = uint64_t(m_RelativeStarts.back()) + m_Model.objects.back().data.size();

    uint64_t metadataSize, dataOffset, fileSize, metadataOffset;
    if (version >= 9)
    {
        metadataOffset = kSerializedFileHeaderSize;
        metadataSize = block.size();
        uint32_t alignment = m_Model.dataAlignment > m_Model.objectAlignment ? m_Model.dataAlignment : m_Model.objectAlignment;
        dataOffset = AlignUp(metadataOffset + metadataSize, alignment);
        fileSize = dataOffset + dataEnd;
    }
    else
    {
        // The endianness byte opens the trailing metadata area and counts in its size.
        metadataOffset = dataEnd + 1;
        metadataSize = block.size() + 1;
        dataOffset = 0;
        fileSize = dataEnd + metadataSize;
    }
    if (fileSize > 0xFFFFFFFFull)
        return Fail("the file does not fit in 32-bit sizes");

    m_Layout.metadataOffset = static_cast<uint32_t>(metadataOffset);
    m_Layout.metadataSize = static_cast<uint32_t>(metadataSize);
    m_Layout.dataOffset = static_cast<uint32_t>(dataOffset);
    m_Layout.fileSize = static_cast<uint32_t>(fileSize);
    for (uint32_t start : m_RelativeStarts)
        m_Layout.objectStarts.push_back(static_cast<uint32_t>(dataOffset + start));

    out.assign(static_cast<size_t>(fileSize), 0);
    uint8_t endianness = faults.endianness ? *faults.endianness : (m_Model.bigEndian ? 1 : 0);
    StoreBigEndian32(&out[0], faults.metadataSize ? *faults.metadataSize : m_Layout.metadataSize);
    StoreBigEndian32(&out[4], faults.fileSize ? *faults.fileSize : m_Layout.fileSize);
    StoreBigEndian32(&out[8], faults.version ? *faults.version : static_cast<uint32_t>(version));
    StoreBigEndian32(&out[12], faults.dataOffset ? *faults.dataOffset : m_Layout.dataOffset);
    if (version >= 9)
        out[16] = endianness;
    else
        out[metadataOffset - 1] = endianness;
    if (!block.empty())
        memcpy(&out[metadataOffset], block.data(), block.size());
    for (size_t i = 0; i < m_Model.objects.size(); ++i)
    {
        const std::vector<uint8_t>& data = m_Model.objects[i].data;
        if (!data.empty())
            memcpy(&out[m_Layout.objectStarts[i]], data.data(), data.size());
    }

    for (const SerializedFileByteFlip& flip : faults.flips)
    {
        if (flip.offset < out.size())
            out[flip.offset] ^= flip.mask;
    }
    if (faults.truncateAt && *faults.truncateAt < out.size())
        out.resize(*faults.truncateAt);
    return true;
}

bool SerializedFileWriter::WriteToPath(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!WriteToBuffer(bytes))
        return false;

    auto writeFile = [this](const std::string& filePath, const std::vector<uint8_t>& content) {
        std::ofstream file(filePath, std::ios::binary | std::ios::trunc);
        if (file)
            file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        if (!file)
            return Fail("could not write \"" + filePath + "\"");
        return true;
    };
    if (!writeFile(path, bytes))
        return false;

    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (const SerializedFileResource& resource : m_Model.resources)
    {
        if (!writeFile(folder + resource.name, resource.bytes))
            return false;
    }
    return true;
}

std::vector<uint8_t> WriteSerializedFile(const SerializedFileModel& model, std::string* error)
{
    SerializedFileWriter writer(model);
    std::vector<uint8_t> bytes;
    if (!writer.WriteToBuffer(bytes) && error)
        *error = writer.GetError();
    return bytes;
}

// Tests that the sample files cover what they promise and stay self-consistent.
#include "Tools/DataWriter/SampleFiles.h"

#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
uint32_t ReadBE32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
}

uint32_t ReadValue32(const std::vector<uint8_t>& bytes, size_t offset, bool bigEndian)
{
    if (bigEndian)
        return ReadBE32(bytes, offset);
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) | (uint32_t(bytes[offset + 3]) << 24);
}

const SampleFile* FindSample(const std::vector<SampleFile>& samples, const std::string& name)
{
    for (const SampleFile& sample : samples)
    {
        if (sample.name == name)
            return &sample;
    }
    return nullptr;
}
} // namespace

TEST(SampleFiles, CoverEveryFormatInBothByteOrdersWithUniqueNames)
{
    std::vector<SampleFile> samples = MakeSampleFiles();
    std::set<std::string> names;
    std::set<std::pair<int, bool>> formats;
    for (const SampleFile& sample : samples)
    {
        names.insert(sample.name);
        formats.insert({sample.model.formatVersion, sample.model.bigEndian});
    }
    EXPECT_EQ(samples.size(), names.size());
    EXPECT_EQ(32u, formats.size());
    EXPECT_NE(nullptr, FindSample(samples, "format17-be-notypetrees"));
    EXPECT_NE(nullptr, FindSample(samples, "format17-le-resource"));
}

TEST(SampleFiles, EveryHeaderNamesItsFormatAndByteOrder)
{
    for (const SampleFile& sample : MakeSampleFiles())
    {
        SCOPED_TRACE(sample.name);
        SerializedFileWriter writer(sample.model);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.WriteToBuffer(bytes)) << writer.GetError();
        EXPECT_EQ(bytes.size(), ReadBE32(bytes, 4));
        EXPECT_EQ(uint32_t(sample.model.formatVersion), ReadBE32(bytes, 8));
        size_t orderByte = sample.model.formatVersion >= 9 ? 16 : writer.GetLayout().metadataOffset - 1;
        EXPECT_EQ(sample.model.bigEndian ? 1 : 0, bytes[orderByte]);
        EXPECT_EQ(2u, sample.model.externals.size());
    }
}

// Before format 11 the reader finds a script component's script by adding up the fixed sizes of
// the fields before m_Script (rounding up after aligned ones); the samples must allow that.
TEST(SampleFiles, ScriptReferenceOfOldFormatsLiesWhereTheTreeSays)
{
    for (const SampleFile& sample : MakeSampleFiles())
    {
        const SerializedFileModel& model = sample.model;
        if (model.formatVersion >= 11)
            continue;
        SCOPED_TRACE(sample.name);
        const SerializedFileObjectEntry* behaviour = nullptr;
        for (const SerializedFileObjectEntry& object : model.objects)
        {
            if (object.localIdentifier == kSampleBehaviourLocalID)
                behaviour = &object;
        }
        ASSERT_NE(nullptr, behaviour);
        const TypeTree& tree = *model.types[behaviour->typeIndex].typeTree;
        uint32_t offset = 0;
        TypeTreeIterator child = TypeTreeFirstChild(tree.Root());
        for (; !child.IsNull() && strcmp(TypeTreeFieldName(child), "m_Script") != 0; child = TypeTreeNextSibling(child))
        {
            ASSERT_NE(-1, TypeTreeNodeAt(child)->m_ByteSize);
            offset += TypeTreeNodeAt(child)->m_ByteSize;
            if (TypeTreeNodeAt(child)->m_MetaFlag & kTypeTreeAlignBytesFlag)
                offset = (offset + 3) & ~3u;
        }
        ASSERT_FALSE(child.IsNull());
        EXPECT_EQ(12u, offset);
        EXPECT_EQ(uint32_t(kSampleScriptFileIndex), ReadValue32(behaviour->data, offset, model.bigEndian));
        EXPECT_EQ(uint32_t(kSampleScriptLocalID), ReadValue32(behaviour->data, offset + 4, model.bigEndian));
    }
}

TEST(SampleFiles, ScriptTypesFromFormat11NameTheScript)
{
    for (const SampleFile& sample : MakeSampleFiles())
    {
        const SerializedFileModel& model = sample.model;
        if (model.formatVersion < 11 || sample.name == "format17-le-resource")
            continue;
        SCOPED_TRACE(sample.name);
        ASSERT_EQ(1u, model.scriptTypes.size());
        EXPECT_EQ(kSampleScriptFileIndex, model.scriptTypes[0].fileIndex);
        EXPECT_EQ(kSampleScriptLocalID, model.scriptTypes[0].localIdentifier);
        EXPECT_EQ(model.formatVersion >= 16 ? 114 : -1, model.types[1].persistentTypeID);
    }
}

TEST(SampleFiles, ResourceSampleNamesItsCompanionFile)
{
    std::vector<SampleFile> samples = MakeSampleFiles();
    const SampleFile* sample = FindSample(samples, "format17-le-resource");
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(1u, sample->model.resources.size());
    const SerializedFileResource& resource = sample->model.resources[0];
    EXPECT_EQ("format17-le-resource.resS", resource.name);
    const std::vector<uint8_t>& data = sample->model.objects[0].data;
    std::string text(data.begin(), data.end());
    // StreamingInfo: offset, size, then the path as a string.
    size_t path = text.find(resource.name);
    ASSERT_NE(std::string::npos, path);
    EXPECT_EQ(resource.name.size(), ReadValue32(data, path - 4, false));
    EXPECT_EQ(resource.bytes.size(), ReadValue32(data, path - 8, false));
    EXPECT_EQ(0u, ReadValue32(data, path - 12, false));
}

TEST(SampleFiles, WriteSampleFilesCreatesEveryFileAndResource)
{
    TemporaryFolder temporary("SampleFilesTests");
    ASSERT_TRUE(temporary.IsValid());
    const std::string& folder = temporary.Path();
    std::string error;
    ASSERT_TRUE(WriteSampleFiles(folder, &error)) << error;
    for (const SampleFile& sample : MakeSampleFiles())
    {
        std::vector<std::string> files = {sample.name};
        for (const SerializedFileResource& resource : sample.model.resources)
            files.push_back(resource.name);
        for (const std::string& file : files)
        {
            std::string path = folder + "/" + file;
            struct stat info;
            EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
            std::remove(path.c_str());
        }
    }
    // Nothing but the listed files was written.
    EXPECT_EQ(0, rmdir(folder.c_str()));
}

// Tests of the JSON file streams over the engine's file system and the reader's value lookups.
#include "Modules/JSONSerialize/JsonFileStreams.h"

#include "Modules/JSONSerialize/JsonReader.h"
#include "Runtime/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

#include <string>
#include <sys/stat.h>

namespace
{
// A missing file gives -1, which keeps it apart from an empty one.
long FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}
}

class JsonFileStreams : public FileSystemTestFixture
{
protected:
    // Returns the full path, ready for a stream's constructor.
    std::string WriteFile(const std::string& name, const std::string& contents)
    {
        MakeFile(name, contents);
        return Full(name);
    }
};

TEST_F(JsonFileStreams, ReadStreamWalksBlocksAndEndsOnATerminatingZero)
{

    // A stream that could not open answers like an empty one, so a parser can be run on it without
    // a check.
    JsonFileReadStream missing(Full("none.json").c_str(), kMemDefault);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ('\0', missing.Peek());
    EXPECT_EQ('\0', missing.Take());
    EXPECT_EQ(0u, missing.Tell());

    JsonFileReadStream empty(WriteFile("empty.json", "").c_str(), kMemDefault);
    ASSERT_TRUE(empty.IsOpen());
    EXPECT_EQ('\0', empty.Peek());
    EXPECT_EQ(0u, empty.Tell());
    // Taking the terminator must not move the position.
    empty.Take();
    EXPECT_EQ('\0', empty.Peek());
    EXPECT_EQ(0u, empty.Tell());

    // A full first block is no end of file yet: the next block reads nothing and stops there.
    std::string full(JsonFileReadStream::kBlockSize, 'a');
    // The different last character shows that the end of the block is neither skipped nor read
    // twice.
    full[JsonFileReadStream::kBlockSize - 1] = 'z';
    JsonFileReadStream exact(WriteFile("exact.json", full).c_str(), kMemDefault);
    ASSERT_TRUE(exact.IsOpen());
    // Stops one short of the block, after 65535 characters.
    for (size_t i = 0; i + 1 < JsonFileReadStream::kBlockSize; ++i)
        ASSERT_EQ('a', exact.Take()) << i;
    EXPECT_EQ(JsonFileReadStream::kBlockSize - 1, exact.Tell());
    EXPECT_EQ('z', exact.Take());
    // Taking the 'z' loaded the second, empty block, so the position is now its start: 65536 + 0.
    EXPECT_EQ(JsonFileReadStream::kBlockSize, exact.Tell());
    EXPECT_EQ('\0', exact.Peek());
    exact.Take();
    exact.Take();
    EXPECT_EQ('\0', exact.Peek());
    EXPECT_EQ(JsonFileReadStream::kBlockSize, exact.Tell());
}

TEST_F(JsonFileStreams, WriteStreamFlushesAFullBlockOnceAndTheRestOnClose)
{
    std::string path = Full("out.json");
    {
        JsonFileWriteStream stream(path.c_str(), kMemDefault);
        ASSERT_TRUE(stream.IsOpen());
        for (size_t i = 0; i < JsonFileWriteStream::kBlockSize; ++i)
            stream.Put('x');
        // Filling the buffer exactly writes nothing yet; the file exists with length 0 because
        // opening created it.
        EXPECT_EQ(0, FileSize(path));
        // This character finds the buffer full, so the first 65536 are written before it is
        // stored.
        stream.Put('y');
        EXPECT_EQ(static_cast<long>(JsonFileWriteStream::kBlockSize), FileSize(path));
        EXPECT_EQ(JsonFileWriteStream::kBlockSize, stream.GetBytesWritten());
    }
    // The destructor wrote the one character left over, giving 65537.
    EXPECT_EQ(static_cast<long>(JsonFileWriteStream::kBlockSize + 1), FileSize(path));

    // The folder does not exist, so opening fails and later calls must do nothing.
    JsonFileWriteStream nowhere(Full("no/such/folder/out.json").c_str(), kMemDefault);
    EXPECT_FALSE(nowhere.IsOpen());
    nowhere.Put('x');
    nowhere.Flush();
    EXPECT_EQ(0u, nowhere.GetBytesWritten());
}

TEST_F(JsonFileStreams, RapidjsonWritesAndTheReaderParsesThroughTheStreams)
{
    std::string path = Full("doc.json");
    {
        JsonFileWriteStream stream(path.c_str(), kMemDefault);
        rapidjson::Writer<JsonFileWriteStream> writer(stream);
        writer.StartObject();
        // "spee" is a prefix of "speed" and comes first, so a lookup that compared only the
        // shorter length would return 1 instead of 2.
        writer.Key("spee");
        writer.Int(1);
        writer.Key("speed");
        writer.Int(2);
        writer.Key("list");
        writer.StartArray();
        for (int i = 10; i < 13; ++i)
            writer.Int(i);
        writer.EndArray();
        writer.EndObject();
    }
    JsonFileReadStream stream(path.c_str(), kMemDefault);
    JsonReader reader(stream, 0);
    ASSERT_EQ(0, reader.GetErrorCode());

    const JsonValue* speed = reader.FindValue("speed");
    ASSERT_NE(nullptr, speed);
    EXPECT_EQ(2, speed->GetInt());
    EXPECT_EQ(nullptr, reader.FindValue("sp"));
    // The current node is the root object, which has no array size.
    EXPECT_EQ(0, reader.GetArraySize());

    // In an array every lookup takes the next element whatever the name, and none past the end.
    reader.EnterNode("list");
    ASSERT_EQ(3, reader.GetArraySize());
    for (int i = 0; i < 3; ++i)
    {
        const JsonValue* element = reader.FindValue(i == 1 ? "speed" : "anything");
        ASSERT_NE(nullptr, element) << i;
        EXPECT_EQ(10 + i, element->GetInt());
    }
    // The three elements have been handed out, so the cursor stands at the end.
    EXPECT_EQ(nullptr, reader.FindValue("x"));
    // Back at the root object, lookups go by name again.
    reader.PopNode();
    EXPECT_EQ(nullptr, reader.FindValueIn(nullptr, "speed"));
    EXPECT_NE(nullptr, reader.FindValue("spee"));

    JsonFileReadStream missing(Full("none.json").c_str(), kMemDefault);
    JsonReader nothing(missing, 0);
    // Code 1 is the parser's error for an empty document, which is what a closed stream looks
    // like.
    EXPECT_EQ(1, nothing.GetErrorCode());
}

// The seed corpora of the SafeRead and TypeTreeRead fuzzers, made by our own writers: the seeds
// must read cleanly. With KAVRI_WRITE_FUZZ_SEEDS set to the Serialization folder, the test also
// writes them to FuzzCorpus/SafeRead/ and FuzzCorpus/TypeTreeRead/ there.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/SafeReadTestTypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace SafeReadTest;

namespace
{
    typedef std::vector<uint8_t> Seed;

    // Writes the four bytes low byte first, or high byte first with swap: 7 becomes 07 00 00 00 or
    // 00 00 00 07.
    void AppendUInt32(Seed& out, uint32_t value, bool swap)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(swap ? value >> (24 - 8 * i) : value >> (8 * i)));
    }

    // The recursive legacy form of a subtree, as older files store it.
    void AppendLegacyNode(Seed& out, TypeTreeIterator node, int formatVersion, bool swap)
    {
        // After the two names a node takes seven 32-bit words in format 2, which has an extra word
        // behind the size, four in format 3, which lacks the index and the meta flag, and six in
        // other formats. The order of the words must match what ReadTypeTree expects.
        const TypeTreeNode& data = *TypeTreeNodeAt(node);
        // The names carry no length, so the terminating zero is copied too; without it the type
        // name would run into the field name.
        for (const char* text : {TypeTreeTypeName(node), TypeTreeFieldName(node)})
            out.insert(out.end(), text, text + strlen(text) + 1);
        AppendUInt32(out, uint32_t(data.m_ByteSize), swap);
        if (formatVersion == 2)
            AppendUInt32(out, 0, swap);
        if (formatVersion != 3)
            AppendUInt32(out, uint32_t(data.m_Index), swap);
        AppendUInt32(out, data.m_TypeFlags, swap);
        AppendUInt32(out, data.m_Version, swap);
        if (formatVersion != 3)
            AppendUInt32(out, data.m_MetaFlag, swap);
        // The count stands before the children and there is no end mark, so it alone tells a
        // reader where the subtree ends.
        AppendUInt32(out, uint32_t(TypeTreeChildCount(node)), swap);
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
            AppendLegacyNode(out, child, formatVersion, swap);
    }

    // Builds one input as the fuzz entry splits it: the options byte, the tree blob, then the
    // object's bytes. Tree and bytes come from the same Transfer method, so they agree on the
    // layout.
    template<class T>
    Seed SafeReadSeed(T& data, bool bigEndian, size_t truncateBy)
    {
        TypeTree tree(kMemTypeTree);
        BuildTree(data, tree);
        dynamic_array<uint8_t> bytes(kMemDefault);
        if (bigEndian)
            WriteStream<StreamWriteTransferSwapped>(data, bytes);
        else
            WriteStream<StreamWriteTransfer>(data, bytes);
        dynamic_array<uint8_t> blob(kMemDefault);
        tree.WriteBlob(blob, bigEndian);
        Seed seed;
        // 3 sets both option bits, since the big-endian seed swaps the tree as well as the data.
        seed.push_back(bigEndian ? 3 : 0);
        seed.insert(seed.end(), blob.begin(), blob.end());
        // The cut is taken from the object's bytes and leaves the tree whole. truncateBy must not
        // exceed the size of the data.
        seed.insert(seed.end(), bytes.begin(), bytes.end() - truncateBy);
        return seed;
    }

    struct NamedSeed
    {
        std::string name;
        Seed bytes;
    };

    // The test reads meaning from these names: one that begins with "current" must be read to the
    // data's end, and one that contains "truncated" must log a message.
    std::vector<NamedSeed> SafeReadSeeds()
    {
        Mixed mixed;
        FillMixed(mixed);
        MixedOld old;
        FillMixedOld(old);
        // MixedOld ends with m_Big, m_Precise and m_Count, which take 4, 4 and 2 bytes, so the cut
        // of 9 ends the data inside m_Big.
        return {
            {"current-little-endian", SafeReadSeed(mixed, false, 0)},
            {"current-big-endian", SafeReadSeed(mixed, true, 0)},
            {"older-little-endian", SafeReadSeed(old, false, 0)},
            {"older-big-endian", SafeReadSeed(old, true, 0)},
            {"older-truncated", SafeReadSeed(old, false, 9)},
        };
    }

    // These seeds have two leading bytes. The first holds the byte order in its top bit and the
    // form in the rest: 0 for a blob, 1 for the legacy form, 2 for the legacy form with its
    // version in the stream. The second is the format version, which the test uses for form 1.
    std::vector<NamedSeed> TypeTreeReadSeeds()
    {
        Mixed mixed;
        TypeTree tree(kMemTypeTree);
        BuildTree(mixed, tree);
        std::vector<NamedSeed> seeds;
        for (bool swap : {false, true})
        {
            dynamic_array<uint8_t> blob(kMemDefault);
            tree.WriteBlob(blob, swap);
            Seed seed{uint8_t(swap ? 0x80 : 0), 17};
            seed.insert(seed.end(), blob.begin(), blob.end());
            seeds.push_back({swap ? "blob-big-endian" : "blob", seed});
        }
        // One version for each of the three node layouts that AppendLegacyNode can write.
        for (int version : {2, 3, 7})
        {
            Seed seed{1, uint8_t(version)};
            AppendLegacyNode(seed, tree.Root(), version, false);
            seeds.push_back({"legacy-" + std::to_string(version), seed});
        }
        // 0x82 is form 2 with the swap bit. The version follows as a swapped word, so the second
        // byte stays 0.
        Seed versioned{0x82, 0};
        AppendUInt32(versioned, 7, true);
        AppendLegacyNode(versioned, tree.Root(), 7, true);
        seeds.push_back({"versioned-big-endian", versioned});
        return seeds;
    }

    // Leaf sizes whose sum leaves the 32-bit range, as a damaged file may store them.
    NamedSeed HugeSizesSeed()
    {
        TypeTree tree(kMemTypeTree);
        tree.SetNodeTypeName(tree.Root(), "Huge");
        tree.SetNodeName(tree.Root(), "Base");
        // Each size fits in an int32_t, but the sum is 3539386110, above the signed maximum of
        // 2147483647.
        const int32_t sizes[] = {1772248977, 1767137133};
        for (int32_t size : sizes)
        {
            TypeTreeIterator child = tree.AddChildNode(tree.Root());
            tree.SetNodeTypeName(child, "int");
            tree.SetNodeName(child, "value");
            tree.GetNode(child).m_ByteSize = size;
        }
        dynamic_array<uint8_t> blob(kMemDefault);
        tree.WriteBlob(blob, false);
        Seed seed{0, 17};
        seed.insert(seed.end(), blob.begin(), blob.end());
        return {"huge-sizes", seed};
    }

    // Does nothing unless the environment variable is set, so an ordinary test run leaves the
    // corpus alone. Existing files of the same name are overwritten, and the corpus folder must
    // exist, since fopen creates no folders.
    void WriteSeeds(const char* corpus, const std::vector<NamedSeed>& seeds)
    {
        const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
        if (folder == nullptr)
            return;
        for (const NamedSeed& seed : seeds)
        {
            std::string path = std::string(folder) + "/FuzzCorpus/" + corpus + "/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
    }
}

TEST(SafeReadFuzzSeeds, SeedsReadTheirTreeAndDataAsTheFuzzerSplitsThem)
{
    RegisterSafeReadConversions();
    // The older seeds store m_Color, which reaches m_ColorFilter through this rename.
    RegisterMixedRenames();
    std::vector<NamedSeed> seeds = SafeReadSeeds();
    for (const NamedSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const uint8_t* cursor = seed.bytes.data() + 1;
        const uint8_t* end = seed.bytes.data() + seed.bytes.size();
        TypeTree tree(kMemTypeTree);
        // ReadBlob moves the cursor past the tree, so what remains up to end is the object's data.
        // If it fails there is no split to test, hence the fatal check.
        ASSERT_TRUE(tree.ReadBlob(cursor, end, (seed.bytes[0] & 2) != 0));
        dynamic_array<uint8_t> bytes(kMemDefault);
        for (; cursor < end; ++cursor)
            bytes.push_back(*cursor);
        // Capturing starts after the tree is read, so the messages counted below come from reading
        // the object.
        LogTestCapture capture;
        Mixed read;
        uint32_t reached = SafeRead(read, tree.Root(), bytes, (seed.bytes[0] & 1) != 0 ? kSwapEndianOption : kNoTransferOptions);
        const bool truncated = seed.name.find("truncated") != std::string::npos;
        EXPECT_EQ(truncated, !capture.listened.empty());
        // A read in stored order ends at the data's end; a converting read where it read last.
        if (seed.name.find("current") == 0)
        {
            EXPECT_EQ(bytes.size(), reached);
        }
        EXPECT_LE(reached, bytes.size());
    }
    // A failed ASSERT above leaves the test before this point, and no seeds are written.
    WriteSeeds("SafeRead", seeds);
}

TEST(SafeReadFuzzSeeds, TypeTreeSeedsReadBackTheTreeTheyWereMadeFrom)
{
    Mixed mixed;
    TypeTree original(kMemTypeTree);
    BuildTree(mixed, original);
    std::vector<NamedSeed> seeds = TypeTreeReadSeeds();
    for (const NamedSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const bool swap = (seed.bytes[0] & 0x80) != 0;
        const int form = seed.bytes[0] & 0x7F;
        const uint8_t* cursor = seed.bytes.data() + 2;
        const uint8_t* end = seed.bytes.data() + seed.bytes.size();
        TypeTree tree(kMemTypeTree);
        // Form 2 takes its version from the stream. A blob is read as format 17, and the legacy
        // form takes the version from the second byte.
        bool read = form == 2 ? ReadVersionedTypeTree(tree, cursor, end, swap) : ReadTypeTree(tree, cursor, end, form == 0 ? 17 : seed.bytes[1], swap);
        ASSERT_TRUE(read);
        // Bytes left over would mean that the reader and the writer disagree on a node's size.
        EXPECT_EQ(end, cursor);
        EXPECT_EQ(original.GetNodes().size(), tree.GetNodes().size());
        // Format 3 stores no meta flags, so only the others keep the alignment marks.
        if (seed.name != "legacy-3")
        {
            EXPECT_TRUE(TypeTreesEqual(original.Root(), tree.Root()));
        }
    }
    // Added after the loop because its tree is not the one the loop compares with; it is written
    // out but not read here.
    seeds.push_back(HugeSizesSeed());
    WriteSeeds("TypeTreeRead", seeds);
}

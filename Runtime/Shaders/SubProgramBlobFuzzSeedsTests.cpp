// The seed corpus of the sub-program blob fuzzer, made by our own writer: every seed must read.
// With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/SubProgramBlob/ there.
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // Builds three valid blobs field by field and checks that ReadSubProgramBlob accepts each one,
    // optionally saving them as fuzzer input. BlobSeeds rebuilds the list on each call, so the
    // files hold the same bytes that were just tested.
    struct NamedSeed
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };

    std::vector<NamedSeed> BlobSeeds()
    {
        std::vector<NamedSeed> seeds;
        {
            SubProgramBlobWriter w;
            // The last two words are the constant-buffer and binding counts, both zero but still
            // required.
            w.Header(201708220u, 1, {}).Code("").Channels(0, {}).Word(0).Word(0);
            seeds.push_back({"empty-program", w.bytes});
        }
        {
            SubProgramBlobWriter w;
            w.Header(201708220u, 25, {"SEED_KEYWORD"}).Code("void main() {}").Channels(1, {{0, 12}, {3, 13}});
            w.Word(2);
            // The final zero is the struct count, which this version stores for every record.
            w.String("$Globals").Word(16).Word(1).Parameter("_Loose", 0, 1, 4, false, 0, 0).Word(0);
            w.String("Buffer").Word(64).Word(1).Parameter("_M", 0, 4, 4, true, 0, 0);
            // One struct at index 16, array size 2, struct size 16, with one member.
            w.Word(1).String("S").Word(16).Word(2).Word(16).Word(1).Parameter("member", 0, 1, 4, false, 0, 0);
            w.Word(5);
            w.Binding("_MainTex", 0, 0, 0x00000002u, true, 1);
            w.Binding("Buffer", 1, 0, 0);
            w.Binding("_Data", 2, 1, 0);
            w.Binding("_Out", 3, 2, 1);
            w.Binding("", 4, 0, 0x10);
            seeds.push_back({"every-table", w.bytes});
        }
        {
            SubProgramBlobWriter w;
            // The last version without a struct section, so the record below ends at its parameter
            // count and the texture binding has no multisampled word.
            w.Header(201703279u, 9, {}).Code("abc").Channels(0, {{2, -1}});
            w.Word(1).String("$Globals").Word(0).Word(0);
            w.Word(1).Binding("_Tex", 0, 0, 0xFFFFFF03u);
            seeds.push_back({"old-version", w.bytes});
        }
        return seeds;
    }
}

TEST(SubProgramBlobFuzzSeeds, SeedsRead)
{
    for (const NamedSeed& seed : BlobSeeds())
    {
        SCOPED_TRACE(seed.name);
        size_t codeOffset = 0;
        SerializedSubProgram* program = ReadSubProgramBlob(seed.bytes.data(), seed.bytes.data() + seed.bytes.size(), codeOffset);
        ASSERT_NE(nullptr, program);
        DeleteSubProgramFromBlob(program);
    }

    // Reached only when every seed was read, since a failed ASSERT leaves the test.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : BlobSeeds())
        {
            // The folders must already exist; fopen does not create them.
            const std::string path = std::string(folder) + "/FuzzCorpus/SubProgramBlob/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}

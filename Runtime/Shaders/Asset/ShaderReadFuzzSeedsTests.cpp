// The seed corpus of the Shader read fuzzer, made by our own writer: every seed must read as the
// fuzzer reads it. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/ShaderRead/ there.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // One corpus entry. The name serves both as the trace label and as the file name in the corpus
    // folder; bytes is a whole fuzz input, mode byte included.
    struct NamedSeed
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };

    // Puts the mode byte in front of the payload, which is how the fuzz entry splits its input:
    // data[0] is the mode and the object starts at data + 1. A payload of 3 bytes gives a seed of
    // 4.
    std::vector<uint8_t> Seed(uint8_t mode, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> seed(bytes.size() + 1);
        seed[0] = mode;
        std::copy(bytes.begin(), bytes.end(), seed.begin() + 1);
        return seed;
    }

    std::vector<NamedSeed> ShaderSeeds()
    {
        std::vector<NamedSeed> seeds;
        ShaderFileData plain;
        plain.m_Name = "Plain";
        plain.m_ParsedForm = MakeSimpleParsedShader("Kavri/Plain");
        seeds.push_back({"no-programs", Seed(0, TransferToBytes(plain, false, 0))});

        ShaderFileData programs;
        programs.m_ParsedForm = MakeSimpleParsedShader("Kavri/Programs");
        const std::string glsl = MakeSplitGLSLProgram("void main() { gl_Position = vec4(0.0); }", "out vec4 c; void main() { c = vec4(1.0); }");
        const std::vector<uint8_t> entry(glsl.begin(), glsl.end());
        // The two blobs differ in length, two entries against one, so the per-platform tables hold
        // unequal counts.
        programs.AddPlatform(15, BuildShaderProgramBlob({entry, entry}));
        programs.AddPlatform(9, BuildShaderProgramBlob({entry}));
        seeds.push_back({"two-platforms", Seed(0, TransferToBytes(programs, false, 0))});
        // Same payload as the seed before; mode 2 sets bit 1, so the fuzz entry also runs OnLoaded
        // on it.
        seeds.push_back({"two-platforms-loaded", Seed(2, TransferToBytes(programs, false, 0))});
        return seeds;
    }
}

TEST(ShaderReadFuzzSeeds, SeedsReadTheirShader)
{
    // The type tables belong to the process, so they are filled only when no earlier test has done
    // it.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    for (const NamedSeed& seed : ShaderSeeds())
    {
        SCOPED_TRACE(seed.name);
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        // Drops the mode byte, which is not part of the stored object.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        LogTestCapture capture;
        // The result must equal the payload size, so a read that stops short fails even when the
        // fields look right.
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*shader, data));
        EXPECT_TRUE(capture.listened.empty());
        // ASSERT rather than EXPECT, because the next line dereferences the parsed form.
        ASSERT_NE(nullptr, shader->GetParsedForm());
        EXPECT_EQ(1u, shader->GetParsedForm()->m_SubShaders.size());
        DeleteObject(shader);
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : ShaderSeeds())
        {
            // fopen creates no folders, so FuzzCorpus/ShaderRead must already exist below the
            // given one.
            const std::string path = std::string(folder) + "/FuzzCorpus/ShaderRead/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}

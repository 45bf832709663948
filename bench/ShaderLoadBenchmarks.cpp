// Shader load throughput: reading a whole Shader object (parsed form, platform table, the running
// platform's LZ4 blob unpacked) against LZ4 decompression of the same blob alone, both in bytes of
// stored shader data per second.
#include "Runtime/AssetBundles/Decompressor.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    // A shader whose one platform holds 64 GLSL programs of some kilobytes each.
    ShaderFileData& BenchShader()
    {
        // The data is held by pointer and kept until the process ends, so the returned reference
        // is valid for every caller and the costly compression runs once for both benchmarks.
        static ShaderFileData* s_Data = [] {
            ShaderFileData* data = new ShaderFileData();
            data->m_ParsedForm = MakeSimpleParsedShader("Kavri/Bench");
            std::vector<std::vector<uint8_t>> entries;
            for (int i = 0; i < 64; ++i)
            {
                std::string body;
                // Program i multiplies by i up to i + 59: the first uses 0.0 to 59.0, the second
                // 1.0 to 60.0. No two programs are the same text, though neighbours share 59 of
                // their 60 lines.
                for (int line = 0; line < 60; ++line)
                    body += "    color += texture(_MainTex, uv * " + std::to_string(line + i) + ".0) * _Color;\n";
                // The body goes into both halves, so each program holds 120 texture lines. The
                // joined temporaries live until the call returns, long enough for the c_str
                // pointers passed to it.
                const std::string glsl = MakeSplitGLSLProgram(("void main() {\n" + body + "}").c_str(), ("out vec4 color; void main() {\n" + body + "}").c_str());
                entries.emplace_back(glsl.begin(), glsl.end());
            }
            // This is the one platform added, so the blob benchmark below finds its lengths at
            // index 0.
            data->AddPlatform(15, BuildShaderProgramBlob(entries));
            return data;
        }();
        return *s_Data;
    }

    void EnsureClasses()
    {
        // The library may call a benchmark function several times in one process; an already known
        // GameObject type means the classes are there and must not be registered again.
        if (FindTypeByName("GameObject") == nullptr)
        {
            // The indices are assigned after registration, since they are given to the types the
            // registry holds by then.
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
    }
}

static void BM_ShaderLoad_WholeObject(benchmark::State& state)
{
    EnsureClasses();
    const std::vector<uint8_t> stored = TransferToBytes(BenchShader(), false, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.data(), stored.data() + stored.size());
    for (auto _ : state)
    {
        // Creation and deletion both fall inside the timed loop, so the rate covers the object's
        // whole life and no shader outlasts its iteration.
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTempAlloc);
        // The reader has to be set on the cache, from offset 0 to the full size, before the
        // transfer reads through it, and is ended before the cache goes out of scope.
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        shader->VirtualTransfer(reader);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(shader->GetProgramBlob().data());
        DeleteObject(shader);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}
BENCHMARK(BM_ShaderLoad_WholeObject);

static void BM_ShaderLoad_Lz4BlobAlone(benchmark::State& state)
{
    const ShaderFileData& data = BenchShader();
    const std::vector<uint8_t> stored = TransferToBytes(BenchShader(), false, 0);
    // Sized once to the full unpacked length, so the timed loop measures decompression without
    // allocating the output.
    std::vector<uint8_t> out(data.decompressedLengths[0]);
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    for (auto _ : state)
    {
        // Both sizes are passed by address, so they are set again each round; a value written by
        // one call cannot become the limit of the next.
        uint32_t sourceSize = data.compressedLengths[0];
        uint32_t destinationSize = uint32_t(out.size());
        decompressor->Decompress(data.compressedBlob.data(), &sourceSize, out.data(), &destinationSize);
        benchmark::DoNotOptimize(out.data());
    }
    // Freed under the same memory label it was created with.
    KAVRI_DELETE(decompressor, kMemTempAlloc);
    // Counted against the same stored bytes as the whole read, so that the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}
BENCHMARK(BM_ShaderLoad_Lz4BlobAlone);

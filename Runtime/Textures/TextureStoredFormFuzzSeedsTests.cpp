// The seed corpus of the stored-form fuzzer of volume, cube and array textures, written by the
// classes themselves: every whole seed reads back in full and writes the same bytes again; cut
// seeds are kept for the fuzzer to start from. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the
// test also writes them to FuzzCorpus/TextureStoredForm/ there.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // Byte 0 of a seed: the class (0 Texture3D, 1 Cubemap, 2 CubemapArray, 3 Texture2DArray), 4 to
    // exercise the texture after reading.
    enum : uint8_t
    {
        // Builds small textures of four classes, serialises them and checks that the stream
        // survives a round trip. Seeds creates and fills the objects, and Add turns each into one
        // whole and two shortened byte vectors led by a control byte. The test strips that byte,
        // reads the rest into a new object of the same class and writes it out again. The fixture
        // owns each object made on the way and deletes them before its base class is torn down.
        kVolume = 0,
        kCube = 1,
        kCubeArray = 2,
        kSliceArray = 3,
        // This is bit 2, clear of the two bits that hold the class, so the values can be joined
        // with OR and separated again with a mask of 3.
        kExercise = 4,
    };
    // Indexed by the class number, so the order must match the enum above and the table in the
    // fuzz entry; otherwise a seed would be read as another class.
    const TypeRecord* const kTypes[4] = {&kTypeRecordTexture3D, &kTypeRecordCubemap, &kTypeRecordCubemapArray, &kTypeRecordTexture2DArray};

    struct NamedSeed
    {
        // The name is also the output file name, and "-cut-" in it marks a seed that cannot be
        // read in full.
        std::string name;
        std::vector<uint8_t> bytes;
    };

    class TextureStoredFormFuzzSeeds : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            GraphicsCaps& caps = m_Device.EditCaps();
            // Volumes and both kinds of array depend on device abilities, so these are switched on
            // before a test creates any.
            caps.has3DTextures = true;
            caps.maxTextureArraySlices = 2048;
            caps.shaderCaps |= kShaderRequireCubeArray | kShaderRequire2DArray;
        }
        void TearDown() override
        {
            for (Object* object : m_Objects)
                DeleteObject(object);
            Texture2DDeviceTest::TearDown();
        }

        template<class T>
        T* New(uint8_t kind)
        {
            // The cast is unchecked: T has to be the class that kind selects in kTypes.
            T* object = static_cast<T*>(ProduceObject(kTypes[kind], kTypes[kind], 0, kMemTexture, kCreateObjectDefault));
            m_Objects.push_back(object);
            return object;
        }

        std::vector<uint8_t> Pattern(size_t count)
        {
            // The count is in texels of four bytes. The bytes run 5, 18, 31 and so on, wrapping at
            // 256; as 13 is odd, none repeats within 256 bytes, so a misplaced texel shows up.
            std::vector<uint8_t> colors(count * 4);
            for (size_t i = 0; i < colors.size(); ++i)
                colors[i] = uint8_t(i * 13 + 5);
            return colors;
        }

        // Each texture written whole, then cut after its header and in its pixels.
        void Add(std::vector<NamedSeed>& seeds, const std::string& name, uint8_t kind, Object& object)
        {
            std::vector<uint8_t> bytes = WriteWithStreamTransfer(object);
            // The control byte goes in before the cuts are made, so all three seeds carry it. A
            // cube array, for example, starts with 2 | 4 = 6.
            bytes.insert(bytes.begin(), uint8_t(kind | kExercise));
            seeds.push_back({name, bytes});
            // The 40 bytes include the control byte, leaving 39 of the stream. The whole seed must
            // be at least that long, or the range would run past its end.
            seeds.push_back({name + "-cut-header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)});
            seeds.push_back({name + "-cut-pixels", std::vector<uint8_t>(bytes.begin(), bytes.end() - 9)});
        }

        std::vector<NamedSeed> Seeds()
        {
            std::vector<NamedSeed> seeds;
            Texture3D* volume = New<Texture3D>(kVolume);
            // EXPECT is used here because gtest's fatal ASSERT macros return without a value and
            // do not compile in a function that returns one.
            EXPECT_TRUE(volume->InitTexture(4, 4, 2, TextureFormat::kRGBA32, true));
            // 32 texels are exactly level 0 of a 4 x 4 x 2 volume.
            std::vector<uint8_t> colors = Pattern(32);
            EXPECT_TRUE(volume->SetPixels32(32, reinterpret_cast<const ColorRGBA32*>(colors.data()), 0));
            Add(seeds, "volume-rgba32-mips", kVolume, *volume);
            Texture3D* alpha = New<Texture3D>(kVolume);
            EXPECT_TRUE(alpha->InitTexture(3, 5, 2, TextureFormat::kAlpha8, false));
            Add(seeds, "volume-alpha8-npot", kVolume, *alpha);

            Cubemap* cube = New<Cubemap>(kCube);
            EXPECT_TRUE(cube->InitTexture(8, 8, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
            Add(seeds, "cube-rgba32-mips", kCube, *cube);

            CubemapArray* cubes = New<CubemapArray>(kCubeArray);
            EXPECT_TRUE(cubes->InitTexture(4, 4, 2, 4, true));
            colors = Pattern(16);
            // 16 texels fill one 4 x 4 face, here face 5 of cube 1, the last in the array, so the
            // data lies far from the start of the storage.
            cubes->SetPixels32(reinterpret_cast<const ColorRGBA32*>(colors.data()), 16, 5, 1, 0);
            Add(seeds, "cube-array-rgba32-mips", kCubeArray, *cubes);

            Texture2DArray* slices = New<Texture2DArray>(kSliceArray);
            EXPECT_TRUE(slices->InitTexture(8, 4, 3, 4, false));
            colors = Pattern(32);
            slices->SetPixels32(reinterpret_cast<const ColorRGBA32*>(colors.data()), 32, 2, 0);
            Add(seeds, "slice-array-rgba32", kSliceArray, *slices);
            return seeds;
        }

        std::vector<Object*> m_Objects;
    };
}

TEST_F(TextureStoredFormFuzzSeeds, WholeSeedsReadBackInFull)
{
    const std::vector<NamedSeed> seeds = Seeds();
    for (const NamedSeed& seed : seeds)
    {
        if (seed.name.find("-cut-") != std::string::npos)
            continue;
        SCOPED_TRACE(seed.name);
        const uint8_t kind = seed.bytes[0] & 3;
        Object* loaded = ProduceObject(kTypes[kind], kTypes[kind], 0, kMemTexture, kCreateObjectDefault);
        m_Objects.push_back(loaded);
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        // Equal sizes mean the reader consumed the stream to its last byte.
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*loaded, data));
        EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
    }

    // Without the variable nothing is written. The cut seeds are written too, and the target
    // folder must already exist, since fopen creates no directories.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/TextureStoredForm/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}

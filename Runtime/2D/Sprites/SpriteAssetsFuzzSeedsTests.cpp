// The seed corpus of the sprite assets fuzzer, made by our own writer: stored sprites (a rectangle
// mesh, a bordered one, one with a damaged index, one in the first layout), sprite renderers, an atlas, a sprite mask and a
// sorting group, for the stream and the type-tree reader. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/SpriteAssets/ there.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteOldLayoutTestSupport.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Builds small stored objects, puts the fuzzer's mode byte in front of each and checks that they
// can be read back. SpriteAssetSeeds serialises every object once with the stream writer, except
// the first-layout sprite, which is written from its old structure, and then pairs the bytes with
// both reader modes. The test decodes the mode byte with the same arithmetic as the fuzzer entry,
// so the bit layout and the order of the class table must agree in both places. Writing the seeds
// to disk is an optional last step.
struct NamedSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Takes the bytes by value, so the caller's vector stays without a mode byte and can be used again
// for the other reader.
std::vector<uint8_t> WithMode(uint8_t mode, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), mode);
    return bytes;
}

std::vector<NamedSeed> SpriteAssetSeeds()
{
    EnsureEngineClassesNumbered();
    std::vector<NamedSeed> seeds;
    Sprite* sprite = KAVRI_NEW(Sprite, kMemBaseObject)(kMemBaseObject);
    sprite->SetName("Seed");
    // Texture id 0 keeps the seed free of references to other assets. At 32 pixels per unit, 64x32
    // pixels make a sprite of 2x1 units.
    sprite->Initialize(0, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, Vector4f(0, 0, 0, 0));
    const std::vector<uint8_t> plain = WriteWithStreamTransfer(*sprite);
    // The same object is set up anew, which is why the plain bytes were taken first. Here 48
    // pixels at 16 per unit give 3 units, with borders of half a unit.
    sprite->Initialize(0, Rectf(4, 8, 48, 48), Vector2f(0.25f, 0.75f), 16.0f, Vector4f(8, 8, 8, 8));
    sprite->m_AtlasTags.push_back(EngineString("atlas", kMemString));
    sprite->m_PhysicsShape.emplace_back().push_back(Vector2f(1, 2));
    const std::vector<uint8_t> bordered = WriteWithStreamTransfer(*sprite);
    SharedMeshData* data = sprite->GetRenderData().GetWritableMeshData();
    // Changes the sprite's own mesh, so the bordered bytes have to be written before this. The
    // value 200 is meant to point past the few vertices of a rectangle.
    data->indexBuffer[2] = 200;
    ReleaseSharedMeshData(data);
    const std::vector<uint8_t> damaged = WriteWithStreamTransfer(*sprite);
    // Gives back the render data and any batch index, which the destructor does not do.
    sprite->CleanupBeforeDestroy();
    KAVRI_DELETE(sprite, kMemBaseObject);

    SpriteRenderer* renderer = KAVRI_NEW(SpriteRenderer, kMemBaseObject)(kMemBaseObject);
    renderer->m_DrawMode = kSpriteDrawModeTiled;
    renderer->m_Size = Vector2f(3, 2);
    renderer->m_MaskInteraction = kSpriteMaskInteractionVisibleOutside;
    const std::vector<uint8_t> rendererBytes = WriteWithStreamTransfer(*renderer);
    renderer->CleanupBeforeDestroy();
    KAVRI_DELETE(renderer, kMemBaseObject);

    SpriteAtlas* atlas = KAVRI_NEW(SpriteAtlas, kMemBaseObject)(kMemBaseObject);
    atlas->m_Tag = EngineString("props", kMemString);
    atlas->m_PackedSprites.push_back(PPtr<Sprite>(0));
    atlas->m_PackedSpriteNamesToIndex.push_back(EngineString("crate", kMemString));
    SpriteRenderDataKey key;
    key.first = GUID(1, 2, 3, 4);
    key.second = 5;
    // Indexing with a new key adds the entry, so the fuzzer's walk over the map has something to
    // find.
    atlas->m_RenderDataMap[key].textureRect = Rectf(0, 0, 16, 16);
    const std::vector<uint8_t> atlasBytes = WriteWithStreamTransfer(*atlas);
    atlas->CleanupBeforeDestroy();
    KAVRI_DELETE(atlas, kMemBaseObject);
    // The mask and the group through the factory: their classes are the module's and the sorting code's.
    std::vector<uint8_t> maskBytes, groupBytes;
    for (const TypeRecord* type : {&kTypeRecordSpriteMask, &kTypeRecordSortingGroup})
    {
        Object* object = ProduceObject(&kTypeRecordObject, type, 0, kMemBaseObject, kCreateObjectDefault);
        (type == &kTypeRecordSpriteMask ? maskBytes : groupBytes) = WriteWithStreamTransfer(*object);
        object->CleanupBeforeDestroy();
        DeleteObject(object);
    }

    // The first layout: a quad's vertex and index lists.
    OldSpriteLayout<1> old;
    old.name.Assign("Old");
    // The low bit of v is x and the next bit is y, so the corners come out as (0,0), (1,0), (0,1),
    // (1,1).
    for (int v = 0; v < 4; ++v)
    {
        OldSpriteVertexLayout<1>& vertex = old.rd.vertices.emplace_back();
        vertex.pos = Vector3f(float(v & 1), float(v >> 1), 0);
        vertex.uv = Vector2f(float(v & 1), float(v >> 1));
    }
    // Two triangles that share the edge between corners 1 and 2.
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        old.rd.indices.push_back(index);
    TypeTree oldTree(kMemTypeTree);
    // 2 | 9 is 11: bit 1 picks the tree reader, and the class is 1 | ((11 >> 2) << 1) = 5. The
    // fuzzer accepts class 5 only with the tree reader, so there is no stream twin.
    seeds.push_back({"sprite-old-layout-tree", WithMode(uint8_t(2 | 9), WriteStoredLayout(old, "Sprite", oldTree))});

    // The value is the reader bit itself, ready to be combined with the class bits.
    for (uint8_t reader : {0, 2})
    {
        const std::string suffix = reader == 0 ? "-stream" : "-tree";
        seeds.push_back({"sprite-rect" + suffix, WithMode(reader, plain)});
        seeds.push_back({"sprite-bordered" + suffix, WithMode(reader, bordered)});
        seeds.push_back({"sprite-index-past-vertices" + suffix, WithMode(reader, damaged)});
        seeds.push_back({"sprite-renderer" + suffix, WithMode(uint8_t(reader | 1), rendererBytes)});
        // Bits 2 and up count in steps of two: 4 gives class 2, 5 gives class 3 and 8 gives class
        // 4. The reader bit is shifted out and does not disturb them.
        seeds.push_back({"sprite-atlas" + suffix, WithMode(uint8_t(reader | 4), atlasBytes)});
        seeds.push_back({"sprite-mask" + suffix, WithMode(uint8_t(reader | 5), maskBytes)});
        seeds.push_back({"sorting-group" + suffix, WithMode(uint8_t(reader | 8), groupBytes)});
    }
    return seeds;
}
}

TEST(SpriteAssetsFuzzSeeds, EverySeedReadsAsTheFuzzerReadsIt)
{
    const std::vector<NamedSeed> seeds = SpriteAssetSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const NamedSeed& seed : seeds)
    {
        const uint32_t kind = (seed.bytes[0] & 1u) | ((uint32_t(seed.bytes[0]) >> 2) << 1);
        const TypeRecord* const kinds[] = {&kTypeRecordSprite, &kTypeRecordSpriteRenderer, &kTypeRecordSpriteAtlas, &kTypeRecordSpriteMask,
            &kTypeRecordSortingGroup, &kTypeRecordSprite};
        // Stops the test before an unknown class could index past the table below.
        ASSERT_LT(kind, 6u) << seed.name;
        Object* object = ProduceObject(&kTypeRecordObject, kinds[kind], 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr) << seed.name;
        // The mode byte is for the fuzzer only; the readers expect the object to start at the next
        // byte.
        const std::vector<uint8_t> body(seed.bytes.begin() + 1, seed.bytes.end());
        // The stream reader consumes exactly the stored bytes.
        if ((seed.bytes[0] & 2) == 0)
            EXPECT_EQ(ReadWithStreamTransfer(*object, body), body.size()) << seed.name;
        // The first layout's seed converts into the quad it holds.
        if (kind == 5)
        {
            OldSpriteLayout<1> layout;
            TypeTree tree(kMemTypeTree);
            // Called for the tree it fills in, not for the bytes it returns. An empty layout is
            // enough, as the tree describes fields and the four vertices come from the seed body.
            WriteStoredLayout(layout, "Sprite", tree);
            ReadWithTypeTree(*object, tree, body);
            EXPECT_EQ(static_cast<Sprite*>(object)->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), 4u) << seed.name;
        }
        object->CleanupBeforeDestroy();
        DeleteObject(object);
    }
    // With the variable unset the test touches no files.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/SpriteAssets/" + seed.name;
            // Binary mode keeps the bytes unchanged on every platform. fopen creates no folders,
            // so the target must already exist, or the assertion below ends the test.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}

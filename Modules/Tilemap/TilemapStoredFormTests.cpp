// The tilemap's stored form byte for byte: indices stored unsigned, the runtime-only flag never
// kept, first-read cells winning, absent fields keeping memory, the type tree's names and flags,
// huge counts refused before allocation; and the fuzz corpus written from our own objects.
#include "Modules/Tilemap/TilemapStoredFormFuzzSupport.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A tilemap with two tiles (one without sprite), an animation entry and every field changed.
Tilemap* MakeStoredTilemap(TilemapScene& scene)
{
    Tilemap& tilemap = *scene.tilemap;
    // Two frames make this tile animated, since FakeGetTileAnimationData answers true only for a
    // list that is not empty. The asset at (-1, 0, 0) has none, so the tilemap ends up with two
    // tiles but one animation entry.
    FakeTileAsset red{scene.MakeSprite(), ColorRGBAf(1, 0, 0, 1)};
    red.animation = {scene.MakeSprite(), scene.MakeSprite()};
    red.animationSpeed = 2.0f;
    tilemap.SetTileAsset(int3_storage{1, 2, 0}, scene.MakeAsset(red));
    tilemap.SetTileAsset(int3_storage{-1, 0, 0}, scene.MakeAsset(FakeTileAsset{0, ColorRGBAf(0, 0, 1, 0.5f), 4, 2}));
    tilemap.SetTransformMatrix(int3_storage{-1, 0, 0}, Matrix4x4f(1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    tilemap.SetAnimationFrameRate(3.0f);
    tilemap.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    tilemap.SetTileAnchor(Vector3f(0, 0.25f, 0));
    tilemap.SetOrientationMatrix(Matrix4x4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
    tilemap.SetOrientation(kTileOrientationCustom);
    return &tilemap;
}

std::vector<uint8_t> StreamOf(Object& object) { return WriteWithStreamTransfer(object); }

// Where the tilemap's own fields start: an empty tilemap's are six counts (24 bytes), the frame
// rate, colour, origin, size, anchor and orientation (60) and the matrix (64).
size_t TilemapFieldsStart(Tilemap& empty)
{
    // Holds only while the maps and arrays are empty, because each then takes just its count. The
    // 60 bytes are 4 + 16 + 12 + 12 + 12 + 4, and 24 + 60 + 64 gives 148. Counting back from the
    // end means the size of the inherited fields in front need not be known. A new stored field in
    // Tilemap changes this number.
    return WriteWithStreamTransfer(empty).size() - 148;
}
}

TEST(TilemapStoredForm, RoundTripReproducesEveryByteAndTheRuntimeDefaults)
{
    TilemapScene scene;
    Tilemap& tilemap = *MakeStoredTilemap(scene);
    const std::vector<uint8_t> bytes = StreamOf(tilemap);
    Tilemap copy(kMemBaseObject);
    // The reader returns how many bytes it used, so equality with the full size shows that nothing
    // was left over at the end.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(copy, bytes));
    EXPECT_EQ(bytes, StreamOf(copy));
    const TileAnimationData* entry = copy.GetAnimatedTiles().Find(int3_storage{1, 2, 0});
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(2u, entry->m_AnimatedSprites.size());
    EXPECT_EQ(2.0f, entry->m_AnimationSpeed);
    // These two are playback state: whatever the source entry had reached, a loaded one must show
    // -1 and 0 here.
    EXPECT_EQ(-1, entry->m_CurrentFrame);
    EXPECT_EQ(0.0, entry->m_LastUpdateTime);
    // The asset's sprite 0 means no sprite, which the cell keeps as index -1. Stored as an
    // unsigned 32-bit number that becomes 4294967295, and the read has to turn it back into -1.
    EXPECT_EQ(-1, copy.GetTile(int3_storage{-1, 0, 0})->m_TileSpriteIndex);
    EXPECT_EQ(4, copy.GetTileFlags(int3_storage{-1, 0, 0}));
    EXPECT_EQ(2, copy.GetColliderType(int3_storage{-1, 0, 0}));
    EXPECT_EQ(kTileOrientationCustom, copy.GetOrientation());
    EXPECT_FLOAT_EQ(2.0f, copy.GetOrientationMatrix().Get(0, 0));

    // The tile without a sprite has its sprite index written as 4294967295.
    const uint32_t none = 4294967295u;
    const uint8_t* found = static_cast<const uint8_t*>(memmem(bytes.data(), bytes.size(), &none, 4));
    EXPECT_NE(nullptr, found);
}

TEST(TilemapStoredForm, TheRuntimeAnimationBitIsNeverStored)
{
    TilemapScene scene;
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, scene.MakeAsset(FakeTileAsset{scene.MakeSprite()}));
    // The asset answers flags 0, so the bits are put straight into the cell. 9 is 8 + 1: the 8 is
    // the runtime bit that has to go, the 1 an ordinary flag that has to survive, which leaves 1.
    scene.tilemap->GetTilesForReading().Find(int3_storage{0, 0, 0})->m_TileFlags = 9;
    // Writing also changes the source: the bit is cleared in its own cells, which is why the next
    // check looks at the scene's tilemap and not at the copy.
    const std::vector<uint8_t> bytes = StreamOf(*scene.tilemap);
    EXPECT_EQ(1, scene.tilemap->GetTileFlags(int3_storage{0, 0, 0})) << "cleared in memory once written";
    // Stored data holding flags 9 reads back as 1.
    Tilemap copy(kMemBaseObject);
    ReadWithStreamTransfer(copy, bytes);
    EXPECT_EQ(1, copy.GetTileFlags(int3_storage{0, 0, 0}));
}

TEST(TilemapStoredForm, TypeTreeNamesFlagsAndAbsentFields)
{
    TilemapScene scene;
    Tilemap& tilemap = *MakeStoredTilemap(scene);
    TypeTree tree(kMemTypeTree);
    {
        // The tree is gathered by running the object's own VirtualTransfer. The root node is
        // opened before it and closed after it, so that the fields become the root's children and
        // RootFields can list them.
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "Tilemap", nullptr, 0);
        tilemap.VirtualTransfer(build);
        build.EndNode();
    }
    std::vector<StoredTreeField> fields = RootFields(tree);
    struct Expected
    {
        const char* name;
        const char* type;
        uint32_t flags;
    } const expected[] = {
        {"m_Tiles", "map", 0x800001},
        {"m_AnimatedTiles", "map", 0x800001},
        {"m_TileAssetArray", "vector", 0x800001},
        {"m_TileSpriteArray", "vector", 0x800001},
        {"m_TileMatrixArray", "vector", 0x800001},
        {"m_TileColorArray", "vector", 0x800001},
        {"m_AnimationFrameRate", "float", 0x800000},
        {"m_Color", "ColorRGBA", 0x200000},
        {"m_Origin", "int3_storage", 0xA00000},
        {"m_Size", "int3_storage", 0xA00000},
        {"m_TileAnchor", "Vector3f", 0xA00000},
        {"m_TileOrientation", "int", 0x800000},
        {"m_TileOrientationMatrix", "Matrix4x4f", 0x800000},
    };
    // Inherited fields come first, so only the last 13 are compared and the base class may change
    // freely. The size check has to stop the test here, because with fewer fields the end() - 13
    // below would point before the beginning.
    ASSERT_GE(fields.size(), 13u);
    fields.erase(fields.begin(), fields.end() - 13);
    for (size_t i = 0; i < 13; ++i)
    {
        EXPECT_EQ(expected[i].name, fields[i].name);
        EXPECT_EQ(expected[i].type, fields[i].type) << expected[i].name;
        EXPECT_EQ(expected[i].flags, fields[i].metaFlags) << expected[i].name;
    }

    // Data written without "m_AnimatedTiles" keeps the entries in memory; an empty one removes them.
    const std::vector<uint8_t> bytes = StreamOf(tilemap);
    Tilemap target(kMemBaseObject);
    ReadWithStreamTransfer(target, bytes);
    // Without an entry at this point, the count of zero expected after the second read would prove
    // nothing.
    ASSERT_EQ(1u, target.GetAnimatedTiles().size());
    TypeTree without(kMemTypeTree);
    {
        TypeTreeBuildTransfer build(without, 0, nullptr, 0);
        build.AddNode("Base", "Tilemap", nullptr, 0);
        Tilemap empty(kMemBaseObject);
        empty.VirtualTransfer(build);
        build.EndNode();
    }
    // Same layout with an empty map: the read empties the entries.
    Tilemap emptySource(kMemBaseObject);
    const std::vector<uint8_t> emptyBytes = StreamOf(emptySource);
    // The target still holds the entry from the first read. The map is present in this data with a
    // count of 0, and a present map replaces the one in memory, so the entry has to disappear.
    ReadWithTypeTree(target, without, emptyBytes);
    EXPECT_EQ(0u, target.GetAnimatedTiles().size()) << "an empty m_AnimatedTiles removes the entries";
}

namespace
{
// Data of another writer that stores the tiles and nothing else.
struct TilesOnlyLayout
{
    TilemapTileMap m_Tiles;
    // Name and flags equal those of the tilemap's own m_Tiles, so the read can match this field to
    // it. The tilemap's other fields get no node in the tree, which is what makes them absent.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Tiles, "m_Tiles", 0x800001); }
};
}

TEST(TilemapStoredForm, AbsentFieldsKeepWhatIsInMemory)
{
    TilemapScene scene;
    Tilemap& tilemap = *MakeStoredTilemap(scene);
    Tilemap target(kMemBaseObject);
    // Filling the target first gives the absent fields something to keep: an animation entry and
    // the custom orientation, besides two tiles that the second read must replace.
    ReadWithStreamTransfer(target, StreamOf(tilemap));
    ASSERT_EQ(1u, target.GetAnimatedTiles().size());
    TilesOnlyLayout layout;
    TilemapTile tile;
    // Index 0 names a slot of the asset array the target already holds; this data does not carry
    // that array, so it stays in place.
    tile.m_TileIndex = 0;
    layout.m_Tiles.Insert(int3_storage{7, 7, 0}, tile);
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "Tilemap", tree);
    ReadWithTypeTree(target, tree, bytes);
    // The cells (1, 2, 0) and (-1, 0, 0) from the first read are gone and only (7, 7, 0) is left:
    // the stored map is not merged into the old one.
    EXPECT_EQ(1u, target.GetTiles().size()) << "a present map is emptied first";
    EXPECT_NE(nullptr, target.GetTile(int3_storage{7, 7, 0}));
    EXPECT_EQ(1u, target.GetAnimatedTiles().size()) << "an absent m_AnimatedTiles keeps the entries";
    EXPECT_EQ(kTileOrientationCustom, target.GetOrientation());
}

// Huge stored counts are refused before anything is allocated: the read reports the overrun and
// leaves the containers empty.
TEST(TilemapStoredForm, HugeCountsAreBoundedByTheBytesLeft)
{
    Tilemap source(kMemBaseObject);
    std::vector<uint8_t> bytes = StreamOf(source);
    const size_t start = TilemapFieldsStart(source);
    {
        TilemapScene scene;
        scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, scene.MakeAsset());
        // One tile must show up as a count of 1 exactly at the computed offset. If the stored
        // layout changes, this fails first, instead of the loop below corrupting some other field.
        ASSERT_EQ(1, ReadAt<int32_t>(StreamOf(*scene.tilemap), start)) << "the tile count's offset";
    }
    for (size_t field = 0; field < 6; ++field)
    {
        // Only the inherited part is kept, and the data ends right after the six counts. With
        // field 2, for example, two zero counts are read, then 2147483647 elements are claimed
        // with only 12 bytes left.
        std::vector<uint8_t> corrupt(bytes.begin(), bytes.begin() + long(start));
        // Each of the six counts in turn holds 0x7FFFFFFF, the others 0.
        for (size_t i = 0; i < 6; ++i)
        {
            const int32_t count = i == field ? 0x7FFFFFFF : 0;
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&count);
            corrupt.insert(corrupt.end(), raw, raw + 4);
        }
        Tilemap target(kMemBaseObject);
        // The capture has to exist before the read, since the message it looks for is logged
        // during it.
        LogTestCapture capture;
        ReadWithStreamTransfer(target, corrupt);
        EXPECT_TRUE(target.GetTiles().empty()) << field;
        EXPECT_TRUE(target.GetAnimatedTiles().empty()) << field;
        EXPECT_TRUE(target.GetTileAssetArray().empty()) << field;
        EXPECT_TRUE(target.GetTileMatrixArray().empty()) << field;
        const std::vector<std::string> texts = capture.ListenedTexts();
        // Stops here when nothing was logged, because texts[0] is read next. The overrun must be
        // the first message.
        ASSERT_FALSE(texts.empty()) << field;
        EXPECT_NE(std::string::npos, texts[0].find("out of bounds")) << texts[0];
    }
}

namespace
{
struct Seed
{
    // Also the file name within the corpus folder, so it must be unique among the seeds.
    std::string name;
    // The complete fuzz input: the selector byte, then the object's stream.
    std::vector<uint8_t> bytes;
};

// Gives up to 16 seeds: four classes, each read by stream and by type tree, each whole and cut
// short.
std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    TilemapScene scene;
    // The order must be that of TilemapFuzzClass, because the index is written into the selector
    // byte. The null places are filled in the loop with newly produced objects.
    Object* objects[4] = {scene.grid, MakeStoredTilemap(scene), nullptr, nullptr};
    scene.grid->m_CellSize = Vector3f(2, 1, 1);
    const char* const names[4] = {"grid", "tilemap", "renderer", "collider"};
    for (uint8_t index = 0; index < 4; ++index)
    {
        Object* object = objects[index];
        Object* made = nullptr;
        if (object == nullptr)
        {
            const TypeRecord* type = TilemapFuzzClass(index);
            made = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
            // A class without linked code gives no seeds, just as ReadTilemapFuzzInput accepts
            // such input without reading it.
            if (made == nullptr)
                continue;
            made->Reset();
            object = made;
        }
        const std::vector<uint8_t> stream = StreamOf(*object);
        // Only objects produced in this loop are deleted; the grid and the tilemap belong to the
        // scene.
        if (made != nullptr)
            DeleteObject(made);
        // 4 is the bit ReadTilemapFuzzInput tests for the type tree path, so the tilemap (index 1)
        // gets selector 1 or 5. Both variants carry the same bytes, as the tree describes the
        // class's own layout.
        for (uint8_t treeBit : {uint8_t(0), uint8_t(4)})
        {
            Seed seed{std::string(names[index]) + (treeBit != 0 ? "-tree" : "-stream"), {uint8_t(index | treeBit)}};
            seed.bytes.insert(seed.bytes.end(), stream.begin(), stream.end());
            seeds.push_back(seed);
            // The first two thirds, selector included, so a 90-byte seed keeps 60. The class stays
            // the same while the data ends early.
            Seed cut{seed.name + "-cut", std::vector<uint8_t>(seed.bytes.begin(), seed.bytes.begin() + long(seed.bytes.size() * 2 / 3))};
            seeds.push_back(cut);
        }
    }
    return seeds;
}
}

// Disabled so that ordinary runs write no files. It needs the environment variable to name an
// existing folder, as fopen does not create one; files of the same name are overwritten.
TEST(TilemapFuzz, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    for (const Seed& seed : Seeds())
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        fclose(file);
    }
}

// Covers the cut seeds too: a read that runs out of data must still leave a usable object. An
// unsound object ends the process through abort in ReadTilemapFuzzInput, before the expectation
// can report its name.
TEST(TilemapFuzz, SeedsReadBackSound)
{
    for (const Seed& seed : Seeds())
        EXPECT_TRUE(ReadTilemapFuzzInput(seed.bytes.data(), seed.bytes.size())) << seed.name;
}

// The navigation assets' stored forms (stream byte counts, type trees, byte-swapped reads, old
// version-1 data, short stored arrays), the tile replacement of a build, the project settings'
// defaults and agent types, and the per-scene settings with their scene hook.
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NavMeshTest;

namespace
{
    // Copies into a standard vector so that blobs compare by length and content, not by buffer.
    std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

    // Gives the lists and placement fields recognisable values that ExpectSameData looks for
    // again, partly as literals. A value changed here may have to change there too.
    void FillData(NavMeshData& data)
    {
        GridOptions options;
        const std::vector<uint8_t> blob = MakeGridMesh(options).Write();
        NavMeshTileDataList& tiles = data.GetNavMeshTilesMutable();
        // Only the first tile gets a blob. The second has a hash and zero bytes of mesh data, so
        // the round trips also cover an empty array followed by a hash.
        tiles.resize_initialized(2);
        tiles[0].m_MeshData.assign(blob.data(), blob.data() + blob.size());
        // The two tiles set different halves of the hash, so a read that mixed up or dropped one
        // half would show.
        tiles[0].m_Hash.hashData.u64[0] = 0x1122334455667788ull;
        tiles[1].m_Hash.hashData.u64[1] = 9;
        NavMeshBuildSettings settings;
        settings.agentTypeID = 5;
        settings.agentRadius = 0.75f;
        settings.debug.m_Flags = 2;
        data.SetNavMeshBuildSettings(settings);
        HeightMeshData mesh;
        mesh.m_Vertices.push_back(Vector3f(1, 2, 3));
        mesh.m_Indices.push_back(0);
        mesh.m_Nodes.push_back(HeightMeshBVNode());
        mesh.m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        data.GetHeightMeshesMutable().push_back(mesh);
        HeightmapData heightmap;
        heightmap.position = Vector3f(7, 8, 9);
        data.GetHeightmapsMutable().push_back(heightmap);
        AutoOffMeshLinkData link;
        link.m_Start = Vector3f(1, 0, 1);
        link.m_End = Vector3f(2, 0, 2);
        link.m_Radius = 0.5f;
        // 300 is 0x012C and needs both bytes of the 16-bit field. Cut to one byte it would read
        // 44, and with its bytes left swapped 11265.
        link.m_LinkType = 300;
        link.m_Area = 2;
        link.m_LinkDirection = 1;
        data.GetOffMeshLinksMutable().push_back(link);
        data.SetSourceBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
        // A quarter turn about the y axis: y and w are both the sine and cosine of 45 degrees.
        data.SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
        data.SetPosition(Vector3f(10, 20, 30));
        // The asset stores its own agent type beside the one inside the build settings. Both are 5
        // here.
        data.SetAgentTypeID(5);
    }

    // Compares tiles, settings and rotation with the source object, but the other fields with the
    // literals of FillData, so it only suits data filled there. A failed ASSERT leaves this
    // helper, not the calling test. The kind text tells which read path failed.
    void ExpectSameData(const NavMeshData& a, const NavMeshData& b, const char* kind)
    {
        // Has to stop here on a mismatch, because the loop indexes both lists with the size of the
        // first.
        ASSERT_EQ(a.GetNavMeshTiles().size(), b.GetNavMeshTiles().size()) << kind;
        for (size_t i = 0; i < a.GetNavMeshTiles().size(); ++i)
        {
            EXPECT_EQ(Bytes(a.GetNavMeshTiles()[i].m_MeshData), Bytes(b.GetNavMeshTiles()[i].m_MeshData)) << kind << " tile " << i;
            EXPECT_EQ(a.GetNavMeshTiles()[i].m_Hash, b.GetNavMeshTiles()[i].m_Hash) << kind << " tile " << i;
        }
        // Compares raw memory, limited to the first 53 bytes, so whatever lies behind them in the
        // struct has no say in the result.
        EXPECT_EQ(0, std::memcmp(&a.GetNavMeshBuildSettings(), &b.GetNavMeshBuildSettings(), 53)) << kind;
        ASSERT_EQ(1u, b.GetHeightMeshes().size()) << kind;
        EXPECT_EQ(Vector3f(1, 2, 3), b.GetHeightMeshes()[0].m_Vertices[0]) << kind;
        EXPECT_EQ(Vector3f(4, 5, 6), b.GetHeightMeshes()[0].m_Bounds.m_Extent) << kind;
        ASSERT_EQ(1u, b.GetHeightmaps().size()) << kind;
        EXPECT_EQ(Vector3f(7, 8, 9), b.GetHeightmaps()[0].position) << kind;
        ASSERT_EQ(1u, b.GetOffMeshLinks().size()) << kind;
        EXPECT_EQ(300, b.GetOffMeshLinks()[0].m_LinkType) << kind;
        EXPECT_EQ(2, b.GetOffMeshLinks()[0].m_Area) << kind;
        EXPECT_EQ(Vector3f(2, 2, 2), b.GetSourceBounds().m_Extent) << kind;
        EXPECT_EQ(a.GetRotation().y, b.GetRotation().y) << kind;
        EXPECT_EQ(Vector3f(10, 20, 30), b.GetPosition()) << kind;
        EXPECT_EQ(5, b.GetAgentTypeID()) << kind;
    }

    // Version-1 data: the agent parameters stored beside the settings, some of them maybe missing.
    struct NavMeshParamsStored
    {
        // A switch for the test and not a stored field: Transfer never passes it on.
        bool withHeight = true;
        float walkableHeight = 1.8f, walkableRadius = 0.4f, walkableClimb = 0.5f, cellSize = 0.1f;
        static const char* GetTypeString() { return "NavMeshParams"; }
        template<class T>
        void Transfer(T& transfer)
        {
            // The same Transfer describes the layout and writes the bytes, so skipping the field
            // removes it from both and they still agree.
            if (withHeight)
                transfer.Transfer(walkableHeight, "walkableHeight");
            transfer.Transfer(walkableRadius, "walkableRadius");
            transfer.Transfer(walkableClimb, "walkableClimb");
            transfer.Transfer(cellSize, "cellSize");
        }
    };
    // Uses the field names and order of the real project settings but leaves the array lengths to
    // the test, which can then store fewer areas or names than the class itself would write.
    struct ShortProjectSettingsLayout
    {
        dynamic_array<NavMeshAreaData> areas{kMemTempAlloc};
        int32_t last = 1;
        dynamic_array<NavMeshBuildSettings> settings{kMemTempAlloc};
        dynamic_array<EngineString> names{kMemTempAlloc};
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(areas, "areas");
            transfer.Transfer(last, "m_LastAgentTypeID");
            transfer.Transfer(settings, "m_Settings");
            transfer.Transfer(names, "m_SettingNames");
        }
    };

    // Holds just the fields this test needs. Tiles, links and bounds are absent from the layout,
    // so a reader has to cope with missing fields as well as with the extra parameter block.
    struct NavMeshDataVersion1
    {
        EngineString name{"old"};
        NavMeshBuildSettings settings;
        int32_t agentTypeID = 3;
        NavMeshParamsStored params;
        template<class T>
        void Transfer(T& transfer)
        {
            // Marks the layout as version 1, the form in which the parameter block accompanies the
            // settings.
            transfer.SetVersion(1);
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(settings, "m_NavMeshBuildSettings");
            transfer.Transfer(agentTypeID, "m_AgentTypeID");
            transfer.Transfer(params, "m_NavMeshParams");
        }
    };
}

TEST(NavMeshData, StreamLayoutOfDefaultsAndOfAFiveByteBlob)
{
    NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    // The sum is 132 bytes. The empty name takes only its 4-byte length, so the tile count sits at
    // offset 4, the settings start at 8 and the three list counts at 64.
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*data);
    // Name, tile count, 56 settings bytes, three counts, bounds, rotation, position, agent type.
    ASSERT_EQ(4u + 4u + 56u + 12u + 24u + 16u + 12u + 4u, bytes.size());
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 4));
    EXPECT_EQ(0.5f, ReadAt<float>(bytes, 8 + 4));
    EXPECT_EQ(1.0f / 6.0f, ReadAt<float>(bytes, 8 + 36));
    // Offset 112: the counts end at 76, the bounds at 100, and w follows the 12 bytes of x, y and
    // z. A default rotation therefore has w = 1.
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 64 + 12 + 24 + 12)) << "rotation w";

    NavMeshTileDataList& tiles = data->GetNavMeshTilesMutable();
    tiles.resize_initialized(1);
    const uint8_t blob[5] = {1, 2, 3, 4, 5};
    tiles[0].m_MeshData.assign(blob, blob + 5);
    tiles[0].m_Hash.hashData.bytes[0] = 0xEE;
    const std::vector<uint8_t> withTile = WriteWithStreamTransfer(*data);
    // One tile adds 28 bytes: a 4-byte length, 5 blob bytes, 3 bytes of padding up to the next
    // multiple of 4, and the 16-byte hash.
    ASSERT_EQ(bytes.size() + 4u + 5u + 3u + 16u, withTile.size());
    EXPECT_EQ(1, ReadAt<int32_t>(withTile, 4));
    EXPECT_EQ(5, ReadAt<int32_t>(withTile, 8));
    // Bytes 12 to 20 show the blob, its three zero padding bytes and then the first hash byte at
    // offset 20. Without the padding the hash would start at 17.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0xEE}), std::vector<uint8_t>(withTile.begin() + 12, withTile.begin() + 21));
    NavMeshData* read = world.Make<NavMeshData>();
    // The read returns how many bytes it used. Equality with the full size shows that reader and
    // writer agree on the padding too.
    EXPECT_EQ(withTile.size(), ReadWithStreamTransfer(*read, withTile));
    ASSERT_EQ(1u, read->GetNavMeshTiles().size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), Bytes(read->GetNavMeshTiles()[0].m_MeshData));
    EXPECT_EQ(0xEE, read->GetNavMeshTiles()[0].m_Hash.hashData.bytes[0]);
}

TEST(NavMeshData, RoundTripsThroughStreamTypeTreeAndByteSwappedReads)
{
    NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    FillData(*data);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*data, tree, 0);
    // The root fields come in stored order, which is not the order of the members in the class:
    // tiles precede the build settings here. Moving a line in Transfer changes the stored form and
    // fails this list.
    const std::vector<StoredTreeField> fields = RootFields(tree);
    std::vector<std::string> names;
    for (const StoredTreeField& field : fields)
        names.push_back(field.name);
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_NavMeshTiles", "m_NavMeshBuildSettings", "m_Heightmaps", "m_HeightMeshes", "m_OffMeshLinks",
                  "m_SourceBounds", "m_Rotation", "m_Position", "m_AgentTypeID"}),
        names);
    const std::string dump = DumpTree(tree);
    // Nested types do not appear among the root fields, so the whole tree is searched for their
    // type names.
    EXPECT_NE(std::string::npos, dump.find("NavMeshBuildDebugSettings")) << dump;
    EXPECT_NE(std::string::npos, dump.find("Hash128")) << dump;

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*data);
    NavMeshData* streamed = world.Make<NavMeshData>();
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*streamed, bytes));
    ExpectSameData(*data, *streamed, "stream");

    // Reads the very bytes the stream wrote, now guided by the tree. That works because both come
    // from one Transfer and so describe one layout.
    NavMeshData* fromTree = world.Make<NavMeshData>();
    ReadWithTypeTree(*fromTree, tree, bytes);
    ExpectSameData(*data, *fromTree, "type tree");

    // Data written for the other byte order: numbers swapped by the transfer, blobs converted whole.
    LogTestCapture capture;
    const std::vector<uint8_t> swapped = WriteSwappedNavMeshData(*data);
    // Swapping reorders bytes inside numbers and never adds any, so the size stays while the
    // content must differ. The second check guards against a helper that swaps nothing, which
    // would make the read below prove little.
    EXPECT_EQ(bytes.size(), swapped.size());
    EXPECT_NE(bytes, swapped);
    NavMeshData* fromSwapped = world.Make<NavMeshData>();
    ReadWithTypeTree(*fromSwapped, tree, swapped, kSwapEndianOption);
    ExpectSameData(*data, *fromSwapped, "byte-swapped");
    // A blob that is not recognised as a tile would log a message during the swapped read, as the
    // next test shows, so silence means the real blob was converted.
    EXPECT_TRUE(capture.ListenedTexts().empty());

    // The swapped data still loads as tiles through the manager.
    EXPECT_NE(0, world.manager->AddNavMeshData(fromSwapped));
}

TEST(NavMeshData, ASwappedReadOfABlobThatIsNoTileLogsAndKeepsTheBytes)
{
    NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    NavMeshTileDataList& tiles = data->GetNavMeshTilesMutable();
    tiles.resize_initialized(1);
    // 80 bytes of one value form no tile header in either byte order, so the conversion has to
    // refuse this blob.
    const std::vector<uint8_t> junk(80, 0x5A);
    tiles[0].m_MeshData.assign(junk.data(), junk.data() + junk.size());
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*data, tree, 0);
    LogTestCapture capture;
    NavMeshData* read = world.Make<NavMeshData>();
    ReadWithTypeTree(*read, tree, WriteSwappedNavMeshData(*data), kSwapEndianOption);
    // Exactly one message for the one bad blob. The object is still read on, and the tile stays in
    // the list.
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    // The logged text is the failed condition as written in the source, so rewording that
    // expression breaks this line.
    EXPECT_EQ("!NavMeshHeaderSwapEndian(&data[0])", capture.ListenedTexts()[0]);
    ASSERT_EQ(1u, read->GetNavMeshTiles().size());
    EXPECT_EQ(junk, Bytes(read->GetNavMeshTiles()[0].m_MeshData));
}

// Reads version-1 data twice, with and without a stored height. Parameters that are present win
// over the build settings stored next to them; a missing one leaves the settings' value.
TEST(NavMeshData, VersionOneAgentParametersReplaceOnlyTheStoredSettings)
{
    NavigationWorld world;
    for (bool withHeight : {true, false})
    {
        NavMeshDataVersion1 old;
        old.settings.agentSlope = 33.0f;
        old.params.withHeight = withHeight;
        TypeTree tree(kMemTypeTree);
        // Fills the tree and returns the matching bytes from the same layout struct, under the
        // class name the reader expects.
        const std::vector<uint8_t> bytes = WriteStoredLayout(old, "NavMeshData", tree);
        NavMeshData* data = world.Make<NavMeshData>();
        ReadWithTypeTree(*data, tree, bytes);
        const NavMeshBuildSettings& s = data->GetNavMeshBuildSettings();
        // With the parameter stored, 1.8 replaces the height. Without it, the 2.0 written with the
        // settings remains.
        EXPECT_FLOAT_EQ(withHeight ? 1.8f : 2.0f, s.agentHeight);
        EXPECT_FLOAT_EQ(0.4f, s.agentRadius);
        EXPECT_FLOAT_EQ(0.5f, s.agentClimb);
        EXPECT_FLOAT_EQ(0.1f, s.cellSize);
        // The parameter block has no slope, so 33 can only come from the settings, which shows
        // that the block does not reset them as a whole.
        EXPECT_FLOAT_EQ(33.0f, s.agentSlope) << "read from the stored settings";
        EXPECT_EQ(3, data->GetAgentTypeID());
    }
}

TEST(NavMeshData, UpdateTilesDropsRemovedAndEmptyTilesAndMovesBlobsWithoutCopying)
{
    NavigationWorld world;
    NavMeshData* data = world.Make<NavMeshData>();
    // Gives a tile a one-byte blob and the same value as its first hash byte, so a blob that got
    // separated from its hash during the move is noticed.
    auto fill = [](NavMeshTileData& tile, uint8_t value) {
        tile.m_MeshData.assign(&value, &value + 1);
        tile.m_Hash.hashData.bytes[0] = value;
    };
    NavMeshTileDataList& tiles = data->GetNavMeshTilesMutable();
    tiles.resize_initialized(3);
    fill(tiles[0], 'A');
    fill(tiles[1], 'B');
    fill(tiles[2], 'C');
    // Buffer addresses are noted before the update. Finding them again afterwards proves that the
    // buffers changed owner and no bytes were copied.
    const uint8_t* addressOfC = tiles[2].m_MeshData.data();
    NavMeshTileDataList added(kMemTempAlloc);
    added.resize_initialized(2);
    fill(added[0], 'D');
    fill(added[1], 'E');
    const uint8_t* addressOfE = added[1].m_MeshData.data();
    dynamic_array<int32_t> removed(kMemTempAlloc);
    removed.push_back(1);
    dynamic_array<int32_t> placed(kMemTempAlloc);
    // A leftover entry: the call has to replace the contents of placed, not append to them, or the
    // size check below would see 3.
    placed.push_back(99);
    // Index 1 is B, so A and C close up to places 0 and 1. D and E follow at 2 and 3, which are
    // the numbers reported in placed.
    data->UpdateTiles(removed, added, placed);
    ASSERT_EQ(4u, data->GetNavMeshTiles().size());
    const char expected[] = "ACDE";
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(uint8_t(expected[i]), data->GetNavMeshTiles()[i].m_MeshData[0]) << i;
        EXPECT_EQ(uint8_t(expected[i]), data->GetNavMeshTiles()[i].m_Hash.hashData.bytes[0]) << i;
    }
    EXPECT_EQ(addressOfC, data->GetNavMeshTiles()[1].m_MeshData.data()) << "kept blobs keep their bytes";
    EXPECT_EQ(addressOfE, data->GetNavMeshTiles()[3].m_MeshData.data()) << "added blobs move in";
    ASSERT_EQ(2u, placed.size());
    EXPECT_EQ(2, placed[0]);
    EXPECT_EQ(3, placed[1]);
    EXPECT_TRUE(added.empty());

    // An empty tile is dropped; nothing removed or added.
    NavMeshTileDataList& again = data->GetNavMeshTilesMutable();
    // Only C's blob is emptied and its hash stays, so it is the blob that decides whether a tile
    // counts as empty. The list A, C, D, E becomes A, D, E.
    again[1].m_MeshData.clear_dealloc();
    removed.clear();
    // The first call left added empty, so the same list serves as "nothing to add" and placed must
    // come back empty.
    data->UpdateTiles(removed, added, placed);
    ASSERT_EQ(3u, data->GetNavMeshTiles().size());
    EXPECT_EQ('A', data->GetNavMeshTiles()[0].m_MeshData[0]);
    EXPECT_EQ('D', data->GetNavMeshTiles()[1].m_MeshData[0]);
    EXPECT_TRUE(placed.empty());
}

// The manager refers to the asset from two places, a scene entry and a directly added instance.
// Deleting the asset must clear both, or the manager would be left pointing at a destroyed object.
TEST(NavMeshData, DestroyingTheAssetRemovesItsInstancesAndSceneEntries)
{
    NavigationWorld world;
    NavMeshData* data = world.MakeGridData({{0, 0}});
    // The scene entry brings an instance of its own, and the direct add below makes a second one,
    // hence the count of 2.
    world.manager->AddSceneNavMeshData(4, data);
    world.manager->AddNavMeshData(data);
    ASSERT_EQ(2, world.manager->GetDataInstanceCount());
    // The test deletes the object itself, so the world has to let go of it first.
    world.Forget(data);
    DeleteObject(data);
    EXPECT_EQ(0, world.manager->GetDataInstanceCount());
    EXPECT_EQ(0, world.manager->GetSceneEntryCount());
    // An asset never added destroys without effect.
    NavMeshData* unused = world.Make<NavMeshData>();
    world.Forget(unused);
    DeleteObject(unused);
}

TEST(NavMeshProjectSettings, DefaultsAgentTypesAndAreaNames)
{
    NavigationWorld world;
    NavMeshProjectSettings& settings = *world.projectSettings;
    EXPECT_EQ(GetNavMeshProjectSettings(), &settings);
    EXPECT_STREQ("Walkable", settings.GetArea(0).name.c_str());
    EXPECT_STREQ("Not Walkable", settings.GetArea(1).name.c_str());
    EXPECT_EQ(2.0f, settings.GetAreaCost(2));
    ASSERT_EQ(1, settings.GetSettingsCount());
    // The built-in agent type has its own climb of 0.75, while types created later start from 0.4,
    // as checked further down.
    EXPECT_EQ(0.75f, settings.GetSettingsByIndex(0)->agentClimb);
    EXPECT_STREQ("Humanoid", settings.GetSettingsNameFromID(0)->c_str());
    EXPECT_EQ(nullptr, settings.GetSettingsByIndex(1));
    EXPECT_EQ(nullptr, settings.GetSettingsByIndex(-1));

    // The first new id comes from a fixed calculation, so it is the same on each run. The unsigned
    // product and sum wrap at 32 bits without undefined behaviour, and only the result is turned
    // into a signed id.
    const int32_t expectedFirst = int32_t(0xCB1AB31Fu * 1664525u + 1013904223u);
    NavMeshBuildSettings* created = settings.CreateSettings();
    EXPECT_EQ(expectedFirst, created->agentTypeID);
    EXPECT_EQ(0.4f, created->agentClimb) << "a new agent type keeps the default climb";
    EXPECT_STREQ("New Agent", settings.GetSettingsNameFromID(expectedFirst)->c_str());
    // A taken name gets a number: the second new type becomes "New Agent 1" and the third "New
    // Agent 2".
    const int32_t second = settings.CreateSettings()->agentTypeID;
    EXPECT_STREQ("New Agent 1", settings.GetSettingsNameFromID(second)->c_str());
    const int32_t third = settings.CreateSettings()->agentTypeID;
    EXPECT_STREQ("New Agent 2", settings.GetSettingsNameFromID(third)->c_str());

    LogTestCapture capture;
    // Three cases: id 0 is refused with a message, a created type is removed silently, and an
    // unknown id does nothing and logs nothing.
    settings.RemoveSettings(0);
    settings.RemoveSettings(second);
    settings.RemoveSettings(12345);
    EXPECT_EQ(nullptr, settings.GetSettingsByID(second));
    // Settings and names are matched by position, so removing the middle type has to remove its
    // name as well. Otherwise the third id would now answer "New Agent 1".
    EXPECT_STREQ("New Agent 2", settings.GetSettingsNameFromID(third)->c_str()) << "names move down with their settings";
    EXPECT_EQ(3, settings.GetAreaFromName(EngineString("")));
    EXPECT_EQ(0, settings.GetAreaFromName(EngineString("Default")));
    // Area names are compared with case, so the lower-case spelling finds nothing and gives -1
    // without a message.
    EXPECT_EQ(-1, settings.GetAreaFromName(EngineString("walkable")));
    // Both 32 and the 40 below lie outside the areas. The write is dropped, the read gives 0, and
    // each logs once.
    settings.SetAreaCost(32, 5.0f);
    EXPECT_EQ(0.0f, settings.GetAreaCost(40));
    // The full list in call order also proves that the other calls in between stayed silent.
    EXPECT_EQ((std::vector<std::string>{"Default Agent type cannot be removed", "The area name 'Default' is obsolete, please use 'Walkable' instead.",
                  "Index out of bounds", "Index out of bounds"}),
        capture.ListenedTexts());
}

TEST(NavMeshProjectSettings, StoredFormRoundTripsAndShortArraysAreNeverReadPast)
{
    NavigationWorld world;
    NavMeshProjectSettings& settings = *world.projectSettings;
    // With the built-in type this makes two agent types, the count expected after reading.
    settings.CreateSettings();
    settings.SetAreaCost(5, 3.5f);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    NavMeshProjectSettings* read = world.Make<NavMeshProjectSettings>();
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    EXPECT_EQ(3.5f, read->GetAreaCost(5));
    EXPECT_EQ(2, read->GetSettingsCount());
    EXPECT_EQ(settings.GetLastAgentTypeID(), read->GetLastAgentTypeID());
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    std::vector<std::string> names;
    for (const StoredTreeField& field : RootFields(tree))
        names.push_back(field.name);
    EXPECT_EQ((std::vector<std::string>{"areas", "m_LastAgentTypeID", "m_Settings", "m_SettingNames"}), names);

    // Stored data with 2 areas and no names: the other areas and the lookups stay in bounds.
    ShortProjectSettingsLayout layout;
    // Area 1 gets a cost unlike the default, so a stored area can be told from one that kept its
    // earlier value.
    layout.areas.resize_initialized(2);
    layout.areas[1].cost = 9.0f;
    layout.settings.resize_initialized(2);
    layout.settings[1].agentTypeID = 77;
    TypeTree shortTree(kMemTypeTree);
    const std::vector<uint8_t> shortBytes = WriteStoredLayout(layout, "NavMeshProjectSettings", shortTree);
    NavMeshProjectSettings* shortRead = world.Make<NavMeshProjectSettings>();
    // Puts the defaults in place before the read. Area 2 is not in the stored data and must still
    // show its cost of 2 afterwards.
    shortRead->Reset();
    ReadWithTypeTree(*shortRead, shortTree, shortBytes);
    EXPECT_EQ(9.0f, shortRead->GetAreaCost(1));
    EXPECT_EQ(2.0f, shortRead->GetAreaCost(2)) << "areas past the stored ones keep their values";
    // Type 77 exists at index 1, but the names array is empty, so the lookup has to give null
    // instead of reading past the end.
    EXPECT_EQ(nullptr, shortRead->GetSettingsNameFromID(77));
    // Naming such a type and then creating another both have to cope with a names array shorter
    // than the settings.
    shortRead->SetSettingsNameForID(77, EngineString("x"));
    EXPECT_NE(nullptr, shortRead->CreateSettings());
}

TEST(NavMeshSettings, StoredReferenceSceneContentAndTheSceneHook)
{
    NavigationWorld world;
    NavMeshSettings* settings = world.Make<NavMeshSettings>();
    EXPECT_FALSE(settings->HasSceneContent());
    NavMeshData* data = world.MakeGridData({{0, 0}});
    // The scene settings refer to the data by instance id, and this reference alone makes them
    // count as scene content.
    settings->SetNavMeshDataID(data->GetInstanceID());
    EXPECT_TRUE(settings->HasSceneContent());
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*settings);
    NavMeshSettings* read = world.Make<NavMeshSettings>();
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    EXPECT_EQ(data->GetInstanceID(), read->GetNavMeshDataID());

    // Load modes other than 1 and 5 use the current settings; without any nothing happens.
    OnNavMeshSceneLoaded(1, nullptr, 0);
    EXPECT_EQ(0, world.manager->GetDataInstanceCount());
    // Registers the settings as the current ones, so the same call that did nothing before now
    // adds the data for scene 1.
    SetManagerByIndex(kManagerNavMeshSettings, settings);
    OnNavMeshSceneLoaded(1, nullptr, 0);
    EXPECT_EQ(1, world.manager->GetDataInstanceCount());

    // Modes 1 and 5 take the settings from the loaded objects' queue: the same data is shared.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The current settings still refer to data here, so an unchanged count shows that mode 1 does
    // not fall back to them when the queue holds no settings.
    OnNavMeshSceneLoaded(2, &queue, 1);
    EXPECT_EQ(1, world.manager->GetSceneEntryCount()) << "an empty queue adds nothing";
    queue.Add(*read);
    // Scene 2 gets its own entry, but both settings name the same data, so the manager keeps a
    // single instance for two scenes.
    OnNavMeshSceneLoaded(2, &queue, 5);
    EXPECT_EQ(1, world.manager->GetDataInstanceCount());
    EXPECT_EQ(2, world.manager->GetSceneEntryCount());

    // Through the engine events the hooks are registered on.
    GetEngineEventCallbacks().sceneUnloading.Invoke(int32_t(1));
    EXPECT_EQ(1, world.manager->GetDataInstanceCount());
    // The merge hands scene 2's entry over to scene 8, so unloading scene 8 then drops the last
    // user and with it the instance.
    GetEngineEventCallbacks().scenesMerged.Invoke(int32_t(2), int32_t(8));
    GetEngineEventCallbacks().sceneUnloading.Invoke(int32_t(8));
    EXPECT_EQ(0, world.manager->GetDataInstanceCount());
}

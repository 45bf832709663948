// Tests of the build settings: stored layout (golden bytes and type tree), version refusal,
// scene-name matching, hash lookups, level file names and the plugin preloading.
#include "Runtime/Settings/BuildSettings.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/PreloadedPlugins.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Checks the build settings by writing them to byte vectors, reading such vectors back and
// comparing both with a layout spelt out by hand. Populate and PopulatedBytes describe the same
// object, so a change to one needs the matching change to the other. ReadVersion runs a write and
// a read for the version tests, where the read may end the process. The manager slot, the plugin
// loader and the engine callback lists are shared by the whole process, so the tests that change
// them put them back before they end.
Hash128 FilledHash(uint8_t value)
{
    Hash128 hash;
    for (uint8_t& byte : hash.hashData.bytes)
        byte = value;
    return hash;
}

// The populated object whose stored bytes are spelt out in kPopulatedBytes.
void Populate(BuildSettings& settings)
{
    settings.scenes.push_back(EngineString("ab"));
    settings.enabledVRDevices.push_back(EngineString("x"));
    settings.buildGUID = GUID(1, 2, 3, 4);
    // isEmbedded, hasSoftShadows, isDebugBuild and hasClusterRendering get the opposite of their
    // constructor defaults, so a flag that is not read back shows up.
    settings.isEmbedded = true;
    settings.hasShadows = true;
    settings.hasSoftShadows = false;
    settings.hasLocalLightShadows = true;
    settings.enableDynamicBatching = true;
    settings.isDebugBuild = false;
    settings.usesOnMouseEvents = true;
    settings.hasClusterRendering = true;
    settings.m_Version = "2017.4.2f2";
    // A null type is stored as -1, the four 0xFF bytes in PopulatedBytes, and needs no registered
    // class.
    settings.runtimeClassHashes.push_back(RuntimeClassHashEntry{nullptr, FilledHash(0x11)});
    settings.scriptHashes.push_back(ScriptHashEntry{FilledHash(0x22), FilledHash(0x33)});
    settings.m_GraphicsAPIs.push_back(17);
    settings.m_GraphicsAPIs.push_back(21);
}

std::vector<uint8_t> Repeat(uint8_t value, size_t count)
{
    return std::vector<uint8_t>(count, value);
}

// Lists begin with a 4-byte count and strings with a 4-byte length, and text is padded to a
// multiple of 4: "ab" takes 4 + 2 + 2 bytes. The sections up to the GUID end at 48, the flags at
// 64, the version at 80 and the class entry's id at 92.
std::vector<uint8_t> PopulatedBytes()
{
    std::vector<uint8_t> bytes = {
        1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0,          // scenes: one string "ab", padded
        0, 0, 0, 0,                                      // preloadedPlugins: none
        1, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0,            // enabledVRDevices: "x", padded
        0, 0, 0, 0,                                      // buildTags: none
        1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,  // buildGUID
        0, 0, 0, 0,                                      // reserved flags
        1,                                               // isEmbedded
        0,                                               // reserved flag
        1, 0, 1,                                         // hasShadows, hasSoftShadows, hasLocalLightShadows
        0,                                               // reserved flag
        1, 0, 1, 1,                                      // batching, debug build, mouse events, cluster
        0, 0,                                            // padding to 64
        10, 0, 0, 0, '2', '0', '1', '7', '.', '4', '.', '2', 'f', '2', 0, 0, // m_Version
        0, 0, 0, 0,                                      // reserved string: empty
        1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,              // runtimeClassHashes: one entry, no type
    };
    std::vector<uint8_t> classHash = Repeat(0x11, 16);
    bytes.insert(bytes.end(), classHash.begin(), classHash.end());
    const uint8_t scriptCount[] = {1, 0, 0, 0};
    bytes.insert(bytes.end(), scriptCount, scriptCount + 4);
    std::vector<uint8_t> key = Repeat(0x22, 16);
    std::vector<uint8_t> value = Repeat(0x33, 16);
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    // Count 2, then the values 17 and 21 as little-endian 32-bit integers; these 12 bytes bring
    // the total to 156.
    const uint8_t apis[] = {2, 0, 0, 0, 17, 0, 0, 0, 21, 0, 0, 0};
    bytes.insert(bytes.end(), apis, apis + 12);
    return bytes;
}

class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesRegistered(); }
};
}

TEST_F(BuildSettingsTest, DefaultObjectWritesSeventySixBytesWithFlagsAndVersionInPlace)
{
    BuildSettings settings(kMemDefault);
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // Four empty list counts (16), GUID (16), flags and padding (16), version (4 + 8), reserved
    // text length (4) and three array counts (12) add up to 76. ASSERT stops here on a short
    // result, since the checks below index into it.
    ASSERT_EQ(76u, bytes.size());
    // Four empty lists, then the zero GUID.
    for (size_t offset = 0; offset < 32; ++offset)
        EXPECT_EQ(0, bytes[offset]) << "offset " << offset;
    // Reserved, isEmbedded, reserved, three shadow flags, reserved, four feature flags, padding.
    const uint8_t flags[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < sizeof(flags); ++i)
        EXPECT_EQ(flags[i], bytes[32 + i]) << "flag byte " << i;
    // Length 5 at 48, then "1.6.0" with three zero bytes of padding to reach 60.
    EXPECT_EQ(5, ReadAt<int32_t>(bytes, 48));
    EXPECT_EQ(0, memcmp("1.6.0\0\0\0", &bytes[52], 8));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 60));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 64));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 68));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 72));
}

TEST_F(BuildSettingsTest, PopulatedObjectWritesTheGoldenBytes)
{
    BuildSettings settings(kMemDefault);
    Populate(settings);
    const std::vector<uint8_t> expected = PopulatedBytes();
    ASSERT_EQ(156u, expected.size());
    EXPECT_EQ(expected, WriteWithStreamTransfer(settings));
}

TEST_F(BuildSettingsTest, GoldenBytesReadBackIntoEveryField)
{
    BuildSettings settings(kMemDefault);
    const std::vector<uint8_t> bytes = PopulatedBytes();
    // The result has to equal the input size, so a reader that stops before the end of the data
    // fails here.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(settings, bytes));
    ASSERT_EQ(1u, settings.scenes.size());
    EXPECT_STREQ("ab", settings.scenes[0].c_str());
    EXPECT_EQ(0u, settings.preloadedPlugins.size());
    ASSERT_EQ(1u, settings.enabledVRDevices.size());
    EXPECT_STREQ("x", settings.enabledVRDevices[0].c_str());
    EXPECT_TRUE(settings.buildGUID == GUID(1, 2, 3, 4));
    // The four flags whose stored value differs from the constructor default; the others would
    // read as expected even if they were skipped.
    EXPECT_TRUE(settings.isEmbedded);
    EXPECT_FALSE(settings.hasSoftShadows);
    EXPECT_FALSE(settings.isDebugBuild);
    EXPECT_TRUE(settings.hasClusterRendering);
    EXPECT_STREQ("2017.4.2f2", settings.m_Version.c_str());
    ASSERT_EQ(1u, settings.runtimeClassHashes.size());
    EXPECT_EQ(nullptr, settings.runtimeClassHashes[0].type);
    EXPECT_TRUE(settings.runtimeClassHashes[0].hash == FilledHash(0x11));
    ASSERT_EQ(1u, settings.scriptHashes.size());
    EXPECT_TRUE(settings.GetScriptHash(FilledHash(0x22)) == FilledHash(0x33));
    ASSERT_EQ(2u, settings.m_GraphicsAPIs.size());
    EXPECT_EQ(21, settings.m_GraphicsAPIs[1]);
}

TEST_F(BuildSettingsTest, ReservedSlotsRoundTripUnchanged)
{
    std::vector<uint8_t> bytes = PopulatedBytes();
    // Reserved flags 6-9, 11 and 15, and a reserved string "zz" in place of the empty one.
    bytes[48] = 1;
    // In this data the flags start at 48, so these bytes are m_ReservedFlags 0, 2, 4 and 5. Flags
    // 1 and 3 stay zero, which would expose values swapped between neighbours.
    bytes[50] = 1;
    bytes[53] = 1;
    bytes[57] = 1;
    const uint8_t reservedText[] = {2, 0, 0, 0, 'z', 'z', 0, 0};
    // The empty text's 4-byte length at 80 gives way to 8 bytes: length 2, "zz" and two of
    // padding. The following data moves by 4 and so stays aligned.
    bytes.erase(bytes.begin() + 80, bytes.begin() + 84);
    bytes.insert(bytes.begin() + 80, reservedText, reservedText + 8);
    BuildSettings settings(kMemDefault);
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(settings, bytes));
    EXPECT_STREQ("zz", settings.m_ReservedText.c_str());
    EXPECT_EQ(bytes, WriteWithStreamTransfer(settings));
}

TEST_F(BuildSettingsTest, TypeTreeMatchesTheGoldenText)
{
    BuildSettings settings(kMemDefault);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    EXPECT_EQ(ReadSettingsGolden("BuildSettingsTypeTree.txt"), DumpTree(tree.Root()));
    // The 2 that Transfer passes to SetVersion, held by the root node.
    EXPECT_EQ(2, TypeTreeNodeAt(tree.Root())->m_Version);
}

namespace
{
// An older layout that stored only the scene list.
struct SceneListOnlyLayout
{
    // Has the name and type of the field in BuildSettings, so the type-tree read can fill scenes
    // while the other fields are absent.
    dynamic_array<EngineString> scenes{kMemString};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
    }
};

// Returns only if the version is accepted; otherwise CheckBuildSettingsVersion ends the process
// during the read at the bottom.
void ReadVersion(const char* version)
{
    BuildSettings writer(kMemDefault);
    writer.m_Version = version;
    std::vector<uint8_t> bytes;
    {
        // Written with the version check out of the way: only the reader refuses.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter cache(&buffer);
        StreamWriteTransfer transfer;
        // Order matters: Init ties the writer to the buffer, and CompleteWriting has to come
        // before the bytes are copied out.
        transfer.GetCachedWriter().Init(cache);
        writer.VirtualTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        bytes.assign(buffer.begin(), buffer.end());
    }
    BuildSettings reader(kMemDefault);
    LogTestCapture capture;
    // EXPECT_EXIT matches its pattern against the child's stderr, so captured messages are passed
    // on there.
    capture.onListener = [](const CapturedListenerCall& call) { fprintf(stderr, "%s", call.text.c_str()); };
    ReadWithStreamTransfer(reader, bytes);
}
}

TEST_F(BuildSettingsTest, DataOfAnEngineBefore5IsRefusedWithExitCode1)
{
    // The fast style forks and runs just the statement in the child, so exit(1) ends the child and
    // not the test run.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(ReadVersion("4.7.2f1"), testing::ExitedWithCode(1), "Incompatible build settings\\.");
}

TEST_F(BuildSettingsTest, VersionsFromFiveOnAreAccepted)
{
    // "5.0.0a1" is the limit itself and must pass. Reaching the expectation below already shows
    // that the process did not exit.
    const char* accepted[] = {"5.0.0a1", "2017.4.2f2", "5.6.1f1"};
    for (const char* version : accepted)
    {
        LogTestCapture capture;
        ReadVersion(version);
        EXPECT_TRUE(capture.listened.empty()) << version;
    }
}

TEST_F(BuildSettingsTest, TypeTreeReadWithoutVersionFieldKeepsTheOldDefaultAndExits)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    SceneListOnlyLayout old;
    old.scenes.push_back(EngineString("Assets/A.kavri"));
    TypeTree tree(kMemTypeTree);
    {
        // Builds by hand the tree that belongs to the old layout: AddNode opens the root, the
        // layout adds its one field, EndNode closes it.
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "BuildSettings", nullptr, 0);
        old.Transfer(build);
        build.EndNode();
    }
    std::vector<uint8_t> bytes;
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter cache(&buffer);
        StreamWriteTransfer transfer;
        transfer.GetCachedWriter().Init(cache);
        old.Transfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        bytes.assign(buffer.begin(), buffer.end());
    }
    auto readOld = [&]() {
        BuildSettings settings(kMemDefault);
        LogTestCapture capture;
        capture.onListener = [](const CapturedListenerCall& call) { fprintf(stderr, "%s", call.text.c_str()); };
        ReadWithTypeTree(settings, tree, bytes);
    };
    // The tree has no m_Version, so the constructor's "1.6.0" stays, and that is older than
    // 5.0.0a1.
    EXPECT_EXIT(readOld(), testing::ExitedWithCode(1), "Incompatible build settings\\.");
}

TEST_F(BuildSettingsTest, TypeTreeReadOfCurrentLayoutRestoresEveryField)
{
    BuildSettings writer(kMemDefault);
    Populate(writer);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(writer, tree, 0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(writer);
    BuildSettings reader(kMemDefault);
    ReadWithTypeTree(reader, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
}

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheScenesAfterLoad)
{
    BuildSettings settings(kMemDefault);
    settings.scenes.push_back(EngineString("Assets/A.kavri"));
    settings.scenes.push_back(EngineString("Assets/B.kavri"));
    settings.scenes.push_back(EngineString("Assets/C.kavri"));
    EXPECT_STREQ("", settings.GetLevelFileName(0).c_str());
    settings.OnLoaded();
    EXPECT_STREQ("level0", settings.GetLevelFileName(0).c_str());
    EXPECT_STREQ("level2", settings.GetLevelFileName(2).c_str());
    EXPECT_STREQ("", settings.GetLevelFileName(3).c_str());
    EXPECT_STREQ("", settings.GetLevelFileName(-1).c_str());
    // A second OnLoaded has to shrink the list: level2 disappears, "B" is still index 1, and "C"
    // no longer matches a scene.
    settings.scenes.pop_back();
    settings.OnLoaded();
    EXPECT_EQ(2u, settings.levelFileNames.size());
    EXPECT_STREQ("level1", settings.GetLevelFileNameForScene(EngineString("B")).c_str());
    EXPECT_STREQ("", settings.GetLevelFileNameForScene(EngineString("C")).c_str());
}

TEST_F(BuildSettingsTest, SceneNamesAreMatchedByNameShortPathOrWholePath)
{
    BuildSettings settings(kMemDefault);
    settings.scenes.push_back(EngineString("Assets/A/Menu.kavri"));
    settings.scenes.push_back(EngineString("Assets/B/Menu.kavri"));
    settings.scenes.push_back(EngineString("Other/Level.kavri"));
    struct Case
    {
        const char* name;
        int index;
    };
    // "menu" takes index 0, the first of two scenes with that file name, and "B/Menu" picks the
    // second by its short path. "Other/Level" keeps its folder because only Assets is dropped from
    // a short path. The empty name goes to the file-name comparison and "/" to the path
    // comparisons, and neither finds anything.
    const Case cases[] = {
        {"menu", 0},
        {"Menu", 0},
        {"B/Menu", 1},
        {"a/menu", 0},
        {"ASSETS/A/MENU.KAVRI", 0},
        {"Assets/B/Menu.kavri", 1},
        {"Assets/A/Menu", -1},
        {"Other/Level", 2},
        {"Level", 2},
        {"Other/Level.kavri", 2},
        {"Men", -1},
        {"", -1},
        {"/", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, settings.FindSceneIndex(EngineString(c.name))) << c.name;
}

TEST_F(BuildSettingsTest, EmptySceneListFindsNothing)
{
    BuildSettings settings(kMemDefault);
    EXPECT_EQ(-1, settings.FindSceneIndex(EngineString("Menu")));
    EXPECT_EQ(-1, settings.FindSceneIndex(EngineString("Assets/Menu.kavri")));
    EXPECT_STREQ("", settings.GetSceneName(0).c_str());
}

TEST_F(BuildSettingsTest, SceneNameIsTheFileNameWithoutExtension)
{
    BuildSettings settings(kMemDefault);
    settings.scenes.push_back(EngineString("Assets/Levels/First.kavri"));
    settings.scenes.push_back(EngineString("Plain"));
    EXPECT_STREQ("First", settings.GetSceneName(0).c_str());
    EXPECT_STREQ("Plain", settings.GetSceneName(1).c_str());
    EXPECT_STREQ("", settings.GetSceneName(2).c_str());
    EXPECT_STREQ("", settings.GetSceneName(-1).c_str());
}

TEST_F(BuildSettingsTest, MissingSceneIsReportedWithTheMenuHint)
{
    BuildSettings settings(kMemDefault);
    settings.scenes.push_back(EngineString("Assets/Menu.kavri"));
    LogTestCapture capture;
    EXPECT_EQ(0, settings.FindSceneIndexOrReport(EngineString("Menu")));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(-1, settings.FindSceneIndexOrReport(EngineString("Credits")));
    ASSERT_EQ(1u, capture.listened.size());
    // The closing line break is not in the string passed to ErrorString; it is added on the
    // logging side.
    EXPECT_EQ("Level Credits couldn't be found because it has not been added to the build settings.\n"
              "To add a level to the build settings use the menu File->Build Settings...\n",
        capture.listened[0].text);
    EXPECT_EQ(kLogTypeError, LogTypeFromMode(capture.listened[0].mode));
}

TEST(BuildSettingsPaths, SceneAssetPathAddsTheFolderAndExtensionOnlyWhenMissing)
{
    struct Case
    {
        const char* name;
        const char* path;
    };
    // "Assets/" is exactly the 7 characters of the prefix, so it counts as having the folder and
    // gets only the extension. "assets/x.KAVRI" already has both in another case and is returned
    // unchanged.
    const Case cases[] = {
        {"Menu", "Assets/Menu.kavri"},
        {"Assets/Menu", "Assets/Menu.kavri"},
        {"Menu.kavri", "Assets/Menu.kavri"},
        {"assets/x.KAVRI", "assets/x.KAVRI"},
        {"Assets/", "Assets/.kavri"},
        {"Sub/Level", "Assets/Sub/Level.kavri"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.path, GetSceneAssetPath(EngineString(c.name)).c_str()) << c.name;
}

TEST(BuildSettingsPaths, SceneShortPathDropsTheAssetsFolderAndExtension)
{
    struct Case
    {
        const char* path;
        const char* shortPath;
    };
    // "Assets/" loses its only component and becomes empty, while "Other/Level.kavri" loses just
    // the extension because its first folder is not Assets.
    const Case cases[] = {
        {"Assets/Scenes/Menu.kavri", "Scenes/Menu"},
        {"assets/Menu.kavri", "Menu"},
        {"Other/Level.kavri", "Other/Level"},
        {"Assets/", ""},
        {"Assets/x", "x"},
        {"Menu", "Menu"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.shortPath, GetSceneShortPath(EngineString(c.path)).c_str()) << c.path;
}

TEST_F(BuildSettingsTest, RuntimeClassHashesAreFoundWhateverTheStoredOrder)
{
    // 141 is the persistent id of BuildSettings itself. The asserts catch a failed lookup, which
    // would otherwise add a second null entry beside the intended one.
    const TypeRecord* camera = FindTypeByPersistentID(20);
    const TypeRecord* settingsType = FindTypeByPersistentID(141);
    ASSERT_NE(nullptr, camera);
    ASSERT_NE(nullptr, settingsType);
    BuildSettings writer(kMemDefault);
    writer.m_Version = "2017.4.2f2";
    // Entries stored in an order unrelated to the record addresses.
    writer.runtimeClassHashes.push_back(RuntimeClassHashEntry{settingsType, FilledHash(0x41)});
    writer.runtimeClassHashes.push_back(RuntimeClassHashEntry{nullptr, FilledHash(0x42)});
    writer.runtimeClassHashes.push_back(RuntimeClassHashEntry{camera, FilledHash(0x43)});
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(writer);
    // The entries follow the count at 68 in the stored order.
    EXPECT_EQ(3, ReadAt<int32_t>(bytes, 68));
    // Each entry takes 20 bytes, a 4-byte id and a 16-byte hash, so the ids sit at 72, 92 and 112.
    // Writing does not sort.
    EXPECT_EQ(141, ReadAt<int32_t>(bytes, 72));
    EXPECT_EQ(-1, ReadAt<int32_t>(bytes, 72 + 20));
    EXPECT_EQ(20, ReadAt<int32_t>(bytes, 72 + 40));

    BuildSettings reader(kMemDefault);
    ReadWithStreamTransfer(reader, bytes);
    EXPECT_TRUE(reader.GetRuntimeClassHash(camera) == FilledHash(0x43));
    EXPECT_TRUE(reader.GetRuntimeClassHash(settingsType) == FilledHash(0x41));
    EXPECT_TRUE(reader.GetRuntimeClassHash(nullptr) == FilledHash(0x42));
    EXPECT_FALSE(reader.GetRuntimeClassHash(FindTypeByPersistentID(1)).IsValid());
    // The three types differ, so the order must be strict. std::less is the comparison the sort
    // uses.
    for (size_t i = 1; i < reader.runtimeClassHashes.size(); ++i)
        EXPECT_TRUE(std::less<const TypeRecord*>()(reader.runtimeClassHashes[i - 1].type, reader.runtimeClassHashes[i].type));
    // The null type is written back as -1.
    const std::vector<uint8_t> again = WriteWithStreamTransfer(reader);
    bool foundNone = false;
    for (int i = 0; i < 3; ++i)
        foundNone = foundNone || ReadAt<int32_t>(again, 72 + 20 * i) == -1;
    EXPECT_TRUE(foundNone);
}

TEST_F(BuildSettingsTest, UnregisteredClassIdReadsAsPlaceholderRecord)
{
    BuildSettings writer(kMemDefault);
    writer.m_Version = "2017.4.2f2";
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(writer);
    // One runtimeClassHashes entry with an id that no class has.
    const int32_t count = 1;
    const int32_t unknownID = 987654;
    // 4 bytes of count, 4 of id and 16 of hash; the hash bytes keep the 0x5A fill.
    std::vector<uint8_t> entry(24, 0x5A);
    memcpy(&entry[0], &count, 4);
    memcpy(&entry[4], &unknownID, 4);
    // With a 10-character version the class hash count is at 68: the version takes 4 + 12 bytes
    // from 48, then the reserved text length takes 4. The zero count is replaced by count and
    // entry.
    bytes.erase(bytes.begin() + 68, bytes.begin() + 72);
    bytes.insert(bytes.begin() + 68, entry.begin(), entry.end());
    BuildSettings reader(kMemDefault);
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(reader, bytes));
    ASSERT_EQ(1u, reader.runtimeClassHashes.size());
    const TypeRecord* placeholder = reader.runtimeClassHashes[0].type;
    ASSERT_NE(nullptr, placeholder);
    EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
    EXPECT_EQ(unknownID, placeholder->persistentTypeID);
    // The placeholder keeps the unknown id, so writing the object again reproduces the input.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(reader));
}

TEST_F(BuildSettingsTest, ScriptHashLookupFindsPresentKeysOnly)
{
    BuildSettings settings(kMemDefault);
    // Added in ascending key order, because nothing sorts this array and the lookup is a binary
    // search.
    settings.scriptHashes.push_back(ScriptHashEntry{FilledHash(0x01), FilledHash(0xA1)});
    settings.scriptHashes.push_back(ScriptHashEntry{FilledHash(0x05), FilledHash(0xA5)});
    settings.scriptHashes.push_back(ScriptHashEntry{FilledHash(0x09), FilledHash(0xA9)});
    EXPECT_TRUE(settings.GetScriptHash(FilledHash(0x05)) == FilledHash(0xA5));
    EXPECT_TRUE(settings.GetScriptHash(FilledHash(0x09)) == FilledHash(0xA9));
    // 0x06 lands on the 0x09 entry and is turned down by the key comparison; 0xFF lands past the
    // end.
    EXPECT_FALSE(settings.GetScriptHash(FilledHash(0x06)).IsValid());
    EXPECT_FALSE(settings.GetScriptHash(FilledHash(0xFF)).IsValid());
}

TEST(BuildSettingsHash, HashesAreOrderedByTheirFirstThenSecondEightBytes)
{
    Hash128 low;
    Hash128 high;
    // Byte 7 is the most significant byte of the first half.
    low.hashData.bytes[0] = 0xFF;
    // As little-endian 64-bit numbers, low is 255 and high is 2 to the power 56, so the larger
    // byte at position 0 does not win.
    high.hashData.bytes[7] = 0x01;
    EXPECT_TRUE(Hash128Less(low, high));
    EXPECT_FALSE(Hash128Less(high, low));
    Hash128 secondHalf;
    secondHalf.hashData.bytes[8] = 1;
    EXPECT_TRUE(Hash128Less(Hash128(), secondHalf));
    // A value must not be less than itself, or std::sort and std::lower_bound lose the ordering
    // they require.
    EXPECT_FALSE(Hash128Less(secondHalf, secondHalf));
}

TEST_F(BuildSettingsTest, PreloadCallbackIsRegisteredOnceForAnyNumberOfObjects)
{
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().globalGameManagersLoaded;
    BuildSettings first(kMemDefault);
    // Compared with the count after the first object, not with 1, as earlier tests may have left
    // the list populated.
    const uint32_t countAfterFirst = loaded.GetCount();
    BuildSettings second(kMemDefault);
    EXPECT_EQ(countAfterFirst, loaded.GetCount());
}

namespace
{
// Kept at file level because the loader and the event callback are plain functions, which cannot
// capture a test's locals.
std::vector<std::string> s_LoadedPlugins;
int s_DeviceEvents = 0;

bool RecordPluginLoad(const char* plainName)
{
    s_LoadedPlugins.push_back(plainName);
    // The name is recorded before the result is decided, so the list shows attempts and not
    // successes; "broken.so" plays a library that fails to load.
    return std::string(plainName) != "broken.so";
}

void CountDeviceEvent(int32_t eventType)
{
    if (eventType == 0)
        ++s_DeviceEvents;
}
}

TEST_F(BuildSettingsTest, PreloadLoadsPlainNamesInOrderAndRefusesPaths)
{
    BuildSettings settings(kMemDefault);
    settings.preloadedPlugins.push_back(EngineString("first.so"));
    settings.preloadedPlugins.push_back(EngineString("/usr/lib/libc.so.6"));
    settings.preloadedPlugins.push_back(EngineString("broken.so"));
    settings.preloadedPlugins.push_back(EngineString("../up.so"));
    settings.preloadedPlugins.push_back(EngineString(".hidden.so"));
    settings.preloadedPlugins.push_back(EngineString("last.so"));
    // The slot holds a pointer to a local object, so it is set back to null before the test ends.
    SetManagerByIndex(kManagerBuildSettings, &settings);
    SetPluginLibraryLoader(RecordPluginLoad);
    GetEngineEventCallbacks().graphicsDeviceEvent.Register(CountDeviceEvent);
    s_LoadedPlugins.clear();
    s_DeviceEvents = 0;
    LogTestCapture capture;
    // The callback the constructor registered runs with the event list.
    GetEngineEventCallbacks().globalGameManagersLoaded.Invoke();
    GetEngineEventCallbacks().graphicsDeviceEvent.Unregister(CountDeviceEvent);
    SetPluginLibraryLoader(nullptr);
    SetManagerByIndex(kManagerBuildSettings, nullptr);

    // The failed "broken.so" does not stop "last.so", and names with a folder part or a leading
    // dot do not reach the loader.
    EXPECT_EQ((std::vector<std::string>{"first.so", "broken.so", "last.so"}), s_LoadedPlugins);
    // Matches the two loads that returned true; the failed one adds no event.
    EXPECT_EQ(2, s_DeviceEvents);
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_EQ("Preloaded plugin '/usr/lib/libc.so.6' is not a plain file name; it is not loaded.\n", capture.listened[0].text);
    EXPECT_EQ("Preloaded plugin '../up.so' is not a plain file name; it is not loaded.\n", capture.listened[1].text);
    EXPECT_EQ("Preloaded plugin '.hidden.so' is not a plain file name; it is not loaded.\n", capture.listened[2].text);
}

TEST(BuildSettingsPlugins, NoBuildSettingsMeansNothingToPreload)
{
    SetPluginLibraryLoader(RecordPluginLoad);
    s_LoadedPlugins.clear();
    // Relies on an empty manager slot, which the other tests restore; the loader must then not be
    // called.
    LoadPreloadedPlugins();
    SetPluginLibraryLoader(nullptr);
    EXPECT_TRUE(s_LoadedPlugins.empty());
}

TEST_F(BuildSettingsTest, ManagerSlotTenHoldsTheBuildSettings)
{
    ASSERT_EQ(nullptr, GetBuildSettingsIfPresent());
    ASSERT_NE(nullptr, kTypeRecordBuildSettings.factory);
    Object* object = kTypeRecordBuildSettings.factory(kMemDefault, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(141, object->GetType()->persistentTypeID);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % 16);
    BuildSettings* settings = static_cast<BuildSettings*>(object);
    SetManagerByIndex(kManagerBuildSettings, settings);
    EXPECT_EQ(settings, GetBuildSettingsIfPresent());
    EXPECT_EQ(settings, &GetBuildSettings());
    SetManagerByIndex(kManagerBuildSettings, nullptr);
    // The factory used placement new, so the destructor is called by hand, through the virtual
    // ~Object, and the block is freed separately.
    object->~Object();
    KAVRI_FREE(kMemDefault, object);
}

namespace
{
void OtherLoadedCallback()
{
}
}

TEST_F(BuildSettingsTest, FullLoadedListReportsAndPreloadsNothing)
{
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().globalGameManagersLoaded;
    // Removes the preload callback, if present, so that the constructor below tries to register it
    // again.
    loaded.Clear();
    // Register accepts the same function repeatedly, so one filler takes up every slot.
    for (uint32_t i = 0; i < FixedCallbackListCore::kMaxCallback; ++i)
        loaded.Register(OtherLoadedCallback);
    {
        LogTestCapture capture;
        BuildSettings settings(kMemDefault);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Callback registration failed. Increase kMaxCallback.\n", capture.listened[0].text);
        EXPECT_EQ(kLogTypeError, LogTypeFromMode(capture.listened[0].mode));
        EXPECT_EQ(FixedCallbackListCore::kMaxCallback, loaded.GetCount());
    }
    // Back to the one preload callback the other tests expect.
    loaded.Clear();
    BuildSettings settings(kMemDefault);
    EXPECT_EQ(1u, loaded.GetCount());
}

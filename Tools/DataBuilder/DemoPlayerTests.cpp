// The built player run end to end on data folders written by the data builder: the demo game and
// its damaged variants, checked by console lines and exit codes, never by a crash or a hang.
#include "Runtime/Player/PlayerProcessTestSupport.h"
#include "KavriBuildPaths.h"
#include "KavriGameScripts.h"
#include "KavriManagedRuntimeFiles.h"
#include "KavriMonoPaths.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Runtime/Testing/TestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
const int kDemoDeadlineSeconds = 60;

// The demo game in small: a camera and a parent with two children.
const char kDemoGame[] = R"({
  "productName": "Demo Test", "companyName": "Kavri Tests",
  "tags": ["Collectible"],
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scenes": [
    {"path": "Assets/Scenes/Demo.kavri", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10]},
      {"name": "World", "children": [
        {"name": "Coin 1", "tag": "Collectible", "position": [1, 0.5, 0]},
        {"name": "Coin 2", "tag": "Collectible", "active": false}]}]}
  ]})";

// An executable "<name>" beside its "<name>_Data" folder in a fresh scratch folder, as a
// shipped game is laid out; the player finds the folder from its own name.
struct DemoRun
{
    std::string folder;
    std::string executable;
    std::string dataFolder;
    std::string home;
};

// A fresh scratch folder with its home and the player placed in it; the executable stays empty
// when the folder or the player could not be made, and the data folder is for the caller to write.
DemoRun PlaceDemoPlayer(const std::string& folderName)
{
    DemoRun run;
    run.folder = MakeScratchFolder(KAVRI_DEMO_TEST_SCRATCH_DIR, folderName);
    if (run.folder.empty())
        return run;
    run.home = run.folder + "/home";
    mkdir(run.home.c_str(), 0755);
    const std::string executable = run.folder + "/Demo";
    if (PlaceExecutable(KAVRI_PLAYER_PATH, executable))
        run.executable = executable;
    return run;
}

// The company and product names, when given, replace those of the demo game.
// With a runtime version, the game has scripts (the test fixtures as its assembly): the managed
// folder and both runtime folders are written, and "scripting-runtime-version" is set to the
// version unless it is empty.
DemoRun PrepareDemoRun(const std::string& name, const std::vector<DataDamage>& damage, const char* companyName = nullptr,
    const char* productName = nullptr, const char* scriptingRuntimeVersion = nullptr)
{
    DemoRun run = PlaceDemoPlayer("demo-" + name);
    if (run.executable.empty())
        return run;
    GameDescription description;
    std::string error;
    if (!ParseGameDescription(kDemoGame, description, error))
    {
        ADD_FAILURE() << error;
        return run;
    }
    description.damage = damage;
    if (companyName != nullptr)
        description.companyName = companyName;
    if (productName != nullptr)
        description.productName = productName;
    if (scriptingRuntimeVersion != nullptr)
    {
        description.scripting.enabled = true;
        description.scripting.assemblies.push_back(KAVRI_MANAGED_TEST_FIXTURES);
        if (scriptingRuntimeVersion[0] != '\0')
            description.bootConfig.push_back({"scripting-runtime-version", scriptingRuntimeVersion});
    }
    if (!BuildDataFolder(description, run.folder + "/Demo_Data", error))
    {
        ADD_FAILURE() << error;
        return run;
    }
    run.dataFolder = run.folder + "/Demo_Data";
    return run;
}

PlayerProcessResult RunDemo(const DemoRun& run, int turns)
{
    return RunProcessWithDeadline(run.executable,
        { "-batchmode", "-nographics", "-logfile", "-test-quit-after-frames", std::to_string(turns) }, run.executable, run.home,
        run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
}

// Whole lines in this order; an expected line ending in '*' matches any line with that prefix.
bool HasLinesInOrder(const std::string& output, const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const std::string& line : SplitLines(output))
    {
        if (next == expected.size())
            break;
        const std::string& want = expected[next];
        const bool prefix = !want.empty() && want.back() == '*';
        if (prefix ? line.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0 : line == want)
            ++next;
    }
    return next == expected.size();
}

const char kEngineVersionLine[] = "Initialize engine version: 2017.4.2f2 (000000000000)";
// Printed by the first scene's load when it replaces the (empty) world before the main loop.
const char kUnloadTimeLine[] = "UnloadTime: *";

struct DemoCase
{
    const char* name;
    std::vector<DataDamage> damage;
    int exitCode;
    std::vector<std::string> lines; // after "Found path: <executable>"
    const char* absent;             // a text the output must not hold
};

const std::vector<std::string> kCorruptManagersLines = {
    "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0).\r",
    "Most likely data file is corrupted, or built with mismatching\r",
    "editor and platform support versions.",
    "Failed to initialize player",
};

const DemoCase kDemoCases[] = {
    // A missing scene file is no error of the store: the scene activates without objects.
    { "MissingFirstScene", { { "level0", "missing" } }, 0, { kEngineVersionLine, kUnloadTimeLine }, "error" },
    { "TruncatedGlobalGameManagers", { { "globalgamemanagers", "truncated" } }, 1, kCorruptManagersLines, kEngineVersionLine },
    { "WrongVersionGlobalGameManagers", { { "globalgamemanagers", "wrong-version" } }, 1, kCorruptManagersLines, kEngineVersionLine },
    { "BadTypeTreeGlobalGameManagers", { { "globalgamemanagers", "bad-type-tree" } }, 1, kCorruptManagersLines, kEngineVersionLine },
    { "ObjectPastEndGlobalGameManagers", { { "globalgamemanagers", "object-past-end" } }, 1, kCorruptManagersLines, kEngineVersionLine },
    // A scene file that exists but cannot be opened is reported, and the scene still activates.
    { "TruncatedFirstScene", { { "level0", "truncated" } }, 0,
        { kEngineVersionLine, "Unknown error occurred while loading 'level0'.", kUnloadTimeLine }, "Failed to initialize player" },
    { "WrongVersionFirstScene", { { "level0", "wrong-version" } }, 0,
        { kEngineVersionLine, "Failed to load 'level0' because its serialized file version is higher than what this version of Kavri supports.",
            kUnloadTimeLine },
        "Failed to initialize player" },
    { "MissingGlobalAssets", { { "globalgamemanagers.assets", "missing" } }, 1,
        { kEngineVersionLine, "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.", "Failed to initialize player" },
        "UnloadTime" },
};

void PrintTo(const DemoCase& entry, std::ostream* out)
{
    *out << entry.name;
}

class DemoPlayerRun : public ::testing::TestWithParam<DemoCase>
{
};
} // namespace

TEST_P(DemoPlayerRun, ConsoleLinesAndExitCode)
{
    const DemoCase& entry = GetParam();
    const DemoRun run = PrepareDemoRun(entry.name, entry.damage);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    const PlayerProcessResult result = RunDemo(run, 3);
    ASSERT_FALSE(result.timedOut) << result.output;
    // -1 is an end by signal.
    EXPECT_EQ(entry.exitCode, result.exitCode) << result.output;
    std::vector<std::string> expected = { "Found path: " + run.executable };
    expected.insert(expected.end(), entry.lines.begin(), entry.lines.end());
    EXPECT_TRUE(HasLinesInOrder(result.output, expected)) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find(entry.absent)) << result.output;
}

INSTANTIATE_TEST_SUITE_P(DamagedData, DemoPlayerRun, ::testing::ValuesIn(kDemoCases),
    [](const ::testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.name); });

// Disabled while the player crashes on every scene with a hierarchy: a transform's references,
// resolved while the loading thread reads the scene file, read and awake the referenced
// transform in the middle of that read (before its children are read).
TEST(DemoPlayer, GoodDemoLoadsItsSceneRunsItsTurnsAndQuitsWithZero)
{
    const DemoRun run = PrepareDemoRun("good", {});
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    const PlayerProcessResult result = RunDemo(run, 5);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(HasLinesInOrder(result.output, { "Found path: " + run.executable, kEngineVersionLine, kUnloadTimeLine })) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("rror")) << result.output;
}

// Two games run by one user: each writes "prefs" below its own company and product folder, and
// none writes the shared configuration folder itself.
TEST(DemoPlayer, EachGameWritesItsPreferencesInItsOwnFolder)
{
    struct Game
    {
        const char* name;
        const char* companyName;
        const char* productName;
    };
    const Game kGames[] = { { "prefs-first", "Kavri Tests", "Demo Test" }, { "prefs-second", "Other Studio", "Other Game" } };
    const DemoRun first = PrepareDemoRun(kGames[0].name, {}, kGames[0].companyName, kGames[0].productName);
    ScratchFolderGuard firstScratch(first.folder);
    ASSERT_FALSE(first.dataFolder.empty());
    const DemoRun second = PrepareDemoRun(kGames[1].name, {}, kGames[1].companyName, kGames[1].productName);
    ScratchFolderGuard secondScratch(second.folder);
    ASSERT_FALSE(second.dataFolder.empty());
    const std::string configFolder = first.home + "/.config/kavri3d";
    const DemoRun* runs[] = { &first, &second };
    for (size_t i = 0; i < 2; ++i)
    {
        DemoRun run = *runs[i];
        run.home = first.home;
        const PlayerProcessResult result = RunDemo(run, 3);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output;
        const std::string prefs = configFolder + "/" + kGames[i].companyName + "/" + kGames[i].productName + "/prefs";
        EXPECT_EQ(0, access(prefs.c_str(), F_OK)) << kGames[i].name << ": " << prefs;
    }
    EXPECT_NE(0, access((configFolder + "/prefs").c_str(), F_OK));
}

// A game with scripts: the player loads the runtime of the boot key's choice from the data folder,
// creates the root domain, loads the game's assemblies and shuts the runtime down cleanly.
TEST(DemoPlayer, GameWithScriptsStartsTheRuntimeAndShutsItDownCleanly)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    struct Case
    {
        const char* name;
        const char* version; // "": no boot key
        const char* runtimeFolder;
        const char* printed; // an extra line before the domain lines, or null
    };
    const Case cases[] = {
        {"scripts-default", "", "Mono", nullptr},
        {"scripts-latest", "Latest", "MonoBleedingEdge", nullptr},
        {"scripts-beta", "beta", "Mono", "Invalid argument 'beta' specified for boot config option 'scripting-runtime-version'"},
    };
    for (const Case& c : cases)
    {
        const DemoRun run = PrepareDemoRun(c.name, {}, nullptr, nullptr, c.version);
        ScratchFolderGuard scratch(run.folder);
        ASSERT_FALSE(run.dataFolder.empty());
        const PlayerProcessResult result = RunDemo(run, 5);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << c.name << "\n" << result.output;
        std::vector<std::string> expected = {"Found path: " + run.executable};
        if (c.printed != nullptr)
            expected.push_back(c.printed);
        expected.push_back("Mono path[0] = '" + run.dataFolder + "/Managed'");
        expected.push_back("Mono config path = '" + run.dataFolder + "/" + c.runtimeFolder + "/etc'");
        expected.push_back(kEngineVersionLine);
        expected.push_back("Begin MonoManager ReloadAssembly");
        expected.push_back("- Completed reload, in *");
        expected.push_back(kUnloadTimeLine);
        EXPECT_TRUE(HasLinesInOrder(result.output, expected)) << c.name << "\n" << result.output;
        const std::string clean = WithoutThreadParkTimeoutLines(result.output);
        EXPECT_EQ(std::string::npos, clean.find("rror")) << c.name << "\n" << result.output;
        EXPECT_EQ(std::string::npos, clean.find("Receiving unhandled NULL exception")) << c.name << "\n" << result.output;
        EXPECT_EQ(std::string::npos, clean.find("Failed")) << c.name << "\n" << result.output;
    }
}

// A runtime library that is missing, or that lacks functions, ends the player with "Failed to load
// mono" and exit code 1 after exactly its own lines.
TEST(DemoPlayer, RefusedRuntimeLibraryEndsThePlayerWithOne)
{
    struct Case
    {
        const char* name;
        const char* replacement; // null: the library is removed
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"runtime-missing", nullptr, {"Unable to load mono library from <data>/Mono/x86/libmono.so"}},
        {"runtime-lacking", KAVRI_MONO_FAKE_NO_FREE_NO_DOMAIN_PATH,
            {"mono: function mono_domain_get not found", "mono: function mono_kavri_g_free not found", "mono: function lookup failed"}},
    };
    for (const Case& c : cases)
    {
        const DemoRun run = PrepareDemoRun(c.name, {}, nullptr, nullptr, "");
        ScratchFolderGuard scratch(run.folder);
        ASSERT_FALSE(run.dataFolder.empty());
        const std::string library = run.dataFolder + "/Mono/x86/libmono.so";
        ASSERT_EQ(0, unlink(library.c_str()));
        if (c.replacement != nullptr)
            ASSERT_TRUE(PlaceExecutable(c.replacement, library));
        const PlayerProcessResult result = RunDemo(run, 1);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(1, result.exitCode) << c.name << "\n" << result.output;
        std::vector<std::string> expected = {"Found path: " + run.executable};
        for (std::string line : c.lines)
        {
            const size_t data = line.find("<data>");
            if (data != std::string::npos)
                line.replace(data, 6, run.dataFolder);
            expected.push_back(line);
        }
        expected.push_back("Failed to load mono");
        EXPECT_TRUE(HasLinesInOrder(result.output, expected)) << c.name << "\n" << result.output;
        // Nothing of the runtime's set-up ran.
        EXPECT_EQ(std::string::npos, result.output.find("Mono path[")) << c.name << "\n" << result.output;
        EXPECT_EQ(std::string::npos, result.output.find(kEngineVersionLine)) << c.name << "\n" << result.output;
    }
}

namespace
{
// The demo with its script, written by the builder program (which hosts the runtime to store the
// script's fields): the camera, then the scripted objects given as JSON, with the tests' game
// assembly (the demo's scripts and the tests' own).
std::string ScriptedDemoDescription(const std::string& scriptedObjects)
{
    return std::string(R"({"productName": "Demo Test", "companyName": "Kavri Tests",
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scripting": {"assemblies": [")") + KAVRI_TEST_GAME_ASSEMBLY + R"("]},
  "scenes": [{"path": "Assets/Scenes/Demo.kavri", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10]}, )" + scriptedObjects + "]}]}";
}

DemoRun PrepareScriptedDemoRun(const std::string& name, const std::string& scriptedObjects)
{
    DemoRun run = PlaceDemoPlayer("scripted-" + name);
    if (run.executable.empty())
        return run;
    const std::string description = run.folder + "/game.json";
    const std::string text = ScriptedDemoDescription(scriptedObjects);
    if (!WriteFileBytes(description, std::vector<uint8_t>(text.begin(), text.end())))
    {
        ADD_FAILURE() << "cannot write " << description;
        return run;
    }
    const PlayerProcessResult built = RunProcessWithDeadline(KAVRI_DATA_BUILDER_PATH, {description, run.folder + "/Demo_Data"},
        KAVRI_DATA_BUILDER_PATH, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
    if (built.timedOut || built.exitCode != 0)
    {
        ADD_FAILURE() << "the data builder failed:\n" << built.output;
        return run;
    }
    run.dataFolder = run.folder + "/Demo_Data";
    return run;
}

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

struct ScriptedDemoCase
{
    const char* name;
    const char* scriptedObjects; // JSON objects of the scene besides the camera
    const char* removedFile;     // removed from the data folder after the build, or null
    int quitAfterFrames;         // the test switch, 0 for none: the script quits the player
    int exitCode;
    std::vector<std::string> lines; // after "Found path: <executable>", in order
    std::vector<std::pair<std::string, size_t>> counts; // texts that occur exactly so often
    bool startsRuntime;
    bool errorFree; // no error or exception reported
};

const char kCounterOf1[] = R"({"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 1}}]})";
const char kCounterOf300[] = R"({"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 300}}]})";
const char kCounterOf5WithThrower[] = R"({"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 5}}]},
    {"name": "Thrower", "scripts": [{"script": "ThrowOnSecondFrame"}]})";
const char kCounterOf3WithCanceller[] = R"({"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 3}},
    {"script": "CancelQuitOnce"}]})";

const char kJsonRoundTrip[] = R"({"name": "Game Controller", "scripts": [{"script": "JsonRoundTrip"}]})";

const ScriptedDemoCase kScriptedDemoCases[] = {
    // N is read from the scene: the script counts exactly N player-loop frames, the frame count the
    // time manager gives it at that point is N too, and the player quits with 0.
    {"OneFrame", kCounterOf1, nullptr, 0, 0,
        {"Begin MonoManager ReloadAssembly", "- Completed reload, in *", kUnloadTimeLine, "FrameCounter: counting 1 frames",
            "FrameCounter: counted 1 frames at frame 1, quitting"},
        {{"FrameCounter: counted", 1}}, true, true},
    {"ThreeHundredFrames", kCounterOf300, nullptr, 0, 0,
        {"Begin MonoManager ReloadAssembly", kUnloadTimeLine, "FrameCounter: counting 300 frames",
            "FrameCounter: counted 300 frames at frame 300, quitting"},
        {{"FrameCounter: counted", 1}}, true, true},
    // One exception entry, from the component's Update (its instance id rides on the entry, which
    // the console does not show: ScriptComponentRuntimeTests checks it); the frames after it
    // still run.
    {"UpdateThrowsInItsSecondFrame", kCounterOf5WithThrower, nullptr, 0, 0,
        {kUnloadTimeLine, "FrameCounter: counting 5 frames", "InvalidOperationException: ThrowOnSecondFrame: thrown in frame 2",
            "  at ThrowOnSecondFrame.Update () *", "FrameCounter: counted 5 frames at frame 5, quitting"},
        {{"ThrowOnSecondFrame: thrown", 1}}, true, false},
    // The script is found only through the script manager, its asset and the scene: without the
    // game's assembly the script asset has no class, the behaviour reading it gets the cache's
    // missing-script warning and no instance, and the player runs on until the test switch.
    {"GameAssemblyMissing", kCounterOf1, "Managed/Assembly-CSharp.dll", 4, 0,
        {"Begin MonoManager ReloadAssembly", "The referenced script on this Behaviour is missing!", kUnloadTimeLine},
        {{"FrameCounter:", 0}}, true, false},
    {"RuntimeLibraryMissing", kCounterOf1, "Mono/x86/libmono.so", 4, 1,
        {"Unable to load mono library from <data>/Mono/x86/libmono.so", "Failed to load mono"},
        {{kEngineVersionLine, 0}, {"FrameCounter:", 0}}, false, false},
    // The first quit is cancelled from OnApplicationQuit: the player goes on, and the next request
    // quits it.
    {"OnApplicationQuitCancelsTheFirstQuit", kCounterOf3WithCanceller, nullptr, 0, 0,
        {"FrameCounter: counted 3 frames at frame 3, quitting", "CancelQuitOnce: cancelling the quit at frame 3",
            "CancelQuitOnce: asking to quit again at frame 4", "CancelQuitOnce: quitting at frame 4"},
        {{"CancelQuitOnce: cancelling", 1}, {"CancelQuitOnce: quitting", 1}}, true, true},
    // A script calling the JSON module runs from the built folder: the builder shipped the module's
    // assembly beside the engine's.
    {"JsonUtilityRoundTrip", kJsonRoundTrip, nullptr, 0, 0,
        {kUnloadTimeLine, "JsonRoundTrip: wrote {\"score\":7,\"name\":\"coin\"}", "JsonRoundTrip: read coin 7 at frame 2"},
        {{"JsonRoundTrip: read", 1}}, true, true},
    // Without that assembly each frame's call fails to bind (what a builder that left it out gave),
    // and the player still runs on to the test switch.
    {"JsonModuleAssemblyMissing", kJsonRoundTrip, "Managed/KavriEngine.JSONSerializeModule.dll", 4, 0,
        {kUnloadTimeLine, "FileNotFoundException: Could not load file or assembly 'KavriEngine.JSONSerializeModule, *"},
        {{"JsonRoundTrip: wrote", 0}}, true, false},
};

void PrintTo(const ScriptedDemoCase& entry, std::ostream* out)
{
    *out << entry.name;
}

class ScriptedDemoPlayerRun : public ::testing::TestWithParam<ScriptedDemoCase>
{
};
} // namespace

// A game with script components gets the built-in GUI skin in its default resources: a script
// object whose type names its script and stores the five styles, over its four nine-slice textures.
class DemoPlayerData : public FileSystemWithReadManagerFixture
{
};

TEST_F(DemoPlayerData, AScriptedGameCarriesTheBuiltinGUISkin)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once several threads are registered";
    const DemoRun run = PrepareScriptedDemoRun("skin", kCounterOf1);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    // The reader names the stored classes through the engine's class table.
    EnsureEngineClassesForBuilding();
    const std::string path = run.dataFolder + "/Resources/kavri default resources";
    SerializedFile* file = nullptr;
    ASSERT_EQ(0, OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file));
    ASSERT_NE(nullptr, file);
    auto storedClass = [file](int64_t localID) {
        const TypeRecord* type = file->GetTypeOfObject(localID);
        return type != nullptr ? type->persistentTypeID : -1;
    };
    EXPECT_EQ(kTypeRecordMonoBehaviour.persistentTypeID, storedClass(11000));
    for (int64_t texture : {11001, 11002, 11003, 11006})
        EXPECT_EQ(kTypeRecordTexture2D.persistentTypeID, storedClass(texture)) << texture;
    const StoredTypeEntry* skinType = nullptr;
    for (const ObjectTableEntry& object : file->GetObjects())
        if (object.m_LocalIdentifier == 11000)
            skinType = &file->GetTypes()[size_t(object.m_TypeIndex)];
    ASSERT_NE(nullptr, skinType);
    EXPECT_GE(skinType->m_ScriptTypeIndex, 0) << "the type names the skin's script";
    ASSERT_NE(nullptr, skinType->m_TypeTree);
    std::vector<std::string> styles;
    for (TypeTreeIterator field = TypeTreeFirstChild(skinType->m_TypeTree->Root()); field.tree != nullptr; field = TypeTreeNextSibling(field))
        if (std::string(TypeTreeTypeName(field)) == "GUIStyle")
            styles.push_back(TypeTreeFieldName(field));
    EXPECT_EQ((std::vector<std::string>{"m_box", "m_button", "m_toggle", "m_label", "m_window"}), styles);
    file->Release();
}

TEST_P(ScriptedDemoPlayerRun, ScriptRunsEveryFrameAndQuitsThePlayer)
{
    const ScriptedDemoCase& entry = GetParam();
    if (entry.startsRuntime && RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once several threads are registered (the loading thread runs script transfers)";
    const DemoRun run = PrepareScriptedDemoRun(entry.name, entry.scriptedObjects);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    if (entry.removedFile != nullptr)
        ASSERT_EQ(0, unlink((run.dataFolder + "/" + entry.removedFile).c_str())) << entry.removedFile;
    std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile"};
    if (entry.quitAfterFrames > 0)
    {
        arguments.push_back("-test-quit-after-frames");
        arguments.push_back(std::to_string(entry.quitAfterFrames));
    }
    const PlayerProcessResult result =
        RunProcessWithDeadline(run.executable, arguments, run.executable, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(entry.exitCode, result.exitCode) << result.output;
    std::vector<std::string> expected = {"Found path: " + run.executable};
    for (std::string line : entry.lines)
    {
        const size_t data = line.find("<data>");
        if (data != std::string::npos)
            line.replace(data, 6, run.dataFolder);
        expected.push_back(line);
    }
    EXPECT_TRUE(HasLinesInOrder(result.output, expected)) << result.output;
    for (const auto& count : entry.counts)
        EXPECT_EQ(count.second, CountOccurrences(result.output, count.first)) << count.first << "\n" << result.output;
    // Nothing else goes wrong on the way; the runtime may only say that its clean-up stopped
    // waiting for its threads.
    if (entry.errorFree)
    {
        const std::string clean = WithoutThreadParkTimeoutLines(result.output);
        EXPECT_EQ(std::string::npos, clean.find("rror")) << result.output;
        EXPECT_EQ(std::string::npos, clean.find("xception")) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptedDemo, ScriptedDemoPlayerRun, ::testing::ValuesIn(kScriptedDemoCases),
    [](const ::testing::TestParamInfo<ScriptedDemoCase>& info) { return std::string(info.param.name); });

namespace
{
// The demo's lit scene, the camera raised so that the picture is not the same upside down: a
// directional light and two lit cubes over a solid background, and the demo's frame counter to
// quit the player after 12 frames. The game lists Vulkan before OpenGL core.
std::string LitSceneDescription()
{
    return std::string(R"({
  "productName": "Lit Scene Test", "companyName": "Kavri Tests",
  "graphicsAPIs": [21, 17],
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scripting": {"assemblies": [")") + KAVRI_TEST_GAME_ASSEMBLY + R"("]},
  "scenes": [
    {"path": "Assets/Scenes/Lit.kavri", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1.6, -10],
        "camera": {"fieldOfView": 30, "background": [0.1, 0.2, 0.3, 1]}},
      {"name": "Sun", "rotation": [0, -0.3826834, 0, 0.9238795],
        "light": {"type": "directional", "color": [1, 1, 0, 1], "intensity": 1}},
      {"name": "Orange", "position": [1.2, 1, 0], "rotation": [0, 0.3826834, 0, 0.9238795], "mesh": "Cube", "color": [1, 0.5, 0, 1]},
      {"name": "Green", "position": [-1.2, 1, 0], "mesh": "Cube", "color": [0.2, 0.8, 0.4, 1]},
      {"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 12}}]}]}
  ]})";
}

const int kLitWidth = 320, kLitHeight = 240;

// The RGB bytes of a binary PPM of the lit scene's size, rows top down; empty when the file is
// missing or another picture.
std::vector<uint8_t> ReadLitScenePicture(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char header[16] = {};
    const std::string expected = "P6\n" + std::to_string(kLitWidth) + " " + std::to_string(kLitHeight) + "\n255\n";
    if (std::fread(header, 1, expected.size(), file) == expected.size() && expected == std::string(header, expected.size()))
    {
        bytes.resize(size_t(kLitWidth) * kLitHeight * 3);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

// A read-back picture (RGB, top row first) in the golden images' GL order: RGBA, bottom row first.
std::vector<uint8_t> AsGLPixels(const std::vector<uint8_t>& picture)
{
    std::vector<uint8_t> pixels(size_t(kLitWidth) * kLitHeight * 4, 255);
    for (int y = 0; y < kLitHeight && picture.size() == size_t(kLitWidth) * kLitHeight * 3; ++y)
        for (int x = 0; x < kLitWidth; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(size_t(kLitHeight - 1 - y) * kLitWidth + x) * 4 + c] = picture[(size_t(y) * kLitWidth + x) * 3 + c];
    return pixels;
}

bool HasPixel(const std::vector<uint8_t>& picture, const std::array<uint8_t, 3>& rgb)
{
    for (size_t i = 0; i + 3 <= picture.size(); i += 3)
    {
        bool near = true;
        for (int c = 0; c < 3; ++c)
            near = near && std::abs(int(picture[i + c]) - int(rgb[c])) <= 2;
        if (near)
            return true;
    }
    return false;
}
} // namespace

// The lit scene in a window of the test's X server, read back at its tenth frame on OpenGL core
// and on Vulkan (lavapipe): the same picture within 2 per channel, each cube face lit by its angle
// to the light. Without a switch the game's first listed renderer, Vulkan, draws it; without a
// Vulkan loader to be had, the player says so and the next listed one, OpenGL, draws it.
TEST(DemoPlayerWindow, TheLitSceneDrawsTheSamePictureOnVulkanAsOnOpenGL)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs an X server (run under xvfb-run with SDL_VIDEODRIVER=x11)";
    // The loader finds lavapipe by its manifest, the 32-bit one under the emulator.
    if (std::getenv("VK_DRIVER_FILES") == nullptr)
        setenv("VK_DRIVER_FILES",
            sizeof(void*) == 4 ? "/usr/share/vulkan/icd.d/lvp_icd.i686.json" : "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once several threads are registered";
    DemoRun run = PlaceDemoPlayer("lit-scene");
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    // The builder program writes the data, hosting the runtime for the counter's field.
    const std::string description = run.folder + "/game.json";
    const std::string text = LitSceneDescription();
    ASSERT_TRUE(WriteFileBytes(description, std::vector<uint8_t>(text.begin(), text.end())));
    const PlayerProcessResult built = RunProcessWithDeadline(KAVRI_DATA_BUILDER_PATH, {description, run.folder + "/Demo_Data"},
        KAVRI_DATA_BUILDER_PATH, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
    ASSERT_FALSE(built.timedOut) << built.output;
    ASSERT_EQ(0, built.exitCode) << built.output;

    // A folder whose "libvulkan.so.1" is no library: searched first, it leaves the player without
    // a Vulkan loader.
    const std::string noLoader = run.folder + "/no-vulkan-loader";
    ASSERT_EQ(0, mkdir(noLoader.c_str(), 0755));
    const std::string notALibrary = "not a library";
    ASSERT_TRUE(WriteFileBytes(noLoader + "/libvulkan.so.1", std::vector<uint8_t>(notALibrary.begin(), notALibrary.end())));
    const struct
    {
        const char* name;
        std::vector<std::string> switches;
        std::vector<const char*> lines;
        bool withoutLoader;
        const char* readBackAt;
    } runs[] = {{"opengl", {"-force-glcore"}, {"OPENGL LOG: Creating OpenGL ", "Frame 10 read back to "}, false, "10"},
        {"vulkan", {"-force-vulkan"}, {"InitializeOrResetSwapChain 320x240 samples=1"}, false, "10"},
        {"listed", {}, {"InitializeOrResetSwapChain 320x240 samples=1"}, false, "10"},
        {"listed, without a loader", {}, {"Vulkan detection: 0\n", "OPENGL LOG: Creating OpenGL "}, true, "10"},
        // The last frame drawn before the script's quit, written once the main loop has ended.
        {"opengl, last frame", {"-force-glcore"}, {"read back to "}, false, "last"}};
    constexpr size_t kRuns = sizeof(runs) / sizeof(runs[0]);
    std::vector<uint8_t> pictures[kRuns];
    for (size_t r = 0; r < kRuns; ++r)
    {
        std::unique_ptr<ScopedEnvironment> libraryPath;
        if (runs[r].withoutLoader)
            libraryPath.reset(new ScopedEnvironment("LD_LIBRARY_PATH", noLoader.c_str()));
        const std::string picture = run.folder + "/" + std::to_string(r) + ".ppm";
        std::vector<std::string> arguments = runs[r].switches;
        for (const char* argument : {"-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240", "-frame-readback-at",
                 runs[r].readBackAt, "-logfile", "-"})
            arguments.push_back(argument);
        arguments.push_back("-frame-readback");
        arguments.push_back(picture);
        const PlayerProcessResult result =
            RunProcessWithDeadline(run.executable, arguments, run.executable, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
        ASSERT_FALSE(result.timedOut) << runs[r].name << "\n" << result.output;
        EXPECT_EQ(0, result.exitCode) << runs[r].name << "\n" << result.output;
        for (const char* line : runs[r].lines)
            EXPECT_NE(std::string::npos, result.output.find(line)) << runs[r].name << ": " << line << "\n" << result.output;
        if (runs[r].withoutLoader)
            EXPECT_EQ(std::string::npos, result.output.find("InitializeOrResetSwapChain")) << result.output;
        pictures[r] = ReadLitScenePicture(picture);
        ASSERT_FALSE(pictures[r].empty()) << runs[r].name << " read back no picture\n" << result.output;
    }

    // The OpenGL picture shows the scene: the background, the green cube's face at 45 degrees to
    // the light, the orange cube's lit face and its face square to the light (ambient only). A face
    // is albedo x (yellow light x cosine + ambient), the ambient being the default sky colour
    // (0.212, 0.227, 0.259) the scene without a sky lights with.
    const auto face = [](const float (&albedo)[3], float cosine) {
        const float light[3] = {1.0f, 1.0f, 0.0f}, ambient[3] = {0.212f, 0.227f, 0.259f};
        std::array<uint8_t, 3> rgb{};
        for (int i = 0; i < 3; ++i)
            rgb[i] = uint8_t(std::lround(255.0f * std::min(1.0f, albedo[i] * (light[i] * cosine + ambient[i]))));
        return rgb;
    };
    const float green[3] = {0.2f, 0.8f, 0.4f}, orange[3] = {1.0f, 0.5f, 0.0f};
    const std::array<uint8_t, 3> expected[] = {{26, 51, 76}, face(green, 0.70710678f), face(orange, 1.0f), face(orange, 0.0f)};
    for (const auto& rgb : expected)
        EXPECT_TRUE(HasPixel(pictures[0], rgb)) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
    // Both devices multisample the camera at the quality level's two samples, edges included
    // (lavapipe, having one and four only, makes them with four as llvmpipe's OpenGL does).
    for (size_t r = 1; r < kRuns; ++r)
    {
        int differing = 0;
        size_t first = pictures[0].size();
        for (size_t i = 0; i < pictures[0].size(); ++i)
            if (std::abs(int(pictures[0][i]) - int(pictures[r][i])) > 2)
            {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(0, differing) << runs[r].name << ": first at x " << (first / 3) % kLitWidth << ", y " << (first / 3) / kLitWidth;
    }
    // Each device's picture is also its own committed golden image (within 1 per channel), so a
    // change that moves both devices alike still shows.
    EXPECT_EQ("", CompareWithGoldenImage("demo-lit-scene-opengl", AsGLPixels(pictures[0]), kLitWidth, kLitHeight)) << "opengl";
    EXPECT_EQ("", CompareWithGoldenImage("demo-lit-scene-vulkan", AsGLPixels(pictures[1]), kLitWidth, kLitHeight)) << "vulkan";
}

namespace
{
// The legacy animation showcase's coin with its looping clip, the Animation component enabled or
// not, and the test game's frame counter to quit after frame 210.
std::string LegacyCoinDescription(bool enabled)
{
    return std::string(R"({
  "productName": "Legacy Coin Test", "companyName": "Kavri Tests",
  "graphicsAPIs": [17],
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scripting": {"assemblies": [")") + KAVRI_TEST_GAME_ASSEMBLY + R"("]},
  "scenes": [
    {"path": "Assets/Scenes/Coin.kavri", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -8],
        "camera": {"fieldOfView": 40, "background": [0.1, 0.05, 0.15, 1]}},
      {"name": "Sun", "light": {"type": "directional", "color": [1, 1, 1, 1], "intensity": 1}},
      {"name": "Coin", "position": [0, 0, 0], "mesh": "Cube", "color": [0.1, 0.7, 0.2, 1],
        "animation": {"clip": "RiseAndTurn", "cullingType": "alwaysAnimate", "enabled": )" + (enabled ? "true" : "false") + R"(,
          "clips": [{"name": "RiseAndTurn", "wrapMode": "loop", "curves": [
            {"path": "", "property": "m_LocalPosition",
              "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 4, "value": [0, 1.5, 0]}, {"time": 8, "value": [0, 0, 0]}]},
            {"path": "", "property": "m_LocalEulerAngles",
              "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 4, "value": [0, 90, 0]}, {"time": 8, "value": [0, 180, 0]}]}]}]}},
      {"name": "Game Controller", "scripts": [{"script": "FrameCounter", "fields": {"frames": 210}}]}]}
  ]})";
}
} // namespace

// Frame 200 at 50 frames a second is four seconds: the playing clip holds the coin at the top of
// its rise, and the same game with the component disabled shows it at rest, on OpenGL core.
TEST(DemoPlayerWindow, TheLegacyCoinRisesOnlyWithItsAnimationEnabled)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs an X server (run under xvfb-run with SDL_VIDEODRIVER=x11)";
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once several threads are registered";
    // The camera at (0, 1, -8) with a 40 degree field: the coin's centre at rest and at the top.
    const int restX = 160, restY = 161, topX = 160, topY = 99;
    const std::array<uint8_t, 3> lit{31, 219, 64}, background{26, 13, 38};
    for (bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        DemoRun run = PlaceDemoPlayer(enabled ? "legacy-coin-on" : "legacy-coin-off");
        ScratchFolderGuard scratch(run.folder);
        ASSERT_FALSE(run.executable.empty());
        const std::string description = run.folder + "/game.json";
        const std::string text = LegacyCoinDescription(enabled);
        ASSERT_TRUE(WriteFileBytes(description, std::vector<uint8_t>(text.begin(), text.end())));
        const PlayerProcessResult built = RunProcessWithDeadline(KAVRI_DATA_BUILDER_PATH, {description, run.folder + "/Demo_Data"},
            KAVRI_DATA_BUILDER_PATH, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
        ASSERT_FALSE(built.timedOut) << built.output;
        ASSERT_EQ(0, built.exitCode) << built.output;
        const std::string picture = run.folder + "/coin.ppm";
        const PlayerProcessResult result = RunProcessWithDeadline(run.executable,
            {"-force-glcore", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240", "-test-capture-framerate", "50",
                "-frame-readback-at", "200", "-logfile", "-", "-frame-readback", picture},
            run.executable, run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output;
        const std::vector<uint8_t> pixels = ReadLitScenePicture(picture);
        ASSERT_FALSE(pixels.empty()) << result.output;
        const auto at = [&pixels](int x, int y) {
            const size_t i = (size_t(y) * kLitWidth + size_t(x)) * 3;
            return std::array<uint8_t, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
        };
        const auto near = [](const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 3)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(at(topX, topY), enabled ? lit : background)) << int(at(topX, topY)[1]);
        EXPECT_TRUE(near(at(restX, restY), enabled ? background : lit)) << int(at(restX, restY)[1]);
    }
}

namespace
{
// A cube whose stored Animator holds it at half a metre in "Low" (one constant clip) until the
// probe's trigger "Go" at frame 100 moves the controller to "High", whose clip lifts it from 1 m to
// 2 m over its first second and holds it there, with an event at 0.5 s calling OnHigh(7).
std::string AnimatorCubeDescription()
{
    return std::string(R"({
  "productName": "Animator Cube Test", "companyName": "Kavri Tests",
  "bootConfig": {"gfx-enable-gfx-jobs": "0"},
  "scripting": {"assemblies": [")") + KAVRI_TEST_GAME_ASSEMBLY + R"("]},
  "scenes": [
    {"path": "Assets/Scenes/AnimatorCube.kavri", "objects": [
      {"name": "Cube", "mesh": "Cube",
        "animator": {"cullingMode": "alwaysAnimate", "controller": {"name": "LowHigh",
          "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Unused", "type": "float", "default": 2.5}],
          "clips": [
            {"name": "Low", "loop": true, "curves": [{"path": "", "property": "m_LocalPosition",
              "keys": [{"time": 0, "value": [0, 0.5, 0]}, {"time": 1, "value": [0, 0.5, 0]}]}]},
            {"name": "High", "curves": [{"path": "", "property": "m_LocalPosition",
              "keys": [{"time": 0, "value": [0, 1, 0]}, {"time": 1, "value": [0, 2, 0]}, {"time": 3, "value": [0, 2, 0]}]}],
              "events": [{"time": 0.5, "function": "OnHigh", "float": 7}]}],
          "layers": [{"name": "Base Layer", "defaultState": "Low", "states": [
            {"name": "Low", "clip": "Low", "transitions": [{"to": "High", "conditions": [{"parameter": "Go", "mode": "if"}]}]},
            {"name": "High", "clip": "High"}]}]}},
        "scripts": [{"script": "AnimatorProbe", "fields": {"firstFrame": 40, "triggerFrame": 100, "lastFrame": 200}}]}]}
  ]})";
}
} // namespace

// The player loads the Animator, its controller and clips from the scene the builder wrote, binds
// and plays them: the constant clip holds the cube, the script's trigger moves the state machine,
// the new state's clip moves the cube and its event reaches the script once, with its argument
// (the trigger set in frame 100's Update is taken by the next frame's step: 0.5 s later is 126).
TEST(DemoPlayer, StoredAnimatorPlaysItsControllerAndTakesTheScriptsTrigger)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under qemu-i386 once several threads are registered";
    DemoRun run = PlaceDemoPlayer("animator-cube");
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    const std::string description = run.folder + "/game.json";
    const std::string text = AnimatorCubeDescription();
    ASSERT_TRUE(WriteFileBytes(description, std::vector<uint8_t>(text.begin(), text.end())));
    const PlayerProcessResult built = RunProcessWithDeadline(KAVRI_DATA_BUILDER_PATH, {description, run.folder + "/Demo_Data"}, KAVRI_DATA_BUILDER_PATH,
        run.home, run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
    ASSERT_FALSE(built.timedOut) << built.output;
    ASSERT_EQ(0, built.exitCode) << built.output;
    const PlayerProcessResult result = RunProcessWithDeadline(run.executable,
        {"-batchmode", "-nographics", "-logfile", "-", "-test-capture-framerate", "50", "-test-quit-after-frames", "2000"}, run.executable, run.home,
        run.folder, KAVRI_PLAYER_EMULATOR, kDemoDeadlineSeconds);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(HasLinesInOrder(result.output,
        {"AnimatorProbe: frame 40 height cm 50", "AnimatorProbe: event OnHigh 7 at frame 126", "AnimatorProbe: frame 200 height cm 200"}))
        << result.output;
    EXPECT_EQ(1u, CountOccurrences(result.output, "AnimatorProbe: event OnHigh")) << result.output;
    const std::string clean = WithoutThreadParkTimeoutLines(result.output);
    EXPECT_EQ(std::string::npos, clean.find("rror")) << result.output;
    EXPECT_EQ(std::string::npos, clean.find("xception")) << result.output;
}

// The player's start-up: switch parsing, window settings, and the built player run as a child
// process against data folders written by our own writer.
#include "Runtime/Player/PlayerStartup.h"
#include "KavriBuildPaths.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerProcessTestSupport.h"
#include "Runtime/Player/ProcessServices.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Installs a command line for the test and puts the process's own back afterwards.
class ScopedCommandLine
{
public:
    explicit ScopedCommandLine(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        const CommandLineStore& store = GetCommandLineStore();
        m_SavedArgc = store.argc;
        m_SavedArgv = store.argv;
        for (std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    ~ScopedCommandLine() { SetupCommandLine(m_SavedArgc, m_SavedArgv); }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
    int m_SavedArgc;
    const char* const* m_SavedArgv;
};

struct SwitchCase
{
    std::vector<std::string> arguments;
    int32_t width;
    int32_t height;
    int32_t quality;
    int32_t monitor;
    bool batchMode;
    bool noGraphics;
};
}

TEST(PlayerStartup, ScreenQualityNamesIgnoreCaseAndNumbersMustNotBeNegative)
{
    const struct
    {
        const char* text;
        int32_t level;
    } cases[] = {
        { "fastest", 0 }, { "Fast", 1 }, { "SIMPLE", 2 }, { "good", 3 }, { "Beautiful", 4 }, { "fantastic", 5 },
        { "7", 7 }, { "0", 0 }, { "-2", -1 }, { "fantastically", 0 },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.level, ParseScreenQualityOverride(entry.text)) << entry.text;
}

TEST(PlayerStartup, WindowSwitchesKeepOnlyUsableValues)
{
    PlayerPrefs::ResetStoreForTests();
    const SwitchCase cases[] = {
        { { "player", "-screen-width", "300", "-screen-height", "200" }, 300, 200, -1, -1, false, false },
        { { "player", "-screen-width", "299", "-screen-height", "199" }, -1, -1, -1, -1, false, false },
        { { "player", "-screen-quality", "Beautiful" }, -1, -1, 4, -1, false, false },
        { { "player", "-screen-quality", "-2" }, -1, -1, -1, -1, false, false },
        { { "player", "-monitor", "1" }, -1, -1, -1, 0, false, false },
        { { "player", "-monitor", "0" }, -1, -1, -1, -1, false, false },
        { { "player", "-nographics" }, -1, -1, -1, -1, true, true },
        { { "player", "-batchmode" }, -1, -1, -1, -1, true, false },
    };
    for (const SwitchCase& entry : cases)
    {
        ScopedCommandLine commandLine(entry.arguments);
        PlayerStartupOptions options = MakeDefaultStartupOptions();
        ReadStartupSwitches(options);
        const std::string label = entry.arguments.size() > 1 ? entry.arguments[1] + " " + (entry.arguments.size() > 2 ? entry.arguments[2] : "") : "";
        EXPECT_EQ(entry.width, options.widthOverride) << label;
        EXPECT_EQ(entry.height, options.heightOverride) << label;
        EXPECT_EQ(entry.quality, options.qualityOverride) << label;
        EXPECT_EQ(entry.monitor, options.monitorOverride) << label;
        EXPECT_EQ(entry.batchMode, options.batchMode) << label;
        EXPECT_EQ(entry.noGraphics, options.noGraphics) << label;
    }
}

TEST(PlayerStartup, FullScreenSwitchIsStoredInThePreferencesAtOnce)
{
    PlayerPrefs::ResetStoreForTests();
    ScopedCommandLine commandLine({ "player", "-screen-fullscreen", "0" });
    PlayerPrefs::SetInt(EngineString(kScreenFullScreenPreferenceKey), 1);
    PlayerStartupOptions options = MakeDefaultStartupOptions();
    ReadStartupSwitches(options);
    EXPECT_EQ(0, options.fullScreenOverride);
    EXPECT_EQ(0, PlayerPrefs::GetInt(EngineString(kScreenFullScreenPreferenceKey), 7));
}

TEST(PlayerStartup, WindowSettingsTakeOverridesAndAreWrittenBack)
{
    PlayerPrefs::ResetStoreForTests();
    PlayerPrefs::SetInt(EngineString(kScreenWidthPreferenceKey), 800);
    PlayerPrefs::SetInt(EngineString(kScreenHeightPreferenceKey), 600);
    PlayerPrefs::SetInt(EngineString(kSelectMonitorPreferenceKey), 2);
    PlayerStartupOptions options = MakeDefaultStartupOptions();
    options.heightOverride = 720;
    options.fullScreenOverride = 1;
    const WindowSettings window = ComputeWindowSettings(options);
    EXPECT_EQ(800, window.width);
    EXPECT_EQ(720, window.height);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_EQ(2, window.monitor);
    EXPECT_EQ(720, PlayerPrefs::GetInt(EngineString(kScreenHeightPreferenceKey), 0));
    EXPECT_EQ(1, PlayerPrefs::GetInt(EngineString(kScreenFullScreenPreferenceKey), 0));
}

// ---- the built player as a child process ----

namespace
{
constexpr int kPlayerDeadlineSeconds = 60;

// An object type whose stored data has no fields: the loader keeps the class's defaults.
struct EmptyManagerData
{
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

struct PlayerSettingsNames
{
    EngineString companyName;
    EngineString productName;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(companyName, "companyName");
        transfer.Transfer(productName, "productName");
    }
};

// The build's version must be one the player accepts.
struct BuildSettingsVersion
{
    EngineString m_Version;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Version, "m_Version");
    }
};

void AddEmptyObject(SerializedFileModel& model, int64_t localID, const TypeRecord& type)
{
    EmptyManagerData data;
    const int32_t typeIndex = AddTransferredType(model, type.persistentTypeID, data, type.className);
    AddTransferredObject(model, localID, typeIndex, data);
}

// "globalgamemanagers" with the managers start-up needs (local id = slot + 1) and
// "globalgamemanagers.assets" with an empty PreloadData.
bool WriteGlobalGameManagers(const std::string& dataFolder)
{
    // The class records carry their persistent ids once registered.
    if (!kTypeRecordPlayerSettings.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    SerializedFileModel managers;
    PlayerSettingsNames names;
    names.companyName = EngineString("Kavri Tests");
    names.productName = EngineString("Startup");
    const int32_t playerSettingsType = AddTransferredType(managers, kTypeRecordPlayerSettings.persistentTypeID, names, "PlayerSettings");
    AddTransferredObject(managers, 1, playerSettingsType, names);
    AddEmptyObject(managers, 2, kTypeRecordInputManager);
    AddEmptyObject(managers, 7, kTypeRecordGraphicsSettings);
    BuildSettingsVersion buildSettings;
    buildSettings.m_Version = EngineString("2017.4.2f2");
    const int32_t buildSettingsType = AddTransferredType(managers, kTypeRecordBuildSettings.persistentTypeID, buildSettings, "BuildSettings");
    AddTransferredObject(managers, 11, buildSettingsType, buildSettings);
    AddEmptyObject(managers, 12, kTypeRecordQualitySettings);
    AddEmptyObject(managers, 19, kTypeRecordRuntimeInitializeOnLoadManager);
    SerializedFileModel assets;
    AddEmptyObject(assets, 1, kTypeRecordPreloadData);
    return WriteFileBytes(dataFolder + "/globalgamemanagers", WriteSerializedFile(managers))
        && WriteFileBytes(dataFolder + "/globalgamemanagers.assets", WriteSerializedFile(assets));
}

enum DataFolderKind
{
    kNoDataFolder,
    kArchiveWithoutGlobalGameManagers,
    kGlobalGameManagers,
    // The global managers without the managed runtime every game ships.
    kGlobalGameManagersWithoutRuntime,
};

struct PlayerRun
{
    std::string folder;
    std::string home;
    std::string executable;
    std::string dataFolder;
};

PlayerRun PreparePlayerRun(const char* name, DataFolderKind kind)
{
    PlayerRun run;
    run.folder = MakeScratchFolder(KAVRI_PLAYER_TEST_SCRATCH_DIR, name);
    if (run.folder.empty())
        return run;
    run.home = run.folder + "/home";
    mkdir(run.home.c_str(), 0755);
    run.executable = run.folder + "/KavriPlayer";
    run.dataFolder = run.folder + "/KavriPlayer_Data";
    if (!PlaceExecutable(KAVRI_PLAYER_PATH, run.executable))
        run.executable.clear();
    if (kind != kNoDataFolder)
        mkdir(run.dataFolder.c_str(), 0755);
    if (kind == kArchiveWithoutGlobalGameManagers)
        WriteFileBytes(run.dataFolder + "/data.kavri3d", {});
    if ((kind == kGlobalGameManagers || kind == kGlobalGameManagersWithoutRuntime) && !WriteGlobalGameManagers(run.dataFolder))
        run.dataFolder.clear();
    // The player starts the runtime before it reads any data file.
    std::string error;
    if ((kind == kArchiveWithoutGlobalGameManagers || kind == kGlobalGameManagers) && !run.dataFolder.empty()
        && !LayOutManagedRuntime(ScriptingDescription{}, GetBuiltManagedRuntimeFiles(), run.dataFolder, error))
        run.dataFolder.clear();
    return run;
}

PlayerProcessResult RunPlayerProcess(const PlayerRun& run, const std::vector<std::string>& arguments, const std::string& argv0 = std::string(),
    const std::string& cwd = std::string())
{
    return RunProcessWithDeadline(run.executable, arguments, argv0.empty() ? run.executable : argv0, run.home, cwd, KAVRI_PLAYER_EMULATOR,
        kPlayerDeadlineSeconds);
}

struct PlayerRunCase
{
    const char* name;
    DataFolderKind kind;
    std::vector<std::string> arguments;
    int exitCode;
    // Whole console lines expected in this order; "<exe>", "<data>" and "<home>" are replaced.
    std::vector<std::string> lines;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PlayerRunCase& entry, std::ostream* out)
{
    *out << entry.name;
}

std::string Substitute(std::string text, const PlayerRun& run)
{
    const std::pair<const char*, const std::string*> keys[] = { { "<exe>", &run.executable }, { "<data>", &run.dataFolder }, { "<home>", &run.home } };
    for (const auto& key : keys)
    {
        for (size_t at = text.find(key.first); at != std::string::npos; at = text.find(key.first))
            text.replace(at, strlen(key.first), *key.second);
    }
    return text;
}
}

const PlayerRunCase kPlayerRunCases[] = {
    { "nodata", kNoDataFolder, { "-batchmode", "-nographics" }, 1,
        { "Found path: <exe>", "no boot config - using default values", "There is no data folder" } },
    { "noggm", kArchiveWithoutGlobalGameManagers, { "-batchmode", "-nographics" }, 1,
        { "Found path: <exe>", "no boot config - using default values", "Failed to initialize player" } },
    // Without graphics the null device is forced; batch mode puts a client in front of it on the main thread.
    { "batch", kGlobalGameManagers, { "-batchmode", "-nographics", "-logfile", "-test-quit-after-frames", "3" }, 0,
        { "Found path: <exe>", "no boot config - using default values", "Initialize engine version: 2017.4.2f2 (000000000000)",
            "Forcing GfxDevice: Null", "GfxDevice: creating device client; threaded=0", "NullGfxDevice:", "    Renderer: Null Device" } },
    { "logging", kGlobalGameManagers, { "-nographics", "-test-quit-after-frames", "2" }, 0,
        { "Found path: <exe>", "Logging to <home>/.config/kavri3d/Kavri Tests/Startup/Player.log" } },
    // Batch mode has no window to make an OpenGL context on: a forced OpenGL core renderer, or a
    // build whose list of graphics APIs is empty, ends the player before the graphics stage.
    { "forcedrenderer", kGlobalGameManagers, { "-batchmode", "-logfile", "-force-glcore" }, 1,
        { "Found path: <exe>", "Forced renderer 17 is not supported, exiting" } },
    { "norenderer", kGlobalGameManagers, { "-batchmode", "-logfile" }, 1,
        { "Found path: <exe>", "No supported renderers found, exiting" } },
    // Every game ships its runtime: without it the player ends before the engine starts.
    { "noruntime", kGlobalGameManagersWithoutRuntime, { "-batchmode", "-nographics" }, 1,
        { "Found path: <exe>", "Unable to load mono library from <data>/Mono/x86/libmono.so", "Failed to load mono" } },
};

class PlayerProcessRun : public ::testing::TestWithParam<PlayerRunCase>
{
};

TEST_P(PlayerProcessRun, ConsoleLinesAndExitCode)
{
    const PlayerRunCase& entry = GetParam();
    const PlayerRun run = PreparePlayerRun(entry.name, entry.kind);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    ASSERT_FALSE(entry.kind == kGlobalGameManagers && run.dataFolder.empty());
    const PlayerProcessResult result = RunPlayerProcess(run, entry.arguments);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(entry.exitCode, result.exitCode) << result.output;
    std::vector<std::string> expected;
    for (const std::string& line : entry.lines)
        expected.push_back(Substitute(line, run));
    EXPECT_TRUE(ContainsLinesInOrder(result.output, expected)) << result.output;
}

INSTANTIATE_TEST_SUITE_P(StartUp, PlayerProcessRun, ::testing::ValuesIn(kPlayerRunCases),
    [](const ::testing::TestParamInfo<PlayerRunCase>& info) { return std::string(info.param.name); });

TEST(PlayerProcess, MissingGlobalGameManagersNamesTheDataFolder)
{
    // The archive is mounted (or fails to mount) before the file test, and its messages end
    // without a newline, so the message is looked for inside the output.
    const PlayerRun run = PreparePlayerRun("missingggm", kArchiveWithoutGlobalGameManagers);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    const PlayerProcessResult result = RunPlayerProcess(run, { "-batchmode", "-nographics" });
    EXPECT_EQ(1, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("No GlobalGameManagers file was found at " + run.dataFolder + ", quitting player!\nFailed to initialize player\n"))
        << result.output;
}

TEST(PlayerProcess, LogFileReceivesTheOutputAfterTheRedirection)
{
    const PlayerRun run = PreparePlayerRun("logfile", kGlobalGameManagers);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    const PlayerProcessResult result = RunPlayerProcess(run, { "-nographics", "-test-quit-after-frames", "1" });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Initialize engine version"));
    const std::string log = ReadFileText(run.home + "/.config/kavri3d/Kavri Tests/Startup/Player.log");
    EXPECT_TRUE(ContainsLinesInOrder(log, { "Initialize engine version: 2017.4.2f2 (000000000000)" })) << log;
}

TEST(PlayerProcess, RelativeExecutablePathPrintsTheCurrentDirectoryFirst)
{
    const PlayerRun run = PreparePlayerRun("relative", kNoDataFolder);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    const PlayerProcessResult result = RunPlayerProcess(run, { "-nographics" }, "./KavriPlayer", run.folder);
    EXPECT_EQ(1, result.exitCode) << result.output;
    EXPECT_TRUE(ContainsLinesInOrder(result.output, { "Set current directory to " + run.folder, "Found path: " + run.executable })) << result.output;
}

TEST(PlayerProcess, EmptyExecutablePathEndsWithNoPathFound)
{
    const PlayerRun run = PreparePlayerRun("nopath", kNoDataFolder);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.executable.empty());
    // RunPlayerProcess reads an empty first argument as "the executable": ask directly.
    const PlayerProcessResult empty = RunProcessWithDeadline(run.executable, { "-nographics" }, std::string(), run.home, run.folder,
        KAVRI_PLAYER_EMULATOR, kPlayerDeadlineSeconds);
    EXPECT_EQ(1, empty.exitCode) << empty.output;
    EXPECT_TRUE(ContainsLinesInOrder(empty.output, { "No path found" })) << empty.output;
    EXPECT_EQ(std::string::npos, empty.output.find("Found path"));
}

namespace
{
// Runs the player while the test holds the lock; the lock is taken before the player settings are
// loaded, so it lies below the placeholder company and product names.
void ExpectSecondInstanceRefused(const char* name, const std::vector<std::string>& arguments, const char* bootConfig)
{
    const PlayerRun run = PreparePlayerRun(name, kGlobalGameManagers);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    if (bootConfig != nullptr)
    {
        ASSERT_TRUE(WriteFileBytes(run.dataFolder + "/boot.config", std::vector<uint8_t>(bootConfig, bootConfig + strlen(bootConfig))));
    }
    const std::string lockFolder = run.home + "/.config/kavri3d/unknown/unknown";
    ASSERT_TRUE(MakeDirectoryTree(lockFolder));
    SingleInstanceLock held{ EngineString(lockFolder.c_str()) };
    ASSERT_FALSE(held.IsLockedByAnotherInstance());
    const PlayerProcessResult result = RunPlayerProcess(run, arguments);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(ContainsLinesInOrder(result.output, { "Player is already running" })) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Initialize engine version"));
}
}

TEST(PlayerProcess, SecondInstanceWithTheSwitchReportsPlayerIsAlreadyRunningAndExitsWithZero)
{
    ExpectSecondInstanceRefused("switch", { "-batchmode", "-nographics", "-single-instance", "-test-quit-after-frames", "1" }, nullptr);
}

TEST(PlayerProcess, SecondInstanceWithTheBootKeyIsRefusedLikeTheSwitch)
{
    ExpectSecondInstanceRefused("bootkey", { "-batchmode", "-nographics", "-test-quit-after-frames", "1" }, "single-instance=1\n");
}

TEST(PlayerProcess, SingleInstanceWithoutAnotherInstanceStartsNormally)
{
    const PlayerRun run = PreparePlayerRun("alone", kGlobalGameManagers);
    ScratchFolderGuard scratch(run.folder);
    ASSERT_FALSE(run.dataFolder.empty());
    const PlayerProcessResult result = RunPlayerProcess(run, { "-batchmode", "-nographics", "-logfile", "-single-instance", "-test-quit-after-frames", "1" });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(ContainsLinesInOrder(result.output, { "Initialize engine version: 2017.4.2f2 (000000000000)" })) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Player is already running"));
}

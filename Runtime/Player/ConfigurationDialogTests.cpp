#include "Runtime/Player/ConfigurationDialog.h"

#include "KavriBuildPaths.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/PlayerProcessTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A 1280 x 1024 monitor, then a 1920 x 1080 one (the last display decides the nearest size).
int s_DisplayCount = 2;
int DisplayCount() { return s_DisplayCount; }
const char* DisplayName(int index) { return index == 0 ? "Left" : "Right"; }
void DisplayBounds(int index, int32_t out[4])
{
    out[0] = index * 1280;
    out[1] = 0;
    out[2] = index == 0 ? 1280 : 1920;
    out[3] = index == 0 ? 1024 : 1080;
}
bool DisplayMode(int index, int& width, int& height, int& refreshRate)
{
    width = index == 0 ? 1280 : 1920;
    height = index == 0 ? 1024 : 1080;
    refreshRate = 60;
    return true;
}
constexpr DisplayQueryFunctions kDisplays = {DisplayCount, DisplayName, DisplayBounds, DisplayMode};

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int PrefInt(const char* key)
{
    return PlayerPrefs::GetInt(EngineString(key), -12345);
}

class ConfigurationDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        PlayerPrefs::ResetStoreForTests();
        SetDisplayQueryFunctionsForTests(&kDisplays);
        InitDisplays(false);
        options.dataFolder = EngineString(folder.Path().c_str());
        options.productName = EngineString("Demo");
        options.displayResolutionDialog = 1;
        options.defaultScreenWidth = 1024;
        options.defaultScreenHeight = 768;
        options.defaultIsFullScreen = false;
        options.currentQualityLevel = 3;
        options.qualityNames.push_back(EngineString("Fast"));
        options.qualityNames.push_back(EngineString("Good"));
        results = folder.Full("results.txt");
        setenv("KAVRI_DIALOG_RESULTS", results.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KAVRI_DIALOG_RESULTS");
        ResetDisplays();
        SetDisplayQueryFunctionsForTests(nullptr);
        PlayerPrefs::ResetStoreForTests();
    }
    void PlaceLibrary(const char* source)
    {
        ASSERT_TRUE(MakeDirectoryTree(folder.Full("Plugins/x86")));
        ASSERT_TRUE(CopyFileBytes(source, folder.Full("Plugins/x86/ZovoziVavodire.so"), 0755));
    }
    TemporaryFolder folder{"kavridialog"};
    ConfigurationDialogOptions options;
    std::string results;
};
}

TEST_F(ConfigurationDialogTest, StandInLibraryCallsTheElevenCallbacks)
{
    PlaceLibrary(KAVRI_DIALOG_STAND_IN);
    PlayerPrefs::SetInt(EngineString(kScreenWidthPreferenceKey), 1366);
    PlayerPrefs::SetInt(EngineString(kScreenHeightPreferenceKey), 767);
    PlayerPrefs::SetInt(EngineString(kScreenFullScreenPreferenceKey), 1);
    EXPECT_TRUE(ShowConfigurationDialogWith(options));
    const std::string text = ReadAll(results);
    EXPECT_NE(text.find("library 1\ntitle Demo Configuration\n"), std::string::npos) << text;
    EXPECT_NE(text.find("default banner " + folder.Path() + "/Resources/KavriPlayer.png\n"), std::string::npos) << text;
    EXPECT_NE(text.find("custom banner " + folder.Path() + "/ZovoziVavodire.png\n"), std::string::npos) << text;
    EXPECT_NE(text.find("input item 0 [] [] []\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rebind 0 0\n"), std::string::npos) << text;
    // The first monitor's list stops at 1280 x 1024; the second reaches 1920 x 1080.
    EXPECT_NE(text.find("display 0 resolutions 23 last 1280x1024\n"), std::string::npos) << text;
    EXPECT_NE(text.find("display 1 resolutions 31 last 1920x1080\n"), std::string::npos) << text;
    EXPECT_NE(text.find("display 2 resolutions 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("saved resolution 1366x768 windowed 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("quality names 2\nsaved quality 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("display names 2 [Left] [Right]\nsaved monitor 0\n"), std::string::npos) << text;
    // What the user chose is in the preferences.
    EXPECT_EQ(PrefInt(kScreenWidthPreferenceKey), 1280);
    EXPECT_EQ(PrefInt(kScreenHeightPreferenceKey), 720);
    EXPECT_EQ(PrefInt(kScreenFullScreenPreferenceKey), 0);
    EXPECT_EQ(PrefInt("KavriGraphicsQuality"), 2);
    EXPECT_EQ(PrefInt(kSelectMonitorPreferenceKey), 1);
}

TEST_F(ConfigurationDialogTest, MissingLibraryPrintsAndGoesOn)
{
    LogTestCapture capture;
    EXPECT_TRUE(ShowConfigurationDialogWith(options));
    const std::string expected = "Error loading " + folder.Path() + "/Plugins/x86/ZovoziVavodire.so: ";
    EXPECT_EQ(capture.AllPrinted().rfind(expected, 0), 0u) << capture.AllPrinted();
    EXPECT_EQ(capture.AllPrinted().back(), '\n');
}

TEST_F(ConfigurationDialogTest, LibraryWithoutEntryPointIsSkipped)
{
    PlaceLibrary(KAVRI_TEST_PLUGIN_ENTRY);
    LogTestCapture capture;
    EXPECT_TRUE(ShowConfigurationDialogWith(options));
    EXPECT_EQ(capture.AllPrinted().rfind("Error looking up SetupKavriCallbacks: ", 0), 0u) << capture.AllPrinted();
    EXPECT_EQ(ReadAll(results), "");
}

TEST_F(ConfigurationDialogTest, DialogModesDecideWhetherTheLibraryLoads)
{
    PlaceLibrary(KAVRI_DIALOG_STAND_IN);
    for (int mode : {0, 2, 3})
    {
        options.displayResolutionDialog = mode;
        LogTestCapture capture;
        EXPECT_TRUE(ShowConfigurationDialogWith(options));
        EXPECT_EQ(capture.AllPrinted(), "");
        EXPECT_EQ(ReadAll(results), "") << mode;
    }
}

// The input page: the stored bindings are put back before the library loads, the library reads
// the items' texts, and a capture window that cannot open (SDL's dummy driver has no OpenGL)
// rebinds nothing.
TEST_F(ConfigurationDialogTest, StandInLibraryReadsInputItemsAfterTheStoredBindings)
{
    PlaceLibrary(KAVRI_DIALOG_STAND_IN);
    GameManager* previous = GetManagerByIndexOrNull(kManagerInputManager);
    InputManager* manager = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(manager);
    SetManagerByIndex(kManagerInputManager, manager);
    InputAxis axis("Horizontal");
    axis.positiveButton = 275;
    axis.negativeButton = 276;
    axis.altPositiveButton = 'd';
    manager->GetAxes().clear();
    manager->GetAxes().push_back(axis);
    PlayerPrefs::SetString(EngineString("__Input Key PosHorizontal"), EngineString("page up"));
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    LogTestCapture capture;
    EXPECT_TRUE(ShowConfigurationDialogWith(options));
    StopPlatform();
    unsetenv("SDL_VIDEODRIVER");
    const std::string text = ReadAll(results);
    EXPECT_NE(text.find("input item 0 [Horizontal (+)] [page up] [d]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rebind 0 0\n"), std::string::npos) << text;
    EXPECT_NE(capture.AllPrinted().find("Unable to open the input capture window: "), std::string::npos) << capture.AllPrinted();
    EXPECT_EQ(manager->GetAxes()[0].positiveButton, 280);
    DeleteObject(manager);
    SetManagerByIndex(kManagerInputManager, previous);
}

// The binding rows as the library asks for them: one per direction of each key and joystick
// axis, none for mouse movement, three empty texts past the last; every text fits its buffer.
TEST_F(ConfigurationDialogTest, BindingRowsComeFromTheManagersAxes)
{
    PlaceLibrary(KAVRI_DIALOG_STAND_IN);
    GameManager* previous = GetManagerByIndexOrNull(kManagerInputManager);
    InputManager* manager = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(manager);
    SetManagerByIndex(kManagerInputManager, manager);
    dynamic_array<InputAxis>& axes = manager->GetAxes();
    // After the default Horizontal (two rows): a joystick axis and one with a name too long for
    // the buffers; the mouse axes of the defaults have no rows.
    InputAxis& steer = axes.insert(axes.begin() + 1, InputAxis("Steer"))[0];
    steer.type = kInputAxisJoystickAxis;
    steer.joyNum = 1;
    steer.axis = 3;
    const std::string longName(10000, 'n');
    axes.insert(axes.begin() + 2, InputAxis(longName.c_str()))->positiveButton = 'k';
    setenv("KAVRI_DIALOG_ROWS", "40", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    LogTestCapture capture;
    EXPECT_TRUE(ShowConfigurationDialogWith(options));
    StopPlatform();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("KAVRI_DIALOG_ROWS");
    const std::string text = ReadAll(results);
    const char* const expected[] = {
        "input item 0 [Horizontal (+)] [right] [d]\n",
        "input item 1 [Horizontal (-)] [left] [a]\n",
        "input item 2 [Steer] [joystick 1 axis 3] []\n",
        "input item 3 name length 8191\n",
        "input item 4 [Vertical (+)] [up] [w]\n",
        "input item 5 [Vertical (-)] [down] [s]\n",
        "input item 6 [Fire1] [left ctrl] [Left Mouse]\n",
        "input item 7 [Fire2] [left alt] [Right Mouse]\n",
        "input item 8 [Fire3] [left shift] [Middle Mouse]\n",
        "input item 9 [Jump] [space] []\n",
        // The joystick axes of the defaults follow the mouse axes, which have no rows.
        "input item 10 [Horizontal] [joystick 0 axis 0] []\n",
        "input item 11 [Vertical] [joystick 0 axis 1] []\n",
        "input item 12 [Fire1] [joystick button 0] []\n",
        "input item 18 [Cancel] [escape] [joystick button 1]\n",
        "input item 19 [] [] []\n",
        "input item 39 [] [] []\n",
    };
    for (const char* line : expected)
    {
        EXPECT_NE(text.find(line), std::string::npos) << line << text.substr(0, 2000);
    }
    DeleteObject(manager);
    SetManagerByIndex(kManagerInputManager, previous);
}

TEST_F(ConfigurationDialogTest, SavedSizeSnapsToTheLastDisplaysListUnlessItIsEmpty)
{
    PlaceLibrary(KAVRI_DIALOG_STAND_IN);
    struct Case
    {
        int displays;
        int width, height;
        bool fullScreen;
        const char* answer;
    };
    // Without preferences the player settings' defaults are answered, snapped to the modes of the
    // display listed last; with no display listed, as they are.
    const Case cases[] = {
        {2, 1910, 1075, false, "saved resolution 1920x1080 windowed 1\n"},
        {2, 1281, 719, true, "saved resolution 1280x720 windowed 0\n"},
        {0, 1910, 1075, true, "saved resolution 1910x1075 windowed 0\n"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::ResetStoreForTests();
        s_DisplayCount = c.displays;
        ResetDisplays();
        InitDisplays(false);
        options.defaultScreenWidth = c.width;
        options.defaultScreenHeight = c.height;
        options.defaultIsFullScreen = c.fullScreen;
        EXPECT_TRUE(ShowConfigurationDialogWith(options));
        const std::string text = ReadAll(results);
        EXPECT_NE(text.find(c.answer), std::string::npos) << c.answer << text;
    }
    s_DisplayCount = 2;
}

// Tests of the Linux process services: preferences folder, single-instance lock, scripting
// runtime paths, proxy settings with their redaction, and the clipboard seam.
#include "Runtime/Player/ProcessServices.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsTestSupport.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string s_ConfigFolder;

EngineString FixedConfigFolder()
{
    return EngineString(s_ConfigFolder.c_str());
}

bool IsDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}

TEST(ProcessServices, PreferencesFolderWithoutSettingsIsUnknownTwiceAndNotKept)
{
    TemporaryFolder folder("kavri-process-");
    s_ConfigFolder = folder.Path();
    bool createdFileSystem = !HasFileSystem();
    if (createdFileSystem)
        CreateFileSystem();
    SetUserConfigFolderFunctionForTests(FixedConfigFolder);
    ResetPlayerPrefsFolderForTests();
    ASSERT_EQ(nullptr, GetPlayerSettingsIfPresent());

    LogTestCapture capture;
    EngineString result = GetPlayerPrefsFolder();
    std::string expected = folder.Path() + "/unknown/unknown";
    EXPECT_EQ(expected, result.c_str());
    EXPECT_TRUE(IsDirectory(expected));
    const std::string lines = "PlayerPrefs - Creating folder: " + folder.Path() + "/unknown\n" +
        "PlayerPrefs - Creating folder: " + expected + "\n";
    EXPECT_EQ(lines, capture.AllPrinted());

    // Nothing was kept: with settings present the real names are used.
    EnsureEngineClassesRegistered();
    PlayerSettings settings(kMemDefault);
    settings.companyName = "Acme Inc.";
    settings.productName = " Game";
    SetManagerByIndex(kManagerPlayerSettings, &settings);
    EngineString named = GetPlayerPrefsFolder();
    settings.companyName = "Changed";
    EngineString kept = GetPlayerPrefsFolder();
    SetManagerByIndex(kManagerPlayerSettings, nullptr);
    ResetPlayerPrefsFolderForTests();
    SetUserConfigFolderFunctionForTests(nullptr);
    if (createdFileSystem)
        DestroyFileSystem();

    // A trailing period becomes an underscore, a leading blank goes.
    EXPECT_EQ(folder.Path() + "/Acme Inc_/Game", named.c_str());
    EXPECT_TRUE(IsDirectory(named.c_str()));
    EXPECT_EQ(named, kept);
}

TEST(ProcessServices, PreferencesFolderIsEmptyWithoutConfigurationFolder)
{
    s_ConfigFolder.clear();
    SetUserConfigFolderFunctionForTests(FixedConfigFolder);
    ResetPlayerPrefsFolderForTests();
    EXPECT_TRUE(GetPlayerPrefsFolder().empty());
    SetUserConfigFolderFunctionForTests(nullptr);
}

TEST(ProcessServices, SecondLockOnTheSameFolderIsRefusedSilently)
{
    TemporaryFolder folder("kavri-process-");
    LogTestCapture capture;
    SingleInstanceLock first(EngineString(folder.Path().c_str()));
    EXPECT_EQ(folder.Path() + "/Lock", first.GetPath().c_str());
    EXPECT_FALSE(first.IsLockedByAnotherInstance());

    // flock locks belong to the open file, so a second open stands in for a second player.
    SingleInstanceLock second(EngineString(folder.Path().c_str()));
    EXPECT_TRUE(second.IsLockedByAnotherInstance());
    EXPECT_TRUE(capture.printed.empty());
}

TEST(ProcessServices, LockIsFreeAgainOnceItsHolderIsGone)
{
    TemporaryFolder folder("kavri-process-");
    {
        SingleInstanceLock first(EngineString(folder.Path().c_str()));
        EXPECT_FALSE(first.IsLockedByAnotherInstance());
    }
    SingleInstanceLock next(EngineString(folder.Path().c_str()));
    EXPECT_FALSE(next.IsLockedByAnotherInstance());
}

TEST(ProcessServices, LockFileThatCannotBeCreatedNeverBlocksTheStart)
{
    LogTestCapture capture;
    SingleInstanceLock lock(EngineString("/nonexistent/kavri/folder"));
    EXPECT_FALSE(lock.IsLockedByAnotherInstance());
    EXPECT_EQ("Error opening /nonexistent/kavri/folder/Lock: No such file or directory\n", capture.AllPrinted());
}

TEST(ProcessServices, ScriptingRuntimePathsFollowTheRuntimeVersion)
{
    struct Case { int version; const char* library; const char* folder; };
    const Case cases[] = {
        {0, "/g/Game_Data/Mono/x86/libmono.so", "/g/Game_Data/Mono"},
        {1, "/g/Game_Data/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", "/g/Game_Data/MonoBleedingEdge"},
        {2, "/g/Game_Data/Mono/x86/libmono.so", "/g/Game_Data/Mono"},
    };
    for (const Case& c : cases)
    {
        EngineString library, folder;
        GetScriptingRuntimePaths(EngineString("/g/Game_Data/"), c.version, library, folder);
        EXPECT_EQ(c.library, library) << c.version;
        EXPECT_EQ(c.folder, folder) << c.version;
    }
}

TEST(ProcessServices, ProxySettingsSplitOffTheUserInformation)
{
    struct Case { const char* setting; bool found; const char* proxy; const char* credentials; };
    const Case cases[] = {
        {"http://user:pw@proxy:8080", true, "http://proxy:8080", "user:pw"},
        {"socks5://proxy:1080", true, "socks5://proxy:1080", "kept"},
        {"http://a@b@c", true, "http://b@c", "a"},
        {"proxy:8080", false, "", "kept"},
        {"ab", false, "", "kept"},
        {"", false, "", "kept"},
        {"x:/@y", false, "", "kept"},
        {"://@", true, "://", ""},
    };
    for (const Case& c : cases)
    {
        EngineString proxy, credentials("kept");
        EXPECT_EQ(c.found, ParseProxySetting(EngineString(c.setting), proxy, credentials)) << c.setting;
        EXPECT_EQ(c.proxy, proxy) << c.setting;
        EXPECT_EQ(c.credentials, credentials) << c.setting;
    }
}

TEST(ProcessServices, ProxyVariableFollowsTheURLScheme)
{
    struct Case { const char* url; const char* upperHttp; const char* lowerHttp; const char* upperHttps; const char* lowerHttps; bool found; const char* proxy; };
    const Case cases[] = {
        {"http://example.com", "http://up:1", "http://low:2", nullptr, nullptr, true, "http://up:1"},
        {"http://example.com", nullptr, "http://low:2", nullptr, nullptr, true, "http://low:2"},
        {"https://example.com", nullptr, nullptr, nullptr, "http://low:3", true, "http://low:3"},
        {"https://example.com", nullptr, nullptr, "http://up:4", "http://low:3", true, "http://up:4"},
        {"HTTP://example.com", "http://up:1", nullptr, nullptr, nullptr, false, ""},
        {"ftp://example.com", "http://up:1", nullptr, "http://up:4", nullptr, false, ""},
        {"http:/", "http://up:1", nullptr, nullptr, nullptr, false, ""},
        {"https:/", nullptr, nullptr, "http://up:4", nullptr, false, ""},
        {"http://x", nullptr, nullptr, "http://up:4", nullptr, false, ""},
        // Set but empty hides the lower-case variable, and then fails.
        {"http://example.com", "", "http://low:2", nullptr, nullptr, false, ""},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment a("HTTP_PROXY", c.upperHttp), b("http_proxy", c.lowerHttp);
        ScopedEnvironment d("HTTPS_PROXY", c.upperHttps), e("https_proxy", c.lowerHttps);
        EngineString proxy, credentials;
        EXPECT_EQ(c.found, GetProxyForURL(EngineString(c.url), proxy, credentials)) << c.url;
        EXPECT_EQ(c.proxy, proxy) << c.url;
    }
}

TEST(ProcessServices, ProxyCredentialsNeverReachTheLog)
{
    struct Case { const char* setting; const char* logged; };
    const Case cases[] = {
        {"user:secret@proxy:8080", "Ignoring malformed proxy setting \"***@proxy:8080\"; no proxy is used\n"},
        {"a:b@c@proxy", "Ignoring malformed proxy setting \"***@proxy\"; no proxy is used\n"},
        {"proxy:8080", "Ignoring malformed proxy setting \"proxy:8080\"; no proxy is used\n"},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment variable("HTTP_PROXY", c.setting);
        LogTestCapture capture;
        EngineString proxy, credentials;
        EXPECT_FALSE(GetProxyForURL(EngineString("http://example.com/"), proxy, credentials));
        ASSERT_EQ(1u, capture.listened.size()) << c.setting;
        EXPECT_EQ(c.logged, capture.listened[0].text);
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find("secret"));
        EXPECT_EQ(std::string::npos, capture.AllPrinted().find("a:b"));
    }

    // A well-formed setting is used without any log line.
    ScopedEnvironment variable("HTTP_PROXY", "http://user:secret@proxy:8080");
    LogTestCapture capture;
    EngineString proxy, credentials;
    EXPECT_TRUE(GetProxyForURL(EngineString("http://example.com/"), proxy, credentials));
    EXPECT_EQ(EngineString("user:secret"), credentials);
    EXPECT_TRUE(capture.listened.empty());
}

TEST(ProcessServices, RedactionHidesOnlyTheUserInformation)
{
    struct Case { const char* setting; const char* redacted; };
    const Case cases[] = {
        {"http://user:pw@proxy:8080", "http://***@proxy:8080"},
        {"http://proxy:8080", "http://proxy:8080"},
        {"user@host", "***@host"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.redacted, RedactProxySetting(EngineString(c.setting))) << c.setting;
}

namespace
{
std::string s_Clipboard;
int s_FreedTexts = 0;
char s_ClipboardBuffer[64];

char* FakeGetText()
{
    snprintf(s_ClipboardBuffer, sizeof(s_ClipboardBuffer), "%s", s_Clipboard.c_str());
    return s_ClipboardBuffer;
}

void FakeFreeText(char*)
{
    ++s_FreedTexts;
}

int FakeSetText(const char* text)
{
    s_Clipboard = text;
    return 0;
}
}

TEST(ProcessServices, ClipboardIsEmptyUntilABackendIsInstalled)
{
    SetClipboardProvider(nullptr);
    SetClipboardString(EngineString("dropped"));
    EXPECT_TRUE(GetClipboardString().empty());
}

TEST(ProcessServices, ClipboardTextIsCopiedAndTheBackendsTextReleased)
{
    static const ClipboardProvider backend = {FakeGetText, FakeFreeText, FakeSetText};
    SetClipboardProvider(&backend);
    s_FreedTexts = 0;
    SetClipboardString(EngineString("copied text"));
    EngineString text = GetClipboardString();
    SetClipboardProvider(nullptr);
    EXPECT_EQ("copied text", s_Clipboard);
    EXPECT_EQ(EngineString("copied text"), text);
    EXPECT_TRUE(kMemString == text.GetLabel());
    EXPECT_EQ(1, s_FreedTexts);
}

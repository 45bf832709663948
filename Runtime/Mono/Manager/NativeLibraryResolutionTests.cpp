// The library hooks the runtime calls for managed code's native imports: the fallback loader works
// only inside the runtime folder and reports only when the runtime asks for a report; the plugin
// finder asks the player's plugin loader.
#include "KavriMonoPaths.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/NativeLibraryResolution.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A runtime folder holding one library (the fake runtime under another name) and a working folder
// beside it that holds a library of the same name, which the fallback must never pick.
class FallbackLoader : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.Create("kavri-fallback-"));
        mkdir(m_Folder.Full("runtime").c_str(), 0755);
        mkdir(m_Folder.Full("cwd").c_str(), 0755);
        ASSERT_TRUE(CopyFile(KAVRI_MONO_FAKE_PATH, m_Folder.Full("runtime/libinruntime.so")));
        ASSERT_TRUE(CopyFile(KAVRI_MONO_FAKE_PATH, m_Folder.Full("cwd/libincwd.so")));
        SetScriptingRuntimeFolder(EngineString(m_Folder.Full("runtime").c_str()));
        char buffer[4096];
        m_SavedCwd = getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "/";
        ASSERT_EQ(chdir(m_Folder.Full("cwd").c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(m_SavedCwd.c_str()), 0);
        DestroyScriptingDomainState();
    }

    TemporaryFolder m_Folder;
    std::string m_SavedCwd;
};

TEST_F(FallbackLoader, LoadsOnlyRelativeNamesFromTheRuntimeFolder)
{
    char* error = nullptr;
    struct Case
    {
        std::string name;
        bool wantReport;
        bool loads;
        std::string printed;
    };
    const std::string runtime = m_Folder.Full("runtime");
    const Case cases[] = {
        {"libinruntime.so", true, true, ""},
        // Present in the current folder only: tried in the runtime folder alone.
        {"libincwd.so", true, false, "Fallback handler could not load library " + runtime + "/libincwd.so\n"},
        {"libincwd.so", false, false, ""},
        // An absolute name is never tried, not even when it exists.
        {runtime + "/libinruntime.so", true, false, ""},
        {m_Folder.Full("cwd/libincwd.so"), true, false, ""},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        void* handle = FallbackLoadLibrary(c.name.c_str(), 0, c.wantReport ? &error : nullptr, nullptr);
        EXPECT_EQ(handle != nullptr, c.loads) << c.name;
        EXPECT_EQ(capture.AllPrinted(), c.printed) << c.name;
        // The error-message pointer is never written.
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(FallbackCloseLibrary(handle, nullptr), nullptr);
    }
}

TEST_F(FallbackLoader, MissingSymbolReportsTheSymbolName)
{
    char* error = nullptr;
    void* handle = FallbackLoadLibrary("libinruntime.so", 0, &error, nullptr);
    ASSERT_NE(handle, nullptr);
    {
        LogTestCapture capture;
        EXPECT_NE(FallbackLoadSymbol(handle, "mono_domain_get", &error, nullptr), nullptr);
        EXPECT_EQ(FallbackLoadSymbol(handle, "kavri_no_such_symbol", &error, nullptr), nullptr);
        EXPECT_EQ(FallbackLoadSymbol(handle, "kavri_no_such_symbol", nullptr, nullptr), nullptr);
        EXPECT_EQ(capture.AllPrinted(), "Fallback handler could not load symbol kavri_no_such_symbol\n");
    }
    EXPECT_EQ(error, nullptr);
    FallbackCloseLibrary(handle, nullptr);
}

TEST_F(FallbackLoader, NoRuntimeFolderLoadsNothing)
{
    DestroyScriptingDomainState();
    char* error = nullptr;
    LogTestCapture capture;
    EXPECT_EQ(FallbackLoadLibrary("libincwd.so", 0, &error, nullptr), nullptr);
}

TEST(PluginFinder, AsksThePlayersPluginLoader)
{
    static std::string s_Asked;
    const ScriptingHostProvider saved = GetScriptingHostProvider();
    ScriptingHostProvider recording = saved;
    recording.loadPlugin = [](const char* name, void** outHandle) -> const char* {
        s_Asked = name;
        EXPECT_EQ(outHandle, nullptr);
        return "/game/Data/Plugins/x86/libnative.so";
    };
    SetScriptingHostProvider(recording);
    EXPECT_STREQ(FindPluginLibrary("native"), "/game/Data/Plugins/x86/libnative.so");
    EXPECT_EQ(s_Asked, "native");
    SetScriptingHostProvider(saved);
}
} // namespace

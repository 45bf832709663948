// Tests of the dynamic library record, symbol lookup and the plugin loader's name rules.
#include "Runtime/Settings/DynamicLibrary.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Linked into every test program, so always present; loading it again only adds a reference.
const char kSystemLibrary[] = "libm.so.6";

// Runs the library record, symbol lookup and plugin loader against the real system loader, using
// libm, scratch folders and captured log output. The record is shared by the whole process, so
// tests that load a library unload it again, and the next one starts without its entry. Plugin
// tests build their files in a temporary folder and compare whole messages, after one trailing
// newline has been cut off where the log adds it.
std::string WithoutLineEnd(const std::string& text)
{
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}
}

TEST(DynamicLibrary, FileNameAppendsSo)
{
    EXPECT_STREQ("libfoo.so", GetDynamicLibraryFileName(EngineString("libfoo")).c_str());
    // An empty name is not special: the suffix is appended to nothing.
    EXPECT_STREQ(".so", GetDynamicLibraryFileName(EngineString()).c_str());
}

TEST(DynamicLibrary, LoadingTheSameNameTwiceGivesOneRecordAndOneHandle)
{
    EngineString name(kSystemLibrary);
    void* first = LoadDynamicLibrary(name, false);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(IsDynamicLibraryRecorded(name));
    // Passing true does not matter here, as the recorded name is answered before any flag is
    // looked at.
    EXPECT_EQ(first, LoadDynamicLibrary(name, true));
    EXPECT_EQ(first, FindLoadedDynamicLibrary(name));
    // One unload is enough to forget the name, which shows that the three calls above shared a
    // single entry.
    UnloadDynamicLibraryByName(name);
    EXPECT_FALSE(IsDynamicLibraryRecorded(name));
}

TEST(DynamicLibrary, AnotherTextForTheSameFileMakesASecondRecord)
{
    EngineString plain(kSystemLibrary);
    // The same system library by its absolute path on this build's architecture.
    EngineString absolute(KAVRI_I386_LAYOUT ? "/lib/i386-linux-gnu/libm.so.6" : "/lib/x86_64-linux-gnu/libm.so.6");
    void* first = LoadDynamicLibrary(plain, false);
    void* second = LoadDynamicLibrary(absolute, false);
    ASSERT_NE(nullptr, first);
    // The path depends on the distribution's layout, so its absence skips the test rather than
    // failing it.
    if (second == nullptr)
        GTEST_SKIP() << "libm is not at " << absolute.c_str();
    // The record compares only text and misses on the second name; it is dlopen that recognises
    // the file and returns the same handle with one more reference.
    EXPECT_EQ(first, second) << "the loader knows it is one library";
    EXPECT_TRUE(IsDynamicLibraryRecorded(plain));
    EXPECT_TRUE(IsDynamicLibraryRecorded(absolute));
    // Unloading by handle forgets the first record holding it (in name order), not both.
    UnloadDynamicLibrary(first);
    // '/' is 0x2f and 'l' is 0x6c, so the absolute path sorts first and is the entry that the
    // unload by handle removed.
    EXPECT_TRUE(IsDynamicLibraryRecorded(plain));
    EXPECT_FALSE(IsDynamicLibraryRecorded(absolute));
    // The same handle is still valid, because the plain name's entry holds a reference of its own.
    UnloadDynamicLibrary(first);
    EXPECT_FALSE(IsDynamicLibraryRecorded(plain));
}

TEST(DynamicLibrary, FindLoadedRecordsALibraryTheProcessHasWithoutLoadingOthers)
{
    EngineString name(kSystemLibrary);
    // No LoadDynamicLibrary came before, so the handle comes from the RTLD_NOLOAD branch, which
    // then adds the entry.
    void* handle = FindLoadedDynamicLibrary(name);
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(IsDynamicLibraryRecorded(name));
    UnloadDynamicLibrary(handle);
    EXPECT_FALSE(IsDynamicLibraryRecorded(name));

    EngineString missing("libkavri-no-such-library.so");
    // A null handle is not recorded, so a later attempt would ask the loader again.
    EXPECT_EQ(nullptr, FindLoadedDynamicLibrary(missing));
    EXPECT_FALSE(IsDynamicLibraryRecorded(missing));
}

TEST(DynamicLibrary, FailedOpenIsSilentAndRecordsNothing)
{
    LogTestCapture capture;
    EngineString missing("libkavri-no-such-library.so");
    EXPECT_EQ(nullptr, LoadDynamicLibrary(missing, false));
    EXPECT_FALSE(IsDynamicLibraryRecorded(missing));
    // The null handle returns before LookupSymbol is reached, so not even the missing symbol
    // message appears.
    EXPECT_EQ(nullptr, LoadDynamicLibrarySymbol(missing, EngineString("cos")));
    EXPECT_TRUE(capture.listened.empty());
}

TEST(DynamicLibrary, LookupSymbolFindsAFunctionAndReportsAMissingOne)
{
    void* handle = LoadDynamicLibrary(EngineString(kSystemLibrary), false);
    ASSERT_NE(nullptr, handle);
    // dlsym gives an untyped address; it must be cast to the function's exact signature before the
    // call.
    typedef double (*CosFunction)(double);
    CosFunction cosine = reinterpret_cast<CosFunction>(LookupSymbol(handle, EngineString("cos")));
    ASSERT_NE(nullptr, cosine);
    EXPECT_EQ(1.0, cosine(0.0));

    // Starts after the successful lookup, so that it holds the report of the missing symbol alone.
    LogTestCapture capture;
    EXPECT_EQ(nullptr, LookupSymbol(handle, EngineString("kavri_no_such_symbol")));
    ASSERT_EQ(1u, capture.listened.size());
    // rfind with position 0 is a test for "starts with"; the rest of the line is the loader's own
    // wording, which is not fixed here.
    EXPECT_EQ(0, capture.listened[0].text.rfind("Could not load symbol kavri_no_such_symbol : ", 0)) << capture.listened[0].text;
    // The prefix is 22 characters, the symbol 20 and " : " 3, so position 45 is just behind it.
    // Finding the symbol again from there proves that the loader's text was added.
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("kavri_no_such_symbol", 45)) << "the loader's error text follows";
    EXPECT_EQ('\n', capture.listened[0].text.back());
    EXPECT_EQ(0x1u, capture.listened[0].mode & 0x1u);
    EXPECT_EQ("", capture.listened[0].file);
    UnloadDynamicLibraryByName(EngineString(kSystemLibrary));
}

TEST(DynamicLibrary, LoadSymbolsStopsAtTheFirstMissingSymbol)
{
    // Never dereferenced. Being neither null nor a real address, it shows whether a destination
    // was written at all.
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* cosine = nullptr;
    void* missing = sentinel;
    void* sine = sentinel;
    {
        LogTestCapture capture;
        // The three pairs cover the three outcomes: "cos" is filled, the unknown symbol is set to
        // null, and "sin" is never read from the list. The cast gives the end marker pointer type.
        EXPECT_FALSE(LoadDynamicLibrarySymbols(kSystemLibrary, "cos", &cosine, "kavri_no_such_symbol", &missing, "sin", &sine, static_cast<const char*>(nullptr)));
        EXPECT_EQ(1u, capture.listened.size());
    }
    EXPECT_NE(nullptr, cosine);
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ(sentinel, sine);
    // With no pairs the loop ends at once and the result is true.
    EXPECT_TRUE(LoadDynamicLibrarySymbols(kSystemLibrary, static_cast<const char*>(nullptr)));

    void* fromMissingLibrary = sentinel;
    EXPECT_FALSE(LoadDynamicLibrarySymbols("libkavri-no-such-library.so", "cos", &fromMissingLibrary, static_cast<const char*>(nullptr)));
    // When the library does not open, the destination being filled is overwritten with null,
    // unlike those after a failure.
    EXPECT_EQ(nullptr, fromMissingLibrary);
    UnloadDynamicLibraryByName(EngineString(kSystemLibrary));
}

TEST(DynamicLibrary, UnloadingWhatWasNeverRecordedDoesNothing)
{
    EngineString never("libkavri-never-loaded.so");
    UnloadDynamicLibraryByName(never);
    EXPECT_FALSE(IsDynamicLibraryRecorded(never));
    // The address of a local is a non-null pointer that no entry can hold, so the walk ends
    // without calling dlclose.
    int notAHandle = 0;
    UnloadDynamicLibrary(&notAHandle);
}

TEST(PluginLibrary, OnlyPlainFileNamesAreAccepted)
{
    struct Case { const char* name; bool accepted; };
    // Dots are accepted inside a name but not in front. The space, 0x20, is the lowest accepted
    // byte, while the line break, 0x0a, is below it.
    const Case cases[] = {
        {"NativePlugin", true},
        {"libnative.so.1", true},
        {"native plugin", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"../libc", false},
        {"sub/plugin", false},
        {"/usr/lib/i386-linux-gnu/libm", false},
        {"..\\plugin", false},
        {"line\nbreak", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, IsPlainPluginName(c.name)) << c.name;
    // Kept out of the table because the failure output streams the name, which must not be null.
    EXPECT_FALSE(IsPlainPluginName(nullptr));
    // Both sides of the limit: 200 characters pass and 201 do not.
    EXPECT_TRUE(IsPlainPluginName(std::string(kMaxPluginNameLength, 'a').c_str()));
    EXPECT_FALSE(IsPlainPluginName(std::string(kMaxPluginNameLength + 1, 'a').c_str()));
}

namespace
{
// A scratch plugins folder below the system's temporary folder, removed afterwards.
class PluginFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Temporary.Create("kavri-plugins-"));
        m_Folder = m_Temporary.Path();
    }
    // Gives the path for a name in the scratch folder; the tests put the file or link there
    // themselves.
    std::string Add(const char* fileName) { return m_Temporary.Full(fileName); }
    TemporaryFolder m_Temporary;
    std::string m_Folder;
};
}

TEST_F(PluginFolder, RefusedNameReportsAndLoadsNothing)
{
    const char* refused[] = {"../libm", "/lib/i386-linux-gnu/libm", "..", ""};
    for (const char* name : refused)
    {
        // A new capture for each name, so that exactly one message is expected every time.
        LogTestCapture capture;
        EXPECT_EQ(nullptr, LoadPluginLibraryFromFolder(EngineString(m_Folder.c_str()), name)) << name;
        ASSERT_EQ(1u, capture.listened.size()) << name;
        EXPECT_EQ(std::string("Plugins: refused plugin name '") + name + "': plugins are loaded by plain file name from the plugin folder",
            WithoutLineEnd(capture.listened[0].text));
        EXPECT_EQ(0x200u, capture.listened[0].mode);
    }
}

TEST_F(PluginFolder, SystemLibraryIsNotFoundThroughThePluginLoader)
{
    LogTestCapture capture;
    // "m" names libm on the system path, but the plugin loader looks only inside the folder.
    EXPECT_EQ(nullptr, LoadPluginLibraryFromFolder(EngineString(m_Folder.c_str()), "m"));
    // Neither "libm.so" nor "m.so" exists in the folder, and a plugin that is not found is silent.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(PluginFolder, LinkThatLeavesTheFolderIsRefused)
{
    std::string link = Add("libescape.so");
    // The target must exist: a dangling link is no regular file, so the loader would pass over it
    // silently instead of refusing it.
    ASSERT_EQ(0, symlink("/lib/i386-linux-gnu/libm.so.6", link.c_str()));
    LogTestCapture capture;
    EXPECT_EQ(nullptr, LoadPluginLibraryFromFolder(EngineString(m_Folder.c_str()), "escape"));
    ASSERT_EQ(1u, capture.listened.size());
    // The message names the link as it was found, not the file it leads to.
    EXPECT_EQ("Plugins: refused plugin '" + link + "': it resolves outside the plugin folder", WithoutLineEnd(capture.listened[0].text));
}

TEST_F(PluginFolder, FileThatIsNoLibraryReportsTheLoaderError)
{
    std::string path = Add("libbroken.so");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // A regular file in the right place passes every check before dlopen, which then rejects its
    // content.
    std::fputs("not a shared library", file);
    std::fclose(file);
    char real[4096];
    // The open error quotes the resolved path, and the temporary folder may itself lie behind a
    // link.
    ASSERT_NE(nullptr, realpath(path.c_str(), real));
    LogTestCapture capture;
    EXPECT_EQ(nullptr, LoadPluginLibraryFromFolder(EngineString(m_Folder.c_str()), "broken"));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(0, capture.listened[0].text.rfind(std::string("Plugins: Couldn't open ") + real + ", error: ", 0)) << capture.listened[0].text;
    EXPECT_EQ(0x200u, capture.listened[0].mode);
}

TEST_F(PluginFolder, PluginInsideTheFolderLoadsUnderItsRealPath)
{
    // A copy of a real library of this build's word size stands in for a game's plugin.
#if KAVRI_I386_LAYOUT
    const char* const libraryPath = "/lib/i386-linux-gnu/libm.so.6";
#else
    const char* const libraryPath = "/lib/x86_64-linux-gnu/libm.so.6";
#endif
    FILE* source = std::fopen(libraryPath, "rb");
    if (source == nullptr)
        GTEST_SKIP() << "no " << libraryPath << " to copy";
    // Without the "lib" prefix, so it is found only on the second try, with the empty prefix.
    std::string path = Add("plugin.so");
    FILE* target = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, target);
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), source)) > 0)
        std::fwrite(buffer, 1, count, target);
    std::fclose(source);
    // Closing flushes the buffered rest; the loader must see the complete file.
    std::fclose(target);
    char real[4096];
    ASSERT_NE(nullptr, realpath(path.c_str(), real));

    LogTestCapture capture;
    void* handle = LoadPluginLibraryFromFolder(EngineString(m_Folder.c_str()), "plugin");
    ASSERT_NE(nullptr, handle) << (capture.listened.empty() ? "" : capture.listened[0].text);
    // The entry's key is the real path, not the plain name that was passed in.
    EXPECT_TRUE(IsDynamicLibraryRecorded(EngineString(real)));
    EXPECT_NE(nullptr, LookupSymbol(handle, EngineString("cos")));
    UnloadDynamicLibrary(handle);
    EXPECT_FALSE(IsDynamicLibraryRecorded(EngineString(real)));
}

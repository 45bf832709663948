// Tests of the path-level file functions: directory creation, listing forms, read-only and link
// questions, unique and temporary names, temporary cache directories and tree visits.
#include "Runtime/Files/FileFunctions.h"

#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
class PathFunctions : public FileSystemTestFixture {};

bool IsLowerHex(const std::string& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
}

TEST_F(PathFunctions, CreateDirectoryOfAnExistingEntry)
{
    MakeFile("file");
    MakeDirectory("folder");
    LogTestCapture capture;
    EXPECT_FALSE(CreateDirectory(Path("file")));
    EXPECT_TRUE(CreateDirectory(Path("folder")));
    EXPECT_TRUE(capture.printed.empty());
    EXPECT_TRUE(CreateDirectory(Path("new")));
    EXPECT_TRUE(DirectoryExists(Path("new")));
}

TEST_F(PathFunctions, AFailedCreateDirectoryIsPrinted)
{
    SetCurrentDirectory(EngineString("/current"));
    LogTestCapture capture;
    EXPECT_FALSE(CreateDirectory(Path("missing/child")));
    EXPECT_EQ("CreateDirectory '" + Full("missing/child") + "' failed:  (current dir: /current)\n", capture.AllPrinted());
}

TEST_F(PathFunctions, CreateDirectoryRecursiveBuildsEachLevel)
{
    MakeDirectory("a");
    EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c")));
    EXPECT_TRUE(DirectoryExists(Path("a/b")));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    MakeFile("a/file");
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file"))) << "a file is in the way";
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file/deeper")));
    EXPECT_TRUE(CreateDirectoryRecursiveInFileSystem(Full("x/y/z").c_str()));
    EXPECT_TRUE(DirectoryExists(Path("x/y/z")));
}

TEST(PathFunctionsWithoutFileSystem, CreateDirectoryRecursiveFailsInsteadOfRecursingForever)
{
    ASSERT_EQ(nullptr, GetFileSystem());
    EXPECT_FALSE(CreateDirectoryRecursive(EngineString("/tmp/kavri-no-file-system/a/b")));
}

TEST_F(PathFunctions, CreateDirectoryAtPathAndEnsureFileExists)
{
    MakeFile("file");
    EXPECT_FALSE(CreateDirectoryAtPath(Path("file"), false));
    EXPECT_TRUE(CreateDirectoryAtPath(Path("p/q"), true));
    EXPECT_FALSE(CreateDirectoryAtPath(Path("r/s"), false));
    EXPECT_TRUE(EnsureFileExists(Path("file")));
    EXPECT_FALSE(EnsureFileExists(Path("p")));
    EXPECT_TRUE(EnsureFileExists(Path("made")));
    EXPECT_TRUE(ExistsOnDisk("made"));
    EXPECT_FALSE(DeleteFileAtPath(Path("absent"), false));
    EXPECT_TRUE(DeleteFileAtPath(Path("p"), true));
    EXPECT_FALSE(ExistsOnDisk("p"));
}

TEST_F(PathFunctions, SimpleQueries)
{
    MakeFile("file", "12345");
    EXPECT_EQ(5u, GetFileSize(Path("file")));
    EXPECT_EQ(0u, GetFileSize(Path("missing")));
    EXPECT_TRUE(PathExists(Path("file")));
    EXPECT_FALSE(PathExists(EngineString()));
    EXPECT_FALSE(IsFlagSetAtPath(Path("file")));
    EXPECT_TRUE(SetFileFlags(Path("file"), 11, 3));
    EXPECT_TRUE(Touch(Path("file")));
    EXPECT_NE(0, GetModificationTime(Path("file")).ticks);
    EXPECT_EQ(0, GetModificationTime(Path("missing")).ticks);
    EXPECT_TRUE(CreateEmptyFileInExistingFolder(Path("blank")));
    EXPECT_FALSE(CreateEmptyFileInExistingFolder(Path("blank"))) << "it exists now";
    EXPECT_FALSE(CreateEmptyFileInExistingFolder(Path("nofolder/blank")));
}

TEST_F(PathFunctions, IsReadOnlyOfAFileAsksAboutItsFolder)
{
    MakeDirectory("folder");
    MakeFile("folder/file");
    ASSERT_EQ(0, chmod(Full("folder/file").c_str(), 0444));
    EXPECT_FALSE(IsReadOnly(Path("folder/file"))) << "the folder is writable";
    ASSERT_EQ(0, chmod(Full("folder").c_str(), 0555));
    EXPECT_TRUE(IsReadOnly(Path("folder/file")));
    EXPECT_TRUE(IsReadOnly(Path("folder")));
    EXPECT_FALSE(IsReadOnly(EngineString()));
    chmod(Full("folder").c_str(), 0755);
}

TEST_F(PathFunctions, SymbolicLinksResolve)
{
    MakeFile("target");
    ASSERT_EQ(0, symlink(Full("target").c_str(), Full("link").c_str()));
    EXPECT_TRUE(IsSymbolicLink(Path("link")));
    EXPECT_FALSE(IsSymbolicLink(Path("target")));
    char real[4096];
    ASSERT_NE(nullptr, realpath(Full("target").c_str(), real));
    EXPECT_EQ(EngineString(real), ResolveSymbolicLink(Path("link")));
    EXPECT_EQ(Path("target"), ResolveSymbolicLink(Path("target")));
    EXPECT_EQ(EngineString(), ResolveSymbolicLink(EngineString()));
}

TEST_F(PathFunctions, ListingFormsAndTheOrderOfTheSet)
{
    MakeDirectory("data");
    MakeFile("data/level1");
    MakeFile("data/level0");
    MakeFile("data/level");
    SetCurrentDirectory(Path(""));
    struct Case { int form; const char* base; std::vector<std::string> expected; };
    const Case cases[] = {
        {kListRelativeToCurrentDirectory, "", {"data/level", "data/level0", "data/level1"}},
        {kListRelativeToBase, "data", {"data/level", "data/level0", "data/level1"}},
        {kListFullPath, "", {Full("data/level"), Full("data/level0"), Full("data/level1")}},
        {7, "", {}},
    };
    for (const Case& c : cases)
    {
        PathSet set;
        std::string base = c.form == kListRelativeToBase ? Full(c.base) : c.base;
        if (c.form == kListRelativeToBase)
            base = Full("data");
        EXPECT_TRUE(ListDirectory(EngineString("data"), 0, set, c.form, EngineString(base.c_str())));
        std::vector<std::string> listed;
        for (const EngineString& item : set)
            listed.push_back(item.c_str());
        std::vector<std::string> expected = c.expected;
        if (c.form == kListRelativeToBase)
            expected = {"level", "level0", "level1"};
        EXPECT_EQ(expected, listed) << "form " << c.form;
    }
    PathSet none;
    EXPECT_TRUE(ListDirectory(Path("missing"), none, kListFullPath, EngineString()));
    EXPECT_TRUE(none.empty());
}

TEST_F(PathFunctions, RecursiveListing)
{
    MakeDirectory("d");
    MakeFile("d/f");
    PathSet set;
    EXPECT_TRUE(ListDirectoryRecursive(Path(""), set, kListRelativeToBase, Path("")));
    ASSERT_EQ(2u, set.size());
    EXPECT_EQ(EngineString("d"), set[0]);
    EXPECT_EQ(EngineString("d/f"), set[1]);
}

TEST(PathSetOrder, BytesCompareUnsignedAndDuplicatesAreIgnored)
{
    PathSet set;
    const char* texts[] = {"b", "\xC3\xA9", "a", "ab", "a", "B"};
    for (const char* text : texts)
        set.Insert(EngineString(text));
    ASSERT_EQ(5u, set.size());
    EXPECT_EQ(EngineString("B"), set[0]);
    EXPECT_EQ(EngineString("a"), set[1]);
    EXPECT_EQ(EngineString("ab"), set[2]);
    EXPECT_EQ(EngineString("b"), set[3]);
    EXPECT_EQ(EngineString("\xC3\xA9"), set[4]);
    EXPECT_TRUE(set.Contains(EngineString("ab")));
}

TEST_F(PathFunctions, TemporaryNamesLieBelowTemp)
{
    std::string name = MakeTempFileName().c_str();
    const std::string prefix = "Temp/KavriTempFile-";
    ASSERT_EQ(prefix.size() + 32, name.size());
    EXPECT_EQ(prefix, name.substr(0, prefix.size()));
    EXPECT_TRUE(IsLowerHex(name.substr(prefix.size())));
    std::string inFolder = MakeUniqueFileNameInFolder(Path("")).c_str();
    EXPECT_EQ(m_Root + "/", inFolder.substr(0, m_Root.size() + 1));
    EXPECT_TRUE(IsLowerHex(inFolder.substr(m_Root.size() + 1)));
}

TEST_F(PathFunctions, FolderWritability)
{
    EXPECT_TRUE(IsFolderWritable(Path("")));
    EXPECT_TRUE(IsDirectoryEmpty(Path(""))) << "the probe file is deleted again";
    EXPECT_FALSE(IsFolderWritable(Path("missing")));
}

TEST_F(PathFunctions, TemporaryCacheDirectories)
{
    LogTestCapture capture;
    EXPECT_EQ(EngineString(), CreateUniqueTemporaryCacheDirectory(Path("cache-"), 0));
    EngineString made = CreateUniqueTemporaryCacheDirectory(Path("cache-"), 3);
    EXPECT_EQ(m_Root.size() + 7 + 32, made.size());
    EXPECT_TRUE(DirectoryExists(made));
    EXPECT_TRUE(capture.listened.empty());
    EngineString failed = CreateUniqueTemporaryCacheDirectory(Path("missing/cache-"), 2);
    EXPECT_TRUE(failed.empty());
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ(0u, capture.listened[0].text.find("Failed to create temporary cache directory '" + Full("missing/cache-")));
    EXPECT_NE(0u, capture.listened[0].mode & kLogModeWarning);
}

TEST_F(PathFunctions, RelativeToTheCurrentDirectory)
{
    SetCurrentDirectory(EngineString("/Games/Player"));
    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        {"/games/player/Data/level0", "Data/level0"},
        {"/other/file", "other/file"},
        {"/Games/Player", "Games/Player"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), MakeRelativeToCurrentDirectory(EngineString(c.path))) << c.path;
}

namespace
{
struct VisitRecord
{
    std::vector<std::string> seen;
};
bool RecordVisit(const FileEntryInfo& info, void* userData)
{
    VisitRecord* record = static_cast<VisitRecord*>(userData);
    std::string name = GetFileNameOfPathText(info.path);
    record->seen.push_back(name);
    return name != "pruned";
}
}

TEST_F(PathFunctions, VisitsSeeAWholeLevelFirstAndSkipPrunedFolders)
{
    MakeDirectory("one");
    MakeDirectory("one/deep");
    MakeDirectory("pruned");
    MakeFile("pruned/hidden-from-visit");
    MakeFile("top");
    DirectoryRootList roots;
    AddDirectoryRoot(roots, Full("").c_str(), nullptr);
    VisitRecord record;
    EXPECT_TRUE(VisitDirectoryTrees(roots, RecordVisit, &record, 0));
    ASSERT_EQ(4u, record.seen.size());
    std::set<std::string> firstLevel(record.seen.begin(), record.seen.begin() + 3);
    EXPECT_EQ((std::set<std::string>{"one", "pruned", "top"}), firstLevel);
    EXPECT_EQ("deep", record.seen[3]);
    EXPECT_EQ(static_cast<FileSystemBackend*>(GetFileSystem()->GetLocalBackend()), roots[0].backend);
}

// Tests of the data folder search on a temporary folder: candidate order, the identifying files,
// the kept first answer and the managed runtime folder.
#include "Runtime/Player/DataFolder.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace
{
class DataFolderTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        ResetPlayerDataFolderForTests();
        MakeFolder("games");
        SetApplicationPath(Path("games/demo.x86"));
    }
    void TearDown() override
    {
        ResetPlayerDataFolderForTests();
        SetApplicationPath(EngineString());
        FileSystemTestFixture::TearDown();
    }
    void MakeFolder(const std::string& relative)
    {
        ASSERT_EQ(0, mkdir(Full(relative).c_str(), 0755)) << relative;
    }
};
}

TEST_F(DataFolderTest, FirstQualifyingCandidateIsChosen)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        const char* expected;
    };
    const Case cases[] = {
        {"name with _Data", {"games/demo_Data"}, {"games/demo_Data/globalgamemanagers"}, "games/demo_Data"},
        {"only data.kavri3d qualifies too", {"games/demo_Data"}, {"games/demo_Data/data.kavri3d"}, "games/demo_Data"},
        {"_Data before DataSource and Data", {"games/demo_Data", "games/DataSource", "games/Data"},
            {"games/demo_Data/globalgamemanagers", "games/DataSource/globalgamemanagers", "games/Data/globalgamemanagers"}, "games/demo_Data"},
        {"empty _Data is skipped for DataSource", {"games/demo_Data", "games/DataSource", "games/Data"},
            {"games/DataSource/data.kavri3d", "games/Data/globalgamemanagers"}, "games/DataSource"},
        {"Data last", {"games/demo_Data", "games/Data"}, {"games/Data/data.kavri3d"}, "games/Data"},
        {"a folder named like the file does not count", {"games/Data", "games/Data/globalgamemanagers"}, {}, nullptr},
        {"nothing qualifies", {"games/demo_Data"}, {"games/demo_Data/other"}, nullptr},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RemoveDirectoryTree(Full("games")));
        MakeFolder("games");
        for (const std::string& folder : c.folders)
            MakeFolder(folder);
        for (const std::string& file : c.files)
            MakeFile(file);
        ResetPlayerDataFolderForTests();
        const std::string expected = c.expected != nullptr ? Full(c.expected) : std::string();
        EXPECT_EQ(expected, GetPlayerDataFolder().c_str()) << c.name;
        EXPECT_EQ(c.expected != nullptr, IsPlayerDataFolder(Path(c.expected != nullptr ? c.expected : "games"))) << c.name;
    }
}

TEST_F(DataFolderTest, FirstAnswerIsKeptAndGivenToTheFileSystem)
{
    MakeFolder("games/demo_Data");
    MakeFile("games/demo_Data/globalgamemanagers");
    EXPECT_EQ(Full("games/demo_Data"), GetPlayerDataFolder().c_str());
    EXPECT_EQ(Full("games/demo_Data"), GetDataFolder().c_str());
    // The executable moved: the answer stays.
    MakeFolder("moved");
    MakeFolder("moved/Data");
    MakeFile("moved/Data/globalgamemanagers");
    SetApplicationPath(Path("moved/demo.x86"));
    EXPECT_EQ(Full("games/demo_Data"), GetPlayerDataFolder().c_str());
}

TEST_F(DataFolderTest, ManagedRuntimeFolderPrefersTheArchitectureFolder)
{
    MakeFolder("games/Data");
    MakeFile("games/Data/data.kavri3d");
    MakeFolder("games/Data/Mono");
    EXPECT_EQ(Full("games/Data/Mono"), GetManagedRuntimeFolder().c_str());
    MakeFile("games/Data/Mono/x86");
    EXPECT_EQ(Full("games/Data/Mono"), GetManagedRuntimeFolder().c_str());
    ASSERT_EQ(0, unlink(Full("games/Data/Mono/x86").c_str()));
    MakeFolder("games/Data/Mono/x86");
    EXPECT_EQ(Full("games/Data/Mono/x86"), GetManagedRuntimeFolder().c_str());
}

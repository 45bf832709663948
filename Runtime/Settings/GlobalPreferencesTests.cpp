// Tests of the yes/no entries of "global.prefs".
#include "Runtime/Settings/GlobalPreferences.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    // Gives each test an empty preferences folder of its own through the override, so the user's
    // real file is not touched. Setup creates the file system only if none exists and remembers
    // that, and teardown undoes the steps in reverse: override, folder, then the file system if it
    // was created here.
    class GlobalPreferencesFixture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_CreatedFileSystem = !HasFileSystem();
            if (m_CreatedFileSystem)
                CreateFileSystem();
            ASSERT_TRUE(m_Temporary.Create("globalprefs"));
            m_Folder = m_Temporary.Path();
            SetGlobalPreferencesFolderOverride(EngineString(m_Folder.c_str(), kMemString));
        }
        void TearDown() override
        {
            SetGlobalPreferencesFolderOverride(EngineString(kMemString));
            EXPECT_TRUE(m_Temporary.Remove());
            if (m_CreatedFileSystem)
                DestroyFileSystem();
        }
        TemporaryFolder m_Temporary;
        std::string m_Folder;
        bool m_CreatedFileSystem = false;
    };
}

TEST_F(GlobalPreferencesFixture, MissingFileOrKeyGivesTheDefault)
{
    EXPECT_EQ("", std::string(GetGlobalPreferenceString("anything").c_str()));
    EXPECT_TRUE(GetGlobalPreferenceYesNo("anything", true));
    // Asking with both defaults shows that the answer is the default and not a fixed value.
    EXPECT_FALSE(GetGlobalPreferenceYesNo("anything", false));
}

TEST_F(GlobalPreferencesFixture, YesNoIsStoredInTheFileAndReadExactly)
{
    SetGlobalPreferenceYesNo("a", true);
    SetGlobalPreferenceYesNo("b", false);
    // The capital letter makes this neither "yes" nor "no", so reading "c" below follows the
    // default both times.
    SetGlobalPreferenceString("c", EngineString("Yes", kMemString));
    EXPECT_EQ("yes", std::string(GetGlobalPreferenceString("a").c_str()));
    EXPECT_TRUE(GetGlobalPreferenceYesNo("a", false));
    EXPECT_FALSE(GetGlobalPreferenceYesNo("b", true));
    EXPECT_TRUE(GetGlobalPreferenceYesNo("c", true));
    EXPECT_FALSE(GetGlobalPreferenceYesNo("c", false));

    // Checks the file's name and place directly, not through the functions under test.
    FILE* file = fopen((m_Folder + "/global.prefs").c_str(), "rb");
    EXPECT_NE(nullptr, file);
    if (file != nullptr)
        fclose(file);
}

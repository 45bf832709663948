// Folder names from company and product names in the four cleaning variants, the search for a
// folder that exists (under a temporary HOME and XDG variables), the cache folder name, and product
// names that would climb out of the company folder.
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/ApplicationFolders.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
// Asks the disk directly, so the checks do not lean on the code under test.
bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// HOME and both XDG variables for the length of a test; the folders are created in real.
class UserFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether this fixture made the file system, so that TearDown destroys only its
        // own and leaves one that was there before.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        // Stands before the first Save: if it fails, SetUp returns with m_Saved empty, and
        // TearDown, which still runs, leaves the environment alone.
        ASSERT_TRUE(m_Home.Create("kavri-folders-"));
        // All three values must be saved before the changes below; saved later, the temporary home
        // would be put back as if it were the user's own.
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_CACHE_HOME");
        setenv("HOME", m_Home.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
    }
    void TearDown() override
    {
        for (const auto& saved : m_Saved)
        {
            // A variable that was unset is unset again rather than set to an empty string, which
            // getenv would report as present.
            if (saved.second.has_value)
                setenv(saved.first.c_str(), saved.second.value.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    void Save(const char* name)
    {
        const char* value = std::getenv(name);
        // Copies the text into a std::string, since a later setenv may invalidate the pointer from
        // getenv. A null pointer is replaced first because std::string cannot be built from one.
        m_Saved.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
    }
    // Looks the folder up on each call, so a test can change the variables and ask again.
    static EngineString ConfigBase() { return GetUserFolder("XDG_CONFIG_HOME", ".config", true); }
    std::string Home() const { return m_Home.Path(); }

    struct SavedValue
    {
        bool has_value;
        std::string value;
    };
    std::vector<std::pair<std::string, SavedValue>> m_Saved;
    TemporaryFolder m_Home;
    bool m_CreatedFileSystem = false;
};
}

// The accented case is five bytes: two for each accented letter and one for the "t". Variant 1
// keeps only the "t", which gives two underscores on either side of it.
TEST(ApplicationFolderNames, EachVariantCleansItsBytes)
{
    struct Case
    {
        const char* name;
        int variant;
        bool isCompany;
        const char* expected;
    } const cases[] = {
        {"Acme Inc.", 0, true, "Acme Inc."},  // the last byte is never replaced
        {"Acme Inc.", 1, true, "Acme Inc_"},
        {"Acme Inc.", 2, true, "Acme Inc_"},
        {"Acme Inc.", 3, true, "Acme Inc_"},
        {"My/Game", 0, false, "My_Game"},
        {"My/Game", 1, false, "My_Game"},
        {"My/Game", 2, false, "My/Game"},     // variant 2 leaves the product alone
        {"My/Game", 3, false, "My_Game"},
        {"!", 0, true, "!"},
        {"!", 1, true, "_"},
        {"a-b c", 1, true, "a_b c"},          // white space survives every variant
        {"a-b c", 3, true, "a-b c"},
        {"\xC3\xA9t\xC3\xA9", 1, true, "__t__"},
        {"a:b*c?", 3, false, "a_b_c_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), CleanFolderName(EngineString(c.name), c.variant, c.isCompany)) << c.name << " variant " << c.variant;
    EXPECT_EQ(EngineString("Acme Inc_/My_Game"), MakeCompanyProductPath(EngineString("Acme Inc."), EngineString("My/Game"), 3));
    // The first of the two underscores is the cleaned dot of "Acme Inc.", the second the separator
    // between company and product.
    EXPECT_EQ(EngineString("Acme Inc__My_Game"), MakeCompanyProductName(EngineString("Acme Inc."), EngineString("My/Game"), 3));
}

TEST_F(UserFolders, AnExistingVariantIsPreferredAndVariantThreeIsCreatedOtherwise)
{
    const EngineString company("Acme Inc.");
    const EngineString product("My/Game");
    const EngineString base = ConfigBase();
    ASSERT_EQ(EngineString((Home() + "/.config/kavri3d").c_str()), base);
    const std::string variant0 = Home() + "/.config/kavri3d/Acme Inc./My_Game";
    // For these names variant 3 gives the same path as variant 1, so this string is also the
    // folder expected when nothing exists yet.
    const std::string variant1 = Home() + "/.config/kavri3d/Acme Inc_/My_Game";

    struct Case
    {
        const char* what;
        std::vector<std::string> existing;
        std::string expected;
    } const cases[] = {
        {"none: variant 3 is created", {}, variant1},
        {"variant 0 exists", {variant0}, variant0},
        {"both 0 and 1 exist: 0 wins", {variant0, variant1}, variant0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind; otherwise its variant 0 folder would win again.
        // The base stays valid, being only a path string.
        RemoveDirectoryTree(Home() + "/.config");
        for (const std::string& folder : c.existing)
            ASSERT_TRUE(CreateDirectoryRecursive(EngineString(folder.c_str())));
        EXPECT_EQ(EngineString(c.expected.c_str()), GetCompanyProductFolder(base, company, product));
        // Matters most for the case with no folders, where the call itself has to create the
        // expected one.
        EXPECT_TRUE(IsFolder(c.expected));
    }
}

TEST_F(UserFolders, TheXDGVariableWinsAndNoHomeGivesNoFolder)
{
    const std::string config = Home() + "/xdg-config";
    // HOME is still set here, so the result shows that the variable takes precedence over
    // "~/.config".
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(EngineString((config + "/kavri3d").c_str()), ConfigBase());
    EXPECT_EQ(EngineString((config + "/kavri3d/Acme/Game").c_str()), GetCompanyProductFolder(ConfigBase(), EngineString("Acme"), EngineString("Game")));

    unsetenv("XDG_CONFIG_HOME");
    // With both variables gone there is no base, and the empty base must come back as an empty
    // folder instead of a search or a creation.
    unsetenv("HOME");
    LogTestCapture capture;
    EXPECT_TRUE(ConfigBase().empty());
    EXPECT_TRUE(GetCompanyProductFolder(ConfigBase(), EngineString("Acme"), EngineString("Game")).empty());
}

TEST_F(UserFolders, ACacheFolderNameOfAnEarlierVariantIsKept)
{
    const EngineString base((Home() + "/cache").c_str());
    const EngineString company("Acme Inc.");
    const EngineString product("My/Game");
    // Nothing exists below the base yet, so this is the variant-3 name. Variant 1 would spell it
    // the same way.
    EXPECT_EQ(EngineString("Acme Inc__My_Game"), GetDefaultCacheFolderName(base, company, product));
    // The dot inside this name is the last byte of the company, which only variant 0 keeps:
    // company and product are cleaned separately and then joined.
    ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(base, EngineString("Acme Inc._My_Game"))));
    EXPECT_EQ(EngineString("Acme Inc._My_Game"), GetDefaultCacheFolderName(base, company, product)) << "variant 0";
    // The variant 0 folder still exists, but an empty base means the disk is not consulted.
    EXPECT_EQ(EngineString("Acme Inc__My_Game"), GetDefaultCacheFolderName(EngineString(), company, product));
}

// From "kavri3d/Acme", the product "../../escape" leads up to ".config" and then into "escape", a
// folder the test really creates. Variant 2 would find it if the product were not checked first.
// Cleaning turns the six bytes of "../../" into six underscores.
TEST_F(UserFolders, AProductNameClimbingOutOfTheCompanyFolderIsNeverUsedAsIs)
{
    const EngineString base = ConfigBase();
    struct Case
    {
        const char* product;
        const char* existingOutside; // a folder a variant-2 match would name
        const char* expected;
    } const cases[] = {
        {"../../escape", "/.config/escape", "/.config/kavri3d/Acme/______escape"},
        {"/etc", "/.config/kavri3d/Acme/etc", "/.config/kavri3d/Acme/_etc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.product);
        RemoveDirectoryTree(Home() + "/.config");
        ASSERT_TRUE(CreateDirectoryRecursive(EngineString((Home() + c.existingOutside).c_str())));
        EngineString found;
        // False alone would not be enough: the path must also be the cleaned one, as that is the
        // folder a caller goes on to create.
        EXPECT_FALSE(FindCompanyProductFolder(base, EngineString("Acme"), EngineString(c.product), found));
        EXPECT_EQ(EngineString((Home() + c.expected).c_str()), found);
    }
}

// The scripting calls against the managed classes: every extern of Modules/IMGUI/Managed has a
// registered native function under its exact name ("KavriEngine.<Class>::<method>", properties
// as get_/set_), and every registered name has its extern, so no script meets a missing call.
#include "Modules/IMGUI/IMGUIBindings.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
// The managed sources: beside this file, whether the test runs from the build folder or the tree.
std::string ManagedFolder()
{
    std::string here = __FILE__;
    const size_t slash = here.rfind('/');
    const std::string candidates[] = {here.substr(0, slash == std::string::npos ? 0 : slash) + "/Managed", "Modules/IMGUI/Managed",
        "../Modules/IMGUI/Managed"};
    for (const std::string& candidate : candidates)
        if (DIR* dir = opendir(candidate.c_str()))
        {
            closedir(dir);
            return candidate;
        }
    return std::string();
}

std::set<std::string> ManagedExterns(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    const std::regex classLine(R"(\b(class|struct)\s+(\w+))");
    const std::regex externMethod(R"(\bextern\s+[\w\.\[\]<>]+\s+(\w+)\s*\()");
    const std::regex externProperty(R"(\bextern\s+[\w\.\[\]<>]+\s+(\w+)\s*\{([^}]*)\})");
    while (dirent* entry = readdir(dir))
    {
        const std::string file = entry->d_name;
        if (file.size() < 3 || file.compare(file.size() - 3, 3, ".cs") != 0)
            continue;
        std::ifstream in(folder + "/" + file);
        std::string line, currentClass;
        while (std::getline(in, line))
        {
            std::smatch match;
            // Nested argument structs hold no externs: the outer class stays current for them.
            if (std::regex_search(line, match, classLine) && line.find("struct Internal_") == std::string::npos && line.find("sealed class Group") == std::string::npos)
                currentClass = match[2];
            if (std::regex_search(line, match, externProperty))
            {
                const std::string accessors = match[2];
                if (accessors.find("get;") != std::string::npos)
                    names.insert("KavriEngine." + currentClass + "::get_" + std::string(match[1]));
                if (accessors.find("set;") != std::string::npos)
                    names.insert("KavriEngine." + currentClass + "::set_" + std::string(match[1]));
            }
            else if (std::regex_search(line, match, externMethod))
                names.insert("KavriEngine." + currentClass + "::" + std::string(match[1]));
        }
    }
    closedir(dir);
    return names;
}
} // namespace

TEST(IMGUIBindings, EveryManagedExternIsRegisteredUnderItsExactName)
{
    const std::string folder = ManagedFolder();
    if (folder.empty())
        GTEST_SKIP() << "the managed sources are not reachable from this working folder";
    const std::set<std::string> externs = ManagedExterns(folder);
    ASSERT_FALSE(externs.empty());
    int count = 0;
    const char* const* names = GetIMGUIInternalCallNames(count);
    std::set<std::string> registered;
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(registered.insert(names[i]).second) << "registered twice: " << names[i];
    for (const std::string& name : externs)
        EXPECT_TRUE(registered.count(name) != 0) << "no native function for " << name;
    for (const std::string& name : registered)
        EXPECT_TRUE(externs.count(name) != 0) << "no managed extern for " << name;
}

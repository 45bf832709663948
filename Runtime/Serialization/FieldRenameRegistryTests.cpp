// Tests of the field rename registry: pairs looked up by class and new name, old names kept once,
// and the copies an owning registry makes.
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Checks lookups, duplicate handling and name ownership on local registries, then the free
    // functions on the process-wide one. Names turns a set into strings so that tests compare
    // contents rather than addresses; null becomes an empty vector, so a test that cares about
    // null has to check the pointer itself. Entries added to the process-wide registry outlast
    // their test, so those tests use class names of their own.
    std::vector<std::string> Names(const FieldRenameRegistry::OldNameSet* set)
    {
        std::vector<std::string> names;
        if (set != nullptr)
        {
            for (const char* name : *set)
                names.push_back(name);
        }
        return names;
    }
}

TEST(FieldRenameRegistry, OldNamesAreFoundUnderTheirClassAndNewNameOnly)
{
    FieldRenameRegistry registry(false);
    registry.Add("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    registry.Add("PlayerSettings", "m_OldIcon", "m_Icon");
    registry.Add("Camera", "m_Color", "m_BackgroundColor");

    struct LookupCase
    {
        const char* typeName;
        const char* newName;
        std::vector<std::string> expected;
    };
    // The last three rows must miss: a new name under another class, an old name given as the new
    // one, and a class name that is only a prefix of a registered one.
    const LookupCase cases[] = {
        {"PlayerSettings", "bundleVersion", {"iPhoneBundleVersion"}},
        {"PlayerSettings", "m_Icon", {"m_OldIcon"}},
        {"Camera", "m_BackgroundColor", {"m_Color"}},
        {"Camera", "bundleVersion", {}},
        {"PlayerSettings", "iPhoneBundleVersion", {}},
        {"Player", "bundleVersion", {}},
    };
    for (const LookupCase& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.typeName) + "." + entry.newName);
        const FieldRenameRegistry::OldNameSet* found = registry.Find(entry.typeName, entry.newName);
        // Names gives the same result for null and for an empty set, so this line checks that a
        // miss returns null.
        EXPECT_EQ(entry.expected.empty(), found == nullptr);
        EXPECT_EQ(entry.expected, Names(found));
    }
}

TEST(FieldRenameRegistry, SeveralOldNamesOfOneFieldAreKeptOnceInOrder)
{
    FieldRenameRegistry registry(false);
    registry.Add("GUISkin", "customStyles", "m_CustomStyles");
    registry.Add("GUISkin", "m_Styles", "m_CustomStyles");
    // Repeats the first registration; the pair count must stay 1 and the list must stay at two
    // names.
    registry.Add("GUISkin", "customStyles", "m_CustomStyles");
    EXPECT_EQ(1u, registry.GetPairCount());
    EXPECT_EQ((std::vector<std::string>{"customStyles", "m_Styles"}), Names(registry.Find("GUISkin", "m_CustomStyles")));
}

TEST(FieldRenameRegistry, OwningRegistryCopiesTheTextsItIsGiven)
{
    FieldRenameRegistry registry(true);
    char typeName[] = "Transient";
    char oldName[] = "m_Before";
    char newName[] = "m_After";
    registry.Add(typeName, oldName, newName);
    const FieldRenameRegistry::OldNameSet* found = registry.Find("Transient", "m_After");
    ASSERT_NE(nullptr, found);
    // A differing address shows that the registry stored a copy rather than the caller's pointer.
    EXPECT_NE(static_cast<const char*>(oldName), (*found)[0]);
    // Each replacement has the length of the text it overwrites, 9 and 8 characters, so it fits
    // the array. The lookup below must still find the original names.
    strcpy(typeName, "Changed!!");
    strcpy(oldName, "changed!");
    EXPECT_EQ((std::vector<std::string>{"m_Before"}), Names(registry.Find("Transient", "m_After")));
}

TEST(FieldRenameRegistry, GlobalRegistryKeepsTheConstantTexts)
{
    // Static because the global registry keeps this very pointer after the test returns.
    static const char oldName[] = "m_GlobalBefore";
    RegisterFieldRename("GlobalRenameTestClass", oldName, "m_GlobalAfter");
    const FieldRenameRegistry::OldNameSet* found = FindRenamedFields(&GetFieldRenameRegistry(), "GlobalRenameTestClass", "m_GlobalAfter");
    ASSERT_NE(nullptr, found);
    // Compares addresses, not characters: equality shows that no copy was made.
    EXPECT_EQ(static_cast<const char*>(oldName), (*found)[0]);
    EXPECT_EQ(nullptr, FindRenamedFields(nullptr, "GlobalRenameTestClass", "m_GlobalAfter"));
}

TEST(FieldRenameRegistry, RenameForDerivedClassesReachesEveryNonAbstractClassOfTheRange)
{
    // Remembered so that the end of the test destroys the type registry only if the test created
    // it.
    const bool createdRegistry = GetTypeRegistry() == nullptr;
    if (createdRegistry)
        CreateTypeRegistry();
    // Static so that the addresses given to the type registry stay valid after the test when that
    // registry lives on.
    static TypeRecord records[4];
    struct ClassRow
    {
        const char* name;
        int base;
        bool isAbstract;
    };
    const ClassRow rows[4] = {
        {"RenameTestBase", -1, false},
        {"RenameTestDerived", 0, false},
        {"RenameTestAbstract", 0, true},
        {"RenameTestUnrelated", -1, false},
    };
    // Skips registration when the classes are already present, as on a repeated run against a type
    // registry that was kept.
    if (FindTypeByName("RenameTestBase") == nullptr)
    {
        for (int i = 0; i < 4; ++i)
        {
            TypeRegistrationDesc desc = {};
            // The base field is an index into records, with -1 for none: row 1 has base 0 and so
            // derives from records[0].
            desc.init.base = rows[i].base >= 0 ? &records[rows[i].base] : nullptr;
            desc.init.className = rows[i].name;
            desc.init.persistentTypeID = 940001 + i;
            desc.init.isAbstract = rows[i].isAbstract ? 1 : 0;
            desc.type = &records[i];
            GetTypeRegistry()->Register(desc);
        }
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    RegisterFieldRenameForDerivedClasses("RenameTestBase", "m_Before", "m_After");
    // The named class itself counts, as does its concrete child. The abstract child is left out
    // although it derives from the base, and the last class has no link to it.
    const bool expected[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], GetFieldRenameRegistry().Find(rows[i].name, "m_After") != nullptr) << rows[i].name;

    if (createdRegistry)
        DestroyTypeRegistry();
}

// Built-in resources: registration against the store, the entry order, the name-and-class search,
// the lookup with its error message, the early "Soft.psd" rule and unloading.
#include "Runtime/Assets/BuiltinResources.h"

#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The leading space and the closing newline are part of the compared text:
    // LoadError("Soft.psd") is "The resource Soft.psd could not be loaded from the resource file!"
    // with a line end.
    const char kLoadError[] = " could not be loaded from the resource file!\n";

    std::string LoadError(const char* name) { return std::string("The resource ") + name + kLoadError; }

    // Keeps the order and number of the messages, so comparing the whole vector fails on an extra
    // message as well as on a missing one.
    std::vector<std::string> Texts(const LogTestCapture& capture)
    {
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(call.text);
        return texts;
    }
}

// Each test starts from an empty, unregistered table over a fresh store.
class BuiltinResourcesTest : public PersistentStoreTest
{
protected:
    // The table is global to the process, so whatever an earlier test left in it is destroyed
    // before a new one is made. Without that, the entry counts and the ready flag would depend on
    // the order of the tests.
    void SetUp() override
    {
        PersistentStoreTest::SetUp();
        DestroyBuiltinResources();
        CreateBuiltinResources();
    }
    // Undoes SetUp in reverse: the table goes while the store its entries were registered against
    // is still in place.
    void TearDown() override
    {
        DestroyBuiltinResources();
        PersistentStoreTest::TearDown();
    }

    // The path is in lower case although the table reports "Library/...". The id comparisons below
    // hold because both spellings name the same file to the store.
    int32_t BuiltinID(int64_t localID) { return store.InstanceIDForPathAndLocalID(EngineString("library/kavri default resources"), localID); }

    // An object of the class placed in memory under the built-in id, as if read from the file.
    Object* Place(const TypeRecord* type, int64_t localID)
    {
        // Records are compared by address, and every class without a branch here becomes a mesh
        // object. A test that places another class needs its own branch, or the object will have
        // the wrong type.
        Object* object = nullptr;
        if (type == &kTypeRecordFont)
            object = KAVRI_NEW(TypedTestObject<&kTypeRecordFont>, kMemBaseObject)(kMemBaseObject);
        else if (type == &kTypeRecordMaterial)
            object = KAVRI_NEW(TypedTestObject<&kTypeRecordMaterial>, kMemBaseObject)(kMemBaseObject);
        else if (type == &kTypeRecordTexture2D)
            object = KAVRI_NEW(TypedTestObject<&kTypeRecordTexture2D>, kMemBaseObject)(kMemBaseObject);
        else
            object = KAVRI_NEW(TypedTestObject<&kTypeRecordMesh>, kMemBaseObject)(kMemBaseObject);
        // The id is set before the registration, so that the object is entered under the built-in
        // id at which the lookups search for it.
        object->SetInstanceID(BuiltinID(localID));
        Object::CacheTypeIndexAndRegister(object);
        return object;
    }
};

TEST_F(BuiltinResourcesTest, RegistrationSetsThePathAndReadyFlagAndAllEntries)
{
    BuiltinResources& table = GetBuiltinResources();
    EXPECT_FALSE(table.IsReady());
    EXPECT_TRUE(table.GetEntries().empty());
    RegisterBuiltinResources();
    EXPECT_TRUE(table.IsReady());
    EXPECT_STREQ("Library/kavri default resources", table.GetResourcePath().c_str());
    // Pins the size of the whole table: adding or dropping a built-in entry means changing this
    // number too.
    EXPECT_EQ(75u, table.GetEntries().size());
    // Nothing is loaded by registration.
    EXPECT_TRUE(source.openings.empty());
}

TEST_F(BuiltinResourcesTest, EntriesAreOrderedByNameThenClassIDAndCarryTheStoreIDs)
{
    RegisterBuiltinResources();
    const dynamic_array<BuiltinResources::Entry>& entries = GetBuiltinResources().GetEntries();
    for (size_t i = 1; i < entries.size(); ++i)
    {
        // Both comparisons are strict, so two entries with the same name and the same class fail
        // here as well as a wrong order does.
        const int byName = strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(byName < 0 || (byName == 0 && entries[i - 1].type->persistentTypeID < entries[i].type->persistentTypeID))
            << entries[i - 1].name << " / " << entries[i].name;
    }
    for (const BuiltinResources::Entry& entry : entries)
        EXPECT_EQ(BuiltinID(entry.localID), entry.instanceID) << entry.name;
    // Upper-case letters sort before lower-case ones.
    EXPECT_STREQ("Arial.ttf", entries[0].name);
    // One name with three classes: the tie on "Arial.ttf" is settled by class id, which puts the
    // material first, then the texture, then the font.
    EXPECT_EQ(&kTypeRecordMaterial, entries[0].type);
    EXPECT_EQ(&kTypeRecordTexture2D, entries[1].type);
    EXPECT_EQ(&kTypeRecordFont, entries[2].type);
    EXPECT_STREQ("pyramid.fbx", entries[entries.size() - 1].name);
}

// A scene's render settings start with the built-in spot cookie's id from the table, loading
// nothing (the textures' install of the settings' queries); before registration there is none.
TEST_F(BuiltinResourcesTest, RenderSettingsResetTakesTheSpotCookieFromTheTable)
{
    // The same settings object is reset twice, before and after registration, so only the state of
    // the table can account for the different cookie.
    RenderSettings settings;
    settings.Reset();
    EXPECT_EQ(0, settings.m_SpotCookie);
    RegisterBuiltinResources();
    settings.Reset();
    // 10001 is the local id of the "Soft.psd" texture, as the cases of the next test show.
    EXPECT_EQ(BuiltinID(10001), settings.m_SpotCookie);
    EXPECT_TRUE(source.openings.empty());
}

TEST_F(BuiltinResourcesTest, FindInstanceIDMatchesNameAndClass)
{
    RegisterBuiltinResources();
    BuiltinResources& table = GetBuiltinResources();
    struct Case
    {
        const char* name;
        const TypeRecord* type;
        // 0 stands for no match: the loop then expects the plain id 0, not the store's id for
        // local id 0.
        int64_t expectedLocalID;
    };
    // Names match exactly, so "cube.fbx" in lower case finds nothing and the odd spacing of
    // "slidert humb hover" has to stay as it is. A null class is no wildcard either: "Arial.ttf"
    // has three entries, yet none is given without a class.
    const Case kCases[] = {
        {"Arial.ttf", &kTypeRecordFont, 10102},
        {"Arial.ttf", &kTypeRecordMaterial, 10100},
        {"Arial.ttf", &kTypeRecordTexture2D, 10103},
        {"Soft.psd", &kTypeRecordTexture2D, 10001},
        {"KavriSplash-cube.png", &kTypeRecordSprite, 10404},
        {"GameSkin/slidert humb hover.png", &kTypeRecordTexture2D, 11012},
        {"TemplateAsset", &kTypeRecordMonoScript, 11994},
        {"internalskinning.compute", &kTypeRecordComputeShader, 17000},
        {"Cube.fbx", &kTypeRecordTexture2D, 0},
        {"cube.fbx", &kTypeRecordMesh, 0},
        {"Arial.ttf", nullptr, 0},
        {"Missing", &kTypeRecordMesh, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expectedLocalID == 0 ? 0 : BuiltinID(c.expectedLocalID), table.FindInstanceID(c.type, c.name));
    }
}

TEST_F(BuiltinResourcesTest, AClasslessEntryIsFoundOnlyWithoutAClass)
{
    // A table of the test's own, filled by hand and out of order, since the entries without a
    // class have to be mixed with others of the same name.
    BuiltinResources table;
    table.SetResourcePath("library/kavri default resources");
    const int32_t classless = table.AddEntry(1, "Name", nullptr);
    const int32_t font = table.AddEntry(2, "Name", &kTypeRecordFont);
    table.AddEntry(3, "Other", &kTypeRecordFont);
    table.AddEntry(4, "Name", &kTypeRecordMaterial);
    table.SortEntries();
    // A missing class sorts ahead of the real ones that share its name.
    EXPECT_EQ(nullptr, table.GetEntries()[0].type);
    EXPECT_EQ(classless, table.FindInstanceID(nullptr, "Name"));
    EXPECT_EQ(font, table.FindInstanceID(&kTypeRecordFont, "Name"));
    // "Other" exists only as a font, so asking without a class must not fall back to it.
    EXPECT_EQ(0, table.FindInstanceID(nullptr, "Other"));
    EXPECT_EQ(0, table.FindInstanceID(&kTypeRecordMesh, "Name"));
}

TEST_F(BuiltinResourcesTest, ArialGivesADifferentObjectPerClass)
{
    RegisterBuiltinResources();
    Object* font = Place(&kTypeRecordFont, 10102);
    Object* material = Place(&kTypeRecordMaterial, 10100);
    Object* texture = Place(&kTypeRecordTexture2D, 10103);
    // The capture spans all three lookups: a single message from any of them fails the last check.
    LogTestCapture capture;
    BuiltinResources& table = GetBuiltinResources();
    EXPECT_EQ(font, FindBuiltinResource(table, &kTypeRecordFont, EngineString("Arial.ttf")));
    EXPECT_EQ(material, FindBuiltinResource(table, &kTypeRecordMaterial, EngineString("Arial.ttf")));
    EXPECT_EQ(texture, FindBuiltinResource(table, &kTypeRecordTexture2D, EngineString("Arial.ttf")));
    EXPECT_TRUE(capture.listened.empty());
}

// Covers two ways to fail that end in the same message: no entry for the name and class, and an
// entry whose id leads to an object of another class. For the second, "New-Cylinder.fbx" is asked
// for as a mesh while a font sits at 10206.
TEST_F(BuiltinResourcesTest, AMissingPairOrAnObjectOfAnotherClassLogsTheError)
{
    RegisterBuiltinResources();
    // The object under the mesh's id is of another class.
    Place(&kTypeRecordFont, 10206);
    struct Case
    {
        const char* name;
        const TypeRecord* type;
    };
    const Case kCases[] = {
        {"Cube.fbx", &kTypeRecordTexture2D},
        {"Nothing.png", &kTypeRecordTexture2D},
        {"New-Cylinder.fbx", &kTypeRecordMesh},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that each lookup must log exactly one message of its
        // own.
        LogTestCapture capture;
        EXPECT_EQ(nullptr, FindBuiltinResource(GetBuiltinResources(), c.type, EngineString(c.name)));
        EXPECT_EQ((std::vector<std::string>{LoadError(c.name)}), Texts(capture));
        // An assertion that stops the test, because the next line reads element 0.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    }
}

TEST_F(BuiltinResourcesTest, BeforeRegistrationOnlySoftPsdIsSearched)
{
    // One capture covers both lookups. The vector expected at the end holds only the "Soft.psd"
    // message, so the font lookup is shown to return null silently while the table is not ready.
    LogTestCapture capture;
    EXPECT_EQ(nullptr, FindBuiltinResource(GetBuiltinResources(), &kTypeRecordFont, EngineString("Arial.ttf")));
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(nullptr, FindBuiltinResource(GetBuiltinResources(), &kTypeRecordTexture2D, EngineString("Soft.psd")));
    EXPECT_EQ((std::vector<std::string>{LoadError("Soft.psd")}), Texts(capture));
}

TEST_F(BuiltinResourcesTest, UnloadAllDeletesLoadedObjectsAndEmptiesTheList)
{
    RegisterBuiltinResources();
    Object* font = Place(&kTypeRecordFont, 10102);
    // Read before UnloadAll, which deletes the object and leaves the pointer dangling.
    const int32_t fontID = font->GetInstanceID();
    Place(&kTypeRecordMesh, 10202);
    const int32_t meshID = BuiltinID(10202);
    BuiltinResources& table = GetBuiltinResources();
    table.UnloadAll();
    EXPECT_EQ(nullptr, Loaded(fontID));
    EXPECT_EQ(nullptr, Loaded(meshID));
    EXPECT_TRUE(table.GetEntries().empty());
    // Unloading empties the list but leaves the ready flag alone, so later lookups still report
    // missing names as errors.
    EXPECT_TRUE(table.IsReady());
    // Nothing else was loaded to be deleted.
    EXPECT_TRUE(source.openings.empty());
}

TEST_F(BuiltinResourcesTest, AnObjectNotInMemoryIsLoadedFromTheResourceFile)
{
    // The record is shared by the whole process, so its factory is swapped for one that makes a
    // test object and the old one is kept to be put back.
    const ObjectFactoryFunction savedFactory = kTypeRecordFont.factory;
    kTypeRecordFont.factory = ProduceTypedTestObject<&kTypeRecordFont>;
    TestDataFile& file = source.Add("/data/Library/kavri default resources");
    file.objects.push_back(TestStoredObject{10102, &kTypeRecordFont, 0, {}});
    RegisterBuiltinResources();
    LogTestCapture capture;
    Object* font = FindBuiltinResource(GetBuiltinResources(), &kTypeRecordFont, EngineString("Arial.ttf"));
    // Restored before the assertion below, which leaves the test when it fails and would otherwise
    // leave the test factory in place for later tests.
    kTypeRecordFont.factory = savedFactory;
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(BuiltinID(10102), font->GetInstanceID());
    // Exactly one object was read from the file, the one asked for.
    EXPECT_EQ((std::vector<int64_t>{10102}), file.readOrder);
    EXPECT_TRUE(capture.listened.empty());
}

// A module's class gets its persistent id when the module registers its types, which may be after
// the table was sorted (its id was still -1 then): the entries of one name are still told apart.
TEST_F(BuiltinResourcesTest, AClassNumberedAfterTheSortIsStillFound)
{
    // The font's class id is still -1 at the sort, which puts it ahead of 21 and 28. Once it
    // becomes 128 the list reads 128, 21, 28, so a search that halves the list by class id could
    // miss entries; the lookup has to cope with that order.
    TypeRecord material, font, texture;
    material.persistentTypeID = 21;
    texture.persistentTypeID = 28;
    BuiltinResources table;
    table.SetResourcePath("library/kavri default resources");
    const int32_t materialID = table.AddEntry(1, "Name", &material);
    const int32_t fontID = table.AddEntry(2, "Name", &font);
    const int32_t textureID = table.AddEntry(3, "Name", &texture);
    table.SortEntries();
    font.persistentTypeID = 128;
    EXPECT_EQ(fontID, table.FindInstanceID(&font, "Name"));
    EXPECT_EQ(materialID, table.FindInstanceID(&material, "Name"));
    EXPECT_EQ(textureID, table.FindInstanceID(&texture, "Name"));
}

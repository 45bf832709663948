// PersistentStore: file indices and paths, path remaps, opening and unloading files, reference
// translation, instance ids and destroyed objects.
#include "Runtime/Assets/PersistentStoreTestFiles.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <climits>

namespace
{
    // Spares the tests from spelling out the conversion, since the store takes EngineString and
    // the literals are char pointers.
    EngineString S(const char* text)
    {
        return EngineString(text);
    }

    // Compares the whole text, trailing newline included, so the caller has to pass the exact
    // message. Only the text counts; nothing else recorded with the call is looked at.
    bool HasError(const LogTestCapture& capture, const std::string& text)
    {
        for (const CapturedListenerCall& call : capture.listened)
        {
            if (call.text == text)
                return true;
        }
        return false;
    }
}

TEST_F(PersistentStoreTest, PathInOtherLetterCaseNamesTheSameIndexAndKeepsFirstSpelling)
{
    store.Lock();
    // The bool decides whether an unknown path is added. The two lookups with false add nothing,
    // so "other" first gives -1 and, once it is added, takes index 1, the next after 0.
    const int32_t first = store.IndexForPath(S("Assets/Level.Data"), true);
    const int32_t again = store.IndexForPath(S("assets/LEVEL.data"), false);
    const int32_t unknown = store.IndexForPath(S("other"), false);
    const int32_t second = store.IndexForPath(S("other"), true);
    store.Unlock();
    EXPECT_EQ(0, first);
    EXPECT_EQ(first, again);
    EXPECT_EQ(-1, unknown);
    EXPECT_EQ(1, second);
    EXPECT_STREQ("Assets/Level.Data", store.PathForIndex(first).c_str());
    ExternalFileReference identifier;
    store.FileIdentifierForIndex(first, identifier);
    EXPECT_STREQ("Assets/Level.Data", identifier.m_PathName.c_str());
    EXPECT_EQ(0, identifier.m_Type);
}

TEST_F(PersistentStoreTest, FirstInstanceIDsAreTwoThenFourAndRepeatForTheSamePair)
{
    // Naming a path here also adds it to the store: level0 becomes file 0, which the lookup of b
    // below reads back as its fileIndex.
    const int32_t a = store.InstanceIDForPathAndLocalID(S("level0"), 10);
    const int32_t b = store.InstanceIDForPathAndLocalID(S("level0"), 11);
    EXPECT_EQ(2, a);
    EXPECT_EQ(4, b);
    // The pair is the same although the path is in capitals, so the first id has to come back and
    // no third one is made.
    EXPECT_EQ(a, store.InstanceIDForPathAndLocalID(S("LEVEL0"), 10));
    // File index -1 stands for no file, so the answer is 0, the null id.
    EXPECT_EQ(0, store.GetOrCreateInstanceID(LocalSerializedObjectIdentifier{-1, 10}));
    LocalSerializedObjectIdentifier identifier;
    ASSERT_TRUE(store.LookupInstanceID(b, identifier));
    EXPECT_EQ(0, identifier.fileIndex);
    EXPECT_EQ(11, identifier.localID);
    EXPECT_STREQ("level0", store.PathOfInstanceID(b).c_str());
    // 1000 was never handed out; an unknown id gives an empty path.
    EXPECT_STREQ("", store.PathOfInstanceID(1000).c_str());
}

TEST_F(PersistentStoreTest, StoredReferencesResolveThroughTheFilesExternalTable)
{
    TestDataFile& file = source.Add("/data/level0");
    file.externals = {S("sharedassets0.assets"), S("globalgamemanagers.assets")};
    store.Lock();
    const int32_t level = store.IndexForPath(S("level0"), true);
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    // Taken after the opening, so that whatever the opening itself maps is not charged to the
    // cases below.
    const int mappingsBefore = store.GetRemapper().GetMappingCount();

    struct Case
    {
        FileAndPathID reference;
        const char* path; // null: the reference resolves to 0
        int64_t localID;
    };
    // File index 0 means the file itself and n above 0 means externals[n - 1], so {2, 8} is object
    // 8 of globalgamemanagers.assets. Path id 0 is null whatever the file index says. With two
    // externals, index 3 lies past the end and -1 before the start, and both resolve to 0.
    const Case kCases[] = {
        {{0, 0}, nullptr, 0},
        {{2, 0}, nullptr, 0},
        {{3, 5}, nullptr, 0},
        {{-1, 5}, nullptr, 0},
        {{0, 9}, "level0", 9},
        {{1, 7}, "sharedassets0.assets", 7},
        {{2, 8}, "globalgamemanagers.assets", 8},
    };
    int expectedMappings = mappingsBefore;
    for (const Case& c : kCases)
    {
        // Starts at -1, so that a 0 afterwards proves the call wrote its result.
        int32_t id = -1;
        store.ReferenceToInstanceID(level, c.reference, id);
        if (c.path == nullptr)
        {
            EXPECT_EQ(0, id) << c.reference.fileIndex << "/" << c.reference.pathID;
            // A reference that resolves to 0 must not leave a mapping behind.
            EXPECT_EQ(expectedMappings, store.GetRemapper().GetMappingCount());
            continue;
        }
        ++expectedMappings;
        // Asking for the pair returns the id the reference has just created, so equality shows
        // that both ways lead to the same file and local id.
        EXPECT_EQ(store.InstanceIDForPathAndLocalID(S(c.path), c.localID), id);
    }
    store.Unlock();
}

TEST_F(PersistentStoreTest, ReferenceToANewFileAppendsOneExternalReference)
{
    TestDataFile& written = source.Add("/data/written");
    written.externals = {S("sharedassets0.assets")};
    store.Lock();
    const int32_t writtenIndex = store.IndexForPath(S("written"), true);
    ASSERT_NE(nullptr, store.OpenStreamFile(S("written")));
    const int32_t own = store.InstanceIDForPathAndLocalID(S("written"), 4);
    const int32_t shared = store.InstanceIDForPathAndLocalID(S("sharedassets0.assets"), 5);
    const int32_t other = store.InstanceIDForPathAndLocalID(S("resources.assets"), 6);
    // Slot 1 holds the file being written, and InstanceIDToReference numbers files relative to it.
    // Slot 0 is the counterpart for reading, used in the object model test further down.
    store.SetActiveFile(1, writtenIndex);

    FileAndPathID reference;
    store.InstanceIDToReference(own, reference);
    EXPECT_EQ(0, reference.fileIndex);
    EXPECT_EQ(4, reference.pathID);
    // sharedassets0.assets is already the first external, so it is found as number 1 and the table
    // does not grow.
    store.InstanceIDToReference(shared, reference);
    EXPECT_EQ(1, reference.fileIndex);
    // resources.assets is not in the table yet. It is appended as externals[1], and its number is
    // 2 because 0 is kept for the written file itself.
    store.InstanceIDToReference(other, reference);
    EXPECT_EQ(2, reference.fileIndex);
    EXPECT_EQ(6, reference.pathID);
    ASSERT_EQ(2u, written.externals.size());
    EXPECT_STREQ("resources.assets", written.externals[1].c_str());
    // The second request has to find the entry just appended; appending again would give number 3
    // and a table of three.
    store.InstanceIDToReference(other, reference);
    EXPECT_EQ(2, reference.fileIndex);
    EXPECT_EQ(2u, written.externals.size());
    // And back: the new number is read as the same file.
    int32_t back = 0;
    store.ReferenceToInstanceID(writtenIndex, FileAndPathID{2, 6}, back);
    EXPECT_EQ(other, back);
    // The null id is written as {0, 0}, the same pair that reads back as null.
    store.InstanceIDToReference(0, reference);
    EXPECT_EQ(0, reference.fileIndex);
    EXPECT_EQ(0, reference.pathID);
    // Clears the slot again, -1 meaning no file, before the lock is given up.
    store.SetActiveFile(1, -1);
    store.Unlock();
}

TEST_F(PersistentStoreTest, PathRemapKeepsFirstTargetUntilRemoved)
{
    store.SetPathRemap(S("Library/Thing"), S("/first/thing"));
    store.SetPathRemap(S("library/thing"), S("/second/thing"));
    EXPECT_STREQ("/first/thing", store.ResolveFilePath(S("LIBRARY/THING")).c_str());
    // This call removes the mapping, which has to happen before another target can take hold.
    // Until then the path resolves through the file source again, which puts "/data/" in front and
    // shows the spelling it was asked with.
    store.SetPathRemap(S("LIBRARY/thing"), S(""));
    EXPECT_STREQ("/data/Library/Thing", store.ResolveFilePath(S("Library/Thing")).c_str());
    store.SetPathRemap(S("library/thing"), S("/second/thing"));
    EXPECT_STREQ("/second/thing", store.ResolveFilePath(S("Library/Thing")).c_str());
    // Removing what is not there changes nothing.
    store.SetPathRemap(S("nothing"), S(""));
    EXPECT_STREQ("/second/thing", store.ResolveFilePath(S("Library/Thing")).c_str());
}

TEST_F(PersistentStoreTest, StartupRemapsOpenTheBuiltinFilesFromTheirFolders)
{
    // The two files end up in different places: the default resources below the folder given here,
    // the extra file under a relative Resources path with neither "/player" nor "/data/" in front.
    RegisterStartupPathRemaps(store, S("/player"));
    source.Add("/player/Resources/kavri default resources");
    source.Add("Resources/kavri_builtin_extra");
    store.Lock();
    // Asked for under its library name, while the file in the source lies in /player/Resources;
    // without the remap the source would be asked for "/data/library/kavri default resources",
    // which it does not have.
    EXPECT_NE(nullptr, store.OpenStreamFile(S("library/kavri default resources")));
    EXPECT_NE(nullptr, store.OpenStreamFile(S("Resources/kavri_builtin_extra")));
    store.Unlock();
    ASSERT_EQ(2u, source.openings.size());
    EXPECT_EQ("/player/Resources/kavri default resources", source.openings[0].fullPath);
    EXPECT_EQ(0x1000000u, source.openings[0].options);
    EXPECT_TRUE(source.openings[0].withResourceImages);
    // An ordinary opening passes the largest 64-bit value as the read end, unlike
    // LoadStreamFromPath, where the caller gives the range.
    EXPECT_EQ(~uint64_t(0), source.openings[0].readEnd);
    EXPECT_EQ("Resources/kavri_builtin_extra", source.openings[1].fullPath);
    EXPECT_EQ(0u, source.openings[1].options);
}

TEST_F(PersistentStoreTest, MissingFileLeavesEntryWithoutFileAndOpenResultUntouched)
{
    store.Lock();
    // A known index yields an entry even when its file does not exist, so callers have to look at
    // entry->file and not only at the entry. openResult stays 0 because the missing file is
    // noticed before OpenFile, which is why the source records no opening.
    StreamEntry* entry = store.OpenStream(store.IndexForPath(S("absent"), true));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(nullptr, entry->file);
    EXPECT_EQ(0, entry->openResult);
    // No path was ever given index 57, so here there is not even an entry.
    EXPECT_EQ(nullptr, store.OpenStream(57));
    store.Unlock();
    EXPECT_TRUE(source.openings.empty());
    EXPECT_FALSE(store.IsStreamLoaded(S("absent")));
}

TEST_F(PersistentStoreTest, LoadErrorMessageFollowsTheOpenResult)
{
    source.Add("/data/good");
    // A path in openResults counts as existing for TestFileSource, and OpenFile then returns the
    // number given here. These two files therefore fail while being opened and are not taken for
    // missing: 1 selects the version message, -1 the general one.
    source.openResults["/data/newer"] = 1;
    source.openResults["/data/broken"] = -1;
    // A file that opens has no message; the text is empty.
    EXPECT_STREQ("", store.GetLoadErrorMessage(S("good")).c_str());
    EXPECT_STREQ("Failed to load 'newer' because its serialized file version is higher than what this version of Kavri supports.",
        store.GetLoadErrorMessage(S("newer")).c_str());
    EXPECT_STREQ("Unknown error occurred while loading 'broken'.", store.GetLoadErrorMessage(S("broken")).c_str());
    EXPECT_FALSE(store.IsStreamLoaded(S("newer")));
}

TEST_F(PersistentStoreTest, ExternalPathsOutsideTheDataFolderAreRefusedAndNotOpened)
{
    TestDataFile& file = source.Add("/data/level0");
    file.externals = {S("../../etc/passwd"), S("/etc/shadow"), S("C:/boot.ini"), S("archive:/CAB-1/../../x"),
        S("archive:/CAB-1/CAB-1"), S("sharedassets0.assets"), S("library/kavri default resources")};
    // The entries under /data/ are what MakeAbsolutePath makes of the external paths, for example
    // "/data/" + "../../etc/passwd". As they exist in the source, a null result for them means
    // refusal and not a missing file.
    for (const char* path : {"/data/../../etc/passwd", "/etc/shadow", "/data/C:/boot.ini", "/data/archive:/CAB-1/../../x",
             "/data/archive:/CAB-1/CAB-1", "/data/sharedassets0.assets", "/player/Resources/kavri default resources"})
        source.Add(path);
    // Makes the last case reachable: its path lies outside the data folder too, but it is allowed
    // as a remapped resource file.
    RegisterStartupPathRemaps(store, S("/player"));
    LogTestCapture capture;
    store.Lock();
    // Has to come first: opening level0 brings in its external table, and it is as names taken
    // from a data file that the paths below are refused.
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    struct Case
    {
        const char* path;
        bool opens;
    };
    // An archive path is accepted as such, but not with ".." inside it, so the prefix alone does
    // not decide.
    const Case kCases[] = {
        {"../../etc/passwd", false},
        {"/etc/shadow", false},
        {"C:/boot.ini", false},
        {"archive:/CAB-1/../../x", false},
        {"archive:/CAB-1/CAB-1", true},
        {"sharedassets0.assets", true},
        {"library/kavri default resources", true},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.opens, store.OpenStreamFile(S(c.path)) != nullptr) << c.path;
        // Asked again: still refused, reported once.
        EXPECT_EQ(c.opens, store.OpenStreamFile(S(c.path)) != nullptr) << c.path;
    }
    store.Unlock();
    EXPECT_TRUE(HasError(capture, "A data file refers to '../../etc/passwd', which lies outside the data folder, the mounted archives and the remapped resource files; it is not opened.\n"));
    EXPECT_TRUE(HasError(capture, "A data file refers to '/etc/shadow', which lies outside the data folder, the mounted archives and the remapped resource files; it is not opened.\n"));
    // Four paths are refused and each is asked for twice, yet there are four messages and not
    // eight. The paths that open log nothing.
    EXPECT_EQ(4u, capture.listened.size());
    // Looks at what reached the source: the refusal has to happen before OpenFile is called, not
    // as a result of it.
    for (const TestFileSource::Opening& opening : source.openings)
        EXPECT_TRUE(opening.fullPath.find("etc") == std::string::npos && opening.fullPath.find("..") == std::string::npos) << opening.fullPath;
}

TEST_F(PersistentStoreTest, PathGivenByTheEngineIsOpenedWhereverItPoints)
{
    source.Add("/data/../outside/file");
    store.Lock();
    // No data file named this path; it comes straight from the caller, so the ".." does not stop
    // it. The source turns it into "/data/../outside/file", which was added above.
    EXPECT_NE(nullptr, store.OpenStreamFile(S("../outside/file")));
    store.Unlock();
}

TEST_F(PersistentStoreTest, LoadStreamFromPathTwiceIsRefusedAndKeepsTheFirstFile)
{
    source.Add("/bundles/cab");
    // The first argument is the name the store knows the file by, the second the path that is
    // really opened. The options 4, the read offset 100 and the read end 900 must reach the source
    // unchanged.
    EXPECT_TRUE(store.LoadStreamFromPath(S("archive:/CAB/CAB"), S("/bundles/cab"), 4, 100, 900));
    ASSERT_EQ(1u, source.openings.size());
    EXPECT_FALSE(source.openings[0].withResourceImages);
    EXPECT_EQ(4u, source.openings[0].options);
    EXPECT_EQ(100u, source.openings[0].readOffset);
    EXPECT_EQ(900u, source.openings[0].readEnd);
    EXPECT_TRUE(store.IsExplicitlyLoadedStream(S("archive:/CAB/CAB")));
    // The explicit check tells letter case apart, unlike the path lookup in IndexForPath, so
    // callers have to use the spelling they loaded with.
    EXPECT_FALSE(store.IsExplicitlyLoadedStream(S("archive:/cab/cab")));

    LogTestCapture capture;
    EXPECT_FALSE(store.LoadStreamFromPath(S("archive:/CAB/CAB"), S("/bundles/cab"), 4, 100, 900));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Tryng to load a stream which is already loaded.\n", capture.listened[0].text);
    EXPECT_TRUE(store.IsStreamLoaded(S("archive:/CAB/CAB")));
    // Still one reference: the refused call neither kept a second opening nor released the first
    // file.
    EXPECT_EQ(1, source.files["/bundles/cab"].references);
    // The source has no such file, so the load fails for that reason and not because of an earlier
    // load.
    EXPECT_FALSE(store.LoadStreamFromPath(S("missing"), S("/bundles/missing"), 0, 0, 0));
}

TEST_F(PersistentStoreTest, UnloadUnusedStreamsKeepsExplicitAndDestroyedFiles)
{
    source.Add("/bundles/cab");
    TestDataFile& withDestroyed = source.Add("/data/level0");
    withDestroyed.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 0, {}});
    source.Add("/data/plain");
    ASSERT_TRUE(store.LoadStreamFromPath(S("cab"), S("/bundles/cab"), 0, 0, ~uint64_t(0)));
    store.Lock();
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    ASSERT_NE(nullptr, store.OpenStreamFile(S("plain")));
    // Recording a destroyed object is what sets level0 apart from plain; both were opened in the
    // same way and neither was loaded explicitly.
    store.RecordDestroyedLocalID(store.InstanceIDForPathAndLocalID(S("level0"), 1));
    store.Unlock();

    LogTestCapture capture;
    store.UnloadUnusedStreams();
    // Three files are open. cab stays as explicitly loaded and level0 for its destroyed object, so
    // one goes and two are left.
    EXPECT_EQ("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n", capture.AllPrinted());
    EXPECT_TRUE(store.IsStreamLoaded(S("cab")));
    EXPECT_TRUE(store.IsStreamLoaded(S("level0")));
    EXPECT_FALSE(store.IsStreamLoaded(S("plain")));
    // OpenFile raised the count to 1 and the unloading has to release it exactly once.
    EXPECT_EQ(0, source.files["/data/plain"].references);
}

TEST_F(PersistentStoreTest, UnloadStreamKeepsIdsAndReopeningRebuildsReferences)
{
    TestDataFile& file = source.Add("/data/level0");
    file.externals = {S("sharedassets0.assets")};
    source.Add("/bundles/cab");
    ASSERT_TRUE(store.LoadStreamFromPath(S("cab"), S("/bundles/cab"), 0, 0, ~uint64_t(0)));
    const int32_t id = store.InstanceIDForPathAndLocalID(S("level0"), 3);
    store.Lock();
    // Looks up without adding: creating the id above has already entered the path.
    const int32_t level = store.IndexForPath(S("level0"), false);
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    store.Unlock();

    store.UnloadStream(S("level0"), false);
    // An explicitly loaded file can be unloaded by name as well and then loses its explicit mark.
    store.UnloadStream(S("cab"), false);
    EXPECT_FALSE(store.IsStreamLoaded(S("level0")));
    EXPECT_FALSE(store.IsExplicitlyLoadedStream(S("cab")));
    EXPECT_EQ(0, file.references);
    store.Lock();
    int32_t resolved = 0;
    // The index is still valid, but the table that says what file 1 is went away with the closed
    // file, so the reference resolves to 0 until level0 is open again.
    store.ReferenceToInstanceID(level, FileAndPathID{1, 2}, resolved);
    EXPECT_EQ(0, resolved);
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    store.ReferenceToInstanceID(level, FileAndPathID{1, 2}, resolved);
    EXPECT_NE(0, resolved);
    store.Unlock();
    // Ids belong to the path and local id, not to the open file, so unloading and reopening must
    // not change them.
    EXPECT_EQ(id, store.InstanceIDForPathAndLocalID(S("level0"), 3));
}

TEST_F(PersistentStoreTest, UnloadAllStreamsClosesEveryFileButKeepsDestroyedLists)
{
    TestDataFile& file = source.Add("/data/level0");
    file.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 0, {}});
    file.objects.push_back(TestStoredObject{2, &g_LoadedTestType, 0, {}});
    store.Lock();
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    store.RecordDestroyedLocalID(store.InstanceIDForPathAndLocalID(S("level0"), 1));
    store.Unlock();
    store.UnloadAllStreams();
    EXPECT_EQ(0, file.references);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    // The file was closed just before, yet its list is complete except for object 1, whose
    // destroyed record outlives the closing. Of the ids 1 and 2 only 2 is left.
    store.CollectLocalIDs(S("level0"), localIDs);
    ASSERT_EQ(1u, localIDs.size());
    EXPECT_EQ(2, localIDs[0]);
}

TEST_F(PersistentStoreTest, DestroyedLocalIdsAreLeftOutOfListsAndRefusedByFileContaining)
{
    TestDataFile& file = source.Add("/data/level0");
    for (int64_t localID : {5, 1, 9, 3})
        file.objects.push_back(TestStoredObject{localID, &g_LoadedTestType, 0, {}});
    // Its type has no factory, so TestDataFile::CollectLocalIDs leaves it out even though it is
    // not destroyed.
    file.objects.push_back(TestStoredObject{7, &g_FactorylessTestType, 0, {}});
    store.Lock();
    const int32_t level = store.IndexForPath(S("level0"), true);
    // Recorded in the order 9, 1, which is neither ascending nor the order in the file, so the
    // result must not depend on the order of destruction.
    store.RecordDestroyedLocalID(store.InstanceIDForPathAndLocalID(S("level0"), 9));
    store.RecordDestroyedLocalID(store.InstanceIDForPathAndLocalID(S("level0"), 1));
    // Null has three causes here: 9 is stored but destroyed, 4 is not stored at all, and file
    // index -1 names no file. Object 5 passes all three.
    EXPECT_EQ(nullptr, store.FileContaining(level, 9));
    EXPECT_EQ(nullptr, store.FileContaining(level, 4));
    EXPECT_EQ(nullptr, store.FileContaining(-1, 5));
    EXPECT_NE(nullptr, store.FileContaining(level, 5));
    store.Unlock();

    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    store.CollectLocalIDsAndTypes(S("level0"), localIDs, types);
    // Of 5, 1, 9, 3 and 7, the destroyed 1 and 9 and the factoryless 7 drop out. 5 and 3 remain in
    // the order they are stored, not sorted.
    ASSERT_EQ(2u, localIDs.size());
    EXPECT_EQ(5, localIDs[0]);
    EXPECT_EQ(3, localIDs[1]);
    EXPECT_EQ(&g_LoadedTestType, types[1]);
}

TEST_F(PersistentStoreTest, LocalIdsAndTypesAreAppendedToListsThatHoldEntriesAlready)
{
    TestDataFile& file = source.Add("/data/level0");
    file.objects.push_back(TestStoredObject{4, &g_LoadedTestType, 0, {}});
    file.objects.push_back(TestStoredObject{6, &g_ScriptTestType, 0, {}});
    file.objects.push_back(TestStoredObject{8, &g_LoadedTestType, 0, {}});
    // The two lists may start at different lengths: each gets the file's entries after its own.
    struct Case
    {
        size_t localIDsBefore;
        size_t typesBefore;
    };
    // Covers empty lists, equal lengths and either list being the longer. With {2, 5} the new ids
    // go to places 2 to 4 and the new types to places 5 to 7, so using one list's length for both
    // would show.
    const Case cases[] = {{0, 0}, {3, 3}, {2, 5}, {5, 1}};
    for (const Case& test : cases)
    {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> types(kMemTempAlloc);
        // The earlier entries have values that do not occur in the file, so an overwritten one is
        // noticed below.
        for (size_t i = 0; i < test.localIDsBefore; ++i)
            localIDs.push_back(int64_t(100 + i));
        for (size_t i = 0; i < test.typesBefore; ++i)
            types.push_back(&g_FactorylessTestType);
        store.CollectLocalIDsAndTypes(S("level0"), localIDs, types);
        ASSERT_EQ(test.localIDsBefore + 3, localIDs.size()) << test.localIDsBefore;
        ASSERT_EQ(test.typesBefore + 3, types.size()) << test.typesBefore;
        for (size_t i = 0; i < test.localIDsBefore; ++i)
            EXPECT_EQ(int64_t(100 + i), localIDs[i]);
        for (size_t i = 0; i < test.typesBefore; ++i)
            EXPECT_EQ(&g_FactorylessTestType, types[i]);
        const int64_t expectedIDs[] = {4, 6, 8};
        const TypeRecord* const expectedTypes[] = {&g_LoadedTestType, &g_ScriptTestType, &g_LoadedTestType};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(expectedIDs[i], localIDs[test.localIDsBefore + i]);
            EXPECT_EQ(expectedTypes[i], types[test.typesBefore + i]);
        }
    }
}

TEST_F(PersistentStoreTest, AvailabilityAndTypesOfStoredObjects)
{
    TestDataFile& file = source.Add("/data/level0");
    file.objects.push_back(TestStoredObject{1, &g_LoadedTestType, 0, {}});
    file.objects.push_back(TestStoredObject{2, &g_AbstractLoadedTestType, 0, {}});
    const int32_t concrete = store.InstanceIDForPathAndLocalID(S("level0"), 1);
    const int32_t abstract = store.InstanceIDForPathAndLocalID(S("level0"), 2);
    // An id is handed out without a look into the file, so even an object that is not stored has
    // one. Holding an id therefore says nothing about whether the object can be loaded.
    const int32_t absent = store.InstanceIDForPathAndLocalID(S("level0"), 3);
    EXPECT_TRUE(store.IsPersistentObjectAvailable(concrete));
    // Stored, but its type is abstract and has no factory, so no object could be produced from it.
    EXPECT_FALSE(store.IsPersistentObjectAvailable(abstract));
    EXPECT_FALSE(store.IsPersistentObjectAvailable(absent));
    EXPECT_FALSE(store.IsPersistentObjectAvailable(999));
    EXPECT_TRUE(IsObjectAvailable(concrete));
    EXPECT_FALSE(IsObjectAvailable(0));
    // Neither 3 nor 4 is stored. They differ in that {0, 3} was given an id above, and only that
    // pair is expected to be available.
    EXPECT_TRUE(store.IsObjectAvailableAt(LocalSerializedObjectIdentifier{0, 3}));
    EXPECT_FALSE(store.IsObjectAvailableAt(LocalSerializedObjectIdentifier{0, 4}));

    const int32_t ids[] = {concrete, 999, abstract};
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<LocalSerializedObjectIdentifier> identifiers(kMemTempAlloc);
    // The unknown id 999 keeps its place with a null type and file index -1, so both lists stay
    // parallel to the ids passed in.
    store.GetTypesOfInstanceIDs(ids, 3, types, identifiers);
    ASSERT_EQ(3u, types.size());
    EXPECT_EQ(&g_LoadedTestType, types[0]);
    EXPECT_EQ(nullptr, types[1]);
    EXPECT_EQ(&g_AbstractLoadedTestType, types[2]);
    EXPECT_EQ(-1, identifiers[1].fileIndex);
    EXPECT_EQ(1, identifiers[0].localID);
    EXPECT_EQ(&g_LoadedTestType, store.GetTypeOfObjectAt(S("level0"), 1));
    EXPECT_EQ(&g_LoadedTestType, store.GetTypeForObjectModel(concrete));
    // GetTypesOfInstanceIDs reports the abstract type, while this call answers null for it.
    EXPECT_EQ(nullptr, store.GetTypeForObjectModel(abstract));
}

TEST_F(PersistentStoreTest, InstanceIDsOfPathListEveryProducibleObjectAscending)
{
    TestDataFile& file = source.Add("/data/level0");
    for (int64_t localID : {30, 10, 20})
        file.objects.push_back(TestStoredObject{localID, &g_LoadedTestType, 0, {}});
    // Gives object 20 its id before the others have one, so it must come first in the list. The
    // order is that of the instance ids, not of the local ids or of the file.
    const int32_t second = store.InstanceIDForPathAndLocalID(S("level0"), 20);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    store.CollectInstanceIDsOfPath(S("level0"), ids);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(second, ids[0]);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    EXPECT_EQ(3, store.CountInstanceIDsOfPath(S("level0")));
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    store.CollectLoadedIDsOfPath(S("level0"), loaded);
    // Listing creates ids but loads no object, so nothing counts as loaded.
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(store.RemoveFileMappings(S("level0")));
    EXPECT_FALSE(store.RemoveFileMappings(S("unknown")));
    LocalSerializedObjectIdentifier identifier;
    // Removing the file's mappings makes the id unknown again.
    EXPECT_FALSE(store.LookupInstanceID(second, identifier));
}

TEST_F(PersistentStoreTest, ObjectModelFaceReadsReferencesRelativeToTheActiveReadFile)
{
    TestDataFile& file = source.Add("/data/level0");
    file.externals = {S("sharedassets0.assets")};
    store.Lock();
    const int32_t level = store.IndexForPath(S("level0"), true);
    ASSERT_NE(nullptr, store.OpenStreamFile(S("level0")));
    // Outside a read there is no file to be relative to.
    EXPECT_EQ(0, InstanceIDFromFileAndPathID(1, 4));
    // Slot 0 is the file being read; external number 1 now means level0's first external,
    // sharedassets0.assets.
    store.SetActiveFile(0, level);
    const int32_t id = InstanceIDFromFileAndPathID(1, 4);
    store.SetActiveFile(0, -1);
    store.Unlock();
    EXPECT_EQ(store.InstanceIDForPathAndLocalID(S("sharedassets0.assets"), 4), id);
}

TEST(PersistentStoreAccess, CreatedStoreIsPublishedUntilDestroyed)
{
    // A plain TEST, as the fixture would publish its own store and this check needs none to begin
    // with.
    EXPECT_EQ(nullptr, GetCreatedPersistentStore());
    CreatePersistentStore();
    PersistentStore* created = GetCreatedPersistentStore();
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(created, &GetPersistentStore());
    // A fresh store starts numbering at 2, whatever other stores handed out before.
    EXPECT_EQ(2, created->InstanceIDForPathAndLocalID(EngineString("level0"), 1));
    DestroyPersistentStore();
    EXPECT_EQ(nullptr, GetCreatedPersistentStore());
    // The stand-in knows no file.
    EXPECT_EQ(nullptr, GetPersistentStore().LoadObject(2));
    EXPECT_EQ(0, GetPersistentStore().InstanceIDFromFileAndPathID(0, 1));
    EXPECT_FALSE(GetPersistentStore().CanLoadObject(2));
}

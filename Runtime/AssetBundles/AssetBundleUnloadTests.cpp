// Asset bundle unloading: the order of its steps through bundle and service doubles, loaded objects
// of the bundle's files kept or deleted, mappings forgotten, and backing files released or deleted.
#include "Runtime/AssetBundles/AssetBundleUnload.h"

#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Assets/PersistentStoreTestFiles.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The service doubles and RecordingCache append to this one log, so a test can compare the
    // order of calls across them.
    std::vector<std::string> s_Steps;
    std::vector<LoadedAssetBundle*> s_LoadedBundles;

    // Only has to be non-null: the doubles receive the pointer but do not read through it.
    ArchiveStorageReader* FakeArchive() { return reinterpret_cast<ArchiveStorageReader*>(uintptr_t(0x1000)); }

    // A bundle made of plain fields, so a test shapes it by assignment. Setting archive to null
    // puts it in the state of an already unloaded bundle. The names it returns point into entries,
    // which must not change while they are in use.
    class FakeBundle : public LoadedAssetBundle
    {
    public:
        struct Entry { std::string name; uint32_t flags; };
        int32_t GetBundleInstanceID() const override { return instanceID; }
        ArchiveStorageReader* GetArchiveStorage() const override { return archive; }
        size_t GetArchiveEntryCount() const override { return entries.size(); }
        const char* GetArchiveEntryName(size_t index) const override { return entries[index].name.c_str(); }
        uint32_t GetArchiveEntryFlags(size_t index) const override { return entries[index].flags; }
        const EngineString& GetBackingFilePath() const override { return backingPath; }
        bool IsBackingFileCached() const override { return backingFileCached; }

        int32_t instanceID = 0;
        ArchiveStorageReader* archive = FakeArchive();
        std::vector<Entry> entries;
        EngineString backingPath;
        bool backingFileCached = false;
    };

    void Unregister(LoadedAssetBundle*) { s_Steps.push_back("unregister"); }
    // Passes null elements on as they are and records no step, so the step lists hold unloading
    // calls only.
    void LoadedBundles(dynamic_array<LoadedAssetBundle*>& out)
    {
        for (LoadedAssetBundle* bundle : s_LoadedBundles)
            out.push_back(bundle);
    }
    EngineString MountFolder(const char* first)
    {
        // Records which entry name was asked for. The fixed folder returned below makes the entry
        // paths predictable, such as "bundles/CAB-main".
        s_Steps.push_back(std::string("mount folder of ") + first);
        return EngineString("bundles");
    }
    void CloseUpload(const EngineString& path) { s_Steps.push_back(std::string("close upload ") + path.c_str()); }
    void RetainArchive(ArchiveStorageReader*) { s_Steps.push_back("retain archive"); }
    void ReleaseArchive(ArchiveStorageReader*) { s_Steps.push_back("release archive"); }
    void Unmount(ArchiveStorageReader*) { s_Steps.push_back("unmount"); }
    void ReleaseFileSystemUse() { s_Steps.push_back("release file system"); }

    // Filled by position: the three archive functions share one signature, so a swap among them
    // would compile and only show up as a wrong step order.
    const AssetBundleUnloadProvider kTestServices = {
        Unregister, LoadedBundles, MountFolder, CloseUpload, RetainArchive, ReleaseArchive, Unmount, ReleaseFileSystemUse,
    };

    // A cache that claims every released path as its own and records it. The other overrides
    // report success or no entry without touching the disk.
    class RecordingCache : public Cache
    {
    public:
        RecordingCache() : Cache(1, kMemCachingManager) {}
        bool ClearCache() override { return true; }
        bool ClearExpiredEntries(int) override { return true; }
        bool ClearCachedVersion(const EngineString&, const Hash128&) override { return true; }
        bool ClearCachedVersions(const EngineString&, const Hash128&, bool) override { return true; }
        bool FindEntry(const EngineString&, EngineString&, dynamic_array<EngineString>&) override { return false; }
        EngineString GetEntryPath(const EngineString&, int) override { return EngineString(); }
        void TouchEntry(const EngineString&, int64_t) override {}
        bool ReleaseCachedFile(const EngineString& path) override
        {
            s_Steps.push_back(std::string("release cached file ") + path.c_str());
            return true;
        }
    };

    // Each test starts with a bundle of two entries, a store that knows its serialized file, and a
    // private cache folder. Whatever is installed globally in SetUp is taken back in TearDown, so
    // tests do not affect each other.
    class AssetBundleUnloadTest : public PersistentStoreTest
    {
    protected:
        void SetUp() override
        {
            PersistentStoreTest::SetUp();
            // The logs are globals and would otherwise carry over from the previous test.
            s_Steps.clear();
            s_LoadedBundles.clear();
            SetAssetBundleUnloadProvider(&kTestServices);
            // The store reaches this file by the path "bundles/CAB-main", the same one that
            // unloading builds from the mount folder and the entry name.
            archiveFile = &source.Add("/data/bundles/CAB-main");
            archiveFile->objects.push_back(TestStoredObject{1, &g_LoadedTestType, 11, {}});
            archiveFile->objects.push_back(TestStoredObject{2, &g_LoadedTestType, 22, {}});
            // No object is created under this id here; the test that needs a real bundle object
            // replaces it.
            bundle.instanceID = NextInstanceID();
            // One serialized file and one resource file, so that both sides of the entry flag test
            // are exercised.
            bundle.entries = {{"CAB-main", kArchiveEntrySerializedFile}, {"CAB-main.resS", 0}};
            // The caching manager made on first use cleans folders below the cache root: keep it
            // in a folder of the test's own.
            ASSERT_TRUE(temporary.Create("kavri-unload-"));
            root = temporary.Path();
            ASSERT_EQ(0, mkdir((root + "/cache").c_str(), 0755));
            SetUserCacheFolder(EngineString((root + "/cache").c_str()));
            // Remembered so that TearDown destroys the file system only if this fixture created
            // it.
            createdFileSystem = !HasFileSystem();
            if (createdFileSystem)
                CreateFileSystem();
        }
        void TearDown() override
        {
            // The manager goes first, while the file system and the cache folder it works with
            // still exist.
            DestroyCachingManager();
            if (createdFileSystem)
                DestroyFileSystem();
            SetUserCacheFolder(EngineString());
            EXPECT_TRUE(temporary.Remove());
            // Null brings the built-in table back, so later tests do not write to this log.
            SetAssetBundleUnloadProvider(nullptr);
            PersistentStoreTest::TearDown();
        }
        // Gives the instance id the store assigns to a local id in the bundle's file. It does not
        // load the object.
        int32_t IDOf(int64_t localID) { return Track(store.InstanceIDForPathAndLocalID(EngineString("bundles/CAB-main"), localID)); }

        TestDataFile* archiveFile = nullptr;
        FakeBundle bundle;
        TemporaryFolder temporary;
        std::string root;
        bool createdFileSystem = false;
    };
}

TEST_F(AssetBundleUnloadTest, StepsRunInTheirFixedOrder)
{
    UnloadAssetBundle(&bundle, true, true);
    // Both entries have their upload file closed, though only the first is a serialized file. The
    // work of the real persistent store leaves no line here, and there is no "release file system"
    // because the backing path is empty.
    const std::vector<std::string> expected = {
        "unregister",
        "mount folder of CAB-main",
        "retain archive",
        "close upload bundles/CAB-main",
        "close upload bundles/CAB-main.resS",
        "unmount",
        "release archive",
    };
    EXPECT_EQ(expected, s_Steps);
}

TEST_F(AssetBundleUnloadTest, NullBundleDoesNothing)
{
    UnloadAssetBundle(nullptr, true, true);
    // Even "unregister" is missing, which shows that the null check comes before the first service
    // call.
    EXPECT_TRUE(s_Steps.empty());
}

TEST_F(AssetBundleUnloadTest, SecondUnloadOnlyReportsAfterUnregistering)
{
    // A null archive is how a bundle reports that it was unloaded before.
    bundle.archive = nullptr;
    LogTestCapture capture;
    UnloadAssetBundle(&bundle, true, true);
    // No mount folder lookup and no archive call may follow, since there is no archive to work on.
    EXPECT_EQ((std::vector<std::string>{"unregister"}), s_Steps);
    ASSERT_EQ(1u, capture.listened.size());
    // The captured text ends in a newline that the message passed to ErrorString does not have.
    EXPECT_EQ("Resource file has already been unloaded.\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
}

TEST_F(AssetBundleUnloadTest, UnloadAllDeletesTheLoadedObjectsOfItsFiles)
{
    const int32_t a = IDOf(1);
    const int32_t b = IDOf(2);
    // The objects must be live beforehand, or the null checks after the unload would prove
    // nothing.
    ASSERT_NE(nullptr, LoadObjectByInstanceID(a));
    ASSERT_NE(nullptr, LoadObjectByInstanceID(b));
    UnloadAssetBundle(&bundle, true, true);
    EXPECT_EQ(nullptr, Loaded(a));
    EXPECT_EQ(nullptr, Loaded(b));
}

TEST_F(AssetBundleUnloadTest, KeptObjectsNoLongerMapToTheFileOnceMappingsAreForgotten)
{
    const int32_t a = IDOf(1);
    LoadedTestObject* object = static_cast<LoadedTestObject*>(LoadObjectByInstanceID(a));
    ASSERT_NE(nullptr, object);
    UnloadAssetBundle(&bundle, false, true);
    // The same pointer is expected, so the object was kept and not replaced by a fresh one.
    EXPECT_EQ(object, Loaded(a));
    // The same file and local id now give a different id: the kept object is not reloaded from it.
    EXPECT_NE(a, store.InstanceIDForPathAndLocalID(EngineString("bundles/CAB-main"), 1));
    // One read in total, from the load at the start: neither the unload nor the new id lookup read
    // the object again.
    EXPECT_EQ(1, archiveFile->readsOf[1]);
}

TEST_F(AssetBundleUnloadTest, TheBundleObjectItselfIsDeleted)
{
    SceneObjects objects;
    // A real object stands behind the bundle's id here, so the deletion by instance id has
    // something to find.
    NamedObject* bundleObject = KAVRI_NEW(NamedObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(bundleObject);
    bundle.instanceID = bundleObject->GetInstanceID();
    UnloadAssetBundle(&bundle, false, true);
    // Looked up by id, because the pointer is no longer valid after the unload.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(bundle.instanceID));
}

TEST_F(AssetBundleUnloadTest, RuntimeComponentOfABundleGameObjectIsDeletedWithIt)
{
    SceneObjects objects;
    // The file stores no object with local id 7; the lookup only ties an instance id to the file's
    // path. Creating the game object under that id makes it count as one of the file's loaded
    // objects.
    const int32_t id = IDOf(7);
    GameObject* gameObject = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, id, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, gameObject);
    // Marks the game object as coming from a file, while the component added below stays
    // non-persistent, as one added at run time would.
    Object::SetIsPersistent(gameObject, true);
    RecordingComponent* added = objects.Make<RecordingComponent>();
    // The helper gives up ownership, since the code under test deletes the component.
    objects.Disown(added);
    gameObject->AddComponentInternal(added);
    // Read now because the component is gone by the time of the check.
    const int32_t addedID = added->GetInstanceID();

    DeleteLoadedObjectsOfFile(EngineString("bundles/CAB-main"));
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    // The component's id has no mapping to the file, so it can only be reached through its game
    // object in the first pass.
    EXPECT_EQ(nullptr, FindObjectByInstanceID(addedID));
}

TEST_F(AssetBundleUnloadTest, CachedBackingFileIsReleasedToTheCachingManager)
{
    // Created before the manager exists, so that its cleaning on first use has something to
    // remove.
    ASSERT_EQ(0, mkdir((root + "/cache/Temp").c_str(), 0755));
    RecordingCache* cache = KAVRI_NEW(RecordingCache, kMemCachingManager)();
    GetCachingManager().AddCache(cache);
    // Gives up the reference the record was constructed with, once the manager has the cache.
    cache->Release();
    bundle.backingPath = "/cache/entry/__data";
    bundle.backingFileCached = true;
    UnloadAssetBundle(&bundle, false, true);
    // Being the last step, it comes after the archive was unmounted and released.
    EXPECT_EQ("release cached file /cache/entry/__data", s_Steps.back());
    // The manager was made here, on first use, and cleaned the test's own "Temp" folder.
    EXPECT_NE(0, access((root + "/cache/Temp").c_str(), F_OK));
}

TEST_F(AssetBundleUnloadTest, OwnBackingFileIsDeletedOnlyInsideTheCacheFolder)
{
    ASSERT_EQ(0, mkdir((root + "/cache/Temp").c_str(), 0755));
    const std::string inside = root + "/cache/Temp/bundle.tmp";
    const std::string outside = root + "/user-file";
    // Both files really exist at first, so each later check shows what the unload did.
    for (const std::string& path : {inside, outside})
    {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    bundle.backingPath = inside.c_str();
    UnloadAssetBundle(&bundle, false, true);
    EXPECT_NE(0, access(inside.c_str(), F_OK));
    // The file system use is given back after the deletion, as the last step.
    EXPECT_EQ("release file system", s_Steps.back());

    // A fresh bundle with its own id and entry, because the first one has already gone through an
    // unload.
    FakeBundle second;
    second.instanceID = NextInstanceID();
    second.entries = {{"CAB-other", kArchiveEntrySerializedFile}};
    second.backingPath = outside.c_str();
    {
        // The capture covers this unload alone, so the single message expected must be the refusal
        // to delete.
        LogTestCapture capture;
        UnloadAssetBundle(&second, false, true);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Asset bundle file '" + outside + "' is not inside the cache folder and was not deleted\n", capture.listened[0].text);
    }
    // Zero means that the file is still there.
    EXPECT_EQ(0, access(outside.c_str(), F_OK));
}

TEST_F(AssetBundleUnloadTest, UnloadAllAssetBundlesUnloadsEachListedBundleWithMappingsForgotten)
{
    FakeBundle second;
    second.instanceID = NextInstanceID();
    second.entries = {{"CAB-two", kArchiveEntrySerializedFile}};
    // The null in the middle shows that the loop skips it and still reaches the bundle after it.
    s_LoadedBundles = {&bundle, nullptr, &second};
    const int32_t a = IDOf(1);
    ASSERT_NE(nullptr, LoadObjectByInstanceID(a));
    UnloadAllAssetBundles(false);
    // Three elements are listed but two are unloaded: the null one is not unregistered either.
    EXPECT_EQ(2, int(std::count(s_Steps.begin(), s_Steps.end(), std::string("unregister"))));
    EXPECT_NE(nullptr, Loaded(a));
    // The object was kept, yet its mapping is gone: unloading everything forgets mappings whatever
    // the argument says.
    EXPECT_NE(a, store.InstanceIDForPathAndLocalID(EngineString("bundles/CAB-main"), 1));

    dynamic_array<LoadedAssetBundle*> all(kMemTempAlloc);
    GetAllLoadedAssetBundles(all);
    // Still three, because the unregister double only records the call, and the getter passes the
    // null element through without filtering.
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(&second, all[2]);
}

// Asset bundle unloading in its fixed order, through the persistent store, the object model and
// the installed bundle services.
#include "Runtime/AssetBundles/AssetBundleUnload.h"

#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>

namespace
{
    // The built-in services keep each pointer in the table callable before the asset bundle code
    // installs its own, so the unload code calls through it without testing for null.
    void NoBundle(LoadedAssetBundle*) {}
    void NoBundles(dynamic_array<LoadedAssetBundle*>&) {}
    EngineString NoMountFolder(const char*) { return EngineString("archive:", kMemString); }
    // A bundle's files may be closed only once no streamed texture read needs them.
    void CloseUploadFile(const EngineString& path)
    {
        // The upload manager may not exist; then the call does nothing.
        if (AsyncUploadManager* manager = GetAsyncUploadManager())
            manager->CloseFile(path);
    }
    void NoArchive(ArchiveStorageReader*) {}
    void NoFileSystem() {}

    const AssetBundleUnloadProvider kBuiltinServices = {
        NoBundle, NoBundles, NoMountFolder, CloseUploadFile, NoArchive, NoArchive, NoArchive, NoFileSystem,
    };
    // Not null at any time: the setter puts the built-in table in place of null.
    const AssetBundleUnloadProvider* s_Services = &kBuiltinServices;

    // The caller must hold the object mutex, and the result may be used only while it is held.
    // Null means either that there is no map or that no live object has this id.
    Object* FindLiveObjectLocked(int32_t instanceID)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        if (map == nullptr)
            return nullptr;
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        return slot != nullptr ? slot->value : nullptr;
    }

    // A bundle's own temporary file may be deleted; anything outside the cache folder never is.
    void DeleteBackingFile(const EngineString& path)
    {
        // An empty root disables deletion altogether: the file is then reported and left on disk.
        EngineString root = GetCacheRootPath(EngineString());
        EngineString absolute = MakeAbsolutePath(path);
        // Both sides are made absolute so that they can be compared component by component. With
        // the root "/u/cache", "/u/cache/Temp/b.tmp" is deleted, while "/u/user-file" and
        // "/u/cache" itself are only reported.
        if (!root.empty() && IsPathBelowFolder(absolute, MakeAbsolutePath(root)))
            DeleteFileOrDirectory(absolute);
        else
            ErrorString(Format("Asset bundle file '%s' is not inside the cache folder and was not deleted", path.c_str()).c_str());
        // Runs on both branches: the use taken for the backing file ends whether or not the file
        // was deleted.
        s_Services->releaseFileSystem();
    }
}

void SetAssetBundleUnloadProvider(const AssetBundleUnloadProvider* services)
{
    // The pointer is kept and the table is not copied, so the table must live until another one is
    // installed.
    s_Services = services != nullptr ? services : &kBuiltinServices;
}

void UnloadAssetBundle(LoadedAssetBundle* bundle, bool unloadAllLoadedObjects, bool forgetMappings)
{
    if (bundle == nullptr)
        return;
    // Comes before the archive check, so a bundle whose archive is already gone still leaves the
    // registry.
    s_Services->unregisterBundle(bundle);

    ArchiveStorageReader* archive = bundle->GetArchiveStorage();
    if (archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }

    // Everything needed after the bundle object is deleted is copied first.
    const int32_t bundleID = bundle->GetBundleInstanceID();
    // The getter returns a reference to a string owned by the bundle, so a real copy is needed
    // here.
    EngineString backingPath(bundle->GetBackingFilePath(), kMemTempAlloc);
    const bool backingFileCached = bundle->IsBackingFileCached();
    const size_t entryCount = bundle->GetArchiveEntryCount();
    // The mount folder is looked up by the first entry's name; an archive without entries passes
    // an empty name.
    EngineString mountFolder = s_Services->getArchiveMountFolder(entryCount != 0 ? bundle->GetArchiveEntryName(0) : "");
    dynamic_array<EngineString> entryPaths(kMemTempAlloc);
    dynamic_array<uint8_t> entryIsSerializedFile(kMemTempAlloc);
    for (size_t i = 0; i < entryCount; ++i)
    {
        // These joined paths are the keys for the persistent store and the upload manager: folder
        // "bundles" and entry "CAB-main" give "bundles/CAB-main".
        entryPaths.push_back(JoinPath(mountFolder, EngineString(bundle->GetArchiveEntryName(i))));
        // The flag is tested as a bit, so other bits may be set too: flags 5 & 4 gives 4 and
        // stores 1, flags 0 stores 0.
        entryIsSerializedFile.push_back((bundle->GetArchiveEntryFlags(i) & kArchiveEntrySerializedFile) != 0 ? 1 : 0);
    }
    // This extra reference keeps the archive valid for the unmount, which comes after the bundle
    // object is deleted. The release at the end pairs with it.
    s_Services->retainArchive(archive);

    PersistentStore& store = GetPersistentStore();
    for (size_t i = 0; i < entryCount; ++i)
    {
        const EngineString& path = entryPaths[i];
        if (entryIsSerializedFile[i])
        {
            // Objects go before the mappings, because they are found by asking the store which
            // loaded ids belong to this path.
            if (unloadAllLoadedObjects)
                DeleteLoadedObjectsOfFile(path);
            if (forgetMappings)
                store.RemoveFileMappings(path);
        }
        // Done for every entry, serialized or not, since streamed texture data sits in the plain
        // resource entries.
        s_Services->closeUploadFile(path);
    }

    // The bundle object goes here; from now on only the copies are used.
    DeleteObjectByInstanceID(bundleID, forgetMappings);

    // Streams close in a second pass, after the bundle object is gone and while the archive is
    // still mounted.
    for (size_t i = 0; i < entryCount; ++i)
    {
        if (entryIsSerializedFile[i])
            store.UnloadStream(entryPaths[i], true);
    }

    // Unmount first: the release may drop the last reference to the archive.
    s_Services->unmountArchive(archive);
    s_Services->releaseArchive(archive);

    // An empty path means there is no backing file to give up. A cached file is handed to the
    // caching manager and not deleted here.
    if (!backingPath.empty())
    {
        if (backingFileCached)
            GetCachingManager().ReleaseCachedFile(backingPath);
        else
            DeleteBackingFile(backingPath);
    }
}

void UnloadAllAssetBundles(bool unloadAllLoadedObjects)
{
    dynamic_array<LoadedAssetBundle*> bundles(kMemTempAlloc);
    // The loop runs over a local list because each unload calls unregisterBundle, which may change
    // the registry the list came from.
    s_Services->getLoadedBundles(bundles);
    for (LoadedAssetBundle* bundle : bundles)
    {
        if (bundle != nullptr)
            UnloadAssetBundle(bundle, unloadAllLoadedObjects, true);
    }
}

void DeleteLoadedObjectsOfFile(const EngineString& path)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    GetPersistentStore().CollectLoadedIDsOfPath(path, ids);
    // Sorting brings duplicates together for std::unique and fixes the deletion order: {7, 3, 7}
    // becomes {3, 7}.
    std::sort(ids.begin(), ids.end());
    ids.resize_uninitialized(static_cast<size_t>(std::unique(ids.begin(), ids.end()) - ids.begin()));

    // Held over both passes so that no other thread can delete an object between its lookup and
    // its use here.
    LockObjectMutex();
    // Components added at run time would outlive their game object otherwise.
    for (int32_t id : ids)
    {
        Object* object = FindLiveObjectLocked(id);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        // Walks from the last index down, because removing a component shifts those after it. With
        // three components i is 2, 1, 0; with none the body is not entered, and the unsigned index
        // is not used after it wraps.
        for (size_t i = gameObject->GetComponentCount(); i-- > 0;)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            // Persistent components are left to the second pass, which deletes them if their ids
            // belong to the file.
            if (component == nullptr || component->IsPersistent())
                continue;
            // Detached before deletion so that the game object keeps no pointer to a deleted
            // component.
            gameObject->RemoveComponentAtIndex(i);
            DeleteObjectUnlocked(component);
        }
    }
    for (int32_t id : ids)
    {
        // Looked up again rather than remembered from the first pass, since deleting one object
        // may already have removed another in the list.
        Object* object = FindLiveObjectLocked(id);
        if (object != nullptr)
            DeleteObjectUnlocked(object);
    }
    UnlockObjectMutex();
}

void GetAllLoadedAssetBundles(dynamic_array<LoadedAssetBundle*>& out)
{
    s_Services->getLoadedBundles(out);
}

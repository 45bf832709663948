// Unloading asset bundles: the fixed order in which one bundle's objects, identifier mappings,
// files, archive mount and backing file are given up, all bundles at once, and the deletion of the
// loaded objects of one serialized file.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class ArchiveStorageReader;

// Flag of an archive entry that is a serialized file.
inline constexpr uint32_t kArchiveEntrySerializedFile = 4;

// What unloading reads of one loaded bundle; the asset bundle object provides it.
class LoadedAssetBundle
{
public:
    virtual ~LoadedAssetBundle() {}
    virtual int32_t GetBundleInstanceID() const = 0;
    // Null once the bundle was unloaded.
    virtual ArchiveStorageReader* GetArchiveStorage() const = 0;
    virtual size_t GetArchiveEntryCount() const = 0;
    virtual const char* GetArchiveEntryName(size_t index) const = 0;
    virtual uint32_t GetArchiveEntryFlags(size_t index) const = 0;
    virtual const EngineString& GetBackingFilePath() const = 0;
    // The backing file belongs to the cache of downloaded bundles.
    virtual bool IsBackingFileCached() const = 0;
};

// The neighbours unloading calls, installed by the asset bundle code (the built-in table does
// nothing and knows no bundle).
struct AssetBundleUnloadProvider
{
    void (*unregisterBundle)(LoadedAssetBundle* bundle);
    void (*getLoadedBundles)(dynamic_array<LoadedAssetBundle*>& out);
    EngineString (*getArchiveMountFolder)(const char* firstEntryName);
    // Tells the upload manager to close the file at the path.
    void (*closeUploadFile)(const EngineString& path);
    void (*retainArchive)(ArchiveStorageReader* archive);
    void (*releaseArchive)(ArchiveStorageReader* archive);
    void (*unmountArchive)(ArchiveStorageReader* archive);
    // Gives back the file system use taken for a backing file.
    void (*releaseFileSystem)();
};

// null restores the built-in table.
void SetAssetBundleUnloadProvider(const AssetBundleUnloadProvider* services);

void UnloadAssetBundle(LoadedAssetBundle* bundle, bool unloadAllLoadedObjects, bool forgetMappings);
void UnloadAllAssetBundles(bool unloadAllLoadedObjects);
void DeleteLoadedObjectsOfFile(const EngineString& path);
void GetAllLoadedAssetBundles(dynamic_array<LoadedAssetBundle*>& out);

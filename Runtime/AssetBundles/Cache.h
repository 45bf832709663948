// Cache: one folder of cached asset bundles as the caching manager sees it (a counted record with
// the handle scripts hold), and the naming of cache entries. What happens inside one cache belongs
// to the bundle caching code, which derives from Cache.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <atomic>
#include <cstdint>

struct Hash128;

class Cache
{
public:
    Cache(int handle, MemLabel label) : m_ReferenceCount(1), m_Handle(handle), m_Label(label) {}
    virtual ~Cache() {}
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the record and frees it with its label.
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    int GetHandle() const { return m_Handle; }

    // False when the folder cannot be cleared (for example while files are in use).
    virtual bool ClearCache() = 0;
    virtual bool ClearExpiredEntries(int seconds) = 0;
    virtual bool ClearCachedVersion(const EngineString& bundleName, const Hash128& hash) = 0;
    virtual bool ClearCachedVersions(const EngineString& bundleName, const Hash128& hash, bool keepGivenVersion) = 0;
    // Sets outPath to this cache's folder joined with the entry name and fills the entry's files.
    virtual bool FindEntry(const EngineString& entryName, EngineString& outPath, dynamic_array<EngineString>& outFiles) = 0;
    virtual EngineString GetEntryPath(const EngineString& entryName, int flags) = 0;
    virtual void TouchEntry(const EngineString& entryPath, int64_t unixTime) = 0;
    // True when the path was one of this cache's open cached files (now closed and freed).
    virtual bool ReleaseCachedFile(const EngineString& path) = 0;

private:
    std::atomic<int> m_ReferenceCount;
    int m_Handle;
    MemLabel m_Label;
};

// The naming of entries and their time stamps on disk, installed by the bundle caching code.
struct CacheEntryProvider
{
    EngineString (*getCacheEntryName)(const EngineString& url, const EngineString& bundleName, const Hash128& hash);
    // The older, address-based name of the same entry.
    EngineString (*getLegacyCacheEntryName)(const EngineString& url, const Hash128& hash);
    void (*setCacheEntryUsedTime)(const EngineString& entryPath, const dynamic_array<EngineString>& files, int64_t unixTime);
};

// null restores the built-in functions (no names: nothing is ever found; times are not stored).
void SetCacheEntryProvider(const CacheEntryProvider* functions);
EngineString GetCacheEntryName(const EngineString& url, const EngineString& bundleName, const Hash128& hash);
EngineString GetLegacyCacheEntryName(const EngineString& url, const Hash128& hash);
void SetCacheEntryUsedTime(const EngineString& entryPath, const dynamic_array<EngineString>& files, int64_t unixTime);

// The caches found on disk under the cache root, built on first use by the installed scan (one
// reference per element); dropping it releases them so that the next use scans again.
typedef void (*CacheFolderScanProvider)(const EngineString& cacheRoot, dynamic_array<Cache*>& out);
void SetCacheFolderScanProvider(CacheFolderScanProvider scan);
dynamic_array<Cache*>& GetCacheFolderList();
bool HasCacheFolderList();
void DropCacheFolderList();

// CachingManager: the ordered list of asset bundle caches and the operations that work on all of
// them (clearing, finding a cached version, marking use, releasing cached files, handles).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

class Cache;
struct Hash128;

// The user cache folder joined with the sub-path, or the folder itself for an empty sub-path.
EngineString GetCacheRootPath(const EngineString& subPath);

class CachingManager
{
public:
    explicit CachingManager(MemLabel label);
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Cleans the "Temp" folder below the cache root and scans the cache root.
    void Initialize();

    // The list holds one reference on each cache; its order is the search order.
    void AddCache(Cache* cache);
    // The default cache is never removed.
    bool RemoveCache(Cache* cache);
    const dynamic_array<Cache*>& GetCaches() const { return m_Caches; }
    Cache* GetCurrentCacheForWriting() const { return m_CurrentCacheForWriting; }
    void SetCurrentCacheForWriting(Cache* cache) { m_CurrentCacheForWriting = cache; }
    Cache* GetDefaultCache() const { return m_DefaultCache; }
    void SetDefaultCache(Cache* cache) { m_DefaultCache = cache; }

    bool ClearAllCaches();
    bool ClearExpiredEntries(int seconds);
    bool ClearCachedVersion(const EngineString& bundleName, const Hash128& hash);
    bool ClearCachedVersions(const EngineString& bundleName, const Hash128& hash, bool keepGivenVersion);
    bool FindCachedVersion(const EngineString& url, const EngineString& bundleName, const Hash128& hash,
        Cache*& outCache, EngineString& outPath, dynamic_array<EngineString>& outFiles);
    bool IsVersionCached(const EngineString& url, const EngineString& bundleName, const Hash128& hash);
    bool MarkAsUsed(const EngineString& url, const EngineString& bundleName, const Hash128& hash);
    void ReleaseCachedFile(const EngineString& path);
    Cache* FindCacheByHandle(int handle) const;
    int IndexOfCacheByHandle(int handle) const;

private:
    // Entry names become folder names inside a cache; one that could reach outside is refused.
    bool IsUsableEntryName(const EngineString& entryName) const;

    MemLabel m_Label;
    dynamic_array<Cache*> m_Caches;
    Cache* m_CurrentCacheForWriting;
    Cache* m_DefaultCache;
};

// Created (label "CachingManager") and initialised on first use.
CachingManager& GetCachingManager();
// The manager if it was created, else null.
CachingManager* GetCachingManagerIfExists();
void DestroyCachingManager();

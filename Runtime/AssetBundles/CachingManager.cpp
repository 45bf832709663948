// The caching manager's operations over its list of caches, and the cache root path.
#include "Runtime/AssetBundles/CachingManager.h"

#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Passes each request over the caches in list order and stops early: clearing stops at the
    // first cache that fails, finding and releasing at the first that has what is asked for. Entry
    // names are built from bundle names or addresses, so they are checked before a cache looks
    // them up or a folder is moved to them. The list holds a reference on each cache, while the
    // default cache and the cache for writing are plain pointers without one. The first
    // GetCachingManager call creates and initialises the single manager, which lives until
    // DestroyCachingManager.
    CachingManager* s_CachingManager = nullptr;
}

EngineString GetCacheRootPath(const EngineString& subPath)
{
    EngineString folder = GetUserCacheFolder();
    if (subPath.empty())
        return folder;
    return JoinPath(folder, subPath);
}

// Both special caches start as null and are set from outside. Until both are set,
// FindCachedVersion does not try older names.
CachingManager::CachingManager(MemLabel label)
    : m_Label(label)
    , m_Caches(label)
    , m_CurrentCacheForWriting(nullptr)
    , m_DefaultCache(nullptr)
{
}

CachingManager::~CachingManager()
{
    for (Cache* cache : m_Caches)
        cache->Release();
}

void CachingManager::Initialize()
{
    EngineString root = GetCacheRootPath(EngineString());
    // Without a user cache folder there is nothing to clean or scan. Leaving here also keeps the
    // delete below from acting on a "Temp" path that has no root.
    if (root.empty())
        return;
    EngineString temp = GetCacheRootPath(EngineString("Temp"));
    if (DirectoryExists(temp))
        DeleteFileOrDirectory(temp);
    // Called for its effect: it scans the cache root when no folder list exists yet.
    GetCacheFolderList();
}

void CachingManager::AddCache(Cache* cache)
{
    cache->Retain();
    m_Caches.push_back(cache);
}

bool CachingManager::RemoveCache(Cache* cache)
{
    if (cache == nullptr || cache == m_DefaultCache)
        return false;
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i] == cache)
        {
            m_Caches.erase(m_Caches.begin() + i);
            // Done before the Release below, which may destroy the cache and would leave this
            // pointer dangling.
            if (m_CurrentCacheForWriting == cache)
                m_CurrentCacheForWriting = m_DefaultCache;
            cache->Release();
            return true;
        }
    }
    return false;
}

bool CachingManager::ClearAllCaches()
{
    for (Cache* cache : m_Caches)
    {
        // Caches ahead of the failing one stay cleared; the later ones are not asked, and the
        // folder list is kept.
        if (!cache->ClearCache())
            return false;
    }
    DropCacheFolderList();
    return true;
}

bool CachingManager::ClearExpiredEntries(int seconds)
{
    for (Cache* cache : m_Caches)
    {
        if (!cache->ClearExpiredEntries(seconds))
            return false;
    }
    return true;
}

bool CachingManager::IsUsableEntryName(const EngineString& entryName) const
{
    if (IsSafeCacheFolderName(entryName))
        return true;
    ErrorString(Format("Cache entry name '%s' is not a single folder name and is not used", entryName.c_str()).c_str());
    return false;
}

bool CachingManager::ClearCachedVersion(const EngineString& bundleName, const Hash128& hash)
{
    // The caches remove folders named after the bundle: refuse names that would lead outside them.
    EngineString entryName = GetCacheEntryName(EngineString(), bundleName, hash);
    // The name is built only for this check; the caches get the bundle name and the hash.
    if (!entryName.empty() && !IsUsableEntryName(entryName))
        return false;
    for (Cache* cache : m_Caches)
    {
        if (!cache->ClearCachedVersion(bundleName, hash))
            return false;
    }
    return true;
}

bool CachingManager::ClearCachedVersions(const EngineString& bundleName, const Hash128& hash, bool keepGivenVersion)
{
    EngineString entryName = GetCacheEntryName(EngineString(), bundleName, hash);
    if (!entryName.empty() && !IsUsableEntryName(entryName))
        return false;
    for (Cache* cache : m_Caches)
    {
        if (!cache->ClearCachedVersions(bundleName, hash, keepGivenVersion))
            return false;
    }
    return true;
}

// Tries the current name in every cache first, then the older address-based name in the default
// cache alone. A hit on the older name moves the folder, so a lookup can change the disk, also
// when it comes through IsVersionCached or MarkAsUsed. The out values count only when the result
// is true, since a failed search may already have written to them.
bool CachingManager::FindCachedVersion(const EngineString& url, const EngineString& bundleName, const Hash128& hash,
    Cache*& outCache, EngineString& outPath, dynamic_array<EngineString>& outFiles)
{
    EngineString entryName = GetCacheEntryName(url, bundleName, hash);
    if (entryName.empty() || !IsUsableEntryName(entryName))
        return false;
    for (Cache* cache : m_Caches)
    {
        if (cache->FindEntry(entryName, outPath, outFiles))
        {
            outCache = cache;
            return true;
        }
    }
    if (url.empty())
        return false;

    // An entry kept under the older address-based name is moved to the new name in the cache for writing.
    EngineString legacyName = GetLegacyCacheEntryName(url, hash);
    if (m_DefaultCache == nullptr || m_CurrentCacheForWriting == nullptr || legacyName.empty() || !IsUsableEntryName(legacyName))
        return false;
    EngineString legacyPath(kMemString);
    if (!m_DefaultCache->FindEntry(legacyName, legacyPath, outFiles))
        return false;
    // From here outPath names the new folder, while outFiles keeps what the default cache listed
    // for the old one.
    outPath = m_CurrentCacheForWriting->GetEntryPath(entryName, 0);
    if (!ReplaceCacheFolder(legacyPath, outPath))
        return false;
    outCache = m_CurrentCacheForWriting;
    return true;
}

bool CachingManager::IsVersionCached(const EngineString& url, const EngineString& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    EngineString path(kMemTempAlloc);
    dynamic_array<EngineString> files(kMemTempAlloc);
    return FindCachedVersion(url, bundleName, hash, cache, path, files);
}

bool CachingManager::MarkAsUsed(const EngineString& url, const EngineString& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    EngineString path(kMemTempAlloc);
    dynamic_array<EngineString> files(kMemTempAlloc);
    if (!FindCachedVersion(url, bundleName, hash, cache, path, files))
        return false;
    // One clock reading serves both calls, so the stored time and the time given to the cache
    // cannot differ.
    int64_t now = CurrentUnixTime();
    SetCacheEntryUsedTime(path, files, now);
    cache->TouchEntry(path, now);
    return true;
}

void CachingManager::ReleaseCachedFile(const EngineString& path)
{
    for (Cache* cache : m_Caches)
    {
        if (cache->ReleaseCachedFile(path))
            return;
    }
}

Cache* CachingManager::FindCacheByHandle(int handle) const
{
    int index = IndexOfCacheByHandle(handle);
    return index >= 0 ? m_Caches[index] : nullptr;
}

int CachingManager::IndexOfCacheByHandle(int handle) const
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i]->GetHandle() == handle)
            return static_cast<int>(i);
    }
    return -1;
}

CachingManager& GetCachingManager()
{
    if (s_CachingManager == nullptr)
    {
        // The pointer is set before Initialize runs, so code reached from there that asks for the
        // manager gets this one and does not create a second.
        s_CachingManager = KAVRI_NEW(CachingManager, kMemCachingManager)(kMemCachingManager);
        s_CachingManager->Initialize();
    }
    return *s_CachingManager;
}

CachingManager* GetCachingManagerIfExists()
{
    return s_CachingManager;
}

void DestroyCachingManager()
{
    CachingManager* manager = s_CachingManager;
    // Cleared before the delete, so GetCachingManagerIfExists gives null while the caches are
    // being released. A later GetCachingManager call makes a new manager.
    s_CachingManager = nullptr;
    KAVRI_DELETE(manager, kMemCachingManager);
}

// Cache records' counting, the installed entry naming and the list of cache folders found on disk.
#include "Runtime/AssetBundles/Cache.h"

#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
    // An empty name tells the caller that there is no entry to look for.
    EngineString NoEntryName(const EngineString&, const EngineString&, const Hash128&) { return EngineString(kMemString); }
    EngineString NoLegacyEntryName(const EngineString&, const Hash128&) { return EngineString(kMemString); }
    void NoUsedTime(const EngineString&, const dynamic_array<EngineString>&, int64_t) {}

    const CacheEntryProvider kBuiltinEntryFunctions = {NoEntryName, NoLegacyEntryName, NoUsedTime};
    // Stays non-null, since the setter replaces null with the built-in functions; the wrappers
    // below rely on that.
    const CacheEntryProvider* s_EntryFunctions = &kBuiltinEntryFunctions;

    CacheFolderScanProvider s_ScanFunction = nullptr;
    // Null means not built yet, which differs from a built list that is empty.
    dynamic_array<Cache*>* s_CacheFolderList = nullptr;
}

void Cache::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes writes by other holders visible before the record is destroyed.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out because the member is destroyed together with the object, while the label is
        // still needed to free the memory.
        MemLabel label = m_Label;
        KAVRI_DELETE(this, label);
    }
}

void SetCacheEntryProvider(const CacheEntryProvider* functions)
{
    s_EntryFunctions = functions != nullptr ? functions : &kBuiltinEntryFunctions;
}

EngineString GetCacheEntryName(const EngineString& url, const EngineString& bundleName, const Hash128& hash)
{
    return s_EntryFunctions->getCacheEntryName(url, bundleName, hash);
}

EngineString GetLegacyCacheEntryName(const EngineString& url, const Hash128& hash)
{
    return s_EntryFunctions->getLegacyCacheEntryName(url, hash);
}

void SetCacheEntryUsedTime(const EngineString& entryPath, const dynamic_array<EngineString>& files, int64_t unixTime)
{
    s_EntryFunctions->setCacheEntryUsedTime(entryPath, files, unixTime);
}

void SetCacheFolderScanProvider(CacheFolderScanProvider scan)
{
    s_ScanFunction = scan;
}

dynamic_array<Cache*>& GetCacheFolderList()
{
    // Built once and then reused, even when the scan found nothing or none was installed. A scan
    // function set later has no effect until the list is dropped.
    if (s_CacheFolderList == nullptr)
    {
        s_CacheFolderList = KAVRI_NEW(dynamic_array<Cache*>, kMemCachingManager)(kMemCachingManager);
        if (s_ScanFunction != nullptr)
            s_ScanFunction(GetCacheRootPath(EngineString()), *s_CacheFolderList);
    }
    return *s_CacheFolderList;
}

bool HasCacheFolderList()
{
    // Asks without building the list, unlike GetCacheFolderList.
    return s_CacheFolderList != nullptr;
}

void DropCacheFolderList()
{
    dynamic_array<Cache*>* list = s_CacheFolderList;
    if (list == nullptr)
        return;
    // Cleared before the releases, so code run by a cache's destructor sees no list rather than
    // one with released elements.
    s_CacheFolderList = nullptr;
    // Returns the one reference the list holds per element; a cache that someone else retained
    // lives on.
    for (Cache* cache : *list)
        cache->Release();
    KAVRI_DELETE(list, kMemCachingManager);
}

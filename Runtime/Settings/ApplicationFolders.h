// The folders of the running game: data, streaming assets, persistent data and temporary cache.
// The last two are named after the company and product names of the player settings, cleaned in
// one of four ways that earlier players used; a folder that already exists under an earlier way is
// preferred to a new one. Nothing is cached: every call reads the settings and the disk again.
#pragma once

#include "Runtime/Containers/EngineString.h"

// 0 keeps the last byte; 1 replaces it too (both: everything but ASCII letters, digits and white
// space); 2 cleans the company only, 3 both, of the twelve bytes folders cannot hold.
enum ApplicationFolderVariant
{
    kFolderVariantKeepLast = 0,
    kFolderVariantAlphanumeric = 1,
    kFolderVariantCompanyOnly = 2,
    kFolderVariantCurrent = 3,
};

EngineString CleanFolderName(const EngineString& name, int variant, bool isCompany);
// "<company>/<product>" and "<company>_<product>", each cleaned by the variant.
EngineString MakeCompanyProductPath(const EngineString& company, const EngineString& product, int variant);
EngineString MakeCompanyProductName(const EngineString& company, const EngineString& product, int variant);
// The first of variants 0, 1 and 2 that exists below base (true); else the variant-3 path (false).
bool FindCompanyProductFolder(const EngineString& base, const EngineString& company, const EngineString& product, EngineString& path);
// The folder found below base, else the variant-3 folder created with its parents; empty for an
// empty base or a failed creation.
EngineString GetCompanyProductFolder(const EngineString& base, const EngineString& company, const EngineString& product);
// The asset bundle cache's default folder name below base: variant 0 or 1 when a folder of that
// name exists there, else variant 3 (variant 2 is not tried).
EngineString GetDefaultCacheFolderName(const EngineString& base, const EngineString& company, const EngineString& product);

// Over the player settings and the user's folders.
EngineString GetDataPath();
EngineString GetStreamingAssetsPath();
EngineString GetPersistentDataPath();
EngineString GetTemporaryCachePath();
EngineString GetDefaultCacheFolderName();

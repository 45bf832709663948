// Folder names from the company and product names, and the search for a variant that exists.
#include "Runtime/Settings/ApplicationFolders.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace
{
// Works on single bytes, not characters: every byte from 128 up is refused before the ctype calls
// are asked, so a two-byte UTF-8 letter turns into two underscores. The unsigned parameter matters
// too, because isalnum and isspace are undefined for negative values other than EOF.
bool IsKeptByAlphanumericVariants(unsigned char byte)
{
    return byte < 128 && (std::isalnum(byte) != 0 || std::isspace(byte) != 0);
}

bool IsFolderForbidden(unsigned char byte)
{
    static const unsigned char kForbidden[] = {0x00, 0x22, 0x25, 0x2A, 0x2E, 0x2F, 0x3A, 0x3C, 0x3E, 0x3F, 0x5C, 0x7C};
    // The table begins with a zero byte, so the search goes by sizeof; a string search would stop
    // at once.
    return std::memchr(kForbidden, byte, sizeof(kForbidden)) != nullptr;
}

bool DirectoryExists(const EngineString& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as one. A plain file of that
    // name does not.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Variant 2 keeps the product name as it is: one that would climb out of the company folder (a
// ".." component or a leading "/") is never a folder of this game.
bool StaysBelowBase(const EngineString& relative)
{
    const char* text = relative.c_str();
    if (text[0] == '/')
        return false;
    const size_t length = relative.size();
    size_t start = 0;
    // Runs one step past the last byte so that the final component is checked as well, even
    // without a slash after it.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == '/')
        {
            // Only a component of exactly two dots is refused. "../../escape" fails at i = 2 with
            // start = 0, while "a..b" and "..." pass.
            if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

PlayerSettings* Settings()
{
    return GetPlayerSettingsIfPresent();
}
}

EngineString CleanFolderName(const EngineString& name, int variant, bool isCompany)
{
    EngineString cleaned(name.c_str(), name.size());
    if (variant == kFolderVariantCompanyOnly && !isCompany)
        return cleaned;
    const size_t length = cleaned.size();
    // Counts down with an unsigned index: the test comes before the decrement, so i is a valid
    // index in the body and an empty name skips the loop.
    for (size_t i = length; i-- > 0;)
    {
        const unsigned char byte = static_cast<unsigned char>(cleaned[i]);
        bool replace = false;
        // For "Acme Inc." the length is 9, so the byte at index 8 stays whatever it is; a name of
        // one byte is never changed.
        if (variant == kFolderVariantKeepLast)
            replace = i + 1 != length && !IsKeptByAlphanumericVariants(byte);
        else if (variant == kFolderVariantAlphanumeric)
            replace = !IsKeptByAlphanumericVariants(byte);
        else
            replace = IsFolderForbidden(byte);
        if (replace)
            cleaned[i] = '_';
    }
    return cleaned;
}

EngineString MakeCompanyProductPath(const EngineString& company, const EngineString& product, int variant)
{
    return JoinPath(CleanFolderName(company, variant, true), CleanFolderName(product, variant, false));
}

EngineString MakeCompanyProductName(const EngineString& company, const EngineString& product, int variant)
{
    EngineString name = CleanFolderName(company, variant, true);
    name += "_";
    name += CleanFolderName(product, variant, false);
    return name;
}

bool FindCompanyProductFolder(const EngineString& base, const EngineString& company, const EngineString& product, EngineString& path)
{
    // The order decides which folder wins when several exist. Variant 3 is left out because it is
    // the answer when nothing matches.
    for (int variant = kFolderVariantKeepLast; variant <= kFolderVariantCompanyOnly; ++variant)
    {
        // Only variant 2 puts the product into the path uncleaned, so only it needs this check.
        if (variant == kFolderVariantCompanyOnly && !StaysBelowBase(product))
            continue;
        const EngineString relative = MakeCompanyProductPath(company, product, variant);
        path = JoinPath(base, relative);
        if (DirectoryExists(path))
            return true;
    }
    // Overwrites the last path tried, so after false the caller holds the folder to create.
    path = JoinPath(base, MakeCompanyProductPath(company, product, kFolderVariantCurrent));
    return false;
}

EngineString GetCompanyProductFolder(const EngineString& base, const EngineString& company, const EngineString& product)
{
    if (base.empty())
        return EngineString();
    EngineString path;
    if (FindCompanyProductFolder(base, company, product, path))
        return path;
    // An existing variant-3 folder can arrive here too: for "Acme" and "My-Game/2" it is
    // "Acme/My-Game_2", which no earlier variant names. Creation therefore has to report success
    // for a folder that is already there.
    return CreateDirectoryRecursive(path) ? path : EngineString();
}

EngineString GetDefaultCacheFolderName(const EngineString& base, const EngineString& company, const EngineString& product)
{
    for (int variant : {int(kFolderVariantKeepLast), int(kFolderVariantAlphanumeric)})
    {
        const EngineString name = MakeCompanyProductName(company, product, variant);
        // An empty base skips the disk and ends in the variant-3 name. Only a name is returned,
        // and nothing is created.
        if (!base.empty() && DirectoryExists(JoinPath(base, name)))
            return name;
    }
    return MakeCompanyProductName(company, product, kFolderVariantCurrent);
}

EngineString GetDataPath()
{
    return GetDataFolder();
}

EngineString GetStreamingAssetsPath()
{
    return JoinPath(GetDataFolder(), EngineString("StreamingAssets"));
}

// Not a pure getter: the first call may create the folder on disk. Without player settings both
// names are empty and the lookup still runs with them.
EngineString GetPersistentDataPath()
{
    PlayerSettings* settings = Settings();
    const EngineString company = settings != nullptr ? settings->companyName : EngineString();
    const EngineString product = settings != nullptr ? settings->productName : EngineString();
    return GetCompanyProductFolder(GetUserConfigFolder(), company, product);
}

EngineString GetTemporaryCachePath()
{
    PlayerSettings* settings = Settings();
    const EngineString company = settings != nullptr ? settings->companyName : EngineString();
    const EngineString product = settings != nullptr ? settings->productName : EngineString();
    return GetCompanyProductFolder(GetUserCacheFolder(), company, product);
}

EngineString GetDefaultCacheFolderName()
{
    PlayerSettings* settings = Settings();
    const EngineString company = settings != nullptr ? settings->companyName : EngineString();
    const EngineString product = settings != nullptr ? settings->productName : EngineString();
    return GetDefaultCacheFolderName(GetUserCacheFolder(), company, product);
}

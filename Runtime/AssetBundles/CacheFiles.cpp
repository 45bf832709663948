// Cache folder operations through the engine's file system, and the path checks they rely on.
#include "Runtime/AssetBundles/CacheFiles.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FileNameValidity.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>
#include <ctime>

namespace
{
    // Serialises directory creation across threads.
    Mutex& DirectoryCreationMutex()
    {
        // Constructed on the first call, which C++ makes thread-safe, so it does not depend on the
        // initialisation order of globals.
        static Mutex s_Mutex;
        return s_Mutex;
    }

    bool IsOneComponent(const char* text, size_t length)
    {
        // A zero byte is refused as well, because it would cut the name short once it is used as a
        // C string.
        if (length == 0 || memchr(text, '/', length) != nullptr || memchr(text, '\\', length) != nullptr || memchr(text, 0, length) != nullptr)
            return false;
        if (length == 1 && text[0] == '.')
            return false;
        // Only exactly one or two dots are special; "..." and ".a" are accepted as ordinary names.
        if (length == 2 && text[0] == '.' && text[1] == '.')
            return false;
        return true;
    }

    EngineString PercentDecode(const EngineString& text)
    {
        EngineString decoded(kMemTempAlloc);
        const char* s = text.c_str();
        for (size_t i = 0; i < text.size(); ++i)
        {
            // Both digits must lie inside the text: in "%41" i + 2 is 2 and the size 3, so it
            // becomes 4 * 16 + 1 = 65, 'A'. A cut or malformed escape such as "%4" is copied as it
            // is.
            if (s[i] == '%' && i + 2 < text.size() && IsHexDigit(s[i + 1]) && IsHexDigit(s[i + 2]))
            {
                decoded.push_back(static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
                // Skips the two digits, so the result is not decoded again: "%252e" gives "%2e",
                // not ".".
                i += 2;
            }
            else
                decoded.push_back(s[i]);
        }
        return decoded;
    }
}

EngineString EnsureDirectoryExists(const EngineString& path)
{
    // The common case of an existing folder returns without taking the mutex.
    if (DirectoryExists(path))
        return EngineString(path);
    Mutex& mutex = DirectoryCreationMutex();
    mutex.Lock();
    // An empty string reports failure; success returns the given path.
    EngineString result = CreateDirectoryRecursive(path) ? EngineString(path) : EngineString(kMemString);
    mutex.Unlock();
    return result;
}

bool MoveCacheFile(const EngineString& source, const EngineString& destination)
{
    FileEntry sourceEntry(source.c_str());
    FileEntry destinationEntry(destination.c_str());
    // An existing destination is refused, so callers that want to overwrite must remove it first,
    // as ReplaceCacheFolder does.
    if (FileEntryExists(destinationEntry))
    {
        ErrorString(Format("Unable to move cache file '%s' to '%s': destination exists", source.c_str(), destination.c_str()).c_str());
        return false;
    }
    if (FileEntry::Move(sourceEntry, destinationEntry, 0))
    {
        FileEntrySetFileFlags(destinationEntry, 1, 0);
        return true;
    }
    // The error code is read from the source entry, on which the move was called.
    ErrorString(Format("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(), destination.c_str(),
        static_cast<int>(sourceEntry.lastError)).c_str());
    return false;
}

bool ReplaceCacheFolder(const EngineString& source, const EngineString& destination)
{
    // The destination is deleted recursively: a path that climbs out with "..", or names no
    // folder below a root, is never deleted.
    if (!IsPathBelowFolder(destination, EngineString(destination.c_str()[0] == '/' ? "/" : "")))
    {
        ErrorString(Format("Unable to replace cache folder '%s': not a path below a cache folder", destination.c_str()).c_str());
        return false;
    }
    // If the old folder cannot be deleted, the source stays where it is.
    if (DirectoryExists(destination) && !DeleteFileOrDirectory(destination))
        return false;
    EngineString parent = RemoveLastPathComponent(destination);
    // The result is not tested here: without a parent folder the move below fails and reports it.
    if (!parent.empty() && !DirectoryExists(parent))
        CreateDirectoryRecursive(parent);
    return MoveCacheFile(source, destination);
}

int64_t CurrentUnixTime()
{
    return static_cast<int64_t>(time(nullptr));
}

bool IsSafeCacheFolderName(const EngineString& name)
{
    // The name is tested as given and again after decoding. "..%2Fx" has no separator at first,
    // but percent decoding turns it into "../x", which is refused.
    if (!IsOneComponent(name.c_str(), name.size()))
        return false;
    EngineString component(kMemTempAlloc);
    // A name that cannot be unescaped is refused.
    if (!UnescapeFileNameToPathComponent(name, &component))
        return false;
    EngineString percent = PercentDecode(name);
    if (!IsOneComponent(percent.c_str(), percent.size()))
        return false;
    // Both escapes applied in turn must not make a separator either.
    EngineString both = PercentDecode(component);
    return IsOneComponent(both.c_str(), both.size());
}

bool IsPathBelowFolder(const EngineString& path, const EngineString& folder)
{
    // Compare component by component so that "/cache-old" is not taken to be below "/cache".
    const char* p = path.c_str();
    const char* f = folder.c_str();
    size_t pi = 0, fi = 0;
    const size_t pn = path.size(), fn = folder.size();
    // An absolute and a relative path are never related: "/cache/a" is not below "cache".
    if ((pn != 0 && p[0] == '/') != (fn != 0 && f[0] == '/'))
        return false;
    // Finds the next component from i on and moves i past it. Repeated slashes and "." are
    // skipped, so "/cache//./a" yields "cache" and then "a". It returns false at the end of the
    // text.
    auto nextComponent = [](const char* s, size_t n, size_t& i, const char*& begin, size_t& length) {
        for (;;)
        {
            while (i < n && s[i] == '/')
                ++i;
            if (i >= n)
                return false;
            size_t start = i;
            while (i < n && s[i] != '/')
                ++i;
            begin = s + start;
            length = i - start;
            if (length == 1 && begin[0] == '.')
                continue;
            return true;
        }
    };
    const char* pb = nullptr;
    const char* fb = nullptr;
    size_t pl = 0, fl = 0;
    for (;;)
    {
        bool hasFolder = nextComponent(f, fn, fi, fb, fl);
        bool hasPath = nextComponent(p, pn, pi, pb, pl);
        // Refused even where the folder still has components to match, since ".." is not resolved
        // here.
        if (hasPath && pl == 2 && pb[0] == '.' && pb[1] == '.')
            return false;
        // Every folder component has matched by now; the path must have at least one more to be
        // below it.
        if (!hasFolder)
        {
            if (!hasPath)
                return false; // the folder itself
            // The rest of the path must not climb back out.
            for (;;)
            {
                if (!nextComponent(p, pn, pi, pb, pl))
                    return true;
                if (pl == 2 && pb[0] == '.' && pb[1] == '.')
                    return false;
            }
        }
        // A folder containing ".." cannot be compared by its text, so nothing counts as below it.
        if (fl == 2 && fb[0] == '.' && fb[1] == '.')
            return false;
        // Lengths are compared first, so "cache-old" (9) fails against "cache" (5) and memcmp
        // stays inside both components. Bytes must match exactly, including case. A path that ends
        // before the folder does fails too.
        if (!hasPath || pl != fl || memcmp(pb, fb, pl) != 0)
            return false;
    }
}

// Textual path operations over '/'-separated EngineString paths.
#include "Runtime/Utilities/PathNameUtility.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/PathNormalization.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

// Joins, cuts and compares paths purely as text, by scanning for separators and dots. Joining,
// parent lookup and prefix skipping each funnel into one worker (JoinPathInto,
// RemoveLastPathComponentWithSeparators, SkipPastPrefix), so a change there reaches the public
// wrappers, and RebasePath ends in a join as well. Paths returned unchanged are plain copies of
// the input string, while newly built text is mostly given label kMemString. The pointer-returning
// lookups allocate nothing: they give a position inside the caller's text or, for a missing
// extension, the shared kEmptyText.
void JoinPathInto(const EngineString& first, const EngineString& second, EngineString& out)
{
    if (first.empty())
    {
        out = second;
        return;
    }
    if (second.empty())
    {
        out = first;
        return;
    }
    out.reserve(first.size() + second.size() + 1);
    bool firstHasSlash = first.back() == '/';
    bool secondHasSlash = second[0] == '/';
    // From here on text is appended, whereas the two early returns assign, so leftover content in
    // out would end up in front of the joined path.
    out.Append(first);
    // Just one slash is dropped at the seam: "a/" and "/b" give "a/b", but "a//" and "/b" give
    // "a//b".
    if (firstHasSlash && secondHasSlash)
        out.Append(second.c_str() + 1, second.size() - 1);
    else
    {
        if (!firstHasSlash && !secondHasSlash)
            out.push_back('/');
        out.Append(second);
    }
}

EngineString JoinPath(const EngineString& first, const EngineString& second)
{
    EngineString result(kMemString);
    JoinPathInto(first, second, result);
    return result;
}

// Three backward scans move i over trailing separators, the last component and the separators
// before it. For "a/b//" i goes 5, 3, 2, 1 and the result is "a". If i reaches 0 in the first or
// second scan there is no parent; in the third, only separators precede the component, so the
// parent is the root.
EngineString RemoveLastPathComponentWithSeparators(const EngineString& path, const char* separators)
{
    const char* s = path.c_str();
    // strchr also matches the terminating NUL of its search string, so without the zero test a NUL
    // byte inside the path would count as a separator.
    auto isSeparator = [separators](char c) { return c != 0 && strchr(separators, c) != nullptr; };
    size_t i = path.size();
    // Last character that is not a separator.
    while (i > 0 && isSeparator(s[i - 1]))
        --i;
    if (i == 0)
        return EngineString(kMemString);
    // Last separator before it.
    while (i > 0 && !isSeparator(s[i - 1]))
        --i;
    if (i == 0)
        return EngineString(kMemString);
    // Last non-separator before that separator.
    while (i > 0 && isSeparator(s[i - 1]))
        --i;
    if (i == 0)
        return EngineString("/", kMemString);
    // The cut keeps the input's label, unlike the early returns, which use kMemString.
    return path.substr(0, i);
}

EngineString RemoveLastPathComponent(const EngineString& path)
{
    return RemoveLastPathComponentWithSeparators(path, "/");
}

EngineString RemoveLastPlatformPathComponent(const EngineString& path)
{
    return RemoveLastPathComponentWithSeparators(path, "/");
}

EngineString RemoveLastPathComponentAnySeparator(const EngineString& path)
{
    // The engine's and the platform's separator are both '/'.
    return RemoveLastPathComponentWithSeparators(path, "/");
}

EngineString GetLastPathComponent(const EngineString& path)
{
    size_t slash = path.rfind('/');
    if (slash == EngineString::npos)
        return EngineString(path.c_str(), path.size(), kMemString);
    // A trailing slash leaves zero characters here, so "a/" gives an empty component rather than
    // "a".
    return EngineString(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

// Searches backward within length only, but the result points into path and still reads on to its
// own terminator. Without a slash the whole path is the component.
const char* GetLastPathComponentPointer(const char* path, int length)
{
    for (int i = length - 1; i >= 0; --i)
    {
        if (path[i] == '/')
            return path + i + 1;
    }
    return path;
}

EngineString RemoveFirstPathComponent(const EngineString& path)
{
    size_t slash = path.find('/');
    if (slash == EngineString::npos)
        return EngineString(kMemString);
    // The text before a leading slash counts as an empty first component, so "/abc" becomes "abc".
    return EngineString(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

EngineString RemoveLeadingSlash(const EngineString& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return EngineString(path.c_str() + 1, path.size() - 1, kMemString);
    return EngineString(path);
}

// Its address, not its content, marks "no extension": GetPathExtension compares pointers, so
// GetPathExtensionPointer must return this very variable when it finds no dot.
static const char* kEmptyText = "";

const char* GetPathExtensionPointer(const char* path, int length)
{
    for (int i = length - 1; i >= 0; --i)
    {
        if (path[i] == '.')
            return path + i + 1;
        // A slash met before a dot ends the search, so the dot of a folder does not count: "a.b/c"
        // has no extension.
        if (path[i] == '/')
            break;
    }
    return kEmptyText;
}

EngineString GetPathExtension(const EngineString& path)
{
    const char* extension = GetPathExtensionPointer(path.c_str(), static_cast<int>(path.size()));
    if (extension == kEmptyText)
        return EngineString(kMemString);
    return EngineString(extension, static_cast<size_t>(path.c_str() + path.size() - extension), kMemString);
}

EngineString RemovePathExtension(const EngineString& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // The dot must lie after the last slash. In "a.b/c" the dot is at 1 and the slash at 3, so the
    // path comes back unchanged.
    if (dot != EngineString::npos && (slash == EngineString::npos || slash < dot))
        return EngineString(path.c_str(), dot, kMemString);
    return EngineString(path);
}

EngineString AppendPathExtension(const EngineString& path, const EngineString& extension)
{
    if (extension.empty())
        return EngineString(path);
    EngineString result(kMemString);
    result.reserve(path.size() + 1 + extension.size());
    result.Append(path);
    result.push_back('.');
    result.Append(extension);
    return result;
}

EngineString EnsurePathExtension(const EngineString& path, const EngineString& extension)
{
    if (!path.empty() && !extension.empty())
    {
        // The current extension comes without its dot, so the argument must too. A path ending in
        // a dot has an empty one, and "a." with "png" becomes "a..png".
        EngineString current = GetPathExtension(path);
        if (StrICmp(current.c_str(), extension.c_str()) != 0)
        {
            EngineString result(kMemString);
            result.reserve(path.size() + 1 + extension.size());
            result.Append(path);
            result.push_back('.');
            result.Append(extension);
            return result;
        }
    }
    return EngineString(path);
}

bool IsPathVisible(const EngineString& path)
{
    size_t length = path.size();
    if (length == 0)
        return false;
    const char* s = path.c_str();
    if (s[0] == '.')
        return false;
    // Stopping one short of the end keeps s[i + 1] inside the text. The first component has no
    // slash before it, hence the separate test of s[0].
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (s[i] == '/' && s[i + 1] == '.')
            return false;
    }
    return true;
}

char* ConvertBackslashesToSlashes(char* path)
{
    for (; *path != 0; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
    return path;
}

void ConvertStringBackslashesToSlashes(EngineString& text)
{
    char* s = text.GetMutableData();
    // Runs by size and so passes an embedded zero byte, where ConvertBackslashesToSlashes would
    // stop.
    for (size_t i = 0, n = text.size(); i < n; ++i)
    {
        if (s[i] == '\\')
            s[i] = '/';
    }
}

// With atStart a mismatch returns path untouched. The match is by characters, not by whole
// components: "/data.x" after "/data" leaves ".x".
template<bool IgnoreCase>
static const char* SkipPastPrefix(const char* path, const char* prefix, int prefixLength, bool atStart)
{
    const char* p;
    if (atStart)
    {
        int difference = IgnoreCase ? StrNICmp(path, prefix, static_cast<size_t>(prefixLength)) : StrNCmp(path, prefix, static_cast<size_t>(prefixLength));
        if (difference != 0)
            return path;
        p = path + prefixLength;
        if (*p != '/')
            return p;
    }
    else
    {
        const char* found = IgnoreCase ? FindSubstringCaseInsensitive(path, prefix) : FindSubstring(path, prefix);
        // The search reads prefix up to its NUL while the skip uses prefixLength, so the two must
        // agree. After a miss p is path itself and the loop below still removes its leading
        // slashes: "//mnt/x" becomes "mnt/x".
        p = found != nullptr ? found + prefixLength : path;
    }
    while (*p == '/')
        ++p;
    return p;
}

const char* SkipPastPathPrefix(const char* path, const char* prefix, int prefixLength, bool atStart)
{
    return SkipPastPrefix<false>(path, prefix, prefixLength, atStart);
}

const char* SkipPastPathPrefixIgnoreCase(const char* path, const char* prefix, int prefixLength, bool atStart)
{
    return SkipPastPrefix<true>(path, prefix, prefixLength, atStart);
}

EngineString RebasePath(const EngineString& path, const EngineString& oldBase, const EngineString& newBase)
{
    EngineString pathCopy(path.c_str(), path.size(), kMemString);
    EngineString oldCopy(oldBase.c_str(), oldBase.size(), kMemString);
    EngineString newCopy(newBase.c_str(), newBase.size(), kMemString);
    ConvertStringBackslashesToSlashes(pathCopy);
    ConvertStringBackslashesToSlashes(oldCopy);
    ConvertStringBackslashesToSlashes(newCopy);
    // Clamped so that an old base longer than the path leaves an empty remainder instead of
    // wrapping the subtraction below. Slash conversion keeps lengths, so the count fits the
    // converted copies.
    size_t skip = oldCopy.size() < pathCopy.size() ? oldCopy.size() : pathCopy.size();
    EngineString remainder(pathCopy.c_str() + skip, pathCopy.size() - skip, kMemString);
    return JoinPath(newCopy, remainder);
}

bool PathContainsComponent(const EngineString& path, const EngineString& name)
{
    EngineString lowerPath = ToLower(path);
    EngineString lowerName = ToLower(name);
    // Splitting yields no empty pieces, so doubled or outer slashes do not disturb the match and
    // an empty name is never found.
    dynamic_array<EngineString> pieces = SplitToVector(lowerPath.c_str(), lowerPath.size(), '/');
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (pieces[i] == lowerName)
            return true;
    }
    return false;
}

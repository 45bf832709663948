// Path root stripping, textual normalisation and splitting.
#include "Runtime/Utilities/PathNormalization.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

// Reduces a path to a plain form in two stages: StripPathRoot cuts prefixes off the front, then
// NormalizePath resolves the components. Both work on a copy whose backslashes are converted
// first, so later steps look for '/' alone. SkipPathComponents finds where a root ends, returning
// start itself when no slash follows, and RemoveUpTo cuts there but keeps the slash, so the
// remainder stays rooted. SplitToVector supplies the components.
size_t SkipPathComponents(const EngineString& path, size_t start, size_t count)
{
    size_t length = path.size();
    if (start >= length)
        return start;
    size_t slash = path.find('/', start);
    if (slash == EngineString::npos)
        return start;
    size_t position = start;
    for (size_t i = 0; i < count; ++i)
    {
        position = slash + 1;
        if (position == length)
            return position;
        slash = path.find('/', position);
        if (slash == EngineString::npos)
            return position;
    }
    return position;
}

// Removes the characters before position - 1, keeping the '/' before position.
static void RemoveUpTo(EngineString& path, size_t position)
{
    // Position 0 has no slash before it, and subtracting 1 would wrap the unsigned value.
    size_t count = position == 0 ? 0 : position - 1;
    if (count > path.size())
        count = path.size();
    path.Replace(0, count, "", 0);
}

EngineString StripPathRoot(const EngineString& path)
{
    EngineString result(path.c_str(), path.size(), path.GetLabel());
    ConvertStringBackslashesToSlashes(result);

    if (BeginsWith(result, "//?/"))
    {
        // The prefix fills indices 0 to 3, so "UNC/" is looked for at 4 and the server name begins
        // at 8. In "//?/UNC/server/share/x" two components are skipped from 9, position 21 is
        // reached, and "/x" remains.
        bool network = result.Compare(4, 4, "UNC/") == 0;
        // A drive such as "C:" is one component; without a colon two are skipped, as for server
        // and share.
        size_t components = result.find(':', 4) != EngineString::npos ? 1 : 2;
        RemoveUpTo(result, SkipPathComponents(result, network ? 9 : 5, components));
    }
    if (BeginsWith(result, "//./"))
        RemoveUpTo(result, SkipPathComponents(result, 5, 1));
    if (result.size() > 1 && result[0] == '/' && result[1] == '/')
        RemoveUpTo(result, SkipPathComponents(result, 3, 2));
    size_t colon = result.find(':');
    // Everything through the first colon goes, so "C:/x" becomes "/x" and "C:x" becomes "x".
    if (colon != EngineString::npos)
        result.Replace(0, colon + 1, "", 0);
    return result;
}

EngineString NormalizePath(const EngineString& path, uint8_t mode)
{
    EngineString text(path.c_str(), path.size(), path.GetLabel());
    ConvertStringBackslashesToSlashes(text);
    if (text.size() > 1)
    {
        size_t pair = text.Find("//", 0);
        while (pair != EngineString::npos)
        {
            text.Replace(pair, 2, "/", 1);
            // Earlier text holds no pair; a run of three slashes leaves one at the same place.
            pair = text.Find("//", pair);
        }
    }
    EngineString result(path.GetLabel());
    if (text.empty())
        return result;

    // Both ends are noted now because splitting discards empty pieces and with them the outer
    // slashes.
    bool leadingSlash = text[0] == '/';
    bool trailingSlash = text.back() == '/';
    dynamic_array<EngineString> components = SplitToVector(text.c_str(), text.size(), '/');

    size_t i = 0;
    while (i < components.size())
    {
        // Refers into the array, so it must not be used after an erase; each pass fetches it
        // again.
        const EngineString& component = components[i];
        if (component == ".")
        {
            components.erase(components.begin() + i);
        }
        else if (component == "..")
        {
            // A ".." kept for want of a parent cannot be cancelled by a later "..": "../../a" stays.
            if (i > 0 && components[i - 1] != "..")
            {
                // Removes the parent together with the "..", then steps back to what followed
                // them: in "a/b/../c" i goes from 2 to 1, now "c".
                components.erase(components.begin() + i - 1, components.begin() + i + 1);
                --i;
            }
            else if (mode != 0)
                components.erase(components.begin() + i);
            else
                ++i;
        }
        else
            ++i;
    }

    // Nothing is left of "/" or "a/..", and both give an empty string, without a slash.
    if (components.empty())
        return result;
    if (leadingSlash && mode != 1)
        result.push_back('/');
    for (size_t k = 0; k < components.size(); ++k)
    {
        result.Append(components[k]);
        result.push_back('/');
    }
    // The loop put a slash after every component, so the last one is taken off unless the input
    // ended in one.
    if (!trailingSlash)
        result.resize(result.size() - 1);
    return result;
}

EngineString NormalizeFullPath(const EngineString& path, uint8_t mode)
{
    // Roots go first, or a ".." could cancel the drive: "C:/../x" would lose "C:" as if it were a
    // folder.
    return NormalizePath(StripPathRoot(path), mode);
}

dynamic_array<EngineString> SplitToVector(const char* text, size_t length, char separator)
{
    dynamic_array<EngineString> pieces(kMemString);
    size_t start = 0;
    while (start < length)
    {
        const void* hit = memchr(text + start, separator, length - start);
        // Without a further separator the piece runs to length, and start then becomes length + 1,
        // which ends the loop.
        size_t end = hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - text) : length;
        if (end > start)
            pieces.emplace_back(text + start, end - start, kMemString);
        start = end + 1;
    }
    return pieces;
}

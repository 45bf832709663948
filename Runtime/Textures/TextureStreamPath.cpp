// Streamed-data paths confined to the data folder and mounted archives.
#include "Runtime/Textures/TextureStreamPath.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    const char kArchivePrefix[] = "archive:/";

    bool Refuse(const char* path)
    {
        ErrorString(Format("Texture stream path '%s' lies outside the data folder and mounted archives; the data is not read.", path).c_str());
        return false;
    }
}

bool ResolveTextureStreamPath(const char* path, EngineString& out)
{
    if (path == nullptr || path[0] == '\0')
        return Refuse("");
    const size_t prefixLength = sizeof(kArchivePrefix) - 1;
    const bool archive = std::strncmp(path, kArchivePrefix, prefixLength) == 0;
    const char* rest = archive ? path + prefixLength : path;
    // Absolute, drive-qualified, backslashed or other scheme paths never name data-folder files.
    if (rest[0] == '/' || rest[0] == '\\' || std::strchr(rest, ':') != nullptr || std::strchr(rest, '\\') != nullptr)
        return Refuse(path);
    std::vector<std::string> parts;
    const char* cursor = rest;
    while (*cursor != '\0')
    {
        const char* slash = std::strchr(cursor, '/');
        const size_t length = slash != nullptr ? size_t(slash - cursor) : std::strlen(cursor);
        const std::string part(cursor, length);
        if (part == "..")
        {
            if (parts.empty())
                return Refuse(path);
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        cursor += length;
        if (*cursor == '/')
            ++cursor;
    }
    if (parts.empty())
        return Refuse(path);
    std::string joined = archive ? kArchivePrefix : "";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            joined += '/';
        joined += parts[i];
    }
    out = joined.c_str();
    return true;
}

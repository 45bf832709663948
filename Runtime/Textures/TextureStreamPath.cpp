// Streamed-data paths confined to the data folder and mounted archives, and to the owning file's archive.
#include "Runtime/Textures/TextureStreamPath.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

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

    bool RefuseForOwner(const char* path, const char* ownerPath, bool ownerInArchive)
    {
        if (ownerInArchive)
            ErrorString(Format("Texture stream path '%s' lies outside the archive of '%s', the file holding the texture; the data is not read.",
                path, ownerPath).c_str());
        else
            ErrorString(Format("Texture stream path '%s' names an archive, but '%s', the file holding the texture, lies in the data folder; the data is not read.",
                path, ownerPath).c_str());
        return false;
    }

    // The mount folder name of an archive file's path ("CAB-1" of "archive:/CAB-1/CAB-1"); empty
    // when the path names no file inside a mount folder.
    std::string ArchiveMountOf(const char* ownerPath)
    {
        const char* rest = ownerPath + sizeof(kArchivePrefix) - 1;
        const char* slash = std::strchr(rest, '/');
        if (slash == nullptr || slash == rest || slash[1] == '\0')
            return std::string();
        return std::string(rest, size_t(slash - rest));
    }
}

bool ResolveTextureStreamPath(const char* path, const char* ownerPath, EngineString& out)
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
    if (ownerPath != nullptr && ownerPath[0] != '\0')
    {
        const bool ownerInArchive = std::strncmp(ownerPath, kArchivePrefix, prefixLength) == 0;
        // Files of the data folder stay readable from anywhere; archive data only from its own archive.
        if (archive && !ownerInArchive)
            return RefuseForOwner(path, ownerPath, false);
        // The store names files without regard to case; so does this.
        if (archive && (parts.size() < 2 || StrICmp(parts[0].c_str(), ArchiveMountOf(ownerPath).c_str()) != 0))
            return RefuseForOwner(path, ownerPath, true);
    }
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

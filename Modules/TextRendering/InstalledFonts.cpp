// The installed-font walk and index. Built with 64-bit file offsets (TextRendering.cmake): on the
// i386 build the walk would otherwise fail on large inode numbers and leave the index empty.
#include "Modules/TextRendering/InstalledFonts.h"

#include "Modules/TextRendering/FontEngineInternal.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ftw.h>
#include <string>

namespace
{
// Builds a list of font faces on first request and answers lookups from it until it is destroyed.
// The walk only gathers matching paths; after sorting, each file is opened through FreeType and
// its named faces are copied into entries. The walk callback and the index work through unguarded
// static pointers, so calls must not overlap.
const char kSystemFontRoot[] = "/usr/share/fonts";
std::string s_RootForTests;
std::vector<InstalledFontEntry>* s_Index = nullptr;
// nftw passes no user data to its callback, so the target list is reached through this pointer,
// set only during the walk.
std::vector<std::string>* s_WalkFiles = nullptr;

bool HasFontExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a folder: "/a.d/font" has no extension.
    if (dot == nullptr || std::strchr(dot, '/') != nullptr)
        return false;
    std::string extension(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

int CollectFile(const char* path, const struct stat*, int kind, struct FTW*)
{
    if (kind == FTW_F && HasFontExtension(path))
        s_WalkFiles->push_back(path);
    // Zero continues the walk; any other value would end it.
    return 0;
}

void BuildIndex()
{
    // Created before FreeType is asked for, so a failure leaves an empty index and is not retried
    // until the index is destroyed.
    s_Index = new (KAVRI_MALLOC(kMemFont, sizeof(std::vector<InstalledFontEntry>))) std::vector<InstalledFontEntry>();
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    std::vector<std::string> files;
    s_WalkFiles = &files;
    const std::string root = s_RootForTests.empty() ? std::string(kSystemFontRoot) : s_RootForTests;
    // Keeps at most 16 directories open at once and does not follow symbolic links.
    nftw(root.c_str(), CollectFile, 16, FTW_PHYS);
    s_WalkFiles = nullptr;
    // The walk order of a directory is the file system's: sorted, the index is the same everywhere.
    std::sort(files.begin(), files.end());
    for (const std::string& path : files)
    {
        // One is a guess that gets the first face opened; that face then reports the real count,
        // so a collection of three runs through indexes 0 to 2.
        FT_Long faceCount = 1;
        for (FT_Long index = 0; index < faceCount; ++index)
        {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), index, &face) != 0)
                break;
            faceCount = face->num_faces;
            if (face->family_name != nullptr)
            {
                InstalledFontEntry entry;
                entry.family = EngineString(face->family_name, kMemFont);
                entry.styleName = EngineString(face->style_name != nullptr ? face->style_name : "", kMemFont);
                entry.style = FaceStyleOf(face);
                entry.path = EngineString(path.c_str(), kMemFont);
                entry.faceIndex = int32_t(index);
                s_Index->push_back(entry);
            }
            FT_Done_Face(face);
        }
    }
}
}

const std::vector<InstalledFontEntry>& GetInstalledFonts()
{
    if (s_Index == nullptr)
        BuildIndex();
    return *s_Index;
}

// The match is case-sensitive. The pointer leads into the index and dies with it.
const InstalledFontEntry* FindInstalledFont(const char* family, int32_t style)
{
    for (const InstalledFontEntry& entry : GetInstalledFonts())
        if (entry.style == style && std::strcmp(entry.family.c_str(), family) == 0)
            return &entry;
    return nullptr;
}

void DestroyInstalledFontIndex()
{
    if (s_Index == nullptr)
        return;
    // Placement new built the vector in labelled memory, so it is destroyed by hand and then freed
    // under the same label.
    s_Index->~vector();
    KAVRI_FREE(kMemFont, s_Index);
    s_Index = nullptr;
}

void SetInstalledFontRootForTests(const char* root)
{
    s_RootForTests = root != nullptr ? root : "";
    DestroyInstalledFontIndex();
}

// The index of fonts installed on the system: every TrueType, collection, OpenType and dfont
// file below "/usr/share/fonts" (extension in any letter case), opened through FreeType once on
// first need and listed by family name and style.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>
#include <vector>

struct InstalledFontEntry
{
    EngineString family;
    EngineString styleName;
    int32_t style = 0;
    EngineString path;
    int32_t faceIndex = 0;
};

// The first face of that exact family and style; builds the index on first use.
const InstalledFontEntry* FindInstalledFont(const char* family, int32_t style);
// Every indexed face, in walk order (files by path, faces in file order).
const std::vector<InstalledFontEntry>& GetInstalledFonts();
void DestroyInstalledFontIndex();
// Tests point the walk at a tree of their own (null: the system folder); the index is dropped.
void SetInstalledFontRootForTests(const char* root);

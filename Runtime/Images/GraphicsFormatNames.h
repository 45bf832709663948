// Readable names of formats: the description of every GfxFormat built from its descriptor, the
// display and compression family names of texture formats, the colour space names, and the
// console warning of a device that decompresses a texture it cannot sample.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

// Such as "RGBA8 sRGB" or "RGB Compressed DXT1 UNorm"; a valid GfxFormat only.
EngineString GetGfxFormatDescription(GfxFormat format);
void PrintFormatDecompressionWarning(GfxFormat format);

// Constant texts that live as long as the program; any number is accepted.
const char* GetTextureFormatName(int32_t format);
const char* GetTextureCompressionName(int32_t format);
const char* GetColorSpaceName(int32_t colorSpace);

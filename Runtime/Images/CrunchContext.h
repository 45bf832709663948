// The Crunch unpacking context: the models and four palettes of one file, read once, and the
// decoding of each mip level into DXT1, DXT5, DXN, DXT5A, ETC1 or ETC2 (EAC alpha plus colour)
// blocks, face after face.
#pragma once

#include "Runtime/Images/CrunchFormat.h"

#include <cstdint>

struct crnd_context;

inline constexpr uint32_t kCrndContextMagic = 0x1EF9CABD;
// What a context allocation asks the hooks for.
inline constexpr uint32_t kCrndContextAllocationSize = 316;

// Null for a short or malformed header, unreadable models or palettes, or a failed allocation.
// The context neither copies nor frees the bytes.
crnd_context* crnd_open_context(const void* data, uint32_t size);
bool crnd_close_context(crnd_context* context);
bool crnd_query_data(const crnd_context* context, const void** pData, uint32_t* pSize);

// Decodes one level of every face of the file into faceDestinations[face]. Returns false for a
// bad row pitch (0 means the minimal one), a destination smaller than the level, an empty level
// stream, or any endpoint or selector index outside its palette (a corrupt file). The caller
// checks the context; destinationSize is what each face destination really holds.
bool crnd_decode_level(crnd_context* context, const void* levelData, uint32_t levelSize, void** faceDestinations,
    uint32_t destinationSize, uint32_t rowPitch, uint32_t level);
bool crnd_decode_file_level(crnd_context* context, void** faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
    uint32_t level);
bool crnd_decode_level_from(crnd_context* context, const void* levelData, uint32_t levelSize, void** faceDestinations,
    uint32_t destinationSize, uint32_t rowPitch, uint32_t level);

// Bounds of the remapping tables from linear palette order to block index order.
inline constexpr uint8_t kCrnDXTColorSelectorRemap[4] = {0, 2, 3, 1};
inline constexpr uint8_t kCrnETCColorSelectorRemap[4] = {3, 2, 0, 1};
inline constexpr uint8_t kCrnDXTAlphaSelectorRemap[8] = {0, 2, 3, 4, 5, 6, 7, 1};
inline constexpr uint8_t kCrnEACAlphaSelectorRemap[8] = {3, 2, 1, 0, 4, 5, 6, 7};

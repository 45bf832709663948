// Turning a texture's Crunch file into ordinary GPU blocks: every face with its mip chain, laid out
// like any other texture image, and the version test that refuses files of older encoders.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// The returned block holds faces x the full-chain size of (width, height, format) bytes, aligned to
// 16 and allocated under label; the caller frees it with KavriFree and the same label. On success
// size becomes the block's size and format the unpacked texture format. A file whose size differs
// from (width, height), with more faces than asked for or fewer levels than mipCount is refused,
// as is any damage found while unpacking: null, with one error in the log.
void* DecompressCrunchedTexture(const void* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faces, MemLabel label);

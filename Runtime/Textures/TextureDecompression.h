// Whether the current device lacks a block-compressed texture format, so that its pixels are
// decompressed on the CPU before upload (the decoders live with the image code).
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

// True for a compressed format (10-12, 24-36, 41-59, 64, 65) the capabilities record flags as not
// supported; false for every other format.
bool IsCompressedFormatUnsupported(TextureFormat format);

// Texture atlases: packing a list of 2D textures into one atlas texture that grows by powers of
// two until all fit, block-compressed when every input is DXT1 or DXT5 and nothing was scaled.
#pragma once

#include "Runtime/Math/Rect.h"

#include <cstdint>

class Texture2D;

// Fills rects[i] with the rectangle of textures[i] in the atlas (0..1 across it); null entries get
// (0, 0, 0, 0) and repeated textures are packed once. maximumAtlasSize is also limited by the
// device. Negative padding counts as none. On false the rects of non-null entries are not written:
// callers must not read them. With finish, the atlas's mip maps are rebuilt and it is uploaded
// (also when every entry was null), without its CPU copy when makeNoLongerReadable is set.
bool PackTextures(Texture2D* atlas, int32_t maximumAtlasSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool finish, bool makeNoLongerReadable);

// The packing and copying of unique textures (no null entries) into the atlas; extraMipMaps gives
// the atlas mip maps even when no input has them.
bool BuildTextureAtlas(Texture2D* atlas, int32_t maximumAtlasSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool extraMipMaps);

// The font engine over FreeType: the one library on the engine allocator, each font's cache of
// opened faces, the rules that choose the face serving a family, style and character, and glyph
// rasterisation. FreeType's own types stay inside FontEngineInternal.h.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class FaceCache;
class FontImpl;

// The Font class's initialisation and cleanup; safe to call again.
void InitializeFontEngine();
// Every live font's faces are closed first: the library would otherwise free them and the fonts'
// later closing would free them a second time.
void CleanupFontEngine();
bool IsFontEngineReady();

FaceCache* CreateFaceCache();
void DestroyFaceCache(FaceCache* cache);
void CloseAllFaces(FaceCache& cache);
bool IsFaceCacheEmpty(const FaceCache& cache);

// Opens the embedded faces and computes ascent and line spacing when none is stored.
void SetupFontFaces(FontImpl& font);
bool IsRenderableCharacter(int32_t character);
const dynamic_array<EngineString>& GetDefaultFallbackFontNames();
// FreeType load flags of a rendering mode (0 to 3); other modes report an error.
int32_t FontRenderingModeToLoadFlags(int32_t mode);

// The coverage of one glyph (rows x pitch bytes, 0 none, 255 full), borrowed until the next call:
// the caller copies it at once. Null with the outputs untouched when no face has the character;
// null with the outputs set for an empty glyph (a space).
const uint8_t* RenderGlyph(FontImpl& font, uint32_t& width, uint32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
    int32_t character, int32_t size, float scale, uint32_t style);

// The rasteriser the font texture calls: RenderGlyph, or a test's stand-in (null restores it).
typedef const uint8_t* (*RenderGlyphFunction)(FontImpl& font, uint32_t& width, uint32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
    int32_t character, int32_t size, float scale, uint32_t style);
void SetRenderGlyphFunctionForTests(RenderGlyphFunction function);
RenderGlyphFunction GetRenderGlyphFunction();

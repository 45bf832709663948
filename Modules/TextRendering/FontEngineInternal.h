// The font engine's FreeType-facing parts, for the engine's own files, its tests and benchmarks.
#pragma once

#include "Modules/TextRendering/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

struct FaceKey
{
    EngineString familyName;
    int32_t style = 0;
};

// Names by unsigned bytes (a prefix first), then style; case-sensitive.
struct FaceKeyLess
{
    bool operator()(const FaceKey& a, const FaceKey& b) const;
};

class FaceCache
{
public:
    ~FaceCache() { CloseAll(); }
    // The cached value (null included) when present, else the fallback fonts' and installed fonts'.
    FT_Face FindFace(const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts);
    bool Lookup(const FaceKey& key, FT_Face& face) const;
    void Insert(const FaceKey& key, FT_Face face) { m_Faces[key] = face; }
    bool Contains(const FaceKey& key) const { return m_Faces.find(key) != m_Faces.end(); }
    bool IsEmpty() const { return m_Faces.empty(); }
    size_t GetSize() const { return m_Faces.size(); }
    void CloseAll();

private:
    std::map<FaceKey, FT_Face, FaceKeyLess> m_Faces;
};

FT_Library GetFreeTypeLibrary();
int32_t FaceStyleOf(FT_Face face);
FT_Face GetFaceForCharacter(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts, int32_t character);
FT_Face FindFaceForCharacter(FaceCache& cache, const dynamic_array<EngineString>& names, const dynamic_array<PPtr<Font>>& fallbackFonts,
    int32_t style, int32_t character);
bool GetFontMetricsForNames(FaceCache& cache, const dynamic_array<EngineString>& names, int32_t pixelSize,
    const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineHeight);

// The process-wide cache of laid-out texts: each entry holds one text laid out with one set of
// settings, its mesh (position, colour, uv0), its rect and its cursor positions. Entries are
// stamped by frame when used and purged once they went unused for more than 5 frames.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

class Font;
class Mesh;

struct CachedTextMesh
{
    Mesh* mesh = nullptr;
    int32_t fontInstanceID = 0;
    Rectf rect = Rectf(0, 0, 0, 0);
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = false;
    int32_t fontSize = 0;
    float pixelsPerPoint = 1.0f;
    int32_t fontStyle = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    std::vector<uint16_t> text;
    std::vector<Vector2f> cursorPositions;
    int32_t lastUsedFrame = 0;
};

struct TextMeshRequest
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr;
    int32_t anchor = 0;
    int32_t alignment = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = true;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float pixelsPerPoint = 1.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

// Never null; font null means the built-in font (an entry without a font has an empty mesh).
CachedTextMesh* GetCachedTextMesh(const TextMeshRequest& request);
Vector2f GetCursorPixelPosition(const CachedTextMesh& entry, const Rectf& rect, int32_t cursorIndex);
int32_t GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point);
// Where a laid-out text of this rect starts for the anchor: x 0, -w / 2 or -w for anchor columns
// 0, 1, 2 and y 0, h / 2 or h for rows 0, 1, 2 (0 outside 0..8).
Vector2f GetTextAnchorOffset(int32_t anchor, const Rectf& rect);
// The per-frame purge (entries unused for more than 5 frames).
void PurgeCachedTextMeshes();
void ClearCachedTextMeshes();
size_t GetCachedTextMeshCount();

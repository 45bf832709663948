// The text rendering module's services to the rest of the engine (the immediate-mode GUI above
// all), published through SetTextRenderingModule (ModuleInterfaces.h) while the module is
// present: fonts are reached only through it, and callers do nothing when it is absent.
#pragma once

#include <cstdint>

class Object;
struct Rectf;
struct Vector2f;
class Mesh;

// What a caller asks of one laid-out text.
struct TextLayoutRequest
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Object* font = nullptr; // a Font, or null for the built-in font
    int32_t anchor = 0;
    int32_t alignment = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = true;
    bool pixelCorrect = false;
    uint8_t color[4] = {255, 255, 255, 255}; // r, g, b, a
    float pixelsPerPoint = 1.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

// An opaque cached text: valid within the frame it was fetched in.
struct CachedTextMesh;

class TextRenderingModuleInterface
{
public:
    virtual ~TextRenderingModuleInterface() = default;
    virtual CachedTextMesh* GetCachedTextMesh(const TextLayoutRequest& request) = 0;
    virtual Mesh* GetTextMeshMesh(const CachedTextMesh& entry) = 0;
    virtual Rectf GetTextMeshRect(const CachedTextMesh& entry) = 0;
    virtual Vector2f GetCursorPixelPosition(const CachedTextMesh& entry, const Rectf& rect, int32_t cursorIndex) = 0;
    virtual int32_t GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point) = 0;
    virtual void ClearCachedTextMeshes() = 0;
    virtual int32_t CountCharactersThatFit(Object* font, const uint16_t* text, int32_t length, float maxWidth, int32_t size, int32_t style) = 0;
    // The few font reads the GUI makes (null font: the built-in font; 0 without one).
    virtual float GetFontLineSpacing(Object* font) = 0;
    virtual int32_t GetFontSize(Object* font) = 0;
    virtual int32_t GetFontTextureInstanceID(Object* font) = 0;
    // The font's own material (its text shader over its texture), 0 when it has none.
    virtual int32_t GetFontMaterialInstanceID(Object*) { return 0; }
    virtual float GetFontAscent(Object* font) = 0;
};

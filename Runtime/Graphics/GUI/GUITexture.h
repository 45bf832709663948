// GUITexture: a screen-space GUI element showing one texture. Its game object's world position
// (x, y) places its centre and its world scale (x, y) its size, both as fractions of the camera's
// pixel rect; a pixel inset is added on top, and four pixel borders make a nine-slice whose
// corners keep their size. Drawn by the cameras that carry a GUILayer.
#pragma once

#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class PropertySheet;
class Texture;

class GUITexture : public GUIElement
{
public:
    explicit GUITexture(MemLabel label);
    ~GUITexture() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    // Colour (0.5, 0.5, 0.5, 0.5), no borders, no inset; the texture stays.
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passState) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // Caches the texture's size and mip limit, then rebuilds the sheet.
    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    // A new sheet from the GUI texture shader's defaults with the texture bound; without a
    // texture the current sheet stays.
    void RebuildPropertySheet();
    // The 4 x 4 grid over the screen rect (edges snapped) drawn with every pass of the shader.
    void DrawGeometry(const Rectf& screenRect, ShaderPassContext& passState);

    const PropertySheet* GetPropertySheet() const { return m_PropertySheet; }
    int32_t GetTextureInstanceID() const { return m_Texture; }
    int32_t GetCachedWidth() const { return m_CachedWidth; }
    int32_t GetCachedHeight() const { return m_CachedHeight; }
    int32_t GetCachedMipLimit() const { return m_CachedMipLimit; }

    int32_t m_LeftBorder;
    int32_t m_RightBorder;
    int32_t m_TopBorder;
    int32_t m_BottomBorder;
    Rectf m_PixelInset;

private:
    int32_t m_Texture;
    ColorRGBAf m_Color;
    PropertySheet* m_PropertySheet;
    uint32_t m_RenderStateKey;
    int32_t m_CachedWidth;
    int32_t m_CachedHeight;
    int32_t m_CachedMipLimit;
};

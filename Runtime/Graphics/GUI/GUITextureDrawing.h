// Drawing a texture into a rectangle of GUI space: one quad, or a nine-slice whose borders keep
// their size while the middle stretches, tinted with one colour, through a material of the
// caller's choice (the shared GUI texture material by default). Also the GUI matrix that snaps GUI
// rectangles to whole device pixels, and the GUI materials, property names and vertex layout that
// the GUITexture component shares. GUI space has y growing downward; texture v grows upward, so
// a rectangle's lower edge on screen gets the smaller v. No matrices are set here: callers set
// up GUI space on the device first. Main thread only.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class DynamicGeometryBuffer;
struct DynamicGeometryChunk;
class Material;
class PropertySheet;
class Shader;
class Texture;

// Position (three floats), colour (four bytes) and the first texture coordinate.
inline constexpr uint32_t kGUIVertexChannelMask = 13;

struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "a GUI vertex is 24 bytes");

// Triangle lists: the quad's two triangles, and the nine-slice's 4 x 4 grid (vertex 4r + c).
inline constexpr uint32_t kGUIQuadIndexCount = 6;
inline constexpr uint32_t kGUINineSliceVertexCount = 16;
inline constexpr uint32_t kGUINineSliceIndexCount = 54;
extern const uint16_t kGUIQuadIndices[kGUIQuadIndexCount];
extern const uint16_t kGUINineSliceIndices[kGUINineSliceIndexCount];

// Draws a released chunk of GUI vertices for the channels a pass application returned.
void DrawGUIChunk(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, int32_t channels);

// The GUI transform the immediate-mode GUI keeps: both directions and whether it is the identity.
struct GUIMatrixState
{
    Matrix4x4f matrix;
    Matrix4x4f inverse;
    bool isIdentity;
};
const GUIMatrixState& GetGUIMatrixState();
// Both matrices copied; the identity flag within 1e-5.
void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
// Identity, identity, true.
void ResetGUIMatrixState();

// floor(v + 0.5): halves go up (2.5 -> 3, -2.5 -> -2).
float SnapToPixel(float value);
// Snapped in device pixels: through the GUI matrix and back when it is not the identity.
Vector2f AlignPointToDevicePixels(const Vector2f& point);
Rectf AlignRectToDevicePixels(const Rectf& rect);

// Each component clamped to [0, 1], times 255, plus 0.5, truncated.
ColorRGBA32 GUIColorToRGBA32(const ColorRGBAf& color);

// The shared GUI materials, made on first use from "Hidden/Internal-GUITexture" and
// "Hidden/Internal-GUIRoundedRect" through the shader name map. Every drawing entry calls it.
void EnsureGUIMaterials();
// Null before EnsureGUIMaterials has made them (or after the class clean-up).
Material* GetGUITextureMaterial();
Shader* GetGUITextureShader();
Material* GetGUIRoundedRectMaterial();
Shader* GetGUIRoundedRectShader();
// The GUITexture class clean-up: the references become null, the objects stay with the object system.
void ForgetGUIMaterials();
// A GUI texture material of the caller's own (the splash screen makes one on every begin), over
// "Hidden/Internal-GUITexture" with the hide-and-don't-save flags: its instance id, 0 when the
// shader is not found.
int32_t CreateGUITextureMaterialInstance();
// Sets "_MainTex" of that material and applies its pass 0: the channel assignment for an
// immediate draw, 0 when the material is gone or the pass cannot be applied.
int32_t SetGUITextureMaterialPass(int32_t materialID, Texture* texture);

// Property name ids: "_MainTex" and the rounded-rect values.
int32_t GetGUIMainTexName();
int32_t GetGUIRectName();
int32_t GetGUIBorderWidthsName();
int32_t GetGUICornerRadiusesName();

// Binds the texture as "_MainTex" with its scale and offset: the part of the device texture that
// holds the image when the texture is stored padded to a power of two, else (1, 1). The sizes
// decide padding; GUITexture passes the sizes it cached.
void BindGUIMainTexture(PropertySheet& sheet, Texture* texture);
void BindGUIMainTexture(PropertySheet& sheet, Texture* texture, int32_t widthForPadding, int32_t heightForPadding);
// "_Rect", "_CornerRadiuses" and "_BorderWidths" for the rounded-rect shader.
void SetRoundedRectProperties(PropertySheet& sheet, const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses);

// Borders are in GUI units (top at the smaller y); border scale is texels per GUI unit for the
// borders' texture coordinates. A null material selects the GUI texture material; a negative pass
// draws every pass. The material keeps the texture and rounded-rect values afterwards.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color, const Vector4f& borderWidths,
    const Vector4f& cornerRadiuses, Material* material, int32_t pass);
// The shorter forms: no border widths or corner radiuses, and the rest filled in.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass);

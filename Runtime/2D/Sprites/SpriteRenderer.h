// SpriteRenderer: the renderer (renderer type 3) that draws one sprite at its game object's
// transform, tinted and optionally mirrored. It links itself into its sprite's user list, keeps its
// local bounds from the sprite and fills render nodes whose record holds references on the sprite's
// mesh and device buffers.
#pragma once

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class PropertySheet;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimpleValue = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInside = 1,
    kSpriteMaskInteractionVisibleOutside = 2,
};

inline constexpr char kSpriteTilingNeedsFullRectMessage[] =
    "Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change the Mesh Type in the Sprite's import setting to Full Rect";
inline constexpr char kSpriteRendererMaterialsMessage[] =
    "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.";
inline constexpr char kNineSliceTwiceMessage[] = "Attempt to insert 9Slice RenderData twice";
inline constexpr char kSpriteIncompleteMeshMessage[] = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

// Every live renderer's generated (sliced or tiled) render data, so that a device reset can drop
// their buffers. Main thread.
struct NineSliceRenderDataRegistry
{
    // False (with the warning) when the render data is there already.
    static bool Add(SpriteRenderData* data);
    static void Remove(SpriteRenderData* data);
    static size_t GetCount();
    static void DiscardAllGpuBuffers();
};

class SpriteRenderer : public Renderer, public SpriteUser
{
public:
    explicit SpriteRenderer(MemLabel label);
    ~SpriteRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetSpriteID() const { return m_Sprite; }
    void SetSprite(int32_t spriteInstanceID);
    Sprite* GetLinkedSprite() const { return m_LinkedSprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction) { m_MaskInteraction = interaction; }

    // The local bounds the renderer draws in a draw mode.
    AABB GetSpriteBounds(int32_t drawMode) const;

    // SpriteUser.
    void ClearSpriteLink() override;
    void OnSpriteChanged() override;
    // Resolves m_Sprite, relinks the user node and, when asked, recomputes the local bounds.
    void RefreshSpriteLink(bool updateBounds);

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Regenerates the sliced or tiled geometry for the current size and mode (a job; the fence is
    // kept and completed before the geometry is read or replaced).
    void RefreshSpriteGeometry();
    // Whether the renderer draws generated geometry rather than the sprite's own mesh.
    bool DrawsGeneratedGeometry() const;
    // The render data the nodes draw: the generated one or the sprite's.
    const SpriteRenderData* GetDrawnRenderData() const;
    const JobFence& GetGeometryFence() const { return m_GeometryFence; }
    // The tiling state 2D colliders follow: the draw mode always, the rest only with a sprite.
    void GetTilingProperty(SpriteTilingProperty& out) const;
    // "OnSpriteTilingPropertyChange" to the game object's components when the property changed.
    void SendTilingPropertyIfChanged();
    // Whether the sprite's render data is a full rectangle (the only kind that is sliced or tiled).
    bool ShouldSupportTiling() const;

    // Whether the linked sprite is ready to draw without main-thread work.
    bool IsReadyForJobs() const;
    // Main-thread preparation: texture coordinates and buffers of the linked sprite.
    bool PrepareSprite();

    // Stored members.
    int32_t m_Sprite = 0;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_DrawMode = kSpriteDrawModeSimpleValue;
    Vector2f m_Size = Vector2f(1, 1);
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    bool m_WasSpriteAssigned = false;
    int32_t m_MaskInteraction = kSpriteMaskInteractionNone;

    // Keeps the drawn size when the draw mode changes: the transform's x and y scale take the
    // ratio of the old bounds to the new mode's.
    void AdjustScaleForDrawMode();

private:
    void UpdateLocalBounds();
    // The node's properties: the sprite's texture, the colour and the flips.
    PropertySheet* BuildNodeProperties(Texture2D* texture);

    Sprite* m_LinkedSprite = nullptr;
    SpriteUserNode m_SpriteNode;
    // The target of the generated geometry; never null while the renderer lives.
    SpriteRenderData* m_SlicedRenderData = nullptr;
    JobFence m_GeometryFence;
    bool m_GeneratedGeometryValid = false;
    SpriteTilingProperty m_LastTilingProperty;
    bool m_TilingPropertySent = false;
};

// The record a sprite render node carries: the sprite's colour and flips (first, so the node's data
// is also the SpriteDrawData the instanced fill reads), the mesh draw data and the mask interaction.
struct SpriteNodeRecord;
void SpriteNodeCleanupCallback(RenderNodeQueue& queue, uint32_t nodeIndex);
// A run of sprite nodes cut into batches by the sprite limits (SpriteBatching.h), each transformed
// to world space with its colour and flips into one dynamic chunk and drawn under its mask
// interaction's stencil test; "_RendererColor" and "_Flip" are set neutral. Instanced runs draw every
// node from its buffer set, colour and flips per instance.
void DrawSpriteNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatch& run, int32_t channels);
// One sprite node: its local vertices with the renderer's colour and flips written into a dynamic
// chunk, drawn under the device's world matrix (and the node's stencil test when masked).
void DrawSpriteRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
// The draw of a node whose renderer has a mask interaction (the same draw; its own name so that a
// masked node is recognisable).
void DrawMaskedSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);

// The draw callbacks sprite nodes use (the mesh draw path's); MeshRenderer.h's provider.
struct MeshNodeDrawProvider;

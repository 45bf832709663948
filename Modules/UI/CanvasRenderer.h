// CanvasRenderer: the component through which one user-interface element hands its drawing state
// (mesh, materials, textures, colour, clipping, culling, a pop record after its children) to the
// nearest canvas above it. Setters store and mark what changed; once per frame the canvas has the
// changed renderers rewrite exactly those fields of their records.
#pragma once

#include "Modules/UI/CanvasRenderList.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Canvas;
class MessageHandlers;
class Material;
class Mesh;
class Texture;
struct JobFence;
struct SharedMeshData;

enum CanvasRendererDirtyFlags : uint16_t
{
    kCanvasRendererBoundsDirty = 0x001,
    kCanvasRendererTransformDirty = 0x002,
    kCanvasRendererLocalBoundsDirty = 0x004,
    kCanvasRendererMaterialsDirty = 0x008,
    kCanvasRendererClipRectDirty = 0x010,
    kCanvasRendererMeshDirty = 0x020,
    kCanvasRendererColorDirty = 0x040,
    kCanvasRendererGroupAlphaDirty = 0x080,
    kCanvasRendererRecordIndexDirty = 0x100,
    kCanvasRendererCullDirty = 0x200,
    kCanvasRendererSyncWhileInactive = 0x400,
    kCanvasRendererBatchesDirty = 0x800,
};

inline constexpr char kCanvasRendererMaterialIndexMessage[] = "Failed setting material. Index is out of bounds.";
inline constexpr char kCanvasRendererTooManySubMeshesMessage[] = "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.";

class CanvasRenderer : public Component
{
public:
    explicit CanvasRenderer(MemLabel label);
    ~CanvasRenderer() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void OnWillDestroy() override;
    void Deactivate(int deactivationMode) override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_HasRectClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetMesh(Mesh* mesh);
    // False (reported, nothing changed) for an index outside the slots.
    bool SetMaterial(Material* material, int32_t index);
    Material* GetMaterial(int32_t index) const;
    void SetMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    bool SetPopMaterial(Material* material, int32_t index);
    Material* GetPopMaterial(int32_t index) const;
    void SetPopMaterialCount(int32_t count);
    int32_t GetPopMaterialCount() const { return int32_t(m_PopMaterials.size()); }
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void Clear();
    bool HasMoved();
    int32_t GetRelativeDepth() const { return m_MainHandle.IsAttached() ? m_MainHandle.recordIndex : -1; }
    int32_t GetAbsoluteDepth() const { return m_MainHandle.IsAttached() ? m_MainHandle.absoluteDepth : -1; }

    // Rewrites the record fields of the set dirty bits (called by UIManager::SyncDirtyRenderers).
    void SyncRecord();
    // Called by the canvas while it rebuilds its render list in hierarchy order.
    void AttachToRenderList(JobFence& batchFence, Canvas* canvas, bool pop);
    // The three change systems, over every canvas renderer.
    static void ProcessAllTransformChanges();

    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    const CanvasRenderHandle& GetMainHandle() const { return m_MainHandle; }
    CanvasRenderHandle& GetMainHandle() { return m_MainHandle; }
    const CanvasRenderHandle& GetPopHandle() const { return m_PopHandle; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }
    int32_t GetIndexContribution() const { return m_IndexContribution; }
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    int32_t GetTextureID() const { return m_TextureID; }
    bool IsAlphaOnlyTexture() const { return m_AlphaOnlyTexture; }

    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

    static void InitializeClass();
    static void CleanupClass();
    // Its two message handlers (the class initialisation registers them; a test that rebuilt
    // the table registers them again).
    static void RegisterMessageHandlers(MessageHandlers& table);

private:
    void MarkDirty(uint16_t bits);
    bool ReattachToCanvas();
    void WalkUpHierarchyDirty(Canvas* start);
    void UpdateGeometryCounts();
    void SyncMaterials();
    void ProcessParentChange();
    void ProcessSiblingOrderChange();
    void ProcessTransformChange();
    static bool SetMaterialIn(dynamic_array<int32_t>& slots, Material* material, int32_t index, bool& changed);
    static void ResizeSlots(dynamic_array<int32_t>& slots, int32_t count);

    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData;
    BoundsMinMax m_LocalBounds;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_TextureID;
    int32_t m_AlphaTextureID;
    Vector2f m_TexelSize;
    Vector2f m_TextureSize;
    bool m_AlphaOnlyTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_HasRectClipping;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    bool m_Registered;
    CanvasRenderHandle m_MainHandle;
    CanvasRenderHandle m_PopHandle;
};

bool RegisterCanvasRendererClass();

// Canvas: the component that turns a subtree of the scene into one user-interface drawing surface.
// Its canvas renderers' records are batched on job workers; the result is drawn over a display
// (ScreenSpaceOverlay), in front of a camera (ScreenSpaceCamera) or in the world (WorldSpace). A
// canvas below another is nested: it keeps its own records and batches but takes the render mode,
// scale factor, camera and target display of its root, and by default its drawing order.
#pragma once

#include "Modules/UI/CanvasBatchData.h"
#include "Modules/UI/CanvasRenderList.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/IntermediateRendererKinds/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Camera;
class RectTransform;
class Transform;
class MessageHandlers;
struct MessageIdentifier;

enum RenderMode : int32_t
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2,
};

extern MessageIdentifier kCanvasHierarchyChanged;

class Canvas : public Behaviour
{
public:
    explicit Canvas(MemLabel label);
    ~Canvas() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void OnWillDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Releases the batch output and marks the canvas dirty.
    virtual void InvalidateBatchData();

    // --- Derived values (walk the parent links) ---
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    Canvas* GetSortingRootCanvas();
    const Canvas* GetSortingRootCanvas() const;
    int32_t GetRenderMode() const;
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    int16_t GetSortingOrder() const;
    int32_t GetSortingLayerID() const;
    bool GetPixelPerfect() const;
    int32_t GetTargetDisplay() const;
    float GetSortingGridNormalizedSize() const;
    // The root's camera, loaded on demand; null when it does not resolve.
    Camera* GetWorldCamera() const;
    int32_t GetWorldCameraID() const;

    // --- Properties ---
    void SetRenderMode(int32_t mode);
    void SetWorldCamera(int32_t cameraInstanceID);
    float GetScaleFactor() const;
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float value);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int32_t order);
    void SetTargetDisplay(int32_t display);
    void SetSortingGridNormalizedSize(float value);
    void SetSortingLayerID(int32_t id);
    EngineString GetSortingLayerName() const;
    void SetSortingLayerName(const EngineString& name);
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannels(int32_t flags);
    void RefreshSortingLayerValue();
    bool IsDestroyPending() const { return m_DestroyPending; }

    // --- Placement ---
    void UpdateCanvasRectTransform(bool alignWithCamera);
    void AlignWithCamera();
    Rectf GetPixelRect() const;

    // --- Hierarchy and sorting ---
    void UpdateParentCanvas();
    static void AddNestedCanvas(Canvas& parent, Canvas& child);
    static void RemoveNestedCanvas(Canvas& parent, Canvas& child);
    static bool IsNestedCanvas(const Canvas& parent, const Canvas& child);
    void OnOverrideSortingChanged();
    void UpdateRootMatrix();
    void AssignDepths();
    const BoundsMinMax& GetHierarchyBounds();
    BoundsMinMax GetSortingRootHierarchyBounds();
    void MarkHierarchyBoundsDirty();
    void MarkNestedHierarchyDirty();
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetNestedOrderKey() const { return m_NestedOrderKey; }

    // --- Update pass ---
    void UpdateCanvas(bool placeFirst);
    void ProcessTransformChanges();
    void SyncHierarchy();
    void CollectRenderRecords(Transform& transform, int32_t& counter);
    float GetCanvasAlpha() const;
    int32_t GetMinSortingCellSize() const;

    // --- Drawing and hand-over ---
    void WaitForBatches();
    void DrawOverlay();
    void DrawOverlayBatch(const CanvasBatch& batch, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
    Matrix4x4f GetOverlayProjectionMatrix();
    void ApplyOverlayMatrices();
    void AddBatchesToCamera(Camera* camera, uint16_t& counter, bool ignoreCameraEnabled);
    void AddBatchToCamera(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera, uint16_t id);
    bool BatchUsesClipRect(const CanvasBatch& batch) const;

    void MarkDirty() { m_RenderList.MarkDirty(); }
    CanvasRenderList& GetRenderList() { return m_RenderList; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    CanvasBatchUserList& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    Transform* GetTransform() const;
    RectTransform* GetRectTransform() const;

    // --- Class callbacks ---
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);
    static void CleanupClass();
    static int GetTransformSystem();
    static int GetSiblingSystem();
    static int GetHierarchySystem();

    // Stored fields.
    int32_t m_RenderMode;
    int32_t m_CameraID;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_AdditionalShaderChannelsFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

private:
    void SetSortingLayerIDUnchecked(int32_t id);
    void SendToSelfAndChildren(const MessageIdentifier& message);

    Matrix4x4f m_OverlayMatrix;
    CanvasRenderList m_RenderList;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas;
    float m_NestedOrderKey;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    BoundsMinMax m_HierarchyBounds;
    bool m_HierarchyBoundsStale;
    bool m_DestroyPending;
    float m_AppliedPlaneDistance;
    bool m_AppliedPixelPerfect;
    bool m_AppliedOverrideSorting;
    float m_AppliedGridSize;
    int16_t m_CachedSortingLayerValue;
    dynamic_array<Canvas*> m_NestedCanvases;
    CanvasBatchUserList m_IntermediateRenderers;
};

// The display's rendering size in pixels; the main screen's for display 0 and for indices
// outside the display list.
Vector2f GetRenderingDisplaySize(int32_t display);
// Tests: where the sizes come from (null: the display list and the screen manager).
struct RenderingDisplaySizeFunctions
{
    int32_t (*displayCount)();
    Vector2f (*displaySize)(int32_t display);
    Vector2f (*screenSize)();
};
void SetRenderingDisplaySizeFunctionsForTests(const RenderingDisplaySizeFunctions* functions);
// The sorting key of a canvas's batches handed to cameras: sorting layer value and order, each
// moved by 32768, in the high and low 16 bits.
uint32_t CanvasSortingKey(int32_t sortingLayerValue, int16_t sortingOrder);
// The world-to-local matrix of the root canvas's transform.
Matrix4x4f GetRootCanvasWorldToLocal(const Canvas& canvas);
// The alpha of the enabled canvas groups from `from` up to, not including, `stop`, times inherited.
float GetCanvasGroupAlpha(const Transform* from, const Transform* stop, float inherited);
// Registers the class's factory and callbacks (a static initialiser calls it).
bool RegisterCanvasClass();

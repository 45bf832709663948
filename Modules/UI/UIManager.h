// The UI singleton: the registered canvases in drawing order and, per canvas, the canvas
// renderers waiting to rewrite their records; and the frame callbacks that place, update, hand
// over and draw the canvases at their fixed points of the frame.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>
#include <map>
#include <set>

class Camera;
class Canvas;
class CanvasRenderer;

class UIManager
{
public:
    UIManager();
    virtual void DoNothing() {}
    virtual ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void ClearDirtyRenderers(Canvas* canvas);
    void DirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void SyncDirtyRenderers(Canvas* canvas);
    bool IsRendererDirty(const Canvas* canvas, const CanvasRenderer& renderer) const;
    size_t GetDirtyRendererCount(const Canvas* canvas) const;

    void SortCanvases();
    // The index in the list; the list's length when not listed.
    int32_t GetRenderOrder(const Canvas& canvas) const;
    void MarkAllCanvasesHierarchyDirty();
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    // --- Frame callbacks ---
    void PlaceCanvases();
    void AlignCameraCanvases();
    void UpdateCanvases();
    void AddCanvasesToCameras(uint32_t cameraListMask);
    void AddCanvasesToCamera(Camera& camera);
    void DrawOverlayCanvases(int32_t display);

private:
    dynamic_array<Canvas*> m_Canvases;
    // Ordered by address, as the list of renderers to synchronise is.
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null before InitializeUIManager and after ShutdownUIManager.
UIManager* GetUIManager();
void InitializeUIManager();
void ShutdownUIManager();
bool CompareManagedCanvases(const Canvas* a, const Canvas* b);
bool CompareNestedCanvases(const Canvas* a, const Canvas* b);

enum CameraListMask : uint32_t
{
    kCameraListScreen = 1,
    kCameraListTexture = 2,
};

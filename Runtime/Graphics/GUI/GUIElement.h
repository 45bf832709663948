// Screen-space GUI elements: the common base of the components that draw themselves over a
// camera's image (GUITexture here, GUIText with text rendering), and the process-wide registry of
// enabled elements. Enabling and disabling only queue a change; the changes are applied in one
// batch when a GUI layer next renders, so an element enabled and disabled within a frame never
// enters the set. Main thread only.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>
#include <functional>
#include <set>

struct ShaderPassContext;

class GUIElement : public Behaviour
{
public:
    explicit GUIElement(MemLabel label) : Behaviour(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Queue an add / a remove of this element's id.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element for a camera whose pixel rect is cameraRect (only its size matters).
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passState) = 0;
    // In pixels from the lower left corner of the camera's pixel rect, y up; only the size of
    // cameraRect enters into it.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Left and lower edges inside, right and upper edges outside; NaN is outside.
    bool HitTest(const Vector2f& screenPosition, const Rectf& cameraRect);
    // The z of the transform's local position (0 without a transform).
    float GetDepth() const;
    // The game object's layer (0 without a game object).
    uint32_t GetLayerOfGameObject() const;
};

// a's depth is less than b's: elements with a larger local z draw later, over the others.
bool CompareGUIElementDepth(const GUIElement* a, const GUIElement* b);

struct GUIElementChange
{
    uint8_t kind; // 1 = add, 0 = remove
    int32_t instanceID;
};

class GUIElementRegistry
{
public:
    typedef std::set<int32_t, std::less<int32_t>, MemoryPoolAllocator<int32_t>> ElementSet;

    explicit GUIElementRegistry(MemoryPool* pool);

    void QueueChange(uint8_t kind, int32_t instanceID);
    // Adds and removes in the order they were made; the pending list keeps its capacity.
    void ApplyPendingChanges();
    const ElementSet& GetElements() const { return m_Elements; }
    const dynamic_array<GUIElementChange>& GetPending() const { return m_Pending; }

private:
    ElementSet m_Elements;
    dynamic_array<GUIElementChange> m_Pending;
};

// Created by the GUILayer class start-up (or at first use) and destroyed by its clean-up.
GUIElementRegistry& GetGUIElementRegistry();
void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();

// The set's node pool ("mempoolalloc", bubbles of 32 KiB); a runtime initialise and clean-up pair.
void InitializeGUIElementPool();
void CleanupGUIElementPool();

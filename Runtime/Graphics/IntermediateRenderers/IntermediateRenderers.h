// IntermediateRenderers: one list of queued intermediate renderers, as scene renderer entries (the
// scene renderer table's format, so that culling walks it as one more renderer list) and their
// world bounds at the same indices; emptied once a camera has drawn it, which destroys the
// renderers it held.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/AABB.h"

#include <cstddef>
#include <cstdint>

class IntermediateRenderer;

class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}

    // Appends the renderer's entry (its scene mask, layer, shadow casting) and world bounds; the
    // list owns the renderer from then on.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers past n and shortens the list to n (a longer n is ignored).
    void Resize(size_t n);
    // Destroys every queued renderer; the flag is not used by the kinds here.
    void Clear(bool) { Resize(0); }
    // Frees the two arrays' storage.
    void FreeMemory();

    size_t GetRendererCount() const { return m_Nodes.size(); }
    bool IsEmpty() const { return m_Nodes.empty(); }
    IntermediateRenderer* GetRenderer(size_t index) const;
    const SceneRendererEntry* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    // The list as a culling renderer list.
    RendererList GetRendererList() const { return RendererList{m_Bounds.data(), m_Nodes.data(), int32_t(m_Nodes.size())}; }

private:
    dynamic_array<SceneRendererEntry> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

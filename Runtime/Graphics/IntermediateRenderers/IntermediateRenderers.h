// IntermediateRenderers: one list of queued intermediate renderers and the scene nodes that
// place them; emptied once a camera has drawn it, which destroys the renderers it held.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class IntermediateRenderer;

class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_Renderers(kMemDynamicArray), m_SceneNodes(kMemDynamicArray) {}

    void Add(IntermediateRenderer* renderer, uint32_t sceneNode)
    {
        m_Renderers.push_back(renderer);
        m_SceneNodes.push_back(sceneNode);
    }
    // Destroys the queued renderers and empties the list; the flag is not used by the kinds here.
    void Clear(bool flag);
    // Frees the two arrays' storage.
    void FreeMemory();

    size_t GetRendererCount() const { return m_Renderers.size(); }
    bool IsEmpty() const { return m_Renderers.empty(); }
    const dynamic_array<IntermediateRenderer*>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<uint32_t>& GetSceneNodes() const { return m_SceneNodes; }

private:
    dynamic_array<IntermediateRenderer*> m_Renderers;
    dynamic_array<uint32_t> m_SceneNodes;
};

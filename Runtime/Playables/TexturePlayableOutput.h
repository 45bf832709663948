// The output that fills a render texture from a tree of texture playables: in process phase 6
// the tree is drawn inputs first, then the start playable's texture is copied into the target at
// equal size or blitted scaled otherwise; without a texture the target is cleared. Destroying the
// output clears its target.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/PlayableOutput.h"

#include <cstdint>

class RenderTexture;

class TexturePlayableOutput : public PlayableOutput
{
public:
    TexturePlayableOutput(PlayableGraph* graph, uint32_t nameHash) : PlayableOutput(graph, nameHash) {}

    void OnDestroy() override;
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    int32_t GetOutputKind() const override { return kPlayableOutputTexture; }
    void RegisterProcessFunctions(PlayableProcessLists& lists) override;
    void OnTopologyChanged() override {}

    void SetTarget(int32_t instanceID) { m_Target = instanceID; }
    void SetTarget(RenderTexture* texture);
    RenderTexture* GetTarget() const;
    int32_t GetTargetInstanceID() const { return m_Target; }

    // The process function of phase 6, with every texture output of the evaluated graphs.
    static void ProcessTextureOutputs(dynamic_array<PlayableOutput*>& outputs);

private:
    int32_t m_Target = 0;
};

// A texture output (label "Director") linked as the newest output of the graph.
TexturePlayableOutput* CreateTexturePlayableOutput(PlayableGraph& graph, const char* name);

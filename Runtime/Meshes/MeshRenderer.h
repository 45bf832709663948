// MeshRenderer: the renderer that draws the mesh its MeshFilter names, optionally with a second
// mesh whose vertex streams are drawn beside the main mesh's. It resolves the ids to meshes, links
// itself into each mesh's user list, keeps its local bounds from the mesh, and fills render nodes
// (renderer type 1) with a MeshDrawData that holds the meshes' shared data and GPU buffers.
#pragma once

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawData.h"

#include <cstdint>

class MessageHandlers;

class MeshRenderer : public Renderer
{
public:
    explicit MeshRenderer(MemLabel label);
    ~MeshRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    // Into the engine's message table, by whoever builds it: test stand-ins answer as these classes.
    static void RegisterMessageHandlers(MessageHandlers& table);

    int32_t GetCachedMesh() const { return m_CachedMeshID; }
    // Stores the id handed over by the filter and re-resolves.
    void SetCachedMesh(int32_t meshInstanceID);
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(Mesh* mesh);
    // Re-resolves both meshes, relinks the user nodes and recomputes the local bounds.
    void UpdateCachedMesh();
    Mesh* GetResolvedMesh() const { return m_CachedMesh; }
    Mesh* GetResolvedAdditionalMesh() const { return m_AdditionalStreamsMesh; }

    // The mesh went away: the id stays, so handing it over again relinks once it exists again.
    void OnMeshDeleted();
    void OnMeshBoundsChanged();

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The mesh's id while the renderer draws a statically batched range of it, else 0.
    int32_t GetStaticBatchMeshID() const override;

    // After loading, the meshes are resolved and linked again.
    void OnLoaded() override;
    void CleanupBeforeDestroy() override;

    // Stored form: the Renderer level, then "m_AdditionalVertexStreams" (the filter's mesh is
    // never stored here; it comes from the filter at load time).
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint8_t m_TreeWindFlag;

private:
    Mesh* m_CachedMesh;
    Mesh* m_AdditionalStreamsMesh;
    MeshUserNode m_MeshUserNode;
    MeshUserNode m_AdditionalStreamsUserNode;
    int32_t m_CachedMeshID;
    int32_t m_AdditionalVertexStreams;
};

// How mesh nodes draw, singly and in batches: the renderers' mesh draw path installs it
// (Runtime/Graphics/Drawing/MeshDrawPath.cpp); without it the nodes carry no draw callbacks.
struct MeshNodeDrawProvider
{
    RenderNodeDrawFunction draw;
    RenderNodeBatchedDrawFunction drawBatched;
};
void SetMeshNodeDrawProvider(const MeshNodeDrawProvider* provider);
// Null until the draw path installed it; other renderers whose nodes carry a MeshDrawData use it too.
const MeshNodeDrawProvider* GetMeshNodeDrawProvider();

// The renderer's local bounds for a mesh: the sub-meshes of its static batch range, else the mesh's.
void ComputeRendererMeshBounds(AABB& out, const Renderer& renderer, const Mesh& mesh);

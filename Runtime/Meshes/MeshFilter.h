// MeshFilter: names the mesh its game object shows and hands it to the MeshRenderer of the same
// game object whenever it may have changed, then tells the game object's components with
// "OnMeshFilterChanged". It never draws and never loads mesh data; it only forwards the reference.
#pragma once

#include "Runtime/Scene/Component.h"

#include <cstdint>

class Mesh;
class MessageHandlers;
struct MessageIdentifier;

extern MessageIdentifier kMeshFilterChanged;

class MeshFilter : public Component
{
public:
    explicit MeshFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    // Into the engine's message table, by whoever builds it: test stand-ins answer as these classes.
    static void RegisterMessageHandlers(MessageHandlers& table);

    // Hands the mesh over, comparing first, and tells the components.
    void OnLoaded() override;
    // Clears the renderer's mesh (not this filter's) before the game object goes.
    void OnWillDestroy() override;

    // The mesh instance id; 0 for none.
    int32_t GetSharedMesh() const { return m_Mesh; }
    // Stores the id and hands it over even when it is the same.
    void SetSharedMesh(int32_t meshInstanceID);
    // The same for a mesh object (null for none).
    void SetInstantiatedMesh(Mesh* mesh);
    // A mesh of this filter's own, copied from the shared one on first use (an empty one when
    // there is none) and adopted; a statically batched renderer keeps its sub-mesh range.
    Mesh* GetInstantiatedMesh();

    // Stored form: the Component level, then "m_Mesh".
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void HandOver(bool compare);

    int32_t m_Mesh;
};

// NavMeshData: the stored navigation mesh of one agent type: its tile blobs with the hashes of
// their build inputs, the settings they were built with, height sources, bake-made links, the
// source bounds of the last build and the placement used when it is added without one.
#pragma once

#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Utilities/Hash128.h"

// One tile: a complete blob (or nothing) and the hash of the inputs it was built from.
struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData;
    Hash128 m_Hash;

    NavMeshTileData() : m_MeshData(kMemDynamicArray) {}
    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct HeightmapData
{
    Vector3f position;
    PPtr<Object> terrainData;

    HeightmapData() : position(0.0f, 0.0f, 0.0f) {}
    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(terrainData, "terrainData");
    }
};

struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i;
    int32_t n;

    HeightMeshBVNode() : min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f), i(0), n(0) {}
    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(i, "i");
        transfer.Transfer(n, "n");
    }
};

struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int32_t> m_Indices;
    dynamic_array<HeightMeshBVNode> m_Nodes;
    AABB m_Bounds;

    HeightMeshData() : m_Vertices(kMemDynamicArray), m_Indices(kMemDynamicArray), m_Nodes(kMemDynamicArray), m_Bounds() {}
    static const char* GetTypeString() { return "HeightMeshData"; }
    // The bounds come before the nodes in the stored form.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_Indices, "m_Indices");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Nodes, "m_Nodes");
    }
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;
    uint16_t m_LinkType;
    uint8_t m_Area;
    uint8_t m_LinkDirection;

    AutoOffMeshLinkData() : m_Start(0.0f, 0.0f, 0.0f), m_End(0.0f, 0.0f, 0.0f), m_Radius(0.0f), m_LinkType(0), m_Area(0), m_LinkDirection(0) {}
    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_LinkType, "m_LinkType");
        transfer.Transfer(m_Area, "m_Area");
        transfer.Transfer(m_LinkDirection, "m_LinkDirection");
    }
};

typedef dynamic_array<NavMeshTileData, 16> NavMeshTileDataList;

class NavMeshData : public NamedObject
{
public:
    explicit NavMeshData(MemLabel label);
    ~NavMeshData() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A data object made by a script for one agent type (label BaseObject, instance id assigned).
    static NavMeshData* CreateForScript(int32_t agentTypeID);

    // Replaces tiles after a build: drops the tiles named in removed, keeps the others in order,
    // moves the tiles of added behind them (added ends empty) and reports where each landed.
    // Blobs move by exchanging buffers, never by copying bytes.
    void UpdateTiles(const dynamic_array<int32_t>& removed, NavMeshTileDataList& added, dynamic_array<int32_t>& placed);

    const NavMeshBuildSettings& GetNavMeshBuildSettings() const { return m_NavMeshBuildSettings; }
    void SetNavMeshBuildSettings(const NavMeshBuildSettings& settings) { m_NavMeshBuildSettings = settings; }
    const NavMeshTileDataList& GetNavMeshTiles() const { return m_NavMeshTiles; }
    NavMeshTileDataList& GetNavMeshTilesMutable() { return m_NavMeshTiles; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    dynamic_array<HeightmapData>& GetHeightmapsMutable() { return m_Heightmaps; }
    const dynamic_array<HeightMeshData, 16>& GetHeightMeshes() const { return m_HeightMeshes; }
    dynamic_array<HeightMeshData, 16>& GetHeightMeshesMutable() { return m_HeightMeshes; }
    const dynamic_array<AutoOffMeshLinkData, 16>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    dynamic_array<AutoOffMeshLinkData, 16>& GetOffMeshLinksMutable() { return m_OffMeshLinks; }
    const AABB& GetSourceBounds() const { return m_SourceBounds; }
    void SetSourceBounds(const AABB& bounds) { m_SourceBounds = bounds; }
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    const Quaternionf& GetRotation() const { return m_Rotation; }
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t id) { m_AgentTypeID = id; }

private:
    NavMeshBuildSettings m_NavMeshBuildSettings;
    NavMeshTileDataList m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    dynamic_array<HeightMeshData, 16> m_HeightMeshes;
    dynamic_array<AutoOffMeshLinkData, 16> m_OffMeshLinks;
    AABB m_SourceBounds;
    Quaternionf m_Rotation;
    Vector3f m_Position;
    int32_t m_AgentTypeID;
};

// The data object of an instance id when it resolves (loading it if needed), else null.
NavMeshData* ResolveNavMeshData(int32_t instanceID);

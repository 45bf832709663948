// NavMeshData: its stored form (tiles before the settings; old data's agent parameters; tile blobs
// converted whole when the file has the other byte order) and the tile replacement after a build.
#include "Modules/AI/Data/NavMeshData.h"

#include "Modules/AI/Manager/NavMeshManager.h"
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <utility>

namespace
{
    const bool s_NavMeshDataFunctions = SetEngineClassFunctions(kTypeRecordNavMeshData, ProduceEngineObject<NavMeshData>, sizeof(NavMeshData));

    // The agent parameters version-1 data kept beside the settings.
    struct NavMeshParamsV1
    {
        float walkableHeight;
        float walkableRadius;
        float walkableClimb;
        float cellSize;

        static const char* GetTypeString() { return "NavMeshParams"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(walkableHeight, "walkableHeight");
            transfer.Transfer(walkableRadius, "walkableRadius");
            transfer.Transfer(walkableClimb, "walkableClimb");
            transfer.Transfer(cellSize, "cellSize");
        }
    };

    // A blob read from data of the other byte order: the header first (the body routine needs
    // native counts), then the body. A refused step leaves the blob as it is.
    void ConvertTileBlobByteOrder(dynamic_array<uint8_t>& data)
    {
        if (data.empty())
            return;
        if (!NavMeshHeaderSwapEndian(&data[0], data.size()))
        {
            ReportLogEntry("!NavMeshHeaderSwapEndian(&data[0])", 0, "", 32, kLogModeError, 0);
            return;
        }
        if (!NavMeshDataSwapEndian(&data[0], data.size()))
            ReportLogEntry("!NavMeshDataSwapEndian(&data[0], data.size())", 0, "", 31, kLogModeError, 0);
    }

    void ReleaseTile(NavMeshTileData& tile)
    {
        tile.m_MeshData.clear_dealloc();
        tile.m_Hash = Hash128();
    }

    void MoveTile(NavMeshTileData& to, NavMeshTileData& from)
    {
        to.m_MeshData.swap(from.m_MeshData);
        std::swap(to.m_Hash, from.m_Hash);
    }
}

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    if constexpr (__is_same(TransferFunction, StreamWriteTransferSwapped))
    {
        // Leaving native order: the body while the header is still native, then the header.
        dynamic_array<uint8_t> swapped(kMemTempAlloc);
        swapped.assign(m_MeshData.begin(), m_MeshData.end());
        if (!swapped.empty() && NavMeshDataSwapEndian(&swapped[0], swapped.size()))
            NavMeshHeaderSwapEndian(&swapped[0], swapped.size());
        transfer.Transfer(swapped, "m_MeshData");
    }
    else
        transfer.Transfer(m_MeshData, "m_MeshData");
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        if (transfer.ConvertEndianess())
            ConvertTileBlobByteOrder(m_MeshData);
    }
    else if constexpr (__is_same(TransferFunction, StreamReadTransferSwapped))
        ConvertTileBlobByteOrder(m_MeshData);
    transfer.Transfer(m_Hash, "m_Hash");
}

const TypeRecord* NavMeshData::GetTypeRecord() { return &kTypeRecordNavMeshData; }

NavMeshData::NavMeshData(MemLabel label)
    : NamedObject(label), m_NavMeshTiles(kMemAI), m_Heightmaps(kMemDynamicArray), m_HeightMeshes(kMemAI), m_OffMeshLinks(kMemAI),
      m_SourceBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), m_Rotation(0.0f, 0.0f, 0.0f, 1.0f), m_Position(0.0f, 0.0f, 0.0f),
      m_AgentTypeID(0)
{
}

NavMeshData::~NavMeshData() = default;

void NavMeshData::CleanupBeforeDestroy()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->OnNavMeshDataDestroyed(this);
    NamedObject::CleanupBeforeDestroy();
}

template<typename TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
    transfer.Transfer(m_SourceBounds, "m_SourceBounds");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            NavMeshParamsV1 params = {m_NavMeshBuildSettings.agentHeight, m_NavMeshBuildSettings.agentRadius, m_NavMeshBuildSettings.agentClimb,
                m_NavMeshBuildSettings.cellSize};
            transfer.Transfer(params, "m_NavMeshParams");
            m_NavMeshBuildSettings.agentHeight = params.walkableHeight;
            m_NavMeshBuildSettings.agentRadius = params.walkableRadius;
            m_NavMeshBuildSettings.agentClimb = params.walkableClimb;
            m_NavMeshBuildSettings.cellSize = params.cellSize;
        }
    }
}

template void NavMeshData::Transfer(StreamWriteTransfer& transfer);
template void NavMeshData::Transfer(StreamReadTransfer& transfer);
template void NavMeshData::Transfer(StreamWriteTransferSwapped& transfer);
template void NavMeshData::Transfer(StreamReadTransferSwapped& transfer);
template void NavMeshData::Transfer(PPtrRemapTransfer& transfer);
template void NavMeshData::Transfer(TypeTreeBuildTransfer& transfer);
template void NavMeshData::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(NavMeshData)

NavMeshData* NavMeshData::CreateForScript(int32_t agentTypeID)
{
    NavMeshData* data = KAVRI_NEW(NavMeshData, kMemBaseObject)(kMemBaseObject);
    if (data == nullptr)
        return nullptr;
    Object::AssignInstanceID(data);
    data->m_AgentTypeID = agentTypeID;
    CallOnLoaded(*data, kDefaultAwake);
    return data;
}

void NavMeshData::UpdateTiles(const dynamic_array<int32_t>& removed, NavMeshTileDataList& added, dynamic_array<int32_t>& placed)
{
    placed.clear_dealloc();
    const size_t current = m_NavMeshTiles.size();
    NavMeshTileDataList scratch(kMemTempAlloc);
    scratch.resize_initialized(current);
    for (size_t i = 0; i < current; ++i)
        MoveTile(scratch[i], m_NavMeshTiles[i]);
    for (int32_t index : removed)
    {
        // The caller keeps indices in range; one outside is ignored rather than written through.
        if (index >= 0 && size_t(index) < current)
            ReleaseTile(scratch[index]);
    }

    m_NavMeshTiles.clear();
    m_NavMeshTiles.resize_initialized(current + added.size());
    size_t kept = 0;
    for (size_t i = 0; i < current; ++i)
    {
        if (!scratch[i].m_MeshData.empty())
            MoveTile(m_NavMeshTiles[kept++], scratch[i]);
    }
    for (NavMeshTileData& tile : added)
    {
        placed.push_back(int32_t(kept));
        MoveTile(m_NavMeshTiles[kept++], tile);
    }
    m_NavMeshTiles.resize_initialized(kept);
    added.clear_dealloc();
}

NavMeshData* ResolveNavMeshData(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->Is<NavMeshData>() ? static_cast<NavMeshData*>(object) : nullptr;
}

// Test support: the navigation runtime as the engine starts it (project settings in slot 15 with
// their defaults, the manager made by NavMeshSettings' class initialisation with its slots and
// scene hooks), data objects filled with blobs from our own tile writer, and a recorder of the
// runtime's steps.
#pragma once

#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Data/NavMeshProjectSettings.h"
#include "Modules/AI/Data/NavMeshSettings.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <string>
#include <vector>

namespace NavMeshTest
{
    inline std::vector<std::string>& TraceLog()
    {
        static std::vector<std::string> log;
        return log;
    }
    inline void RecordStep(const char* step) { TraceLog().push_back(step); }

    // The data's stream as a machine of the other byte order writes it.
    inline std::vector<uint8_t> WriteSwappedNavMeshData(NavMeshData& data)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransferSwapped transfer;
        transfer.GetCachedWriter().Init(cache);
        data.Transfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    class NavigationWorld
    {
    public:
        NavigationWorld()
        {
            EnsureEngineClassesNumbered();
            TraceLog().clear();
            SetNavMeshCallTrace(RecordStep);
            projectSettings = Make<NavMeshProjectSettings>();
            projectSettings->Reset();
            SetManagerByIndex(kManagerNavMeshProjectSettings, projectSettings);
            NavMeshSettings::InitializeClass();
            manager = GetNavMeshManager();
        }
        ~NavigationWorld()
        {
            NavMeshSettings::CleanupClass();
            SetManagerByIndex(kManagerNavMeshProjectSettings, nullptr);
            SetManagerByIndex(kManagerNavMeshSettings, nullptr);
            for (size_t i = m_Owned.size(); i-- > 0;)
                DeleteObject(m_Owned[i]);
            SetNavMeshCallTrace(nullptr);
            SetNavMeshAllocationFailure(nullptr);
        }

        template<class T>
        T* Make()
        {
            T* object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
            Object::AssignInstanceID(object);
            m_Owned.push_back(object);
            return object;
        }
        void Forget(Object* object)
        {
            for (size_t i = 0; i < m_Owned.size(); ++i)
                if (m_Owned[i] == object)
                    m_Owned.erase(m_Owned.begin() + long(i));
        }

        // A data object holding the given blobs as its tiles, with the grid's settings.
        NavMeshData* MakeData(const std::vector<std::vector<uint8_t>>& blobs, const NavMeshBuildSettings& settings = NavMeshBuildSettings())
        {
            NavMeshData* data = Make<NavMeshData>();
            data->SetNavMeshBuildSettings(settings);
            NavMeshTileDataList& tiles = data->GetNavMeshTilesMutable();
            tiles.resize_initialized(blobs.size());
            for (size_t i = 0; i < blobs.size(); ++i)
                tiles[i].m_MeshData.assign(blobs[i].data(), blobs[i].data() + blobs[i].size());
            return data;
        }
        // One 4 x 4 quad tile per grid coordinate, 8 units wide, at y 0.
        NavMeshData* MakeGridData(const std::vector<std::pair<int, int>>& coordinates)
        {
            std::vector<std::vector<uint8_t>> blobs;
            GridOptions options;
            for (const auto& c : coordinates)
            {
                options.tileX = c.first;
                options.tileY = c.second;
                blobs.push_back(MakeGridMesh(options).Write());
            }
            return MakeData(blobs, GridSettings(options));
        }

        NavMeshProjectSettings* projectSettings = nullptr;
        NavMeshManager* manager = nullptr;

    private:
        std::vector<Object*> m_Owned;
    };
}

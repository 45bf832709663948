// The scene's navigation bake for the data builder: sources from the description, the engine's
// runtime builder (our heightfield stage and Recast's later steps), the data and its settings.
#include "Tools/DataBuilder/NavMeshDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Data/NavMeshSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace DescriptionReading;

// Reads the bake settings first and then the sources, appending to out.sources without clearing
// it. A scene without "navMesh" succeeds with present false. On failure the sources read before
// the bad one remain in out.
bool ReadNavMeshScene(const rapidjson::Value& scene, NavMeshSceneDescription& out, const std::string& where, std::string& error)
{
    if (!scene.HasMember("navMesh"))
        return true;
    const rapidjson::Value& navMesh = scene["navMesh"];
    const std::string at = where + ".navMesh";
    if (!navMesh.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (!ReadAnyFloat(navMesh, "agentRadius", out.agentRadius, at, error) || !ReadAnyFloat(navMesh, "agentHeight", out.agentHeight, at, error)
        || !ReadAnyFloat(navMesh, "agentClimb", out.agentClimb, at, error) || !ReadAnyFloat(navMesh, "agentSlope", out.agentSlope, at, error)
        || !ReadFloatArray(navMesh, "boundsCenter", out.boundsCenter, 3, at, error) || !ReadFloatArray(navMesh, "boundsExtent", out.boundsExtent, 3, at, error))
        return false;
    // Sources are optional: the bake is still marked present, with an empty list.
    if (!navMesh.HasMember("sources"))
        return true;
    const rapidjson::Value& sources = navMesh["sources"];
    if (!sources.IsArray())
        return Fail(error, at + ".sources", "expected an array");
    for (rapidjson::SizeType i = 0; i < sources.Size(); ++i)
    {
        // Gives messages the index of the source, as in "scene.navMesh.sources[2].area" when where
        // is "scene".
        const std::string here = at + ".sources[" + std::to_string(i) + "]";
        const rapidjson::Value& source = sources[i];
        if (!source.IsObject())
            return Fail(error, here, "expected an object");
        // Made anew for each element, so a key left out falls back to the default and not to the
        // previous source's value.
        NavMeshSourceDescription description;
        if (source.HasMember("shape"))
        {
            if (!source["shape"].IsString())
                return Fail(error, here + ".shape", "expected a string");
            const std::string shape = source["shape"].GetString();
            // Maps the name to the engine's shape number, which BakeSceneNavMesh copies unchanged
            // into the build source. A new shape needs a branch here and a mention in the message
            // below.
            if (shape == "box")
                description.shape = kNavMeshSourceBox;
            else if (shape == "sphere")
                description.shape = kNavMeshSourceSphere;
            else if (shape == "capsule")
                description.shape = kNavMeshSourceCapsule;
            else if (shape == "modifierBox")
                description.shape = kNavMeshSourceModifierBox;
            else
                return Fail(error, here + ".shape", "expected \"box\", \"sphere\", \"capsule\" or \"modifierBox\"");
        }
        if (!ReadFloatArray(source, "position", description.position, 3, here, error) || !ReadFloatArray(source, "size", description.size, 3, here, error))
            return false;
        if (source.HasMember("area"))
        {
            // Both ends are allowed, so 31 passes and 32 is refused. IsInt comes first because
            // GetInt needs an int.
            if (!source["area"].IsInt() || source["area"].GetInt() < 0 || source["area"].GetInt() > 31)
                return Fail(error, here + ".area", "expected an area 0 to 31");
            description.area = source["area"].GetInt();
        }
        out.sources.push_back(description);
    }
    return true;
}

// Makes both objects, bakes into the data, then links and returns them. Nothing is added to out
// unless the bake succeeds. The maker pointer is only passed on to make as its context.
bool BakeSceneNavMesh(const NavMeshSceneDescription& description, const std::string& sceneName, Object* (*make)(const TypeRecord*, void*), void* maker,
    std::vector<Object*>& out, std::string& error)
{
    NavMeshData* data = static_cast<NavMeshData*>(make(NavMeshData::GetTypeRecord(), maker));
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(make(NavMeshSettings::GetTypeRecord(), maker));
    // Both results are tested together before either is used.
    if (data == nullptr || settings == nullptr)
    {
        error = "the engine cannot make the navigation data";
        return false;
    }
    data->SetName((sceneName + " NavMesh").c_str());
    std::vector<NavMeshBuildSource> sources;
    for (const NavMeshSourceDescription& source : description.sources)
    {
        NavMeshBuildSource record = {};
        // The value initialisation above zeroes the record, so these four diagonal entries
        // complete an identity matrix: no rotation and a scale of 1.
        record.transform[0] = record.transform[5] = record.transform[10] = record.transform[15] = 1.0f;
        for (int k = 0; k < 3; ++k)
        {
            // The translation sits in elements 12 to 14, as in a column-major matrix. A position
            // of [2, 0, 3] sets transform[12] to 2, [13] to 0 and [14] to 3. The size travels
            // separately and is not a scale in the matrix.
            record.transform[12 + k] = source.position[k];
            record.size[k] = source.size[k];
        }
        record.shape = source.shape;
        record.area = source.area;
        sources.push_back(record);
    }
    NavMeshBuildSettings build;
    // Only these four agent values come from the description; the other build settings stay as
    // NavMeshBuildSettings starts them.
    build.agentRadius = description.agentRadius;
    build.agentHeight = description.agentHeight;
    build.agentClimb = description.agentClimb;
    build.agentSlope = description.agentSlope;
    const AABB bounds(Vector3f(description.boundsCenter[0], description.boundsCenter[1], description.boundsCenter[2]),
        Vector3f(description.boundsExtent[0], description.boundsExtent[1], description.boundsExtent[2]));
    if (!UpdateNavMeshData(data, build, sources.data(), int(sources.size()), bounds))
    {
        error = "the navigation bake failed";
        return false;
    }
    // The settings refer to the data by instance ID, so the data object must exist first.
    settings->SetNavMeshDataID(data->GetInstanceID());
    // The order matters: the data goes in before the settings that name it, and the builder's
    // tests expect the settings to have the identifier right after the data's.
    out.push_back(data);
    out.push_back(settings);
    return true;
}

// Appends to out instead of replacing it, so several files can be gathered in one string. A
// readable file without NavMeshData succeeds and adds nothing.
bool SummarizeNavMeshFile(const std::string& path, std::string& out, std::string& error)
{
    EnsureEngineClassesForBuilding();
    // Records whether this call creates the file system, and likewise the read manager below, so
    // that the end takes down only what was made here and leaves a caller's own services running.
    const bool madeFileSystem = !HasFileSystem();
    if (madeFileSystem)
        CreateFileSystem();
    const bool madeReadManager = GetAsyncReadManager() == nullptr;
    if (madeReadManager)
        InitializeAsyncReadManager();
    SerializedFile* file = nullptr;
    const EngineString name(path.c_str());
    const int result = OpenSerializedFile(name, false, SerializedFileOptionsForPath(name), file);
    bool ok = result == 0 && file != nullptr;
    if (!ok)
        error = path + ": cannot be read as a serialized file";
    // Testing ok in the condition keeps the loop from touching file when the open failed.
    for (size_t i = 0; ok && i < file->GetObjects().size(); ++i)
    {
        const int64_t id = file->GetObjects()[i].m_LocalIdentifier;
        // Types are compared by the address of their record.
        if (file->GetTypeOfObject(id) != &kTypeRecordNavMeshData)
            continue;
        NavMeshData data(kMemTempAlloc);
        file->ReadObject(id, kCreateObjectDefault, true, nullptr, nullptr, data);
        int polygons = 0, vertices = 0;
        // The bounds start inverted, so the first tile with polygons replaces both corners. If no
        // tile has polygons, these starting values are what gets printed.
        float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
        for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        {
            // A tile too short to hold a header is skipped here but still counts in the tile
            // number printed below, which is the size of the list.
            if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            // Copied out because the byte array need not be aligned for the header type.
            std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
            polygons += header.polyCount;
            vertices += header.vertCount;
            // A tile without polygons must not stretch the bounds; its vertices have already been
            // counted.
            if (header.polyCount == 0)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                bmin[k] = std::min(bmin[k], header.bmin[k]);
                bmax[k] = std::max(bmax[k], header.bmax[k]);
            }
        }
        char line[256];
        std::snprintf(line, sizeof(line), "NavMeshData %zu %d %d %.6f %.6f %.6f %.6f %.6f %.6f\n", data.GetNavMeshTiles().size(), polygons, vertices, bmin[0],
            bmin[1], bmin[2], bmax[0], bmax[1], bmax[2]);
        out += line;
    }
    // Depends on the pointer and not on ok, so a file handed back together with an error code is
    // released as well. The release comes before the read manager and the file system go, in the
    // reverse order of setting up.
    if (file != nullptr)
        file->Release();
    if (madeReadManager)
        CleanupAsyncReadManager();
    if (madeFileSystem)
        DestroyFileSystem();
    return ok;
}

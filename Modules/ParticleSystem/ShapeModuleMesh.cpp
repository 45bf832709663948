// The shape module's mesh cache: resolving the mesh of a mesh or renderer shape, its membership in
// the mesh's user list, retaining its shared data around an update, the area tables of its
// emitting sub-meshes and the sub-mesh colours.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/StripConversion.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Utilities/IntroSort.h"

#include <algorithm>
#include <cmath>

namespace
{
// Upper limit for areaLookup. A mesh with fewer primitives gets one entry per primitive; with 1000
// of them, each entry stands for a fiftieth of the total area.
const uint32_t kMaxAreaLookupEntries = 50;

// Gives null for an id that finds nothing and for an object of another type; the type test has to
// come before the cast.
Mesh* ResolveMeshObject(int32_t instanceID)
{
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

// Steps by the stride, since positions may lie between other vertex data. There is no range check:
// CollectPrimitives has already refused indices outside the vertices.
inline Vector3f PositionAt(const Mesh::StridedChannel& positions, uint32_t index)
{
    const float* p = reinterpret_cast<const float*>(positions.data + size_t(index) * positions.stride);
    return Vector3f(p[0], p[1], p[2]);
}

inline uint8_t ColorByte(float value)
{
    // Clamped first, because converting an out-of-range float to a byte is undefined. The added
    // 0.5 rounds to nearest, so 0.5 becomes 128, and a NaN fails the first comparison and becomes
    // 0.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// The primitives of one sub-mesh as index pairs or triples; false when its topology cannot emit
// or an index lies outside the vertices.
bool CollectPrimitives(const dynamic_array<int32_t>& indices, int32_t topology, uint32_t vertexCount, dynamic_array<uint32_t>& out, uint32_t& perPrimitive)
{
    // The caller reuses one buffer for all sub-meshes, so the previous one's primitives must go
    // first.
    out.resize_uninitialized(0);
    const uint32_t n = uint32_t(indices.size());
    // All indices are checked before any is used; with negatives ruled out they can be read as
    // unsigned below.
    for (uint32_t i = 0; i < n; ++i)
        if (indices[i] < 0 || uint32_t(indices[i]) >= vertexCount)
            return false;
    const uint32_t* data = reinterpret_cast<const uint32_t*>(indices.data());
    switch (topology)
    {
        case kPrimitiveTriangles:
            perPrimitive = 3;
            // Leftover indices are ignored: seven make two triangles.
            for (uint32_t i = 0; i + 3 <= n; i += 3)
                for (uint32_t k = 0; k < 3; ++k)
                    out.push_back(data[i + k]);
            return true;
        case kPrimitiveTriangleStrip:
        {
            perPrimitive = 3;
            const uint32_t triangles = n >= 3 ? CountTrianglesInStrip32(data, n) : 0;
            // The strip converter writes straight into the buffer, so it is sized from the count
            // beforehand.
            out.resize_uninitialized(size_t(triangles) * 3);
            if (triangles != 0)
                StripToTriangles32(data, n, out.data());
            return true;
        }
        case kPrimitiveLines:
            perPrimitive = 2;
            for (uint32_t i = 0; i + 2 <= n; i += 2)
            {
                out.push_back(data[i]);
                out.push_back(data[i + 1]);
            }
            return true;
        case kPrimitiveLineStrip:
            perPrimitive = 2;
            // Written as k + 1 < n because n - 1 would wrap around for an empty list.
            for (uint32_t k = 0; k + 1 < n; ++k)
            {
                // A repeated index would make a line of no length. Skipped pairs still count for
                // odd and even, so 4, 5, 6 gives (4, 5) and (6, 5).
                if (data[k] == data[k + 1])
                    continue;
                // Odd positions turn around, as a strip's winding does.
                out.push_back((k & 1) == 0 ? data[k] : data[k + 1]);
                out.push_back((k & 1) == 0 ? data[k + 1] : data[k]);
            }
            return true;
        default:
            return false;
    }
}
} // namespace

ShapeModule::~ShapeModule()
{
    // The owner normally detaches first; a module that is destroyed without it must still leave
    // the mesh's list, or the mesh would send its next message to freed memory.
    DetachMeshUser();
    ReleaseMeshData();
}

// Clamps the chosen sub-mesh to those the mesh has: with three, 7 becomes 2 and -1 becomes 0.
// Without a mesh there is no range to clamp to, and the setting stays as it is.
void ShapeModule::CheckConsistency()
{
    if (cachedMesh == nullptr)
        return;
    const int32_t count = int32_t(cachedMesh->GetSubMeshCount());
    const int32_t last = count > 0 ? count - 1 : 0;
    m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : (m_MeshMaterialIndex > last ? last : m_MeshMaterialIndex);
}

// Unlinks first, then sets the owner before resolving, because ResolveMesh registers that owner
// with the mesh.
void ShapeModule::Initialize(Object* ownerObject)
{
    DetachMeshUser();
    owner = ownerObject;
    ResolveMesh();
}

void ShapeModule::DetachMeshUser()
{
    if (meshUserNode.IsLinked())
        meshUserNode.Unlink();
}

// Looks the mesh up anew and changes nothing, so PrepareMeshForEmission can compare the answer
// with the cached one. The casts rely on ResolveRenderer returning a renderer of the kind that
// type names.
Mesh* ShapeModule::ResolveShapeMesh() const
{
    if (!IsRendererShape())
        return ResolveMeshObject(m_Mesh.GetInstanceID());
    Renderer* renderer = ResolveRenderer();
    if (renderer == nullptr)
        return nullptr;
    if (type == kParticleShapeSkinnedMeshRenderer)
        return static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh();
    return ResolveMeshObject(static_cast<MeshRenderer*>(renderer)->GetCachedMesh());
}

// Drops only the pointer; the user link, the bounds and the tables stay. The null makes the next
// PrepareMeshForEmission that gets past its early return resolve the mesh again.
void ShapeModule::ForgetMesh()
{
    cachedMesh = nullptr;
}

void ShapeModule::ResolveMesh()
{
    // Reset before the lookup, so a shape without a mesh reports zero bounds.
    cachedBounds = AABB::zero;
    cachedMesh = ResolveShapeMesh();
    if (cachedMesh != nullptr)
    {
        cachedBounds = cachedMesh->GetLocalAABB();
        // The module has a single list node, so it must leave the old mesh's list before it joins
        // another.
        DetachMeshUser();
        cachedMesh->AddUser(meshUserNode, owner);
        // Must run before the tables are built, as they pick the sub-mesh by the clamped index.
        CheckConsistency();
    }
    BuildMeshAreaTables();
}

// Checks the cached mesh against the current settings, resolves it again if needed, and retains
// its data for the update. While data is retained a further call does nothing, so each update
// needs a ReleaseMeshData before the next.
void ShapeModule::PrepareMeshForEmission(const Matrix4x4f& worldToLocal)
{
    if ((type != kParticleShapeMesh && type != kParticleShapeMeshRenderer && type != kParticleShapeSkinnedMeshRenderer) || retainedMeshData != nullptr)
        return;
    // These are the settings the tables were built with; a change in one of them makes the tables
    // stale.
    bool valid = cachedMesh != nullptr && cachedUseMeshMaterialIndex == m_UseMeshMaterialIndex && cachedMeshMaterialIndex == m_MeshMaterialIndex &&
        cachedUseMeshColors == m_UseMeshColors;
    // The same settings can lead to another mesh, for example when a renderer has been given a new
    // one, so the lookup is repeated.
    if (valid)
        valid = ResolveShapeMesh() == cachedMesh;
    if (!valid)
    {
        cachedMesh = nullptr;
        cachedBounds = AABB::zero;
        cachedUseMeshMaterialIndex = m_UseMeshMaterialIndex;
        cachedMeshMaterialIndex = m_MeshMaterialIndex;
        cachedUseMeshColors = m_UseMeshColors;
    }
    if (cachedMesh == nullptr)
        ResolveMesh();
    // Tested again because ResolveMesh may find nothing, or drop a mesh its tables cannot
    // describe. Nothing is retained then, and the next update tries again.
    if (cachedMesh == nullptr)
        return;
    retainedMeshData = cachedMesh->RetainSharedData();
    // Refreshed each update, since a material's colour can change while the mesh and its tables
    // stay valid.
    BuildSubMeshColors();
    // The skinned mesh emitters read the renderer's skin as it stands at this update, in the
    // system's space; the record is counted, so a job still reading it keeps it alive.
    if (type == kParticleShapeSkinnedMeshRenderer && skinningData == nullptr)
        if (Renderer* renderer = ResolveRenderer())
        {
            skinningData = static_cast<SkinnedMeshRenderer*>(renderer)->CreateSkinMeshInfoWithRoot(worldToLocal);
            // The emitters move the sampled normals with the blend shapes as well.
            if (skinningData != nullptr)
                skinningData->skinNormals = cachedMesh->GetSharedData().vertexData.GetChannel(kShaderChannelNormal).IsValid();
        }
    // Once per update (the data is released after each), never per particle.
    if (meshTotalArea == 0.0f && placementMode != 0)
        ReportLogEntry("Particle System is trying to spawn on a mesh with zero surface area", 0, __FILE__, __LINE__, kLogModeWarning,
            owner != nullptr ? owner->GetInstanceID() : 0);
}

// Ends what PrepareMeshForEmission began. Both pointers are cleared, so a second call releases
// nothing twice and the next update can retain again.
void ShapeModule::ReleaseMeshData()
{
    if (retainedMeshData != nullptr)
    {
        ReleaseSharedMeshData(retainedMeshData);
        retainedMeshData = nullptr;
    }
    ReleaseSkinMeshInfo(skinningData);
    skinningData = nullptr;
}

// Lists each emitting triangle or line with its size, sorts them largest first and builds a lookup
// by running area. One unusable sub-mesh among those taken rejects the whole mesh and clears
// cachedMesh, so callers must test it afterwards.
void ShapeModule::BuildMeshAreaTables()
{
    areaRecords.resize_uninitialized(0);
    areaLookup.resize_uninitialized(0);
    subMeshColors.resize_uninitialized(0);
    meshTotalArea = 0.0f;
    if (cachedMesh == nullptr)
        return;
    Mesh& mesh = *cachedMesh;
    const Mesh::StridedChannel positions = mesh.GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t subMeshCount = uint32_t(mesh.GetSubMeshCount());
    dynamic_array<int32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> primitives(kMemTempAlloc);
    // Counts only the sub-meshes taken: if sub-mesh 2 alone is chosen, its ordinal is 0.
    // BuildSubMeshColors counts the same way, and the two must stay in step.
    uint32_t ordinal = 0;
    int32_t perLast = 0;
    bool usable = positions.data != nullptr;
    for (uint32_t s = 0; s < subMeshCount && usable; ++s)
    {
        if (m_UseMeshMaterialIndex && int32_t(s) != m_MeshMaterialIndex)
            continue;
        mesh.GetIndices(indices, s, true);
        uint32_t perPrimitive = 3;
        if (!CollectPrimitives(indices, mesh.GetSharedData().subMeshes[s].topology, vertexCount, primitives, perPrimitive))
        {
            usable = false;
            break;
        }
        const size_t count = primitives.size() / perPrimitive;
        for (size_t i = 0; i < count; ++i)
        {
            AreaRecord record;
            record.index0 = primitives[i * perPrimitive];
            record.index1 = primitives[i * perPrimitive + 1];
            // A line repeats its second index, so index2 always names a valid vertex.
            record.index2 = perPrimitive == 3 ? primitives[i * perPrimitive + 2] : record.index1;
            const Vector3f a = PositionAt(positions, record.index0);
            const Vector3f b = PositionAt(positions, record.index1);
            // Half the cross product's length is a triangle's area: legs of 3 and 4 at a right
            // angle give 6. Lines use their length, so the total is then a length too.
            record.size = perPrimitive == 3 ? 0.5f * Magnitude(Cross(b - a, PositionAt(positions, record.index2) - a)) : Magnitude(b - a);
            record.subMeshOrdinal = ordinal;
            meshTotalArea += record.size;
            areaRecords.push_back(record);
        }
        perLast = int32_t(perPrimitive);
        ++ordinal;
    }
    if (!usable)
    {
        // A mesh the tables cannot describe (points or quads, indices outside its vertices, no
        // float positions) is dropped like a missing one.
        cachedMesh = nullptr;
        cachedBounds = AABB::zero;
        areaRecords.resize_uninitialized(0);
        meshTotalArea = 0.0f;
        indicesPerPrimitive = 3;
        DetachMeshUser();
        return;
    }
    indicesPerPrimitive = perLast;
    // White is the neutral colour that stays when mesh colours are off.
    subMeshColors.resize_initialized(ordinal, ColorRGBA32(255, 255, 255, 255));
    // Must come before the lookup, whose entries hold positions in the sorted list.
    SortAreaRecords(areaRecords.begin(), areaRecords.end());
    if (placementMode != 0 && !areaRecords.empty())
    {
        const uint32_t records = uint32_t(areaRecords.size());
        const uint32_t n = records < kMaxAreaLookupEntries ? records : kMaxAreaLookupEntries;
        areaLookup.resize_uninitialized(n);
        // Areas 6, 3 and 1 give n = 3, a step of 3.33 and targets 0, 3.33 and 6.67. The entries
        // are {0, 0}, {0, 0} and {6, 1}: the area before a record, and the record the target falls
        // in.
        const float step = meshTotalArea / float(n);
        uint32_t k = 0;
        float sum = 0.0f;
        for (uint32_t v = 0; v < n; ++v)
        {
            const float target = float(v) * step;
            while (k < records && sum + areaRecords[k].size <= target)
                sum += areaRecords[k++].size;
            // With a total area of zero the scan passes every record, so k can equal the record
            // count and must be checked before it is used as an index.
            areaLookup[v] = AreaLookupEntry{sum, k};
        }
    }
}

// last points one past the final record.
void ShapeModule::SortAreaRecords(AreaRecord* first, AreaRecord* last)
{
    IntroSort<kIntroSortThreeWay>(first, last, int(last - first), [](const AreaRecord& x, const AreaRecord& y) { return x.size > y.size; });
}

// Fills one colour per sub-mesh taken. Returning early with colours off leaves no old colours
// behind, because switching the setting makes PrepareMeshForEmission rebuild the tables, which
// resets them to white.
void ShapeModule::BuildSubMeshColors()
{
    if (!m_UseMeshColors || subMeshColors.empty() || cachedMesh == nullptr)
        return;
    // A plain mesh shape has no renderer to take materials from, so its colours stay white.
    Renderer* renderer = (type == kParticleShapeMeshRenderer || type == kParticleShapeSkinnedMeshRenderer) ? ResolveRenderer() : nullptr;
    static const int32_t kColor = PropertyNameToID("_Color");
    static const int32_t kTintColor = PropertyNameToID("_TintColor");
    const uint32_t subMeshCount = uint32_t(cachedMesh->GetSubMeshCount());
    uint32_t ordinal = 0;
    // The second bound keeps the writes inside the array sized when the tables were built.
    for (uint32_t s = 0; s < subMeshCount && ordinal < subMeshColors.size(); ++s)
    {
        if (m_UseMeshMaterialIndex && int32_t(s) != m_MeshMaterialIndex)
            continue;
        ColorRGBA32 color(255, 255, 255, 255);
        // Sub-meshes beyond the renderer's material count stay white.
        if (renderer != nullptr && int(s) < renderer->GetMaterialCount())
        {
            Object* object = FindOrLoadPPtrTarget(renderer->GetMaterial(int(s)));
            if (object != nullptr && object->Is<Material>())
            {
                Material& material = *static_cast<Material*>(object);
                // _Color wins over _TintColor; a material with neither leaves the sub-mesh white.
                const int32_t name = material.HasProperty(kColor) ? kColor : (material.HasProperty(kTintColor) ? kTintColor : 0);
                if (name != 0)
                {
                    float value[4];
                    material.GetVector(name, value);
                    color = ColorRGBA32(ColorByte(value[0]), ColorByte(value[1]), ColorByte(value[2]), ColorByte(value[3]));
                }
            }
        }
        // Stored even when no colour was found, so a colour from an earlier update is replaced by
        // white.
        subMeshColors[ordinal++] = color;
    }
}

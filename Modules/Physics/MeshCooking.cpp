// Mesh cooking: extraction with welding, the parameter swap around every cooking call (restored
// on every path), the baked scale with its mirrored windings, and the raw-array creators.
#include "Modules/Physics/MeshCooking.h"

#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsMemoryStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VertexWelding.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
// Triangles and hulls take different routes out of CookMesh: a hull is serialised into a memory
// stream and read back by the physics object, while a triangle mesh is inserted directly through
// the physics insertion callback. Both start in PrepareVertices, which extracts, welds when asked
// and then applies the transform, all in temporary arrays. The module-wide cooking object carries
// its parameters as shared state, so CookMesh and CookMeshToBytes hold a CookingParameterScope
// while they work, and the two functions they call cook with whatever parameters are set at that
// moment. The raw-array creators bypass extraction and use the cooking object they are handed.
constexpr uint32_t kConvexVertexLimit = 256;
constexpr uint32_t kPlatformAlternative = 2;

// The mesh's context for the non-accessible report: its owner's hierarchy path, its asset path
// (empty at run time) and its name.
EngineString NonAccessibleText(const Mesh& mesh)
{
    // An owner ID of 0 means no owner, and an ID that finds no object is treated the same way: the
    // path stays empty.
    const Object* owner = mesh.GetOwnerID() != 0 ? FindObjectByInstanceID(mesh.GetOwnerID()) : nullptr;
    const EngineString path = owner != nullptr ? GetSceneHierarchyPathDescription(owner) : EngineString();
    const EngineString assetPath("Mesh asset path \"\"");
    EngineString name("Mesh name \"");
    name += mesh.GetName();
    name += "\"";
    // The middle argument is a separator that is dropped when the left side is empty, so a mesh
    // without an owner gets no stray comma before its asset path.
    return Concat3(EngineString(kNonAccessibleMeshMessage), EngineString(" "), Concat3(Concat3(path, EngineString(", "), assetPath), EngineString(" "), name));
}

// Appends to whatever indices already holds, so the caller clears it first.
void AppendMeshTriangles(const Mesh& mesh, dynamic_array<uint32_t>& indices)
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        // The scratch array is reused and AppendTriangles adds to it; without the clear, earlier
        // sub-meshes would be copied out again.
        triangles.clear();
        // Line and point sub-meshes have no triangles to give.
        if (mesh.AppendTriangles(triangles, s, true) != Mesh::kAppendTrianglesSuccess)
            continue;
        for (int32_t index : triangles)
            indices.push_back(uint32_t(index));
    }
}

// Holds a pointer, not a copy: the array must neither be resized nor go away before the cooking
// call that uses the descriptor returns.
PxBoundedData Points(const dynamic_array<Vector3f>& vertices)
{
    PxBoundedData points;
    points.count = uint32_t(vertices.size());
    points.stride = sizeof(Vector3f);
    points.data = vertices.data();
    return points;
}

// Borrows both arrays in the same way as Points. Leaving out the 16-bit flag tells the kit that
// the indices are 32 bits wide, which the stride of three uint32_t matches.
PxTriangleMeshDesc TrianglesDesc(const dynamic_array<Vector3f>& vertices, const dynamic_array<uint32_t>& indices, uint32_t scaleKind)
{
    PxTriangleMeshDesc desc;
    desc.points = Points(vertices);
    desc.triangles.count = uint32_t(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint32_t);
    desc.triangles.data = indices.data();
    // A mirroring transform turns the windings: flipping them keeps the fronts outside.
    desc.flags = (scaleKind & kScaleKindOddNegative) != 0 ? PxMeshFlags(PxMeshFlag::eFLIPNORMALS) : 0;
    desc.convexEdgeThreshold = 0.001f;
    return desc;
}

// Extraction plus the baked transform: false when there is nothing to cook.
bool PrepareVertices(Mesh& mesh, const Matrix4x4f& matrix, uint32_t scaleKind, bool skipWelding, dynamic_array<Vector3f>& vertices,
    dynamic_array<uint32_t>& indices)
{
    // Filled for the welding step and dropped here, since cooking has no use for the old-to-new
    // vertex mapping.
    dynamic_array<int32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap, skipWelding))
        return false;
    // Runs after welding, so positions are compared as the mesh stores them, and works in place.
    // With a scaleKind of 0 the matrix is ignored, whatever it holds.
    if (scaleKind != 0)
        TransformDirections(matrix, vertices.data(), sizeof(Vector3f), vertices.data(), sizeof(Vector3f), vertices.size());
    return true;
}

// The module-wide cooking object's parameters for one call; the saved ones go back when the
// scope ends, on every path.
class CookingParameterScope
{
public:
    // Must be constructed before the first setParams of a call, because what it saves is what
    // comes back.
    explicit CookingParameterScope(PxCooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
    ~CookingParameterScope() { m_Cooking.setParams(m_Saved); }
    // A copy would restore the parameters a second time when it ended, possibly over a later
    // change.
    CookingParameterScope(const CookingParameterScope&) = delete;
    CookingParameterScope& operator=(const CookingParameterScope&) = delete;
    // The saved parameters, not the ones set since. Callers edit this copy and pass it to
    // setParams, so fields they don't touch keep their module-wide values.
    PxCookingParams Current() const { return m_Saved; }

private:
    PxCooking& m_Cooking;
    PxCookingParams m_Saved;
};

// Index width reaches the kit twice, through the stride and the flag, both taken from
// sizeof(Index). Indices are not checked against vertexCount here.
template<class Index>
PxTriangleMesh* CreateRawTriangleMesh(PxCooking** cooking, uint32_t vertexCount, const Vector3f* vertices, const Index* indices, uint32_t indexCount)
{
    PxPhysics* physics = GetPxPhysics();
    if (cooking == nullptr || *cooking == nullptr || physics == nullptr || vertices == nullptr || indices == nullptr)
        return nullptr;
    // Declared outside the branch because the descriptor may point into it until
    // createTriangleMesh returns.
    dynamic_array<Index> copy(kMemTempAlloc);
    // Leftover indices are ignored: 10 indices count as 3 triangles and so also get the fourth.
    uint32_t triangleCount = indexCount / 3;
    const Index* triangles = indices;
    if (triangleCount == 3)
    {
        // The first triangle again, reversed: four triangles.
        copy.assign(indices, indices + 9);
        // Exactly nine indices were copied, so these land at positions 9 to 11 even if the
        // caller's list had leftovers. A first triangle 0, 1, 2 is added as 2, 1, 0.
        copy.push_back(indices[2]);
        copy.push_back(indices[1]);
        copy.push_back(indices[0]);
        triangles = copy.data();
        triangleCount = 4;
    }
    PxTriangleMeshDesc desc;
    desc.points.count = vertexCount;
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices;
    desc.triangles.count = triangleCount;
    desc.triangles.stride = 3 * sizeof(Index);
    desc.triangles.data = triangles;
    desc.flags = sizeof(Index) == 2 ? PxMeshFlags(PxMeshFlag::e16_BIT_INDICES) : 0;
    desc.convexEdgeThreshold = 0.001f;
    return (*cooking)->createTriangleMesh(desc, physics->getPhysicsInsertionCallback());
}
}

PxCookingParams FastCookerParams()
{
    // Everything except the hint keeps the kit's defaults for a default tolerances scale.
    PxCookingParams params{PxTolerancesScale()};
    params.meshCookingHint = PxMeshCookingHint::eCOOKING_PERFORMANCE;
    return params;
}

void CreateFastCooker(PxCooking*& cooking, PxFoundation* foundation)
{
    // Cleared first so that failure leaves null. A cooker already in the slot is overwritten, not
    // released, so the caller releases it beforehand.
    cooking = nullptr;
    if (foundation == nullptr)
    {
        WarningString(kFastCookerNoFoundationMessage);
        return;
    }
    cooking = GetPxKitCreateFunctions().createCooking(kPxKitVersion, *foundation, FastCookerParams());
}

// Clears the caller's slot as well, which makes a second call harmless.
void ReleaseFastCooker(PxCooking** cooking)
{
    if (cooking == nullptr)
        return;
    if (*cooking != nullptr)
        (*cooking)->release();
    *cooking = nullptr;
}

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap, bool skipWelding)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Tested before the data pointer, so a mesh that is merely empty fails silently and is not
    // reported as non-accessible.
    if (vertexCount == 0)
        return false;
    if (mesh.GetSharedData().vertexData.GetDataPtr() == nullptr)
    {
        ErrorStringObject(NonAccessibleText(mesh).c_str(), mesh.GetInstanceID());
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(vertices.data());
    indices.clear();
    AppendMeshTriangles(mesh, indices);
    // Needs the triangles already in place, because merging vertices also renumbers the indices. A
    // cube with 24 vertices comes out with 8 and keeps its 36 indices.
    if (!skipWelding)
        WeldVertexPositions(vertices, indices, remap);
    // Still true when no triangles were found: a hull needs only the points, and the triangle
    // paths check the index count themselves.
    return true;
}

bool CookMeshToStream(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t scaleKind, PxOutputStream& stream)
{
    PxCooking* cooking = GetPxCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Welding is always on here, so kCookingSkipVertexWelding affects only the triangle meshes
    // that CookMesh makes.
    if (!PrepareVertices(mesh, matrix, scaleKind, false, vertices, indices))
        return false;
    if (convex)
    {
        PxConvexMeshDesc desc;
        desc.points = Points(vertices);
        // A hull has no winding to flip: the mirrored points are its mirror image.
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | (inflate ? PxConvexFlags(PxConvexFlag::eINFLATE_CONVEX) : 0);
        desc.vertexLimit = kConvexVertexLimit;
        if (!cooking->cookConvexMesh(desc, stream))
        {
            ErrorStringObject(Format(kConvexCookingFailedMessage, mesh.GetName()).c_str(), mesh.GetInstanceID());
            return false;
        }
        return true;
    }
    // Less than one whole triangle; unlike a failed hull, this is not logged.
    if (indices.size() < 3)
        return false;
    return cooking->cookTriangleMesh(TrianglesDesc(vertices, indices, scaleKind), stream);
}

PxTriangleMesh* CreateTriangleMeshFromMesh(Mesh& mesh, const Matrix4x4f& matrix, uint32_t scaleKind, bool skipWelding)
{
    PxCooking* cooking = GetPxCooking();
    PxPhysics* physics = GetPxPhysics();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    if (!PrepareVertices(mesh, matrix, scaleKind, skipWelding, vertices, indices) || indices.size() < 3)
        return nullptr;
    return cooking->createTriangleMesh(TrianglesDesc(vertices, indices, scaleKind), physics->getPhysicsInsertionCallback());
}

PxBase* CookMesh(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& matrix, uint32_t scaleKind, float skinWidth)
{
    // One cooking object whose parameters are swapped per call: never from two threads.
    if (!CurrentThreadIsMainThread())
    {
        ReportAssertion(kCookingOffMainThreadMessage, __FILE__, 0, __LINE__);
        return nullptr;
    }
    PxCooking* cooking = GetPxCooking();
    PxPhysics* physics = GetPxPhysics();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    // Starts empty and grows as the hull is written; the triangle path leaves it unused.
    PhysicsMemoryStream stream(nullptr, 0, kMemTempAlloc);
    CookingParameterScope scope(*cooking);
    PxCookingParams params = scope.Current();
    params.skinWidth = skinWidth;
    // kCookingDefaultOptions is 14 = 2 + 4 + 8, so by default this picks simulation speed,
    // cleaning is on and welding is skipped, while inflation (1) is off.
    params.meshCookingHint = (options & kCookingForFasterSimulation) != 0 ? PxMeshCookingHint::eSIM_PERFORMANCE : PxMeshCookingHint::eCOOKING_PERFORMANCE;
    // The kit's flag has the opposite sense, a disable bit. Both branches write it, so the
    // module-wide setting never leaks into the result.
    if ((options & kCookingEnableMeshCleaning) != 0)
        params.meshPreprocessParams &= ~PxMeshPreprocessingFlags(PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH);
    else
        params.meshPreprocessParams |= PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH;
    cooking->setParams(params);
    if (convex)
    {
        if (!CookMeshToStream(mesh, true, (options & kCookingInflateConvexMesh) != 0, matrix, scaleKind, stream))
            return nullptr;
        // Reading has its own position, still at 0, so the stream can be read straight after
        // writing without a rewind.
        return physics->createConvexMesh(stream);
    }
    return CreateTriangleMeshFromMesh(mesh, matrix, scaleKind, (options & kCookingSkipVertexWelding) != 0);
}

void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool alternativePlatform, dynamic_array<uint8_t>& bytes)
{
    PxCooking* cooking = GetPxCooking();
    if (cooking == nullptr)
    {
        bytes.clear_dealloc();
        return;
    }
    CookingParameterScope scope(*cooking);
    PxCookingParams params = scope.Current();
    params.targetPlatform = alternativePlatform ? kPlatformAlternative : PxU32(PxPlatform::ePC);
    cooking->setParams(params);
    PhysicsMemoryStream stream(nullptr, 0, kMemTempAlloc);
    // Identity and kind 0: the bytes hold the mesh unscaled.
    if (!CookMeshToStream(mesh, convex, inflate, Matrix4x4f::identity, 0, stream))
    {
        bytes.clear_dealloc();
        return;
    }
    // Only what was written: the stream's buffer grew beyond it.
    bytes.resize_uninitialized(stream.GetWriteSize());
    // An empty array may have no storage, and memcpy needs valid pointers even for zero bytes.
    if (stream.GetWriteSize() > 0)
        std::memcpy(bytes.data(), stream.GetBuffer(), stream.GetWriteSize());
}

PxBase* CreateMeshFromCookedData(bool convex, const void* data, uint32_t length)
{
    PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || data == nullptr)
        return nullptr;
    // The caller's bytes are read in place; the stream never writes them.
    PhysicsMemoryStream stream(static_cast<uint8_t*>(const_cast<void*>(data)), length, kMemPhysics);
    // The flag has to match the one used for cooking; bytes of the other kind yield null.
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

PxTriangleMesh* CreateTriangleMesh16(PxCooking** cooking, uint32_t vertexCount, const Vector3f* vertices, const uint16_t* indices, uint32_t indexCount)
{
    return CreateRawTriangleMesh(cooking, vertexCount, vertices, indices, indexCount);
}

PxTriangleMesh* CreateTriangleMesh32(PxCooking** cooking, uint32_t vertexCount, const Vector3f* vertices, const uint32_t* indices, uint32_t indexCount)
{
    return CreateRawTriangleMesh(cooking, vertexCount, vertices, indices, indexCount);
}

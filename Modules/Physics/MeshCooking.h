// Collision mesh data and cooking: a mesh's positions and triangles (welded when asked), cooked
// by the module-wide cooking object into kit convex or triangle meshes, optionally with a scale
// and shear baked in; cooking into bytes; kit meshes from cooked bytes; the fast cooker and
// triangle meshes from raw arrays.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Mesh;

// The cooking option bits a mesh collider stores.
enum MeshColliderCookingOptions : int32_t
{
    kCookingInflateConvexMesh = 1,
    kCookingForFasterSimulation = 2,
    kCookingEnableMeshCleaning = 4,
    kCookingSkipVertexWelding = 8,
    kCookingDefaultOptions = 14,
};

// The odd-number-of-negative-axes bit of a transform's world scale kind.
inline constexpr uint32_t kScaleKindOddNegative = 4;

inline constexpr const char kNonAccessibleMeshMessage[] = "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.";
inline constexpr const char kConvexCookingFailedMessage[] =
    "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.";
inline constexpr const char kFastCookerNoFoundationMessage[] = "Could not initialize FastCooker because PxFoundation is null.";
inline constexpr const char kCookingOffMainThreadMessage[] = "Meshes are cooked on the main thread only";

// The parameters of the physics manager's fast cooker (those of the module-wide cooking object,
// favouring cooking speed).
PxCookingParams FastCookerParams();
void CreateFastCooker(PxCooking*& cooking, PxFoundation* foundation);
void ReleaseFastCooker(PxCooking** cooking);

// Positions and 32-bit triangle indices of every triangle sub-mesh; false for a mesh without
// vertices or without its CPU data (reported). Unless skipWelding, identical positions merge.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap,
    bool skipWelding);
// A kit convex or triangle mesh (as PxBase) cooked on the module-wide cooking object, whose
// parameters are changed for this call only; null on failure. Main thread only.
PxBase* CookMesh(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& matrix, uint32_t scaleKind, float skinWidth);
bool CookMeshToStream(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t scaleKind, PxOutputStream& stream);
PxTriangleMesh* CreateTriangleMeshFromMesh(Mesh& mesh, const Matrix4x4f& matrix, uint32_t scaleKind, bool skipWelding);
// Exactly the cooked bytes; empty (storage freed) on failure.
void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool alternativePlatform, dynamic_array<uint8_t>& bytes);
// A kit mesh from cooked bytes read in place; null for damaged bytes.
PxBase* CreateMeshFromCookedData(bool convex, const void* data, uint32_t length);

// Triangle meshes from raw arrays on the given cooking object (null without one). A list of
// exactly three triangles gets a fourth, the first with its winding reversed.
PxTriangleMesh* CreateTriangleMesh16(PxCooking** cooking, uint32_t vertexCount, const Vector3f* vertices, const uint16_t* indices, uint32_t indexCount);
PxTriangleMesh* CreateTriangleMesh32(PxCooking** cooking, uint32_t vertexCount, const Vector3f* vertices, const uint32_t* indices, uint32_t indexCount);

// Helpers the query's files share: polygon vertices and the surface height of a polygon.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3.h"

class NavMesh;
struct NavMeshTile;
struct NavMeshPoly;
struct NavMeshPolyLink;

inline constexpr float kNavMeshFloatMax = 3.4028235e38f;
// The outline test's edge for a polygon without vertices.
inline constexpr int kNoOutlineEdge = 255;

// The polygon's vertices (tile frame); returns their count.
int GetPolyVertices(const NavMeshTile* tile, const NavMeshPoly* poly, Vector3f* outVerts);
// The surface height under point (tile frame): the detail triangle under it, else the nearest
// detail edge; a polygon without detail triangles is measured on its own fan.
float PolyHeightAt(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point);
// The world portal of a link from a ground polygon to another (narrowed to a border link's stretch).
void GroundLinkPortal(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshPolyLink& link, Vector3f* outLeft, Vector3f* outRight);
// The point of a ground polygon's outline nearest to a world point (the point itself inside), in
// the world.
Vector3f ClampToGroundPoly(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& world);

// The tile whose frame a walk computes in for ref; null (the world itself) for off-mesh links and
// references that name no loaded tile.
const NavMeshTile* GetFrameTile(const NavMesh& mesh, NavMeshPolyRef ref);
Vector3f FrameToLocal(const NavMeshTile* frame, const Vector3f& world);
Vector3f FrameToWorld(const NavMeshTile* frame, const Vector3f& local);
Vector3f FrameDirectionToWorld(const NavMeshTile* frame, const Vector3f& direction);

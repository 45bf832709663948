// The built-in meshes of the default resource file, generated: the primitive shapes the scene's
// primitives use (cube, sphere, capsule, cylinder, plane, quad) and the light volumes of the render
// paths (icosahedron, icosphere, pyramid), each filled into an engine Mesh and written through the
// mesh's own Transfer.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <vector>

class Mesh;

enum BuiltinMeshShape
{
    kBuiltinMeshCube,
    kBuiltinMeshSphere,
    kBuiltinMeshCapsule,
    kBuiltinMeshCylinder,
    kBuiltinMeshPlane,
    kBuiltinMeshQuad,
    kBuiltinMeshIcosahedron,
    kBuiltinMeshIcosphere,
    kBuiltinMeshPyramid,
};

struct BuiltinMeshRow
{
    int64_t localID;   // as the built-in resource table gives it
    const char* name;  // the mesh object's name
    BuiltinMeshShape shape;
};

// Every mesh of the default resource file, in local-id order (the older shape files hold the
// same shapes as their newer namesakes).
const std::vector<BuiltinMeshRow>& GetBuiltinMeshRows();

// Fills an empty mesh with the shape: 16-bit indices, one triangle sub-mesh, positions, normals,
// tangents and one texture coordinate, bounds computed; readable. Shapes and sizes:
// - cube: side 1, 24 vertices (4 a face); quad: side 1 in the XY plane facing -Z;
// - plane: 10 × 10 in the XZ plane facing +Y, 10 × 10 cells;
// - sphere: radius 0.5; capsule and cylinder: radius 0.5, height 2 along Y;
// - icosahedron and icosphere (two subdivisions): every face at least 1 from the centre, so
//   that scaled by a light's range they cover its sphere;
// - pyramid: apex at the origin, base (±1, ±1) at z = 1, covering a cone of unit slope.
// Triangles wind so that (b − a) × (c − a) points along their outward normal.
void MakeBuiltinMesh(BuiltinMeshShape shape, Mesh& mesh);

// Appends a Mesh type entry (with its tree when the model stores type trees) and every built-in
// mesh object under its local id.
void AddBuiltinMeshes(SerializedFileModel& model);

// The built-in mesh shapes, generated vertex by vertex: each triangle is oriented on insertion so
// that its winding agrees with the normals of its corners, which keeps every shape's front faces
// outward whatever order its loops visit the corners in.
#include "Tools/DataWriter/BuiltinMeshes.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
// Around the sphere, cylinder and capsule; and rings from pole to pole (the capsule has this
// many on each hemisphere, half of them).
constexpr int kSegments = 24;
// Must stay even: the capsule puts its equator at row kRings / 2, which is a quarter turn from the
// pole only when the halving is exact.
constexpr int kRings = 16;

// Collects one shape. The positions, normals and uvs run in parallel, one element per vertex, and
// the indices name vertices in groups of three, one group per triangle.
struct ShapeBuilder
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    // Returns the new vertex's index for use in Triangle and Quad. The 16-bit result limits a
    // shape to 65536 vertices; the largest here, the capsule, has 18 × 25 = 450.
    uint16_t Add(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(uv);
        return uint16_t(positions.size() - 1);
    }

    // Skips triangles without area (the poles of the sphere's grid).
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        // The length of this cross product is twice the triangle's area, so two corners at the
        // same place give about zero. Its direction shows which way the present corner order
        // faces.
        const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (SqrMagnitude(face) < 1e-12f)
            return;
        const Vector3f normal = normals[a] + normals[b] + normals[c];
        // Swapping two corners turns the triangle round. Callers may therefore pass corners in
        // either order, but the normals must already be in place and point outward.
        if (Dot(face, normal) < 0.0f)
            std::swap(b, c);
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }

    // The corners must follow each other around the outline, because the quad is split along the
    // diagonal from a to c. Each half is oriented, and dropped if it has no area, on its own.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // A grid of (columns + 1) × (rows + 1) vertices from point(column, row), joined into quads.
    template<class PointFunction>
    void Grid(int columns, int rows, PointFunction point)
    {
        // Vertices added earlier shift the grid's indices, so the start is taken from the current
        // count.
        const uint16_t first = uint16_t(positions.size());
        // The point function must add exactly one vertex per call. The index arithmetic below
        // relies on row after row of columns + 1 vertices.
        for (int row = 0; row <= rows; ++row)
            for (int column = 0; column <= columns; ++column)
                point(column, row);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                // The cell's corners in outline order: a and b on this row, c and d on the next.
                // With 10 columns, row 1 and column 2 of a grid starting at 0 give a = 13, b = 14,
                // c = 25 and d = 24.
                const uint16_t a = uint16_t(first + row * (columns + 1) + column);
                const uint16_t b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + columns + 2);
                const uint16_t d = uint16_t(a + columns + 1);
                Quad(a, b, c, d);
            }
    }
};

// Sine and cosine from their series in double precision, with no maths library: the default
// resource file must come out byte for byte the same on every build, and the libraries' float
// functions differ in their last bits between the two.
struct SinCos
{
    float s;
    float c;
};

SinCos SinCosOf(double angle)
{
    const double pi = 3.14159265358979323846;
    // Brings the angle into -π to π, where the terms shrink fast enough for a fixed number of
    // them.
    while (angle > pi)
        angle -= 2.0 * pi;
    while (angle < -pi)
        angle += 2.0 * pi;
    const double x2 = angle * angle;
    double sinTerm = angle, sinSum = angle, cosTerm = 1.0, cosSum = 1.0;
    // Each term comes from the one before, so no powers or factorials are computed: at n = 1 the
    // sine term becomes -x³ / (2 · 3) and the cosine term -x² / (1 · 2). Even at π, the last terms
    // are far below the precision of a double.
    for (int n = 1; n < 20; ++n)
    {
        sinTerm *= -x2 / double((2 * n) * (2 * n + 1));
        cosTerm *= -x2 / double((2 * n - 1) * (2 * n));
        sinSum += sinTerm;
        cosSum += cosTerm;
    }
    // Rounded to float only once, after the sums are complete.
    return SinCos{float(sinSum), float(cosSum)};
}

// The fraction of a full turn in radians.
double Turn(int step, int steps)
{
    // Step 8 of 32 is a quarter turn, π / 2. The counts are converted to double first, so the
    // division keeps its fraction.
    return 2.0 * 3.14159265358979323846 * double(step) / double(steps);
}

// The light volumes need no real texture mapping: a projection onto XY keeps their tangents defined.
Vector2f PlanarUV(const Vector3f& direction)
{
    // Moves each component from the range -1 to 1 into 0 to 1, so the argument should be a unit
    // direction and not a scaled position.
    return Vector2f(0.5f + 0.5f * direction.x, 0.5f + 0.5f * direction.y);
}

// Each face gets four vertices of its own, since a corner shared by three faces could not hold
// three different normals.
void BuildCube(ShapeBuilder& shape)
{
    const Vector3f axes[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            const Vector3f normal = axes[axis] * sign;
            // The two axes that follow in cyclic order span the face: for Y they are Z and X. Both
            // signs use the same pair, so the corners of the negative face run the wrong way round
            // until Triangle swaps them.
            const Vector3f u = axes[(axis + 1) % 3];
            const Vector3f v = axes[(axis + 2) % 3];
            const Vector3f centre = normal * 0.5f;
            const uint16_t a = shape.Add(centre - u * 0.5f - v * 0.5f, normal, Vector2f(0, 0));
            const uint16_t b = shape.Add(centre + u * 0.5f - v * 0.5f, normal, Vector2f(1, 0));
            const uint16_t c = shape.Add(centre + u * 0.5f + v * 0.5f, normal, Vector2f(1, 1));
            const uint16_t d = shape.Add(centre - u * 0.5f + v * 0.5f, normal, Vector2f(0, 1));
            shape.Quad(a, b, c, d);
        }
}

// A surface of revolution around Y: profile(row) gives the radius, height and the normal's
// radial and vertical parts at that row.
struct ProfilePoint
{
    // The radius may be zero, which puts a whole row of vertices on the axis. The squares of
    // normalRadial and normalY must add up to 1 for the normals to have unit length.
    float radius;
    float height;
    float normalRadial;
    float normalY;
};

// Calls the profile for rows 0 to rows inclusive, once for each vertex of the row. Since rows is
// also a divisor for the texture coordinate, it must be at least 1.
template<class ProfileFunction>
void BuildRevolution(ShapeBuilder& shape, int rows, ProfileFunction profile)
{
    // Each row has 25 vertices for 24 segments. The first and last share a place but have u = 0
    // and u = 1, so the texture does not run backwards across the last segment.
    shape.Grid(kSegments, rows, [&](int column, int row) {
        const ProfilePoint p = profile(row);
        const SinCos around = SinCosOf(Turn(column, kSegments));
        const float c = around.c, s = around.s;
        // The v coordinate falls from 1 at row 0 to 0 at the last row, so the profiles start at
        // the top. It is spaced evenly by row, not by distance along the surface.
        shape.Add(Vector3f(p.radius * c, p.height, p.radius * s), Vector3f(p.normalRadial * c, p.normalY, p.normalRadial * s),
            Vector2f(float(column) / float(kSegments), float(rows - row) / float(rows)));
    });
}

void BuildSphere(ShapeBuilder& shape)
{
    BuildRevolution(shape, kRings, [](int row) {
        // kRings steps cover half a turn: row 0 is the top pole, row 8 the equator and row 16 the
        // bottom pole. At each pole 24 triangles collapse and are dropped, leaving 16 × 24 × 2 -
        // 48 = 720.
        const SinCos polar = SinCosOf(Turn(row, 2 * kRings));
        return ProfilePoint{0.5f * polar.s, 0.5f * polar.c, polar.s, polar.c};
    });
}

// Hemispheres of radius 0.5 centred at y = ±0.5; the band between the two equator rows is the
// cylinder.
void BuildCapsule(ShapeBuilder& shape)
{
    const int half = kRings / 2;
    BuildRevolution(shape, kRings + 1, [half](int row) {
        const bool top = row <= half;
        // Rows 8 and 9 both use step 8, the equator, once at y = 0.5 and once at y = -0.5. That
        // repeat is why the capsule has one row more than the sphere, and the quads between the
        // two form the straight band.
        const SinCos polar = SinCosOf(Turn(top ? row : row - 1, 2 * kRings));
        return ProfilePoint{0.5f * polar.s, 0.5f * polar.c + (top ? 0.5f : -0.5f), polar.s, polar.c};
    });
}

void BuildCylinder(ShapeBuilder& shape)
{
    // The side is a single row of quads with horizontal normals. The caps below add their own
    // vertices, because the rim needs vertical normals there.
    BuildRevolution(shape, 1, [](int row) { return ProfilePoint{0.5f, row == 0 ? 1.0f : -1.0f, 1.0f, 0.0f}; });
    for (float sign : {1.0f, -1.0f})
    {
        const Vector3f normal(0, sign, 0);
        const uint16_t centre = shape.Add(Vector3f(0, sign, 0), normal, Vector2f(0.5f, 0.5f));
        // Taken after the centre was added, so it is the index of the first rim vertex.
        const uint16_t first = uint16_t(shape.positions.size());
        for (int column = 0; column <= kSegments; ++column)
        {
            const SinCos around = SinCosOf(Turn(column, kSegments));
            const float c = around.c, s = around.s;
            shape.Add(Vector3f(0.5f * c, sign, 0.5f * s), normal, Vector2f(0.5f + 0.5f * c, 0.5f + 0.5f * s));
        }
        // The rim repeats its first position as vertex 24, so the fan closes without wrapping the
        // index. Both caps are visited in the same direction, and Triangle turns those that would
        // face inward.
        for (int column = 0; column < kSegments; ++column)
            shape.Triangle(centre, uint16_t(first + column), uint16_t(first + column + 1));
    }
}

void BuildPlane(ShapeBuilder& shape)
{
    // Positions run from +5 down to -5 while the texture coordinates rise from 0 to 1, so u and v
    // grow towards -X and -Z.
    shape.Grid(10, 10, [&](int column, int row) {
        shape.Add(Vector3f(5.0f - float(column), 0, 5.0f - float(row)), Vector3f::yAxis,
            Vector2f(float(column) / 10.0f, float(row) / 10.0f));
    });
}

void BuildQuad(ShapeBuilder& shape)
{
    const Vector3f normal(0, 0, -1);
    const uint16_t a = shape.Add(Vector3f(-0.5f, -0.5f, 0), normal, Vector2f(0, 0));
    const uint16_t b = shape.Add(Vector3f(0.5f, -0.5f, 0), normal, Vector2f(1, 0));
    const uint16_t c = shape.Add(Vector3f(0.5f, 0.5f, 0), normal, Vector2f(1, 1));
    const uint16_t d = shape.Add(Vector3f(-0.5f, 0.5f, 0), normal, Vector2f(0, 1));
    // Taken in this order the corners face +Z, against the normal, so Triangle swaps them and
    // stores 0, 2, 1 and 0, 3, 2.
    shape.Quad(a, b, c, d);
}

// The unit icosahedron's corners and faces, subdivided the given number of times with the new
// corners pushed onto the unit sphere.
void UnitIcosphere(int subdivisions, std::vector<Vector3f>& corners, std::vector<uint16_t>& faces)
{
    // The golden ratio, about 1.618. With it the twelve corners below are equally far from the
    // centre and from their nearest neighbours, and only need normalizing.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vector3f base[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
        {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const uint16_t baseFaces[60] = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6,
        7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    corners.clear();
    for (const Vector3f& corner : base)
        corners.push_back(Normalize(corner));
    faces.assign(baseFaces, baseFaces + 60);
    // Each level splits every face into four and adds one corner per edge: 20, 80, 320 faces and
    // 12, 42, 162 corners for 0, 1 and 2 subdivisions.
    for (int level = 0; level < subdivisions; ++level)
    {
        // Remembers the corner made for each edge, so that the two faces on an edge share it
        // instead of each adding a copy.
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> midpoints;
        auto midpoint = [&](uint16_t a, uint16_t b) {
            // The smaller index goes first, because neighbouring faces visit their shared edge in
            // opposite directions.
            const std::pair<uint16_t, uint16_t> key(a < b ? a : b, a < b ? b : a);
            auto found = midpoints.find(key);
            if (found != midpoints.end())
                return found->second;
            // The sum need not be halved, as normalizing sets the length anyway.
            corners.push_back(Normalize(corners[a] + corners[b]));
            const uint16_t index = uint16_t(corners.size() - 1);
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<uint16_t> finer;
        for (size_t f = 0; f < faces.size(); f += 3)
        {
            const uint16_t a = faces[f], b = faces[f + 1], c = faces[f + 2];
            const uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three triangles at the old corners and one in the middle, each keeping the winding
            // of the face it came from.
            for (uint16_t index : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca})
                finer.push_back(index);
        }
        faces.swap(finer);
    }
}

// The scale that moves the nearest face plane of the unit shape out to distance 1.
float CoveringScale(const std::vector<Vector3f>& corners, const std::vector<uint16_t>& faces)
{
    // The corners lie on the unit sphere, so no face plane can be further than 1 from the centre.
    float nearest = 1.0f;
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        const Vector3f a = corners[faces[f]], b = corners[faces[f + 1]], c = corners[faces[f + 2]];
        // The unit normal dotted with any corner is the distance to the plane. The absolute value
        // makes the result independent of the winding. For the icosahedron the nearest plane is at
        // about 0.7947, which gives a scale of about 1.2584.
        const float distance = std::fabs(Dot(Normalize(Cross(b - a, c - a)), a));
        nearest = std::fmin(nearest, distance);
    }
    return 1.0f / nearest;
}

void BuildIcosahedron(ShapeBuilder& shape)
{
    std::vector<Vector3f> corners;
    std::vector<uint16_t> faces;
    UnitIcosphere(0, corners, faces);
    const float scale = CoveringScale(corners, faces);
    // Flat faces: three corners of its own per face.
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        const Vector3f a = corners[faces[f]], b = corners[faces[f + 1]], c = corners[faces[f + 2]];
        // All three corners are equally far from the centre, so on these equilateral faces their
        // sum points straight out through the middle.
        const Vector3f normal = Normalize(a + b + c);
        const uint16_t first = shape.Add(a * scale, normal, PlanarUV(a));
        shape.Add(b * scale, normal, PlanarUV(b));
        shape.Add(c * scale, normal, PlanarUV(c));
        shape.Triangle(first, uint16_t(first + 1), uint16_t(first + 2));
    }
}

void BuildIcosphere(ShapeBuilder& shape)
{
    std::vector<Vector3f> corners;
    std::vector<uint16_t> faces;
    UnitIcosphere(2, corners, faces);
    const float scale = CoveringScale(corners, faces);
    // On a unit sphere the corner is its own normal, so faces share vertices and shade smoothly.
    // Only the position is scaled.
    for (const Vector3f& corner : corners)
        shape.Add(corner * scale, corner, PlanarUV(corner));
    // The face indices serve as vertex indices unchanged only because the corners were the first
    // vertices added to an empty builder.
    for (size_t f = 0; f < faces.size(); f += 3)
        shape.Triangle(faces[f], faces[f + 1], faces[f + 2]);
}

void BuildPyramid(ShapeBuilder& shape)
{
    const Vector3f apex(0, 0, 0);
    const Vector3f base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int side = 0; side < 4; ++side)
    {
        const Vector3f b = base[side], c = base[(side + 1) % 4];
        // For the first side the cross product gives (0, 2, 2), which points into the solid. The
        // check against the centroid, three quarters of the way from apex to base, turns it into
        // (0, -0.707, -0.707).
        Vector3f normal = Normalize(Cross(b - apex, c - apex));
        // Outward: away from the solid's centroid.
        if (Dot(normal, b - Vector3f(0, 0, 0.75f)) < 0.0f)
            normal = -normal;
        const uint16_t first = shape.Add(apex, normal, Vector2f(0.5f, 1.0f));
        shape.Add(b, normal, Vector2f(0, 0));
        shape.Add(c, normal, Vector2f(1, 0));
        shape.Triangle(first, uint16_t(first + 1), uint16_t(first + 2));
    }
    // The base gets four vertices of its own facing +Z, making 4 × 3 + 4 = 16 in all.
    const uint16_t first = uint16_t(shape.positions.size());
    for (const Vector3f& corner : base)
        shape.Add(corner, Vector3f::zAxis, Vector2f(0.5f + 0.5f * corner.x, 0.5f + 0.5f * corner.y));
    shape.Quad(first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3));
}
}

const std::vector<BuiltinMeshRow>& GetBuiltinMeshRows()
{
    // Two rows with the same shape are generated and written separately, as equal objects under
    // different local ids. Keep the ids rising, as the tests check the order.
    static const std::vector<BuiltinMeshRow> rows = {
        {10200, "Sphere", kBuiltinMeshSphere},
        {10202, "Cube", kBuiltinMeshCube},
        {10203, "Cylinder", kBuiltinMeshCylinder},
        {10204, "Plane", kBuiltinMeshPlane},
        {10205, "Capsule", kBuiltinMeshCapsule},
        {10206, "Cylinder", kBuiltinMeshCylinder},
        {10207, "Sphere", kBuiltinMeshSphere},
        {10208, "Capsule", kBuiltinMeshCapsule},
        {10209, "Plane", kBuiltinMeshPlane},
        {10210, "Quad", kBuiltinMeshQuad},
        {10211, "icosphere", kBuiltinMeshIcosphere},
        {10212, "icosahedron", kBuiltinMeshIcosahedron},
        {10213, "pyramid", kBuiltinMeshPyramid},
    };
    return rows;
}

void MakeBuiltinMesh(BuiltinMeshShape shape, Mesh& mesh)
{
    ShapeBuilder builder;
    // There is no default case: a value outside the enum leaves the builder empty.
    switch (shape)
    {
        case kBuiltinMeshCube: BuildCube(builder); break;
        case kBuiltinMeshSphere: BuildSphere(builder); break;
        case kBuiltinMeshCapsule: BuildCapsule(builder); break;
        case kBuiltinMeshCylinder: BuildCylinder(builder); break;
        case kBuiltinMeshPlane: BuildPlane(builder); break;
        case kBuiltinMeshQuad: BuildQuad(builder); break;
        case kBuiltinMeshIcosahedron: BuildIcosahedron(builder); break;
        case kBuiltinMeshIcosphere: BuildIcosphere(builder); break;
        case kBuiltinMeshPyramid: BuildPyramid(builder); break;
    }
    const uint32_t count = uint32_t(builder.positions.size());
    // Matches the builder's uint16_t indices.
    mesh.SetIndexFormat(kMeshIndexFormat16);
    mesh.SetVertices(builder.positions.data(), count);
    mesh.SetNormals(builder.normals.data(), count);
    mesh.SetUV2D(0, builder.uvs.data(), count);
    mesh.SetIndices(builder.indices.data(), uint32_t(builder.indices.size()), 0, kPrimitiveTriangles, true, 0);
    // Tangents are worked out from the positions, normals, texture coordinates and triangles, so
    // all of these must be set first.
    mesh.RecalculateTangents();
    mesh.RecalculateBounds();
    mesh.SetIsReadable(true);
}

void AddBuiltinMeshes(SerializedFileModel& model)
{
    int32_t typeIndex = -1;
    for (const BuiltinMeshRow& row : GetBuiltinMeshRows())
    {
        Mesh mesh(kMemBaseObject);
        mesh.SetName(row.name);
        MakeBuiltinMesh(row.shape, mesh);
        // The type entry is made once, on the first pass, because its tree is generated from an
        // actual mesh. Later meshes reuse the index.
        if (typeIndex < 0)
        {
            SerializedFileTypeEntry type;
            type.persistentTypeID = kTypeRecordMesh.persistentTypeID;
            // Formats before 13 get a tree whatever hasTypeTrees says.
            if (model.formatVersion < 13 || model.hasTypeTrees)
            {
                TypeTree tree(kMemTypeTree);
                GenerateTypeTree(mesh, tree, kReadWriteFromSerializedFile);
                type.typeTree.emplace(std::move(tree));
            }
            model.types.push_back(std::move(type));
            typeIndex = int32_t(model.types.size() - 1);
        }
        AddTransferredObject(model, row.localID, typeIndex, mesh);
        // The mesh is a local object, so it is cleaned up by hand before its destructor runs at
        // the end of each pass.
        mesh.CleanupBeforeDestroy();
    }
}

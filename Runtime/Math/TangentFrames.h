// Per-vertex tangent frames for normal mapping: the weighted contribution of one triangle, the
// finalisation of a vertex's summed directions against its normal, and whole 3x3 tangent frames.
#pragma once

class Matrix3x3f;
struct Vector2f;
struct Vector3f;
struct Vector4f;

// One per triangle corner as produced, and one per vertex as summed by the mesh code.
struct TangentAccumulator
{
    double tangent[3];
    double bitangent[3];
};

// Weighted by the UV area and by each corner's interior angle.
void ComputeTriangleTangentContributions(const Vector3f p[3], const Vector2f uv[3], TangentAccumulator out[3]);
// w of the result is the handedness, +1 or -1.
void FinalizeVertexTangent(const TangentAccumulator& sum, const Vector3f& normal, Vector4f* tangent);
// One frame per vertex with the columns tangent, bitangent, normal.
void ComputeTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* out,
    int vertexCount, const int* triangles, int triangleCount);

// Components within 1e-5 of zero dropped, scaled by the largest component, then normalised in
// double precision; the zero vector gives (0, 1, 0).
Vector3f NormalizeRobust(const Vector3f& v);

/*
 * Builds the skybox cube's 36 vertices as compile-time constants and registers the format that
 * describes them during static initialization. Each face contributes six vertices, and an index
 * from 0 to 5 picks one of its four corners, which decides position and texture coordinate
 * together. The colour is white throughout.
 */
#include "Runtime/Meshes/SkyboxCube.h"

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Corner
{
    float x, y, z;
};

// Top-left, top-right, bottom-right, bottom-left of each face.
constexpr Corner kFaceCorners[6][4] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};

constexpr SkyboxVertex Vertex(const Corner& c, float u, float v)
{
    return SkyboxVertex{c.x, c.y, c.z, kWhite, u, v};
}

// For face 0 and i = 4 the corner is 2, giving position (1, -1, 1) and texture coordinate (1, 0).
constexpr SkyboxVertex FaceVertex(int face, int i)
{
    // The two triangles (top-left, top-right, bottom-right) and (top-left, bottom-right, bottom-left).
    constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
    constexpr float kU[4] = {0, 1, 1, 0};
    constexpr float kV[4] = {1, 1, 0, 0};
    const int corner = kCorner[i];
    return Vertex(kFaceCorners[face][corner], kU[corner], kV[corner]);
}

StaticVertexFormat s_SkyboxVertexFormat;
// The initializer runs for its side effect. The handle is declared first so that it is constructed
// before being registered.
const bool s_SkyboxFormatRegistered = [] {
    StaticVertexFormat::Register(s_SkyboxVertexFormat, kSkyboxVertexChannels);
    return true;
}();
}

#define KAVRI_SKYBOX_FACE(f) FaceVertex(f, 0), FaceVertex(f, 1), FaceVertex(f, 2), FaceVertex(f, 3), FaceVertex(f, 4), FaceVertex(f, 5)
constexpr SkyboxVertex kSkyboxCubeVertices[kSkyboxCubeVertexCount] = {
    KAVRI_SKYBOX_FACE(0), KAVRI_SKYBOX_FACE(1), KAVRI_SKYBOX_FACE(2), KAVRI_SKYBOX_FACE(3), KAVRI_SKYBOX_FACE(4), KAVRI_SKYBOX_FACE(5)};
#undef KAVRI_SKYBOX_FACE

const StaticVertexFormat& GetSkyboxVertexFormat()
{
    return s_SkyboxVertexFormat;
}

// The shape module: where new particles start and in which direction they leave: its settings,
// stored form, random stream and phases, the emit step for the shapes it places itself (sphere,
// hemisphere, the three boxes, the spread edge) with the finishing step every shape emitter ends
// with, the arc shapes' emitters (cone, cone volume, circle, donut, edge), the mesh emitters and
// the box its emission can reach.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class MeshRenderer;
class ParticleSystemParticles;
class Renderer;
class SkinnedMeshRenderer;
struct BoundsMinMax;
struct SharedMeshData;
struct SkinMeshInfo;

enum ParticleShapeType : int32_t
{
    kParticleShapeSphere = 0,
    kParticleShapeHemisphere = 2,
    kParticleShapeCone = 4,
    kParticleShapeBox = 5,
    kParticleShapeMesh = 6,
    kParticleShapeConeVolume = 8,
    kParticleShapeCircle = 10,
    kParticleShapeSingleSidedEdge = 12,
    kParticleShapeMeshRenderer = 13,
    kParticleShapeSkinnedMeshRenderer = 14,
    kParticleShapeBoxShell = 15,
    kParticleShapeBoxEdge = 16,
    kParticleShapeDonut = 17,
};

// Where on a mesh the mesh shapes start their particles ("placementMode").
enum ParticleMeshShapeType : int32_t
{
    kMeshShapeVertex = 0,
    kMeshShapeEdge = 1,
    kMeshShapeTriangle = 2,
};

// The bone matrix of one skinned vertex: the weighted sum of its bones' matrices (an index past
// the boneCount matrices adds nothing).
void BlendBoneMatrices2(const Matrix4x4f* bones, int32_t boneCount, const BoneWeights2& influence, Matrix4x4f& out);
void BlendBoneMatrices4(const Matrix4x4f* bones, int32_t boneCount, const BoneWeights4& influence, Matrix4x4f& out);

// Adds four floats to array[index .. index + 3] (the per-shape emitters' accumulation).
void AddFloat4ToArray(dynamic_array<float, 16>& array, size_t index, const float values[4]);

// A setting that can vary over the particles of an emission.
struct MultiModeParameter
{
    explicit MultiModeParameter(MemLabel label) : speed(label) {}

    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float value;
    int32_t mode;
    float spread;
    MinMaxCurve speed;
};

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabel label);
    static const char* GetTypeString() { return "ShapeModule"; }

    // On, a cone of radius 1 and a full arc; the renderer references stay.
    void Reset();
    // The sub-mesh index held to the cached mesh's sub-meshes; nothing without a cached mesh.
    void CheckConsistency();
    // Every setting held to its range (the stored form and the animated writes clamp, never
    // refuse).
    void ClampSettings();
    // The stream of generator k from seed + 367 k, the phases back to 0.
    void ResetSeed(uint32_t seed);

    // The phases of radius and arc advance by their speeds at the system's normalised time.
    void AdvanceModePhases(float normalizedTime, float timeStep);

    // Places and directs the new particles [first, end) (first a multiple of 4) by the shape,
    // in simulation space through the emission matrix's 3x3 part; positions are added to the
    // emitter's, directions replace the velocities. emittedCount is this emission's count.
    // spacing and indexOffset are the emission step's (the loop modes' place between the phases).
    void Emit(ParticleSystemParticles& particles, const Vector3f& shapeScale, const Matrix4x4f& emitterMatrix, size_t first, size_t end,
        bool writeRotationAxis, uint32_t emittedCount, float spacing = 0.0f, float indexOffset = 0.0f);
    // The finishing step of one group of four in shape space: normalisation, the randomisation
    // amounts, the transforms into simulation space, alignment to direction and the rotation
    // axis. lanes says how many of the four particles exist.
    // The cone, which moves its base point toward a random one instead and hands over its
    // direction normalised, passes blendRandomDirection false: neither step is repeated.
    void ApplyShapeToNewParticles(const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, ParticleSystemParticles& particles,
        size_t index, size_t lanes, float positions[3][4], float directions[3][4], bool writeRotationAxis, bool blendRandomDirection = true);
    // The cone, cone volume, circle and donut by the arc's mode and the edge by the radius's
    // (Random, Loop, PingPong, BurstSpread): the angle or distance of particle j of the call from
    // the mode, the loop modes between the previous (t = 1) and current phase (t = 0) at
    // t = clamp((indexOffset + j) spacing, 0, 1); burst spread by emittedCount.
    void EmitArcShape(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first, size_t end,
        bool writeRotationAxis, uint32_t emittedCount, float spacing, float indexOffset);
    // The single-sided edge in its spread mode: the emission's particles evenly from -radius to
    // +radius, snapped down to steps of the spread.
    void EmitEdgeSpread(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first,
        size_t end, bool writeRotationAxis, uint32_t emittedCount);
    // The mesh shapes (types 6, 13, 14) over the cache: by placementMode a vertex (every element
    // and corner equally likely), a point on an element's perimeter or inside a triangle (elements
    // weighted by the area tables); the direction is the interpolated normal, the position pushed
    // out along it by m_MeshNormalOffset, the colours multiplied by the vertex colours (or the
    // element's sub-mesh colour). Nothing without a cached mesh, retained data and a record.
    // EmitMeshShape picks the variant by the stored colour format: ColorRGBAf for four floats or
    // none, ColorRGBA32 for four bytes.
    void EmitMeshShape(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first, size_t end,
        bool writeRotationAxis);
    template<class ColorType>
    void EmitMesh(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first, size_t end,
        bool writeRotationAxis);
    // The element a unit draw u picks by area: the record whose running size first covers
    // u * total, walked from the nearest lookup entry; 0 (the largest) when rounding finds none.
    uint32_t ChooseMeshElement(float u) const;
    // The shape's placement, rotation and scale times the system's shape scale.
    Matrix4x4f GetShapeMatrix(const Vector3f& shapeScale) const;
    // The box in emitter space that start positions and travel of d in [dMin, dMax] along the
    // possible start directions can reach; dMin and dMax become absolute values where a random
    // direction makes any direction possible.
    void GetEmissionBounds(BoundsMinMax& box, const Vector3f& shapeScale, float& dMin, float& dMax) const;

    // The renderer of a renderer shape (types 13 and 14) when its reference resolves to a live
    // renderer of the reference's own class (a MeshRenderer, a SkinnedMeshRenderer).
    Renderer* ResolveRenderer() const;
    // The mesh of the current type: the mesh renderer's current mesh, the skinned renderer's
    // mesh, else m_Mesh; null when it does not resolve.
    Mesh* ResolveShapeMesh() const;
    bool IsRendererShape() const { return type == kParticleShapeMeshRenderer || type == kParticleShapeSkinnedMeshRenderer; }

    // Unlinks from the mesh and drops what it retains: a system that never detached receives no
    // mesh message once it is gone.
    ~ShapeModule() override;

    // The mesh cache. Initialize stores the owner the mesh messages go to and resolves the mesh;
    // DetachMeshUser leaves the mesh's user list; ForgetMesh ("OnDidModifyMeshDelete") drops
    // the cached mesh; RebuildMeshTables ("OnDidModifyMesh") builds the area tables again.
    void Initialize(Object* owner);
    void DetachMeshUser();
    void ForgetMesh();
    void RebuildMeshTables() { BuildMeshAreaTables(); }
    void ResolveMesh();
    // Before an update that may emit: validates the cache, resolves it when needed and retains
    // the mesh's shared data (and a skinned renderer's skin relative to worldToLocal) for the
    // update; warns once per update when a surface placement finds no area.
    void PrepareMeshForEmission(const Matrix4x4f& worldToLocal);
    // After the update: the retained data and skin released; the cache and tables stay.
    void ReleaseMeshData();
    // The area tables of the cached mesh's emitting sub-meshes (a mesh they cannot describe is
    // dropped) and the sub-mesh colours of the renderer's materials.
    void BuildMeshAreaTables();
    void BuildSubMeshColors();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t type;
    MultiModeParameter radius;
    float angle;
    float length;
    float radiusThickness;
    float donutRadius;
    Vector3f boxThickness;
    MultiModeParameter arc;
    Vector3f m_Position;
    Vector3f m_Rotation;
    Vector3f m_Scale;
    int32_t placementMode;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    PPtr<Mesh> m_Mesh;
    // Stored under the renderer kinds' own type names.
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    float randomPositionAmount;
    bool alignToDirection;
    // One primitive of the area tables: its area (triangles) or length (lines), its vertex indices
    // (a segment repeats its second) and the ordinal of its sub-mesh among the emitting ones.
    struct AreaRecord
    {
        float size;
        uint32_t index0, index1, index2;
        uint32_t subMeshOrdinal;
    };
    static_assert(sizeof(AreaRecord) == 20, "an area record is five words");
    // Largest first, by the engine's introsort in its three-way form: equal sizes come out in the
    // order its rules give, the same for every build of the same mesh.
    static void SortAreaRecords(AreaRecord* first, AreaRecord* last);
    // A coarse cumulative index into the records: the sum of the sizes before recordIndex.
    struct AreaLookupEntry
    {
        float cumulativeSize;
        uint32_t recordIndex;
    };

    float meshTotalArea;
    int32_t indicesPerPrimitive;
    Mesh* cachedMesh;
    AABB cachedBounds;
    bool cachedUseMeshMaterialIndex;
    int32_t cachedMeshMaterialIndex;
    bool cachedUseMeshColors;
    SharedMeshData* retainedMeshData;
    // The skinned mesh renderer shape's skin for one update (one reference of the counted record,
    // dropped by ReleaseMeshData): its palette relative to the system's simulation space.
    SkinMeshInfo* skinningData;
    dynamic_array<AreaRecord> areaRecords;
    dynamic_array<AreaLookupEntry> areaLookup;
    dynamic_array<ColorRGBA32> subMeshColors;
    MeshUserNode meshUserNode;
    Object* owner;
    RandomSimd4 random;
    float radiusPhase;
    float previousRadiusPhase;
    float arcPhase;
    float previousArcPhase;
};

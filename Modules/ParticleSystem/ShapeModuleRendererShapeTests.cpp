// The renderer shapes through whole frames of a played system: a mesh renderer's shape emits on
// the renderer's current mesh where the renderer stands, tinted by its material; a skinned
// renderer's shape emits on the pose and blend-shape weights of each update; each reference takes
// only its own renderer class.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ShapeModuleTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ParticleTest;
using namespace ShapeTest;

namespace
{
// Lies in the z = 0 plane with its long edge on x + y = 1. The bounds checks below rest on both
// facts: any point of it has z = 0, x and y not negative, and x + y at most 1 before the
// renderer's transform.
const std::vector<Vector3f> kTriangle = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
const std::vector<Vector3f>& kQuad = UnitQuad();

// Builds a mesh with one submesh of triangles, so the indices count into the given positions and
// come in threes. The mesh is made through the test's SceneObjects, and no test here deletes it by
// hand.
Mesh* MakeMesh(SceneObjects& objects, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices)
{
    Mesh* mesh = objects.Make<Mesh>();
    FillMesh(*mesh, positions, {{indices, kPrimitiveTriangles}});
    return mesh;
}

// A played world-space system that emits 20 still particles a frame from the given shape type.
ParticleSystem& MeshShapeSystem(World& world, int32_t type, int32_t placement)
{
    // The holder stands at x = 10, away from the renderers of these tests, so a particle's
    // position alone tells whether the shape was placed by its renderer or by the system's own
    // object.
    GameObject* holder = world.MakeObject("emitter");
    holder->GetTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    ParticleSystem& system = *world.AddSystem(holder);
    // World space and zero start speed keep a particle at the point where it was emitted. A later
    // change of mesh, pose or weight then shows only in the particles emitted after it.
    system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 1000.0f);
    modules.shape.type = type;
    modules.shape.placementMode = placement;
    return system;
}

// The particle's index of the first expected point it lies on, -1 when none.
int Nearest(const Vector3f& p, const std::vector<Vector3f>& expected)
{
    // The first match wins, so the expected points must lie further apart than the tolerance of
    // 1e-4; the corners of the quad do.
    for (size_t k = 0; k < expected.size(); ++k)
        if (Magnitude(p - expected[k]) < 1e-4f)
            return int(k);
    return -1;
}
} // namespace

// Runs in two stages over one system: the particles of the first frames must lie on the first
// mesh, then the mesh is swapped and the particles added since must lie on the second.
TEST(ShapeRendererShapes, AMeshRendererShapeEmitsOnItsRenderersMeshWhereItStands)
{
    World world(2);
    Mesh* first = MakeMesh(world.objects, kTriangle, {0, 1, 2});
    // The second mesh: the same triangle one unit up the z axis.
    Mesh* second = MakeMesh(world.objects, {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)}, {0, 1, 2});

    GameObject* body = world.MakeObject("body");
    // The offset and the scale both enter the expected places: the mesh vertex (1, 0, 0) goes to
    // (2, 5, 0), and the second mesh's height of z = 1 becomes z = 2.
    body->GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    body->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshRenderer* renderer = world.objects.Make<MeshRenderer>();
    body->AddComponentInternal(renderer);
    renderer->SetCachedMesh(first->GetInstanceID());
    renderer->SetMaterialCount(1);
    // The material is not made through world.objects, so the test deletes it itself at its end.
    Material* material = Material::CreateMaterial(nullptr, 0);
    // The green of 0.5 is 127.5 of 255 and is expected rounded up, as the 128 in the colour check
    // below.
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    material->SetVector(PropertyNameToID("_Color"), orange);
    renderer->SetMaterial(0, material->GetInstanceID());

    ParticleSystem& system = MeshShapeSystem(world, kParticleShapeMeshRenderer, kMeshShapeTriangle);
    system.GetModules().shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer->GetInstanceID());
    ParticleSystem::PlayOne(system, true);
    world.Frames(3);
    // The particle arrays are read only after the wait, since an update may still be pending when
    // the frames return.
    ParticleSystem::WaitForPendingUpdate(system, true);
    const ParticleSystemParticles& particles = system.GetParticles();
    const size_t before = particles.GetParticleCount();
    // More than one frame's 20 particles must be there, so the checks cover more than the first
    // emission.
    ASSERT_GT(before, 20u);
    // The emitter stands where the renderer does, scaled by its hierarchy: the triangle spans
    // (0, 5, 0), (2, 5, 0), (0, 7, 0), far from the system's own object at x = 10.
    for (size_t i = 0; i < before; ++i)
    {
        const Vector3f p = PositionOf(particles, i);
        EXPECT_NEAR(0.0f, p.z, 1e-5f) << i;
        EXPECT_GE(p.x, -1e-5f) << i;
        EXPECT_GE(p.y, 5.0f - 1e-5f) << i;
        // The scaled long edge runs from (2, 5) to (0, 7), and at both ends x + (y - 5) is 2. With
        // the lower bounds on x and y this closes the triangle.
        EXPECT_LE(p.x + p.y - 5.0f, 2.0f + 1e-4f) << i;
        EXPECT_EQ(ColorRGBA32(255, 128, 0, 255).ToHex(), particles.color[i].ToHex()) << i << ": the material's colour";
    }

    // The cache follows the renderer's current mesh at the next update.
    renderer->SetCachedMesh(second->GetInstanceID());
    world.Frames(2);
    ParticleSystem::WaitForPendingUpdate(system, true);
    // The particles are held by reference, so this count includes those of the two new frames.
    const size_t after = particles.GetParticleCount();
    ASSERT_GT(after, before);
    // Starts at the old count because the earlier particles stay on the first mesh at z = 0. This
    // relies on new particles being appended and on none dying within these few frames.
    for (size_t i = before; i < after; ++i)
        EXPECT_NEAR(2.0f, particles.position[2][i], 1e-4f) << i << ": on the second mesh, scaled";
    EXPECT_EQ(second, system.GetModules().shape.cachedMesh);
    DeleteObject(material);
}

// Each vertex follows one bone and one blend shape, so its world place is its mesh position plus a
// plain shift that can be worked out by hand for each step.
TEST(ShapeRendererShapes, ASkinnedRendererShapeEmitsOnThePoseOfEachUpdate)
{
    World world(2);
    // The manager is global and may already exist from another test in the same process, so it is
    // set up only when absent.
    if (GetSkinnedMeshRendererManager() == nullptr)
        InitializeSkinnedMeshRendererManager();
    Mesh* mesh = MakeMesh(world.objects, kQuad, {0, 1, 2, 0, 2, 3});
    Matrix4x4f pose;
    // With an identity bind pose the mesh positions count as bone space, and the bone's world
    // transform alone places the vertices.
    pose.SetIdentity();
    mesh->SetBindposes(&pose, 1);
    // All four vertices hang fully on bone 0, so moving that bone shifts the quad as a whole.
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    mesh->SetBoneWeights(weights, 4);
    // At the frame weight of 100 the shape lifts every vertex by 4 along z; a weight of 50 gives
    // half of that, 2. A null result from adding the frame means it was accepted.
    const Vector3f lift[4] = {Vector3f(0, 0, 4), Vector3f(0, 0, 4), Vector3f(0, 0, 4), Vector3f(0, 0, 4)};
    ASSERT_EQ(nullptr, mesh->AddBlendShapeFrame("Lift", 100.0f, BlendShapeDeltaArray{lift, 4}, BlendShapeDeltaArray{}, BlendShapeDeltaArray{}));

    GameObject* body = world.MakeObject("skinned");
    body->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    SkinnedMeshRenderer* renderer = world.objects.Make<SkinnedMeshRenderer>();
    body->AddComponentInternal(renderer);
    renderer->SetMesh(mesh);
    renderer->SetQuality(1);
    // The bone is a child of the body at (3, 0, 0), so its local (0, 2, 0) is (3, 2, 0) in the
    // world.
    GameObject* bone = world.MakeObject("bone", body);
    bone->GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
    const int32_t bones[1] = {bone->GetTransform()->GetInstanceID()};
    renderer->SetBones(bones, 1);
    renderer->SetBlendShapeWeight(0, 50.0f);

    // Vertex placement puts each particle exactly on a corner, which lets it be matched to one of
    // four known points instead of to an area.
    ParticleSystem& system = MeshShapeSystem(world, kParticleShapeSkinnedMeshRenderer, kMeshShapeVertex);
    system.GetModules().shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer->GetInstanceID());
    ParticleSystem::PlayOne(system, true);

    struct Step
    {
        const char* name;
        Vector3f boneLocal;
        float weight;
        Vector3f shift; // world position of a vertex minus its mesh position
    };
    // The bone's world place plus the weighted lift: whatever the pose or weight of the frame.
    const Step steps[] = {
        {"first pose", Vector3f(0, 2, 0), 50.0f, Vector3f(3, 2, 2)},
        {"the bone moved", Vector3f(0, -2, 0), 50.0f, Vector3f(3, -2, 2)},
        {"the full lift", Vector3f(0, -2, 0), 100.0f, Vector3f(3, -2, 4)},
    };
    const ParticleSystemParticles& particles = system.GetParticles();
    // Particles below this index belong to earlier steps and keep the places of their own pose, so
    // each step checks only what was added since.
    size_t seen = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Pose and weight are set before the frames run, so both updates of the step must already
        // use them.
        bone->GetTransform()->SetLocalPosition(step.boneLocal);
        renderer->SetBlendShapeWeight(0, step.weight);
        world.Frames(2);
        ParticleSystem::WaitForPendingUpdate(system, true);
        const size_t count = particles.GetParticleCount();
        ASSERT_GT(count, seen);
        std::vector<Vector3f> expected;
        for (const Vector3f& v : kQuad)
            expected.push_back(v + step.shift);
        // Counting hits per corner catches a shape that emits on valid places but leaves some
        // vertices out.
        size_t perVertex[4] = {0, 0, 0, 0};
        for (size_t i = seen; i < count; ++i)
        {
            const Vector3f p = PositionOf(particles, i);
            const int k = Nearest(p, expected);
            EXPECT_GE(k, 0) << i << ": " << p.x << ", " << p.y << ", " << p.z;
            // The guard keeps a failed match of -1 from being used as an index.
            if (k >= 0)
                ++perVertex[k];
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_GT(perVertex[k], 0u) << k;
        EXPECT_EQ(nullptr, system.GetModules().shape.skinningData) << "the skin is released after each update";
        seen = count;
    }
}

// Both renderers use the same mesh at the same place, so what differs between the cases is the
// shape type and the class of the referenced object.
TEST(ShapeRendererShapes, EachReferenceTakesOnlyItsOwnRendererClass)
{
    World world;
    if (GetSkinnedMeshRendererManager() == nullptr)
        InitializeSkinnedMeshRendererManager();
    Mesh* mesh = MakeMesh(world.objects, kTriangle, {0, 1, 2});
    GameObject* body = world.MakeObject("renderers");
    body->GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    MeshRenderer* plain = world.objects.Make<MeshRenderer>();
    body->AddComponentInternal(plain);
    plain->SetCachedMesh(mesh->GetInstanceID());
    GameObject* skinnedBody = world.MakeObject("skinned");
    skinnedBody->GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    SkinnedMeshRenderer* skinned = world.objects.Make<SkinnedMeshRenderer>();
    skinnedBody->AddComponentInternal(skinned);
    skinned->SetMesh(mesh);

    // The reference is kept as a bare instance ID, so that an object of the wrong class can be put
    // into a typed reference.
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t reference;
        bool emitsOnMesh;
    };
    const Case cases[] = {
        {"mesh renderer shape, mesh renderer", kParticleShapeMeshRenderer, plain->GetInstanceID(), true},
        {"mesh renderer shape, skinned renderer", kParticleShapeMeshRenderer, skinned->GetInstanceID(), false},
        {"mesh renderer shape, the mesh itself", kParticleShapeMeshRenderer, mesh->GetInstanceID(), false},
        {"skinned shape, skinned renderer", kParticleShapeSkinnedMeshRenderer, skinned->GetInstanceID(), true},
        {"skinned shape, mesh renderer", kParticleShapeSkinnedMeshRenderer, plain->GetInstanceID(), false},
        {"skinned shape, a game object", kParticleShapeSkinnedMeshRenderer, body->GetInstanceID(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MeshShapeSystem(world, c.type, kMeshShapeTriangle);
        ShapeModule& shape = system.GetModules().shape;
        if (c.type == kParticleShapeMeshRenderer)
            shape.m_MeshRenderer = PPtr<MeshRenderer>(c.reference);
        else
            shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(c.reference);
        // The class is checked when the reference is resolved, not when it is set, so a wrong
        // object must come back as null here, before the system has played.
        EXPECT_EQ(c.emitsOnMesh, shape.ResolveRenderer() != nullptr);
        ParticleSystem::PlayOne(system, true);
        world.Frames(2);
        EXPECT_EQ(c.emitsOnMesh ? mesh : nullptr, shape.cachedMesh);
        const ParticleSystemParticles& particles = system.GetParticles();
        ASSERT_GT(particles.GetParticleCount(), 0u);
        // On the renderer's mesh where the renderer stands, or, with no usable renderer, unplaced
        // at the system's own object.
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        {
            const Vector3f p = PositionOf(particles, i);
            if (c.emitsOnMesh)
            {
                EXPECT_GE(p.y, 5.0f - 1e-5f) << i;
                // The renderer is not scaled here, so the long edge stays at x + (y - 5) = 1.
                EXPECT_LE(p.x + p.y - 5.0f, 1.0f + 1e-4f) << i;
            }
            else
            {
                // Exact equality holds because nothing spreads or moves the particles: all of them
                // sit on the holder's position.
                EXPECT_EQ(Vector3f(10, 0, 0), p) << i;
            }
        }
        // The systems of all cases live in one world, so each is stopped and emptied before the
        // next case advances the frames.
        system.StopAndClear();
    }
}

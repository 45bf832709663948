// Tests of skinned mesh renderers with the skinning manager: slot bookkeeping and the columns the
// events change, the selection of the skinning pass, the deformation jobs against the bones'
// transforms, blend shape weights, the bone-index guard, and destruction while a job runs.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Meshes/BlendShapeWeightBinding.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The manager outlives the single test: SetUp creates it only when there is none and TearDown
// leaves it, while the job queue and m_Objects are new for each test. Tests therefore compare
// counts and high water with values read beforehand, and take renderers out of the scene when they
// are done. A test picks a mesh, hangs bones under an object, registers the renderer, runs a pass
// and reads the deformed vertices back.
class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        ASSERT_NE(nullptr, GetSkinnedMeshRendererManager());
        CreateJobQueue("Skin Jobs", "Skin Worker", 2);
    }
    // Runs before m_Objects is destroyed, so the queue is already gone when the fixture's objects
    // go. A test that starts a job has to see it finished before it returns.
    void TearDown() override { DestroyJobQueue(); }

    SkinnedMeshRendererManager& Manager() { return *GetSkinnedMeshRendererManager(); }

    // Attaching the component here is not relied on to register it: tests that need a slot call
    // AddedToScene themselves or activate an object made with active = false.
    SkinnedMeshRenderer* MakeRenderer(GameObject** outObject = nullptr, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = m_Objects.MakeGameObject("Skinned", parent, active);
        SkinnedMeshRenderer* renderer = m_Objects.Make<SkinnedMeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        if (outObject != nullptr)
            *outObject = gameObject;
        return renderer;
    }

    // A strip of vertices along x with normals and tangents, the first half on bone 0 and the
    // rest on bone 1 at weights 0.25 / 0.75, identity bind poses, and one blend shape channel.
    Mesh* MakeSkinnedMesh(uint32_t vertexCount, int32_t boneOfLast = 1)
    {
        // With 4 vertices, 0 and 1 follow bone 0 alone and 2 and 3 are blended; with 40 the split
        // is at vertex 20. Passing 2 as boneOfLast names a bone past the two bind poses, which is
        // how the bone-index guard is provoked.
        Mesh* mesh = m_Objects.Make<Mesh>();
        std::vector<Vector3f> positions, normals;
        std::vector<Vector4f> tangents;
        std::vector<BoneWeights4> weights;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            positions.push_back(Vector3f(float(v), 1, 0));
            normals.push_back(Vector3f(0, 1, 0));
            tangents.push_back(Vector4f(1, 0, 0, -1));
            weights.push_back(v < vertexCount / 2 ? BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}} : BoneWeights4{{0.25f, 0.75f, 0, 0}, {0, boneOfLast, 0, 0}});
        }
        mesh->SetVertices(positions.data(), vertexCount);
        mesh->SetNormals(normals.data(), vertexCount);
        mesh->SetTangents(tangents.data(), vertexCount);
        std::vector<uint32_t> indices;
        // Written as v + 2 < vertexCount because the count is unsigned: vertexCount - 2 would wrap
        // for fewer than two vertices. 40 vertices give 38 triangles. They have no area, since all
        // vertices lie on one line, which is enough for comparing vertices and indices.
        for (uint32_t v = 0; v + 2 < vertexCount; ++v)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
        // With identity bind poses a skin matrix is just the bone's matrix relative to the root,
        // so expected positions can be worked out from the bone positions alone.
        Matrix4x4f poses[2];
        poses[0].SetIdentity();
        poses[1].SetIdentity();
        mesh->SetBindposes(poses, 2);
        mesh->SetBoneWeights(weights.data(), vertexCount);

        BlendShapeData shapes;
        // The only shape entry moves vertex 0 by 4 along z at the full weight of 100, so weight 50
        // adds 2 and weight 100 adds 4. No other vertex is touched.
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
        shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
        shapes.fullWeights.push_back(100);
        MeshBlendShapeChannel channel;
        channel.name.AssignWithLabel("Smile", kMemString);
        // The hash has to be the CRC of exactly the five characters of the name: an animation
        // binding holds only this hash and finds the channel by it.
        channel.nameHash = ComputeCRC32("Smile", 5);
        channel.frameIndex = 0;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        mesh->SetBlendShapeData(shapes);
        return mesh;
    }

    // Two bones under the renderer's own object: bone 0 moved by (0, 0, 2), bone 1 by (10, 0, 0).
    void AddBones(SkinnedMeshRenderer& renderer, GameObject* owner)
    {
        GameObject* bone0 = m_Objects.MakeGameObject("Bone0", owner);
        GameObject* bone1 = m_Objects.MakeGameObject("Bone1", bone0);
        bone0->GetTransform()->SetLocalPosition(Vector3f(0, 0, 2));
        // Bone 1 is a child of bone 0, so its local z of -2 cancels the parent's 2 and leaves it
        // at (10, 0, 0) relative to the owner.
        bone1->GetTransform()->SetLocalPosition(Vector3f(10, 0, -2));
        // Bones are handed over as transform instance IDs, not pointers; an ID that resolves to
        // nothing counts as a missing bone.
        const int32_t bones[2] = {bone0->GetTransform()->GetInstanceID(), bone1->GetTransform()->GetInstanceID()};
        renderer.SetBones(bones, 2);
    }

    // Relies on the position being the first element of stream 0 and on the output using the same
    // stride as the mesh. The renderer needs a cached mesh, and any skinning job must have
    // finished, because the bytes are read without waiting.
    std::vector<Vector3f> SkinnedPositions(const SkinnedMeshRenderer& renderer)
    {
        const dynamic_array<uint8_t>& bytes = renderer.GetCpuSkinnedVertices();
        const VertexData& layout = renderer.GetCachedMesh()->GetSharedData().vertexData;
        const uint32_t stride = layout.GetStream(0).stride;
        std::vector<Vector3f> out(bytes.size() / stride);
        for (size_t v = 0; v < out.size(); ++v)
            std::memcpy(&out[v], bytes.data() + v * stride, sizeof(Vector3f));
        return out;
    }

    // Makes the objects a test uses. The destruction test creates its renderers without it,
    // because it deletes them itself.
    SceneObjects m_Objects;
};
}

TEST_F(SkinnedMeshRendererTest, SlotsAreReusedAndEventsKeepTheColumns)
{
    // Renderers take their slot when they enter the scene's renderer table and give it back when
    // they leave it.
    SkinnedMeshRenderer* a = MakeRenderer(nullptr, nullptr, false);
    // Both start inactive, so neither holds a slot yet and the high water read below is the state
    // before this test.
    SkinnedMeshRenderer* b = MakeRenderer(nullptr, nullptr, false);
    EXPECT_EQ(-1, a->GetManagerIndex());
    const int32_t highWater = Manager().GetHighWater();
    a->GetGameObjectPtr()->Activate();
    ASSERT_TRUE(a->IsInScene());
    const int32_t slotA = a->GetManagerIndex();
    ASSERT_NE(-1, slotA);
    EXPECT_TRUE(Manager().GetNeedsBinding().Test(slotA));
    EXPECT_FALSE(Manager().GetNeedsBounds().Test(slotA));
    a->GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(-1, a->GetManagerIndex());
    // Since a has already left, b must be given the freed slot; from here on every check of slotA
    // is about b.
    b->GetGameObjectPtr()->Activate();
    EXPECT_EQ(slotA, b->GetManagerIndex());
    // The mark grows only when no free slot lay below it. From a mark of 0, slot 0 raises it to 1;
    // from a mark of 3, reusing slot 1 leaves it at 3.
    EXPECT_EQ(std::max(highWater, slotA + 1), Manager().GetHighWater());

    const int32_t visibleBefore = Manager().GetVisibleCount();
    b->BecameVisible();
    EXPECT_TRUE(b->NeedsSkinning());
    EXPECT_EQ(visibleBefore + 1, GetVisibleSkinnedRendererCount());
    EXPECT_TRUE(Manager().GetNeedsBounds().Test(slotA));
    b->BecameInvisible();
    EXPECT_FALSE(Manager().GetNeedsBounds().Test(slotA));
    EXPECT_EQ(visibleBefore, Manager().GetVisibleCount());

    // A root bone keeps the bounds refreshed every frame, without skinning.
    GameObject* rootObject = m_Objects.MakeGameObject("Root");
    // b is invisible at this point, so the root bone alone is what sets its needs-bounds bit.
    b->SetRootBone(rootObject->GetTransform());
    EXPECT_TRUE(Manager().GetNeedsBounds().Test(slotA));
    Manager().PrepareFrame();
    EXPECT_TRUE(Manager().GetBoundsPending().Test(slotA));
    dynamic_array<SkinnedMeshRenderer*> selected(kMemTempAlloc);
    // Pending bounds do not select a renderer for skinning: b is neither visible nor updated off
    // screen, so it must be missing from the list.
    Manager().SkinRenderers(kSkinPassRendering, &selected);
    EXPECT_TRUE(std::find(selected.begin(), selected.end(), b) == selected.end());

    b->SetUpdateWhenOffscreen(true);
    EXPECT_TRUE(Manager().GetUpdateWhenOffscreenBits().Test(slotA));
    Manager().ExcludeFromBinding(*b);
    EXPECT_TRUE(Manager().GetBindingExcluded().Test(slotA));
    // Leaving the scene has to clear the slot's bits as well as its pointer, or the next renderer
    // given this slot would start with b's exclusion and pending bounds.
    b->RemovedFromScene();
    EXPECT_FALSE(Manager().GetBoundsPending().Test(slotA));
    EXPECT_FALSE(Manager().GetBindingExcluded().Test(slotA));
    EXPECT_EQ(nullptr, Manager().GetRenderer(slotA));
}

TEST_F(SkinnedMeshRendererTest, ClothRenderersAreSkinnedOnlyInTheClothPass)
{
    SkinnedMeshRenderer* plain = MakeRenderer();
    SkinnedMeshRenderer* clothed = MakeRenderer();
    // Only the address matters here: a non-null cloth pointer is what moves the renderer from the
    // rendering pass to the cloth pass.
    int clothObject = 0;
    clothed->SetCloth(&clothObject);
    for (SkinnedMeshRenderer* r : {plain, clothed})
    {
        r->AddedToScene();
        r->BecameVisible();
    }
    dynamic_array<SkinnedMeshRenderer*> rendering(kMemTempAlloc), cloth(kMemTempAlloc);
    // Neither renderer has a mesh, yet both are reported: the list holds what the pass selected,
    // not what it managed to deform.
    Manager().SkinRenderers(kSkinPassRendering, &rendering);
    Manager().SkinRenderers(kSkinPassCloth, &cloth);
    EXPECT_TRUE(std::find(rendering.begin(), rendering.end(), plain) != rendering.end());
    EXPECT_TRUE(std::find(rendering.begin(), rendering.end(), clothed) == rendering.end());
    EXPECT_TRUE(std::find(cloth.begin(), cloth.end(), clothed) != cloth.end());
    EXPECT_TRUE(std::find(cloth.begin(), cloth.end(), plain) == cloth.end());
    // The manager is shared with later tests, and one of them expects the cloth list to hold
    // exactly its own renderer.
    for (SkinnedMeshRenderer* r : {plain, clothed})
        r->RemovedFromScene();
}

TEST_F(SkinnedMeshRendererTest, TheSkinningPassDeformsByTheBonesTransformsInJobs)
{
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    renderer->SetMesh(MakeSkinnedMesh(40));
    AddBones(*renderer, owner);
    // Allows two bones per vertex, which the 0.25 / 0.75 vertices need for the blend checked at
    // vertex 30.
    renderer->SetQuality(2);
    renderer->SetBlendShapeWeight(0, 50);
    renderer->AddedToScene();
    renderer->BecameVisible();
    Manager().SkinRenderers(kSkinPassRendering, nullptr);
    // The pass only schedules the deformation, so the vertices may be read only after this wait.
    renderer->WaitForSkinning();

    const std::vector<Vector3f> skinned = SkinnedPositions(*renderer);
    ASSERT_EQ(40u, skinned.size());
    // Bone 0 sits at (0, 0, 2) and bone 1 at (10, 0, 0); the shape lifts vertex 0 by 4 x 0.5.
    EXPECT_NEAR(4.0f, skinned[0].z, 1e-5f);
    // Vertex 5 follows bone 0 alone: (5, 1, 0) moved by (0, 0, 2) gives (5, 1, 2).
    EXPECT_NEAR(5.0f, skinned[5].x, 1e-5f);
    EXPECT_NEAR(2.0f, skinned[5].z, 1e-5f);
    // 0.25 x bone 0 + 0.75 x bone 1.
    EXPECT_NEAR(30.0f + 7.5f, skinned[30].x, 1e-5f);
    // Bone 0 contributes 0.25 x 2 and bone 1 contributes 0.75 x 0.
    EXPECT_NEAR(0.5f, skinned[30].z, 1e-5f);
    EXPECT_NEAR(1.0f, skinned[30].y, 1e-5f);
    // The pass clears the need for skinning even though the renderer is still visible.
    EXPECT_FALSE(renderer->NeedsSkinning());
    renderer->RemovedFromScene();
}

TEST_F(SkinnedMeshRendererTest, BoneIndicesPastTheBindPosesBuildNoRecord)
{
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    // Two bind poses allow indices 0 and 1, so the 2 used by vertices 2 and 3 is the first one out
    // of range. A palette sized for two bones would be read past its end.
    renderer->SetMesh(MakeSkinnedMesh(4, 2));
    AddBones(*renderer, owner);
    LogTestCapture capture;
    EXPECT_EQ(nullptr, renderer->PrepareSkinning(kSkinPrepareCpuOutput, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Bone weights do not match bones."}, ReportedTexts(capture));
}

TEST_F(SkinnedMeshRendererTest, WithoutBoneTransformsTheMeshIsCopiedWithItsShapes)
{
    SkinnedMeshRenderer* renderer = MakeRenderer();
    renderer->SetMesh(MakeSkinnedMesh(4));
    renderer->SetBlendShapeWeight(0, 100);
    // No bones were set, so the record has a bone count of 0 and the deformation is a copy plus
    // the blend shapes.
    SkinMeshInfo* info = renderer->PrepareSkinning(kSkinPrepareCpuOutput, nullptr);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0, info->boneCount);
    // Runs on this thread, so the output can be read without a wait. The record belongs to the
    // caller and is released once the deformation is done.
    DeformSkinnedMesh(*info);
    ReleaseSkinMeshInfo(info);
    const std::vector<Vector3f> out = SkinnedPositions(*renderer);
    EXPECT_EQ(4.0f, out[0].z);
    EXPECT_EQ(3.0f, out[3].x);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsAreBoundedByTheMeshChannels)
{
    SkinnedMeshRenderer* renderer = MakeRenderer();
    renderer->SetMesh(MakeSkinnedMesh(4));
    EXPECT_EQ(1, renderer->GetBlendShapeCount());
    {
        LogTestCapture capture;
        // The mesh has one channel, so index 1 is the first invalid one. The write is reported and
        // dropped, leaving channel 0 at 0.
        renderer->SetBlendShapeWeight(1, 5);
        EXPECT_EQ(std::vector<std::string>{"Array index (1) is out of bounds (size=1)"}, ReportedTexts(capture));
    }
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(0));
    EXPECT_EQ(0, renderer->GetActiveBlendShapeCount());
    // A weight this close to zero does not count as active, while 0.5 below does, so such shapes
    // cost nothing in the deformation.
    renderer->SetBlendShapeWeight(0, 0.00005f);
    EXPECT_EQ(0, renderer->GetActiveBlendShapeCount());
    renderer->SetBlendShapeWeight(0, 0.5f);
    EXPECT_EQ(1, renderer->GetActiveBlendShapeCount());
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(3));
    // The count follows the current mesh: without one there are no channels, and the 0.5 set above
    // reads back as 0.
    renderer->SetMesh(nullptr);
    EXPECT_EQ(0, renderer->GetBlendShapeCount());
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(0));
}

TEST_F(SkinnedMeshRendererTest, BlendShapeCurvesBindToTheChannelOfTheCurrentMesh)
{
    SkinnedMeshRenderer* renderer = MakeRenderer();
    renderer->SetMesh(MakeSkinnedMesh(4));
    BlendShapeWeightBinding binding;
    GenericBinding generic = {};
    // The prefix is case sensitive, so the capital B is refused. The correct path is also refused
    // when the last argument is true.
    EXPECT_FALSE(binding.BindPath(generic, EngineString("BlendShape.Smile", kMemString), false));
    EXPECT_FALSE(binding.BindPath(generic, EngineString("blendShape.Smile", kMemString), true));
    ASSERT_TRUE(binding.BindPath(generic, EngineString("blendShape.Smile", kMemString), false));
    // Binding a path needs no renderer: it stores only the hash of what follows the prefix. The
    // channel index is looked up later by GetBoundType.
    EXPECT_EQ(ComputeCRC32("Smile", 5), generic.attribute);
    BoundCurve curve = {};
    curve.targetObject = renderer;
    // Resolves the hash against the renderer's current mesh and leaves the channel index in the
    // curve, which the value calls then use.
    EXPECT_EQ(&kTypeRecordFloat, binding.GetBoundType(renderer, generic, curve));
    EXPECT_EQ(0, BlendShapeWeightBinding::GetChannelIndex(curve));
    binding.SetFloatValue(curve, 42.0f);
    EXPECT_EQ(42.0f, binding.GetFloatValue(curve));
    EXPECT_EQ(42.0f, renderer->GetBlendShapeWeight(0));

    EXPECT_STREQ("blendShape.Smile", binding.SerializedPathToAttribute(renderer, "m_BlendShapeWeights.Array.data[0]").c_str());
    // Index 1 has no channel and therefore no name, so the result is empty, as it is for a
    // property that is not a blend shape weight.
    EXPECT_STREQ("", binding.SerializedPathToAttribute(renderer, "m_BlendShapeWeights.Array.data[1]").c_str());
    EXPECT_STREQ("", binding.SerializedPathToAttribute(renderer, "m_Materials.Array.data[0]").c_str());
    // The target address carries the channel index itself, not a pointer. Turning it back into a
    // path does not check it against the mesh, which is why 12 gives data[12].
    curve.targetAddress = reinterpret_cast<void*>(intptr_t(12));
    EXPECT_STREQ("m_BlendShapeWeights.Array.data[12]", binding.AttributeToSerializedPath(curve).c_str());

    Mesh* plain = m_Objects.Make<Mesh>();
    // Once the mesh has no matching channel, the same binding must stop resolving instead of
    // keeping the old index.
    renderer->SetMesh(plain);
    EXPECT_EQ(nullptr, binding.GetBoundType(renderer, generic, curve));
}

TEST_F(SkinnedMeshRendererTest, DestructionWaitsForTheRunningDeformation)
{
    // The renderers below have no game object of their own, so their bones hang under this shared
    // one.
    GameObject* skeleton = m_Objects.MakeGameObject("Skeleton");
    // Whether the job is still running at the delete depends on timing, so it is tried many times
    // with a mesh large enough to take a while.
    for (int round = 0; round < 20; ++round)
    {
        // Created by hand because the test deletes it itself; this also means assigning the
        // instance ID here.
        SkinnedMeshRenderer* renderer = KAVRI_NEW(SkinnedMeshRenderer, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(renderer);
        renderer->SetMesh(MakeSkinnedMesh(2000));
        AddBones(*renderer, skeleton);
        renderer->AddedToScene();
        renderer->BecameVisible();
        // Read before the delete, since the renderer cannot be asked for its slot afterwards.
        const int32_t slot = renderer->GetManagerIndex();
        Manager().SkinRenderers(kSkinPassRendering, nullptr);
        // No wait: the destructor lets the job finish writing into the renderer's vertices.
        DeleteObject(renderer);
        EXPECT_EQ(nullptr, Manager().GetRenderer(slot));
    }
}

TEST_F(SkinnedMeshRendererTest, BoundsComeFromTheMeshOrTheBonesAndTheRootSetsTheMatrix)
{
    // Blend shapes but no bone weights, no scale: the mesh's bounds, then no longer dirty.
    SkinnedMeshRenderer* plain = MakeRenderer();
    Mesh* shapesOnly = m_Objects.Make<Mesh>();
    // The box runs from (-1, 0, 0) to (3, 2, 4), so its centre is (1, 1, 2).
    const Vector3f corners[3] = {Vector3f(-1, 0, 0), Vector3f(3, 2, 0), Vector3f(0, 0, 4)};
    shapesOnly->SetVertices(corners, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    shapesOnly->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
    plain->SetMesh(shapesOnly);
    RendererTransformInfo info = {};
    plain->UpdateTransformInfo(info);
    EXPECT_FALSE(plain->IsAABBDirty());
    EXPECT_EQ(shapesOnly->GetLocalAABB().m_Center, plain->GetSkinnedLocalAABB().m_Center);
    EXPECT_EQ(0, info.transformType);

    // A skinned mesh under a root scaled by 2: unscaled world matrix, bounds from the full one.
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* skinned = MakeRenderer(&owner);
    skinned->SetMesh(MakeSkinnedMesh(4));
    AddBones(*skinned, owner);
    owner->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    // The root's scale of 2 turns centre x = 1 and extent 1 into 2 and 2 in the world. The
    // reported matrix has no scale, so the local box must carry it instead, and its extent becomes
    // 2 as well.
    skinned->SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    skinned->UpdateTransformInfo(info);
    EXPECT_NEAR(1.0f, info.worldMatrix.Get(0, 0), 1e-6f);
    EXPECT_EQ(0, info.transformType);
    EXPECT_NEAR(2.0f, info.worldAABB.m_Center.x, 1e-5f);
    EXPECT_NEAR(2.0f, info.worldAABB.m_Extent.y, 1e-5f);
    EXPECT_NEAR(2.0f, info.localAABB.m_Extent.z, 1e-5f);

    // Mirrored: the odd-negative bit stays on the unscaled matrix.
    owner->GetTransform()->SetLocalScale(Vector3f(-1, 1, 1));
    skinned->UpdateTransformInfo(info);
    // Masked because only this bit is under test; the type may hold others.
    EXPECT_EQ(int32_t(kTransformScaleOddNegative), info.transformType & int32_t(kTransformScaleOddNegative));

    // No bone resolvable: zero box, still dirty.
    owner->GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    const int32_t missing[2] = {0, 0};
    skinned->SetBones(missing, 2);
    // The earlier updates may have cleared the flag, so it is set again to show that an update
    // without bones does not clear it.
    skinned->SetAABBDirty(true);
    skinned->UpdateTransformInfo(info);
    EXPECT_TRUE(skinned->IsAABBDirty());
    EXPECT_EQ(0.0f, skinned->GetSkinnedLocalAABB().m_Extent.x);
}

TEST_F(SkinnedMeshRendererTest, OffscreenRenderersTakeTheirBoundsFromTheBones)
{
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    renderer->SetMesh(MakeSkinnedMesh(4));
    AddBones(*renderer, owner);
    renderer->SetUpdateWhenOffscreen(true);
    // A deliberately small box: if it were used, the bounds would end at x = 0.5 and not at 13.
    renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    RendererTransformInfo info = {};
    renderer->UpdateTransformInfo(info);
    // Vertices 0, 1 on bone 0 at z = 2; vertices 2, 3 at 0.25 x bone 0 + 0.75 x bone 1, whose boxes
    // are placed by each bone: the union reaches x = 3 + 10.
    EXPECT_NEAR(13.0f, info.worldAABB.m_Center.x + info.worldAABB.m_Extent.x, 1e-4f);
    AABB local;
    renderer->GetLocalAABB(local);
    // GetLocalAABB gives the box computed from the bones, not the one set by hand.
    EXPECT_EQ(info.localAABB.m_Center, local.m_Center);
    EXPECT_NE(renderer->GetSkinnedLocalAABB().m_Extent.x, local.m_Extent.x);
}

TEST_F(SkinnedMeshRendererTest, ClothGetsTheFirstPoseAtOnceAndThePreparedPaletteInItsPass)
{
    RecordingClothModule clothModule;
    clothModule.vertexCount = 40;
    ScopedClothModule installed(clothModule);
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    int clothObject = 0;
    // Set before the mesh, so that assigning the mesh already delivers a first pose to the cloth.
    renderer->SetCloth(&clothObject);
    Mesh* mesh = MakeSkinnedMesh(40);
    renderer->SetMesh(mesh);

    // No bone transforms yet: the mesh as it is, marked as the first pose.
    ASSERT_EQ(1u, clothModule.received.size());
    const RecordingClothModule::Received& first = clothModule.received[0];
    EXPECT_EQ(&clothObject, first.cloth);
    EXPECT_TRUE(first.first);
    EXPECT_TRUE(first.hasNormals);
    EXPECT_TRUE(first.hasTangents);
    EXPECT_EQ(int(mesh->GetSharedData().vertexData.GetStream(0).stride), first.stride);
    EXPECT_EQ(Vector3f(5, 1, 0), first.positions[5]);

    AddBones(*renderer, owner);
    GameObject* root = m_Objects.MakeGameObject("Root");
    root->GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    // The scale of 3 is there to show that it stays out of the palette: the positions received
    // later are not divided by it.
    root->GetTransform()->SetLocalScale(Vector3f(3, 3, 3));
    renderer->SetRootBone(root->GetTransform());
    renderer->AddedToScene();
    renderer->BecameVisible();
    // Taken as a baseline, so only the preparation made by the call below is counted.
    const int preparesBefore = clothModule.prepares;

    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    PrepareClothRendererList(list);
    // Holds only if no other renderer with cloth is still registered and due.
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(renderer, list[0]);
    EXPECT_EQ(preparesBefore + 1, clothModule.prepares);
    EXPECT_EQ(1, clothModule.prepared);
    ASSERT_NE(nullptr, renderer->GetClothSkinPose());
    EXPECT_EQ(Vector3f(0, 5, 0), renderer->GetClothSkinPose()->worldPosition);
    EXPECT_NEAR(3.0f, renderer->GetClothSkinPose()->lossyScale.y, 1e-5f);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(renderer->GetClothSkinPose()) % 16);

    // Bones moving after the preparation do not reach this frame's cloth pose.
    owner->GetTransform()->SetLocalPosition(Vector3f(0, 0, 50));
    // Waits for its jobs and releases the records, so the received positions can be checked at
    // once and both cloth pointers are null afterwards.
    SkinClothRenderers(kSkinPassCloth, list);
    ASSERT_EQ(2u, clothModule.received.size());
    const RecordingClothModule::Received& pass = clothModule.received[1];
    EXPECT_FALSE(pass.first);
    // The root's unscaled space: 0.25 x bone 0 + 0.75 x bone 1, lowered by the root's 5.
    EXPECT_NEAR(37.5f, pass.positions[30].x, 1e-5f);
    // Height 1 lowered by the root's 5 gives -4. In z, a palette computed after the owner's move
    // would give 50.5 and not the 0.5 expected below.
    EXPECT_NEAR(-4.0f, pass.positions[30].y, 1e-5f);
    EXPECT_NEAR(0.5f, pass.positions[30].z, 1e-5f);
    EXPECT_EQ(nullptr, renderer->GetClothSkinInfo());
    EXPECT_EQ(nullptr, renderer->GetClothSkinPose());

    renderer->Deactivate(0);
    EXPECT_EQ(1, clothModule.deactivations);
    renderer->RemovedFromScene();
}

TEST_F(SkinnedMeshRendererTest, BakedMeshIsInTheRenderersSpaceAndTheRootBoneComesBack)
{
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    Mesh* source = MakeSkinnedMesh(40);
    renderer->SetMesh(source);
    AddBones(*renderer, owner);
    renderer->SetQuality(2);
    renderer->SetBlendShapeWeight(0, 50);
    // Owner and root are both moved away so that a wrong space shows up: relative to the unscaled
    // root, vertex 30 would be at x = 137.5 - 50 = 87.5, while in the renderer's own space it is
    // at 37.5.
    owner->GetTransform()->SetLocalPosition(Vector3f(100, 0, 0));
    GameObject* root = m_Objects.MakeGameObject("ScaledRoot");
    root->GetTransform()->SetLocalPosition(Vector3f(50, 0, 0));
    root->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    renderer->SetRootBone(root->GetTransform());
    // Baking works without the root bone for its duration, so the ID is kept to check that it is
    // put back.
    const int32_t rootID = renderer->GetRootBoneID();

    Mesh* baked = m_Objects.Make<Mesh>();
    renderer->BakeMesh(baked);
    EXPECT_EQ(rootID, renderer->GetRootBoneID());
    ASSERT_EQ(40u, baked->GetVertexCount());
    std::vector<Vector3f> positions(40);
    baked->GetVertices(positions.data());
    EXPECT_NEAR(4.0f, positions[0].z, 1e-5f);
    EXPECT_NEAR(5.0f, positions[5].x, 1e-5f);
    EXPECT_NEAR(2.0f, positions[5].z, 1e-5f);
    EXPECT_NEAR(37.5f, positions[30].x, 1e-5f);
    EXPECT_NEAR(0.5f, positions[30].z, 1e-5f);
    // The vertices are already deformed; keeping the weights would let them be skinned a second
    // time.
    EXPECT_TRUE(baked->GetSharedData().skin.empty());
    EXPECT_EQ(source->GetSharedData().indexBuffer.size(), baked->GetSharedData().indexBuffer.size());
    EXPECT_TRUE(std::equal(source->GetSharedData().indexBuffer.begin(), source->GetSharedData().indexBuffer.end(),
        baked->GetSharedData().indexBuffer.begin()));
    EXPECT_EQ(source->GetSubMeshCount(), baked->GetSubMeshCount());
    // The bone boxes placed in the renderer's space: bone 1's box reaches x = 39 + 10.
    EXPECT_NEAR(49.0f, baked->GetLocalAABB().m_Center.x + baked->GetLocalAABB().m_Extent.x, 1e-4f);
    // The source is left as it was.
    EXPECT_FALSE(source->GetSharedData().skin.empty());

    // Baking onto the renderer's own mesh does nothing; a failed preparation still restores the root.
    renderer->BakeMesh(source);
    EXPECT_EQ(40u, source->GetVertexCount());
    renderer->SetMesh(MakeSkinnedMesh(4, 2));
    Mesh* untouched = m_Objects.Make<Mesh>();
    LogTestCapture capture;
    renderer->BakeMesh(untouched);
    EXPECT_EQ(rootID, renderer->GetRootBoneID());
    EXPECT_EQ(0u, untouched->GetVertexCount());
    EXPECT_EQ(std::vector<std::string>{"Bone weights do not match bones."}, ReportedTexts(capture));
}

TEST_F(SkinnedMeshRendererTest, RecordsWithAGivenRootTakeThePaletteRelativeToIt)
{
    GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = MakeRenderer(&owner);
    renderer->SetMesh(MakeSkinnedMesh(8));
    AddBones(*renderer, owner);
    renderer->SetQuality(2);
    renderer->SetBlendShapeWeight(0, 30);
    Matrix4x4f root;
    // This matrix takes world positions into the root's space, so it is the inverse of a root at x
    // = 100. Bone 1 at x = 10 ends up at -90 and bone 0 at -100.
    root.SetTranslate(Vector3f(-100, 0, 0));
    // The caller owns the returned record and releases it, here before the mesh it was made from
    // is replaced.
    SkinMeshInfo* info = renderer->CreateSkinMeshInfoWithRoot(root);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(2, info->boneCount);
    EXPECT_EQ(2, info->bonesPerVertex);
    EXPECT_EQ(8, info->vertexCount);
    EXPECT_FALSE(info->skinOnGPU);
    EXPECT_NEAR(-90.0f, info->boneMatrices[1].Get(0, 3), 1e-5f);
    EXPECT_NEAR(-100.0f, info->boneMatrices[0].Get(0, 3), 1e-5f);
    ASSERT_EQ(1, info->blendShapeWeightCount);
    // The record carries the weight as it was set, 30 and not 0.3; the shape's full weight is
    // applied later.
    EXPECT_EQ(30.0f, info->blendShapeWeights[0]);
    ReleaseSkinMeshInfo(info);

    // The bone-index guard holds here as on every other path.
    renderer->SetMesh(MakeSkinnedMesh(4, 2));
    LogTestCapture capture;
    EXPECT_EQ(nullptr, renderer->CreateSkinMeshInfoWithRoot(root));
    EXPECT_EQ(std::vector<std::string>{"Bone weights do not match bones."}, ReportedTexts(capture));
}

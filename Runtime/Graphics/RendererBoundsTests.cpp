// Tests of the renderer bounds queries over fake renderer and transform interfaces.
#include "Runtime/Graphics/RendererBounds.h"

#include "Runtime/Graphics/RendererProvider.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Scene/TransformMatrixProvider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Stand-ins: the queries only pass these pointers back to the interfaces.
    int s_GameObjectTag, s_OtherGameObjectTag, s_RendererTag, s_TransformTag;
    GameObject* const kGameObject = reinterpret_cast<GameObject*>(&s_GameObjectTag);
    // A different address from kGameObject is all it takes for the fake provider to find no
    // renderer.
    GameObject* const kGameObjectWithoutRenderer = reinterpret_cast<GameObject*>(&s_OtherGameObjectTag);
    Renderer* const kRenderer = reinterpret_cast<Renderer*>(&s_RendererTag);
    Transform* const kPlacingTransform = reinterpret_cast<Transform*>(&s_TransformTag);

    // Answers from public fields that each test sets before querying. The box and matrix getters
    // also check that they are handed the same renderer pointer that GetRendererComponent gave
    // out.
    class FakeRendererProvider : public RendererProvider
    {
    public:
        Renderer* GetRendererComponent(GameObject* gameObject) override { return gameObject == kGameObject ? kRenderer : nullptr; }
        bool IsSkinnedMeshRenderer(Renderer* renderer) override { return skinned; }
        void GetWorldAABB(Renderer* renderer, AABB* out) override { EXPECT_EQ(kRenderer, renderer); *out = world; }
        void GetLocalAABB(Renderer* renderer, AABB* out) override { EXPECT_EQ(kRenderer, renderer); *out = local; }
        void GetTransformInfo(Renderer* renderer, Matrix4x4f* worldMatrix, AABB* localAABB) override
        {
            EXPECT_EQ(kRenderer, renderer);
            *worldMatrix = rendererToWorld;
            *localAABB = local;
        }
        Transform* GetEffectiveTransform(Renderer* renderer) override { return kPlacingTransform; }

        bool skinned = false;
        // The world and local boxes differ in centre and extent, so a query that read the wrong
        // one would fail its comparison.
        AABB world = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
        AABB local = AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
        Matrix4x4f rendererToWorld = Matrix4x4f::identity;
    };

    // Tests set only localToWorld, and the inverse is worked out on request, so the two matrices
    // cannot disagree. The matrix a test sets must therefore be invertible.
    class FakeTransformMatrixProvider : public TransformMatrixProvider
    {
    public:
        void GetLocalToWorldMatrix(Transform* transform, Matrix4x4f* out) override { EXPECT_EQ(kPlacingTransform, transform); *out = localToWorld; }
        void GetWorldToLocalMatrix(Transform* transform, Matrix4x4f* out) override
        {
            EXPECT_EQ(kPlacingTransform, transform);
            Matrix4x4f::Invert(localToWorld, *out);
        }

        Matrix4x4f localToWorld = Matrix4x4f::identity;
    };

    class RendererBoundsFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetRendererProvider(&renderers);
            SetTransformMatrixProvider(&transforms);
        }
        void TearDown() override
        {
            // The installed pointers refer to members of this fixture, so they have to be removed
            // before it is destroyed.
            SetRendererProvider(nullptr);
            SetTransformMatrixProvider(nullptr);
        }

        FakeRendererProvider renderers;
        FakeTransformMatrixProvider transforms;
    };

    // A nonzero starting value shows that a failing query really writes the zero box and does not
    // just leave the output alone.
    const AABB kJunk(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
}

TEST_F(RendererBoundsFixture, ObjectWithoutRendererGetsTheZeroBox)
{
    AABB out = kJunk;
    EXPECT_EQ(AABB::zero, GetRendererWorldBounds(kGameObjectWithoutRenderer));
    EXPECT_FALSE(TryGetRendererWorldBounds(kGameObjectWithoutRenderer, &out));
    EXPECT_EQ(AABB::zero, out);
    out = kJunk;
    EXPECT_FALSE(GetRendererWorldAABB(kGameObjectWithoutRenderer, &out));
    EXPECT_EQ(AABB::zero, out);
    Vector3f corners[8];
    // Here the preset value proves the opposite: without a renderer the corners must stay exactly
    // as they were.
    for (Vector3f& c : corners)
        c = Vector3f(5, 5, 5);
    EXPECT_FALSE(GetRendererBoundsCorners(kGameObjectWithoutRenderer, corners));
    for (const Vector3f& c : corners)
        EXPECT_EQ(Vector3f(5, 5, 5), c);
}

TEST_F(RendererBoundsFixture, WithoutInstalledRenderersNoObjectHasOne)
{
    SetRendererProvider(nullptr);
    AABB out = kJunk;
    EXPECT_FALSE(TryGetRendererWorldBounds(kGameObject, &out));
    EXPECT_EQ(AABB::zero, out);
    EXPECT_FALSE(GetRendererWorldAABB(kGameObject, &out));
}

TEST_F(RendererBoundsFixture, WorldBoundsOfTheRenderer)
{
    AABB out = kJunk;
    EXPECT_TRUE(TryGetRendererWorldBounds(kGameObject, &out));
    EXPECT_EQ(renderers.world, out);
    EXPECT_EQ(renderers.world, GetRendererWorldBounds(kGameObject));
}

TEST_F(RendererBoundsFixture, EmptyBoundsGiveTheZeroBoxNotThePosition)
{
    // The centre is away from the origin, so returning the box unchanged would differ from the
    // zero box.
    renderers.world = AABB(Vector3f(4, 5, 6), Vector3f::zero);
    renderers.local = AABB(Vector3f(4, 5, 6), Vector3f::zero);
    AABB out = kJunk;
    EXPECT_FALSE(TryGetRendererWorldBounds(kGameObject, &out));
    EXPECT_EQ(AABB::zero, out);
    EXPECT_EQ(AABB::zero, GetRendererWorldBounds(kGameObject));
    out = kJunk;
    EXPECT_FALSE(GetRendererWorldAABB(kGameObject, &out));
    EXPECT_EQ(AABB::zero, out);
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererBoundsCorners(kGameObject, corners));
    // With zero extent every corner falls on the centre. The corners are written even though the
    // call returns false.
    EXPECT_EQ(Vector3f(4, 5, 6), corners[0]);
}

TEST_F(RendererBoundsFixture, NaNExtentIsNotEmpty)
{
    // One NaN component is enough: it does not compare equal to zero, so the box is not taken as
    // empty although y and z are zero.
    renderers.world = AABB(Vector3f(0, 0, 0), Vector3f(std::nanf(""), 0, 0));
    AABB out;
    EXPECT_TRUE(TryGetRendererWorldBounds(kGameObject, &out));
}

TEST_F(RendererBoundsFixture, LocalBoundsOfAnOrdinaryRendererAreItsOwn)
{
    Matrix4x4f placed;
    // The quaternion is a turn of 45 degrees about z, as 0.38268343 and 0.92387953 are the sine
    // and cosine of 22.5 degrees.
    placed.SetTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0.38268343f, 0.92387953f), Vector3f(2, 2, 2));
    transforms.localToWorld = placed;
    // The renderer and its placing transform share one matrix, so the inverse times the matrix is
    // the identity and the local box comes back. The tolerance below covers the rounding of the
    // inversion.
    renderers.rendererToWorld = placed;
    AABB out;
    EXPECT_TRUE(GetRendererWorldAABB(kGameObject, &out));
    EXPECT_TRUE(VectorsNear(renderers.local.m_Center, out.m_Center, 1e-5f));
    EXPECT_TRUE(VectorsNear(renderers.local.m_Extent, out.m_Extent, 1e-5f));
}

TEST_F(RendererBoundsFixture, StaticallyBatchedRendererIsRelativeToTheRoot)
{
    // The batch root sits at (10, 0, 0); the batched mesh is baked in world space.
    transforms.localToWorld.SetTranslate(Vector3f(10, 0, 0));
    renderers.rendererToWorld = Matrix4x4f::identity;
    // The centre is in world space, so relative to the root it becomes (12 - 10, 1, 0) = (2, 1,
    // 0), while the extent is unchanged by a pure translation.
    renderers.local = AABB(Vector3f(12, 1, 0), Vector3f(1, 1, 1));
    AABB out;
    EXPECT_TRUE(GetRendererWorldAABB(kGameObject, &out));
    EXPECT_EQ(AABB(Vector3f(2, 1, 0), Vector3f(1, 1, 1)), out);
}

TEST_F(RendererBoundsFixture, CornersOfARotatedRendererAreOriented)
{
    // Rotated 90 degrees about z: local x becomes world y.
    transforms.localToWorld.SetTRS(Vector3f(0, 0, 10), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(1, 1, 1));
    renderers.local = AABB(Vector3f(0, 0, 0), Vector3f(3, 1, 0.5f));
    Vector3f corners[8];
    EXPECT_TRUE(GetRendererBoundsCorners(kGameObject, corners));
    Vector3f localCorners[8];
    renderers.local.GetVertices(localCorners);
    for (int k = 0; k < 8; ++k)
    {
        // The quarter turn maps (x, y, z) to (-y, x, z), and the translation adds 10 to z: the
        // corner (3, 1, 0.5) ends at (-1, 3, 10.5). Comparing index by index also holds the corner
        // order fixed.
        Vector3f expected(-localCorners[k].y, localCorners[k].x, localCorners[k].z + 10);
        EXPECT_TRUE(VectorsNear(expected, corners[k], 1e-5f)) << k;
    }
    // The world bounds stay the axis-aligned box the renderer reports.
    EXPECT_EQ(renderers.world, GetRendererWorldBounds(kGameObject));
}

TEST_F(RendererBoundsFixture, SkinnedRendererUsesItsWorldBox)
{
    renderers.skinned = true;
    // A shift that must not appear in the result: were the placing transform applied to a skinned
    // renderer, each corner would be 100 too far along x.
    transforms.localToWorld.SetTranslate(Vector3f(100, 0, 0));
    Vector3f corners[8], expected[8];
    EXPECT_TRUE(GetRendererBoundsCorners(kGameObject, corners));
    renderers.world.GetVertices(expected);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(expected[k], corners[k]) << k;
}

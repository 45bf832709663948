// Halos: handles and entries of the halo manager, the component's registration and stored form,
// the visibility pass into batches, the colour fade and the strip of one halo.
#include "Runtime/Camera/Halo.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Handles are collected in list order, so one comparison against an expected list catches a
    // wrong order, a leftover entry and a wrong handle alike.
    std::vector<int32_t> HandlesOf(const HaloManager& manager)
    {
        std::vector<int32_t> handles;
        for (size_t i = 0; i < manager.GetEntryCount(); ++i)
            handles.push_back(manager.GetEntryAt(i).handle);
        return handles;
    }

    // Fixture for the tests that use the global halo manager, which is created with the camera
    // registry. TearDown leaves the registry standing, so it has to take every halo made through
    // MakeHalo out again; an entry left behind would keep its transform pointer and could shift
    // the handles the next test expects to start at 1. Removing a halo that a test has already
    // removed is harmless, because its handle is 0 by then.
    class HaloTest : public ::testing::Test
    {
    protected:
        void SetUp() override { CreateCameraRegistry(); }
        void TearDown() override
        {
            for (Halo* halo : halos)
                halo->RemoveFromManager();
        }
        HaloManager& Manager() { return *GetHaloManager(); }
        // Position and layer are set before the component is attached, because registration copies
        // the transform and the layer mask into the manager's entry. Reset gives each halo the
        // default size of 5, which the visibility tests below count on.
        Halo* MakeHalo(const Vector3f& position, uint32_t layer = 0)
        {
            GameObject* gameObject = objects.MakeGameObject("Halo");
            gameObject->GetTransform()->SetPosition(position);
            gameObject->SetLayer(layer);
            Halo* halo = objects.Make<Halo>();
            halo->Reset();
            gameObject->AddComponentInternal(halo);
            // Attaching the component may already have registered it. The handle tells, and
            // without this test one halo could end up with two entries.
            if (halo->GetHandle() == 0)
                halo->AddToManager();
            halos.push_back(halo);
            return halo;
        }

        SceneObjects objects;
        std::vector<Halo*> halos;
    };

    // Works on a manager of its own, so the handles start at 1 whatever the global manager holds.
    TEST_F(HaloTest, HandlesGrowFromTheLastEntryAndRemovalKeepsTheOthersInOrder)
    {
        ASSERT_NE(nullptr, GetHaloManager());
        HaloManager manager(kMemRenderer);
        EXPECT_EQ(1, manager.AddHalo());
        EXPECT_EQ(2, manager.AddHalo());
        EXPECT_EQ(3, manager.AddHalo());
        EXPECT_EQ(4, manager.AddHalo());
        manager.RemoveEntry(2);
        EXPECT_EQ((std::vector<int32_t>{1, 3, 4}), HandlesOf(manager));
        // Handles already given are not reused while a later entry exists.
        EXPECT_EQ(5, manager.AddHalo());
        // With 5 and 4 gone the list is {1, 3}, so the next handle is 3 + 1 = 4: a handle is given
        // out again once no entry at or above it is left.
        manager.RemoveEntry(5);
        manager.RemoveEntry(4);
        EXPECT_EQ(4, manager.AddHalo());
        for (int32_t handle : {1, 3, 4})
            manager.RemoveHalo(handle);
        EXPECT_EQ(0u, manager.GetEntryCount());
        EXPECT_EQ(1, manager.AddHalo()) << "an empty list starts again at 1";

        // This reference points into the manager's array. It stays good to the end of the test
        // because no entry is added or removed after this line; the RemoveEntry(-3) below matches
        // nothing.
        const HaloEntry& entry = manager.GetEntryAt(0);
        EXPECT_EQ(nullptr, entry.transform);
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), entry.color);
        EXPECT_EQ(1.0f, entry.size);
        EXPECT_EQ(1u, entry.layerMask);

        // The lights' path: every field written; a handle no entry has changes nothing.
        Transform transform(kMemBaseObject);
        manager.UpdateHalo(1, &transform, ColorRGBA32(1, 2, 3, 4), 7.0f, 1u << 9);
        EXPECT_EQ(&transform, entry.transform);
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), entry.color);
        EXPECT_EQ(7.0f, entry.size);
        EXPECT_EQ(1u << 9, entry.layerMask);
        // The only entry has handle 1, so both handle 2 and handle -3 must leave it as it is.
        manager.UpdateEntry(2, nullptr, ColorRGBA32(0, 0, 0, 0), 0.0f, 0);
        manager.RemoveEntry(-3);
        EXPECT_EQ(&transform, entry.transform);
        EXPECT_EQ(1u, manager.GetEntryCount());
        EXPECT_FALSE(manager.HasHalos(true)) << "a replacement shader draws no halos";
        EXPECT_TRUE(manager.HasHalos(false));
    }

    TEST_F(HaloTest, ComponentRegistersItsSettingsAndRefreshesThemOnLoad)
    {
        // The fields are first set to values other than the defaults, so the checks after Reset
        // prove that it writes both of them.
        Halo fresh(kMemBaseObject);
        EXPECT_EQ(0, fresh.GetHandle());
        fresh.m_Color = ColorRGBA32(1, 1, 1, 1);
        fresh.m_Size = 1.0f;
        fresh.Reset();
        EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), fresh.m_Color);
        EXPECT_EQ(5.0f, fresh.m_Size);
        // Not in any manager: removal leaves nothing behind.
        fresh.RemoveFromManager();

        Halo* first = MakeHalo(Vector3f(0, 0, 0));
        // Layer 5 must show up in the entry as the mask 1 << 5 = 32, the form in which FillBatches
        // compares it with the camera's culling mask.
        Halo* second = MakeHalo(Vector3f(1, 2, 3), 5);
        EXPECT_EQ(1, first->GetHandle());
        EXPECT_EQ(2, second->GetHandle());
        const HaloEntry* entry = Manager().FindEntry(second->GetHandle());
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(second->GetGameObjectPtr()->GetTransform(), entry->transform);
        EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), entry->color);
        EXPECT_EQ(5.0f, entry->size);
        EXPECT_EQ(1u << 5, entry->layerMask);

        // Fields changed in place reach the entry only when the halo is loaded again.
        second->m_Color = ColorRGBA32(10, 20, 30, 40);
        second->m_Size = 2.5f;
        second->GetGameObjectPtr()->SetLayer(7);
        EXPECT_EQ(5.0f, Manager().FindEntry(second->GetHandle())->size);
        second->OnLoaded();
        // The entry is looked up again rather than reusing the earlier pointer, so the test does
        // not depend on the entry staying at one address.
        entry = Manager().FindEntry(second->GetHandle());
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), entry->color);
        EXPECT_EQ(2.5f, entry->size);
        EXPECT_EQ(1u << 7, entry->layerMask);
        // Unlike a direct write to m_Size, the setter reaches the registered entry at once,
        // without OnLoaded.
        second->SetSize(4.0f);
        EXPECT_EQ(4.0f, Manager().FindEntry(second->GetHandle())->size);

        // Removing the first halo must not renumber the second: a component keeps its handle for
        // as long as it is registered.
        first->RemoveFromManager();
        EXPECT_EQ(0, first->GetHandle());
        EXPECT_EQ((std::vector<int32_t>{2}), HandlesOf(Manager()));
    }

    // Covers three ways through the same Transfer: the plain stream, the type tree that describes
    // it, and a byte-swapped read guided by that tree.
    TEST_F(HaloTest, StoredFormIsTheColourWordThenTheSize)
    {
        Halo* halo = objects.Make<Halo>();
        halo->m_Color = ColorRGBA32(1, 2, 3, 4);
        halo->m_Size = 6.5f;
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*halo);
        // The base class's fields are written first and their length is not fixed here, so the
        // halo's own eight bytes are counted from the end: four of colour, then four of size.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(bytes.end() - 8, bytes.end() - 4));
        EXPECT_EQ(6.5f, ReadAt<float>(bytes, bytes.size() - 4));
        Halo* loaded = objects.Make<Halo>();
        // The reader must consume exactly as many bytes as the writer produced; a difference would
        // push whatever follows in a real stream out of place.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), loaded->m_Color);
        EXPECT_EQ(6.5f, loaded->m_Size);

        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*halo, tree, 0);
        const std::vector<StoredTreeField> fields = RootFields(tree);
        ASSERT_GE(fields.size(), 2u);
        const StoredTreeField& color = fields[fields.size() - 2];
        const StoredTreeField& size = fields.back();
        EXPECT_EQ("m_Color", color.name);
        EXPECT_EQ("ColorRGBA", color.type);
        EXPECT_EQ(2, color.version);
        EXPECT_EQ("m_Size", size.name);
        EXPECT_EQ("float", size.type);
        const std::string dump = DumpTree(tree);
        EXPECT_NE(std::string::npos, dump.find("rgba")) << dump;
        EXPECT_NE(std::string::npos, dump.find("unsigned int")) << dump;

        // A byte-swapping reader swaps the four colour bytes of the word (the size is stored swapped too).
        std::vector<uint8_t> swapped = bytes;
        // Only the size is reversed by hand, so swapping on read restores 6.5. The colour bytes
        // stay 1, 2, 3, 4 and come back as 4, 3, 2, 1, which shows that the colour is stored as
        // one 32-bit word and not as four separate bytes.
        std::reverse(swapped.end() - 4, swapped.end());
        Halo* fromSwapped = objects.Make<Halo>();
        ReadWithTypeTree(*fromSwapped, tree, swapped, kSwapEndianOption);
        EXPECT_EQ(ColorRGBA32(4, 3, 2, 1), fromSwapped->m_Color);
        EXPECT_EQ(6.5f, fromSwapped->m_Size);

        // Data that ends inside the halo's fields changes nothing.
        Halo* truncated = objects.Make<Halo>();
        truncated->Reset();
        // Cutting two bytes leaves the colour complete and the size half there. The colour must be
        // refused too, so a halo never ends up with a mix of old and new fields.
        ReadWithStreamTransfer(*truncated, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
        EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), truncated->m_Color);
        EXPECT_EQ(5.0f, truncated->m_Size);
    }

    // Each row places one halo of the default size 5, so the distance limit lies at view z = -5.
    // The limit itself still counts as visible: 5 is drawn and 4.99 is not.
    TEST_F(HaloTest, VisibilityKeepsHalosInFrontByTheirSizeOnTheCamerasLayers)
    {
        // The camera at the origin looking down -z of view space: world (x, y, z) is view (x, y, -z).
        Matrix4x4f worldToCamera = Matrix4x4f::identity;
        // Element 10 is the z scale of the matrix, so -1 there mirrors z and leaves x and y alone.
        worldToCamera[10] = -1.0f;
        struct Row
        {
            const char* what;
            Vector3f position;
            uint32_t layer;
            bool drawn;
        } kRows[] = {
            {"well in front", Vector3f(0, 0, 20), 0, true},
            {"exactly its size away", Vector3f(1, 0, 5), 0, true},
            {"nearer than its size", Vector3f(0, 0, 4.99f), 0, false},
            {"behind the camera", Vector3f(0, 0, -20), 0, false},
            {"on a layer the camera culls", Vector3f(0, 0, 20), 3, false},
            {"on a layer the camera draws", Vector3f(0, 2, 30), 4, true},
        };
        std::vector<Halo*> made;
        for (const Row& row : kRows)
            made.push_back(MakeHalo(row.position, row.layer));
        // A light's entry before the light fills it.
        Manager().AddHalo();

        std::vector<HaloBatch> batches(size_t(Manager().GetBatchCapacity()));
        // Every layer except 3 is drawn, which drops the fifth row although it stands as far in
        // front as the first.
        const uint32_t cullingMask = ~(1u << 3);
        const int32_t visible = Manager().FillBatches(worldToCamera, cullingMask, Vector3f(0, 0, 0), false, batches.data());
        // The expected handles are gathered in the order the halos were made, because the pass has
        // to keep list order when it leaves entries out.
        std::vector<int32_t> expected;
        for (size_t i = 0; i < made.size(); ++i)
            if (kRows[i].drawn)
                expected.push_back(made[i]->GetHandle());
        ASSERT_EQ(int32_t(expected.size()), visible);
        ASSERT_EQ(visible, batches[0].count);
        for (int32_t i = 0; i < visible; ++i)
            EXPECT_EQ(expected[size_t(i)], batches[0].entries[i].handle) << i;
        // Slot 1 holds the second row, the halo exactly its size away. World z = 5 becomes view z
        // = -5, and both positions are written by the pass itself.
        EXPECT_EQ(Vector3f(1, 0, -5), batches[0].entries[1].viewPosition);
        EXPECT_EQ(Vector3f(1, 0, 5), batches[0].entries[1].worldPosition);
        // The entry added by hand belongs to no Halo, so TearDown would not remove it.
        Manager().RemoveEntry(Manager().GetEntryAt(Manager().GetEntryCount() - 1).handle);
    }

    // The 65 halos in front stand at depths 10 to 74, all beyond their size of 5. With the one
    // behind the camera there are 66 entries, and the capacity is (66 + 63) / 64 = 2: it counts
    // entries, not visible halos.
    TEST_F(HaloTest, SixtyFiveVisibleHalosMakeTwoBatches)
    {
        Matrix4x4f worldToCamera = Matrix4x4f::identity;
        worldToCamera[10] = -1.0f;
        for (int i = 0; i < 65; ++i)
            MakeHalo(Vector3f(0.1f * float(i), 0, 10.0f + float(i)));
        MakeHalo(Vector3f(0, 0, -10));
        ASSERT_EQ(2, Manager().GetBatchCapacity());
        std::vector<HaloBatch> batches(2);
        EXPECT_EQ(65, Manager().FillBatches(worldToCamera, ~0u, Vector3f(4, 5, 6), true, batches.data()));
        EXPECT_EQ(64, batches[0].count);
        EXPECT_EQ(1, batches[1].count);
        // The halo that no longer fits into the first batch opens the second at slot 0.
        EXPECT_EQ(65, batches[1].entries[0].handle);
        // Camera position and stereo flag must be in every batch, the partly filled one included,
        // because each batch is the whole input of one vertex job.
        for (const HaloBatch& batch : batches)
        {
            EXPECT_EQ(Vector3f(4, 5, 6), batch.cameraPosition);
            EXPECT_EQ(1, batch.stereo);
        }
    }

    // With a size of 2 the fade runs from depth 4, full colour, down to depth 2, nearly nothing.
    // Half way in, 200 becomes 200 * 129 / 256 = 100 after truncation, and 255 becomes 128. In
    // linear space only red, green and blue are converted; alpha stays 128.
    TEST(HaloColor, FadesInsideTwiceTheSizeAndConvertsToLinear)
    {
        struct Row
        {
            const char* what;
            float viewZ;
            bool linear;
            ColorRGBA32 expected;
        } kRows[] = {
            {"at twice the size", -4.0f, false, ColorRGBA32(200, 100, 255, 128)},
            {"further away", -40.0f, false, ColorRGBA32(200, 100, 255, 128)},
            // k = floor(255 * 0.5 + 0.5) + 1 = 129 of 256.
            {"half way in", -3.0f, false, ColorRGBA32(100, 50, 128, 64)},
            // k = 1: each byte is 1/256 of itself.
            {"at its size", -2.0f, false, ColorRGBA32(0, 0, 0, 0)},
            {"linear space", -4.0f, true, ColorRGBA32(147, 32, 255, 128)},
        };
        for (const Row& row : kRows)
            EXPECT_EQ(row.expected, GetHaloVertexColor(ColorRGBA32(200, 100, 255, 128), row.viewZ, 2.0f, row.linear)) << row.what;
    }

    TEST(HaloGeometryTest, StripRunsCentreAndRimAroundTheSquare)
    {
        Vector3f flat[kHaloVertexCount];
        HaloGeometry::BuildFlat(Vector3f(1, 2, -10), 3.0f, flat);
        // View space looks down -z, so adding a third of the size brings the centre nearer to the
        // camera: -10 + 0.999 = -9.001.
        const Vector3f c(1, 2, -10 + 0.333f * 3.0f);
        // Two centres, then nine pairs of rim and centre, then one more centre make 21 points. The
        // rim starts at the middle of the left side, and its ninth point repeats the first to
        // close the square.
        const Vector3f expected[kHaloVertexCount] = {c, c, Vector3f(-2, 2, -10), c, Vector3f(-2, -1, -10), c, Vector3f(1, -1, -10), c,
            Vector3f(4, -1, -10), c, Vector3f(4, 2, -10), c, Vector3f(4, 5, -10), c, Vector3f(1, 5, -10), c, Vector3f(-2, 5, -10), c,
            Vector3f(-2, 2, -10), c, c};
        for (int i = 0; i < kHaloVertexCount; ++i)
        {
            EXPECT_NEAR(expected[i].x, flat[i].x, 1e-5f) << i;
            EXPECT_NEAR(expected[i].y, flat[i].y, 1e-5f) << i;
            EXPECT_NEAR(expected[i].z, flat[i].z, 1e-5f) << i;
        }

        // Facing a camera straight behind it along +z: right is +x, up +y, the centre pulled back.
        Vector3f facing[kHaloVertexCount];
        // Camera and halo lie on one axis, so a wrong sign in the basis would show directly in the
        // x or y of the rim points.
        BuildHaloGeometryWorld(Vector3f(0, 0, 10), 2.0f, Vector3f(0, 0, 0), facing);
        EXPECT_NEAR(10.0f - 0.666f, facing[0].z, 1e-5f);
        EXPECT_NEAR(-2.0f, facing[2].x, 1e-5f);
        EXPECT_NEAR(10.0f, facing[2].z, 1e-5f);
        EXPECT_NEAR(2.0f, facing[12].y, 1e-5f) << "rim point 6 is (+s, +s)";
        EXPECT_NEAR(2.0f, facing[12].x, 1e-5f);
        // Straight above: the up hint fails and (1, 0, 0) serves instead.
        BuildHaloGeometryWorld(Vector3f(0, 10, 0), 2.0f, Vector3f(0, 0, 0), facing);
        EXPECT_NEAR(10.0f - 0.666f, facing[0].y, 1e-5f);
        EXPECT_NEAR(10.0f, facing[2].y, 1e-5f);
    }

    // The first halo, at depth 10 with size 1, is out of the fade range. The second, at depth 1.5,
    // is half way between its size and twice that, so its colour is scaled by 129/256.
    TEST(HaloVertices, EveryVertexCarriesTheColourAndTheCornersTheirCoordinates)
    {
        HaloBatch batch = {};
        batch.count = 2;
        batch.entries[0] = HaloEntry(1);
        batch.entries[0].viewPosition = Vector3f(0, 0, -10);
        batch.entries[0].color = ColorRGBA32(9, 8, 7, 6);
        batch.entries[1] = HaloEntry(2);
        batch.entries[1].viewPosition = Vector3f(5, 0, -1.5f);
        batch.entries[1].size = 1.0f;
        batch.entries[1].color = ColorRGBA32(255, 255, 255, 255);
        HaloVertex vertices[2 * kHaloVertexCount];
        BuildHaloVertices(&batch, 0, false, vertices);
        const Vector2f rim[9] = {Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(1, 0), Vector2f(1, 0.5f), Vector2f(1, 1),
            Vector2f(0.5f, 1), Vector2f(0, 1), Vector2f(0, 0.5f)};
        for (int v = 0; v < kHaloVertexCount; ++v)
        {
            EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), vertices[v].color) << v;
            // Rim points sit at the even indices 2 to 18; every other vertex is the centre with
            // coordinates (0.5, 0.5).
            const bool isRim = v >= 2 && v <= 18 && v % 2 == 0;
            const Vector2f uv = isRim ? rim[(v - 2) / 2] : Vector2f(0.5f, 0.5f);
            // Exact comparison works because 0, 0.5 and 1 are all represented exactly as floats.
            EXPECT_EQ(uv.x, vertices[v].uv.x) << v;
            EXPECT_EQ(uv.y, vertices[v].uv.y) << v;
        }
        EXPECT_EQ(Vector3f(-1, 0, -10), vertices[2].position);
        // The second halo follows in the same strip, faded to 129/256.
        EXPECT_EQ(ColorRGBA32(128, 128, 128, 128), vertices[kHaloVertexCount].color);
        // The first rim point is one size to the left of its centre, 5 - 1 = 4, and keeps the
        // halo's own depth.
        EXPECT_EQ(Vector3f(4, 0, -1.5f), vertices[kHaloVertexCount + 2].position);
    }
}

// The canvas renderer: which setters mark which record fields, its material slots, the geometry it
// contributes to its canvas's totals, its records' bounds, and how it follows its transform.
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Fixture shared by the renderer tests: one overlay canvas holding one 10 by 10 element, already
// updated once, so a test starts with the renderer attached and its dirty flags at zero. A test
// calls setters, which leave bits in the flags and register the renderer with the UI manager. It
// then calls Update to carry the change into the canvas's records and totals. What is read before
// Update is therefore the renderer's own state, and what RecordOf or GetRenderList returns
// reflects a change after Update.
class CanvasRendererTest : public UIElementTest
{
protected:
    // The base SetUp has to run first, because the scene and MakeElement used here come from it.
    // The closing Update attaches the element to the render list; without it the depths would
    // still read -1 and flags from creation would mix with those under test.
    void SetUp() override
    {
        UIElementTest::SetUp();
        canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceOverlay);
        renderer = MakeElement("Element", canvas->GetGameObjectPtr(), 0, 0, 10, 10);
        Update(canvas);
    }

    // Textures are created outside the scene helper, so the fixture keeps them in a list and
    // destroys them itself.
    void TearDown() override
    {
        for (Texture* texture : textures)
            DestroyObjectHighLevel(texture);
    }

    // Works for Texture2D and for Cubemap, because the image count and the dimension are asked of
    // the new object instead of being fixed here. Every texture is 8 by 8, which the texel size
    // check in the alpha-only test relies on.
    template<class T>
    T* MakeTexture(TextureFormat format)
    {
        T* texture = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        Object::AssignInstanceID(texture);
        const int32_t images = texture->GetImageCount();
        EXPECT_TRUE(texture->InitTexture(8, 8, format, 0, images, -1, nullptr, texture->GetDimension()));
        textures.push_back(texture);
        return texture;
    }

    // Tells whether the UI manager lists the renderer as dirty under this canvas. That is separate
    // from the renderer's own flags: bits without a registration would not be picked up by the
    // per-frame sync, so the setter test checks both.
    bool Registered() const { return GetUIManager()->IsRendererDirty(canvas, *renderer); }

    Canvas* canvas = nullptr;
    CanvasRenderer* renderer = nullptr;
    std::vector<Texture*> textures;
};

}

// Runs each setter from a settled baseline and compares the complete flag mask, so a missing bit
// and a superfluous one both fail. Setting the same colour still marks, while the same cull value,
// clip rect, material or slot count marks nothing.
TEST_F(CanvasRendererTest, SettersMarkTheRecordFieldsTheyChange)
{
    const Rectf clip(1, 2, 3, 4);
    // NaN compares unequal to itself, so a clip rect holding one is seen as changed on each call
    // and marks the renderer again.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        // Optional state to establish before the flags are flushed, such as clipping already being
        // on. An empty function means the baseline is enough.
        std::function<void(CanvasRenderer&)> before;
        std::function<void(CanvasRenderer&)> change;
        // Expected sum of CanvasRendererDirtyFlags. For example 0x840 is colour 0x040 plus batches
        // 0x800, and 0x825 is batches, mesh 0x020, local bounds 0x004 and bounds 0x001. Clear
        // gives 0xC6D: batches, sync while inactive 0x400, colour, mesh, materials 0x008, local
        // bounds and bounds. A pop instruction expects 0, since it dirties the list's hierarchy
        // instead of a record field.
        uint16_t bits;
    } cases[] = {
        {"the same colour again", nullptr, [](CanvasRenderer& r) { r.SetColor(ColorRGBAf(1, 1, 1, 1)); }, 0x840},
        {"a new colour", nullptr, [](CanvasRenderer& r) { r.SetColor(ColorRGBAf(1, 0, 0, 1)); }, 0x840},
        {"the same cull value", nullptr, [](CanvasRenderer& r) { r.SetCull(false); }, 0},
        {"culling", nullptr, [](CanvasRenderer& r) { r.SetCull(true); }, 0xA00},
        {"clipping on", nullptr, [&](CanvasRenderer& r) { r.EnableRectClipping(clip); }, 0x810},
        {"the same clip rect", [&](CanvasRenderer& r) { r.EnableRectClipping(clip); }, [&](CanvasRenderer& r) { r.EnableRectClipping(clip); }, 0},
        {"another clip rect", [&](CanvasRenderer& r) { r.EnableRectClipping(clip); }, [](CanvasRenderer& r) { r.EnableRectClipping(Rectf(1, 2, 3, 5)); }, 0x810},
        {"a clip rect with NaN, twice", [&](CanvasRenderer& r) { r.EnableRectClipping(Rectf(nan, 0, 1, 1)); },
            [&](CanvasRenderer& r) { r.EnableRectClipping(Rectf(nan, 0, 1, 1)); }, 0x810},
        {"clipping off while off", nullptr, [](CanvasRenderer& r) { r.DisableRectClipping(); }, 0},
        {"clipping off", [&](CanvasRenderer& r) { r.EnableRectClipping(clip); }, [](CanvasRenderer& r) { r.DisableRectClipping(); }, 0x810},
        {"no mesh", nullptr, [](CanvasRenderer& r) { r.SetMesh(nullptr); }, 0x825},
        {"the same material count", nullptr, [](CanvasRenderer& r) { r.SetMaterialCount(1); }, 0},
        {"a material count", nullptr, [](CanvasRenderer& r) { r.SetMaterialCount(2); }, 0x808},
        {"a negative material count", nullptr, [](CanvasRenderer& r) { r.SetMaterialCount(-1); }, 0},
        {"the same material", nullptr, [this](CanvasRenderer& r) { r.SetMaterial(material, 0); }, 0},
        {"another material", nullptr, [this](CanvasRenderer& r) { r.SetMaterial(other, 0); }, 0x808},
        {"a pop material count", nullptr, [](CanvasRenderer& r) { r.SetPopMaterialCount(1); }, 0x808},
        {"no alpha texture again", nullptr, [](CanvasRenderer& r) { r.SetAlphaTexture(nullptr); }, 0},
        {"no texture again", nullptr, [](CanvasRenderer& r) { r.SetTexture(nullptr); }, 0},
        {"a texture", nullptr, [this](CanvasRenderer& r) { r.SetTexture(MakeTexture<Texture2D>(TextureFormat::kRGBA32)); }, 0x808},
        {"a pop instruction", nullptr, [](CanvasRenderer& r) { r.SetHasPopInstruction(true); }, 0},
        {"a canvas group change", nullptr, [](CanvasRenderer& r) { r.OnCanvasGroupChanged(); }, 0x880},
        {"clear", nullptr, [](CanvasRenderer& r) { r.Clear(); }, 0xC6D},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes what earlier cases changed: no clipping, no pop record, a quad mesh, one
        // material, no pop slots, no texture, not culled. Colour is not reset, so the red from the
        // second case is still set when the last case calls Clear; moving cases around can change
        // what Clear has to undo.
        renderer->DisableRectClipping();
        renderer->SetHasPopInstruction(false);
        renderer->SetMesh(scene.MakeQuadMesh(0, 0, 10, 10));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        renderer->SetPopMaterialCount(0);
        renderer->SetTexture(nullptr);
        renderer->SetCull(false);
        if (c.before)
            c.before(*renderer);
        // Flushes the bits set by the baseline and by the before step. The asserts below then
        // guarantee that whatever is found afterwards came from the change alone.
        Update(canvas);
        ASSERT_EQ(0, renderer->GetDirtyFlags());
        ASSERT_FALSE(Registered());

        c.change(*renderer);
        EXPECT_EQ(c.bits, renderer->GetDirtyFlags());
        // Registration must go together with the flags: a call that marks nothing must not put the
        // renderer on the dirty list either.
        EXPECT_EQ(c.bits != 0, Registered());
        Update(canvas);
        EXPECT_EQ(0, renderer->GetDirtyFlags());
        // Checked after every case because changes such as culling or removing the mesh alter what
        // the renderer adds to the canvas's vertex and index totals.
        EXPECT_TRUE(CheckRenderListTotals(canvas->GetRenderList()));
    }
}

TEST_F(CanvasRendererTest, SetHasPopInstructionRebuildsTheListAndGivesASecondRecordAfterTheChildren)
{
    CanvasRenderer* child = MakeElement("Child", renderer->GetGameObjectPtr(), 2, 2, 2, 2);
    Update(canvas);
    renderer->SetHasPopInstruction(true);
    // The extra record changes the order and number of records, which a field rewrite cannot
    // express, so the whole list has to be rebuilt.
    EXPECT_TRUE(canvas->GetRenderList().IsHierarchyDirty());
    // The slot must exist before it is filled; with no pop slots, SetPopMaterial would reject
    // index 0.
    renderer->SetPopMaterialCount(1);
    renderer->SetPopMaterial(other, 0);
    Update(canvas);
    ASSERT_EQ(3, canvas->GetRenderList().GetRecordCount());
    EXPECT_EQ(0, renderer->GetMainHandle().recordIndex);
    EXPECT_EQ(1, child->GetMainHandle().recordIndex);
    EXPECT_EQ(2, renderer->GetPopHandle().recordIndex);
    const CanvasRenderRecord& pop = canvas->GetRenderList().GetRecords()[2];
    EXPECT_EQ(other->GetInstanceID(), pop.materialIDs[0]);
    EXPECT_EQ(material->GetInstanceID(), RecordOf(renderer).materialIDs[0]);
    // Three records of one quad each: parent, child and pop, so 3 x 4 = 12 vertices and 3 x 6 = 18
    // indices.
    EXPECT_EQ(12, canvas->GetRenderList().vertexCount) << "the pop record draws the same quad again";
    EXPECT_EQ(18, canvas->GetRenderList().indexCount);
}

TEST_F(CanvasRendererTest, MaterialSlotsReportIndicesOutsideThemAndReadEmptySlotsAsNull)
{
    LogTestCapture log;
    CanvasRenderer* fresh = scene.Add<CanvasRenderer>(scene.MakeObject("Fresh", canvas->GetGameObjectPtr()));
    fresh->SetMaterialCount(3);
    EXPECT_EQ(3, fresh->GetMaterialCount());
    EXPECT_EQ(nullptr, fresh->GetMaterial(1));
    EXPECT_EQ(nullptr, fresh->GetMaterial(3));
    EXPECT_EQ(nullptr, fresh->GetMaterial(-1));
    EXPECT_TRUE(log.ListenedTexts().empty()) << "reading outside the slots is no error";
    // With three slots the valid indices are 0 to 2, so 3 is the first one refused. The pop slots
    // are counted separately and there are none yet, which is why index 0 fails on the next line.
    EXPECT_FALSE(fresh->SetMaterial(material, 3));
    EXPECT_FALSE(fresh->SetPopMaterial(material, 0));
    EXPECT_EQ((std::vector<std::string>{kCanvasRendererMaterialIndexMessage, kCanvasRendererMaterialIndexMessage}), log.ListenedTexts());
    EXPECT_TRUE(fresh->SetMaterial(material, 0));
    EXPECT_TRUE(fresh->SetMaterial(other, 1));
    EXPECT_EQ(other, fresh->GetMaterial(1));
    EXPECT_EQ(material, fresh->GetMaterial(0));
    fresh->SetMaterialCount(-4);
    EXPECT_EQ(3, fresh->GetMaterialCount()) << "a negative count is not applied";
    // Shrinking to one slot drops the material held in slot 1. Growing back must not bring it
    // back, or an element could draw with a material it was no longer given.
    fresh->SetMaterialCount(1);
    EXPECT_EQ(nullptr, fresh->GetMaterial(1));
    fresh->SetMaterialCount(2);
    EXPECT_EQ(nullptr, fresh->GetMaterial(1)) << "a regrown slot starts empty";
}

// Each submesh is a quad of 4 vertices and 6 indices, so the first eight of ten give 32 and 48. A
// pop record doubles that to 64 and 96, and culling brings it to zero.
TEST_F(CanvasRendererTest, OnlyTheFirstEightSubMeshesAreCountedAndDrawn)
{
    LogTestCapture log;
    Mesh* mesh = scene.MakeQuadMesh(0, 0, 10, 10, 0, 10);
    mesh->SetName("Ten");
    const struct
    {
        int32_t slots;
        bool pop;
        bool cull;
        // Limited by the material slots as well as by the eight submeshes: 3 slots give 3 draws
        // and 0 slots give none. Culling leaves it at 8.
        int32_t drawCount;
        // Follows the mesh and not the slots, so it stays at 32 even with no materials. The
        // element is alone on the canvas, so its contribution must also equal the canvas total.
        int32_t vertices;
        int32_t indices;
    } cases[] = {
        {10, false, false, 8, 32, 48},
        {3, false, false, 3, 32, 48},
        {10, true, false, 8, 64, 96},
        {10, false, true, 8, 0, 0},
        {0, false, false, 0, 32, 48},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.slots << " slots, pop " << c.pop << ", cull " << c.cull);
        // The same mesh is set again in each pass on purpose: the warning belongs to the call and
        // not to a change of mesh, so five cases must log five identical lines.
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(c.slots);
        for (int32_t i = 0; i < c.slots; ++i)
            renderer->SetMaterial(material, i);
        renderer->SetHasPopInstruction(c.pop);
        renderer->SetCull(c.cull);
        Update(canvas);
        EXPECT_EQ(c.drawCount, RecordOf(renderer).drawCount);
        EXPECT_EQ(c.vertices, renderer->GetVertexContribution());
        EXPECT_EQ(c.indices, renderer->GetIndexContribution());
        EXPECT_EQ(c.vertices, canvas->GetRenderList().vertexCount);
        EXPECT_EQ(c.indices, canvas->GetRenderList().indexCount);
        EXPECT_TRUE(CheckRenderListTotals(canvas->GetRenderList()));
    }
    const std::vector<std::string> texts = log.ListenedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Mesh 'Ten' has more than the 8 submeshes. Extra submeshes will be ignored.", texts[0]);
    EXPECT_EQ(std::vector<std::string>(std::size(cases), texts[0]), texts) << "reported on every SetMesh";
}

// Submesh ranges can disagree with the mesh data. Such a submesh keeps its place in the record but
// gets an empty range, so material slot i still belongs to submesh i.
TEST_F(CanvasRendererTest, ASubMeshOutsideItsMeshsDataIsNeitherCountedNorDrawn)
{
    Mesh* mesh = scene.MakeQuadMesh(0, 0, 10, 10, 0, 3);
    // The ranges are damaged before SetMesh, so the renderer meets them when it first takes the
    // mesh.
    dynamic_array<SubMesh, 4>& subMeshes = mesh->GetWritableSharedData().subMeshes;
    subMeshes[1].firstVertex = 2;
    // Chosen so that the end of the range overflows: 2 + 0xFFFFFFFF wraps to 1 in 32 bits, which
    // would pass a check that simply adds and compares with the vertex count.
    subMeshes[1].vertexCount = 0xFFFFFFFFu;
    subMeshes[2].indexCount = 1000;
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(3);
    for (int32_t i = 0; i < 3; ++i)
        renderer->SetMaterial(material, i);
    Update(canvas);
    const CanvasRenderRecord& record = RecordOf(renderer);
    EXPECT_EQ(3, record.drawCount) << "the slots stay in step with the submeshes";
    EXPECT_EQ(4u, record.subMeshes[0].vertexCount);
    EXPECT_EQ(0u, record.subMeshes[1].vertexCount);
    EXPECT_EQ(0u, record.subMeshes[1].indexCount);
    EXPECT_EQ(0u, record.subMeshes[2].indexCount);
    EXPECT_EQ(4, canvas->GetRenderList().vertexCount);
    EXPECT_EQ(6, canvas->GetRenderList().indexCount);
    const CanvasBatchData& data = canvas->GetBatchData();
    // The two emptied submeshes add nothing to the batch, leaving one draw call with the 4
    // vertices and 6 indices of the first quad.
    ASSERT_EQ(1u, data.drawCalls.size());
    EXPECT_EQ(4u, data.drawCalls[0].range.vertexCount);
    EXPECT_EQ(6u, data.drawCalls[0].range.indexCount);

    const SharedMeshData& shared = mesh->GetSharedData();
    SubMesh odd = shared.subMeshes[0];
    // The offset counts bytes, so it has to be a multiple of the index size. The other fields are
    // copied from a submesh that passes, so the offset alone causes the refusal.
    odd.firstByte = 1;
    EXPECT_FALSE(IsSubMeshInsideMesh(shared, odd)) << "an index start between two indices";
    EXPECT_TRUE(IsSubMeshInsideMesh(shared, shared.subMeshes[0]));
}

TEST(CanvasRenderRecord, ABoxWithinOneThousandthOfTheCanvasPlaneIsCoplanar)
{
    const struct
    {
        float minZ;
        float maxZ;
        bool coplanar;
    } cases[] = {
        {-0.0005f, 0.001f, true},
        {-0.0005f, 0.0011f, false},
        {-0.001f, 0.0f, true},
        {-0.0011f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minZ << " .. " << c.maxZ);
        CanvasRenderRecord record;
        record.SetDefaults(0);
        record.transform.SetTranslate(Vector3f(5, 6, 0));
        record.localBounds = UIBounds{{1, 2, c.minZ}, {3, 4, c.maxZ}};
        record.UpdateBounds();
        EXPECT_EQ(c.coplanar ? 1 : 0, record.isCoplanar);
        // Translation is added to the local box: x runs from 1 + 5 = 6 to 3 + 5 = 8, and y from 2
        // + 6 = 8 to 4 + 6 = 10.
        EXPECT_EQ(6.0f, record.bounds.min[0]);
        EXPECT_EQ(10.0f, record.bounds.max[1]);
        // The last two lanes hold the negated opposite edges: rectMin is min x, min y, -max x,
        // -max y, and rectMax is max x, max y, -min x, -min y. This form lets two rectangles be
        // tested for overlap with a single four-lane comparison of one's rectMin against the
        // other's rectMax.
        const float rectMin[4] = {6, 8, -8, -10};
        const float rectMax[4] = {8, 10, -6, -8};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(rectMin[i], record.rectMin[i]);
            EXPECT_EQ(rectMax[i], record.rectMax[i]);
        }
    }
}

TEST_F(CanvasRendererTest, ClearKeepsClippingPopMaterialsAndCulling)
{
    renderer->EnableRectClipping(Rectf(1, 2, 3, 4));
    renderer->SetPopMaterialCount(2);
    renderer->SetPopMaterial(other, 1);
    renderer->SetCull(true);
    renderer->SetHasPopInstruction(true);
    renderer->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    renderer->SetTexture(MakeTexture<Texture2D>(TextureFormat::kRGBA32));
    Update(canvas);

    // Splits the state in two: mesh, materials, colour and texture go back to their defaults,
    // while clipping, pop materials, the pop flag and culling survive. A caller that reuses the
    // element has to reset the second group itself.
    renderer->Clear();
    EXPECT_TRUE(renderer->HasRectClipping());
    EXPECT_EQ(Rectf(1, 2, 3, 4), renderer->GetClipRect());
    EXPECT_EQ(2, renderer->GetPopMaterialCount());
    EXPECT_EQ(other, renderer->GetPopMaterial(1));
    EXPECT_TRUE(renderer->GetCull());
    EXPECT_TRUE(renderer->GetHasPopInstruction());
    EXPECT_EQ(0, renderer->GetMaterialCount());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), renderer->GetColor());
    EXPECT_EQ(0, renderer->GetTextureID());
    EXPECT_EQ(nullptr, renderer->GetMeshData());
    Update(canvas);
    EXPECT_EQ(0, RecordOf(renderer).drawCount);
    EXPECT_EQ(0, canvas->GetRenderList().vertexCount);

    // A NaN colour counts as different from white.
    renderer->SetColor(ColorRGBAf(std::numeric_limits<float>::quiet_NaN(), 1, 1, 1));
    renderer->Clear();
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), renderer->GetColor());
}

// The exact type counts, not just the format: a cubemap in the same Alpha 8 format derives from
// Texture2D and must still be refused.
TEST_F(CanvasRendererTest, OnlyAPlainAlphaEightTexture2DIsAlphaOnly)
{
    const struct
    {
        const char* name;
        std::function<Texture*()> make;
        bool alphaOnly;
    } cases[] = {
        {"an Alpha 8 Texture2D", [this] { return MakeTexture<Texture2D>(TextureFormat::kAlpha8); }, true},
        {"an RGBA Texture2D", [this] { return MakeTexture<Texture2D>(TextureFormat::kRGBA32); }, false},
        {"an Alpha 8 cubemap (a Texture2D subclass)", [this] { return MakeTexture<Cubemap>(TextureFormat::kAlpha8); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture* texture = c.make();
        renderer->SetTexture(texture);
        EXPECT_EQ(c.alphaOnly, renderer->IsAlphaOnlyTexture());
        // The renderer knows the ID as soon as the setter returns; the record follows after
        // Update.
        EXPECT_EQ(int32_t(texture->GetTextureID()), renderer->GetTextureID());
        Update(canvas);
        EXPECT_EQ(c.alphaOnly ? 1 : 0, RecordOf(renderer).isAlphaOnlyTexture);
        EXPECT_EQ(renderer->GetTextureID(), RecordOf(renderer).textureID);
        // This element holds a size in pixels, 8 for the 8 by 8 texture, and not the reciprocal
        // 1/8.
        EXPECT_EQ(8.0f, RecordOf(renderer).texelSize[2]);
    }
}

TEST_F(CanvasRendererTest, MovingUnderAPixelPerfectScreenCanvasAsksForNewDimensions)
{
    RecordMessageOnRecorders(kRectTransformDimensionsChange);
    AddRecorder(renderer->GetGameObjectPtr(), "element");
    const struct
    {
        int32_t mode;
        bool pixelPerfect;
        // Expected when the canvas is pixel perfect and also in screen space; world space gets no
        // message even with the setting on.
        bool message;
    } cases[] = {
        {kRenderModeScreenSpaceOverlay, true, true},
        {kRenderModeScreenSpaceOverlay, false, false},
        {kRenderModeWorldSpace, true, false},
    };
    // Grows with every case so that each one really moves the element; repeating a position might
    // count as no change.
    float x = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", pixel perfect " << c.pixelPerfect);
        canvas->SetRenderMode(c.mode);
        canvas->SetPixelPerfect(c.pixelPerfect);
        Update(canvas);
        // Emptied after Update, so messages caused by switching the canvas's mode or pixel setting
        // are not mistaken for the result of the move.
        SceneTestLog().clear();
        x += 1.0f;
        renderer->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(x, 0, 0));
        EXPECT_TRUE(renderer->HasMoved());
        EXPECT_EQ(c.message ? std::vector<std::string>{"OnRectTransformDimensionsChange element"} : std::vector<std::string>{}, SceneTestLog());
        // 0x813 is batches 0x800, clip rect 0x010, transform 0x002 and bounds 0x001. The mask lets
        // other bits be set too. The clip bit is expected although this element has no clipping
        // enabled.
        EXPECT_EQ(0x813, renderer->GetDirtyFlags() & 0x813);
    }
    SceneTestLog().clear();
}

TEST_F(CanvasRendererTest, HasMovedIsAboutTheTransformAndTheMeshNotTheColour)
{
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    // A colour change sets 0x840, which contains neither a bounds nor a transform bit.
    EXPECT_FALSE(renderer->HasMoved());
    Update(canvas);
    renderer->SetMesh(scene.MakeQuadMesh(0, 0, 5, 5));
    EXPECT_TRUE(renderer->HasMoved());
    Update(canvas);
    renderer->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_TRUE(renderer->HasMoved());
    Update(canvas);
    // The quad starts at x = 0 and the element moved by 3, so the record's bounds start at 3. The
    // Update also consumed the move, hence the false on the next line.
    EXPECT_EQ(3.0f, RecordOf(renderer).bounds.min[0]);
    EXPECT_FALSE(renderer->HasMoved());
}

TEST_F(CanvasRendererTest, DepthsAreMinusOneBeforeAttachmentAndAfterLeaving)
{
    CanvasRenderer* late = MakeElement("Late", canvas->GetGameObjectPtr(), 0, 0, 1, 1);
    // A new element has no record until the canvas rebuilds its list, so both depths report -1
    // instead of a stale or default index.
    EXPECT_EQ(-1, late->GetRelativeDepth());
    EXPECT_EQ(-1, late->GetAbsoluteDepth());
    Update(canvas);
    EXPECT_EQ(1, late->GetRelativeDepth());
    EXPECT_EQ(1, late->GetAbsoluteDepth());

    // Leaving for a root without a canvas: the old list is rebuilt without it.
    Transform::SetParent(late->GetGameObjectPtr()->GetTransform(), nullptr, Transform::kLocalPositionStays);
    Update(canvas);
    EXPECT_EQ(nullptr, late->GetCanvas()) << "re-attachment found no canvas";
    EXPECT_EQ(-1, late->GetRelativeDepth());
    EXPECT_EQ(-1, late->GetAbsoluteDepth());
    EXPECT_EQ(1, canvas->GetRenderList().GetRecordCount());
    EXPECT_EQ(4, canvas->GetRenderList().vertexCount);
    EXPECT_TRUE(CheckRenderListTotals(canvas->GetRenderList()));

    // Coming back under the canvas attaches it again.
    Transform::SetParent(late->GetGameObjectPtr()->GetTransform(), canvas->GetTransform(), Transform::kLocalPositionStays);
    Update(canvas);
    EXPECT_EQ(canvas, late->GetCanvas());
    EXPECT_EQ(1, late->GetRelativeDepth());
    // Two quads again, 4 + 4 vertices. Destroying the object below must take its share back out,
    // returning the total to 4.
    EXPECT_EQ(8, canvas->GetRenderList().vertexCount);

    DestroyObjectHighLevel(late->GetGameObjectPtr());
    Update(canvas);
    EXPECT_EQ(1, canvas->GetRenderList().GetRecordCount());
    EXPECT_EQ(4, canvas->GetRenderList().vertexCount);
    EXPECT_TRUE(CheckRenderListTotals(canvas->GetRenderList()));
}

TEST_F(CanvasRendererTest, ChangesWhileInactiveWaitForReactivation)
{
    GameObject* gameObject = renderer->GetGameObjectPtr();
    gameObject->Deactivate(0);
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    Update(canvas);
    // Masked to the colour and batches bits, as deactivation may leave others. An Update in
    // between must not clear them, or the new colour would be lost on reactivation.
    EXPECT_EQ(0x840, renderer->GetDirtyFlags() & 0x840) << "kept for later";
    gameObject->Activate();
    Update(canvas);
    EXPECT_EQ(0, renderer->GetDirtyFlags());
    // Green is 0 in the new red and 1 in white, so this channel shows that the postponed colour
    // arrived.
    EXPECT_EQ(0.0f, RecordOf(renderer).color[1]);
}

TEST_F(CanvasRendererTest, SiblingOrderChangesReorderTheRecords)
{
    CanvasRenderer* second = MakeElement("Second", canvas->GetGameObjectPtr(), 0, 0, 1, 1);
    Update(canvas);
    EXPECT_EQ(0, renderer->GetRelativeDepth());
    EXPECT_EQ(1, second->GetRelativeDepth());
    // Moves the second element in front of the first, so their record indices must swap from 0 and
    // 1 to 1 and 0 after the rebuild.
    Transform::SetSiblingIndex(second->GetGameObjectPtr()->GetTransform(), 0, true);
    Update(canvas);
    EXPECT_EQ(1, renderer->GetRelativeDepth());
    EXPECT_EQ(0, second->GetRelativeDepth());
    EXPECT_EQ(0, second->GetAbsoluteDepth());
}

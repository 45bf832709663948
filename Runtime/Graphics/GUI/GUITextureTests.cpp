// The GUITexture component: screen rects from the transform and inset, the grid it writes, the
// sheet rebuilt when the texture changes size, the device matrices around a draw, and the stored
// form in every transfer kind.
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Checks a GUI texture element from layout to storage: the rect worked out from transform and
    // inset, the 16-vertex grid a draw writes, the sheet and sizes cached by a draw, and the bytes
    // written and read back. The tests build their elements through the GUISceneTest fixture,
    // whose device and buffer record what a draw emits. The recorded chunks are cleared before a
    // draw that is to be inspected, so index 0 is that draw's chunk. The 800 by 600 size here is
    // the base of the expected screen pixels.
    const Rectf kCamera(0, 0, 800, 600);

    TEST_F(GUISceneTest, ScreenRectsFollowPositionScaleAndInset)
    {
        Texture2D* texture = MakeTexture(64, 64);
        struct Case
        {
            Vector3f position, scale;
            Rectf inset, expected;
        };
        // Size is scale times camera size plus the inset's size; the origin is position times
        // camera size, less half the scaled size, plus the inset's offset. In the last row x = 200
        // - 200 + 10 = 10, y = 600 - 150 - 5 = 445, width = 400 + 4 and height = 300 + 2. The
        // middle row has zero scale, so the inset alone gives the size, and its -32 offsets centre
        // the rect on (400, 300).
        const Case cases[] = {
            {Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf(0, 0, 0, 0), Rectf(0, 0, 800, 600)},
            {Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1), Rectf(-32, -32, 64, 64), Rectf(368, 268, 64, 64)},
            {Vector3f(0.25f, 1.0f, 0), Vector3f(0.5f, 0.5f, 1), Rectf(10, -5, 4, 2), Rectf(10, 445, 404, 302)},
        };
        for (const Case& c : cases)
        {
            GUITexture* element = MakeElement(texture, c.position, c.scale, c.inset);
            EXPECT_EQ(c.expected, element->GetScreenRect(kCamera));
            // Only the camera rect's size matters.
            EXPECT_EQ(c.expected, element->GetScreenRect(Rectf(50, 70, 800, 600)));
        }
    }

    TEST_F(GUISceneTest, TheGridSnapsItsEdgesAndClampsTheColourInTheVerticesOnly)
    {
        // Width and height differ so that a u computed from the height, or a v from the width,
        // would fail.
        Texture2D* texture = MakeTexture(64, 32);
        GUITexture* element = MakeElement(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf(0, 0, 0, 0));
        element->SetColor(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f));
        struct Case
        {
            int32_t left, right, top, bottom;
        };
        // The second case has borders wider than the rect: 8 + 4 against 10 pixels. The inner
        // columns then cross, at 11 + 8 = 19 and 21 - 4 = 17, and the test expects those positions
        // as they are, with no shrinking of the borders.
        for (const Case& c : {Case{0, 0, 0, 0}, Case{8, 4, 2, 6}})
        {
            element->m_LeftBorder = c.left, element->m_RightBorder = c.right, element->m_TopBorder = c.top, element->m_BottomBorder = c.bottom;
            Buffer().released.clear();
            // Without this the second pass of the loop would also count the first pass's draws.
            device.ClearLog();
            element->DrawGeometry(Rectf(10.5f, 20.4f, 10.0f, 30.2f), GetDefaultPassContext());
            ASSERT_EQ(1u, Buffer().released.size());
            const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
            ASSERT_EQ(16 * sizeof(GUIVertex), chunk.vertices.size()) << "the full grid even without borders";
            // Nine cells of two triangles each, three indices per triangle.
            EXPECT_EQ(54u, chunk.indices.size());
            // Halves snap up: x from 10.5 to 20.5 becomes 11 to 21; y 20.4 to 50.6 becomes 20 to 51.
            const float xs[4] = {11.0f, 11.0f + float(c.left), 21.0f - float(c.right), 21.0f};
            // Borders are texels for the uvs and pixels for the positions. Left 8 of 64 gives u
            // 0.125 and right 4 gives 0.9375.
            const float us[4] = {0.0f, float(c.left) / 64.0f, 1.0f - float(c.right) / 64.0f, 1.0f};
            // Rows run from the bottom up, so the bottom border moves row 1 and the top border row
            // 2: with 2 and 6 the inner rows lie at 26 and 49.
            const float ys[4] = {20.0f, 20.0f + float(c.bottom), 51.0f - float(c.top), 51.0f};
            const float vs[4] = {0.0f, float(c.bottom) / 32.0f, 1.0f - float(c.top) / 32.0f, 1.0f};
            for (int r = 0; r < 4; ++r)
                for (int column = 0; column < 4; ++column)
                {
                    // Vertices are stored row by row: index 0 is the bottom left corner, 3 the
                    // bottom right and 15 the top right.
                    const GUIVertex vertex = VertexOf(chunk, size_t(4 * r + column));
                    EXPECT_FLOAT_EQ(xs[column], vertex.x);
                    EXPECT_FLOAT_EQ(us[column], vertex.u);
                    EXPECT_FLOAT_EQ(ys[r], vertex.y);
                    EXPECT_FLOAT_EQ(vs[r], vertex.v);
                    // 2.0 clamps to 255 and -1.0 to 0, while 0.5 rounds up to 128.
                    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), vertex.color);
                }
            // One draw per pass of the GUI texture shader.
            EXPECT_EQ(2u, DrawCount());
        }
        // The element must keep the unclamped colour, since the clamp belongs to the vertex
        // conversion alone.
        EXPECT_EQ(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f), element->GetColor());
    }

    TEST_F(GUISceneTest, ADrawRebuildsTheSheetAfterTheTextureChangesSizeAndRestoresTheMatrices)
    {
        Texture2D* texture = MakeTexture(64, 64);
        GUITexture* element = MakeElement(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 1), Rectf(0, 0, 0, 0));
        // Kept to compare addresses after a draw that has no reason to rebuild.
        const PropertySheet* sheet = element->GetPropertySheet();
        ASSERT_NE(nullptr, sheet);
        EXPECT_NE(-1, sheet->FindEntry(GetGUIMainTexName(), kPropertyKindTexture));
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        EXPECT_EQ(sheet, element->GetPropertySheet()) << "nothing changed: the sheet stays";

        // An offset that is not identity lets the later comparison tell a restored matrix from one
        // merely reset to identity.
        Matrix4x4f projection = Matrix4x4f::identity;
        projection.Get(0, 3) = 0.25f;
        device.SetProjectionMatrix(projection);
        // The resize tells the element nothing directly; the next draw has to notice that 64 by 64
        // no longer matches.
        ASSERT_TRUE(texture->Resize(32, 16, TextureFormat::kRGBA32, false));
        Buffer().released.clear();
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        EXPECT_EQ(32, element->GetCachedWidth());
        EXPECT_EQ(16, element->GetCachedHeight());
        // Only presence is tested, because a rebuilt sheet could be allocated at the old address
        // and comparing pointers would prove nothing.
        EXPECT_NE(nullptr, element->GetPropertySheet());
        ASSERT_EQ(1u, Buffer().released.size());
        // The screen rect is centred: (200, 150) to (600, 450).
        EXPECT_FLOAT_EQ(200.0f, VertexOf(Buffer().released[0], 0).x);
        // Vertex 15 is the top right corner, so its y is 150 + 300.
        EXPECT_FLOAT_EQ(450.0f, VertexOf(Buffer().released[0], 15).y);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(projection.m_Data[i], device.GetProjectionMatrix().m_Data[i]) << i;

        // A quality change of the master texture limit reaches a texture with mip maps at the next draw.
        ASSERT_TRUE(texture->Resize(32, 16, TextureFormat::kRGBA32, true));
        ASSERT_TRUE(texture->HasMipMap());
        // This draw sets the baseline: the cached limit is 0 before the global one changes.
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        EXPECT_EQ(0, element->GetCachedMipLimit());
        Texture::SetMasterTextureLimit(1, false);
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        // The limit is global to all textures, so it goes back to 0 straight after the draw. The
        // element still holds the 1 that the draw saw, as no further draw has refreshed it.
        Texture::SetMasterTextureLimit(0, false);
        EXPECT_EQ(1, element->GetCachedMipLimit());

        // Without a texture nothing is drawn and the sheet stays.
        element->SetTexture(nullptr);
        // Dropping the texture leaves the cached size of the last one in place.
        EXPECT_EQ(32, element->GetCachedWidth());
        Buffer().released.clear();
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        EXPECT_TRUE(Buffer().released.empty());
        EXPECT_NE(nullptr, element->GetPropertySheet());
    }

    TEST_F(GUISceneTest, ResetKeepsTheTextureAndTheStoredFormRoundTrips)
    {
        Texture2D* texture = MakeTexture(64, 64);
        // Every inset side, border and colour channel gets its own value, so fields swapped
        // between writing and reading would show.
        GUITexture* element = MakeElement(texture, Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf(1, 2, 3, 4));
        element->SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        element->m_LeftBorder = 1, element->m_RightBorder = 2, element->m_TopBorder = 3, element->m_BottomBorder = 4;
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*element);

        GUITexture* loaded = objects.Make<GUITexture>();
        // The returned count must equal the whole length: nothing is left unread.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
        // Writing the copy again compares all stored fields at once, including those not checked
        // by name below.
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));
        EXPECT_EQ(texture->GetInstanceID(), loaded->GetTextureInstanceID());
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), loaded->GetColor());
        EXPECT_EQ(Rectf(1, 2, 3, 4), loaded->m_PixelInset);
        EXPECT_EQ(4, loaded->m_BottomBorder);

        // Remapping visits the game object (read with the rest), then only the texture; values go back only when asked.
        RemapAdd remap;
        // With false the functor is called for each reference but its answer is dropped, so the
        // next pass still meets the original ids.
        PPtrRemapTransfer visitOnly(0, false);
        visitOnly.SetGenerateIDFunctor(&remap);
        loaded->VirtualTransfer(visitOnly);
        EXPECT_EQ(texture->GetInstanceID(), loaded->GetTextureInstanceID());
        PPtrRemapTransfer remapping(0, true);
        remapping.SetGenerateIDFunctor(&remap);
        loaded->VirtualTransfer(remapping);
        // Taken from the source element, whose references neither pass touched.
        const int32_t owner = element->GetGameObjectPtr()->GetInstanceID();
        // Two ids from each pass, in visiting order.
        EXPECT_EQ((std::vector<int32_t>{owner, texture->GetInstanceID(), owner, texture->GetInstanceID()}), remap.seen);
        EXPECT_EQ(texture->GetInstanceID() + 1000, loaded->GetTextureInstanceID());

        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*element, tree, 0);
        const std::string dump = DumpTree(tree);
        EXPECT_TRUE(NamesAppearInOrder(dump, {"m_Enabled", "m_Texture", "m_Color", "m_PixelInset", "m_LeftBorder", "m_RightBorder",
            "m_TopBorder", "m_BottomBorder"}))
            << dump;
        for (const char* field : {"m_Texture Type:PPtr<Texture>", "m_Color Type:ColorRGBA", "m_PixelInset Type:Rectf", "m_TopBorder Type:int"})
            EXPECT_NE(std::string::npos, dump.find(field)) << field;
        // Reads the same bytes through the generated tree, so a tree that disagreed with the
        // stream layout would fail the comparison.
        GUITexture* fromTree = objects.Make<GUITexture>();
        ReadWithTypeTree(*fromTree, tree, bytes);
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*fromTree));

        // A stored form that ends early is refused whole.
        GUITexture* truncated = objects.Make<GUITexture>();
        // Gives the object known values first, so that anything the failed read leaves behind can
        // be seen.
        truncated->Reset();
        ReadWithStreamTransfer(*truncated, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
        // The colour and left border are stored ahead of the missing two bytes, as 0.1 to 0.4 and
        // 1. Finding the defaults shows that even complete fields were not kept.
        EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), truncated->GetColor());
        EXPECT_EQ(0, truncated->m_LeftBorder);

        element->Reset();
        // The texture is the one setting here that survives a reset; colour, inset and borders
        // return to their defaults.
        EXPECT_EQ(texture, element->GetTexture());
        EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), element->GetColor());
        EXPECT_EQ(Rectf(0, 0, 0, 0), element->m_PixelInset);
        EXPECT_EQ(0, element->m_TopBorder);
    }
}

// GUI texture drawing on the recording device: the quad and the nine-slice grid as written into
// the dynamic chunk, pixel snapping through the GUI matrix, the rounded-rect values, passes and
// the failure paths.
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Four different components, so a draw that swaps or drops a channel cannot pass for a correct
    // one.
    const ColorRGBA32 kTint(10, 20, 30, 40);

    // Reads the floats stored under a name. A missing name gives an empty vector, which then fails
    // the comparison with an expected list instead of reading out of range.
    std::vector<float> ArrayValues(const PropertySheet& sheet, int32_t name)
    {
        // The look-up is by name and kind together, and a negative index means the sheet has no
        // float entry of that name.
        const int entry = sheet.FindEntry(name, kPropertyKindFloat);
        std::vector<float> values;
        if (entry < 0)
            return values;
        // The sheet hands out raw value bytes. The element count comes from the entry's
        // description, so an array longer or shorter than four is read at its real length.
        const float* data = reinterpret_cast<const float*>(sheet.GetValueAt(entry));
        values.assign(data, data + PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry)));
        return values;
    }

    // Entry for entry and byte for byte.
    void ExpectSameSheets(const PropertySheet& expected, const PropertySheet& actual, int round)
    {
        // The loop below indexes both sheets with one counter, so unequal counts must end the
        // helper here. A fatal failure leaves only this function: the calling test carries on.
        ASSERT_EQ(expected.GetEntryCount(), actual.GetEntryCount()) << round;
        for (int entry = 0; entry < expected.GetEntryCount(); ++entry)
        {
            EXPECT_EQ(expected.GetNameAt(entry), actual.GetNameAt(entry)) << round;
            // The description holds the value's offset as well as its element count, so equal
            // descriptions mean that the two sheets also laid their values out alike.
            EXPECT_EQ(expected.GetDescriptionAt(entry), actual.GetDescriptionAt(entry)) << round;
        }
        // Entries are grouped by kind, and a section end tells where one kind stops. Names in
        // equal order with different section ends would still be read as different kinds.
        for (int kind = kPropertyKindFloat; kind < kPropertyKindCount; ++kind)
            EXPECT_EQ(expected.GetSectionEnd(PropertyKind(kind)), actual.GetSectionEnd(PropertyKind(kind))) << round;
        // The sizes must agree before the bytes are compared, or the comparison would read past
        // the end of the shorter buffer.
        ASSERT_EQ(expected.GetValueByteCount(), actual.GetValueByteCount()) << round;
        // Compares bits, not numbers: 0.0 and -0.0 count as different, and a NaN equals the same
        // NaN.
        EXPECT_EQ(0, std::memcmp(expected.GetValues().data(), actual.GetValues().data(), expected.GetValueByteCount())) << round;
    }

    // Needs a material that already has a state block, since the pointer is used unchecked. The
    // reference is good only while the material keeps that block; a draw may give it another one.
    const PropertySheet& SheetOf(Material* material) { return material->PeekStateBlock()->sheet; }

    // What a draw writes, one vertex at a time: row r, column c takes the column's x and u and the
    // row's y and v; a quad is the grid's corners.
    std::vector<GUIVertex> ExpectedVertices(const Rectf& rect, const Rectf& source, int32_t left, int32_t right, int32_t top,
        int32_t bottom, float borderScale, ColorRGBA32 tint, const Texture& texture)
    {
        // The texel size comes from the texture, not from 1 / width worked out here, so the
        // reference follows whatever the texture reports for its current size.
        float texelX = 1.0f, texelY = 1.0f;
        texture.GetTexelSize(texelX, texelY);
        // Turns source rect units into texture coordinates. With a width of 64 and a texel width
        // of 1/64 the scale is exactly 1, and the source rect is used as it stands.
        const float uScale = float(texture.GetWidth()) * texelX, vScale = float(texture.GetHeight()) * texelY;
        const Rectf aligned = AlignRectToDevicePixels(rect);
        // Index 0 is the left column and the lower edge on screen, index 3 the right column and
        // the upper edge. The far edges are sums of the aligned rect's fields and are not snapped
        // a second time.
        const float x0 = aligned.x, x3 = aligned.x + aligned.width, y0 = aligned.y + aligned.height, y3 = aligned.y;
        const float u0 = source.x * uScale, u3 = (source.x + source.width) * uScale;
        const float v0 = source.y * vScale, v3 = (source.y + source.height) * vScale;
        std::vector<GUIVertex> vertices;
        // A single border that is not zero, even a negative one, is enough to make the grid.
        if (left == 0 && right == 0 && top == 0 && bottom == 0)
        {
            // Order: lower left, lower right, upper left, upper right. The shared index list for a
            // quad depends on it.
            vertices = {{x0, y0, 0.0f, tint, u0, v0}, {x3, y0, 0.0f, tint, u3, v0}, {x0, y3, 0.0f, tint, u0, v3}, {x3, y3, 0.0f, tint, u3, v3}};
            return vertices;
        }
        // The inner lines start from the edges already snapped and are snapped again, because a
        // GUI unit need not be a whole number of device pixels. This point carries the left and
        // bottom lines, the next one the right and top lines.
        const Vector2f b = AlignPointToDevicePixels(Vector2f(x0 + float(left), y0 - float(bottom)));
        const Vector2f c = AlignPointToDevicePixels(Vector2f(x3 - float(right), y3 + float(top)));
        const float x[4] = {x0, b.x, c.x, x3};
        const float y[4] = {y0, b.y, c.y, y3};
        // A border of 8 on a 32 texel wide texture at border scale 0.5 covers 8 x 1/32 x 0.5 =
        // 0.125 of u. The factors are multiplied in this order because callers compare bytes, and
        // another order may round differently.
        const float u[4] = {u0, u0 + float(left) * texelX * borderScale, u3 - float(right) * texelX * borderScale, u3};
        const float v[4] = {v0, v0 + float(bottom) * texelY * borderScale, v3 - float(top) * texelY * borderScale, v3};
        for (int r = 0; r < 4; ++r)
            for (int column = 0; column < 4; ++column)
                vertices.push_back(GUIVertex{x[column], y[r], 0.0f, tint, u[column], v[r]});
        return vertices;
    }

    // The device texture the sheet binds under the name, 0 without the property.
    uint32_t BoundTextureID(const PropertySheet& sheet, int32_t name)
    {
        // Texture entries sit in their own section, so a float or vector of the same name is not
        // found here.
        const int entry = sheet.FindEntry(name, kPropertyKindTexture);
        // The description packs more than the offset, so it is masked before it is used to reach
        // the texture value.
        return entry < 0 ? 0 : sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask).slot.textureID;
    }
    // A material without a state block reads as 0, the same answer as a block without the
    // property. The refused-chunk test below relies on that to show an untouched material.
    uint32_t BoundMainTexture(Material* material)
    {
        return material->PeekStateBlock() != nullptr ? BoundTextureID(SheetOf(material), GetGUIMainTexName()) : 0;
    }

    // Runs without the fixture, so it sets the GUI matrix state itself and puts it back at the
    // end.
    TEST(GUIPixelAlignment, HalvesSnapUpAndTheGUIMatrixMapsThereAndBack)
    {
        // The GUI matrix is shared state that outlives a test; the first expectations hold only
        // under the identity.
        ResetGUIMatrixState();
        EXPECT_EQ(3.0f, SnapToPixel(2.5f));
        EXPECT_EQ(-2.0f, SnapToPixel(-2.5f));
        // The edges are snapped, not the size. The right edge 0.4 + 10.2 = 10.6 goes to 11 and the
        // left to 0, giving width 11; the lower edge 10.8 goes to 11 and the upper to 1, giving
        // height 10.
        EXPECT_EQ(Rectf(0, 1, 11, 10), AlignRectToDevicePixels(Rectf(0.4f, 0.6f, 10.2f, 10.2f)));

        // A GUI scale of 2: points snap to half units of GUI space.
        Matrix4x4f scale = Matrix4x4f::identity, inverse = Matrix4x4f::identity;
        // Only the two diagonal entries for x and y change; the inverse needs the reciprocal in
        // the same places, as the state takes both matrices as given.
        scale.Get(0, 0) = scale.Get(1, 1) = 2.0f;
        inverse.Get(0, 0) = inverse.Get(1, 1) = 0.5f;
        SetGUIMatrix(scale, inverse);
        EXPECT_FALSE(GetGUIMatrixState().isIdentity);
        // x: 1.3 x 2 = 2.6 snaps to 3 and maps back to 1.5. y: 2.2 x 2 = 4.4 snaps to 4 and maps
        // back to 2.
        const Vector2f point = AlignPointToDevicePixels(Vector2f(1.3f, 2.2f));
        EXPECT_FLOAT_EQ(1.5f, point.x);
        EXPECT_FLOAT_EQ(2.0f, point.y);
        // In device pixels the edges are 0.4, 0.6, 2.4 and 2.6, which snap to 0, 1, 2 and 3.
        // Halved again they are 0, 0.5, 1 and 1.5, so both sizes come out as 1.
        const Rectf rect = AlignRectToDevicePixels(Rectf(0.2f, 0.3f, 1.0f, 1.0f));
        EXPECT_FLOAT_EQ(0.0f, rect.x);
        EXPECT_FLOAT_EQ(0.5f, rect.y);
        EXPECT_FLOAT_EQ(1.0f, rect.width);
        EXPECT_FLOAT_EQ(1.0f, rect.height);
        // Within the tolerance a matrix still counts as the identity.
        Matrix4x4f nearly = Matrix4x4f::identity;
        // A shift along x of a tenth of the 1e-5 tolerance.
        nearly.Get(0, 3) = 1e-6f;
        SetGUIMatrix(nearly, Matrix4x4f::identity);
        EXPECT_TRUE(GetGUIMatrixState().isIdentity);
        // Later tests in the same process expect to start from the identity.
        ResetGUIMatrixState();
    }

    TEST(GUIColor, ComponentsAreClampedAndRounded)
    {
        // 2.0 and -1.0 clamp to 255 and 0. 0.5 x 255 + 0.5 = 128, and 0.25 x 255 + 0.5 = 64.25,
        // which truncates to 64.
        EXPECT_EQ(ColorRGBA32(255, 0, 128, 64), GUIColorToRGBA32(ColorRGBAf(2.0f, -1.0f, 0.5f, 0.25f)));
        // A NaN must come out of the clamp as 0. Converting a NaN to an integer is undefined in
        // C++, so it may not reach the conversion.
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), GUIColorToRGBA32(ColorRGBAf(__builtin_nanf(""), 0.0f, 0.0f, 1.0f)));
    }

    // Checks which shape a draw picks from its borders, and the vertex and index layout of both
    // shapes as they land in the dynamic chunk.
    TEST_F(GUITest, AQuadWithoutBordersAndAGridWithAnyBorder)
    {
        Texture2D* texture = MakeTexture(64, 64);
        struct Case
        {
            int32_t left, right, top, bottom;
            size_t vertices;
        };
        // One border on one side, whichever it is, already asks for the full grid of 16; only four
        // zeros give the quad of 4.
        for (const Case& c : {Case{0, 0, 0, 0, 4}, Case{8, 0, 0, 0, 16}, Case{0, 0, 0, 1, 16}, Case{4, 4, 4, 4, 16}})
        {
            // The recording buffer adds each released chunk to a list. Emptying it first makes
            // entry 0 the chunk of this draw.
            Buffer().released.clear();
            DrawGUITexture(Rectf(10, 20, 100, 50), texture, Rectf(0, 0, 1, 1), c.left, c.right, c.top, c.bottom, 1.0f, kTint, nullptr, -1);
            ASSERT_EQ(1u, Buffer().released.size()) << c.left;
            const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
            // The stride that the chunk was asked for, which must match the size of the vertex
            // struct for the reads below to make sense.
            EXPECT_EQ(24u, chunk.vertexStride);
            // Checked before the loop, which reads as many vertices as the case expects.
            ASSERT_EQ(c.vertices * sizeof(GUIVertex), chunk.vertices.size());
            for (size_t v = 0; v < c.vertices; ++v)
            {
                EXPECT_EQ(kTint, VertexOf(chunk, v).color);
                EXPECT_EQ(0.0f, VertexOf(chunk, v).z);
            }
            if (c.vertices == 4)
            {
                // Both triangles share the diagonal from vertex 1 (lower right) to vertex 2 (upper
                // left) and wind the same way.
                EXPECT_EQ(std::vector<uint16_t>({0, 2, 1, 1, 2, 3}), chunk.indices);
                // The lower edge on screen (larger y) gets the smaller v.
                const GUIVertex first = VertexOf(chunk, 0), last = VertexOf(chunk, 3);
                // Vertex 0 is the lower left corner: x 10 and y 20 + 50 = 70. Vertex 3 is the
                // opposite corner: x 10 + 100 = 110 and y 20.
                EXPECT_EQ(10.0f, first.x);
                EXPECT_EQ(70.0f, first.y);
                EXPECT_EQ(0.0f, first.v);
                EXPECT_EQ(110.0f, last.x);
                EXPECT_EQ(20.0f, last.y);
                EXPECT_EQ(1.0f, last.u);
                EXPECT_EQ(1.0f, last.v);
            }
            else
            {
                // Three by three cells, two triangles each, three indices each: 9 x 6 = 54.
                ASSERT_EQ(54u, chunk.indices.size());
                // The first two cells of the bottom row. Cell 0 has corners 0, 1, 4 and 5, and its
                // neighbour is the same pattern with one added to each index.
                EXPECT_EQ(std::vector<uint16_t>({0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6}),
                    std::vector<uint16_t>(chunk.indices.begin(), chunk.indices.begin() + 12));
                // The last index names vertex 15, the far corner of the grid, so the list reaches
                // the end of the 16 vertices.
                EXPECT_EQ(14, chunk.indices[53] - 1);
            }
        }
    }

    // Four different borders and a border scale other than 1, so that a mixed-up side or a scale
    // applied to positions as well would show.
    TEST_F(GUITest, BordersMovePositionsInGUIUnitsAndCoordinatesByBorderScaleTexels)
    {
        Texture2D* texture = MakeTexture(64, 64);
        // Left 8, right 4, top 2, bottom 6. The scale of 2 touches texture coordinates only:
        // positions still move by 8, 4, 2 and 6 units.
        DrawGUITexture(Rectf(0, 0, 200, 100), texture, 8, 4, 2, 6, 2.0f, kTint, nullptr, -1);
        ASSERT_EQ(1u, Buffer().released.size());
        const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
        struct Expected
        {
            // The rows below reuse this pair for a vertex's y and v.
            float x, u;
        };
        // Columns: left 8 spans u 0 .. 8 x 2 / 64; right 4 spans 1 - 4 x 2 / 64 .. 1.
        const Expected columns[4] = {{0, 0}, {8, 0.25f}, {196, 1.0f - 0.125f}, {200, 1}};
        // The first four vertices are one whole row, so they show each column's x and u once.
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_FLOAT_EQ(columns[c].x, VertexOf(chunk, size_t(c)).x) << c;
            EXPECT_FLOAT_EQ(columns[c].u, VertexOf(chunk, size_t(c)).u) << c;
        }
        // Rows run from the lower edge (y 100, v 0) up: bottom 6, then top 2.
        const Expected rows[4] = {{100, 0}, {94, 12.0f / 64}, {2, 1.0f - 4.0f / 64}, {0, 1}};
        // Vertex 4r is the first one of row r, enough to show that row's y and v. The bottom
        // border spans 6 x 2 / 64 = 12/64 and the top one 2 x 2 / 64 = 4/64.
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_FLOAT_EQ(rows[r].x, VertexOf(chunk, size_t(4 * r)).y) << r;
            EXPECT_FLOAT_EQ(rows[r].u, VertexOf(chunk, size_t(4 * r)).v) << r;
        }
    }

    // Follows a draw with a null material through to the shared GUI material: which object is
    // used, what values it is left with, and how many draws come out.
    TEST_F(GUITest, TheMaterialGetsTheTextureAndRoundedRectValuesAndEveryPassDraws)
    {
        Texture2D* texture = MakeTexture(64, 64);
        DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, nullptr, -1);
        Material* material = GetGUITextureMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(guiShader, material->GetShader());
        // The shared material is made by the drawing code, so its flags are checked here rather
        // than set by the test.
        EXPECT_EQ(Material::kHideAndDontSave, material->GetHideFlags());
        // The draw above used the texture material, yet this one must exist too: the GUI materials
        // are made together.
        ASSERT_NE(nullptr, GetGUIRoundedRectMaterial());
        EXPECT_EQ(roundedShader, GetGUIRoundedRectShader());
        // The material still holds the binding after the draw is over, which is what lets the test
        // read it back.
        EXPECT_EQ(uint32_t(texture->GetTextureID()), BoundMainTexture(material));
        EXPECT_EQ(std::vector<float>({0, 0, 40, 20}), ArrayValues(SheetOf(material), GetGUIRectName()));
        // Zero border widths: the whole rect.
        EXPECT_EQ(std::vector<float>({40, 20, 40, 20}), ArrayValues(SheetOf(material), GetGUIBorderWidthsName()));
        EXPECT_EQ(std::vector<float>({0, 0, 0, 0}), ArrayValues(SheetOf(material), GetGUICornerRadiusesName()));
        // Counts the draws logged by the device since its log was last cleared.
        const size_t everyPass = DrawCount();
        EXPECT_EQ(2u, everyPass) << "one draw of the chunk per pass";

        // Without this the next count would still include the two draws above.
        device.ClearLog();
        DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, nullptr, 1);
        // Pass 1 alone gives one draw, half of the two that pass -1 gave.
        EXPECT_EQ(everyPass / 2, DrawCount());
        // The same material is kept for later draws.
        EXPECT_EQ(material, GetGUITextureMaterial());
    }

    // The drawing keeps what the GUI material references and a material's shader id resolved to:
    // with each destroyed or replaced between two draws, the second draw must see the change.
    TEST_F(GUITest, ADestroyedOrReplacedMaterialOrShaderIsNeverDrawnWith)
    {
        // The texture stays the same throughout, so a changed result can only come from the
        // materials or shaders.
        Texture2D* texture = MakeTexture(64, 64);
        // The pass counts tell the shaders apart: one here, three in the next recipe and two in
        // the fixture's GUI shader. Drawing with the wrong shader therefore shows in the number of
        // draws.
        TestShaderRecipe onePass;
        onePass.textures = {"_MainTex"};
        TestShaderRecipe threePasses = onePass;
        threePasses.subShaderPasses = {{"FORWARD", "FORWARD", "FORWARD"}};
        Material* own = shaders.MakeMaterial(guiShader, "Own");
        enum Change
        {
            kDestroyTextureMaterial,
            kDestroyRoundedRectMaterial,
            kReplaceShader,
            kDestroyShader,
        };
        for (Change change : {kDestroyTextureMaterial, kDestroyRoundedRectMaterial, kReplaceShader, kDestroyShader})
        {
            // Made anew in each round, as each round ends with this shader deleted.
            Shader* single = shaders.MakeShader("Single", onePass);
            // When the shader is to be destroyed, the material must already draw with it. In the
            // other rounds it starts from the GUI shader.
            own->SetShader(change == kDestroyShader ? single : guiShader);
            // These two draws give the drawing code the chance to keep what it looked up, for both
            // the shared and the caller's own material.
            DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, nullptr, -1);
            DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, own, -1);
            Material* const textureMaterial = GetGUITextureMaterial();
            Material* const roundedRectMaterial = GetGUIRoundedRectMaterial();
            ASSERT_NE(nullptr, textureMaterial);
            ASSERT_NE(nullptr, roundedRectMaterial);
            // Taken before anything is deleted. A new material may be placed at the old one's
            // address, so ids, not pointers, tell whether an object was made again.
            const int32_t textureMaterialID = textureMaterial->GetInstanceID(), roundedRectMaterialID = roundedRectMaterial->GetInstanceID();
            if (change == kDestroyTextureMaterial)
                DeleteObject(textureMaterial);
            else if (change == kDestroyRoundedRectMaterial)
                DeleteObject(roundedRectMaterial);
            else if (change == kReplaceShader)
                own->SetShader(single);
            else
            {
                // Another shader made straight after may take the freed one's memory: a kept
                // pointer would then draw its three passes.
                shaders.Delete(single);
                shaders.MakeShader("Other", threePasses);
            }

            // The own material first: every draw makes the GUI materials again when they are gone,
            // and it draws every pass of the shader it has now.
            device.ClearLog();
            DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, own, -1);
            // Asked for after the draw. When the material's shader was destroyed, this is neither
            // the deleted one nor the GUI shader, and the expected number of draws is the pass
            // count of whatever it is.
            Shader* const now = own->GetShader();
            EXPECT_EQ(change == kReplaceShader, now == single) << change;
            EXPECT_EQ(change == kDestroyShader, now != guiShader && now != single) << change;
            // One draw per pass of the current shader. A remembered pass count would give the old
            // shader's number.
            EXPECT_EQ(size_t(GetShaderPassCount(now)), DrawCount()) << change;
            ASSERT_NE(nullptr, GetGUITextureMaterial()) << change;
            ASSERT_NE(nullptr, GetGUIRoundedRectMaterial()) << change;
            // Only the material that was destroyed gets a new id; the other one must survive
            // unchanged, which the next line checks from its side.
            EXPECT_EQ(change == kDestroyTextureMaterial, GetGUITextureMaterial()->GetInstanceID() != textureMaterialID) << change;
            EXPECT_EQ(change == kDestroyRoundedRectMaterial, GetGUIRoundedRectMaterial()->GetInstanceID() != roundedRectMaterialID) << change;

            device.ClearLog();
            DrawGUITexture(Rectf(0, 0, 40, 20), texture, kTint, nullptr, -1);
            // The shared material is back with the two passes of the GUI shader, whichever object
            // was destroyed before.
            EXPECT_EQ(2u, DrawCount()) << change;
            EXPECT_EQ(uint32_t(texture->GetTextureID()), BoundMainTexture(GetGUITextureMaterial())) << change;
            // In the last case the shader is already deleted. Otherwise the material is moved off
            // it first, so that the next round does not start from a material whose shader is
            // gone.
            if (change != kDestroyShader)
            {
                own->SetShader(guiShader);
                shaders.Delete(single);
            }
        }
    }

    // Gives exact numbers for the clamping of radii and border widths, the arithmetic that the
    // random tests below take as given.
    TEST_F(GUITest, CornerRadiusesAndBorderWidthsAreClampedToTheRect)
    {
        // One sheet for the three cases, so each must overwrite the values of the one before.
        PropertySheet sheet(kMemTempAlloc);
        struct Case
        {
            Rectf rect;
            Vector4f borders, radii;
            std::vector<float> rectValue, bordersValue, radiiValue;
        };
        // With a 40 x 20 rect a radius is at most half the shorter side, 10, so 15 becomes 10 and
        // -3 becomes 0. A border is at most its side less the radius: 50 becomes 40 - 5 = 35, 30
        // becomes 20 - 5 = 15, and -1 becomes 0.
        const Case cases[] = {
            {Rectf(1, 2, 40, 20), Vector4f(0, 0, 0, 0), Vector4f(-3, 4, 15, 10), {1, 2, 40, 20}, {40, 20, 40, 20}, {0, 4, 10, 10}},
            {Rectf(0, 0, 40, 20), Vector4f(50, 2, -1, 30), Vector4f(5, 5, 5, 5), {0, 0, 40, 20}, {35, 2, 0, 15}, {5, 5, 5, 5}},
            // A negative size is clamped in "_Rect" only; the widths use the rect as given.
            {Rectf(0, 0, -10, 8), Vector4f(1, 1, 1, 1), Vector4f(2, 2, 2, 2), {0, 0, 0, 8}, {-5, 1, -5, 1}, {-5, -5, -5, -5}},
        };
        for (const Case& c : cases)
        {
            // For the negative width the largest radius is min(4, -5) = -5, so each radius becomes
            // -5. The horizontal borders are then min(-10 + 5, 1) = -5 and the vertical ones min(8
            // + 5, 1) = 1.
            SetRoundedRectProperties(sheet, c.rect, c.borders, c.radii);
            EXPECT_EQ(c.rectValue, ArrayValues(sheet, GetGUIRectName()));
            EXPECT_EQ(c.radiiValue, ArrayValues(sheet, GetGUICornerRadiusesName()));
            EXPECT_EQ(c.bordersValue, ArrayValues(sheet, GetGUIBorderWidthsName()));
        }
    }

    // The rounded-rect values against three SetArrayProperty calls of the same values, on sheets
    // that held each name before in every way a sheet can: absent, a plain float, an array shorter
    // or longer than four, among other floats, and read from a flat copy.
    TEST_F(GUITest, RoundedRectValuesAreWhatSetArrayPropertyWritesOnRandomSheets)
    {
        // A fixed seed keeps a failing round repeatable by its number.
        std::mt19937 random(2718u);
        std::uniform_real_distribution<float> value(-50.0f, 50.0f);
        // The reference sheet is written in this order. It matters because the logged messages are
        // compared as ordered lists and the sheets entry by entry.
        const int32_t names[3] = {GetGUIRectName(), GetGUICornerRadiusesName(), GetGUIBorderWidthsName()};
        const int32_t others[2] = {PropertyID("_GUIOtherA"), PropertyID("_GUIOtherB")};
        for (int round = 0; round < 300; ++round)
        {
            const Rectf rect(value(random), value(random), value(random), value(random));
            // Borders that are all zero take a separate path, the whole rect, which random floats
            // would hardly ever hit. A third of the rounds force it.
            const Vector4f borders = random() % 3 == 0 ? Vector4f::zero : Vector4f(value(random), value(random), value(random), value(random));
            const Vector4f radii(value(random), value(random), value(random), value(random));
            PropertySheet fresh(kMemTempAlloc);
            // The reference values come from the same function on an empty sheet, so this test
            // judges how values are stored and not how they are worked out.
            SetRoundedRectProperties(fresh, rect, borders, radii);

            // The same earlier history on both sheets.
            PropertySheet before(kMemTempAlloc);
            // Zero steps leave the sheet empty, the case where none of the names exist yet.
            const int steps = int(random() % 6);
            for (int step = 0; step < steps; ++step)
            {
                // About a quarter of the writes go to unrelated names, which shifts the offsets of
                // the three names under test.
                const int32_t name = random() % 4 == 0 ? others[random() % 2] : names[random() % 3];
                // Eight values for the longest array. The count chosen below runs from 1 to 8, so
                // arrays shorter than, equal to and longer than four are covered.
                const float values[8] = {value(random), value(random), value(random), value(random), 1, 2, 3, 4};
                if (random() % 3 == 0)
                    before.SetFloat(name, values[0]);
                else
                    before.SetArrayProperty(name, kPropertyKindFloat, values, 1 + int(random() % 8));
            }
            // Declared before the two sheets, so it is destroyed after them: an attached sheet
            // reads from this memory.
            std::vector<uint8_t> flat(before.GetFlattenedSize());
            before.FlattenTo(flat.data());
            const bool attached = random() % 4 == 0;
            PropertySheet drawn(kMemTempAlloc), expected(kMemTempAlloc);
            // The same history and the same way of getting it for both, so a later difference can
            // only come from the calls under test.
            for (PropertySheet* sheet : {&drawn, &expected})
            {
                // An attached sheet starts out reading the flat bytes, so the write must cope with
                // values that the sheet does not yet own.
                if (attached)
                    sheet->AttachFlattened(flat.data(), flat.size());
                else
                    sheet->CopyFrom(before);
            }

            std::vector<std::string> drawnLog, expectedLog;
            {
                // Each half has its own capture, limited by its scope, so that the messages of one
                // do not end up in the other's list.
                LogTestCapture capture;
                SetRoundedRectProperties(drawn, rect, borders, radii);
                drawnLog = capture.ListenedTexts();
            }
            {
                LogTestCapture capture;
                // Copies the four floats found under each name in the fresh sheet, through the
                // general setter.
                for (int32_t name : names)
                    expected.SetArrayProperty(name, kPropertyKindFloat, fresh.GetValueAt(fresh.FindEntry(name, kPropertyKindFloat)), 4);
                expectedLog = capture.ListenedTexts();
            }
            EXPECT_EQ(expectedLog, drawnLog) << round;
            ExpectSameSheets(expected, drawn, round);
            // Whether a name was set as an array is asked separately, since the comparison of
            // entries and bytes above does not ask for it.
            for (int32_t name : names)
                EXPECT_EQ(expected.WasSetAsArray(name, kPropertyKindFloat), drawn.WasSetAsArray(name, kPropertyKindFloat)) << round;
        }
    }

    // An unpadded texture's binding against SetTexture and SetTextureScaleOffset of (1, 1), (0, 0),
    // on sheets that held "_MainTex" and "_MainTex_ST" before in random ways, or neither.
    TEST_F(GUITest, BindingAnUnpaddedTextureIsSetTextureAndAnIdentityScaleOnRandomSheets)
    {
        // Power of two sizes on both, so no padding applies and the scale to expect is (1, 1).
        Texture2D* textures[2] = {MakeTexture(64, 64), MakeTexture(32, 128)};
        // A texture property writes companion vectors beside the texture itself. The plain setters
        // are told the names of those vectors in this set.
        TexturePropertyNameSet names;
        names.name = GetGUIMainTexName();
        names.scaleOffset = PropertyID("_MainTex_ST");
        names.texelSize = PropertyID("_MainTex_TexelSize");
        names.hdrDecode = PropertyID("_MainTex_HDR");
        std::mt19937 random(4242u);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (int round = 0; round < 200; ++round)
        {
            PropertySheet before(kMemTempAlloc);
            // May be zero, leaving a sheet that holds neither name.
            const int steps = int(random() % 5);
            for (int step = 0; step < steps; ++step)
            {
                const float scale[2] = {value(random), value(random)}, offset[2] = {value(random), value(random)};
                // The same four numbers in the layout of the scale and offset vector: scale first,
                // then offset.
                const float vector[4] = {scale[0], scale[1], offset[0], offset[1]};
                switch (random() % 4)
                {
                    case 0: before.SetTexture(names, textures[random() % 2]); break;
                    case 1: before.SetTextureScaleOffset(names, scale, offset); break;
                    // Writes the scale and offset vector by name alone, so it can exist in a sheet
                    // that has no "_MainTex" yet.
                    case 2: before.SetVector(names.scaleOffset, vector); break;
                    // An unrelated float moves the later sections without touching the names that
                    // the binding writes.
                    default: before.SetFloat(PropertyID("_GUIOtherA"), scale[0]); break;
                }
            }
            Texture2D* texture = textures[random() % 2];
            // Both start as copies of one sheet, so its history is the same for each.
            PropertySheet bound(kMemTempAlloc, before), expected(kMemTempAlloc, before);
            BindGUIMainTexture(bound, texture);
            const float one[2] = {1.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
            // The texture goes in before its scale and offset, and the reference keeps that order
            // since it is compared entry by entry.
            expected.SetTexture(names, texture);
            expected.SetTextureScaleOffset(names, one, zero);
            ExpectSameSheets(expected, bound, round);
        }
    }

    // Shows the copy on write of a state block: a draw changes the material's values without
    // changing those that an earlier holder of the block still reads.
    TEST_F(GUITest, AStateBlockHeldElsewhereIsSplitBeforeTheTextureIsSet)
    {
        Texture2D* first = MakeTexture(64, 64);
        Texture2D* second = MakeTexture(32, 32);
        Material* material = shaders.MakeMaterial(guiShader, "Shared");
        // Gives the material a block with a texture in it, so there is an old value that a draw
        // could overwrite by mistake.
        material->SetTexture(GetGUIMainTexName(), first);
        // A queued draw keeps a reference to the block it was given.
        MaterialStateBlock* held = material->AcquireStateBlock();
        // The draw has to store the second texture while the block has another owner, so the
        // material must move to a block of its own.
        DrawGUITexture(Rectf(0, 0, 10, 10), second, kTint, material, -1);
        EXPECT_NE(held, material->PeekStateBlock());
        EXPECT_EQ(uint32_t(second->GetTextureID()), BoundMainTexture(material));
        // The old block still binds the first texture. Had it been written in place, an already
        // queued draw would have changed its texture.
        EXPECT_EQ(uint32_t(first->GetTextureID()), BoundTextureID(held->sheet, GetGUIMainTexName()));
        // Gives back the reference taken by the acquire call. It comes last because the block's
        // sheet is read just above.
        held->Release();
    }

    // Three ways for a draw to fail, which differ in what is logged and in how far the material
    // has been changed by then.
    TEST_F(GUITest, FailuresReportOrDrawNothing)
    {
        Texture2D* texture = MakeTexture(64, 64);
        {
            LogTestCapture capture;
            // A null texture is reported and stops the draw before a chunk is released.
            DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, kTint, nullptr, -1);
            EXPECT_EQ(std::vector<std::string>({"DrawGUITexture: texture is null"}), capture.ListenedTexts());
            EXPECT_TRUE(Buffer().released.empty());
        }
        {
            LogTestCapture capture;
            Material* material = shaders.MakeMaterial(guiShader, "Two");
            // The material has two passes, 0 and 1, so 2 is the first number out of range. The
            // message carries both the pass asked for and the count.
            DrawGUITexture(Rectf(0, 0, 10, 10), texture, kTint, material, 2);
            EXPECT_EQ(std::vector<std::string>({"Invalid pass number (2) for Graphics.DrawTexture. Material=Two, npasses=2"}),
                capture.ListenedTexts());
            EXPECT_EQ(0u, DrawCount());
            // The values were set before the pass was checked.
            EXPECT_EQ(uint32_t(texture->GetTextureID()), BoundMainTexture(material));
        }
        {
            LogTestCapture capture;
            // The draw above released its chunk before the pass was turned down, so the list is
            // emptied again.
            Buffer().released.clear();
            // Makes the buffer refuse to hand out memory. It is switched back right after the
            // draw.
            Buffer().refuseChunks = true;
            Material* material = shaders.MakeMaterial(guiShader, "Untouched");
            DrawGUITexture(Rectf(0, 0, 10, 10), texture, kTint, material, -1);
            Buffer().refuseChunks = false;
            // A refused chunk is silent: nothing is logged and nothing is drawn.
            EXPECT_TRUE(capture.ListenedTexts().empty());
            EXPECT_EQ(0u, DrawCount());
            // The material is still without a texture, so its values are written only once a chunk
            // has been obtained. That is the opposite of the bad pass above, which leaves its
            // values behind.
            EXPECT_EQ(0u, BoundMainTexture(material));
        }
    }

    // The image fills only part of a padded device texture, so the binding has to shrink the
    // coordinates to that part.
    TEST_F(GUITest, APaddedTextureBindsTheScaleOfItsImage)
    {
        // Without support for other sizes, a texture is stored in the next power of two: 48 x 20
        // goes into 64 x 32.
        device.EditCaps().npotSupport = 0;
        Texture2D* padded = MakeTexture(48, 20);
        // Turned on again before the second texture, which is then stored at its own size.
        device.EditCaps().npotSupport = 2;
        Texture2D* plain = MakeTexture(48, 20);
        // If the texture were not padded, the test would go on to check nothing of interest, so it
        // stops here.
        ASSERT_EQ(64, padded->GetDataWidth());
        ASSERT_EQ(32, padded->GetDataHeight());
        PropertySheet sheet(kMemTempAlloc);
        const int32_t scaleName = PropertyID("_MainTex_ST");
        struct Case
        {
            Texture2D* texture;
            bool npot;
            float scaleX, scaleY;
        };
        // The padded scale is 48 / 64 = 0.75 across and 20 / 32 = 0.625 down.
        for (const Case& c : {Case{padded, false, 48.0f / float(padded->GetDataWidth()), 20.0f / float(padded->GetDataHeight())},
                 Case{plain, true, 1.0f, 1.0f}})
        {
            // The capability is put back to what it was when the texture was made, so that texture
            // and device agree at the time of binding.
            device.EditCaps().npotSupport = c.npot ? 2 : 0;
            BindGUIMainTexture(sheet, c.texture);
            float value[4] = {};
            sheet.GetVectorAt(sheet.FindEntry(scaleName, kPropertyKindVector), value);
            EXPECT_FLOAT_EQ(c.scaleX, value[0]);
            EXPECT_FLOAT_EQ(c.scaleY, value[1]);
            // The image starts at the corner of the padded texture, so the offset stays zero.
            EXPECT_EQ(0.0f, value[2]);
        }
        // Leaves the device as it was set for the plain texture.
        device.EditCaps().npotSupport = 2;
    }
    // Every grid vertex against its one-at-a-time form: row r, column c takes the column's x and u
    // and the row's y and v, for random rects, borders, source rects, tints and border scales.
    TEST_F(GUITest, EveryNineSliceVertexIsItsColumnAndRowForRandomDraws)
    {
        // Width and height differ, so a mix-up of the two texel sizes shows.
        Texture2D* texture = MakeTexture(64, 32);
        std::mt19937 random(1312u);
        std::uniform_real_distribution<float> position(-300.0f, 300.0f), size(0.0f, 400.0f), unit(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> border(0, 40);
        for (int draw = 0; draw < 200; ++draw)
        {
            const Rectf rect(position(random), position(random), size(random), size(random));
            // Start and size are each below one half, so the source rect stays inside the texture.
            const Rectf source(unit(random) * 0.5f, unit(random) * 0.5f, unit(random) * 0.5f, unit(random) * 0.5f);
            // Left is at least 1, which makes each draw a grid of 16 vertices and never a quad.
            const int32_t left = border(random) + 1, right = border(random), top = border(random), bottom = border(random);
            const float scale = unit(random) * 4.0f;
            const ColorRGBA32 tint{uint8_t(random() & 255u), uint8_t(random() & 255u), uint8_t(random() & 255u), uint8_t(random() & 255u)};
            Buffer().released.clear();
            DrawGUITexture(rect, texture, source, left, right, top, bottom, scale, tint, nullptr, -1);
            ASSERT_EQ(1u, Buffer().released.size());
            const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
            ASSERT_EQ(16 * sizeof(GUIVertex), chunk.vertices.size());

            // From here on the expected lines are worked out one value at a time from the aligned
            // rect, independently of the way the draw does it.
            const Rectf aligned = AlignRectToDevicePixels(rect);
            const Vector2f b = AlignPointToDevicePixels(Vector2f(aligned.x + float(left), aligned.y + aligned.height - float(bottom)));
            const Vector2f c = AlignPointToDevicePixels(Vector2f(aligned.x + aligned.width - float(right), aligned.y + float(top)));
            const float texelX = 1.0f / 64.0f, texelY = 1.0f / 32.0f;
            const float u0 = source.x, u3 = source.x + source.width, v0 = source.y, v3 = source.y + source.height;
            const float x[4] = {aligned.x, b.x, c.x, aligned.x + aligned.width};
            const float y[4] = {aligned.y + aligned.height, b.y, c.y, aligned.y};
            const float u[4] = {u0, u0 + float(left) * texelX * scale, u3 - float(right) * texelX * scale, u3};
            const float v[4] = {v0, v0 + float(bottom) * texelY * scale, v3 - float(top) * texelY * scale, v3};
            for (int r = 0; r < 4; ++r)
                for (int column = 0; column < 4; ++column)
                {
                    const GUIVertex expected = {x[column], y[r], 0.0f, tint, u[column], v[r]};
                    const GUIVertex written = VertexOf(chunk, size_t(4 * r + column));
                    // The six four-byte fields fill the 24 bytes without gaps, so comparing the
                    // memory compares nothing but the fields.
                    ASSERT_EQ(0, std::memcmp(&expected, &written, sizeof(GUIVertex))) << "draw " << draw << " vertex " << 4 * r + column;
                }
        }
    }

    // Quad and grid positions against AlignRectToDevicePixels and AlignPointToDevicePixels one at a time,
    // bit for bit, for coordinates where snapping is delicate: halves, around 2^23 and 2^31, huge,
    // infinite and NaN, under the identity GUI matrix and a scaled one.
    TEST_F(GUITest, PositionsSnapAsTheOneAtATimeFormsForDelicateCoordinates)
    {
        Texture2D* texture = MakeTexture(64, 64);
        const float inf = __builtin_inff(), nan = __builtin_nanf("");
        // In single precision 0.49999997 + 0.5 rounds to 1, so it snaps up to 1, and 8388609 + 0.5
        // rounds to 8388610, so even a whole number moves. Values such as 3e9 do not fit a 32-bit
        // integer, so snapping by way of one would fail there.
        const float delicate[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 8388607.5f, -8388607.5f,
            8388608.0f, -8388608.0f, 8388609.0f, 16777215.0f, 2147483520.0f, -2147483648.0f, 3e9f, -3e9f, 1e30f, -1e30f, 1e-30f, inf, -inf, nan};
        std::mt19937 random(777u);
        std::uniform_int_distribution<size_t> pick(0, sizeof(delicate) / sizeof(delicate[0]) - 1);
        std::uniform_int_distribution<int32_t> border(0, 3);
        Matrix4x4f scale = Matrix4x4f::identity, inverse = Matrix4x4f::identity;
        scale.Get(0, 0) = scale.Get(1, 1) = 2.0f;
        inverse.Get(0, 0) = inverse.Get(1, 1) = 0.5f;
        for (int draw = 0; draw < 400; ++draw)
        {
            // Draws 0 to 199 run under the identity, draws 200 to 399 under a scale of 2.
            if (draw == 200)
                SetGUIMatrix(scale, inverse);
            const Rectf rect(delicate[pick(random)], delicate[pick(random)], delicate[pick(random)], delicate[pick(random)]);
            // Every fifth a plain quad: the rect's corners only.
            const bool quad = draw % 5 == 0;
            // Left gets at least 1 when a grid is wanted, so the vertex count is certain: 4 for a
            // quad and 16 otherwise.
            const int32_t left = quad ? 0 : border(random) + 1, right = quad ? 0 : border(random), top = quad ? 0 : border(random),
                          bottom = quad ? 0 : border(random);
            Buffer().released.clear();
            DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, 1.0f, kTint, nullptr, -1);
            ASSERT_EQ(1u, Buffer().released.size());
            const Rectf aligned = AlignRectToDevicePixels(rect);
            const float x0 = aligned.x, x3 = aligned.x + aligned.width, y0 = aligned.y + aligned.height, y3 = aligned.y;
            const Vector2f b = AlignPointToDevicePixels(Vector2f(x0 + float(left), y0 - float(bottom)));
            const Vector2f c = AlignPointToDevicePixels(Vector2f(x3 - float(right), y3 + float(top)));
            const float x[4] = {x0, b.x, c.x, x3}, y[4] = {y0, b.y, c.y, y3};
            const int side = quad ? 2 : 4;
            for (int vertex = 0; vertex < side * side; ++vertex)
            {
                // A quad's vertices are the grid's corners: columns and rows 0 and 3.
                const int column = quad ? 3 * (vertex % 2) : vertex % 4, row = quad ? 3 * (vertex / 2) : vertex / 4;
                const GUIVertex written = VertexOf(Buffer().released[0], size_t(vertex));
                // Bits are compared since a NaN is never equal to itself, and the sign of a zero
                // must match as well.
                EXPECT_EQ(0, std::memcmp(&x[column], &written.x, sizeof(float))) << "draw " << draw << " vertex " << vertex;
                EXPECT_EQ(0, std::memcmp(&y[row], &written.y, sizeof(float))) << "draw " << draw << " vertex " << vertex;
            }
        }
        // The second half left the scaled matrix in place.
        ResetGUIMatrixState();
    }

    // The grid's lines are worked out four at a time under the identity GUI matrix: every vertex
    // byte must still be the one-at-a-time form's, for delicate rects, source rects and border
    // scales (NaN, infinities, signed zeros, halves) as well as plain ones. One NaN only: which of
    // two NaNs a sum keeps is the compiler's choice of operand order, here and in the reference.
    TEST_F(GUITest, GridLinesAreTheOneAtATimeFormsForDelicateRectsSourcesAndBorderScales)
    {
        // Different sizes, so that the texel size in use changes between draws.
        Texture2D* textures[2] = {MakeTexture(64, 32), MakeTexture(128, 256)};
        const float inf = __builtin_inff(), nan = __builtin_nanf("");
        // 1e-45 becomes the smallest denormal, which would turn to zero if a path flushed
        // denormals.
        const float delicate[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 0.49999997f, 8388607.5f, -8388608.0f, 16777215.0f, 3e9f, -1e30f,
            1e-30f, 1e-45f, inf, -inf, nan, 0.25f, 1.0f, 2.0f, 0.1f};
        std::mt19937 random(31337u);
        std::uniform_int_distribution<size_t> pick(0, sizeof(delicate) / sizeof(delicate[0]) - 1);
        // Starts below zero: negative borders are not rejected, they put the inner lines outside
        // the rect. Four zeros may also come up, and then both sides have only the quad's four
        // vertices.
        std::uniform_int_distribution<int32_t> border(-3, 40);
        std::uniform_real_distribution<float> plain(-500.0f, 500.0f);
        // A third of the values are ordinary numbers; the rest come from the delicate list.
        const auto value = [&] { return random() % 3 == 0 ? plain(random) : delicate[pick(random)]; };
        for (int draw = 0; draw < 1000; ++draw)
        {
            // C++ leaves the order of these argument calls open, so a seed may fill the fields
            // differently from one compiler to the next. The check still holds, as both sides use
            // the same rect.
            const Rectf rect(value(), value(), value(), value()), source(value(), value(), value(), value());
            const int32_t left = border(random), right = border(random), top = border(random), bottom = border(random);
            const float borderScale = value();
            Texture2D& texture = *textures[random() % 2];
            Buffer().released.clear();
            DrawGUITexture(rect, &texture, source, left, right, top, bottom, borderScale, kTint, nullptr, -1);
            ASSERT_EQ(1u, Buffer().released.size());
            const std::vector<GUIVertex> expected = ExpectedVertices(rect, source, left, right, top, bottom, borderScale, kTint, texture);
            const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
            // The byte comparison below runs over the expected vertices, so the chunk must hold as
            // many.
            ASSERT_EQ(expected.size() * sizeof(GUIVertex), chunk.vertices.size()) << "draw " << draw;
            for (size_t vertex = 0; vertex < expected.size(); ++vertex)
                ASSERT_EQ(0, std::memcmp(&expected[vertex], chunk.vertices.data() + vertex * sizeof(GUIVertex), sizeof(GUIVertex)))
                    << "draw " << draw << " vertex " << vertex;
        }
    }

    // A draw that repeats the last one's inputs copies the vertices worked out then: a sequence of
    // draws that each repeat the last or change one input (a rect, a border, the border scale, the
    // tint, the texture or its size, the GUI matrix) must write each draw's own vertices.
    TEST_F(GUITest, ARepeatedDrawWritesTheVerticesOfItsOwnInputsWhateverChangedSinceTheLast)
    {
        // Both textures can later be resized in place, which changes what a draw needs while the
        // pointer stays the same.
        Texture2D* textures[2] = {MakeTexture(64, 32), MakeTexture(128, 16)};
        Matrix4x4f scale = Matrix4x4f::identity, inverse = Matrix4x4f::identity;
        scale.Get(0, 0) = scale.Get(1, 1) = 2.0f;
        inverse.Get(0, 0) = inverse.Get(1, 1) = 0.5f;
        std::mt19937 random(8086u);
        std::uniform_real_distribution<float> position(-300.0f, 300.0f), unit(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> border(0, 20);
        Rectf rect(10.3f, 20.6f, 200, 100), source(0, 0, 1, 1);
        int32_t borders[4] = {8, 8, 8, 8};
        float borderScale = 2.0f;
        // This still means the colour constant. The enumerator of the same name declared just
        // below hides it for the rest of the test.
        ColorRGBA32 tint = kTint;
        Texture2D* texture = textures[0];
        enum Change
        {
            kNothing, kRect, kSource, kBorder, kBorderScale, kTint, kTexture, kTextureSize, kMatrix, kChangeCount
        };
        for (int draw = 0; draw < 600; ++draw)
        {
            // The first two draws change nothing, so the second is certain to repeat the first.
            const int change = draw < 2 ? kNothing : int(random() % kChangeCount);
            const int component = int(random() % 4);
            switch (change)
            {
                // Treats the rect as four floats in a row: x, y, width, height. Sizes get 300
                // added, so they run from 0 to 600 and are not negative.
                case kRect: (&rect.x)[component] = component < 2 ? position(random) : position(random) + 300.0f; break;
                case kSource: (&source.x)[component] = unit(random) * 0.5f; break;
                // Now and then all four to 0: a quad.
                case kBorder:
                    if (random() % 4 == 0)
                        borders[0] = borders[1] = borders[2] = borders[3] = 0;
                    else
                        borders[component] = border(random);
                    break;
                case kBorderScale: borderScale = unit(random) * 4.0f; break;
                case kTint: tint = ColorRGBA32(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())); break;
                case kTexture: texture = textures[random() % 2]; break;
                // Both sides become a power of two from 8 to 128. The texture object is the same
                // as before, so comparing pointers alone would miss this change.
                case kTextureSize: ASSERT_TRUE(texture->InitTexture(int32_t(8u << (random() % 5)), int32_t(8u << (random() % 5)), TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2)); break;
                // Flips between the identity and the scale of 2.
                case kMatrix:
                    if (GetGUIMatrixState().isIdentity)
                        SetGUIMatrix(scale, inverse);
                    else
                        ResetGUIMatrixState();
                    break;
                default: break;
            }
            Buffer().released.clear();
            DrawGUITexture(rect, texture, source, borders[0], borders[1], borders[2], borders[3], borderScale, tint, nullptr, -1);
            ASSERT_EQ(1u, Buffer().released.size());
            const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
            // Worked out afresh from the inputs of this draw, so vertices kept from earlier inputs
            // cannot match by accident.
            const std::vector<GUIVertex> expected = ExpectedVertices(rect, source, borders[0], borders[1], borders[2], borders[3], borderScale, tint, *texture);
            ASSERT_EQ(expected.size() * sizeof(GUIVertex), chunk.vertices.size()) << "draw " << draw;
            ASSERT_EQ(0, std::memcmp(expected.data(), chunk.vertices.data(), chunk.vertices.size())) << "draw " << draw << " change " << change;
            // The vertex count tells which shape was drawn, and so which index list to expect.
            const std::vector<uint16_t> indices = expected.size() == 4
                ? std::vector<uint16_t>(kGUIQuadIndices, kGUIQuadIndices + kGUIQuadIndexCount)
                : std::vector<uint16_t>(kGUINineSliceIndices, kGUINineSliceIndices + kGUINineSliceIndexCount);
            ASSERT_EQ(indices, chunk.indices) << "draw " << draw;
        }
        ResetGUIMatrixState();
    }

    // Vertices are kept from the second draw of the same inputs on, so the first repeat, the later
    // ones and a return to earlier inputs must each still write their own.
    TEST_F(GUITest, RunsOfRepeatedAndNewDrawsEachWriteTheirOwnVertices)
    {
        Texture2D* texture = MakeTexture(64, 32);
        struct Draw
        {
            Rectf rect;
            int32_t border;
        };
        // Draws 0 and 2 share a rect and differ only in their borders: a grid of 16 vertices
        // against a quad of 4, so the kept vertex count matters too.
        const Draw draws[] = {{Rectf(10, 20, 200, 100), 8}, {Rectf(-4, 7, 50, 60), 3}, {Rectf(10, 20, 200, 100), 0}};
        // Each digit picks a draw. In "0111" the third draw is the first repeat of 1 and the
        // fourth a later one; in "0101" no draw repeats the one before it.
        for (const char* sequence : {"0000", "0101", "0111", "00110", "0220", "2221", "01201200", "1000100"})
        {
            ResetGUIMatrixState();
            // A draw that is not kept first, so that each sequence starts from nothing kept.
            Matrix4x4f shift = Matrix4x4f::identity;
            // A shift of 3 is far beyond the identity tolerance. The positions that this draw
            // writes are not checked.
            shift.Get(0, 3) = 3.0f;
            SetGUIMatrix(shift, shift);
            DrawGUITexture(draws[0].rect, texture, 1, 1, 1, 1, kTint, nullptr, -1);
            ResetGUIMatrixState();
            for (const char* step = sequence; *step != 0; ++step)
            {
                // Turns the digit into an index: '2' - '0' is 2.
                const Draw& draw = draws[*step - '0'];
                Buffer().released.clear();
                DrawGUITexture(draw.rect, texture, draw.border, draw.border, draw.border, draw.border, kTint, nullptr, -1);
                ASSERT_EQ(1u, Buffer().released.size());
                const std::vector<GUIVertex> expected = ExpectedVertices(draw.rect, Rectf(0, 0, 1, 1), draw.border, draw.border, draw.border,
                    draw.border, 1.0f, kTint, *texture);
                const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = Buffer().released[0];
                ASSERT_EQ(expected.size() * sizeof(GUIVertex), chunk.vertices.size()) << sequence << " at " << step - sequence;
                // The message gives the sequence and the position in it, since the same draw
                // occurs at several places.
                EXPECT_EQ(0, std::memcmp(expected.data(), chunk.vertices.data(), chunk.vertices.size())) << sequence << " at " << step - sequence;
            }
        }
        ResetGUIMatrixState();
    }

    // The GUI chunk's declaration against the GUI format's own look-up at that moment, for random
    // channels, with the device's default channels changing and the declarations forgotten (as at
    // device loss) between draws: a kept answer must never outlive either.
    uint32_t s_DeclarationDefaults = 0;
    // Only ever counts up, so an address is not used twice in a run.
    uintptr_t s_MadeDeclarations = 0;
    // Reads a variable that the test changes between draws, standing in for a device whose default
    // channels change.
    uint32_t TestDefaultChannelMask() { return s_DeclarationDefaults; }
    // A new, never dereferenced address for every declaration made.
    VertexDeclaration* MakeTestDeclaration(const VertexChannelLayout&, bool)
    {
        // Steps of 16 from 0x10010 upward. As each making gives a new address, comparing pointers
        // tells a kept declaration from one made later.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(0x10000) + 16 * ++s_MadeDeclarations);
    }

    // Stands in for the device side of a chunk draw: it notes which declaration came in and draws
    // nothing, so the made-up addresses are not followed.
    class DeclarationRecordingBuffer : public NullDynamicGeometryBuffer
    {
    public:
        void DrawChunk(const DynamicGeometryChunk&, uint32_t, uint32_t, VertexDeclaration* declaration, const DynamicChunkRange*, int32_t) override
        {
            drawn.push_back(declaration);
        }
        std::vector<VertexDeclaration*> drawn;
    };

    TEST_F(GUITest, TheChunkIsDrawnWithTheFormatsAnswerThroughDefaultChangesAndForgottenDeclarations)
    {
        // Sets up the vertex formats, so that the registry can be asked for the GUI format next.
        StaticVertexFormat::InitializeAll();
        VertexFormat* format = GetVertexFormatRegistry()->GetDefaultFormat(kGUIVertexChannelMask);
        ASSERT_NE(nullptr, format);
        // Remembered so that the fixture's own provider can be put back at the end.
        const VertexDeclarationProvider* previous = GetVertexDeclarationProvider();
        const VertexDeclarationProvider provider = {TestDefaultChannelMask, MakeTestDeclaration};
        SetVertexDeclarationProvider(&provider);
        // Declarations made by the former provider would otherwise still be returned, and the
        // test's own would not be asked for.
        format->ClearDeclarations();
        DeclarationRecordingBuffer buffer;
        // An empty chunk will do, since the recording buffer ignores everything but the
        // declaration.
        const DynamicGeometryChunk chunk = {nullptr, nullptr, 0, 0};
        std::mt19937 random(6502u);
        for (int step = 0; step < 400; ++step)
        {
            // Half of the steps change nothing, so that answers kept from earlier steps are also
            // put to use.
            switch (random() % 6)
            {
                case 0: s_DeclarationDefaults = uint32_t(random()) & 0xFFu; break;
                // Forgets the declarations of this format only; the next case goes through the
                // registry and covers the formats it holds.
                case 1: format->ClearDeclarations(); break;
                case 2: GetVertexFormatRegistry()->ClearAllDeclarations(); break;
                default: break;
            }
            // Few channel sets, so that most draws repeat an earlier one.
            const uint32_t channelSets[4] = {kGUIVertexChannelMask, kGUIVertexChannelMask | 2u, 1u, uint32_t(random()) & 0xFFu};
            const uint32_t channels = channelSets[random() % 4];
            DrawGUIChunk(buffer, chunk, int32_t(channels));
            ASSERT_EQ(size_t(step + 1), buffer.drawn.size());
            // The look-up comes after the draw. If the draw used a forgotten declaration, this one
            // makes a new address and the two differ; if the draw was up to date, it returns the
            // same one.
            EXPECT_EQ(format->LookUpDeclaration(channels, nullptr, 0), buffer.drawn.back()) << "step " << step;
        }
        // The made-up addresses must be gone before the real provider returns, or a later draw
        // could be handed one of them.
        format->ClearDeclarations();
        SetVertexDeclarationProvider(previous);
    }

    // One sheet drawn into again and again, with changes between the draws, beside a sheet given
    // the plain setters each time: the kept bindings and entries may never leave a stale value.
    struct RepeatedDraws
    {
        // Written by the drawing functions, which may keep what they found out about it from one
        // draw to the next.
        PropertySheet drawn{kMemTempAlloc};
        // Written by the plain setters with the same values, and compared with the other sheet
        // after each draw.
        PropertySheet expected{kMemTempAlloc};
        Texture2D* texture = nullptr;
        Texture2D* other = nullptr;
        Rectf rect{10, 20, 200, 100};
        Vector4f borders{1, 2, 3, 4};
        Vector4f radii{5, 6, 7, 8};
    };

    // At namespace scope because the provider is a plain function without arguments, with no other
    // way to reach the test's choice.
    int s_RepeatedDrawColorSpace = kGammaColorSpace;
    int RepeatedDrawColorSpace() { return s_RepeatedDrawColorSpace; }

    TexturePropertyNameSet MainTexNameSet()
    {
        TexturePropertyNameSet names;
        names.name = GetGUIMainTexName();
        names.scaleOffset = PropertyID("_MainTex_ST");
        names.texelSize = PropertyID("_MainTex_TexelSize");
        names.hdrDecode = PropertyID("_MainTex_HDR");
        return names;
    }

    // Both sheets alike.
    template <typename Change>
    void OnBoth(RepeatedDraws& draws, Change change)
    {
        // The same change goes to both sheets, so a difference found afterwards comes from the
        // drawing and not from the change.
        change(draws.drawn);
        change(draws.expected);
    }

    // Draws into one sheet and sets the same values with plain setters in the other, then compares
    // logs and sheets. The sheets carry over between calls, so a stale value from an earlier draw
    // shows up here.
    void DrawAndCompare(RepeatedDraws& draws, const std::string& what)
    {
        std::vector<std::string> drawnLog, expectedLog;
        {
            LogTestCapture capture;
            // The texture goes first and the rounded-rect values after it, in the same order as
            // the reference below.
            BindGUIMainTexture(draws.drawn, draws.texture);
            SetRoundedRectProperties(draws.drawn, draws.rect, draws.borders, draws.radii);
            drawnLog = capture.ListenedTexts();
        }
        // Worked out here: drawing into a sheet of the test's own would take the kept entries away
        // from the sheet under test.
        const Rectf& rect = draws.rect;
        // Negative sizes are cut to 0 here only; the limits below use the rect as given.
        const float rectValue[4] = {rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)};
        // Half the shorter side. For the starting 200 x 100 rect that is 50.
        const float largest = std::min(rect.height * 0.5f, rect.width * 0.5f);
        float radii[4], borders[4];
        const float sides[4] = {rect.width, rect.height, rect.width, rect.height};
        // The radii come before the borders, because a border is limited by its side less the
        // radius already clamped.
        for (int i = 0; i < 4; ++i)
            radii[i] = draws.radii[i] < 0.0f ? 0.0f : std::min(largest, draws.radii[i]);
        // Borders that are all zero stand for the full sides: 200, 100, 200, 100 for the starting
        // rect.
        for (int i = 0; i < 4; ++i)
            borders[i] = draws.borders == Vector4f::zero ? sides[i] : draws.borders[i] < 0.0f ? 0.0f : std::min(sides[i] - radii[i], draws.borders[i]);
        {
            LogTestCapture capture;
            const TexturePropertyNameSet names = MainTexNameSet();
            const float one[2] = {1.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
            draws.expected.SetTexture(names, draws.texture);
            // Textures in these tests have power of two sizes, so the identity scale is the right
            // reference.
            draws.expected.SetTextureScaleOffset(names, one, zero);
            draws.expected.SetArrayProperty(GetGUIRectName(), kPropertyKindFloat, rectValue, 4);
            draws.expected.SetArrayProperty(GetGUICornerRadiusesName(), kPropertyKindFloat, radii, 4);
            draws.expected.SetArrayProperty(GetGUIBorderWidthsName(), kPropertyKindFloat, borders, 4);
            expectedLog = capture.ListenedTexts();
        }
        EXPECT_EQ(expectedLog, drawnLog) << what;
        // Adds the name of the change to failures inside the helper, which gets only a round
        // number of 0.
        SCOPED_TRACE(what);
        ExpectSameSheets(draws.expected, draws.drawn, 0);
    }

    struct DrawChange
    {
        const char* what;
        // A plain function pointer, so the table's functions cannot capture anything: what they
        // change is reached through the argument or a static.
        void (*change)(RepeatedDraws& draws);
    };

    // Four values unlike the identity scale and offset, so a binding that leaves them in place is
    // noticed.
    const float kStrange[4] = {-3.5f, 7.25f, 0.125f, -9.0f};

    // Each row changes one thing that a draw might have remembered: a fact about the texture, the
    // colour space, a value in the sheet, or the place of an entry. New rows also alter the random
    // sequence, which picks from the table by index.
    const DrawChange kDrawChanges[] = {
        {"nothing", [](RepeatedDraws&) {}},
        {"the texture resized", [](RepeatedDraws& d) { d.texture->InitTexture(d.texture->GetWidth() == 32 ? 64 : 32, 128, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2); }},
        {"another texture drawn", [](RepeatedDraws& d) { std::swap(d.texture, d.other); }},
        {"the texel height turned over", [](RepeatedDraws& d) { d.texture->SetTexelHeightSign(false); }},
        {"the texture's lightmap format", [](RepeatedDraws& d) { d.texture->SetLightmapFormat(d.texture->GetLightmapFormat() == 2 ? 1 : 2); }},
        {"the texture's colour space", [](RepeatedDraws& d) { d.texture->SetColorSpace(d.texture->GetColorSpace() == 0 ? 1 : 0); }},
        {"the active colour space",
            [](RepeatedDraws&) { s_RepeatedDrawColorSpace = s_RepeatedDrawColorSpace == kLinearColorSpace ? kGammaColorSpace : kLinearColorSpace; }},
        {"the texel size vector written", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetVector(PropertyID("_MainTex_TexelSize"), kStrange); }); }},
        {"the scale and offset written", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetVector(PropertyID("_MainTex_ST"), kStrange); }); }},
        {"the decode vector written", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetVector(PropertyID("_MainTex_HDR"), kStrange); }); }},
        {"another texture bound by someone else",
            [](RepeatedDraws& d) {
                Texture2D* other = d.other;
                // Only the sheets change here. The next draw uses the same texture as the last
                // one, so remembering the texture alone would leave the foreign one bound.
                OnBoth(d, [other](PropertySheet& s) { s.SetTexture(MainTexNameSet(), other); });
            }},
        {"the texture value pointed at other vectors",
            [](RepeatedDraws& d) {
                OnBoth(d, [](PropertySheet& s) {
                    // Reads the texture value back by its masked offset, without checking the
                    // look-up: "_MainTex" must already be in the sheet.
                    TexturePropertyValue value = s.GetTextureValueAt(s.GetDescriptionAt(s.FindEntry(GetGUIMainTexName(), kPropertyKindTexture)) & PropertySheet::kOffsetMask);
                    // The texture stays bound, but its texel size and decode vectors trade places,
                    // so a kept position for either would now hit the wrong one.
                    std::swap(value.texelSizeIndex, value.hdrDecodeIndex);
                    s.SetTextureValue(GetGUIMainTexName(), value);
                });
            }},
        {"the slot expecting a cubemap",
            [](RepeatedDraws& d) {
                OnBoth(d, [](PropertySheet& s) {
                    TexturePropertyValue value = s.GetTextureValueAt(s.GetDescriptionAt(s.FindEntry(GetGUIMainTexName(), kPropertyKindTexture)) & PropertySheet::kOffsetMask);
                    // Changes what the slot expects and leaves the bound texture alone.
                    value.slot.expectedDimension = 4;
                    s.SetTextureValue(GetGUIMainTexName(), value);
                });
            }},
        {"a float added before every other section", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetFloat(PropertyID("_GUIOtherA"), 1.5f); }); }},
        {"a vector added before the textures", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetVector(PropertyID("_GUIOtherB"), kStrange); }); }},
        {"the sheet cleared", [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.Clear(true); }); }},
        {"the sheet copied from one of another layout",
            [](RepeatedDraws& d) {
                // Has no "_MainTex" and no "_Rect", and holds the border widths at another place,
                // so positions remembered from before the copy no longer fit. It lives until both
                // copies are made.
                PropertySheet source(kMemTempAlloc);
                source.SetFloat(PropertyID("_GUIOtherA"), 2.0f);
                source.SetArrayProperty(GetGUIBorderWidthsName(), kPropertyKindFloat, kStrange, 4);
                source.SetVector(PropertyID("_MainTex_HDR"), kStrange);
                OnBoth(d, [&source](PropertySheet& s) { s.CopyFrom(source); });
            }},
        {"the rect written by someone else",
            [](RepeatedDraws& d) { OnBoth(d, [](PropertySheet& s) { s.SetArrayProperty(GetGUIRectName(), kPropertyKindFloat, kStrange, 4); }); }},
        {"the corner radiuses remade as a plain float",
            [](RepeatedDraws& d) {
                OnBoth(d, [](PropertySheet& s) {
                    // Emptied first, so the name returns as a single float, too small for the four
                    // values that the next draw writes.
                    s.Clear(true);
                    s.SetFloat(GetGUICornerRadiusesName(), 3.0f);
                });
            }},
        {"the rect moved and its corners changed",
            [](RepeatedDraws& d) {
                // From the starting values this gives the rect (13, 19, 100, 107), the radii 6, 7,
                // 8 and 45, and borders that are all zero. The largest radius allowed is then 50.
                d.rect = Rectf(d.rect.x + 3.0f, d.rect.y - 1.0f, d.rect.width * 0.5f, d.rect.height + 7.0f);
                d.radii = Vector4f(d.radii.y, d.radii.z, d.radii.w, d.radii.x + 40.0f);
                d.borders = d.borders == Vector4f::zero ? Vector4f(4, 3, 2, 1) : Vector4f::zero;
            }},
    };

    TEST_F(GUITest, RepeatedDrawsIntoOneSheetWriteWhatThePlainSettersWriteWhateverChangedBetween)
    {
        // The colour space has to come from the test's own variable, as one of the changes flips
        // it.
        SetActiveColorSpaceProvider(RepeatedDrawColorSpace);
        // Linear rendering of an sRGB texture whose decode values follow the colour space: every
        // fact the binding reads then shows in what it writes.
        const auto start = [this](RepeatedDraws& draws) {
            // Set again at each start, because the run before may have left the other colour
            // space.
            s_RepeatedDrawColorSpace = kLinearColorSpace;
            // New textures for each run: the changes resize them and alter their formats, and that
            // would carry over.
            draws.texture = MakeTexture(64, 64);
            draws.other = MakeTexture(16, 32);
            draws.texture->SetLightmapFormat(2);
            draws.texture->SetColorSpace(1);
        };
        for (const DrawChange& change : kDrawChanges)
        {
            // A new pair of sheets for each change, so a failure points to that change and not to
            // what went before.
            RepeatedDraws draws;
            start(draws);
            DrawAndCompare(draws, std::string(change.what) + ", first draw");
            // A plain repeat, so the change that follows meets whatever the drawing keeps from a
            // repeated draw.
            DrawAndCompare(draws, std::string(change.what) + ", second draw");
            change.change(draws);
            DrawAndCompare(draws, std::string(change.what) + ", after the change");
            // The draw after the change may itself keep something new. Drawing once more checks
            // that this is right as well.
            DrawAndCompare(draws, std::string(change.what) + ", again after the change");
        }
        // The changes one after another on one pair of sheets, in a fixed random order.
        RepeatedDraws draws;
        start(draws);
        std::mt19937 random(9001u);
        // One draw per change here, so a change may come right after another without a repeat in
        // between, and their effects pile up.
        for (int step = 0; step < 300; ++step)
        {
            const DrawChange& change = kDrawChanges[random() % (sizeof(kDrawChanges) / sizeof(kDrawChanges[0]))];
            change.change(draws);
            DrawAndCompare(draws, std::string(change.what) + " at step " + std::to_string(step));
        }
        // Takes the test's provider away again, so that later tests do not read its colour space.
        SetActiveColorSpaceProvider(nullptr);
    }
}

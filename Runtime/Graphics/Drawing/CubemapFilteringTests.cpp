// Cube blending and convolution on the recording device: which face and mip of which texture each
// quad lands in, what the applied sheet and material hold, the corner directions of each face and
// the glossy levels.
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // One quad as the device saw it: the bound colour surface, mip and face, the applied sheet's
    // values, the four corners.
    struct FaceDraw
    {
        // Left null, with mip and face at -1, when a quad begins before a colour target was set on
        // the device, so a missing target fails the comparison instead of matching.
        RenderSurfaceBase* target = nullptr;
        int32_t mip = -1;
        int32_t face = -1;
        // Sheet values hold -100 when the applied sheet had no such float. Real levels can fall
        // slightly below zero, so -1 would be a poor mark for a missing one here.
        float level = -100.0f;
        float texel = -1.0f;
        float scale = -1.0f;
        float radius = -1.0f;
        // Stays 0 when the applied sheet has no _MainTex entry.
        TextureID mainTex = 0;
        Vector3f texCoords[4];
        Vector3f vertices[4];
        // Counts past four although only the first four corners are kept, so a quad with extra
        // vertices fails a check for exactly four.
        int vertexCount = 0;
    };

    // Turns the device's separate calls into one record per quad. Target and sheet calls update
    // the current state, ImmediateBegin freezes that state into a new FaceDraw, and the coordinate
    // and vertex calls that follow fill in its corners. The code under test therefore has to set
    // the target and apply the sheet before it begins the quad.
    class CubeFilterDevice : public RecordingGfxDevice
    {
    public:
        void SetRenderTargetsNative(const RenderTargetSetup& setup) override
        {
            // The base device still gets the call, so its own log and active surface stay in step
            // with what is kept here.
            RecordingGfxDevice::SetRenderTargetsNative(setup);
            m_Target = setup.color[0];
            m_Mip = setup.mipLevel;
            m_Face = setup.cubemapFace;
        }
        void SetShaderPropertiesCopied(const PropertySheet& sheet) override
        {
            // A copy is taken because the values are read later, in ImmediateBegin, when the
            // caller may have changed its sheet.
            m_Sheet.CopyFrom(sheet);
        }
        void ImmediateBegin(int32_t, int32_t) override
        {
            FaceDraw draw;
            draw.target = m_Target;
            draw.mip = m_Mip;
            draw.face = m_Face;
            draw.level = Float("_Level");
            draw.texel = Float("_Texel");
            draw.scale = Float("_Scale");
            draw.radius = Float("_Radius");
            // The texture is looked up by kind as well as by name, and its ID is compared later
            // with GetTextureID of the texture that should have been read.
            const int entry = m_Sheet.FindEntry(PropertyID("_MainTex"), kPropertyKindTexture);
            if (entry >= 0)
                draw.mainTex = reinterpret_cast<const TexturePropertyValue*>(m_Sheet.GetValueAt(entry))->slot.textureID;
            // Emptying the sheet makes each quad depend on a fresh apply: a quad drawn without one
            // shows -100 and texture 0, not the values of the quad before it.
            m_Sheet.Clear(true);
            draws.push_back(draw);
        }
        // Sets the current coordinate, which the next ImmediateVertex picks up. A coordinate sent
        // after its vertex would land on the following corner.
        void ImmediateTexCoordAll(float x, float y, float z) override { m_TexCoord = Vector3f(x, y, z); }
        void ImmediateVertex(float x, float y, float z) override
        {
            // Needs an earlier ImmediateBegin, since back() on an empty vector is undefined.
            FaceDraw& draw = draws.back();
            if (draw.vertexCount < 4)
            {
                draw.texCoords[draw.vertexCount] = m_TexCoord;
                draw.vertices[draw.vertexCount] = Vector3f(x, y, z);
            }
            ++draw.vertexCount;
        }
        void ImmediateEnd() override {}

        std::vector<FaceDraw> draws;

    private:
        // Reads a float from the sheet last applied. The -100 for a missing entry is what
        // ExpectSteps looks for on copies, which carry no _Texel.
        float Float(const char* name) const
        {
            const int entry = m_Sheet.FindEntry(PropertyID(name), kPropertyKindFloat);
            return entry >= 0 ? m_Sheet.GetFloatAt(entry) : -100.0f;
        }

        PropertySheet m_Sheet{kMemShader};
        RenderSurfaceBase* m_Target = nullptr;
        int32_t m_Mip = -1;
        int32_t m_Face = -1;
        Vector3f m_TexCoord;
    };

    // Puts the recording device and an empty ScriptMapper in place of the global ones for the
    // length of a test. Shaders are absent until a test calls AddFilterShaders, which lets the
    // refusal paths run first. Cubes made through MakeCube belong to the fixture and are deleted
    // in TearDown.
    class CubemapFilteringTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Both device pointers are kept, because the thread's device and the backend device
            // are set separately and have to be put back separately.
            m_SavedDevice = GetGfxDevice();
            m_SavedBackend = GetBackendGfxDevice();
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
            CreateRenderSurfaceOwnerMap();
            // The limits and formats are opened up so that the small cubes of these tests are not
            // turned down for lack of device support.
            GraphicsCaps& caps = device.EditCaps();
            caps.maxRenderTextureSize = 4096;
            caps.maxCubemapSize = 4096;
            caps.npotSupport = 2;
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = true;
            // The mapper in the manager table is swapped for a new one, so a filter shader can be
            // found only if the test added it.
            m_SavedMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
            mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
            SetManagerByIndex(kManagerScriptMapper, mapper);
            // The filter materials outlive a single test, so they are dropped here. Otherwise a
            // material left from elsewhere could hide that its shader is missing.
            ClearCubemapFilterMaterials();
        }
        void TearDown() override
        {
            // The order matters: the active target is reset before its texture is deleted, the
            // materials and textures go while the recording device is still installed, and the old
            // mapper is back in the table before the test's one is deleted. The devices are
            // restored last.
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            for (int which = 0; which < kCubemapFilterShaderCount; ++which)
                if (Material* material = GetCubemapFilterMaterial(CubemapFilterShader(which)))
                    DeleteObject(material);
            // The deleted materials must not remain reachable through the filter's own slots, or
            // the next test would pick up dangling pointers.
            ClearCubemapFilterMaterials();
            for (RenderTexture* texture : textures)
                DeleteObject(texture);
            SetManagerByIndex(kManagerScriptMapper, m_SavedMapper);
            DeleteObject(mapper);
            SetBackendGfxDevice(m_SavedBackend);
            SetGfxDevice(m_SavedDevice);
        }

        // Registers the chosen filter shaders under the names the filter code looks up. Calls add
        // up: blur in one call and copy in a second leaves both available.
        void AddFilterShaders(bool blend, bool blur, bool copy)
        {
            const char* names[3] = {"Hidden/CubeBlend", "Hidden/CubeBlur", "Hidden/CubeCopy"};
            const bool wanted[3] = {blend, blur, copy};
            for (int i = 0; i < 3; ++i)
            {
                if (!wanted[i])
                    continue;
                TestShaderRecipe recipe;
                // All three shaders get the same properties, a superset of what any one of them is
                // checked for, so a single recipe serves them.
                recipe.floats = {{"_Level", 0.0f}, {"_value", 0.5f}};
                recipe.textures = {"_MainTex", "_TexA", "_TexB"};
                SerializedShader parsed = ParsedFormOf(names[i], recipe);
                // The dimension is changed in the parsed form, before the shader is built from it,
                // so that the texture properties are declared as cubes like the textures bound to
                // them.
                for (SerializedProperty& property : parsed.m_PropInfo.m_Props)
                    if (property.m_Type == 4)
                        property.m_DefTexture.m_TexDim = kTexDimCube;
                mapper->AddShader(*shaders.MakeShaderFromParsedForm(names[i], parsed));
            }
            // Making the shaders put their own device in place; the recording one draws.
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
        }

        // Builds a square cube render texture and keeps it for deletion in TearDown. Size,
        // dimension and mip settings are given before Create, which builds the surfaces from them.
        // A failed Create is reported by EXPECT_TRUE but does not stop the test.
        RenderTexture* MakeCube(int32_t width, bool mips, bool autoGenerate = false)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            texture->SetWidth(width);
            texture->SetHeight(width);
            texture->SetDimension(kTexDimCube);
            texture->SetUseMipMap(mips);
            texture->SetAutoGenerateMips(autoGenerate);
            EXPECT_TRUE(texture->Create());
            textures.push_back(texture);
            return texture;
        }

        // The draws that landed in the texture, as (mip, face) pairs.
        static std::vector<std::pair<int32_t, int32_t>> MipsAndFaces(const std::vector<FaceDraw>& draws)
        {
            // Drawing order is kept, so comparing the result checks the order of levels and faces
            // as well as their number. The target is not looked at here; callers compare it
            // separately.
            std::vector<std::pair<int32_t, int32_t>> result;
            for (const FaceDraw& draw : draws)
                result.emplace_back(draw.mip, draw.face);
            return result;
        }

        CubeFilterDevice device;
        TestShaders shaders;
        // Produced in SetUp and deleted in TearDown by the fixture; the manager table merely
        // points to it.
        ScriptMapper* mapper = nullptr;
        std::vector<RenderTexture*> textures;

    private:
        GfxDevice* m_SavedDevice = nullptr;
        GfxDevice* m_SavedBackend = nullptr;
        GameManager* m_SavedMapper = nullptr;
    };

    // Calls DrawCubeFace directly, without blend or convolution around it, so a wrong corner table
    // shows up here on its own.
    TEST_F(CubemapFilteringTest, EachFaceQuadCarriesItsCornerDirectionsInQuadOrder)
    {
        AddFilterShaders(false, false, true);
        RenderTexture* cube = MakeCube(16, false);
        const CubeFacePassState state = {GetCubemapFilterMaterial(kCubemapFilterCopy), 0, nullptr, &device};
        // The corners as they sit around each face, from the +X face's (1, 1, 1) on.
        const Vector3f expected[6][4] = {
            {Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(1, 1, -1)},
            {Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(-1, -1, 1), Vector3f(-1, 1, 1)},
            {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, -1)},
            {Vector3f(-1, -1, 1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
            {Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1)},
            {Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1), Vector3f(-1, 1, -1)},
        };
        // The quad covers 0 to 1 in x and y. The depth of 0.25 has an exact binary form, so the
        // vertices can be compared with EXPECT_EQ.
        const Vector3f quad[4] = {Vector3f(0, 0, 0.25f), Vector3f(0, 1, 0.25f), Vector3f(1, 1, 0.25f), Vector3f(1, 0, 0.25f)};
        for (int32_t face = 0; face < 6; ++face)
            DrawCubeFace(state, cube, 0.25f, 0, face);
        // The count is asserted first, because the loop below indexes the draws by face.
        ASSERT_EQ(device.draws.size(), 6u);
        for (int32_t face = 0; face < 6; ++face)
        {
            const FaceDraw& draw = device.draws[face];
            EXPECT_EQ(draw.face, face);
            EXPECT_EQ(draw.target, cube->GetColorSurface());
            ASSERT_EQ(draw.vertexCount, 4);
            for (int v = 0; v < 4; ++v)
            {
                EXPECT_EQ(draw.texCoords[v], expected[face][v]) << face << " " << v;
                EXPECT_EQ(draw.vertices[v], quad[v]) << face << " " << v;
            }
            // Each texel direction lies on the face's own side of the cube.
            const int axis = face / 2;
            // Faces come in pairs per axis, the positive side first. Face 3 gives 3 / 2 = 1, the y
            // axis, and is odd, so the sign is -1: all four of its corners have y = -1.
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            for (int v = 0; v < 4; ++v)
                EXPECT_EQ((&draw.texCoords[v].x)[axis], sign);
        }
    }

    TEST_F(CubemapFilteringTest, FaceClearsOnlyWhereTheDeviceAsksForIt)
    {
        AddFilterShaders(false, false, true);
        RenderTexture* cube = MakeCube(8, false);
        const CubeFacePassState state = {GetCubemapFilterMaterial(kCubemapFilterCopy), 0, nullptr, &device};
        // Creating the cube and shaders may have logged calls of its own; from here on the log
        // holds what the draws cause.
        device.ClearLog();
        DrawCubeFace(state, cube, 0.5f, 0, 3);
        EXPECT_TRUE(device.CallsStartingWith("Clear(").empty());
        // The flag is read when a face is drawn, not when the state was built, so the same state
        // now clears.
        device.EditCaps().clearBeforeCubeMipDraw = true;
        DrawCubeFace(state, cube, 0.5f, 0, 3);
        // The log still covers both draws, so a single entry also confirms that the first one did
        // not clear.
        EXPECT_EQ(device.CallsStartingWith("Clear("), std::vector<std::string>{"Clear(1, 1 0 0 0, 1, 0)"});
    }

    TEST_F(CubemapFilteringTest, BlendClampsItsWeightAndDrawsEveryFaceOfEveryMip)
    {
        // Runs before AddFilterShaders, while no blend shader can be found. The textures are null
        // too, but the later calls show the blend working once shader and textures are there.
        EXPECT_FALSE(CubemapBlend(nullptr, nullptr, 0.5f, MakeCube(16, true))) << "no blend shader";
        EXPECT_TRUE(device.draws.empty());
        AddFilterShaders(true, false, false);
        RenderTexture* a = MakeCube(16, false);
        RenderTexture* b = MakeCube(16, false);
        struct Case
        {
            float t;
            bool mips;
            bool autoGenerate;
            float value;
            // How many levels the blend should draw. A 16-wide cube with mips has 16, 8, 4, 2 and
            // 1, so 5; without mips, or when the texture generates its own, only the base level is
            // drawn.
            int levels;
        };
        // The first two rows go past either end of the weight: 1.7 becomes 1 and -0.2 becomes 0.
        // The expected values are exact in binary, so EXPECT_EQ is enough.
        const Case cases[] = {
            {1.7f, true, false, 1.0f, 5},
            {-0.2f, true, false, 0.0f, 5},
            {0.25f, false, false, 0.25f, 1},
            {0.25f, true, true, 0.25f, 1},
        };
        for (const Case& c : cases)
        {
            RenderTexture* destination = MakeCube(16, c.mips, c.autoGenerate);
            // Drops the quads of the case before, since the draws are compared as a whole.
            device.draws.clear();
            ASSERT_TRUE(CubemapBlend(a, b, c.t, destination));
            Material* material = GetCubemapFilterMaterial(kCubemapFilterBlend);
            EXPECT_EQ(material->GetFloat(PropertyID("_value")), c.value) << c.t;
            EXPECT_EQ(material->GetTexture(PropertyID("_TexA")), a);
            EXPECT_EQ(material->GetTexture(PropertyID("_TexB")), b);
            // The material keeps the level set last, which is the final level drawn: 4 for five
            // levels, 0 for one.
            EXPECT_EQ(material->GetFloat(PropertyID("_Level")), float(c.levels - 1));
            std::vector<std::pair<int32_t, int32_t>> expected;
            // Levels are the outer loop: all six faces of a mip are drawn before the next mip
            // starts.
            for (int level = 0; level < c.levels; ++level)
                for (int face = 0; face < 6; ++face)
                    expected.emplace_back(level, face);
            EXPECT_EQ(MipsAndFaces(device.draws), expected) << c.t << " " << c.mips << " " << c.autoGenerate;
            for (const FaceDraw& draw : device.draws)
            {
                EXPECT_EQ(draw.target, destination->GetColorSurface());
                // Blend quads share one depth, unlike convolution quads, whose depth shrinks with
                // every draw.
                EXPECT_EQ(draw.vertices[0].z, kCubeFaceQuadDepth);
            }
            EXPECT_EQ(device.GetActiveColorSurface(0).object, device.GetBackBufferColorSurface().object) << "the back buffer is active after";
        }
    }

    // A refusal returns -1, which callers can tell from 0, a pass that ran without completing the
    // cube, and 1, a completed one.
    TEST_F(CubemapFilteringTest, ConvolutionRefusesNullTexturesAndMissingShaders)
    {
        RenderTexture* cube = MakeCube(16, true);
        EXPECT_EQ(CubemapConvolve(cube, cube, false, 0x3F, 0, 16, true), -1) << "no shaders";
        AddFilterShaders(false, true, false);
        EXPECT_EQ(CubemapConvolve(cube, cube, false, 0x3F, 0, 16, true), -1) << "no copy shader";
        AddFilterShaders(false, false, true);
        // Both shaders exist by now, so the null texture is the one reason left for the refusal.
        EXPECT_EQ(CubemapConvolve(nullptr, cube, false, 0x3F, 0, 16, true), -1);
        EXPECT_EQ(CubemapConvolve(cube, nullptr, false, 0x3F, 0, 16, true), -1);
        // Checks all four refused calls at once: none may draw before it has found everything it
        // needs.
        EXPECT_TRUE(device.draws.empty());
    }

    // What one group of face draws should show: the destination, its mip, the source level read,
    // the texture read and, for the blur, the texel size.
    struct Step
    {
        RenderTexture* destination;
        int32_t mip;
        float level;
        RenderTexture* from;
        // Zero marks a step that is not a blur, such as a copy or a glossy level; ExpectSteps then
        // requires that the sheet had no _Texel.
        float texel;
    };

    // Expects the draws grouped by step, with the listed faces in order inside each group. With
    // five faces, step 2 and face index 1 is draw 2 * 5 + 1 = 11. Draws must come from a single
    // CubemapConvolve call, because the expected depth starts afresh here.
    void ExpectSteps(const std::vector<FaceDraw>& draws, const std::vector<Step>& steps, const std::vector<int32_t>& faces)
    {
        // Guards the indexing below. ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(draws.size(), steps.size() * faces.size());
        float z = kCubeFaceQuadDepth;
        for (size_t s = 0; s < steps.size(); ++s)
        {
            const Step& step = steps[s];
            for (size_t f = 0; f < faces.size(); ++f)
            {
                const FaceDraw& draw = draws[s * faces.size() + f];
                EXPECT_EQ(draw.target, step.destination->GetColorSurface()) << "step " << s;
                EXPECT_EQ(draw.mip, step.mip) << "step " << s;
                EXPECT_EQ(draw.face, faces[f]) << "step " << s;
                // Glossy levels are computed fractions, so a small tolerance is allowed.
                EXPECT_NEAR(draw.level, step.level, 1e-5f) << "step " << s;
                EXPECT_EQ(draw.mainTex, step.from->GetTextureID()) << "step " << s;
                if (step.texel > 0.0f)
                {
                    EXPECT_EQ(draw.texel, step.texel) << "step " << s;
                    EXPECT_EQ(draw.scale, 1.0f);
                    EXPECT_EQ(draw.radius, 3.0f);
                }
                else
                    EXPECT_EQ(draw.texel, -100.0f) << "a copy carries no texel size, step " << s;
                EXPECT_FLOAT_EQ(draw.vertices[0].z, z) << "step " << s;
                // The depth falls by 1/65536 per quad and runs on across faces and steps, so a
                // draw that is left out or added shifts the depth of those after it.
                z -= 1.0f / 65536.0f;
            }
        }
    }

    // Blur level n reads level n - 1 from the other texture, so no texture is read while it is
    // written. The texel size is one over the width of the mip drawn: mip 1 of a 16-wide cube is 8
    // wide, giving 1/8. The middle copies complete the scratch chain, which the glossy pass needs
    // in full because it overwrites the source's own levels. Level 7 exceeds the last mip, 4, and
    // is still expected unchanged.
    TEST_F(CubemapFilteringTest, FullConvolutionPingPongsThenFillsTheGlossyLevels)
    {
        AddFilterShaders(false, true, true);
        RenderTexture* source = MakeCube(16, true);
        RenderTexture* scratch = MakeCube(16, true);
        const std::vector<Step> steps = {
            // The blur chain: odd levels into the scratch texture, even ones back into the source.
            {scratch, 1, 0, source, 1.0f / 8}, {source, 2, 1, scratch, 1.0f / 4}, {scratch, 3, 2, source, 1.0f / 2},
            {source, 4, 3, scratch, 1.0f},
            // The scratch texture gets the levels only the source holds.
            {scratch, 0, 0, source, 0}, {scratch, 2, 2, source, 0}, {scratch, 4, 4, source, 0},
            // The glossy levels sample the blurred chain by roughness.
            {source, 1, GetCubeGlossySampleLevel(16, 1), scratch, 0}, {source, 2, GetCubeGlossySampleLevel(16, 2), scratch, 0},
            {source, 3, GetCubeGlossySampleLevel(16, 3), scratch, 0}, {source, 4, 7.0f, scratch, 0},
        };
        // The mask has one bit per face, so 0x3F is all six, and the end level of 16 is cut to the
        // last mip the cube has. Eleven steps on six faces make 66 draws.
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 16, true), 1);
        ExpectSteps(device.draws, steps, {0, 1, 2, 3, 4, 5});
        EXPECT_EQ(source->GetSettings().m_FilterMode, 2);
        EXPECT_EQ(scratch->GetSettings().m_FilterMode, 2);
        EXPECT_FALSE(device.IsInsideFrame()) << "the frame it began is ended";

        // Faces 0-4 draw the same steps, but the pass does not complete the cube.
        device.draws.clear();
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x1F, 0, 16, true), 0);
        ExpectSteps(device.draws, steps, {0, 1, 2, 3, 4});
        // Face 5 alone completes it.
        device.draws.clear();
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x20, 0, 16, true), 1);
        ExpectSteps(device.draws, steps, {5});
    }

    // The two numbers after the mask are the first and last level, both included: 2 and 2 blur
    // level 2 alone. Level 0 is never blurred, so a pass starting at 0 begins its work at level 1.
    // Between passes the source must hold all finished levels, which is why odd ones are copied
    // back from the scratch texture.
    TEST_F(CubemapFilteringTest, PartialPassesCopyOddLevelsBackAndPrimeTheNextLevel)
    {
        AddFilterShaders(false, true, true);
        RenderTexture* source = MakeCube(16, true);
        RenderTexture* scratch = MakeCube(16, true);
        // Levels 1 and 2 only: the odd level goes back into the source, nothing is complete.
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 2, true), 0);
        ExpectSteps(device.draws, {{scratch, 1, 0, source, 1.0f / 8}, {source, 2, 1, scratch, 1.0f / 4}, {source, 1, 1, scratch, 0}},
            {0, 1, 2, 3, 4, 5});
        // Stays at 0 here, where the complete pass of the test above leaves 2.
        EXPECT_EQ(source->GetSettings().m_FilterMode, 0);

        // From level 2 on: level 1 is copied into the scratch texture first, which level 2 reads;
        // without finalizing, the odd level 3 goes back and the completion is face 5's bit.
        device.draws.clear();
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 2, 16, false), 1);
        ExpectSteps(device.draws,
            {{scratch, 1, 1, source, 0}, {source, 2, 1, scratch, 1.0f / 4}, {scratch, 3, 2, source, 1.0f / 2}, {source, 4, 3, scratch, 1.0f},
                {source, 3, 3, scratch, 0}},
            {0, 1, 2, 3, 4, 5});

        // skipCopy leaves the priming copy out.
        device.draws.clear();
        // The caller vouches that scratch level 1 is already filled. The pass ends below the last
        // mip and leaves out face 5, so it returns 0.
        EXPECT_EQ(CubemapConvolve(source, scratch, true, 0x01, 2, 2, false), 0);
        ExpectSteps(device.draws, {{source, 2, 1, scratch, 1.0f / 4}}, {0});
    }

    // A 1-wide cube has level 0 and nothing to blur into, yet the pass still counts as complete
    // because there is no level left to do.
    TEST_F(CubemapFilteringTest, OneTexelSourceDrawsNoBlur)
    {
        AddFilterShaders(false, true, true);
        RenderTexture* source = MakeCube(1, false);
        RenderTexture* scratch = MakeCube(1, false);
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 16, false), 1);
        EXPECT_TRUE(device.draws.empty());
        // Finalizing only copies the one level across.
        EXPECT_EQ(CubemapConvolve(source, scratch, false, 0x3F, 0, 16, true), 1);
        ExpectSteps(device.draws, {{scratch, 0, 0, source, 0}}, {0, 1, 2, 3, 4, 5});
    }

    TEST(CubemapGlossyLevels, LevelGrowsWithRoughness)
    {
        // w = 256 r^1.9 for a 128-wide source; the level is D - 1 plus the fraction above 2^D.
        struct Case
        {
            int32_t mip;
            float level;
        };
        // Mip 3 stands for r = 1/2: w = 256 * 0.5^1.9 = 68.6, the power of two below it is 64, so
        // D = 6 and the level is 5 + (68.6 / 64 - 1) = 5.07. Mip 6 reaches r = 1, w = 256 and
        // level 7, and mip 7 stays there.
        const Case cases[] = {
            {1, 2.0634f}, {2, 3.9844f}, {3, 5.0718f}, {4, 5.8514f}, {5, 6.4144f}, {6, 7.0f}, {7, 7.0f},
        };
        for (const Case& c : cases)
            EXPECT_NEAR(GetCubeGlossySampleLevel(128, c.mip), c.level, 2e-3f) << c.mip;
        // Past 256 texels the level keeps growing: a 512-wide source's mip 6 spreads 1024.
        EXPECT_NEAR(GetCubeGlossySampleLevel(512, 6), 10.0f, 1e-4f);
        // Below two texels the level falls under the base one.
        EXPECT_LT(GetCubeGlossySampleLevel(4, 1), 0.0f);
    }
}

// A tilemap on the OpenGL core device (llvmpipe, 64 x 64): every cell's colour at its centre, and
// the layer order of an overlapping cell in both sort orders, the mask interaction, and normals for
// a program that reads them.
#include "Modules/Tilemap/TilemapRendererSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

namespace
{
// The normal, mapped from -1..1 to 0..1, as the colour.
constexpr const char* kNormalColorSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 _Tint;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3] * in_POSITION0.w;\n"
    "    vec3 n = hlslcc_mtx4x4kavri_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2].xyz * in_NORMAL0.z;\n"
    "    vs_COLOR0 = vec4(normalize(n) * 0.5 + 0.5, 1.0) * _Tint;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

// Runs the shared scenes with two GLSL programs made here. RunScene sets up the device and
// programs, then the check calls back into the three overrides: BeginTarget first, then one of the
// two program setters, then the draw.
class TilemapGL : public tilemap_scene::TilemapSceneOn<LlvmpipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override
    {
        device->SetViewport(RectInt{0, 0, 64, 64});
        // Depth is cleared to 1 and stencil to 0. CheckMaskScene relies on that 0, since its first
        // draw marks the mask by incrementing the stencil.
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    void SetVertexColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        SetProgram(program, "_Tint", white);
    }
    void SetNormalColorProgram() override
    {
        // The shader multiplies the mapped normal by _Tint, so white leaves it unchanged: a normal
        // of +z gives (0.5, 0.5, 1), read back as about 128, 128, 255.
        const float white[4] = {1, 1, 1, 1};
        SetProgram(normalProgram, "_Tint", white);
    }

    // Each scene on a fresh device state with the vertex-colour program, its objects gone after.
    template<class Check>
    void RunScene(Check check)
    {
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kTintedVertexColorSource, info);
        // A failed assertion returns from RunScene before the check runs, so no scene is drawn
        // with a program the driver refused.
        ASSERT_TRUE(program->IsSupported());
        GLSLProgramCreateInfo normalInfo;
        normalProgram = Create(kNormalColorSource, normalInfo);
        ASSERT_TRUE(normalProgram->IsSupported());
        // A fatal failure inside the check returns from the check's own function, not from here,
        // so EndScene still runs and the next scene in the loop starts without the old renderer
        // and chunks.
        check();
        EndScene();
    }

    GLSLProgramGLES* program = nullptr;
    GLSLProgramGLES* normalProgram = nullptr;
};

// Materials of engine shaders whose passes read the vertex inputs given: the tilemap asks for the
// normal, colour and tangent they read, and draws with them.
const char* const kPositionOnly = "in vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n";
const char* const kReadsNormal = "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec4 vs_COLOR0;\n"
                                 "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vs_COLOR0 = vec4(normalize(in_NORMAL0) * 0.5 + 0.5, 1.0); }\n";
const char* const kReadsTangent = "in vec4 in_POSITION0;\nin vec4 in_TANGENT0;\nout vec4 vs_COLOR0;\n"
                                  "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vs_COLOR0 = in_TANGENT0; }\n";
// The second UV set is not among the channels collected for a tilemap, so the table below expects
// colour alone for this text.
const char* const kReadsSecondUV = "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD1;\nout vec4 vs_COLOR0;\n"
                                   "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); vs_COLOR0 = vec4(in_TEXCOORD1, 0.0, 1.0); }\n";
// Takes no vs_COLOR0 because kPositionOnly writes none; the other vertex texts pair with
// kColorFragment, which reads it.
const char* const kPlainFragment = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(1.0); }\n";
const char* const kColorFragment = "in vec4 vs_COLOR0;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = vs_COLOR0; }\n";

// Draws with real materials instead of bare programs, so the renderer itself decides from the
// shader passes which channels the chunk meshes carry. The fixture owns the shaders and materials
// it makes.
class TilemapMaterialGL : public tilemap_scene::TilemapSceneOn<LlvmpipeShaderTest>
{
protected:
    // The order matters: the renderer lets go of its materials, then the materials go before the
    // shaders they were created from, and the base comes last because it destroys the scene that
    // holds the renderer.
    void TearDown() override
    {
        // The renderer is null in a test that never calls BuildScene, such as the one that just
        // collects channels.
        if (renderer != nullptr)
            renderer->SetMaterialCount(0);
        for (Material* material : materials)
            DeleteObject(material);
        for (Shader* shader : shaders)
            DeleteObject(shader);
        tilemap_scene::TilemapSceneOn<LlvmpipeShaderTest>::TearDown();
    }
    void BeginTarget(const float clearColor[4]) override
    {
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    // Empty because this fixture renders with Render(true) alone, which takes the normal-colour
    // setter; the base still requires an override.
    void SetVertexColorProgram() override {}
    // Uses pass 0 of the material member, so a test must set that member before it calls
    // Render(true).
    void SetNormalColorProgram() override { material->SetPass(0, &GetDefaultPassContext(), 0, false); }

    // A material of one sub-shader with a pass per vertex text.
    Material* MakeMaterial(std::vector<const char*> vertexTexts)
    {
        TestShaderRecipe recipe;
        // One sub-shader with as many "FORWARD" passes as there are vertex texts; two texts give
        // {"FORWARD", "FORWARD"}.
        recipe.subShaderPasses = {std::vector<std::string>(vertexTexts.size(), "FORWARD")};
        std::vector<GLSLPassText> passes;
        // The comparison is of pointers, not of text, so callers must pass the kPositionOnly
        // constant itself; a copy of its text would be paired with the wrong fragment shader.
        for (const char* vertex : vertexTexts)
            passes.push_back(GLSLPassText{vertex, vertex == kPositionOnly ? kPlainFragment : kColorFragment});
        // The count of shaders made so far keeps names distinct within a test: the first ends in
        // Tilemap0, the second in Tilemap1.
        const std::string name = "Kavri/Test/Tilemap" + std::to_string(shaders.size());
        shaders.push_back(MakeShaderFromData(MakeGLSLShaderData(name.c_str(), ParsedFormOf(name.c_str(), recipe), passes)));
        materials.push_back(Material::CreateMaterial(shaders.back(), 0));
        return materials.back();
    }

    // Not an owner: the same pointer sits in materials, and TearDown deletes it from there.
    Material* material = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
};
}

TEST_F(TilemapGL, CellsAndLayersDrawInTheirOrder)
{
    // Only cell (1, 1) tells the two orders apart. Its centre pixel (24, 24) must be red for
    // TopRight and blue for BottomLeft.
    for (int32_t order : {int32_t(kTilemapSortTopRight), int32_t(kTilemapSortBottomLeft)})
        RunScene([&] { CheckScene(order, 1); });
}

TEST_F(TilemapGL, AMaskedTilemapShowsOnlyOnItsSideOfTheMask)
{
    // Inside shows columns 0 and 1, outside shows columns 2 and 3; the hidden half must read as
    // the background, 26, 26, 102.
    for (int32_t interaction : {int32_t(kSpriteMaskInteractionVisibleInside), int32_t(kSpriteMaskInteractionVisibleOutside)})
        RunScene([&] { CheckMaskScene(interaction, 1); });
}

TEST_F(TilemapGL, AProgramReadingNormalsSeesThemTurnedByEachTile)
{
    // With mesh normals, cells (1, 0) and (3, 0) face away and their blue falls to 0; without them
    // every cell reads 255.
    for (bool meshNormals : {true, false})
        RunScene([&] { CheckNormalScene(meshNormals, 2); });
}

TEST_F(TilemapMaterialGL, TheChannelsOfEveryPassAreCollectedOfNormalColourAndTangent)
{
    // Colour is expected in every case, even for kPositionOnly, which reads no colour; normal and
    // tangent are added when some pass reads them.
    const uint32_t color = 1u << kShaderChannelColor, normal = 1u << kShaderChannelNormal, tangent = 1u << kShaderChannelTangent;
    const struct
    {
        std::vector<const char*> passes;
        uint32_t channels;
    } cases[] = {
        {{kPositionOnly}, color},
        {{kReadsNormal}, color | normal},
        {{kReadsTangent}, color | tangent},
        {{kReadsSecondUV}, color},
        {{kReadsNormal, kReadsTangent}, color | normal | tangent},
        {{kPositionOnly, kReadsTangent}, color | tangent},
    };
    for (const auto& c : cases)
    {
        Material* made = MakeMaterial(c.passes);
        // Proves that each text became a pass. In {kPositionOnly, kReadsTangent} the tangent is
        // read by the second pass alone, so looking at the first pass only would fail.
        ASSERT_EQ(int32_t(c.passes.size()), made->GetPassCount());
        EXPECT_EQ(c.channels, CollectTilemapMaterialChannels(made)) << c.passes.size() << " passes, first " << c.passes[0];
    }
}

// The renderer's own rebuild for a material that reads normals gives the chunk meshes normals
// turned by each tile, and the material's pass draws them; a material that no longer reads them
// rebuilds the chunks without.
TEST_F(TilemapMaterialGL, AMaterialReadingNormalsDrawsTheTilesOwnNormals)
{
    // Set before BuildScene because the lambda below hands it to the renderer and Render(true)
    // later binds its pass.
    material = MakeMaterial({kReadsNormal});
    // The lambda runs after the tiles are placed and before PrepareChunks, so the first chunk
    // build already sees the mirrored cells and the material.
    BuildScene(kTilemapSortBottomLeft, [&] {
        MirrorOddBottomCells();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material->GetInstanceID());
    });
    // An assertion that fails in BuildScene returns from BuildScene alone; without this test
    // Render would go on with a queue that may hold no node.
    ASSERT_FALSE(HasFatalFailure());
    CheckNormalPixels(Render(true), true, 2);

    Material* plain = MakeMaterial({kPositionOnly});
    renderer->SetMaterial(0, plain->GetInstanceID());
    Matrix4x4f camera;
    camera.SetOrtho(0, 4, 0, 4, -10, 10);
    // The camera covers the same 4 x 4 cells as in BuildScene, so the material is the one thing
    // that changed and the cause of the rebuild.
    renderer->PrepareChunks(camera);
    TilemapChunkRenderData* chunks[1] = {};
    ASSERT_EQ(1, renderer->CollectVisibleChunks(chunks, 1));
    // The build may still be running on a job, so the meshes must not be read before this returns.
    chunks[0]->WaitForBuild();
    ASSERT_FALSE(chunks[0]->meshes.empty());
    EXPECT_EQ(kTilemapChunkBaseChannels, chunks[0]->meshes[0].channels);
    EXPECT_TRUE(chunks[0]->meshes[0].normals.empty());
    chunks[0]->Release();
}

// The pass state cache on the threaded device client in front of the OpenGL core device
// (llvmpipe, 64 x 64): the same scene, three squares drawn with one material whose pass reads a
// material colour and global offset and strength that change between the draws, reads back the
// same bytes whether the passes are applied every time or replayed from the cache's recording.
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"

#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
    constexpr int32_t kSize = 64;

    // A square of half the target moved by the global _Offset, in the material's _Color scaled by
    // the global _Strength.
    const char* const kCachedVertex = "in vec4 in_POSITION0;\nuniform vec4 _Offset;\n"
                                      "void main() { gl_Position = vec4(in_POSITION0.xy * 0.5 + _Offset.xy, 0.0, 1.0); }\n";
    const char* const kCachedFragment = "out vec4 SV_Target0;\nuniform vec4 _Color;\nuniform float _Strength;\n"
                                        "void main() { SV_Target0 = vec4(_Color.rgb * _Strength, 1.0); }\n";

    ShaderFileData CachedShaderData()
    {
        TestShaderRecipe recipe;
        recipe.vectors = {{"_Color", {1, 0.5f, 0.25f, 1}}};
        return MakeGLSLShaderData("Kavri/Test/CachedPass", ParsedFormOf("Kavri/Test/CachedPass", recipe), {GLSLPassText{kCachedVertex, kCachedFragment}});
    }

    class PassStateCacheThreadedGL : public LlvmpipeShaderTest
    {
    protected:
        // Three squares, the global values changed before each pass application; the read-back.
        std::vector<uint8_t> DrawScene(bool allowCache, size_t& cachedPasses)
        {
            Shader* shader = MakeShaderFromData(CachedShaderData());
            Material* material = Material::CreateMaterial(shader, 0);
            const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
            material->SetVector(PropertyID("_Color"), color);
            ShaderPassContext context;

            GfxDevice& gfx = *client;
            gfx.BeginFrame();
            gfx.SetRenderTargets(BackBufferTargetSetup(gfx));
            gfx.SetViewport(RectInt{0, 0, kSize, kSize});
            const float black[4] = {0, 0, 0, 1};
            gfx.Clear(kGfxClearAll, black, 1.0f, 0);
            VertexChannelLayout layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
            VertexDeclaration* declaration = gfx.GetVertexDeclaration(&layout);
            DynamicGeometryBuffer& buffer = *gfx.GetDynamicGeometryBuffer();
            buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
            const struct
            {
                float x, y, strength;
            } draws[] = {{-0.5f, -0.5f, 1.0f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.25f}};
            for (const auto& draw : draws)
            {
                const float offset[4] = {draw.x, draw.y, 0, 0};
                context.properties.SetVector(PropertyID("_Offset"), offset);
                context.properties.SetFloat(PropertyID("_Strength"), draw.strength);
                EXPECT_NE(-1, material->SetPass(0, &context, 0, allowCache));
                DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
                if (!buffer.RequestChunk(12, 6, 0, kPrimitiveTriangles, chunk))
                {
                    ADD_FAILURE() << "no chunk";
                    break;
                }
                // Clockwise on screen, as the engine's front faces wind.
                const float square[6][3] = {{-1, -1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
                std::memcpy(chunk.vertices, square, sizeof(square));
                buffer.ReleaseChunk(chunk, 6, 0);
                buffer.DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, declaration, nullptr, 0);
            }
            std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
            EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, kSize, kSize}, pixels.data(), int32_t(pixels.size())));
            gfx.EndFrame();
            gfx.FinishRendering();
            cachedPasses = material->PeekStateBlock()->GetPassCacheSize();
            DeleteObject(material);
            // The shader's state caches hold state objects the client made: it goes while the
            // client is there.
            DeleteObject(shader);
            return pixels;
        }

    };
}

TEST_F(PassStateCacheThreadedGL, ReplayedPassesDrawTheSameBytesAsAppliedOnes)
{
    ASSERT_NE(nullptr, device);
    StartThreadedClient();
    ASSERT_NE(nullptr, client);
    size_t applied = 0, cached = 0;
    const std::vector<uint8_t> direct = DrawScene(false, applied);
    const std::vector<uint8_t> replayed = DrawScene(true, cached);
    EXPECT_EQ(0u, applied);
    // One pass, recorded at the first draw and replayed at the two others.
    EXPECT_EQ(1u, cached);
    // Not a plain image: the background and three shades.
    std::set<uint32_t> colours;
    for (size_t p = 0; p < direct.size(); p += 4)
        colours.insert(uint32_t(direct[p]) << 16 | uint32_t(direct[p + 1]) << 8 | direct[p + 2]);
    EXPECT_EQ(4u, colours.size());
    EXPECT_TRUE(direct == replayed) << "the replayed passes drew other pixels";
}

// Particle drawing for real on the OpenGL core device (llvmpipe, 64x64): billboards built by the
// draw path's jobs straight into the device's dynamic chunk and drawn from the renderer's draw
// state as its render nodes draw it. The quads' corners land on the computed pixels.
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// World positions are clip positions: the test's camera is the identity with z turned round.
const char* const kParticleSource = "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\n"
                                    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }\n#endif\n"
                                    "#ifdef FRAGMENT\n#version 150\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
                                    "void main() { SV_Target0 = vs_COLOR0; }\n#endif\n";

class ParticleDrawingGL : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        GLSLProgramCreateInfo info;
        program = Create(kParticleSource, info);
    }

    std::vector<uint8_t> DrawAndReadBack(ParticleSystemRenderer& renderer)
    {
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        SetProgram(program, nullptr, nullptr);
        ParticleCullingCamera camera;
        camera.orthographic = true;
        camera.farClip = 100.0f;
        camera.farClipViewWidth = 200.0f;
        camera.worldToCamera = Matrix4x4f::identity;
        camera.worldToCamera.Get(2, 2) = -1.0f;
        camera.velocity = Vector3f(0, 0, 0);
        ParticleSystemRenderer* renderers[1] = {&renderer};
        ScheduleParticleGeometryJobs(renderers, 1, camera, camera.worldToCamera);
        ParticleSystem::WaitForPendingGeometryJobs();
        const ParticleDrawState& state = renderer.GetDrawState();
        DynamicChunkRange ranges[4];
        const int32_t count = AppendBillboardRanges(state, ranges);
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        VertexDeclaration* declaration = state.vertexFormat->LookUpDeclaration(channels, nullptr, 0);
        device->GetDynamicGeometryBuffer()->DrawChunk(state.chunk, channels, state.vertexFormat->GetAvailableChannels(), declaration, ranges, count);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
        device->EndFrame();
        return pixels;
    }

    GLSLProgramGLES* program = nullptr;
};

bool Lit(const std::vector<uint8_t>& pixels, int x, int y)
{
    // Rows bottom up.
    return pixels[size_t((y * 64 + x) * 4 + 1)] > 128;
}
} // namespace

TEST_F(ParticleDrawingGL, BillboardCornersLandOnTheComputedPixels)
{
    ASSERT_TRUE(program->IsSupported());
    World world;
    GameObject* object = world.MakeObject("drawn");
    ParticleSystem* system = world.AddSystem(object);
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    object->AddComponentInternal(renderer);
    system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
    // A quad of side 0.5 centred at (0.25, 0.25): clip x and y 0 .. 0.5, pixels 32 .. 48.
    ManagedParticle spark = {};
    spark.position = Vector3f(0.25f, 0.25f, 0.5f);
    spark.startSize = Vector3f(0.5f, 0.5f, 0.5f);
    spark.color = ColorRGBA32(0, 255, 255, 255);
    spark.randomSeed = 7;
    spark.startLifetime = 4.0f;
    spark.remainingLifetime = 3.0f;
    system->SetParticles(&spark, 1);
    const std::vector<uint8_t> pixels = DrawAndReadBack(*renderer);
    struct Probe
    {
        int x, y;
        bool lit;
    };
    for (const Probe& p : {Probe{32, 32, true}, Probe{47, 47, true}, Probe{40, 40, true}, Probe{31, 40, false}, Probe{48, 40, false},
             Probe{40, 31, false}, Probe{40, 48, false}, Probe{10, 10, false}})
        EXPECT_EQ(p.lit, Lit(pixels, p.x, p.y)) << p.x << ", " << p.y;
    const size_t centre = size_t((40 * 64 + 40) * 4);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 255, 255}), std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4));
}

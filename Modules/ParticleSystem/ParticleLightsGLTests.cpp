// A particle light for real on the OpenGL core device (llvmpipe, 64 x 64): a forward-lit quad under
// the main light, one particle of a playing system carrying a copy of a point-light template that
// is itself on an inactive object (so only the copy can light anything). The camera's light culling
// receives the copy through engine event list 57, the forward loop draws it as a pixel light, and
// the quad's pixel below the particle shows the light's colour added (within 2).
#include "Modules/ParticleSystem/LightsModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleLightTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace forward_scene;

namespace
{
class ParticleLightsGL : public ForwardSceneGL
{
};
} // namespace

TEST_F(ParticleLightsGL, AParticleLightAddsItsColourToTheQuadBelowIt)
{
    ASSERT_NE(nullptr, device);
    quality.SetPixelLightCount(4);
    const ColorRGBAf color(0.6f, 0.4f, 0.5f, 1.0f);
    AddQuad(Vector3f(0, 0, 0), 5.0f, MakeMaterial(color));
    AddLight();

    ParticleTest::World world;
    LightComponent* templateLight = ParticleTest::MakeTemplateLight(*objects, kLightPoint, 1.6f, 1.0f, ColorRGBAf(1, 1, 1, 1));

    ParticleSystem* system = world.MakeSystem("sparks");
    ParticleTest::UseOnlyMainModule(*system);
    system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    LightsModule& lights = system->GetModules().lights;
    lights.SetEnabled(true);
    lights.light = PPtr<LightComponent>(templateLight->GetInstanceID());
    system->Play();
    ParticleSystem::FinishUpdate(*system);
    ParticleSystemParticles& particles = system->GetParticles();
    particles.EnableLightBits();
    const Vector3f lightAt(1.0f, 0.5f, -1.0f);
    const size_t i = ParticleTest::AddParticle(particles, lightAt, Vector3f(0, 0, 0));
    // The light takes the particle's colour: blue.
    particles.color[i] = ColorRGBA32(0, 0, 255, 255);
    particles.SetLightBit(i, true);
    lights.ResolveTemplateLight();
    lights.Update(*system, particles);
    ASSERT_EQ(1, lights.GetActiveLights().GetCount());

    EXPECT_EQ(1u, CullAndRender());
    const float mainLambert = Dot(Vector3f(0, 0, -1), kTowardsLight);
    const std::vector<int> base = Expected(color, mainLambert);
    std::vector<int> lit = base;
    lit[2] = int(std::lround(std::fmin(1.0f, color.b * kAmbient + color.b) * 255.0f));
    ExpectNear(lit, At(Vector3f(lightAt.x, lightAt.y, 0)), "below the particle light");
    ExpectNear(base, At(Vector3f(-2.0f, -1.5f, 0)), "outside the light's reach");
    // The camera's list dropped its reference after the frame.
    EXPECT_EQ(1, lights.GetActiveLights().GetFirst()->GetRefCount());

    // Without lights the quad shows the main light alone there.
    lights.SetEnabled(false);
    EXPECT_EQ(1u, CullAndRender());
    ExpectNear(base, At(Vector3f(lightAt.x, lightAt.y, 0)), "no particle light");
}

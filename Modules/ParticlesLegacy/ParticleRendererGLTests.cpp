// Legacy particles drawn for real on the OpenGL core device (llvmpipe, 64 x 64), directly and
// through the threaded device: each particle's quad covers its computed pixel square in its colour.
#include "Modules/ParticlesLegacy/LegacyParticleDrawingTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

using LegacyParticleDrawingGL = LlvmpipeVertexColourTest;

TEST_F(LegacyParticleDrawingGL, QuadsCoverTheirPixelSquaresInTheirColours)
{
    ASSERT_TRUE(program->IsSupported());
    legacy_particle_drawing::ExpectPuffPixels(DrawFrame(*device, [] { legacy_particle_drawing::DrawPuff(); }));
}

TEST_F(LegacyParticleDrawingGL, QuadsThroughTheThreadedDevice)
{
    ASSERT_TRUE(program->IsSupported());
    StartThreadedClient();
    ASSERT_NE(nullptr, client);
    legacy_particle_drawing::ExpectPuffPixels(DrawFrame(*client, [] { legacy_particle_drawing::DrawPuff(); }));
}

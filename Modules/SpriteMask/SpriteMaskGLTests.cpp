// A sprite mask on the OpenGL core device (llvmpipe, 64 x 64): a sprite visible inside the mask
// and one visible outside it, each shown only on its side of the mask's square.
#include "Modules/SpriteMask/SpriteMaskSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class SpriteMaskGL : public sprite_mask_scene::SpriteMaskSceneOn<LlvmpipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override
    {
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
    }
    void SetVertexColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        SetProgram(program, "_Tint", white);
    }

    GLSLProgramGLES* program = nullptr;
};
}

TEST_F(SpriteMaskGL, SpritesShowOnlyOnTheirSideOfTheMask)
{
    InstallAsCurrentDevice();
    GLSLProgramCreateInfo info;
    program = Create(kTintedVertexColorSource, info);
    ASSERT_TRUE(program->IsSupported());
    CheckScene(1);
}

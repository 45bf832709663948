// A sprite mask on the Vulkan device (lavapipe, 64 x 64): a sprite visible inside the mask and one
// visible outside it, each shown only on its side of the mask's square.
#include "Modules/SpriteMask/SpriteMaskSceneTestSupport.h"

#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class SpriteMaskVulkan : public sprite_mask_scene::SpriteMaskSceneOn<LavapipeProgramTest>
{
protected:
    void BeginTarget(const float clearColor[4]) override { BeginScene(clearColor); }
    void SetVertexColorProgram() override
    {
        const float white[4] = {1, 1, 1, 1};
        Set(program, "_Tint", white);
    }

    Program program;
};
}

TEST_F(SpriteMaskVulkan, SpritesShowOnlyOnTheirSideOfTheMask)
{
    InstallAsCurrentDevice();
    program = Make("TintedVertexColor_vert_plain", "Color_frag_plain", [](GpuProgramParameters& parameters) {
        AddBlock(parameters, "VertexGlobals", 80, 0, 1, {{"_Tint", 64}}, {{"kavri_ObjectToWorld", 0}});
    });
    ASSERT_NE(nullptr, program.program);
    CheckScene(2);
}

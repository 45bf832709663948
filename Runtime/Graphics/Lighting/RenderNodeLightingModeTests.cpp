// The baked-lighting mode of render nodes, as a table.
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"

#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/RenderNode.h"

#include <gtest/gtest.h>

// Runs GetRenderNodeLightingMode on hand-made nodes, one table row at a time, and compares the
// mode it returns. A row sets both lightmap indices, the probe usage, the baked-lighting flag and
// the volumes argument; the rest of the node and of the lighting record stays value-initialized,
// so those five inputs alone decide the result.
TEST(RenderNodeLightingModeTest, ModesByLightmapsProbesAndProxyVolumes)
{
    struct Case
    {
        const char* what;
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        uint8_t probeUsage;
        bool bakedLighting;
        bool volumes;
        int32_t mode;
    };
    // An index below 0xFFFE in either slot gives a lightmapped mode. Usage 2 needs the volumes
    // argument and usage 1 needs baked lighting; without it both end in the plain mode.
    const Case cases[] = {
        {"realtime lightmap", 0xFFFF, 0, 1, true, true, kNodeLightingLightmapped},
        {"static lightmap", 2, 0xFFFF, 0, true, false, kNodeLightingLightmapped},
        {"proxy volume over a lightmap", 2, 0xFFFF, 2, true, true, kNodeLightingProxyVolumeLightmapped},
        {"proxy volume alone", 0xFFFF, 0xFFFF, 2, false, true, kNodeLightingProbes},
        {"proxy volume without the scene's volumes", 0xFFFF, 0xFFFF, 2, false, false, kNodeLightingPlain},
        {"blended probes in a baked scene", 0xFFFF, 0xFFFF, 1, true, false, kNodeLightingProbes},
        {"blended probes without baked lighting", 0xFFFF, 0xFFFF, 1, false, false, kNodeLightingPlain},
        {"kept but invalid lightmap index", 0xFFFE, 0xFFFE, 0, true, false, kNodeLightingPlain},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SceneLightingData lighting = SceneLightingData();
        lighting.flags = c.bakedLighting ? kSceneLightingBakedLighting : 0;
        RenderNode node = RenderNode();
        node.lightmapIndex = c.staticIndex;
        node.lightmapIndexDynamic = c.dynamicIndex;
        node.probeUsageByte = c.probeUsage;
        EXPECT_EQ(c.mode, GetRenderNodeLightingMode(lighting, node, c.volumes));
    }
}

// The two probes a render node blends from the manager's slots, the anchor's forced probe, and the
// closest-probes query over live probe components.
#include "Runtime/Graphics/Lighting/ReflectionProbeBlending.h"

#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct SlotSpec
{
    int16_t importance;
    Vector3f center;
    Vector3f extent;
    uint32_t textureID;
    bool boxProjection;
};

ReflectionProbeSceneData MakeScene(const std::vector<SlotSpec>& slots)
{
    ReflectionProbeSceneData scene;
    const float inf = std::numeric_limits<float>::infinity();
    for (ProbeBlendEntry& entry : scene.defaults.probes)
    {
        entry = ProbeBlendEntry{};
        entry.boundsExtent = Vector3f(inf, inf, inf);
        entry.textureID = 99;
    }
    scene.defaults.blendWeight = 0.0f;
    for (const SlotSpec& s : slots)
    {
        ReflectionProbeData data;
        data.importance = s.importance;
        data.textureID = s.textureID;
        data.boxProjection = s.boxProjection ? 1 : 0;
        // The probe stands a little off its box centre: the entry's position comes from the matrix.
        data.localToWorld = Matrix4x4f::identity;
        data.localToWorld[12] = s.center.x + 0.125f;
        data.localToWorld[13] = s.center.y;
        data.localToWorld[14] = s.center.z;
        scene.data.push_back(data);
        scene.bounds.push_back(AABB(s.center, s.extent));
    }
    return scene;
}
} // namespace

TEST(ReflectionProbeBlending, NodeBlendFromTheSceneSlots)
{
    // Renderer: the unit box around the origin.
    const AABB renderer(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const SlotSpec half{1, Vector3f(5.0f, 0, 0), Vector3f(5.0f, 5, 5), 1, false};
    const SlotSpec important{2, Vector3f(5.0f, 0, 0), Vector3f(5.0f, 5, 5), 2, false};
    const SlotSpec whole{1, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3, false};
    const SlotSpec nested{1, Vector3f(0.2f, 0, 0), Vector3f(1, 1, 1), 4, false};
    const SlotSpec far{5, Vector3f(50, 0, 0), Vector3f(1, 1, 1), 5, false};
    const SlotSpec touching{1, Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1), 6, false};
    // A texture id whose bits read as a signalling NaN: float arithmetic would change them.
    const SlotSpec nanBits{1, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 0x7F800001u, false};

    struct Case
    {
        const char* what;
        std::vector<SlotSpec> slots;
        int32_t forced;
        int32_t usage;
        uint32_t first;
        uint32_t second;
        float weight;
    };
    const uint32_t kDefault = 99;
    const Case cases[] = {
        {"no probes", {}, -1, 1, kDefault, kDefault, 0.0f},
        {"outside every box", {far}, -1, 1, kDefault, kDefault, 0.0f},
        {"half inside, blend", {half}, -1, 1, 1, kDefault, 1.0f},
        {"half inside, blend with the default", {half}, -1, 2, 1, kDefault, 0.5f},
        {"half inside, simple", {half}, -1, 3, 1, kDefault, 1.0f},
        {"importance first whatever the volume", {whole, important}, -1, 1, 2, 3, 0.5f},
        {"importance first, simple", {whole, important}, -1, 3, 2, 3, 1.0f},
        // Equal volumes: the closer centre (the outer probe) sorts first and gets none of the weight.
        {"nested probe of equal importance takes the weight", {whole, nested}, -1, 1, 3, 4, 0.0f},
        {"touching box is a candidate of the least volume", {touching}, -1, 2, 6, kDefault, 0.00001f},
        {"forced probe alone whatever the usage", {whole, half}, 1, 2, 1, kDefault, 1.0f},
        {"forced probe no longer listed", {whole}, 4, 1, kDefault, kDefault, 0.0f},
        {"texture ids travel as bits", {nanBits}, -1, 1, 0x7F800001u, kDefault, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ReflectionProbeSceneData scene = MakeScene(c.slots);
        ReflectionProbeBlendData out;
        std::memset(&out, 0xCD, sizeof(out));
        FillBlendData(scene, renderer, c.forced, 7, c.usage, out);
        EXPECT_EQ(c.first, out.probes[0].textureID);
        EXPECT_EQ(c.second, out.probes[1].textureID);
        EXPECT_NEAR(c.weight, out.blendWeight, 1e-6f);
        if (c.first != kDefault)
        {
            EXPECT_EQ(scene.data[0].localToWorld[13], out.probes[0].probePosition.y);
            EXPECT_NE(out.probes[0].boundsCenter.x, out.probes[0].probePosition.x) << "the position is the matrix's, not the box centre";
        }
    }

    // A projection box smaller than the renderer grows to hold it; one without projection keeps its box.
    const ReflectionProbeSceneData boxed = MakeScene({{1, Vector3f(0.25f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 8, true},
        {1, Vector3f(-0.25f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 9, false}});
    ReflectionProbeBlendData out;
    FillBlendData(boxed, renderer, -1, -1, 1, out);
    const ProbeBlendEntry& projected = out.probes[0].textureID == 8 ? out.probes[0] : out.probes[1];
    const ProbeBlendEntry& plain = out.probes[0].textureID == 8 ? out.probes[1] : out.probes[0];
    EXPECT_EQ(1.0f, projected.boxProjection);
    EXPECT_TRUE(renderer.IsInside(AABB(projected.boundsCenter, projected.boundsExtent)));
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), plain.boundsExtent);
}

TEST(ReflectionProbeBlending, UsageZeroCopiesTheDefaultsAndSixteenBitValuesWidenWithTheirSign)
{
    const ReflectionProbeSceneData scene = MakeScene({{1, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3, false}});
    ReflectionProbeBlendData defaults = scene.defaults;
    defaults.blendWeight = 0.25f;
    RenderNode node = RenderNode();
    node.reflectionProbeBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    node.probeIndices[0] = int16_t(0xFFFF);
    node.probeIndices[1] = int16_t(0xFFFF);
    ReflectionProbeBlendData out;
    GetRenderNodeReflectionProbeData(scene, node, defaults, out);
    EXPECT_EQ(0, std::memcmp(&defaults, &out, sizeof(out))) << "usage 0";
    node.flagByte = uint8_t(1u << kProviderReflectionProbesShift);
    GetRenderNodeReflectionProbeData(scene, node, defaults, out);
    EXPECT_EQ(3u, out.probes[0].textureID) << "0xFFFF reads as no forced probe";
    EXPECT_EQ(1.0f, out.blendWeight);
}

TEST(ReflectionProbeBlending, AnchorsAndTheClosestProbesOfEveryType)
{
    RecordingProbeRender render;
    SceneObjects objects;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* big = MakeActiveProbe(objects, "Big", kReflectionProbeRefreshViaScripting, kReflectionProbeModeBaked);
    big->m_BoxSize = Vector3f(20, 20, 20);
    big->m_Importance = 1;
    ReflectionProbe* flat = MakeActiveProbe(objects, "Flat");
    flat->m_Type = 1;
    flat->m_BoxSize = Vector3f(4, 4, 4);
    flat->m_Importance = 2;
    manager.RebuildSceneData();
    ASSERT_NE(-1, big->m_ProbeDataIndex);
    EXPECT_EQ(1u, manager.GetSceneData().data.size()) << "the flat probe has no slot for render nodes";

    const AABB renderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    AABB bounds;
    int16_t forcedIndex = 0, forcedImportance = 0;
    EXPECT_EQ(nullptr, GetReflectionProbeAnchorBounds(nullptr, renderer, bounds, forcedIndex, forcedImportance));
    EXPECT_EQ(renderer, bounds);
    EXPECT_EQ(-1, forcedIndex);

    // An anchor without a probe moves the renderer's extent to its position.
    GameObject* plainAnchor = objects.MakeGameObject("Anchor");
    plainAnchor->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(nullptr, GetReflectionProbeAnchorBounds(plainAnchor->GetTransform(), renderer, bounds, forcedIndex, forcedImportance));
    EXPECT_EQ(AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), bounds);

    // An anchor carrying an indexed cube probe forces it; a flat probe is never forced.
    const Transform* bigAnchor = big->GetGameObjectPtr()->GetTransform();
    EXPECT_EQ(big, GetReflectionProbeAnchorBounds(bigAnchor, renderer, bounds, forcedIndex, forcedImportance));
    EXPECT_EQ(big->m_ProbeDataIndex, forcedIndex);
    EXPECT_EQ(1, forcedImportance);
    EXPECT_EQ(nullptr, GetReflectionProbeAnchorBounds(flat->GetGameObjectPtr()->GetTransform(), renderer, bounds, forcedIndex, forcedImportance));

    dynamic_array<ReflectionProbeBlendInfo> closest(kMemTempAlloc);
    closest.push_back(ReflectionProbeBlendInfo{nullptr, 5.0f});
    manager.GetClosestProbes(renderer, nullptr, 0, closest);
    EXPECT_EQ(1u, closest.size()) << "usage 0 leaves the output alone";

    struct Case
    {
        int32_t usage;
        float first;
        float second;
    };
    // The flat probe is the more important one and holds the whole renderer (volume 8).
    const Case cases[] = {{1, 1.0f, 0.0f}, {2, 1.0f, 0.0f}, {3, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        manager.GetClosestProbes(renderer, nullptr, c.usage, closest);
        ASSERT_EQ(2u, closest.size());
        EXPECT_EQ(flat, closest[0].probe);
        EXPECT_EQ(big, closest[1].probe);
        EXPECT_FLOAT_EQ(c.first, closest[0].weight);
        EXPECT_FLOAT_EQ(c.second, closest[1].weight);
    }

    manager.GetClosestProbes(renderer, bigAnchor, 1, closest);
    ASSERT_EQ(1u, closest.size());
    EXPECT_EQ(big, closest[0].probe);
    EXPECT_EQ(1.0f, closest[0].weight);

    manager.GetClosestProbes(AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1)), nullptr, 1, closest);
    EXPECT_TRUE(closest.empty()) << "no probe around: an empty answer";
}

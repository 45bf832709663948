// Test support of the render-loop tests that check the probe values each draw sees: one light-probe
// cell and one reflection probe installed as the scene's lighting, renderers whose nodes take the
// lighting fill from their probe settings, and the SH vector a draw should see.
#pragma once

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A template node that then takes the lighting fill from this provider's probe settings.
class ProbeFilledProvider : public TemplateNodeProvider
{
public:
    ProbeFilledProvider(const RenderNode& node, std::vector<RenderNodeMaterial> materials, const AABB& bounds, int32_t anchor)
        : TemplateNodeProvider(node, std::move(materials))
    {
        m_TransformInfo.worldAABB = bounds;
        m_ProbeAnchor = anchor;
    }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        const int32_t index = TemplateNodeProvider::AddAsRenderNode(queue, request);
        FillLightProbesOfNode(*this, GetLightmapSettings()->m_LightProbeData, queue.GetNode(uint32_t(index)));
        return index;
    }
};

// The first SH shader vector of a probe holding only the constant term `dc`.
inline Vector4f FirstSHVector(float dc)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    sh[0] = dc;
    Vector4f vectors[7];
    sh.GetShaderConstants(vectors);
    return vectors[0];
}

// The scene's lighting while it lives: ambient probe 1; one cell, probe i < 3 at 4 on axis i and
// probe 3 at the origin, SH 10, 20, 30, 40 and, with occlusion, channel 1 occlusion 0.2, 0.4, 0.6,
// 0.8; one active reflection probe of extent 2 around (1, 1, 1).
class ProbeCellScene
{
public:
    explicit ProbeCellScene(bool withOcclusion)
    {
        render.m_AmbientProbe.Clear();
        render.m_AmbientProbe[0] = 1.0f;
        // A custom probe: the probe in use is the stored one.
        render.m_AmbientMode = 4;
        render.UpdateAmbientProbe();
        const std::vector<Vector3f> positions = {Vector3f(4, 0, 0), Vector3f(0, 4, 0), Vector3f(0, 0, 4), Vector3f(0, 0, 0)};
        BuildLightProbeCells(positions, {{0, 1, 2, 3}}, probes);
        for (int i = 0; i < 4; ++i)
        {
            SphericalHarmonicsL2 sh;
            sh.Clear();
            sh[0] = 10.0f * float(i + 1);
            probes.bakedCoefficients.push_back(sh);
            if (withOcclusion)
            {
                LightProbeOcclusion occlusion = {{3, -1, -1, -1}, {0.2f * float(i + 1), 1.0f, 1.0f, 1.0f}, {1, -1, -1, -1}};
                probes.occlusion.push_back(occlusion);
            }
        }
        lightmaps.m_LightProbeData = &probes;
        m_SavedRender = GetRenderSettings();
        m_SavedLightmaps = GetLightmapSettings();
        SetRenderSettings(&render);
        SetLightmapSettings(&lightmaps);
        probe.boundsCenter = Vector3f(1, 1, 1);
        probe.boundsExtent = Vector3f(2, 2, 2);
        probe.hdrDecode = Vector4f(4.0f, 1.0f, 0.0f, 0.0f);
        GetReflectionProbeManager().AddActiveProbe(&probe);
        defaultDecode = GetReflectionProbeManager().GetDefaultReflectionHDRDecode();
    }
    ~ProbeCellScene()
    {
        GetReflectionProbeManager().RemoveActiveProbe(&probe);
        SetLightmapSettings(m_SavedLightmaps);
        SetRenderSettings(m_SavedRender);
    }
    ProbeCellScene(const ProbeCellScene&) = delete;
    ProbeCellScene& operator=(const ProbeCellScene&) = delete;

    RenderSettings render;
    LightmapSettings lightmaps;
    LightProbeData probes;
    ReflectionProbeData probe;
    Vector4f defaultDecode;
    // Renderer bounds in the cell and the probe, and outside both.
    const AABB inCell = AABB(Vector3f(1, 1, 1), Vector3f(0.25f, 0.25f, 0.25f));
    const AABB outside = AABB(Vector3f(10, 10, 10), Vector3f(0.25f, 0.25f, 0.25f));

private:
    RenderSettings* m_SavedRender = nullptr;
    LightmapSettings* m_SavedLightmaps = nullptr;
};

// One renderer of a probe-values test and what its draw should see.
struct ProbeValuesCase
{
    const char* what;
    uint8_t lightProbes;
    uint8_t reflectionProbes;
    AABB bounds;
    bool anchored;
    float sh;
    Vector4f decode;
    float occlusion = 1.0f;
};

// Writes one probe-filled node per case into the queue, node i at depth i + 1, drawn by `draw`.
inline void AddProbeFilledNodes(const ProbeValuesCase* cases, size_t count, RenderNodeDrawFunction draw, const RenderNodeMaterial& material,
    const Transform& anchor, std::vector<std::unique_ptr<TemplateNodeProvider>>& providers, RenderNodeQueue& queue)
{
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(i + 1)));
        node.flags = 0;
        node.callbacks.draw = draw;
        node.probeUsageByte = cases[i].lightProbes;
        node.flagByte = uint8_t(cases[i].reflectionProbes << kProviderReflectionProbesShift);
        providers.push_back(std::make_unique<ProbeFilledProvider>(node, std::vector<RenderNodeMaterial>{material}, cases[i].bounds,
            cases[i].anchored ? anchor.GetInstanceID() : 0));
        AddRenderNodeImmediate(providers.back().get(), queue);
    }
}

// The draw saw the SH vector of a probe holding only the constant term `dc`.
inline void ExpectFirstSHVector(float dc, const Vector4f& seen)
{
    const Vector4f sh = FirstSHVector(dc);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(sh[c], seen[c], 1e-4f) << c;
}

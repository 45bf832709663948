// A reflection probe's capture target and the capture itself: the shared capture camera dressed
// with the probe's settings renders a cube probe into its cube render texture (the faces chosen),
// a card probe into its 2D render texture, or, with no probe, the sky alone; the captured cube is
// then filtered into its convolved mip chain by the cube filter.
#pragma once

#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

struct AABB;
class RenderTexture;
struct SceneRendererEntry;
struct VisibleList;

struct ReflectionProbeRenderData
{
    Hash128 hash;
    uint8_t firstFlag;
    RenderTexture* captured;
    RenderTexture* convolved;
    uint8_t secondFlag;

    void Init();
    void InitWithTextures(RenderTexture* capturedTexture, RenderTexture* convolvedTexture, uint8_t flag);

    // probe may be null: the default reflection (sky only) into the captured texture.
    void Render(const ReflectionProbeCaptureSettings* probe, uint32_t faceMask, bool occlusionCulling);
    static void CaptureCube(const ReflectionProbeCaptureSettings* probe, RenderTexture* target, uint32_t faceMask, bool occlusionCulling);
    static void CaptureCard(const ReflectionProbeCaptureSettings& probe, RenderTexture* target, bool occlusionCulling);
    // The cube filter over the captured and the convolved texture when the captured one has mip
    // maps (count -1: every level); -2 when nothing was filtered, else the filter's answer.
    int32_t Convolve(bool skipCopy, uint32_t faceMask, int32_t first, int32_t count, bool finalize);
    int32_t ConvolveAllFaces();
    // The no-probe capture's culling filter: no renderer is drawn.
    static void CullNothing(const SceneRendererEntry* entries, const AABB* bounds, VisibleList& list, void* userData);
};

// A background component clamped to 0..1 and stored as the 8-bit value it becomes.
float QuantizeProbeBackgroundComponent(float value);
ColorRGBAf QuantizeProbeBackgroundColor(const ColorRGBAf& color);

// The image effects chain: a camera's filter list run from a source to a destination through
// pooled temporaries ("ImageEffects Temp"), at most two of them alive at a time and none after
// the run; and the colour format of camera targets and those temporaries.
#pragma once

#include "Runtime/Camera/CameraImageFilters.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"

#include <cstdint>

class Camera;
class RenderTexture;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

inline constexpr const char* kImageEffectsTempName = "ImageEffects Temp";

// The colour format of camera targets and image-effect temporaries: an HDR format when allowed
// and the active tier renders HDR (flag: not on OpenGL ES 2.0), else the default colour format
// unless noDefault, else the device's own default (7).
int32_t GetDefaultCameraTextureFormat(bool allowHDR, bool flag, bool noDefault);

// The pool's texture for a copy of the description with one sample, no depth buffer and the
// camera colour format; null when the pool has none (or hands out no render textures).
RenderTexture* GetImageEffectTempFromDesc(const RenderTextureDesc& desc, bool hdr);

// What the chain reads of the camera render's target record: where the camera draws now, its
// final target, and whether it renders into that final target itself (then a plain copy keeps to
// the camera's pixel rect). Null textures are the screen.
struct ImageEffectTargets
{
    RenderTexture* currentTarget = nullptr;
    RenderTexture* finalTarget = nullptr;
    bool rendersIntoOwnFinalTarget = false;
    Camera* camera = nullptr;
};

// The record of a camera being rendered. Inside a camera stack: the camera draws into the stack's
// texture and ends in what the stack gives it after its drawing (the last camera of an
// intermediate stack its own target, so the final list copies the stack's picture there; the
// others keep drawing into the stack's texture, so later cameras draw over their picture).
// Outside a stack: its current target and its own target texture.
ImageEffectTargets GetCameraImageEffectTargets(Camera& camera);

// Runs the filters in order from source to destination (null = the screen). The run walks a copy
// of the list taken at its start: filters added meanwhile wait for the next run, filters removed
// meanwhile (or all of them once the targets' camera is destroyed) are skipped with their input
// passed on. Every temporary goes back to the pool before it returns. An empty list copies source
// into destination when they differ.
void RenderImageFilters(ShaderPassState* state, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& list,
    const ImageEffectTargets* targets = nullptr);

// The after-opaque list from the current target onto itself, and the final list from the current
// target into the final one, when the device supports image effects. Each returns what the camera
// renders into next (null = the screen).
RenderTexture* RenderAfterOpaqueImageFilters(const ImageFilterLists& lists, const ImageEffectTargets& targets);
RenderTexture* RenderFinalImageFilters(const ImageFilterLists& lists, const ImageEffectTargets& targets);

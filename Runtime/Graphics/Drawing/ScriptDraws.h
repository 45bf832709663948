// What scripts bind and draw at once, outside command buffers: render targets given as render
// buffers (checked, then made current through the render textures' set-up) and a mesh drawn now
// with the pass the script last applied with material.SetPass.
#pragma once

#include "Runtime/Camera/Camera.h"

#include <cstdint>

class Mesh;
class Matrix4x4f;

// Only this many colour buffers of a script's list are looked at; the rest are ignored.
inline constexpr int32_t kMaxScriptColorBuffers = 8;

inline constexpr const char kScriptRenderTargetEmptyColor[] = "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
inline constexpr const char kScriptRenderTargetBadDepth[] = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
inline constexpr const char kScriptRenderTargetBadColor[] = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
inline constexpr const char kScriptRenderTargetMixedColors[] =
    "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
inline constexpr const char kScriptRenderTargetScreenColor[] =
    "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
inline constexpr const char kScriptRenderTargetScreenDepth[] =
    "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
inline constexpr const char kScriptMemorylessColorMessage[] = "Memoryless color RenderBuffer with index %d can't be used with load/store action.";
inline constexpr const char kScriptMemorylessDepthMessage[] = "Memoryless depth RenderBuffer can't be used with load/store action.";
inline constexpr const char kDrawMeshNeedsSetPass[] = "DrawMesh requires material.SetPass before!";
inline constexpr const char kDrawMeshNeedsSuccessfulSetPass[] = "DrawMesh requires a successful material.SetPass before!";

// Null when the buffers make a target; else the message of the argument exception the script gets.
// At most the first kMaxScriptColorBuffers colour buffers are checked.
const char* ValidateScriptRenderBuffers(int32_t colorCount, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth);

// A checked set of render buffers with the actions of each (load actions 0 or 2, store 0 or 3). A
// count past kMaxScriptColorBuffers uses the first buffers only; actions past their arrays are 0.
struct ScriptRenderTargets
{
    int32_t colorCount;
    const CameraRenderBuffer* colors;
    CameraRenderBuffer depth;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    const uint8_t* colorLoadActions;
    int32_t colorLoadActionCount;
    const uint8_t* colorStoreActions;
    int32_t colorStoreActionCount;
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};
// A memoryless surface whose load or store action is 0 is warned about and changes nothing (false).
bool SetScriptRenderTargets(const ScriptRenderTargets& targets);
// The surfaces' pending load and store actions (cleared to 0 once read) as the actions.
bool SetScriptRenderTargetsSimple(int32_t colorCount, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth, int32_t mipLevel,
    int32_t cubeFace, int32_t depthSlice);

// The mesh (sub-mesh -1: every one) with the world matrix, drawn now with the channels of the
// script's last material.SetPass, under the current camera's view; transform flags 1 for a matrix a
// script gave, 0 for one built from a position and rotation. Nothing is drawn, with the error,
// when no pass was set or the last one failed.
void DrawMeshNowFromScript(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, uint32_t transformFlags);

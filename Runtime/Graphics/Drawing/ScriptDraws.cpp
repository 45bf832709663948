// Render targets from scripts' render buffers and the mesh drawn now with a script's pass.
#include "Runtime/Graphics/Drawing/ScriptDraws.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace
{
// Any non-zero backBuffer counts as the screen. The parameter is a reference, so callers rule out
// a null surface before they dereference it for this check.
bool IsScreenSurface(const RenderSurfaceBase& surface)
{
    return surface.backBuffer != 0;
}

// A memoryless surface keeps nothing between passes, so it cannot be loaded or stored.
bool RefusesActions(const RenderSurfaceBase* surface, uint8_t loadAction, uint8_t storeAction)
{
    // A null surface refuses nothing, so an empty slot passes. A memoryless one needs both actions
    // non-zero: load 2 with store 3 passes, load 2 with store 0 is refused.
    return surface != nullptr && (surface->flags & kSurfaceMemoryless) != 0 && (loadAction == 0 || storeAction == 0);
}

// A null array, or an index at or past its count, reads as 0. For a memoryless surface that 0 is
// enough to have the binding refused.
uint8_t ActionAt(const uint8_t* actions, int32_t count, int32_t index)
{
    return actions != nullptr && index < count ? actions[index] : 0;
}
} // namespace

// The checks stop at the first failure, so their order decides which message a script sees when
// several things are wrong. Nothing is bound or changed here.
const char* ValidateScriptRenderBuffers(int32_t colorCount, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth)
{
    if (colorCount <= 0 || colors == nullptr)
        return kScriptRenderTargetEmptyColor;
    if (depth.surface == nullptr)
        return kScriptRenderTargetBadDepth;
    // The first colour sets the kind, screen or texture, that the depth and the later colours are
    // compared with, so it must have a surface before any comparison.
    const RenderSurfaceBase* first = colors[0].surface;
    if (first == nullptr)
        return kScriptRenderTargetBadColor;
    // Once the two kinds are known to differ, the first colour's kind alone tells which of the two
    // messages fits.
    if (IsScreenSurface(*first) != IsScreenSurface(*depth.surface))
        return IsScreenSurface(*first) ? kScriptRenderTargetScreenColor : kScriptRenderTargetScreenDepth;
    // Index 0 is already checked, so nine buffers leave indices 1 to 7 for the loop and the ninth
    // is never read.
    const int32_t checked = std::min(colorCount, kMaxScriptColorBuffers);
    for (int32_t i = 1; i < checked; ++i)
    {
        if (colors[i].surface == nullptr)
            return kScriptRenderTargetBadColor;
        if (IsScreenSurface(*colors[i].surface) != IsScreenSurface(*first))
            return kScriptRenderTargetMixedColors;
    }
    return nullptr;
}

// Both refusals come before anything is applied, so a refused call leaves the bound target as it
// was. ValidateScriptRenderBuffers is not called from here, and a null surface goes into the
// set-up as null.
bool SetScriptRenderTargets(const ScriptRenderTargets& targets)
{
    // A null array counts as no colours, whatever its count says, and a negative count becomes 0,
    // so the loops below never read through a null pointer.
    const int32_t count = std::clamp(targets.colors != nullptr ? targets.colorCount : 0, 0, kMaxScriptColorBuffers);
    for (int32_t i = 0; i < count; ++i)
    {
        if (RefusesActions(targets.colors[i].surface, ActionAt(targets.colorLoadActions, targets.colorLoadActionCount, i),
                ActionAt(targets.colorStoreActions, targets.colorStoreActionCount, i)))
        {
            WarningString(Format(kScriptMemorylessColorMessage, i).c_str());
            return false;
        }
    }
    if (RefusesActions(targets.depth.surface, targets.depthLoadAction, targets.depthStoreAction))
    {
        WarningString(kScriptMemorylessDepthMessage);
        return false;
    }

    RenderTargetSetup setup = {};
    RenderTexture* owners[kMaxSupportedRenderTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        setup.color[i] = targets.colors[i].surface;
        setup.colorLoadAction[i] = ActionAt(targets.colorLoadActions, targets.colorLoadActionCount, i);
        setup.colorStoreAction[i] = ActionAt(targets.colorStoreActions, targets.colorStoreActionCount, i);
        // ID 0 skips the lookup. An ID that finds nothing, or an object that is not a
        // RenderTexture, gives a null owner while the surface still goes into the set-up. The type
        // test must precede the static_cast, which checks nothing itself.
        Object* owner = targets.colors[i].textureID != 0 ? FindOrLoadPPtrTarget(targets.colors[i].textureID) : nullptr;
        owners[i] = owner != nullptr && owner->Is<RenderTexture>() ? static_cast<RenderTexture*>(owner) : nullptr;
    }
    setup.depth = targets.depth.surface;
    setup.colorCount = count;
    setup.mipLevel = targets.mipLevel;
    setup.cubemapFace = targets.cubeFace;
    setup.depthSlice = targets.depthSlice;
    setup.depthLoadAction = targets.depthLoadAction;
    setup.depthStoreAction = targets.depthStoreAction;
    return ApplyRenderTargetSetup(setup, owners, 0);
}

// Moves each surface's pending actions into local arrays and hands these to
// SetScriptRenderTargets, so the memoryless refusals hold here too.
bool SetScriptRenderTargetsSimple(int32_t colorCount, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth, int32_t mipLevel,
    int32_t cubeFace, int32_t depthSlice)
{
    const int32_t count = std::clamp(colors != nullptr ? colorCount : 0, 0, kMaxScriptColorBuffers);
    // Slots whose surface is null keep these zeros. The count is clamped first so that the loop
    // stays inside the arrays.
    uint8_t loads[kMaxScriptColorBuffers] = {};
    uint8_t stores[kMaxScriptColorBuffers] = {};
    // Pending actions are for the next binding only: once taken they are spent.
    for (int32_t i = 0; i < count; ++i)
    {
        if (RenderSurfaceBase* surface = colors[i].surface)
        {
            loads[i] = surface->loadAction;
            stores[i] = surface->storeAction;
            // Cleared before the binding is tried, so a refused binding spends them too. A surface
            // listed twice gives its actions to the first slot and 0 to the second.
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    uint8_t depthLoad = 0, depthStore = 0;
    if (RenderSurfaceBase* surface = depth.surface)
    {
        depthLoad = surface->loadAction;
        depthStore = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    const ScriptRenderTargets targets = {count, colors, depth, mipLevel, cubeFace, depthSlice, loads, count, stores, count, depthLoad, depthStore};
    return SetScriptRenderTargets(targets);
}

void DrawMeshNowFromScript(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, uint32_t transformFlags)
{
    const LastScriptPass& pass = GetLastScriptPass();
    Object* material = pass.materialID != 0 ? FindOrLoadPPtrTarget(pass.materialID) : nullptr;
    // The material is looked up only to see that it still exists and is a Material; the draw below
    // takes just the pass's channels.
    if (material == nullptr || !material->Is<Material>())
    {
        ErrorString(kDrawMeshNeedsSetPass);
        return;
    }
    // This must come before the cast to unsigned, which would turn -1 into a mask with every bit
    // set.
    if (pass.channels == -1)
    {
        ErrorString(kDrawMeshNeedsSuccessfulSetPass);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Kept as a copy, because the device's view is replaced below. Without a current camera the
    // draw uses the view already set, and putting it back changes nothing.
    const Matrix4x4f savedView = device->GetViewMatrix();
    if (Camera* camera = GetCameraRegistry().GetCurrentCamera())
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawMeshWithMatrix(uint32_t(pass.channels), mesh, subMeshIndex, matrix, transformFlags);
    device->SetViewMatrix(savedView);
}

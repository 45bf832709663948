// Full-target blits: the built-in blit materials, copies, material passes and multi-tap draws.
#include "Runtime/Camera/Blit/Blit.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/VR/VRDeviceInterface.h"

namespace
{
    // Indexed by the kBlitMaterial constants, as is s_BlitMaterials, so the order here must follow
    // those constants.
    const char* const kBlitShaderNames[kBlitMaterialCount] = {
        "Hidden/BlitCopy",
        "Hidden/VR/BlitTexArraySlice",
        "Hidden/BlitCopyDepth",
        "Hidden/ConvertTexture",
        "Hidden/BlitToDepth",
        "Hidden/BlitToDepth_MSAA",
        "Hidden/VR/BlitTexArraySliceToDepth",
        "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
    };

    // By instance id, so that a material the object model destroyed is made again.
    PPtr<Material> s_BlitMaterials[kBlitMaterialCount];

    void ReleaseBlitMaterialsCallback(void*)
    {
        ReleaseBlitMaterials();
    }
    // There is no initialize callback because GetBlitMaterial makes each material on first use;
    // only the cleanup needs a hook.
    RegisterRuntimeInitializeAndCleanup s_BlitMaterialsRegistration(nullptr, ReleaseBlitMaterialsCallback, 0);

    // Property name indices that the blits write, looked up once so that a draw does no string
    // lookups for them.
    struct BlitPropertyNames
    {
        TexturePropertyNameSet mainTex;
        int32_t cameraDepthST;
        int32_t cameraDepthNormalsST;
        int32_t lastCameraDepthST;
        int32_t lastCameraDepthNormalsST;
        int32_t blurOffsets;
    };

    const BlitPropertyNames& Names()
    {
        // A function-local static is built on the first call, so the names are not looked up
        // during static initialization.
        static const BlitPropertyNames names = [] {
            BlitPropertyNames n;
            n.mainTex.name = FastPropertyName("_MainTex").index;
            n.mainTex.scaleOffset = FastPropertyName("_MainTex_ST").index;
            n.mainTex.texelSize = FastPropertyName("_MainTex_TexelSize").index;
            n.mainTex.hdrDecode = FastPropertyName("_MainTex_HDR").index;
            n.cameraDepthST = FastPropertyName("_CameraDepthTexture_ST").index;
            n.cameraDepthNormalsST = FastPropertyName("_CameraDepthNormalsTexture_ST").index;
            n.lastCameraDepthST = FastPropertyName("_LastCameraDepthTexture_ST").index;
            n.lastCameraDepthNormalsST = FastPropertyName("_LastCameraDepthNormalsTexture_ST").index;
            n.blurOffsets = FastPropertyName("_BlurOffsets").index;
            return n;
        }();
        return names;
    }

    // A null state means the shared default context. The blit changes the keywords of whichever
    // one it gets, so the result is a reference and not a copy.
    ShaderPassState& StateOrGlobal(ShaderPassState* state)
    {
        return state != nullptr ? *state : GetDefaultPassContext();
    }

    RenderTexture* ActiveRenderTexture()
    {
        return RenderTexture::GetActive(0);
    }

    // With no active render texture, or with an antialiasing value of 1, the answer is false.
    bool IsActiveMultisampled()
    {
        RenderTexture* active = ActiveRenderTexture();
        return active != nullptr && active->GetAntiAliasing() > 1;
    }

    // A negative texel height marks a texture stored upside down; the blits then flip the v
    // coordinate. A null texture is not flipped.
    bool IsTexelHeightNegative(const Texture* texture)
    {
        if (texture == nullptr)
            return false;
        float x = 0.0f, y = 0.0f;
        texture->GetTexelSize(x, y);
        return y < 0.0f;
    }

    // The single-pass stereo set-up of a blit: a destination eye texture switches the device to
    // its single-pass mode (and the keywords with it, both left so afterwards); any other
    // destination turns single-pass stereo off. Returns true when the mode became 1 (one draw
    // per eye).
    bool SetupBlitStereo(GfxDevice& device, ShaderPassState& state, RenderTexture* destination)
    {
        // Read before SetStereoMode overwrites it, since the old mode decides which keyword has to
        // be turned off.
        const int32_t current = device.GetStereoMode();
        if (destination != nullptr && destination->GetVRUsage() == 2)
        {
            // A target with two or more slices takes mode 2, where one instanced draw serves both
            // eyes. With volumeDepth 1 the mode is 1 and the function returns true, asking for two
            // draws.
            const int32_t mode = destination->GetDesc().volumeDepth >= 2 ? 2 : 1;
            device.SetStereoMode(mode);
            // The old keyword goes off before the new one comes on. When the mode stays at 1, the
            // same keyword is disabled and then enabled; the reverse order would leave it off.
            if (current == 1)
                state.keywords.Disable(kKeywordSinglePassStereo);
            else if (current == 2)
                state.keywords.Disable(kKeywordStereoInstancingOn);
            else if (current == 3)
                state.keywords.Disable(kKeywordStereoMultiviewOn);
            state.keywords.Enable(mode == 2 ? kKeywordStereoInstancingOn : kKeywordSinglePassStereo);
            return mode == 1;
        }
        if (current != 0)
            device.SetStereoMode(0);
        return false;
    }

    // (width, height, x, y) of the VR device's render viewport, or the whole target.
    void EyeScaleOffset(float out[4])
    {
        // Scale 1 and offset 0 change nothing, so callers can apply the result without asking
        // whether a VR device is active.
        out[0] = 1.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
        out[3] = 0.0f;
        VRDeviceInterface* vr = GetVRDevice();
        if (vr != nullptr && vr->IsActive())
        {
            const Rectf rect = vr->GetEyeViewportRect();
            out[0] = rect.width;
            out[1] = rect.height;
            out[2] = rect.x;
            out[3] = rect.y;
        }
    }

    // The eye scale-offset as the "_ST" companions of the material's eye textures and as the four
    // camera depth "_ST" values, all in the blit's own sheet, which the pass reads after the
    // material's (the material's state block may be shared and is never written here).
    void SetEyeScaleOffsets(const PropertySheet* materialSheet, PropertySheet& blitSheet, const float eye[4])
    {
        // BlitMultiTap passes null when the material has no state block; the camera depth values
        // below are still written.
        if (materialSheet != nullptr)
        {
            for (int entry = materialSheet->GetSectionBegin(kPropertyKindTexture); entry < materialSheet->GetSectionEnd(kPropertyKindTexture); ++entry)
            {
                const TexturePropertyValue* value = reinterpret_cast<const TexturePropertyValue*>(materialSheet->GetValueAt(entry));
                // Only eye textures that have a scale-offset companion need the viewport; ordinary
                // textures keep the material's own values.
                if (value->slot.vrUsage == 0 || value->scaleOffsetIndex < 0)
                    continue;
                FastPropertyName name;
                name.index = materialSheet->GetNameAt(entry);
                // Builds the companion's name from the texture's, so an entry called _MainTex
                // leads to _MainTex_ST.
                EngineString companion(name.GetName(), kMemTempAlloc);
                companion += "_ST";
                blitSheet.SetVector(FastPropertyName(companion.c_str()).index, eye);
            }
        }
        const BlitPropertyNames& n = Names();
        blitSheet.SetVector(n.cameraDepthST, eye);
        blitSheet.SetVector(n.cameraDepthNormalsST, eye);
        blitSheet.SetVector(n.lastCameraDepthST, eye);
        blitSheet.SetVector(n.lastCameraDepthNormalsST, eye);
    }

    // An ordinary source uses scale and offset as given. For an eye texture they are relative to
    // the eye's viewport and are remapped into the whole texture.
    void SetMainTexScaleOffset(PropertySheet& sheet, const Texture* source, const Vector2f& scale, const Vector2f& offset, const float eye[4])
    {
        float s[2] = {scale.x, scale.y};
        float o[2] = {offset.x, offset.y};
        if (source != nullptr && source->GetVRUsage() != 0)
        {
            // With scale 1, offset 0 and an eye viewport of width 0.5 at x 0.5, the result is
            // scale 0.5 and offset 0.5: u runs from 0.5 to 1, the right half. A vertical flip
            // (scale -1, offset 1) also stays inside the viewport.
            s[0] = scale.x * eye[0];
            s[1] = scale.y * eye[1];
            o[0] = offset.x * eye[0] + eye[2];
            o[1] = offset.y * eye[1] + eye[3];
        }
        sheet.SetTextureScaleOffset(Names().mainTex, s, o);
    }

    // The sheet of one blit's own values, its room reserved up front.
    struct BlitSheet
    {
        // Uses the temporary allocator, so keep a BlitSheet as a local of one blit, as both users
        // do.
        BlitSheet() : sheet(kMemTempAlloc)
        {
            sheet.Reserve(8);
            sheet.ReserveValueBytes(160);
        }
        PropertySheet sheet;
    };

    // Adapts BlitMaterialPass to the installed signature: default pass context, target always
    // bound, and -1 for no particular cube face.
    void InstalledBlitMaterialPass(Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material, int32_t pass,
        const Vector2f& scale, const Vector2f& offset)
    {
        BlitMaterialPass(nullptr, source, destination, depthSlice, material, pass, kBlitSetRenderTarget, -1, scale, offset);
    }

    void InstalledBlitCopy(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale,
        const Vector2f& offset)
    {
        BlitCopy(state, source, destination, depthSlice, scale, offset, false);
    }

    // Runs during static initialization and hands the three blit functions to their setters, so
    // other modules can call them without linking to this one directly.
    const bool s_BlitMaterialPassInstalled = (SetBlitMaterialPassFunction(InstalledBlitMaterialPass), SetBlitCopyFunction(InstalledBlitCopy),
        SetBlitStateBlockFunction(BlitShaderPasses), true);
}

// An index outside the table gives null instead of reading past its end.
const char* GetBlitShaderName(int32_t index)
{
    return index >= 0 && index < kBlitMaterialCount ? kBlitShaderNames[index] : nullptr;
}

// Always returns null, so a caller can report and leave in a single return statement.
Material* ReportBlitShaderNotReady()
{
    ErrorString(kBlitShaderNotReadyMessage);
    return nullptr;
}

// Returns the cached material or makes it. Null means a bad index, a shader that is not available
// yet or a failed creation; callers must then skip the blit.
Material* GetBlitMaterial(int32_t index)
{
    if (index < 0 || index >= kBlitMaterialCount)
        return nullptr;
    // Get gives null both for a slot that was never filled and for a destroyed material, and both
    // go on to create a new one.
    if (Material* cached = s_BlitMaterials[index].Get())
        return cached;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    // Without a script mapper the shader counts as not ready. Nothing is cached in that case, so a
    // later call tries again.
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(kBlitShaderNames[index], kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return ReportBlitShaderNotReady();
    Material* material = Material::CreateMaterial(shader, 61);
    // A failed creation stores id 0, the empty reference, which also lets the next call retry.
    s_BlitMaterials[index] = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

Material* GetBlitCopyDepthMaterial()
{
    return GetBlitMaterial(kBlitMaterialCopyDepth);
}

Material* GetConvertTextureMaterial()
{
    return GetBlitMaterial(kBlitMaterialConvertTexture);
}

// Clears the references only; the materials themselves are not destroyed here. The next
// GetBlitMaterial call makes new ones.
void ReleaseBlitMaterials()
{
    for (PPtr<Material>& material : s_BlitMaterials)
        material = PPtr<Material>();
}

// Binds the texture, or the back buffer when texture is null or cannot be created.
void SetBlitRenderTarget(RenderTexture* texture, int32_t depthSlice, uint32_t targetFlags, int32_t cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* owner = nullptr;
    // Create comes first because the surfaces are read right after it and must exist by then.
    if (texture != nullptr && texture->Create())
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        owner = texture;
    }
    else
    {
        color = device->GetBackBufferColorSurface().object;
        depth = device->GetBackBufferDepthSurface().object;
    }
    const int32_t dimension = owner != nullptr ? owner->GetDimension() : kTexDim2D;
    // Only volumes, 2D arrays and cube arrays have slices to choose from. A depthSlice of 3 with a
    // plain 2D target, or with the back buffer, becomes 0.
    const int32_t slice = dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray ? depthSlice : 0;
    SetRenderTargetSurfaces(1, &color, depth, &owner, 0, cubeFace, slice, targetFlags);
}

void DiscardBlitTargetContents(RenderTexture* texture)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderSurfaceHandle color = device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device->GetBackBufferDepthSurface();
    if (texture != nullptr)
    {
        // Unlike SetBlitRenderTarget, a texture that cannot be created ends the call; falling back
        // would act on the back buffer instead.
        if (!texture->Create())
            return;
        color = RenderSurfaceHandle(texture->GetColorSurface());
        depth = RenderSurfaceHandle(texture->GetDepthSurface());
    }
    // The back buffer's colour is left out of the discard, while the depth notification below is
    // sent for either kind of target.
    if (color.IsValid() && color.object != device->GetBackBufferColorSurface().object)
        device->DiscardSurfaceContents(color);
    device->DepthTargetNotification(depth);
}

void NotifyMultisampledTarget(RenderTexture* texture, bool after)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
    RenderSurfaceBase* depth = device->GetBackBufferDepthSurface().object;
    // Asks IsCreated rather than calling Create, so a notification does not allocate a texture.
    // One not created yet is treated like the back buffer.
    if (texture != nullptr && texture->IsCreated())
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    // The colour surface decides for both: with one sample or fewer, the depth surface is not
    // notified either.
    if (color == nullptr || color->samples <= 1)
        return;
    const uint32_t flags = after ? 4u : 0u;
    device->NotifyMultisampledSurface(RenderSurfaceHandle(color), flags);
    if (depth != nullptr)
        device->NotifyMultisampledSurface(RenderSurfaceHandle(depth), flags);
}

// Copies source to destination with the built-in materials. A null source stands for the current
// render target, which is grabbed into the destination without drawing a quad.
void BlitCopy(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale,
    const Vector2f& offset, bool keepViewport)
{
    if (source == nullptr && destination != nullptr)
    {
        const Camera* camera = GetCameraRegistry().GetCurrentCamera();
        // A current camera limits the grab to its target rectangle; otherwise the region has the
        // destination's full size, starting at 0, 0.
        const Rectf region = camera != nullptr ? camera->GetRenderTargetRect()
                                               : Rectf(0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight()));
        const RectInt rounded = RectfToRectIntRounded(region);
        destination->GrabFromCurrentTarget(rounded.x, rounded.y, rounded.width, rounded.height);
        return;
    }
    // Also ends the call when both are null, since the grab above took only the case with a
    // destination.
    if (source == static_cast<Texture*>(destination))
        return;
    // Depth textures have a copy shader of their own.
    Material* material = GetBlitMaterial(source != nullptr && source->IsDepthTexture() ? kBlitMaterialCopyDepth : kBlitMaterialCopy);
    if (material == nullptr)
        return;
    // Acquire is paired with the Release after the draw; a return added in between would have to
    // release the block too.
    MaterialStateBlock* block = material->AcquireStateBlock();
    if (block == nullptr)
        return;
    uint32_t flags = kBlitSetRenderTarget;
    if (material->HasProperty(Names().mainTex.name))
        flags |= kBlitBindMainTexture;
    if (keepViewport)
        flags |= kBlitKeepViewport;
    // The first -1 asks for every pass of the shader, the second for no particular cube face.
    BlitShaderPasses(state, source, destination, depthSlice, block, material->GetName(), material->GetShader(), -1, flags, -1, scale, offset);
    block->Release();
}

void BlitMaterialPass(ShaderPassState* state, Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material,
    int32_t pass, uint32_t flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    if (material == nullptr)
        return;
    MaterialStateBlock* block = material->AcquireStateBlock();
    if (block == nullptr)
        return;
    // Adds the binding when the material has _MainTex. A caller that already set the flag keeps it
    // even without that property.
    if ((flags & kBlitBindMainTexture) == 0 && material->HasProperty(Names().mainTex.name))
        flags |= kBlitBindMainTexture;
    BlitShaderPasses(state, source, destination, depthSlice, block, material->GetName(), material->GetShader(), pass, flags, cubeFace,
        scale, offset);
    block->Release();
}

// The common path of the copy and material blits: set up device state, bind the target, then draw
// one quad per pass and eye. The caller owns block and must hold it until this returns.
void BlitShaderPasses(ShaderPassState* statePointer, Texture* source, RenderTexture* destination, int32_t depthSlice,
    MaterialStateBlock* block, const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace,
    const Vector2f& scale, const Vector2f& offset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || block == nullptr)
        return;
    ShaderPassState& state = StateOrGlobal(statePointer);
    const int32_t passCount = GetShaderPassCountOfSubShader(shader, 0);
    int32_t firstPass = 0;
    int32_t endPass = passCount;
    // -1 runs every pass, any other value just one. With three passes, pass 1 gives the range 1 to
    // 2, while 3 or -2 is reported. The check stands before any device state changes, so this
    // return has nothing to undo.
    if (pass != -1)
    {
        if (pass < 0 || pass >= passCount)
        {
            ErrorString(Format(kBlitInvalidPassMessage, pass, materialName != nullptr ? materialName : "", passCount).c_str());
            return;
        }
        firstPass = pass;
        endPass = pass + 1;
    }

    // No restoring call follows: the saved matrices come back when this local goes out of scope.
    // Wireframe has no such guard and is restored by hand at the end.
    DeviceMatricesBackup matrices(*device);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    const bool perEyeDraws = SetupBlitStereo(*device, state, destination);
    // Maps the unit square to the whole target, which is why the quad can use corners from 0 to 1.
    SetUnitOrthoProjection(-1.0f, 100.0f, *device);

    if (IsActiveMultisampled() || (flags & kBlitSetRenderTarget) != 0 || device->RequiresBlitTargetRebind())
    {
        // Evaluated before the switch, so the multisample bit describes the target being left, not
        // the destination.
        const uint32_t targetFlags = (IsActiveMultisampled() ? 2u : 0u) | ((flags & kBlitKeepViewport) != 0 ? 1u : 0u);
        SetBlitRenderTarget(destination, depthSlice, targetFlags, cubeFace);
    }

    RectFloat uvRect = {0.0f, 0.0f, 1.0f, 1.0f};
    const bool flip = IsTexelHeightNegative(source);
    // Such a source may fill only part of its stored data, so the quad samples just that part:
    // width 100 in data width 128 gives 0.78125. The size tests prevent a division by zero.
    if (source != nullptr && source->GetLightmapFormat() == 6 && source->GetDataWidth() > 0 && source->GetDataHeight() > 0)
    {
        uvRect.width = float(source->GetWidth()) / float(source->GetDataWidth());
        uvRect.height = float(source->GetHeight()) / float(source->GetDataHeight());
    }

    // Saved after SetupBlitStereo, so the restore at the end removes the material's keywords but
    // keeps the stereo switch. Saving earlier would undo that switch while the device stayed in
    // its new mode.
    const ShaderKeywordSet savedKeywords = state.keywords;
    state.keywords.Union(block->keywords);

    BlitSheet blitSheet;
    const bool bindMainTex = (flags & kBlitBindMainTexture) != 0;
    if (bindMainTex)
        blitSheet.sheet.SetTexture(Names().mainTex, source);

    DynamicGeometryChunk chunk;
    // If no quad could be written, the draws are skipped but the keywords and wireframe are still
    // restored below.
    if (WriteTexturedQuad(flip, uvRect, chunk))
    {
        const int32_t mode = device->GetStereoMode();
        // Modes 2 and 3 reach both eyes with one draw; only mode 1 on an eye texture needs two.
        const int32_t eyeDraws = mode == 2 || mode == 3 ? 1 : (perEyeDraws ? 2 : 1);
        for (int32_t eyeDraw = 0; eyeDraw < eyeDraws; ++eyeDraw)
        {
            float eye[4];
            EyeScaleOffset(eye);
            if (bindMainTex)
                SetMainTexScaleOffset(blitSheet.sheet, source, scale, offset, eye);
            SetEyeScaleOffsets(&block->sheet, blitSheet.sheet, eye);
            for (int32_t p = firstPass; p < endPass; ++p)
            {
                ShaderPass* shaderPass = GetShaderPass(shader, 0, p);
                if (shaderPass == nullptr)
                    continue;
                // Returns the vertex channels the pass reads, which the draw call below needs.
                const int32_t channels = ApplyPassWithCache(*block, &state, shader, shaderPass, p, true, nullptr, nullptr, nullptr);
                // A grab pass draws nothing itself.
                if (channels == -1)
                    continue;
                // Has to follow the pass set-up, so that the blit's own values replace those the
                // material just applied.
                device->SetShaderPropertiesCopied(blitSheet.sheet);
                DrawTexturedQuadChunk(uint32_t(channels), chunk);
            }
        }
    }

    state.keywords = savedKeywords;
    device->SetWireframe(wireframe);
}

// Draws each pass of the material as one quad with a texture coordinate set per tap, each shifted
// by its offset in source texels, so a shader can blend several samples.
void BlitMultiTap(ShaderPassState* statePointer, Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material,
    int32_t tapCount, const Vector2f* taps, int32_t cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    // Every pass reads tap 0: without taps there is nothing to draw.
    if (device == nullptr || material == nullptr || tapCount <= 0 || taps == nullptr)
        return;
    ShaderPassState& state = StateOrGlobal(statePointer);
    SetBlitRenderTarget(destination, depthSlice, IsActiveMultisampled() ? 2u : 0u, cubeFace);

    BlitSheet blitSheet;
    const BlitPropertyNames& names = Names();
    const bool mainTexSet = source != nullptr && material->HasProperty(names.mainTex.name);
    if (mainTexSet)
        blitSheet.sheet.SetTexture(names.mainTex, source);
    const bool flip = IsTexelHeightNegative(source);
    // Tap offsets count texels of the stored data: one tap step on a 256 wide source moves u by
    // 0.00390625. Without a source the size is 0 and every tap falls on the corner itself.
    const float texelWidth = source != nullptr && source->GetDataWidth() > 0 ? 1.0f / float(source->GetDataWidth()) : 0.0f;
    const float texelHeight = source != nullptr && source->GetDataHeight() > 0 ? 1.0f / float(source->GetDataHeight()) : 0.0f;

    DeviceMatricesBackup matrices(*device);
    SetupBlitStereo(*device, state, destination);
    const int32_t eyeDraws = destination != nullptr && destination->GetVRUsage() == 2 ? 2 : 1;
    SetUnitOrthoProjection(-1.0f, 100.0f, *device);

    MaterialStateBlock* block = material->AcquireStateBlock();
    const int32_t passCount = material->GetPassCount();
    // Listed around the edge of the square, as a quad primitive needs; swapping two would make the
    // quad cross itself.
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int32_t eyeDraw = 0; eyeDraw < eyeDraws; ++eyeDraw)
    {
        float eye[4];
        EyeScaleOffset(eye);
        if (mainTexSet)
        {
            const Vector2f unitScale(1.0f, 1.0f);
            const Vector2f noOffset(0.0f, 0.0f);
            SetMainTexScaleOffset(blitSheet.sheet, source, unitScale, noOffset, eye);
        }
        SetEyeScaleOffsets(block != nullptr ? &block->sheet : nullptr, blitSheet.sheet, eye);
        for (int32_t p = 0; p < passCount; ++p)
        {
            const float blurOffsets[4] = {taps[0].x, taps[0].y, 0.0f, flip ? 1.0f : 0.0f};
            // Written to the material itself, so it must come before SetPass, and the value stays
            // there after the blit.
            material->SetVector(names.blurOffsets, blurOffsets);
            const int32_t channels = material->SetPass(p, &state, 0, true);
            if (channels == -1)
                continue;
            device->SetShaderPropertiesCopied(blitSheet.sheet);
            device->ImmediateBegin(kPrimitiveQuads, channels);
            for (const float* corner : corners)
            {
                for (int32_t j = 0; j < tapCount; ++j)
                {
                    const float u = corner[0] + taps[j].x * texelWidth;
                    // A flipped source mirrors both the corner and the tap. For corner 0, tap y 1
                    // and a texel height of 0.01, v is 0.99 instead of 0.01.
                    const float v = flip ? (1.0f - corner[1]) - taps[j].y * texelHeight : corner[1] + taps[j].y * texelHeight;
                    device->ImmediateTexCoord(j, u, v, 0.0f);
                }
                // The vertex call comes after its texture coordinates, because immediate mode
                // gives a vertex the values current at that moment.
                device->ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device->ImmediateEnd();
        }
    }
    if (block != nullptr)
        block->Release();
    if (mainTexSet)
        material->SetTexture(names.mainTex.name, nullptr);
}

// Grab textures from the temporary-texture pool, the render loops' grab entries made from them, and
// the immediate grab installed as the shaders' grab-pass provider.
#include "Runtime/RenderLoops/Common/GrabTextures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <utility>

namespace
{
    // Hands out pooled render textures as grab textures, fills them from the current target and
    // binds them under their shader names. GetGrabTexture is the common path: PrepareGrabPass
    // calls it without copying and records an entry for the render loop, while GrabImmediately
    // calls it with the copy made at once. What has been handed out is kept in two pieces of
    // static state, the default texture and the list of named ones. ReleaseGrabTextures returns
    // these to the pool, and ForgetGrabTextures only drops the pointers. Nothing guards the shared
    // state, so the calls belong on one thread.
    const char* const kGrabTextureName = "GrabPass Temp";

    // The pool owns the texture. It is null when the pool had none to give for this name.
    struct NamedGrabTexture
    {
        int32_t name;
        Object* texture;
    };

    Object* s_DefaultGrabTexture = nullptr;

    // A function-local static is built at its first use, so the list does not depend on the order
    // in which the program's static objects are set up.
    dynamic_array<NamedGrabTexture>& NamedGrabTextures()
    {
        static dynamic_array<NamedGrabTexture> s_Named(kMemDynamicArray);
        return s_Named;
    }

    // The description of a grab texture and the rectangle copied into it: the active render
    // texture's size and format, or the camera's pixel rectangle on the screen.
    RenderTextureDesc GrabTextureDesc(const Camera& camera, RectInt& grabRect)
    {
        RenderTextureDesc desc = {};
        // The source's sample count is not taken over, so a grab has one sample per pixel even
        // when the active target has several.
        desc.antiAliasing = 1;
        bool dynamicSource;
        // With an active render texture the whole of it is grabbed, and the camera's pixel
        // rectangle plays no part.
        if (const RenderTexture* active = RenderTexture::GetActive(0))
        {
            const RenderTextureDesc& source = active->GetDesc();
            desc.width = source.width;
            desc.height = source.height;
            desc.volumeDepth = source.volumeDepth;
            desc.colorFormat = source.colorFormat;
            desc.dimension = source.dimension;
            dynamicSource = (source.flags & kRTFlagDynamicallyScalable) != 0;
            grabRect = {0, 0, desc.width, desc.height};
        }
        else
        {
            // The rectangle keeps its place on the screen while the texture gets only its size: a
            // rectangle at (100, 50) of 640x480 gives a 640x480 texture filled from (100, 50).
            grabRect = camera.GetPixelRectInt(false);
            desc.width = grabRect.width;
            desc.height = grabRect.height;
            desc.volumeDepth = 1;
            desc.colorFormat = camera.GetHDR() ? kRTFormatDefaultHDR : kRTFormatDefault;
            desc.dimension = kTexDim2D;
            dynamicSource = camera.GetAllowDynamicResolution();
        }
        desc.flags = kRTFlagPoolDefaults | kRTFlagSRGB;
        // Both are needed: a source that scales dynamically and a device that supports it.
        if (dynamicSource && GetGraphicsCaps().supportsDynamicResolution)
            desc.flags |= kRTFlagDynamicallyScalable;
        return desc;
    }

    Object* TakeFromPool(const RenderTextureDesc& desc)
    {
        Object* texture = GetTempBufferManager().GetTempBufferFromDesc(desc);
        if (texture != nullptr)
            texture->SetName(kGrabTextureName);
        return texture;
    }

    // Limits the rectangle to the texture: what lies left of or below the origin is cut off.
    RectInt ClampToTexture(RectInt rect, const RenderTextureDesc& desc)
    {
        if (rect.x < 0)
        {
            // The size has to shrink before the origin is reset, since it needs the negative
            // value: x = -10 with width 100 becomes x = 0 with width 90.
            rect.width += rect.x;
            rect.x = 0;
        }
        if (rect.y < 0)
        {
            rect.height += rect.y;
            rect.y = 0;
        }
        // Only the size is limited here. A positive origin stays, because it is a place in the
        // source and not in the texture.
        rect.width = std::min(rect.width, desc.width);
        rect.height = std::min(rect.height, desc.height);
        return rect;
    }

    // What a prepared grab copies: a camera rendering in stereo into the VR device's eye textures
    // grabs the whole intermediate texture it renders into (nothing without one); any other camera
    // its rectangle on its target.
    RectInt PreparedGrabRect(const Camera& camera)
    {
        const VRDeviceInterface* vr = GetVRDevice();
        if (!camera.GetStereoEnabled() || vr == nullptr || !vr->GetStereoRenderingState())
            return camera.GetPixelRectInt(false);
        // An id of 0 stands for no target, so the lookup is left out.
        const int32_t targetID = camera.GetCurrentTargetID();
        Object* target = targetID != 0 ? FindObjectByInstanceID(targetID) : nullptr;
        // The type check has to come before the cast to RenderTexture below. The empty rectangle
        // tells the caller that there is nothing to copy.
        if (target == nullptr || !target->IsDerivedFrom(&kTypeRecordRenderTexture))
            return RectInt{0, 0, 0, 0};
        const RenderTexture& intermediate = *static_cast<const RenderTexture*>(target);
        return RectInt{0, 0, intermediate.GetWidth(), intermediate.GetHeight()};
    }

    void GrabImmediately(int32_t name, bool isDefaultName, ShaderPassContext& passState)
    {
        Camera* camera = GetCameraRegistry().GetCurrentCamera();
        if (camera == nullptr)
            return;
        bool alreadyGrabbed = false;
        // The binding does not depend on alreadyGrabbed: a named texture from an earlier grab is
        // not copied again, but this pass state's sheet still gets it.
        if (Object* texture = GetGrabTexture(*camera, name, isDefaultName, true, alreadyGrabbed))
            BindPooledTexture(passState.properties, name, *texture);
    }

    const GrabPassProvider kGrabPassProvider = {GrabImmediately};
    // The comma expression installs the provider while this file's static objects are initialised;
    // the bool only gives the call a place to run.
    const bool s_GrabPassProviderInstalled = (SetGrabPassProvider(&kGrabPassProvider), true);
}

void BindPooledTexture(PropertySheet& sheet, int32_t name, Object& texture)
{
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    const RenderTextureDesc desc = textures.GetRenderTextureDesc(texture);
    TexturePropertyInfo info;
    info.textureID = textures.GetTextureID(texture);
    info.dimension = desc.dimension;
    // A 1280x720 texture gives (1/1280, 1/720, 1280, 720). A size of zero gives 1 in place of a
    // division by zero.
    info.texelSize[0] = desc.width > 0 ? 1.0f / float(desc.width) : 1.0f;
    info.texelSize[1] = desc.height > 0 ? 1.0f / float(desc.height) : 1.0f;
    info.texelSize[2] = float(desc.width);
    info.texelSize[3] = float(desc.height);
    TexturePropertyNameSet names;
    names.name = name;
    sheet.SetTextureInfo(names, &info);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // Written together with the texture, so a scale or offset set earlier under this name does not
    // carry over to the grab.
    sheet.SetTextureScaleOffset(names, scale, offset);
}

Object* GetGrabTexture(Camera& camera, int32_t name, bool isDefaultName, bool grabNow, bool& alreadyGrabbed)
{
    // Engine cleanup destroys the pooled textures with every other object: the pointers go first.
    static const bool s_ForgottenAtCleanup = GetEngineEventCallbacks().engineCleanupFirst.Register(ForgetGrabTextures);
    (void)s_ForgottenAtCleanup;
    // Set before anything else, so that only the early return for an existing named texture
    // reports true.
    alreadyGrabbed = false;
    RectInt grabRect;
    const RenderTextureDesc desc = GrabTextureDesc(camera, grabRect);
    TempBufferManager& pool = GetTempBufferManager();

    Object* texture = nullptr;
    if (isDefaultName)
    {
        // Taken from the pool again at every grab; the pool hands back a matching free texture.
        pool.ReleaseTempBuffer(s_DefaultGrabTexture);
        s_DefaultGrabTexture = nullptr;
        texture = TakeFromPool(desc);
        // A failed request stores null here, so the pointer does not go on naming the texture that
        // was just given back.
        s_DefaultGrabTexture = texture;
    }
    else
    {
        dynamic_array<NamedGrabTexture>& named = NamedGrabTextures();
        const auto found = std::find_if(named.begin(), named.end(), [name](const NamedGrabTexture& entry) { return entry.name == name; });
        if (found != named.end() && found->texture != nullptr)
        {
            alreadyGrabbed = true;
            // Returning here skips creation, copy and filter: passes that share a name see the
            // picture of the first grab, not the present target.
            return found->texture;
        }
        texture = TakeFromPool(desc);
        // A failed request is remembered as well, so the name keeps its place in first-use order.
        named.push_back(NamedGrabTexture{name, texture});
    }

    if (texture != nullptr)
    {
        TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
        // The texture is created before its colour surface is asked for, both here and by
        // PrepareGrabPass afterwards.
        textures.Create(*texture);
        textures.SetTexelHeightSign(*texture, false);
        if (grabNow)
        {
            // The limit is the description of the texture actually received, not the one that was
            // requested.
            const RectInt rect = ClampToTexture(grabRect, textures.GetRenderTextureDesc(*texture));
            const RenderSurfaceHandle surface = textures.GetCopyColorSurface(*texture);
            GfxDevice* device = GetGfxDevice();
            // Without a device or a valid surface the copy is left out, yet the texture is still
            // returned and can be bound.
            if (device != nullptr && surface.IsValid())
                device->GrabIntoRenderTexture(surface, RenderSurfaceHandle(), rect.x, rect.y, rect.width, rect.height);
        }
        textures.SetFilterMode(*texture, 1);
    }
    return texture;
}

bool PrepareGrabPass(GrabPassEntryMap& map, const ShaderPass& pass, Camera& camera)
{
    const int32_t defaultName = GetDefaultGrabTextureName();
    // A pass without a name of its own reports -1 and shares the default name's texture.
    const bool isDefaultName = pass.GetGrabTextureName() == -1;
    const int32_t name = isDefaultName ? defaultName : pass.GetGrabTextureName();
    // Besides saving work, this protects the first entry: asking for the default name again would
    // give its texture back to the pool while the entry still refers to it.
    if (map.entries.find(name) != map.entries.end())
        return true;

    bool alreadyGrabbed = false;
    // Nothing is copied yet, because the queues are still being built. The copy is made later from
    // the entry, when the render loop applies the pass.
    Object* texture = GetGrabTexture(camera, name, isDefaultName, false, alreadyGrabbed);
    if (texture == nullptr)
        return false;
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    const RenderSurfaceHandle surface = textures.GetCopyColorSurface(*texture);
    // Checked before the entry is added, so a failure leaves no half-filled entry that the lookup
    // above would take for a finished one.
    if (!surface.IsValid())
        return false;

    GrabPassEntry* entry = AddGrabPassEntry(map, name);
    entry->surface = surface;
    entry->descriptor = textures.GetRenderTextureDesc(*texture);
    // The descriptor has to be filled in first, since it sets the limits of the rectangle.
    entry->grabRect = ClampToTexture(PreparedGrabRect(camera), entry->descriptor);
    BindPooledTexture(entry->properties, name, *texture);
    entry->flags = uint8_t((isDefaultName ? kGrabEntryDefaultName : 0) | (alreadyGrabbed ? kGrabEntryGrabbed : 0));
    GetDefaultPassContext().properties.CopyTextureFrom(name, entry->properties);
    return true;
}

void ReleaseGrabTextures()
{
    TempBufferManager& pool = GetTempBufferManager();
    pool.ReleaseTempBuffer(s_DefaultGrabTexture);
    s_DefaultGrabTexture = nullptr;
    dynamic_array<NamedGrabTexture>& named = NamedGrabTextures();
    for (const NamedGrabTexture& entry : named)
        pool.ReleaseTempBuffer(entry.texture);
    // Emptying the list keeps a second call from giving the same textures back twice.
    named.clear();
}

// Registered as a cleanup callback by the first GetGrabTexture call. It makes no call to the pool,
// whose textures are destroyed along with the other objects.
void ForgetGrabTextures()
{
    s_DefaultGrabTexture = nullptr;
    NamedGrabTextures().clear();
}

Object* GetDefaultGrabTexture()
{
    return s_DefaultGrabTexture;
}

int32_t GetNamedGrabTextureCount()
{
    // Names whose request failed are counted too, since they are kept with a null texture.
    return int32_t(NamedGrabTextures().size());
}

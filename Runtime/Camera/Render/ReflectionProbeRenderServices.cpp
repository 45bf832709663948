// What the reflection probe manager asks of textures and captures, installed by static
// registration: texture ids and decode values by instance id, the probes' render textures, the
// captures through the shared capture camera, and the cube filter and blend.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Hidden from the hierarchy, never saved or unloaded.
constexpr uint32_t kProbeTextureHideFlags = 61;
constexpr int32_t kFilterTrilinear = 2;

// Loads the object if it is not in memory yet. An id of 0, an id that finds nothing and one naming
// another kind of object all give null; the type test has to come before the cast.
Texture* TextureOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// 0 stands for no texture.
uint32_t ProbeTextureID(int32_t instanceID)
{
    const Texture* texture = TextureOf(instanceID);
    return texture != nullptr ? uint32_t(texture->GetTextureID()) : 0u;
}

// Without a texture the values are those for format 0 outside linear space, and the intensity
// plays no part. Both branches fill out before it is read.
Vector4f ProbeDecodeValues(int32_t instanceID, float intensity)
{
    float out[4];
    const Texture* texture = TextureOf(instanceID);
    if (texture == nullptr)
        ComputeHDRDecodeValues(0, false, out);
    else
        ComputeHDRDecodeValuesWithIntensity(texture->GetLightmapFormat(), GetActiveColorSpace() == kLinearColorSpace, texture->GetColorSpace(),
            intensity, out);
    return Vector4f(out[0], out[1], out[2], out[3]);
}

// Unlike TextureOf this finds only objects already in memory and never starts a load.
RenderTexture* ResolveRenderTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

uint32_t BlackCubeID() { return GetBuiltinBlackCubeTextureID(); }

// Builds a square render texture from the description, or returns null if the object cannot be
// produced. The caller holds the result and gives it back through DestroyProbeTexture.
RenderTexture* CreateProbeTexture(const ReflectionProbeTextureDesc& desc)
{
    Object* object = ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    // Comes before the setters, so the defaults cannot overwrite the description.
    texture->Reset();
    texture->SetHideFlags(kProbeTextureHideFlags);
    texture->SetName(desc.name != nullptr ? desc.name : "");
    texture->SetWidth(desc.size);
    texture->SetHeight(desc.size);
    texture->SetColorFormat(desc.colorFormat);
    texture->SetDepthFormat(0);
    texture->SetDimension(desc.dimension);
    texture->SetSRGBReadWrite(desc.sRGB);
    texture->SetUseMipMap(desc.mipMaps);
    // The convolution writes the levels below the top, and automatic generation could write over
    // them.
    texture->SetAutoGenerateMips(false);
    // Trilinear filtering blends between mip levels, so it is chosen only when there are some.
    if (desc.mipMaps)
        texture->SetFilterMode(kFilterTrilinear);
    texture->SetAnisoLevel(0);
    // Size, format, dimension and mip maps must be set by now, because the surfaces are created
    // from them.
    texture->Create();
    // The object was made in code and not loaded, so its awake step is called by hand.
    CallOnLoaded(*texture, kInstantiateOrCreateFromCodeAwake);
    return texture;
}

void DestroyProbeTexture(RenderTexture* texture) { DeleteObject(texture); }
// This and the next two answer 0 or false for null, so the caller need not test for a missing
// texture first.
int32_t InstanceIDOfTexture(RenderTexture* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }
int32_t WidthOfTexture(RenderTexture* texture) { return texture != nullptr ? texture->GetWidth() : 0; }
// The same flag Convolve tests: a captured texture for which this is false makes it return -2.
bool TextureHasMipMaps(RenderTexture* texture) { return texture != nullptr && (texture->GetFlags() & kRTFlagMipMap) != 0; }

void RenderProbeFaces(ReflectionProbeRenderData& targets, const ReflectionProbeCaptureSettings* probe, uint32_t faceMask, bool occlusionCulling)
{
    targets.Render(probe, faceMask, occlusionCulling);
}

// Convolve's result stops here, so the caller does not learn that a capture without mip maps was
// left unfiltered.
void ConvolveProbe(ReflectionProbeRenderData& targets, bool skipCopy, uint32_t faceMask, int32_t first, int32_t count, bool finalize)
{
    targets.Convolve(skipCopy, faceMask, first, count, finalize);
}

// Source is given as both inputs, so the blend yields source itself and in effect copies it into
// destination. If either is null nothing happens.
void BlendProbe(RenderTexture* source, RenderTexture* destination)
{
    if (source != nullptr && destination != nullptr)
        CubemapBlend(source, source, 1.0f, destination);
}

ReflectionProbeRenderFunctions MakeFunctions()
{
    ReflectionProbeRenderFunctions functions;
    functions.textureID = ProbeTextureID;
    functions.decodeValues = ProbeDecodeValues;
    functions.resolveRenderTexture = ResolveRenderTexture;
    functions.blackCubeTextureID = BlackCubeID;
    functions.createTexture = CreateProbeTexture;
    functions.destroyTexture = DestroyProbeTexture;
    functions.instanceIDOf = InstanceIDOfTexture;
    functions.textureWidth = WidthOfTexture;
    functions.hasMipMaps = TextureHasMipMaps;
    functions.renderFaces = RenderProbeFaces;
    functions.convolve = ConvolveProbe;
    functions.blend = BlendProbe;
    return functions;
}

// Static storage keeps the table's address valid after it is handed over. Variables in one file
// are initialised from top to bottom, so the table is filled before the next line passes it on.
const ReflectionProbeRenderFunctions kProbeFunctions = MakeFunctions();
// The comma operator makes the call and then yields true, which lets an initialiser do the
// registration at program start.
const bool s_ProbeFunctionsInstalled = (SetReflectionProbeRenderFunctions(&kProbeFunctions), true);
}

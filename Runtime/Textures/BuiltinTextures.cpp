// The built-in textures: made once on the CPU from their formulas and uploaded, kept in
// process-wide slots, and published as default slots and device texture parameters.
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The textures in their order of creation; the names double as the lookup keys.
    enum Builtin
    {
        kNormalMap,
        kWhite,
        kBlack,
        kRandomRotation,
        kRed,
        kGrey,
        kGrayscaleRamp,
        kHalo,
        kAttenuation,
        kBlackCube,
        kDefault2D,
        kDefault3D,
        kDefault2DArray,
        kDefaultCubeArray,
        kDefaultCube,
        kDitherMask2D,
        kDitherMask3D,
        kNHxRoughness,
        kBuiltinCount
    };
    // Indexed by Builtin, so a new texture needs its enumerator and its name at the same position.
    // A name left out at the end would be a null entry, and FindBuiltinTexture hands the entries
    // to strcmp.
    const char* const kNames[kBuiltinCount] = {"KavriNormalMap", "KavriWhite", "KavriBlack", "KavriRandomRotation", "KavriRed", "KavriGrey",
        "KavriGrayscaleRamp", "KavriHalo", "KavriAttenuation", "KavriBlackCube", "KavriDefault2D", "KavriDefault3D",
        "KavriDefault2DArray", "KavriDefaultCubeArray", "KavriDefaultCube", "KavriDitherMask2D", "KavriDitherMask3D", "KavriNHxRoughness"};

    // True from the start of a creation until the next reset. On its own it doesn't prove that the
    // textures still exist, which is why CreateBuiltinTextures also asks AnyBuiltinDestroyed.
    bool s_Created = false;
    // Indexed by Builtin. An entry stays null when the device lacks the feature its texture needs,
    // such as the volumes without 3D textures. The pointers may outlive their objects, so lookups
    // go through LiveBuiltin before using one.
    Texture* s_Textures[kBuiltinCount] = {};
    // Indexed by dimension number: entry 0 stays null, 1 and 2 both hold the 2D default, 3 the
    // volume, 4 the cube, 5 the 2D array and 6 the cube array. These are second references to
    // objects in s_Textures, so destruction walks s_Textures alone.
    Texture* s_DefaultForDimension[7] = {};
    // The instance ids of the textures made: an object clean-up may destroy them behind the
    // table's back, so every lookup checks that its texture still exists.
    int32_t s_TextureIDs[kBuiltinCount] = {};
    int32_t s_DefaultIDs[7] = {};

    // Compares addresses and never reads through the texture pointer, because the object may
    // already be freed. Requiring the id to lead back to the same address also turns down another
    // object that was later placed there.
    Texture* Alive(Texture* texture, int32_t instanceID)
    {
        return texture != nullptr && instanceID != 0 && FindObjectByInstanceID(instanceID) == texture ? texture : nullptr;
    }
    Texture* LiveBuiltin(int32_t which)
    {
        return Alive(s_Textures[which], s_TextureIDs[which]);
    }
    // A null entry doesn't count as destroyed: the device simply didn't get that texture.
    // Otherwise a device without 3D textures would have everything made again on each call of
    // CreateBuiltinTextures.
    bool AnyBuiltinDestroyed()
    {
        for (int32_t i = 0; i < kBuiltinCount; ++i)
            if (s_Textures[i] != nullptr && LiveBuiltin(i) == nullptr)
                return true;
        return false;
    }
    // DefaultTextureSlot hands out the addresses of these slots, so creation and reset overwrite
    // them in place.
    TextureSlot s_DefaultSlots[7];
    // One slot answers for multisampled requests of every dimension; creation points it at the 2D
    // default.
    TextureSlot s_MultisampledSlot;
    // Set once by static initialisation: a reset does not restart the rotations.
    RandomState s_Random = [] {
        RandomState state;
        state.InitState(0);
        return state;
    }();

    // Adding a half and cutting off the fraction rounds to the nearest: 254.875 becomes 255.375
    // and then 255. This holds for values that are not negative, and callers keep theirs within 0
    // to 255.
    uint8_t Near(float v) { return uint8_t(int32_t(v + 0.5f)); }
    uint16_t Near16(float v) { return uint16_t(int32_t(v + 0.5f)); }

    // Writes one texel at the given address. It must write exactly as many bytes as the texture's
    // format has per texel: four for kRGBA32, one for kAlpha8, two for kR16.
    typedef void (*TexelGenerator)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);

    // The colour is a template argument because a TexelGenerator is a plain function pointer and
    // can't carry values of its own.
    template<uint8_t R, uint8_t G, uint8_t B, uint8_t A>
    void ConstantTexel(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
    {
        texel[0] = R;
        texel[1] = G;
        texel[2] = B;
        texel[3] = A;
    }

    // The cast keeps x unchanged only because the ramp is 256 texels wide: column 200 gets 200 in
    // all four bytes.
    void RampTexel(uint8_t* texel, int32_t x, int32_t, int32_t, int32_t) { std::memset(texel, uint8_t(x), 4); }
    void HaloTexel(uint8_t* texel, int32_t x, int32_t y, int32_t w, int32_t h) { texel[0] = BuiltinHaloTexel(x, y, w, h); }
    // Halfway along the 1024 texels the falloff is 1 / 13.5 = 0.0741, which is stored as 19 of
    // 255. The 16-bit variant stores 4854 of 65535 for the same texel, so the dim end keeps far
    // more steps.
    void Attenuation8(uint8_t* texel, int32_t x, int32_t, int32_t w, int32_t) { texel[0] = Near(BuiltinAttenuationValue(x, w) * 255.0f); }
    void Attenuation16(uint8_t* texel, int32_t x, int32_t, int32_t w, int32_t)
    {
        const uint16_t value = Near16(BuiltinAttenuationValue(x, w) * 65535.0f);
        // Copied as bytes because texel is only a byte address; the value lands in the byte order
        // of the machine.
        std::memcpy(texel, &value, 2);
    }
    void Roughness8(uint8_t* texel, int32_t x, int32_t y, int32_t w, int32_t h) { texel[0] = Near(BuiltinNHxRoughnessValue(x, y, w, h) * 255.0f); }
    void Roughness16(uint8_t* texel, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        const uint16_t value = Near16(BuiltinNHxRoughnessValue(x, y, w, h) * 65535.0f);
        std::memcpy(texel, &value, 2);
    }
    // Each call advances s_Random, so the texture depends on the order in which the texels are
    // visited. The 16 x 16 texture uses 256 steps, and a second creation goes on from there and
    // gets other rotations.
    void RotationTexel(uint8_t* texel, int32_t, int32_t, int32_t, int32_t) { BuiltinRandomRotationTexel(s_Random, texel); }

    // Fills level 0 by calling the generator row by row, left to right. It returns without writing
    // when there is no data, the format is compressed or the block is too small; the caller then
    // uploads whatever the texture holds.
    void FillTextureWithGenerator(Texture2D& texture, TexelGenerator generator, bool evenStep)
    {
        const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
        // Comes before the block's address is fetched below, since the loop writes straight
        // through that address.
        texture.EnsureUniquePixelData();
        // Level 0 of image 0 opens the block; written through its bytes because the 16-bit
        // format has no image view.
        SharedTextureData* data = const_cast<SharedTextureData*>(texture.GetSharedTextureData());
        if (data == nullptr || data->GetData() == nullptr || IsCompressedTextureFormat(data->m_Format))
            return;
        // Computed in 64 bits, so that the product with the height can't overflow before it is
        // compared with the block's size.
        const int64_t rowBytes = GetTextureFormatRowBytes(width, data->m_Format);
        if (rowBytes * height > int64_t(data->GetDataSize()))
            return;
        int32_t step = GetTextureFormatBytesPerPixel(data->m_Format);
        // Rounds the texel size down to an even number, which leaves the 2 of the 16-bit format as
        // it is. A one-byte format would get a step of 0 and put each row into its first texel, so
        // only the kR16 tables ask for it.
        if (evenStep)
            step &= ~1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                generator(data->GetData() + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(step), x, y, width, height);
    }

    Texture2D* NewTexture2D()
    {
        Texture2D* texture =
            static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->OnLoaded();
        return texture;
    }

    // Makes, fills and uploads one 2D texture and stores it in its table entry. The order matters:
    // InitTexture provides the block that the generator fills, and the upload has to follow the
    // fill. The instance id is not recorded here; until CreateBuiltinTextures does so at its end,
    // LiveBuiltin answers null for the new texture.
    Texture2D* CreateBuiltinTexture2D(Builtin which, int32_t width, int32_t height, TextureFormat format, TexelGenerator generator,
        int32_t colorSpace, uint32_t flags = 0, bool evenStep = false)
    {
        Texture2D* texture = NewTexture2D();
        texture->SetHideFlags(125);
        texture->InitTexture(width, height, format, flags, 1, -1, nullptr, 2);
        texture->SetStoredColorSpace(colorSpace);
        texture->SetName(kNames[which]);
        texture->GetSettingsForWriting().m_Aniso = 0;
        FillTextureWithGenerator(*texture, generator, evenStep);
        // Only the texture made with kTexture2DMipMaps, which is kRed, needs its smaller levels
        // computed from the filled level 0.
        if ((flags & kTexture2DMipMaps) != 0)
            texture->RebuildMipMapsAndUpload();
        else
            texture->Upload();
        s_Textures[which] = texture;
        return texture;
    }

    // Runs on textures that are already uploaded, hence the separate ApplySettings. The tables
    // depend on clamping: with wrapping, a filtered sample at the far end of the attenuation would
    // mix the closing 0 with the 1 of the first texel.
    void Clamp(Texture& texture)
    {
        GLTextureSettings& settings = texture.GetSettingsForWriting();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        texture.ApplySettings();
    }

    // Writes four bytes per image, which covers one-texel images and nothing larger. The loop runs
    // over images, so it serves both the 2D array and the cube array. An image without data is
    // skipped.
    void FillArrayLevel(const TextureArrayData& data)
    {
        for (int32_t i = 0; i < data.imageCount; ++i)
            if (uint8_t* texel = data.Level(i, 0))
                std::memset(texel, 128, 4);
    }

    // One-texel faces of one colour, clamped.
    Cubemap* CreateBuiltinCube(Builtin which, uint8_t value)
    {
        Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemBaseObject, kCreateObjectDefault));
        cube->Reset();
        cube->OnLoaded();
        cube->SetHideFlags(61);
        // Six images, one per face; the closing 4 is the same dimension number under which the
        // cube default is filed.
        cube->InitTexture(1, 1, TextureFormat::kRGBA32, 0, 6, -1, nullptr, 4);
        cube->SetStoredColorSpace(1);
        cube->SetName(kNames[which]);
        cube->EnsureUniquePixelData();
        for (int32_t face = 0; face < 6; ++face)
        {
            ImageBuffer image;
            // The value goes into alpha as well, so the black cube is 0 in all four channels.
            if (cube->GetWritableImage(image, face, 0))
                std::memset(image.GetRowPtr(0), value, 4);
        }
        cube->Upload();
        Clamp(*cube);
        s_Textures[which] = cube;
        return cube;
    }

    Texture3D* NewTexture3D()
    {
        Texture3D* texture =
            static_cast<Texture3D*>(ProduceObject(&kTypeRecordTexture3D, &kTypeRecordTexture3D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->OnLoaded();
        return texture;
    }

    // Builds both forms of the dither table from one set of levels. The 2D form stacks the 16
    // levels downwards in a 4 x 64 texture, so level L takes rows 4L to 4L + 3. The volume is made
    // only where the device has 3D textures; otherwise its entry stays null.
    void CreateDitherMasks()
    {
        uint8_t levels[256];
        FillBuiltinDitherLevels(levels);
        Texture2D* texture = NewTexture2D();
        texture->SetHideFlags(61);
        texture->InitTexture(4, 64, TextureFormat::kAlpha8, 0, 1, -1, nullptr, 2);
        texture->SetName(kNames[kDitherMask2D]);
        texture->GetSettingsForWriting().m_FilterMode = 0;
        texture->GetSettingsForWriting().m_Aniso = 0;
        texture->ApplySettings();
        texture->EnsureUniquePixelData();
        ImageBuffer image;
        if (texture->GetWritableImage(image, 0, 0))
        {
            // Copied row by row through the image's own row addresses, so nothing here depends on
            // how the rows are spaced. Row 32 takes bytes 128 to 131, the first row of level 8.
            for (int32_t row = 0; row < 64; ++row)
                std::memcpy(image.GetRowPtr(row), levels + row * 4, 4);
        }
        if (GetGraphicsCaps().has3DTextures)
        {
            // Slice L is level L.
            Texture3D* volume = NewTexture3D();
            volume->SetHideFlags(61);
            volume->InitTexture(4, 4, 16, TextureFormat::kAlpha8, false);
            volume->SetName(kNames[kDitherMask3D]);
            volume->GetSettingsForWriting().m_FilterMode = 0;
            volume->GetSettingsForWriting().m_Aniso = 0;
            volume->ApplySettings();
            // The 4 x 4 x 16 volume has one byte per texel, exactly the 256 bytes of the levels,
            // so a single copy places every slice.
            if (uint8_t* data = volume->GetImageData())
                std::memcpy(data, levels, sizeof(levels));
            volume->Apply(false);
            s_Textures[kDitherMask3D] = volume;
        }
        texture->RebuildMipMapsAndUpload();
        s_Textures[kDitherMask2D] = texture;
    }

    // Turns a missing texture into id 0, so callers can pass on lookups that found nothing.
    uint32_t TextureIDOf(const Texture* texture) { return texture != nullptr ? texture->GetTextureID() : 0; }

    // The texture each built-in texture parameter i receives (null when the device did not get it made).
    const int32_t kParamDefaults[21] = {kWhite, kBlack, kRed, kGrey, kGrey, kGrayscaleRamp, kGrayscaleRamp, kNormalMap, kBlackCube, kBlack,
        kBlack, kBlack, kWhite, kBlack, kBlack, kBlack, kDitherMask3D, kDitherMask2D, kRandomRotation, kNHxRoughness, kBlackCube};

    // Index i is the position in the device's parameter block, not a Builtin value, so the order
    // of kParamDefaults has to follow that block. Entries 8 and 20 both get the black cube, for
    // example. It reads s_Textures directly, which is valid because it runs right after creation.
    void SetBuiltinTextureParamDefaults()
    {
        BuiltinShaderParamValues& params = GetCurrentBuiltinShaderParamValues();
        for (int32_t i = 0; i < 21; ++i)
        {
            const Texture* texture = s_Textures[kParamDefaults[i]];
            TextureSlot& slot = params.textures[i];
            slot.textureID = TextureIDOf(texture);
            // A texture the device did not get leaves id 0 and dimension 0, as entry 16 does
            // without 3D textures.
            slot.dimension = texture != nullptr ? texture->GetDimension() : 0;
            params.dirty = 1;
            slot.vrUsage = 0;
            slot.multisampled = 0;
        }
    }

    // Never answers null: a dimension outside 0 to 6 falls back to slot 0, whose texture id stays
    // 0. A multisampled request ignores the dimension.
    const TextureSlot* DefaultTextureSlot(int32_t dimension, bool multisampled)
    {
        if (multisampled)
            return &s_MultisampledSlot;
        return &s_DefaultSlots[dimension >= 0 && dimension < 7 ? dimension : 0];
    }
    // What the shader bindings ask for a property without a texture.
    const DefaultTextureProvider kBuiltinDefaults = {DefaultTextureSlot, GetDefaultTextureIDForDimension};

    // The render settings class (its code is the lighting's): its post-initialisation and cleanup
    // callbacks make and forget the built-in textures; the cleanup also ends the managers it owns.
    const bool s_RenderSettingsCallbacks =
        SetEngineClassPostInitializeAndCleanup(kTypeRecordRenderSettings, CreateBuiltinTextures, CleanupRenderSettingsClass);
}

// Measures from the middle of each texel to the centre, with the radius scaled to 1, and falls off
// with the squared distance. Width and height must be at least 2, because their integer halves are
// divisors.
uint8_t BuiltinHaloTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t hw = width / 2, hh = height / 2;
    // The half-texel shift makes the halo symmetric: in a width of 64, columns 31 and 32 give
    // -0.0156 and +0.0156.
    const float u = (float(x - hw) + 0.5f) / float(hw);
    const float v = (float(y - hh) + 0.5f) / float(hh);
    const float d = u * u + v * v;
    return d <= 1.0f ? Near((1.0f - d) * 255.0f) : 0;
}

uint8_t BuiltinSpotCookieTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x <= 0 || y <= 0 || x >= width - 1 || y >= height - 1)
        return 0;
    const float u = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
    const float v = (float(y) + 0.5f) / float(height) * 2.0f - 1.0f;
    // t is 1 at the centre and 0 on the inscribed circle; the clamp keeps the corners, which lie
    // farther out, at 0.
    const float t = std::clamp(1.0f - std::sqrt(u * u + v * v), 0.0f, 1.0f);
    // The cubic eases at both ends. Halfway out, t = 0.5 gives 0.25 x 2 = 0.5, stored as 128.
    return Near(t * t * (3.0f - 2.0f * t) * 255.0f);
}

float BuiltinAttenuationValue(int32_t x, int32_t width)
{
    // The last texel is set to 0 instead of computed, so with clamping any lookup past the end of
    // the table reads no light.
    return x < width - 1 ? PointLightAttenuation(float(x) / float(width)) : 0.0f;
}

// Column x holds a specular base and row y a roughness; the result is a normalised power lobe,
// brought into 0 to 1 and gamma encoded. The width must be at least 2, as width - 1 is a divisor.
float BuiltinNHxRoughnessValue(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The fourth root spends most columns on bases near 1, where a sharp lobe changes fastest:
    // column 16 of 256 already stands for a base of about 0.5.
    const float n = std::pow(float(x) / float(width - 1), 0.25f);
    // Dividing by height - 0.5 keeps r below 1: the last of 64 rows gives 63 / 63.5 = 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // The logarithm's argument stays between 0.03 and 0.998, so the result is never 0 and the
    // division is defined. It is negative, but s is only used squared. Row 0 gives an exponent p
    // of about 3 million, the last of 64 rows about 1.1.
    const float s = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float p = s * s * 0.25f;
    float value = (p + 2.0f) / 6.2831855f * std::pow(n, p) / 445.72195f;
    // Needed for the smooth rows: in the last column of row 0 the raw value is about 1070.
    if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    else
        value = LinearToGammaSpace(value);
    // Fades the peak out for the smoothest rows, in the last column only. With 64 rows this
    // touches rows 0 to 3: row 0 becomes 0 and row 3 is scaled by 0.0472 / 0.05 = 0.94.
    if (r <= 0.05f && x >= width - 1)
        value = value * r / 0.05f;
    return value;
}

void BuiltinRandomRotationTexel(RandomState& state, uint8_t out[4])
{
    // The low 23 bits times 1 / (2^23 - 1) give a fraction from 0 to 1, and so an angle from 0 to
    // a full turn.
    const float angle = float(state.Get() & 0x7FFFFFu) * 1.19209304e-7f * 6.2831855f;
    const float s = std::sin(angle), c = std::cos(angle);
    // Maps -1 to 1 onto 0 to 255. An angle of 0 gives the bytes 255, 128, 128, 255, because the
    // middle value 127.5 rounds up.
    auto f = [](float v) { return Near(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f); };
    out[0] = f(c);
    out[1] = f(-s);
    out[2] = f(s);
    out[3] = f(c);
}

// Levels 0 to 7 switch on as many texels as their number, and each of the upper eight is the
// inverse of its mirror level. Level 7 has 7 texels on and level 8, its inverse, has 9, so no
// level has exactly half of them on.
void FillBuiltinDitherLevels(uint8_t out[256])
{
    // Positions in the 4 x 4 pattern, counted row by row, in the order they switch on. Level 3
    // therefore sets texels 0, 10 and 8, and level 12 sets all but these.
    static const int kOrder[7] = {0, 10, 8, 2, 5, 15, 13};
    std::memset(out, 0, 256);
    for (int32_t level = 0; level < 8; ++level)
    {
        for (int32_t rank = 0; rank < level && rank < 7; ++rank)
            out[16 * level + kOrder[rank]] = 255;
        for (int32_t i = 0; i < 16; ++i)
            out[16 * (15 - level) + i] = uint8_t(255 - out[16 * level + i]);
    }
}

// Does nothing while every texture made still exists. If one is gone, it destroys the others too
// and makes the whole set again, so pointers and ids taken earlier are no longer valid afterwards.
void CreateBuiltinTextures()
{
    if (s_Created && !AnyBuiltinDestroyed())
        return;
    // Made again after an object clean-up destroyed any of them.
    if (s_Created)
        DestroyBuiltinTextures();
    s_Created = true;
    SetDefaultTextureProvider(&kBuiltinDefaults);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Decides the format of both the attenuation and the specular table; without it they fall back
    // to 8 bits per texel.
    const bool has16 = caps.supportsTextureFormat[int32_t(TextureFormat::kR16)];
    CreateBuiltinTexture2D(kNormalMap, 4, 4, TextureFormat::kRGBA32, ConstantTexel<127, 127, 255, 255>, 0);
    CreateBuiltinTexture2D(kWhite, 4, 4, TextureFormat::kRGBA32, ConstantTexel<255, 255, 255, 255>, 1);
    CreateBuiltinTexture2D(kBlack, 4, 4, TextureFormat::kRGBA32, ConstantTexel<0, 0, 0, 0>, 1);
    CreateBuiltinTexture2D(kRandomRotation, 16, 16, TextureFormat::kRGBA32, RotationTexel, 0);
    CreateBuiltinTexture2D(kRed, 4, 4, TextureFormat::kRGBA32, ConstantTexel<255, 0, 0, 0>, 1, kTexture2DMipMaps);
    CreateBuiltinTexture2D(kGrey, 4, 4, TextureFormat::kRGBA32, ConstantTexel<127, 127, 127, 127>, 1);
    Clamp(*CreateBuiltinTexture2D(kGrayscaleRamp, 256, 2, TextureFormat::kRGBA32, RampTexel, 0));
    Clamp(*CreateBuiltinTexture2D(kHalo, 64, 64, TextureFormat::kAlpha8, HaloTexel, 0));
    if (has16)
        Clamp(*CreateBuiltinTexture2D(kAttenuation, 1024, 1, TextureFormat::kR16, Attenuation16, 0, 0, true));
    else
        Clamp(*CreateBuiltinTexture2D(kAttenuation, 1024, 1, TextureFormat::kAlpha8, Attenuation8, 0));
    CreateBuiltinCube(kBlackCube, 0);
    CreateBuiltinTexture2D(kDefault2D, 16, 16, TextureFormat::kRGBA32, ConstantTexel<128, 128, 128, 128>, 1);
    s_DefaultForDimension[2] = s_Textures[kDefault2D];
    if (caps.has3DTextures)
    {
        Texture3D* volume = NewTexture3D();
        volume->SetHideFlags(61);
        volume->InitTexture(1, 1, 1, TextureFormat::kRGBA32, false);
        volume->SetStoredColorSpace(1);
        volume->SetName(kNames[kDefault3D]);
        if (uint8_t* texel = volume->GetImageData())
            std::memset(texel, 128, 4);
        volume->Apply(false);
        s_Textures[kDefault3D] = s_DefaultForDimension[3] = volume;
    }
    if ((caps.shaderCaps & kShaderRequire2DArray) != 0)
    {
        Texture2DArray* array =
            static_cast<Texture2DArray*>(ProduceObject(&kTypeRecordTexture2DArray, &kTypeRecordTexture2DArray, 0, kMemBaseObject, kCreateObjectDefault));
        array->Reset();
        array->SetHideFlags(61);
        array->InitTexture(1, 1, 1, 4, false);
        array->SetStoredColorSpace(1);
        array->SetName(kNames[kDefault2DArray]);
        FillArrayLevel(array->GetData());
        array->Apply(false);
        s_Textures[kDefault2DArray] = s_DefaultForDimension[5] = array;
    }
    if ((caps.shaderCaps & kShaderRequireCubeArray) != 0)
    {
        CubemapArray* array =
            static_cast<CubemapArray*>(ProduceObject(&kTypeRecordCubemapArray, &kTypeRecordCubemapArray, 0, kMemBaseObject, kCreateObjectDefault));
        array->Reset();
        array->SetHideFlags(61);
        array->InitTexture(1, 1, 1, 4, false);
        array->SetStoredColorSpace(1);
        array->SetName(kNames[kDefaultCubeArray]);
        FillArrayLevel(array->GetData());
        array->Apply(false);
        s_Textures[kDefaultCubeArray] = s_DefaultForDimension[6] = array;
    }
    s_DefaultForDimension[4] = CreateBuiltinCube(kDefaultCube, 128);
    // Each slot gets its dimension even when the device has no texture for it, leaving id 0
    // beside, say, dimension 3.
    for (int32_t d = 0; d < 7; ++d)
    {
        s_DefaultSlots[d].textureID = TextureIDOf(s_DefaultForDimension[d]);
        s_DefaultSlots[d].dimension = d;
        s_DefaultSlots[d].vrUsage = 0;
        s_DefaultSlots[d].multisampled = 0;
    }
    s_MultisampledSlot.textureID = TextureIDOf(s_Textures[kDefault2D]);
    s_MultisampledSlot.dimension = 2;
    s_MultisampledSlot.vrUsage = 0;
    s_MultisampledSlot.multisampled = 1;
    CreateDitherMasks();
    if (has16)
        Clamp(*CreateBuiltinTexture2D(kNHxRoughness, 256, 64, TextureFormat::kR16, Roughness16, 0, 0, true));
    else
        Clamp(*CreateBuiltinTexture2D(kNHxRoughness, 256, 64, TextureFormat::kAlpha8, Roughness8, 0));
    // Set after the slots were filled, so slot 1 keeps id 0 while GetDefaultTextureForDimension(1)
    // answers the 2D default. Moving this line above the loop would change what slot 1 publishes.
    s_DefaultForDimension[1] = s_Textures[kDefault2D];
    // Taken once everything is made. From here on the lookups answer, since LiveBuiltin treats an
    // id of 0 as missing.
    for (int32_t i = 0; i < kBuiltinCount; ++i)
        s_TextureIDs[i] = s_Textures[i] != nullptr ? s_Textures[i]->GetInstanceID() : 0;
    for (int32_t d = 0; d < 7; ++d)
        s_DefaultIDs[d] = s_DefaultForDimension[d] != nullptr ? s_DefaultForDimension[d]->GetInstanceID() : 0;
    SetBuiltinTextureParamDefaults();
}

// Only clears the records and never reads through the pointers, so it may run after the textures
// have been destroyed. Textures that still live are no longer reachable through this table.
void ResetBuiltinTextures()
{
    s_Created = false;
    std::fill(std::begin(s_Textures), std::end(s_Textures), nullptr);
    std::fill(std::begin(s_DefaultForDimension), std::end(s_DefaultForDimension), nullptr);
    std::fill(std::begin(s_TextureIDs), std::end(s_TextureIDs), 0);
    std::fill(std::begin(s_DefaultIDs), std::end(s_DefaultIDs), 0);
    std::fill(std::begin(s_DefaultSlots), std::end(s_DefaultSlots), TextureSlot());
    s_MultisampledSlot = TextureSlot();
}

void DestroyBuiltinTextures()
{
    // Entries whose object is already gone are passed over, so nothing is deleted twice. The reset
    // must come after the loop, which needs the pointers and ids.
    for (int32_t i = 0; i < kBuiltinCount; ++i)
        if (Texture* texture = LiveBuiltin(i))
            DeleteObject(texture);
    ResetBuiltinTextures();
}

void CleanupRenderSettingsClass()
{
    CleanupRenderSettingsCallbacks();
    ResetBuiltinTextures();
    // The object clean-up has destroyed the capture camera by now (a root game object); its id
    // is let go here so that a later start makes a new one.
    DestroyReflectionProbeCaptureCamera();
    CleanupRenderSettingsClassManagers();
}

// This and the accessors below answer null, or id 0, before creation, after a reset and once the
// texture has been destroyed. The casts rely on creation putting the matching type into each
// entry.
Texture2D* GetBuiltinWhiteTexture() { return static_cast<Texture2D*>(LiveBuiltin(kWhite)); }
Texture2D* GetBuiltinBlackTexture() { return static_cast<Texture2D*>(LiveBuiltin(kBlack)); }
uint32_t GetBuiltinBlackTextureID() { return TextureIDOf(LiveBuiltin(kBlack)); }
Texture2D* GetBuiltinHaloTexture() { return static_cast<Texture2D*>(LiveBuiltin(kHalo)); }
Texture2D* GetBuiltinAttenuationTexture() { return static_cast<Texture2D*>(LiveBuiltin(kAttenuation)); }
Cubemap* GetBuiltinBlackCubeTexture() { return static_cast<Cubemap*>(LiveBuiltin(kBlackCube)); }
uint32_t GetBuiltinBlackCubeTextureID() { return TextureIDOf(LiveBuiltin(kBlackCube)); }
Texture2D* GetBuiltinDitherMask2DTexture() { return static_cast<Texture2D*>(LiveBuiltin(kDitherMask2D)); }
Texture3D* GetBuiltinDitherMask3DTexture() { return static_cast<Texture3D*>(LiveBuiltin(kDitherMask3D)); }

uint32_t GetDefaultTextureIDForDimension(int32_t dimension)
{
    return TextureIDOf(GetDefaultTextureForDimension(dimension));
}

// Unlike DefaultTextureSlot, a dimension outside the range gives null here and not the entry for
// 0.
Texture* GetDefaultTextureForDimension(int32_t dimension)
{
    return dimension >= 0 && dimension < 7 ? Alive(s_DefaultForDimension[dimension], s_DefaultIDs[dimension]) : nullptr;
}


// Matches the whole name, case included; the name must not be null. A known name still gives null
// when its texture was not made or no longer exists.
Texture* FindBuiltinTexture(const char* name)
{
    for (int32_t i = 0; i < kBuiltinCount; ++i)
        if (std::strcmp(kNames[i], name) == 0)
            return LiveBuiltin(i);
    return nullptr;
}

// The texture base: device texture ids and their registry, sampler settings reaching the device
// only on a real change, the process-wide texture policies and the 2D chain upload with limits.
#include "Runtime/Textures/Texture.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    // Holds the behaviour textures share: an id on the graphics device, a sorted registry from id
    // to object, sampler settings, and the 2D upload. Setters compare first and then go through
    // ApplySettings, which sends the whole sampler state at once. Process-wide anisotropy and mip
    // limits live in file statics, and changing them walks the live textures to apply or reload
    // them. Streamed textures follow a two-step path: QueueStreamedUpload stores a fence, and
    // FinishStreamedUpload registers the id and waits on that fence. This line itself hooks the
    // class start and cleanup functions into the type record during static initialisation.
    const bool s_TextureFunctions = SetEngineClassFunctions(kTypeRecordTexture, nullptr, sizeof(Texture),
        Texture::InitializeClass, nullptr, Texture::CleanupClass);

    // {linear, sRGB} device formats of texture formats 0..65; crunched formats share the rows of
    // the block formats they decompress to.
    const int32_t kDeviceFormats[kTextureFormatTableSize][2] = {
        {0, 0}, {61, 0}, {75, 0}, {7, 3}, {8, 4}, {85, 84}, {86, 0}, {53, 0}, {65, 63}, {62, 0},
        {94, 93}, {96, 95}, {98, 97}, {55, 0}, {66, 64}, {45, 0}, {46, 0}, {48, 0}, {49, 0}, {50, 0},
        {52, 0}, {140, 0}, {59, 0}, {51, 0}, {103, 0}, {106, 105}, {99, 0}, {101, 0}, {94, 93}, {98, 97},
        {108, 107}, {112, 111}, {110, 109}, {114, 113}, {117, 118}, {115, 0}, {116, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {124, 0}, {125, 0}, {126, 0}, {127, 0}, {119, 118}, {121, 120}, {123, 122}, {129, 128}, {131, 130},
        {133, 132}, {135, 134}, {137, 136}, {139, 138}, {129, 128}, {131, 130}, {133, 132}, {135, 134}, {137, 136}, {139, 138},
        {117, 0}, {123, 0}, {6, 6}, {5, 5}, {117, 118}, {123, 122},
    };

    // The id registry, sorted by id: lookups are logarithmic, the memory is labelled.
    typedef std::pair<TextureID, Texture*> RegistryEntry;
    // Null until first use and again after CleanupClass, so lookups must test the pointer.
    dynamic_array<RegistryEntry>* s_Registry = nullptr;

    // Mode 0 holds both device limits at 1, mode 2 raises the minimum to the forced value, and
    // other values leave the minimum at 1.
    int32_t s_AnisoMode = 1;
    int32_t s_ForcedMinAniso = 9;
    int32_t s_GlobalMaxAniso = 16;
    int32_t s_MasterTextureLimit = 0;
    // A borrowed pointer: the table must stay alive until another one, or null, is set.
    const TextureReloadListeners* s_ReloadListeners = nullptr;

    // Sprites are flagged even when no listener is installed.
    void TellReloadListeners(bool unloaded, bool reloaded)
    {
        if (s_ReloadListeners != nullptr && s_ReloadListeners->notifyProceduralMaterials != nullptr)
            s_ReloadListeners->notifyProceduralMaterials(unloaded, reloaded);
        FlagAllSpritesDirty();
    }

    // Creates the registry on demand, so registration works whether or not InitializeClass has
    // run.
    dynamic_array<RegistryEntry>& Registry()
    {
        if (s_Registry == nullptr)
            s_Registry = KAVRI_NEW(dynamic_array<RegistryEntry>, kMemTexture)(kMemTexture);
        return *s_Registry;
    }

    // Returns the first entry whose id is not below the given one. That is the match if there is
    // one, otherwise the place to insert, and it may be end().
    RegistryEntry* LowerBound(dynamic_array<RegistryEntry>& registry, TextureID id)
    {
        return std::lower_bound(registry.begin(), registry.end(), id,
            [](const RegistryEntry& entry, TextureID key) { return entry.first < key; });
    }

    // Clearing the lowest set bit leaves nothing for 8 (8 & 7 = 0) but 4 for 6 (6 & 5). Zero also
    // passes.
    bool IsPowerOfTwo(int32_t v) { return (v & (v - 1)) == 0; }

    void CollectTextures(dynamic_array<Object*>& textures, bool sorted)
    {
        CollectObjectsOfType(&kTypeRecordTexture, textures, sorted);
    }
}

// The second column is used only when asked for and not zero. Row {7, 3} gives 3 for column 1 and
// 7 for column 0, while row {61, 0} gives 61 for both. A format outside the table gives 0.
int32_t TextureFormatToDeviceFormat(int32_t textureFormat, int32_t colorSpaceColumn)
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatTableSize)
        return 0;
    const int32_t* row = kDeviceFormats[textureFormat];
    return colorSpaceColumn == 1 && row[1] != 0 ? row[1] : row[0];
}

void SetTextureReloadListeners(const TextureReloadListeners* listeners)
{
    s_ReloadListeners = listeners;
}

const TypeRecord* Texture::GetTypeRecord()
{
    return &kTypeRecordTexture;
}

// The id comes from the backend device when there is one; without it the member keeps its default.
Texture::Texture(MemLabel label, ObjectCreationMode mode) : NamedObject(label)
{
    if (GfxDevice* device = GetBackendGfxDevice())
        m_TextureID = device->AllocateTextureID();
}

// Nothing is released here: the id and its registrations are given up in CleanupBeforeDestroy.
Texture::~Texture() = default;

void Texture::InitializeClass()
{
    Registry();
}

void Texture::CleanupClass()
{
    KAVRI_DELETE(s_Registry, kMemTexture);
    s_Registry = nullptr;
}

// Erases the run of entries equal to the id. Registration keeps ids unique, so the run holds one
// entry at most, and an unknown id erases an empty range.
void Texture::UnregisterTextureID(TextureID textureID)
{
    if (s_Registry == nullptr)
        return;
    RegistryEntry* first = LowerBound(*s_Registry, textureID);
    RegistryEntry* last = first;
    while (last != s_Registry->end() && last->first == textureID)
        ++last;
    s_Registry->erase(first, last);
}

// The order matters: the registry and the global properties are searched by id, so both are
// cleared while the id is still held. It is freed after that, and zeroing it keeps a second call
// from freeing it again.
void Texture::CleanupBeforeDestroy()
{
    UnregisterTextureID(m_TextureID);
    // Global properties that name the id would bind a texture that no longer exists.
    ClearGlobalTextureReferences(m_TextureID);
    if (m_TextureID != 0)
    {
        if (GfxDevice* device = GetBackendGfxDevice())
            device->FreeTextureID(m_TextureID);
        m_TextureID = 0;
    }
    NamedObject::CleanupBeforeDestroy();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // The comparison must come before the base call, which replaces the name it compares against.
    if (m_TextureID != 0 && std::strcmp(name, GetName()) != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->SetTextureName(m_TextureID, name);
    }
    NamedObject::SetName(name);
}

// Outside linear rendering the stored colour space is ignored and 0 is reported, which keeps the
// device on the first format column.
int32_t Texture::GetActiveColorSpaceValue() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

// Sends filter, wrap, anisotropy and bias together with facts about the texture that affect
// sampling. A texture counts as non-power-of-two when either side fails the test: 256 x 100 does,
// 256 x 64 does not.
void Texture::ApplySettings()
{
    const bool nonPowerOfTwo = !(IsPowerOfTwo(GetDataWidth()) && IsPowerOfTwo(GetDataHeight()));
    m_TextureSettings.Apply(GetTextureID(), TextureDimension(GetDimension()), HasMipMap(), GetActiveColorSpaceValue(),
        TextureComparisonMode(GetSamplerKind()), nonPowerOfTwo);
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

// Sets the sign from the absolute value, so repeated calls do not toggle it. Devices that need no
// render texture flip leave it alone.
void Texture::SetTexelHeightSign(bool positive)
{
    if (GetGraphicsCaps().noRenderTextureFlip)
        return;
    m_TexelSizeY = positive ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // NaN compares unequal to everything, itself included, so it always applies.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapModeU(int32_t mode)
{
    if (m_TextureSettings.m_WrapU == mode)
        return;
    m_TextureSettings.m_WrapU = mode;
    ApplySettings();
}

void Texture::SetWrapModeV(int32_t mode)
{
    if (m_TextureSettings.m_WrapV == mode)
        return;
    m_TextureSettings.m_WrapV = mode;
    ApplySettings();
}

void Texture::SetWrapModeW(int32_t mode)
{
    if (m_TextureSettings.m_WrapW == mode)
        return;
    m_TextureSettings.m_WrapW = mode;
    ApplySettings();
}

// Changes all three axes with one ApplySettings call, where the single-axis setters would make up
// to three.
void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void* Texture::GetNativeHandle() const
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_TextureID) : nullptr;
}

// Deletes the object when the count reaches exactly zero, so callers must not touch the texture
// after their last release. Each release needs an earlier AddUsage.
void Texture::ReleaseUsage()
{
    if (--m_UsageCount == 0)
        DeleteObject(this);
}

// The force flag exists for changed limits: the mode is then the same, yet the device and every
// texture still need the new values.
void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(s_ForcedMinAniso, s_GlobalMaxAniso);
    else
        SetGlobalAnisoLimits(1, s_GlobalMaxAniso);
    // Limits are set on the device first, then each texture applies its settings again under them.
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int32_t Texture::GetAnisotropicFilteringMode()
{
    return s_AnisoMode;
}

// Passing -1 selects the defaults, 9 for the minimum and 16 for the maximum. With (4, -1) the pair
// becomes 4 and 16: mode 2 then sets limits (4, 16) and mode 1 sets (1, 16).
void Texture::SetGlobalAnisotropicFilteringLimits(int32_t forcedMin, int32_t globalMax)
{
    if (forcedMin == -1)
        forcedMin = 9;
    if (globalMax == -1)
        globalMax = 16;
    if (forcedMin == s_ForcedMinAniso && globalMax == s_GlobalMaxAniso)
        return;
    // Stored before the forced call below, which reads them back.
    s_ForcedMinAniso = forcedMin;
    s_GlobalMaxAniso = globalMax;
    SetAnisotropicFilteringMode(s_AnisoMode, true);
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reloads, so code that asks for the limit while reloading sees the new one.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, false);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        // Procedural textures are left to the listener, and textures that cannot restore their
        // data must not be unloaded.
        if (texture->GetType() == &kTypeRecordProceduralTexture || !texture->CanReloadData())
            continue;
        texture->UnloadFromDevice(false);
        texture->ReloadToDevice();
    }
    TellReloadListeners(true, true);
}

int32_t Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, true);
    // Ids are gathered up front because the object pointers may not survive the loop.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (Object* object : textures)
        ids.push_back(object->GetInstanceID());
    for (int32_t id : ids)
    {
        // Resolved again by id: an unload or reload may destroy other textures.
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTexture) || object->GetType() == &kTypeRecordProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromDevice(forceUnloadAll);
        if (reload)
            texture->ReloadToDevice();
    }
    TellReloadListeners(unload, reload);
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (s_Registry == nullptr)
        return nullptr;
    RegistryEntry* entry = LowerBound(*s_Registry, textureID);
    return entry != s_Registry->end() && entry->first == textureID ? entry->second : nullptr;
}

// The first registration of an id wins, and a later one with another texture is ignored. Inserting
// at the lower bound keeps the array sorted, which the binary searches depend on.
void Texture::RegisterTextureID(TextureID textureID, Texture* texture)
{
    dynamic_array<RegistryEntry>& registry = Registry();
    RegistryEntry* entry = LowerBound(registry, textureID);
    if (entry != registry.end() && entry->first == textureID)
        return;
    registry.insert(entry, RegistryEntry(textureID, texture));
}

size_t Texture::GetRegisteredTextureCount()
{
    return s_Registry != nullptr ? s_Registry->size() : 0;
}

// Uploads a mip chain after dropping top levels for the quality limit and then for the device's
// maximum size. Crunched data is unpacked first, since level sizes can only be summed for the
// unpacked format. It returns false without a device, when unpacking fails or when the data is too
// short; a texture still too large for the device gets a placeholder and counts as uploaded.
bool Texture::UploadTexture2DWithLimits(const TextureUploadRecord& record)
{
    GfxDevice* device = record.device;
    if (device == nullptr)
        return false;
    int32_t format = record.format;
    uint32_t flags = record.uploadFlags;
    const uint8_t* data = record.data;
    int64_t size = record.dataSize;
    uint8_t* decompressed = nullptr;
    if (IsCrunchedTextureFormat(TextureFormat(format)))
    {
        if (data == nullptr)
            return false;
        // A Crunch file states its size in 32 bits: a larger count cannot be one.
        if (size >= 0 && size <= int64_t(UINT32_MAX))
        {
            // Size and format go in describing the packed data and are read back describing the
            // unpacked data.
            uint32_t unpackedSize = uint32_t(size);
            TextureFormat unpackedFormat = TextureFormat(format);
            decompressed = static_cast<uint8_t*>(DecompressCrunchedTexture(data, unpackedSize, unpackedFormat, record.mipCount, record.width,
                record.height, 1, kMemTempAlloc));
            size = unpackedSize;
            format = int32_t(unpackedFormat);
        }
        // Reached both when unpacking fails and when the size did not fit in 32 bits.
        if (decompressed == nullptr)
        {
            ErrorString(Format(kCrunchDecompressFailedError, record.width, record.height, record.format, record.mipCount).c_str());
            return false;
        }
        data = decompressed;
        flags &= ~1u;
    }

    int32_t width = record.width, height = record.height, mipCount = std::max(record.mipCount, 1);
    // At least one level must remain, so a single-level texture skips nothing whatever the limit.
    int32_t skip = std::min(record.masterTextureLimit, mipCount - 1);
    // Backs off until both sides are at least 8. A 64 x 16 texture with limit 2 would shrink to 16
    // x 4, so one level is skipped and 32 x 8 is kept.
    while (skip > 0 && ((width >> skip) <= 7 || (height >> skip) <= 7))
        --skip;
    // Data that has already lost a level has one fewer left to drop.
    if (skip > 0 && record.alreadyReduced)
        --skip;

    // Byte counts in 64 bits, so that a huge chain cannot wrap the sum on any build.
    int64_t stepped = 0;
    int32_t levels = 0;
    // Adds the current level's bytes before halving, so stepped is the offset of the next level.
    // For 64 x 64 RGBA32 it becomes 16384 and the size 32 x 32. Sides stop at 1, as in any mip
    // chain.
    auto stepOver = [&]() {
        stepped += ComputeImageByteSize64(width, height, TextureFormat(format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++levels;
    };
    for (int32_t i = 0; i < skip; ++i)
        stepOver();
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    // Keeps dropping levels for the device, but not the last one. A 4096 texture under a maximum
    // of 2048 steps once if it has mips, and stays too large if it has none.
    while (levels < mipCount - 1 && (width > maxSize || height > maxSize))
        stepOver();

    bool uploaded = true;
    if (width > maxSize || height > maxSize)
    {
        // One pixel stands in for the texture, so its id still has something to sample.
        static const uint8_t kPlaceholderPixel[4] = {0xFF, 0x80, 0x80, 0xFF};
        device->UploadTexture2D(record.textureID, 2, kPlaceholderPixel, 4, 1, 1, TextureFormatToDeviceFormat(5, record.colorSpaceColumn),
            1, flags);
    }
    else if (stepped > size || size - stepped > INT32_MAX)
    {
        // The data must hold the levels stepped over: a shorter buffer would put the position past its end.
        ErrorString(Format("Texture upload data is too small (%lld bytes for %dx%d format %d mips %d)", (long long)size,
            record.width, record.height, format, mipCount).c_str());
        uploaded = false;
    }
    else
    {
        // Pointer, byte count, size and level count must all describe the same first kept level,
        // so each is reduced by what was stepped over.
        device->UploadTexture2D(record.textureID, 2, data + stepped, int32_t(size - stepped), width, height,
            TextureFormatToDeviceFormat(format, record.colorSpaceColumn), mipCount - levels, flags);
    }
    // Freed after the upload call, as data may point into this buffer.
    if (decompressed != nullptr)
        KAVRI_FREE(kMemTempAlloc, decompressed);
    return uploaded;
}

// Describes the texture in a request and hands it to the upload manager. The early returns leave
// the fence as it was, and FinishStreamedUpload reports a fence without a request.
void Texture::QueueStreamedUpload(int32_t uploadFlags, int32_t count)
{
    if (m_StreamData.path.empty())
        return;
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr)
        return;
    AsyncUploadRequest* request = manager->AllocateRequest();
    if (request == nullptr)
        return;
    request->textureID = m_TextureID;
    request->name = GetName();
    // Empty for a texture no file holds: the stream path is then checked against the roots alone.
    request->ownerPath = GetPersistentStore().PathOfInstanceID(GetInstanceID());
    // The low 16 bits carry the fallback format and bit 16 the downscale flag: format 4 with
    // downscaling gives 0x10004.
    request->producerValue = uint32_t(m_ForcedFallbackFormat & 0xFFFF) | (m_DownscaleFallback ? 0x10000u : 0u);
    request->width = GetWidth();
    request->height = GetHeight();
    request->uploadFlags = uploadFlags;
    request->mipBias = m_TextureSettings.m_MipBias;
    request->packed = PackUploadSettings(GetMipmapCount(), m_TextureSettings.m_Aniso, GetDimension(), m_LightmapFormat,
        m_TextureSettings.m_FilterMode, m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, m_TextureSettings.m_WrapW);
    request->flags = uint8_t(GetActiveColorSpaceValue() & kUploadColorSpaceMask);
    request->texture = this;
    FillUploadCommand(*request, count);
    // Kept so that FinishStreamedUpload can wait for exactly this request and version.
    m_UploadFence = manager->QueueUpload(request);
}

// Returns whether the texture is streamed, not whether the upload succeeded: a missing request is
// logged and still gives true. False tells the caller that there is no stream to finish.
bool Texture::FinishStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TextureID, this);
    if (m_UploadFence.request == nullptr)
    {
        ErrorStringObject(kNoStreamedTextureDataError, GetInstanceID());
        return true;
    }
    // Waiting is needed only for an upload still under way, and is skipped when there is no
    // device.
    if (!AsyncUploadManager::IsUploadDone(m_UploadFence.request, m_UploadFence.version))
    {
        if (GfxDevice* device = GetGfxDevice())
            SyncAsyncResourceUpload(*device, m_TextureID, m_UploadFence.request, m_UploadFence.version,
                QualitySettings::GetAsyncUploadBufferSize());
    }
    return true;
}

// True means that the pixels were missing on an unreadable texture and a reload was attempted.
// Textures that exist in no file only get their settings applied again.
bool Texture::ReloadFromDiskIfDataMissing(const void* cpuData, bool readable)
{
    if (cpuData != nullptr || readable)
        return false;
    // Reading the object back can overwrite sampler settings changed at run time, so they are
    // saved here and restored before being applied.
    const GLTextureSettings kept = m_TextureSettings;
    if (IsPersistent())
        GetPersistentStore().ReloadObjectFromDisk(this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

namespace
{
    // Looks among live objects before loading. Id 0, a failed load and an object of another type
    // all give null.
    Texture* ResolveTexture(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindObjectByInstanceID(instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        return object != nullptr && object->IsDerivedFrom(Texture::GetTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
    }
}

// Ids that do not resolve are skipped, and an id given twice is counted twice, so the release must
// be made with the same three ids.
void RetainTextureTriple(int32_t first, int32_t second, int32_t third)
{
    for (int32_t id : {first, second, third})
        if (Texture* texture = ResolveTexture(id))
            texture->AddUsage();
}

void ReleaseTextureTriple(int32_t first, int32_t second, int32_t third)
{
    // Each id is resolved just before its release, so a texture deleted by an earlier turn is not
    // reached through an old pointer.
    for (int32_t id : {first, second, third})
        if (Texture* texture = ResolveTexture(id))
            texture->ReleaseUsage();
}

// The order of these calls is the order of the stored fields, so changing it changes the
// serialized layout. Align pads the end so that fields of derived classes start on a boundary.
template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

// The template body is in this source file, so each transfer type used elsewhere has to be
// instantiated here or it will not link.
template void Texture::Transfer(StreamWriteTransfer& transfer);
template void Texture::Transfer(StreamReadTransfer& transfer);
template void Texture::Transfer(PPtrRemapTransfer& transfer);
template void Texture::Transfer(TypeTreeBuildTransfer& transfer);
template void Texture::Transfer(TypeTreeReadTransfer& transfer);

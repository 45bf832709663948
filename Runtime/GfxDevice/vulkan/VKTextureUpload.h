// Texture images from engine data: a device-supported format is chosen for the engine format, the
// image is created, the pixels are converted on the CPU when the chosen format differs (software
// decompression or the image blitter), staged in one host-visible buffer and copied with one
// command for every layer and mip. Also render-texture images, a copy of an image in another
// format, and the upload of one rectangle of one mip. Called on the thread that owns the recorder.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKImage.h"

#include <cstdint>

class VKBufferManager;
class VKCommandRecorder;

struct VKTextureUploadContext
{
    VKImageCreationContext image;
    // Staging buffers.
    VKBufferManager* bufferManager;
};

// All mips of layer 0, then of layer 1 and so on; each mip holds its depth slices one after the
// other, each the size of one 2D image of that mip in the source format. A null data pointer
// uploads nothing. dataSize bounds every read: data shorter than the chain is refused.
struct VKTextureSourceData
{
    const uint8_t* data;
    uint32_t dataSize;
    uint32_t layerCount;
};

// The bytes of one rectangle of one mip: rowBytes x rows bytes.
struct VKSubImageData
{
    const uint8_t* data;
    uint32_t rowBytes;
    uint32_t rows;
};

// How CreateTextureImage turns source pixels into the chosen format.
enum VKTextureConversion : int32_t
{
    kVKTextureCopy = 0,
    kVKTextureDecompress = 1,
    kVKTextureBlit = 2,
};

// Formats without an sRGB variant lose the sRGB request before the format search.
bool TextureFormatHasSRGBVariant(int32_t textureFormat);
VKTextureConversion ChooseTextureConversion(int32_t sourceFormat, int32_t chosenFormat);
// The least common multiple of the format's block size and 4.
uint32_t StagingAlignment(VkFormat format);

// Null (after the console warning) for a format the device cannot sample in any fallback, when the
// image cannot be made, or when the staging buffer cannot. Without source pixels the image keeps
// layout UNDEFINED; with them it ends in SHADER_READ_ONLY_OPTIMAL.
VKImage* CreateTextureImage(const VKTextureUploadContext& context, VKCommandRecorder* recorder, int32_t dimension,
    const VKTextureSourceData& source, VkExtent3D extent, int32_t textureFormat, bool sRGB, uint32_t mipCount,
    VkImageUsageFlags usage, uint32_t samples);
// Storage usage with sRGB makes a linear image with sRGB main views and a linear storage view.
VKImage* CreateRenderTextureImage(const VKTextureUploadContext& context, int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t renderTextureFormat, bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples);
// Every mip of every layer of source copied into a new image of the format, left in
// TRANSFER_DST_OPTIMAL; the source returns to its layout.
VKImage* CreateReformattedCopy(const VKTextureUploadContext& context, VKCommandRecorder* recorder, VKImage* source, int32_t dimension,
    int32_t textureFormat, bool sRGB);
// The image returns to its layout afterwards. False, with nothing recorded, when no staging buffer
// could be made.
bool UploadSubImage(const VKTextureUploadContext& context, VKCommandRecorder* recorder, VKImage* image, const VKSubImageData& data,
    uint32_t mip, VkOffset2D offset, VkExtent3D extent);

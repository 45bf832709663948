// The image transfer operations every copy, conversion, mip generation, resolve, clear and
// read-back of the device goes through. Each surrounds its transfer command with barriers into a
// transfer layout and back to the layout the image was in, so no image's tracked layout changes.
// Called on the thread that owns the recorder.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstdint>

class VKBufferManager;
class VKBufferResource;
class VKCommandRecorder;
class VKImage;

// TRANSFER for the two transfer layouts, ALL_GRAPHICS for every other.
VkPipelineStageFlags TransferStageForLayout(VkImageLayout layout);

// Moves a whole image into a temporary layout and back to the tracked one, leaving the record's
// fields alone.
class LayoutGuard
{
public:
    void Begin(VKCommandRecorder* recorder, VKImage* image, VkImageLayout temporaryLayout);
    void End();

private:
    VKCommandRecorder* m_Recorder = nullptr;
    VKImage* m_Image = nullptr;
    VkImageLayout m_SavedLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkAccessFlags m_SavedAccess = 0;
    VkImageLayout m_TemporaryLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkAccessFlags m_TemporaryAccess = 0;
};

// Layer arguments below 0 mean every layer of the image; offsets and extents are in texels.
void ClearImageColor(VKCommandRecorder* recorder, VKImage* image, const uint32_t color[4]);
void ClearImageDepthStencil(VKCommandRecorder* recorder, VKImage* image, float depth, uint32_t stencil);
// Same formats; the extent is taken at the source mip (block- and 1-clamped).
void CopyImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationOffset);
// A nearest-filter blit of the same size when the formats differ; false, with nothing recorded,
// when they cannot be blitted or either has depth or stencil.
bool CopyImageRegionConverting(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip,
    VkOffset3D sourceOffset, VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip,
    VkOffset3D destinationOffset);
// Scaled, linear filtering.
void BlitImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceCorner0,
    VkOffset3D sourceCorner1, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationCorner0,
    VkOffset3D destinationCorner1);
void ResolveImageLevel(VKCommandRecorder* recorder, VKImage* source, VKImage* destination, int32_t layer, uint32_t mip);
void ResolveImageRegion(VKCommandRecorder* recorder, VKImage* source, int32_t sourceLayer, uint32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, VKImage* destination, int32_t destinationLayer, uint32_t destinationMip, VkOffset3D destinationOffset);
// A host-visible, coherent buffer with the region of mip 0 of the layer (a cube face or array
// slice), tightly packed, last used at the recorder's fence value; null (nothing recorded) when no
// buffer could be made.
VKBufferResource* ReadbackImageRegion(VKCommandRecorder* recorder, VKImage* image, VKBufferManager* bufferManager, VkOffset3D offset,
    VkExtent3D extent, uint32_t layer = 0);
// Levels 1 and up from level 0, each from the one before.
void GenerateMips(VKCommandRecorder* recorder, VKImage* image, int32_t layer);
void CopyWholeImage(VKCommandRecorder* recorder, VKImage* source, VKImage* destination);
bool CopyWholeImageConverting(VKCommandRecorder* recorder, VKImage* source, VKImage* destination);

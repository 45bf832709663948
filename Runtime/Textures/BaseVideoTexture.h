// BaseVideoTexture: the base of textures whose pixels a decoder or a camera makes at run time. It
// owns a CPU buffer of 32-bit pixels (rows bottom-up, one spare row in front in memory), the device
// texture made from it, the per-frame upload and the playing flag, and the two colour conversions
// both kinds need: Y'CbCr 4:2:0 frames of movies and packed YUYV frames of cameras, through shared
// fixed-point BT.601 tables. Every live video texture is in one list the audio module drives.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Textures/Texture.h"

#include <cstddef>
#include <cstdint>

class ImageBuffer;

inline constexpr const char* kVideoTextureNPOTWarning = "Warning! Video texture requires non-power-of-two-textures support in hardware.";

// One decoded 4:2:0 frame. Strides may be negative (a decoder that hands its planes bottom-up).
// width and height are the picture's, not the coded frame's; offsets place the picture in the
// coded planes.
struct YCbCr420Frame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t uvStep = 1;
};

// The fixed-point BT.601 studio-range tables (built once per process).
struct VideoYUVTables
{
    int32_t luma[256];
    int32_t redFromV[256];
    int32_t greenFromV[256];
    int32_t greenFromU[256];
    int32_t blueFromU[256];
    uint8_t clampStorage[1024];
    // Any value from -384 to 639 maps to its clamped byte.
    const uint8_t* Clamp() const { return clampStorage + 384; }
};
const VideoYUVTables& GetVideoYUVTables();

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabel label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_Width) * size_t(m_Height) * 4u; }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromDevice(bool) override { UnloadFromGfxDevice(false); }
    void ReloadToDevice() override { UploadToGfxDevice(); }
    virtual void UnloadFromGfxDevice(bool) {}
    virtual void UploadToGfxDevice() {}

    // The video texture's own operations, in this order for every video texture class.
    virtual void InitVideoMemory(int32_t width, int32_t height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    virtual void UploadTextureData();
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void OnBeforeRenderNotification() {}
    virtual void OnAfterRenderNotification() {}
    virtual int32_t GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual int32_t GetBufferTextureFormat() const { return 5; }

    bool ExtractImage(ImageBuffer& destination, int32_t blitMode) const;

    // Converts into the pixel buffer (flipped vertically; the alpha byte is left alone). Nothing
    // happens without a buffer or U samples. Only the buffer's width x height pixels are written:
    // a frame larger than the buffer is cut, an odd width converts its last column alone.
    void ConvertYCbCr420Frame(const YCbCr420Frame& frame);
    // Packed Y0 U Y1 V rows of sourceWidth pixels, sourceHeight rows, into ARGB32 pixels (flipped);
    // never reads past the source frame when it is smaller than the buffer.
    void ConvertYUYVFrame(const uint8_t* bytes, int32_t sourceWidth, int32_t sourceHeight);

    bool GetDidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool value) { m_DidUpdateThisFrame = value; }
    bool GetKeepsPixelBuffer() const { return m_KeepsPixelBuffer; }
    void SetKeepsPixelBuffer(bool keep) { m_KeepsPixelBuffer = keep; }
    // The bytes the pixel buffer's allocation spans (the spare row included); 0 without one.
    size_t GetAllocatedBytes() const { return m_AllocatedBytes; }

    // The live video textures, in the order they were loaded.
    static const dynamic_array<BaseVideoTexture*>& GetVideoTextures();

protected:
    // Creates the device texture from the buffer and enters its id (needs a buffer).
    void CreateDeviceTexture();
    // Re-creates the device texture from the buffer, then the fixed sampling parameters.
    void UploadInitialData();
    void ApplyVideoSamplingParameters();
    int32_t GetDeviceFormat() const;
    void SetPlayingFlag(bool playing) { m_IsPlaying = playing; }

    uint32_t* m_ImageBuffer = nullptr;
    void* m_Allocation = nullptr;
    size_t m_AllocatedBytes = 0;
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_KeepsPixelBuffer = true;
};

// Image copies with all four blit modes: the blitter's copy, point and bilinear modes and the
// high-quality resampling mode, which works in an intermediate format the resampler understands;
// plus row and colour conversions built on them and small operations on 32-bit colour images.
#pragma once

#include "Runtime/Images/ImageBlitter.h"
#include "Runtime/Math/Color.h"

// Mode 0 to 2 go to the blitter (flipped with flip); mode 3 resamples; any other does nothing.
void BlitImage(ImageBuffer& destination, const ImageBuffer& source, bool sRGB, int32_t mode, bool flip);
// The intermediate format of a resampling blit; 0 when there is none.
TextureFormat SelectResampleFormat(TextureFormat sourceFormat, TextureFormat destinationFormat);
// Both images in the same resampler format; the destination's size is the target.
void ResampleImage(const ImageBuffer& source, ImageBuffer& destination, bool sRGB);
// The reducing kernel of HDR images, (27 M(x) + 2) / 35 inside |x| < 2 with M the Mitchell kernel.
float HDRReducingKernel(float x);
// One separable pass with that kernel over count samples spaced stride floats apart, clamping at
// the edges: in has inCount samples, out outCount (fewer).
void ReduceSamplesHDR(const float* in, int32_t inCount, int32_t inStride, float* out, int32_t outCount, int32_t outStride);

void ConvertImageBuffer(ImageBuffer& destination, const ImageBuffer& source, int32_t width, int32_t height,
    TextureFormat format, int32_t mode);
void ConvertPixelRow(const uint8_t* source, TextureFormat sourceFormat, uint8_t* destination, TextureFormat destinationFormat,
    int32_t count);
void ConvertImageToColor32(const uint8_t* source, TextureFormat sourceFormat, ColorRGBA32* destination, int32_t width,
    int32_t height, int32_t destinationRowBytes);

// 0 for RGBA32, 1 for ARGB32; any other format reports "Unsupported" and gives -1.
int32_t GetColor32ChannelOrder(TextureFormat format);
void MultiplyColorByAlpha(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format, uint32_t factor);
void SetAlphaChannel(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format, uint32_t value);
void CopyRedToAlpha(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format);

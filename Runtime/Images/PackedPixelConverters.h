// Row converters between the twelve packed integer pixel formats, the table of direct pairs, the
// planner that chains two converters through ARGB32, and the argument record of every row
// function of the blitter.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

struct BlitRowArgs
{
    void* dst;
    const void* src;
    // Scalers only: the lower source row of a bilinear pair, and the 16.16 source position and step.
    const void* srcNext;
    uint32_t count;
    uint32_t x;
    uint32_t xStep;
    // Packed bilinear scalers read 0..65535; float scalers the same value times 2^-16.
    union
    {
        uint32_t yFraction;
        float yFractionFloat;
    };
};

typedef void (*BlitRowFunc)(const BlitRowArgs& args);

enum PackedFormatClass : int32_t
{
    kPackedClassNone = 0,
    kPackedClassLuminance8 = 1,
    kPackedClassAlpha8 = 2,
    kPackedClassRGB565 = 3,
    kPackedClassRGB24 = 4,
    kPackedClassARGB1555 = 5,
    kPackedClassARGB4444 = 6,
    kPackedClassARGB32 = 7,
    kPackedClassBGR24 = 8,
    kPackedClassABGR32 = 9,
    kPackedClassRGBA4444 = 10,
    kPackedClassBGRA32 = 11,
    kPackedClassRGBA32 = 12,
    kPackedClassCount = 13,
};

PackedFormatClass GetPackedFormatClass(TextureFormat format);

// The luminance weights of one 8-bit value: trunc(i x 0.299), trunc(i x 0.587), trunc(i x 0.114)
// in single precision. Constant data, complete before any conversion.
struct LuminanceTableEntry
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t unused;
};
const LuminanceTableEntry* GetLuminanceTable();
uint8_t ComputeLuminance(uint8_t r, uint8_t g, uint8_t b);

// Kind 0: the direct converter between the formats' classes, or null. Kind 1: the nearest row
// scaler for the source format's pixel size; kind 2: the bilinear scaler of its class (RowScalers.h).
BlitRowFunc GetPackedRowFunc(int32_t kind, TextureFormat source, TextureFormat destination);

// One step, or two through an intermediate row; owns that row. Usable when first (and, in two
// steps, second) is set.
struct PackedConversionPlan
{
    bool twoStep = false;
    BlitRowFunc first = nullptr;
    BlitRowFunc second = nullptr;
    uint8_t* scratch = nullptr;
    uint32_t scratchCapacity = 0;
    int32_t scratchElementSize = 0;
    // Pixel sizes of the source and destination rows: when both are known, two steps run over
    // pieces of the row that stay in the first-level cache (0: the whole row at once).
    int32_t sourcePixelBytes = 0;
    int32_t destinationPixelBytes = 0;

    PackedConversionPlan() = default;
    // The direct converter when there is one, else two steps through rows of scratchElementSize
    // bytes per pixel.
    PackedConversionPlan(BlitRowFunc direct, BlitRowFunc firstStep, BlitRowFunc secondStep, int32_t scratchElementSize);
    PackedConversionPlan(const PackedConversionPlan&) = delete;
    PackedConversionPlan& operator=(const PackedConversionPlan&) = delete;
    PackedConversionPlan(PackedConversionPlan&& other);
    PackedConversionPlan& operator=(PackedConversionPlan&& other);
    ~PackedConversionPlan();

    // Fills the two pixel sizes from the formats' layouts.
    void SetPixelBytes(TextureFormat source, TextureFormat destination);
    bool IsUsable() const { return first != nullptr && (!twoStep || second != nullptr); }
    // Converts count pixels; false (nothing written) when the plan is unusable or the
    // intermediate row cannot be allocated. The intermediate row grows, never shrinks.
    bool ConvertRow(void* dst, const void* src, uint32_t count);
};

PackedConversionPlan PlanPackedConversion(TextureFormat source, TextureFormat destination);

// Row converters of the eight float and half formats: between any two of them, to ARGB32 and from
// ARGB32, with the three planners the blitter uses. Every half goes through the engine's one
// HalfToFloat and FloatToHalf.
#pragma once

#include "Runtime/Images/PackedPixelConverters.h"

enum FloatFormatKind : int32_t
{
    kFloatKindNone = -1,
    kFloatKindRFloat = 0,
    kFloatKindRGFloat = 1,
    kFloatKindRGBFloat = 2,
    kFloatKindRGBAFloat = 3,
    kFloatKindARGBFloat = 4,
    kFloatKindRHalf = 5,
    kFloatKindRGHalf = 6,
    kFloatKindRGBAHalf = 7,
    kFloatKindCount = 8,
};

FloatFormatKind GetFloatFormatKind(TextureFormat format);

// Null on the diagonal and for kinds outside 0 to 7.
BlitRowFunc GetFloatToFloatRowFunc(FloatFormatKind source, FloatFormatKind destination);
BlitRowFunc GetFloatToARGB32RowFunc(FloatFormatKind source);
BlitRowFunc GetARGB32ToFloatRowFunc(FloatFormatKind destination);

// Channel arithmetic shared by the converters.
uint8_t FloatChannelToByte(float value);
float ByteChannelToFloat(uint8_t value);

PackedConversionPlan PlanFloatConversion(TextureFormat source, TextureFormat destination);
PackedConversionPlan PlanFloatToPackedConversion(TextureFormat source, TextureFormat destination);
PackedConversionPlan PlanPackedToFloatConversion(TextureFormat source, TextureFormat destination);

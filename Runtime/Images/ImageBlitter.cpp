// Row-by-row image copies, conversions and nearest or bilinear resizes. Built with
// -ffp-contract=off like the scalers, so that no contraction changes a float blend.
#include "Runtime/Images/ImageBlitter.h"

#include "Runtime/Images/FloatPixelConverters.h"
#include "Runtime/Images/PackedPixelConverters.h"
#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Images/RowScalers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Widths times 65536 must stay inside a signed 32-bit integer.
constexpr int32_t kMaxScaledSize = 32767;

// Only logs, with the formats as their enum numbers; the caller has to return by itself before
// touching the destination.
void ReportRemapping(TextureFormat source, TextureFormat destination)
{
    ReportLogEntry(Format("Remapping between formats %d -> %d is not supported", int(source), int(destination)).c_str(),
        0, "", __LINE__, kLogModeError);
}

// Negative sizes count as empty too, so the code after this check can divide by widths and heights
// and cast them to unsigned.
bool IsEmpty(const ImageBuffer& image)
{
    return image.m_Width <= 0 || image.m_Height <= 0 || image.m_Data == nullptr;
}

bool IsFloatOrHalf(TextureFormat format)
{
    return IsFloatTextureFormat(format) || IsHalfFloatTextureFormat(format);
}

int32_t BytesPerPixel(TextureFormat format)
{
    return GetPixelFormatInfo(format).bytesPerPixel;
}

// Requires equal formats, because the bytes are moved unconverted. Rows are located through
// GetRowPtr on each side, so the strides may differ or be negative.
void CopyRows(const ImageBuffer& source, ImageBuffer& destination)
{
    const int32_t rows = std::min(source.m_Height, destination.m_Height);
    // Copying 4x4 RGBA32 into 2x2 moves 2 * 4 = 8 bytes in each of two rows. Row padding and
    // pixels outside the common rectangle keep their contents.
    const size_t bytes = size_t(std::min(source.m_Width, destination.m_Width)) * size_t(BytesPerPixel(destination.m_Format));
    for (int32_t row = 0; row < rows; ++row)
        std::memmove(destination.GetRowPtr(row), source.GetRowPtr(row), bytes);
}

// Shared last step of the unscaled conversions. An unusable plan is reported before the first row,
// so a refusal leaves the destination untouched.
void RunConversionPlan(ImageBuffer& destination, const ImageBuffer& source, PackedConversionPlan& plan)
{
    if (!plan.IsUsable())
    {
        ReportRemapping(source.m_Format, destination.m_Format);
        return;
    }
    const int32_t rows = std::min(source.m_Height, destination.m_Height);
    // Like CopyRows, this covers the common top-left rectangle; differing sizes crop here and
    // never scale.
    const uint32_t count = uint32_t(std::min(source.m_Width, destination.m_Width));
    for (int32_t row = 0; row < rows; ++row)
        plan.ConvertRow(destination.GetRowPtr(row), source.GetRowPtr(row), count);
}

// Start and step of each axis in 16.16 fixed point: the high 16 bits are the source pixel or row,
// the low 16 bits the blend weight towards the next one.
struct Steps
{
    uint32_t x0, xStep, y0, yStep;
};

// Reductions sample at pixel centres; enlargements and equal sizes pin the first pixel to the
// first source pixel and spread the rest up to the last.
void BilinearAxis(int32_t sourceSize, int32_t destinationSize, uint32_t& start, uint32_t& step)
{
    if (destinationSize < sourceSize)
    {
        // For 4 to 2 the step is 0x20000 and the start 0x10000 - 0x8000 = 0x8000, giving positions
        // 0.5 and 2.5. A reduction's step is at least 0x10000, so the unsigned subtraction cannot
        // wrap.
        step = uint32_t(int32_t(sourceSize << 16) / destinationSize);
        start = (step >> 1) - 0x8000;
    }
    else
    {
        start = 0;
        // For 2 to 4 the step is 65536 / 3 = 21845, and the last pixel lands on 65535, just short
        // of source pixel 1. Rounding down keeps positions from passing the last source pixel. A
        // destination size of 1 gets here only with a source size of 1, where the substitute
        // divisor avoids dividing by zero and the step is 0.
        step = (uint32_t(sourceSize - 1) << 16) / uint32_t(destinationSize > 1 ? destinationSize - 1 : 1);
    }
}

// The axes are computed separately, so a resize may shrink one and enlarge the other. Both images
// must be non-empty and within kMaxScaledSize.
Steps ComputeSteps(const ImageBuffer& source, const ImageBuffer& destination, int32_t mode)
{
    Steps steps;
    if (mode == kBlitModeBilinear)
    {
        BilinearAxis(source.m_Width, destination.m_Width, steps.x0, steps.xStep);
        BilinearAxis(source.m_Height, destination.m_Height, steps.y0, steps.yStep);
    }
    else
    {
        // Starting half a step in picks centres: 4 to 2 has step 0x20000 and start 0x10000,
        // choosing pixels 1 and 3; 2 to 4 has step 0x8000 and start 0x4000, choosing 0, 0, 1, 1.
        steps.xStep = uint32_t(source.m_Width << 16) / uint32_t(destination.m_Width);
        steps.x0 = steps.xStep >> 1;
        steps.yStep = uint32_t(source.m_Height << 16) / uint32_t(destination.m_Height);
        steps.y0 = steps.yStep >> 1;
    }
    return steps;
}

// Picks the format in which the row scaler runs; any side that differs from it needs a conversion
// in ResizePacked.
TextureFormat ChooseWorkingFormat(TextureFormat source, TextureFormat destination, int32_t sourceWidth, int32_t destinationWidth, int32_t mode)
{
    if (source == destination)
        return source;
    // Converts on the narrower side: 8 to 4 scales in the source format and converts 4 pixels,
    // while 4 to 8 converts 4 pixels and then scales in the destination format.
    if (mode == kBlitModePoint)
        return destinationWidth < sourceWidth ? source : destination;
    // The position in this list decides, not which side has the format: RGBA4444 to RGB565 blends
    // in RGB565, which comes first. Reordering the list changes blended results.
    static const TextureFormat kBilinearOrder[] = {TextureFormat::kARGB32, TextureFormat::kABGR32, TextureFormat::kBGRA32,
        TextureFormat::kRGBA32, TextureFormat::kRGB24, TextureFormat::kBGR24, TextureFormat::kRGB565, TextureFormat::kARGB4444,
        TextureFormat::kRGBA4444, TextureFormat::kAlpha8, TextureFormat::kLuminance8};
    for (TextureFormat candidate : kBilinearOrder)
    {
        if (candidate == source || candidate == destination)
            return candidate;
    }
    return TextureFormat::kNone;
}

// Runs each destination row through up to three stages: source rows converted to the working
// format, one scaler call, and conversion to the destination format. Stages whose formats already
// match are skipped.
void ResizePacked(const ImageBuffer& source, ImageBuffer& destination, int32_t mode)
{
    const int32_t kind = mode == kBlitModePoint ? 1 : 2;
    TextureFormat working = ChooseWorkingFormat(source.m_Format, destination.m_Format, source.m_Width, destination.m_Width, mode);
    BlitRowFunc scaler = working == TextureFormat::kNone ? nullptr : GetPackedRowFunc(kind, working, working);
    // Either no listed format matched or the chosen one has no scaler. ARGB32 then serves, even
    // between equal formats, so ARGB1555 to ARGB1555 takes two conversions.
    if (scaler == nullptr)
    {
        working = TextureFormat::kARGB32;
        scaler = GetPackedRowFunc(kind, working, working);
    }
    const bool hasInput = working != source.m_Format;
    const bool hasOutput = working != destination.m_Format;
    PackedConversionPlan input;
    PackedConversionPlan output;
    if (hasInput)
        input = PlanPackedConversion(source.m_Format, working);
    if (hasOutput)
        output = PlanPackedConversion(working, destination.m_Format);
    // Checked before allocating or writing, so an unreachable format leaves the destination as it
    // was.
    if ((hasInput && !input.IsUsable()) || (hasOutput && !output.IsUsable()))
    {
        ReportRemapping(source.m_Format, destination.m_Format);
        return;
    }

    const Steps steps = ComputeSteps(source, destination, mode);
    // Sized for the wider row that needs buffering, plus one spare pixel. A 4-pixel source
    // converted to RGB24, with no output conversion, takes (4 + 1) * 3 = 15 bytes per slot.
    const size_t rowLength = size_t(std::max(hasInput ? source.m_Width : 0, hasOutput ? destination.m_Width : 0) + 1) * size_t(BytesPerPixel(working));
    uint8_t* block = nullptr;
    if (hasInput || hasOutput)
    {
        // One block holds three slots: two converted source rows and one scaled row. It is freed
        // through block, so the slot pointers can be swapped freely.
        block = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, rowLength * 3));
        if (block == nullptr)
            return;
    }
    uint8_t* slotA = block;
    uint8_t* slotB = block != nullptr ? block + rowLength : nullptr;
    uint8_t* scaled = block != nullptr ? block + rowLength * 2 : nullptr;
    // Source rows currently held in slotA and slotB; -1 matches no row, so the first pass has to
    // convert.
    int32_t rowA = -1;
    int32_t rowB = -1;

    uint32_t y = steps.y0;
    for (int32_t j = 0; j < destination.m_Height; ++j, y += steps.yStep)
    {
        const int32_t r = int32_t(y >> 16);
        // On the last source row the lower row repeats the upper, so the blend never reads past
        // the image.
        const int32_t rNext = r + 1 < source.m_Height ? r + 1 : r;
        const void* upper;
        const void* lower;
        if (!hasInput)
        {
            upper = source.GetRowPtr(r);
            lower = source.GetRowPtr(rNext);
        }
        else
        {
            // Converted rows are reused. Three rows enlarged bilinearly to five visit r = 0, 0, 1,
            // 1, 2; on reaching 1, the row already converted as the lower one is swapped in and
            // just row 2 is converted.
            if (rowA != r)
            {
                if (rowB == r)
                {
                    // Pointers and row numbers must be swapped together, or the cache would
                    // describe the wrong contents.
                    std::swap(slotA, slotB);
                    std::swap(rowA, rowB);
                }
                else
                {
                    input.ConvertRow(slotA, source.GetRowPtr(r), uint32_t(source.m_Width));
                    rowA = r;
                }
            }
            // Point mode leaves slotB unfilled and rowB at -1, so its scaler must not rely on
            // srcNext when the input is converted.
            if (mode == kBlitModeBilinear && rowB != rNext)
            {
                input.ConvertRow(slotB, source.GetRowPtr(rNext), uint32_t(source.m_Width));
                rowB = rNext;
            }
            upper = slotA;
            lower = slotB;
        }
        BlitRowArgs args = {};
        // Without an output conversion the scaler writes straight into the destination row.
        args.dst = hasOutput ? static_cast<void*>(scaled) : static_cast<void*>(destination.GetRowPtr(j));
        args.src = upper;
        args.srcNext = lower;
        args.count = uint32_t(destination.m_Width);
        args.x = steps.x0;
        args.xStep = steps.xStep;
        // Weight of the lower row: y = 0x18000 means row 1 with fraction 0x8000, half-way to row
        // 2.
        args.yFraction = y & 0xFFFF;
        scaler(args);
        if (hasOutput)
            output.ConvertRow(destination.GetRowPtr(j), scaled, uint32_t(destination.m_Width));
    }
    if (block != nullptr)
        KAVRI_FREE(kMemTempAlloc, block);
}

// Scales between images of one float format, reading source rows in place. The steps are bilinear
// whatever the caller's mode, so a point resize of float images blends too.
void ScaleFloatImageBilinear(const ImageBuffer& source, ImageBuffer& destination)
{
    if (source.m_Format != destination.m_Format)
    {
        ReportLogEntry("Bilinear floating-point blitter is not supported for different pixel formats", 0, "", __LINE__, kLogModeError);
        return;
    }
    const BlitRowFunc scaler = GetFloatBilinearRowScaler(GetFloatFormatKind(source.m_Format));
    if (scaler == nullptr)
    {
        ReportRemapping(source.m_Format, destination.m_Format);
        return;
    }
    const Steps steps = ComputeSteps(source, destination, kBlitModeBilinear);
    uint32_t y = steps.y0;
    for (int32_t j = 0; j < destination.m_Height; ++j, y += steps.yStep)
    {
        const int32_t r = int32_t(y >> 16);
        BlitRowArgs args = {};
        args.dst = destination.GetRowPtr(j);
        args.src = source.GetRowPtr(r);
        args.srcNext = source.GetRowPtr(std::min(r + 1, source.m_Height - 1));
        args.count = uint32_t(destination.m_Width);
        args.x = steps.x0;
        args.xStep = steps.xStep;
        // Dividing by 65536 is exact in a float and stays below 1: 0x8000 becomes 0.5.
        args.yFractionFloat = float(y & 0xFFFF) * (1.0f / 65536.0f);
        scaler(args);
    }
}

void ConvertFloatToPackedImage(const ImageBuffer& source, ImageBuffer& destination)
{
    PackedConversionPlan plan = PlanFloatToPackedConversion(source.m_Format, destination.m_Format);
    RunConversionPlan(destination, source, plan);
}

void ConvertPackedToFloatImage(const ImageBuffer& source, ImageBuffer& destination)
{
    PackedConversionPlan plan = PlanPackedToFloatConversion(source.m_Format, destination.m_Format);
    RunConversionPlan(destination, source, plan);
}

// Expects at least one float or half image. Scaling happens in the float format, so a packed image
// on either side is converted before or after it through a temporary.
void BlitFloatImageBuffers(const ImageBuffer& source, ImageBuffer& destination, int32_t mode)
{
    const bool scaling = (source.m_Width != destination.m_Width || source.m_Height != destination.m_Height) &&
        (mode == kBlitModePoint || mode == kBlitModeBilinear);
    const bool sourceFloat = IsFloatOrHalf(source.m_Format);
    const bool destinationFloat = IsFloatOrHalf(destination.m_Format);
    if (sourceFloat && destinationFloat)
    {
        if (scaling)
        {
            ScaleFloatImageBilinear(source, destination);
            return;
        }
        // Equal formats without scaling were already copied by BlitImageBuffers, so this plan
        // joins two different float formats.
        PackedConversionPlan plan = PlanFloatConversion(source.m_Format, destination.m_Format);
        RunConversionPlan(destination, source, plan);
        return;
    }
    if (!scaling)
    {
        if (sourceFloat)
            ConvertFloatToPackedImage(source, destination);
        else
            ConvertPackedToFloatImage(source, destination);
        return;
    }
    ImageBuffer temporary = {};
    if (sourceFloat)
    {
        // Destination size but source format, so the scaler sees equal formats: 2x2 RGBAFloat to
        // 1x1 ARGB32 goes through a 1x1 RGBAFloat image.
        temporary.Allocate(destination.m_Width, destination.m_Height, source.m_Format);
        if (temporary.m_Data == nullptr)
            return;
        ScaleFloatImageBilinear(source, temporary);
        ConvertFloatToPackedImage(temporary, destination);
    }
    else
    {
        // The reverse order: the packed source is converted at its own size first, then scaled in
        // the destination's float format.
        temporary.Allocate(source.m_Width, source.m_Height, destination.m_Format);
        if (temporary.m_Data == nullptr)
            return;
        ConvertPackedToFloatImage(source, temporary);
        ScaleFloatImageBilinear(temporary, destination);
    }
    KavriFree(temporary.m_Data, kMemNewDelete);
}

// Shares the source's pixels instead of copying them, so the source storage must outlive the view.
// With the data pointer on the last row and a negated stride, row 0 of the view is the bottom row.
ImageBuffer UpsideDownView(const ImageBuffer& source)
{
    ImageBuffer view = {};
    // An empty source keeps its data pointer, which avoids asking for row -1 and leaves the
    // rejection to the blit's own empty check.
    view.InitWithData(source.m_Width, source.m_Height, -source.m_RowBytes, source.m_Format,
        source.m_Data != nullptr && source.m_Height > 0 ? source.GetRowPtr(source.m_Height - 1) : source.m_Data);
    return view;
}
} // namespace

// Picks the cheapest path that fits, in order: plain copy, float path, packed conversion, packed
// resize.
void BlitImageBuffers(const ImageBuffer& source, ImageBuffer& destination, int32_t mode)
{
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    const bool sameSize = source.m_Width == destination.m_Width && source.m_Height == destination.m_Height;
    const bool sameFormat = source.m_Format == destination.m_Format;
    const bool resize = !sameSize && (mode == kBlitModePoint || mode == kBlitModeBilinear);
    // 32767 << 16 still fits a signed 32-bit integer and 32768 << 16 does not. Copies and
    // conversions without scaling have no such limit.
    if (resize && (source.m_Width > kMaxScaledSize || source.m_Height > kMaxScaledSize || destination.m_Width > kMaxScaledSize ||
                      destination.m_Height > kMaxScaledSize))
    {
        ReportLogEntry(Format("Resizing a %dx%d image to %dx%d is not supported: sizes must stay below 32768 pixels",
                           source.m_Width, source.m_Height, destination.m_Width, destination.m_Height).c_str(),
            0, "", __LINE__, kLogModeError);
        return;
    }
    if (!resize && sameFormat)
    {
        CopyRows(source, destination);
        return;
    }
    // One float side is enough to leave the packed path, whose plans and scalers are chosen for
    // packed formats.
    if (IsFloatOrHalf(source.m_Format) || IsFloatOrHalf(destination.m_Format))
    {
        BlitFloatImageBuffers(source, destination, mode);
        return;
    }
    if (!resize)
    {
        PackedConversionPlan plan = PlanPackedConversion(source.m_Format, destination.m_Format);
        RunConversionPlan(destination, source, plan);
        return;
    }
    ResizePacked(source, destination, mode);
}

// Clips by building two equally sized views of the overlap, then copies or converts between them;
// no pixels are moved for the clipping itself.
void BlitImageAtOffset(const ImageBuffer& source, ImageBuffer& destination, int32_t x, int32_t y)
{
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    // With x = -2 and both images 4 wide, min(4, 2) - 0 = 2 columns remain; x = 4 leaves 0 and
    // returns.
    const int32_t width = std::min(destination.m_Width, x + source.m_Width) - std::max(x, 0);
    if (width <= 0)
        return;
    const int32_t height = std::min(destination.m_Height, y + source.m_Height) - std::max(y, 0);
    if (height <= 0)
        return;
    ImageBuffer destinationView = {};
    // The products are signed and pointer-wide, so a negative stride moves backwards correctly.
    destinationView.InitWithData(width, height, destination.m_RowBytes, destination.m_Format,
        destination.m_Data + intptr_t(std::max(y, 0)) * destination.m_RowBytes + intptr_t(std::max(x, 0)) * BytesPerPixel(destination.m_Format));
    ImageBuffer sourceView = {};
    // Skips what was cut off at the left and top: x = -2 gives 0 + 2 = 2 columns, while a
    // non-negative x skips none.
    sourceView.InitWithData(width, height, source.m_RowBytes, source.m_Format,
        source.m_Data + intptr_t(std::max(x, 0) - x) * BytesPerPixel(source.m_Format) + intptr_t(std::max(y, 0) - y) * source.m_RowBytes);
    BlitImageBuffers(sourceView, destinationView, kBlitModeCopy);
}

// The temporary view lives until the call returns, which is as long as the blit needs it.
void BlitImageFlipped(const ImageBuffer& source, ImageBuffer& destination, int32_t mode)
{
    BlitImageBuffers(UpsideDownView(source), destination, mode);
}

// The flip comes before the placement, so y positions the source's bottom row: y = 2 puts that row
// at destination row 2.
void BlitImageFlippedAtOffset(const ImageBuffer& source, ImageBuffer& destination, int32_t x, int32_t y)
{
    BlitImageAtOffset(UpsideDownView(source), destination, x, y);
}

// The instance fills. Each (data type, element count) pair has its own write loop, chosen once per
// entry; per-renderer values are looked up once per run of nodes with the same property layout.
#include "Runtime/RenderLoops/Instancing/InstanceDataFill.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SpriteDrawData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/FloatToInteger.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Packs per-instance shader values into the raw memory blocks of an instanced draw, one strided
// slot per entry and instance. There are two ways in: FillInstanceDataFromArrays serves draws
// given as matrix arrays with a property block, and FillInstanceDataFromRenderNodes serves batches
// of queued nodes. Both choose a write loop by data type and element count, then feed it float
// sources from matrices, sprite data, node properties or the fallback sheet, with zeros as the
// last resort. Sources are indexed from start but blocks from instance 0, so a caller splitting a
// draw must hand in blocks that begin at its own part. Entries that cannot be written log a
// warning and leave their bytes untouched.
const float kZeroValue[32] = {};

// ---- Conversions on writing ----

struct StoreFloat
{
    static void Write(uint8_t* dst, const float* src, uint32_t n) { std::memcpy(dst, src, n * sizeof(float)); }
};
struct StoreHalf
{
    static void Write(uint8_t* dst, const float* src, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t bits;
            // The bits are copied out and the half copied in through memcpy because neither
            // pointer is known to be aligned, and reading a float as an integer through a cast
            // would break the aliasing rules.
            std::memcpy(&bits, src + i, sizeof(bits));
            const uint16_t half = FloatBitsToHalf(bits);
            std::memcpy(dst + 2 * i, &half, sizeof(half));
        }
    }
};
struct StoreInt
{
    // Truncated toward zero; out-of-range values saturate and NaN gives 0 instead of undefined behaviour.
    static int32_t Truncate(float value) { return SaturatingTruncateToInt32(value); }
    // Each value takes 4 bytes, as a float does, but holds a converted integer: 2.9 is stored as 2
    // and -2.9 as -2.
    static void Write(uint8_t* dst, const float* src, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const int32_t v = Truncate(src[i]);
            std::memcpy(dst + 4 * i, &v, sizeof(v));
        }
    }
};

// Writes count values (source advancing by sourceStride bytes; 0 repeats one value).
typedef void (*WriteLoop)(uint8_t* dst, uint32_t dstStride, const uint8_t* src, uint32_t srcStride, uint32_t count);

// N is a template parameter so that the copy and conversion have a fixed size inside the loop. N
// floats are read from each source position whatever the stride, so the caller must have checked
// that they all lie inside the source.
template<typename Store, uint32_t N>
void WriteLoopOf(uint8_t* dst, uint32_t dstStride, const uint8_t* src, uint32_t srcStride, uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j)
    {
        float value[N];
        // The multiplication is done in size_t so that a large instance index times the stride
        // cannot wrap at 32 bits.
        std::memcpy(value, src + size_t(j) * srcStride, sizeof(value));
        Store::Write(dst + size_t(j) * dstStride, value, N);
    }
}

// Maps a run-time count to its compiled loop. Counts without a case, such as 5, give null, and
// callers that accept arbitrary entries must test for it before calling.
template<typename Store>
WriteLoop SelectLoop(uint32_t n)
{
    switch (n)
    {
    case 1: return WriteLoopOf<Store, 1>;
    case 2: return WriteLoopOf<Store, 2>;
    case 3: return WriteLoopOf<Store, 3>;
    case 4: return WriteLoopOf<Store, 4>;
    case 6: return WriteLoopOf<Store, 6>;
    case 8: return WriteLoopOf<Store, 8>;
    case 12: return WriteLoopOf<Store, 12>;
    case 16: return WriteLoopOf<Store, 16>;
    case 32: return WriteLoopOf<Store, 32>;
    default: return nullptr;
    }
}

// The loop of a plain value of this type and count, or null when the pair is not supported.
WriteLoop PlainLoop(uint8_t type, uint32_t n)
{
    switch (type)
    {
    // 32 floats is the size of a matrix together with its inverse, which a plain property cannot
    // supply, so that count is refused here and left to AnyLoop.
    case kInstancedDataFloat: return n != 32 ? SelectLoop<StoreFloat>(n) : nullptr;
    case kInstancedDataHalf: return n != 32 ? SelectLoop<StoreHalf>(n) : nullptr;
    case kInstancedDataInt: return n >= 1 && n <= 4 ? SelectLoop<StoreInt>(n) : nullptr;
    default: return nullptr;
    }
}
// Any count this type can be written with (32 included), for the built-in kinds.
WriteLoop AnyLoop(uint8_t type, uint32_t n)
{
    switch (type)
    {
    case kInstancedDataFloat: return SelectLoop<StoreFloat>(n);
    case kInstancedDataHalf: return SelectLoop<StoreHalf>(n);
    default: return nullptr;
    }
}

const char* EntryName(const InstancedPropertyEntry& entry)
{
    FastPropertyName name;
    name.index = entry.nameID;
    return name.GetName();
}
void WarnUnhandled(const InstancedPropertyEntry& entry)
{
    WarningString(Format("Instancing: Unhandled property '%s'. Values are undefined.", EntryName(entry)).c_str());
}
void WarnUnsupported(const InstancedPropertyEntry& entry)
{
    WarningString(Format("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", EntryName(entry)).c_str());
}

// A sheet keeps its properties in sections by kind, so the entry's shape decides which section is
// searched. Shapes other than matrix and vector go to the float section.
PropertyKind SectionOfShape(uint8_t shape)
{
    return shape == kInstancedPropertyMatrix ? kPropertyKindMatrix : shape == kInstancedPropertyVector ? kPropertyKindVector : kPropertyKindFloat;
}

// Linear search by name within one section. A property of the same name but another shape is
// therefore not found, and on failure the outputs keep whatever the caller put in them.
bool FindInSheet(const InstancedPropertyEntry& entry, const PropertySheet* sheet, int32_t& outIndex, uint32_t& outOffset)
{
    if (sheet == nullptr)
        return false;
    const PropertyKind kind = SectionOfShape(GetEntryShape(entry));
    for (int32_t i = sheet->GetSectionBegin(kind); i < sheet->GetSectionEnd(kind); ++i)
    {
        if (sheet->GetNameAt(i) == entry.nameID)
        {
            outIndex = i;
            // The description packs other data beside the offset, so it must be masked before it
            // is used as a byte position.
            outOffset = sheet->GetDescriptionAt(i) & PropertySheet::kOffsetMask;
            return true;
        }
    }
    return false;
}

// The value bytes at offset when n floats fit inside the sheet's values, else zeros.
const uint8_t* ValueBytes(const PropertySheet* sheet, uint32_t offset, uint32_t n)
{
    // The sum is made in size_t so it cannot wrap. With 64 value bytes, offset 56 and n = 4, 56 +
    // 16 = 72 exceeds 64 and zeros are returned. The zero array holds 32 floats, the largest count
    // of any loop, so n must not exceed that.
    if (sheet == nullptr || size_t(offset) + size_t(n) * sizeof(float) > sheet->GetValueByteCount())
        return reinterpret_cast<const uint8_t*>(kZeroValue);
    return sheet->GetValues().data() + offset;
}

// Always yields readable bytes for elementCount floats, so callers can pass the result to a loop
// with stride 0 without a test.
const uint8_t* FallbackOrZero(const InstancedPropertyEntry& entry, const PropertySheet* fallback)
{
    int32_t index = -1;
    uint32_t offset = 0;
    if (FindFallbackPropertyValue(entry, fallback, index, offset) == kInstancedValueInFallback)
        return ValueBytes(fallback, offset, entry.elementCount);
    return reinterpret_cast<const uint8_t*>(kZeroValue);
}

uint8_t* InstanceAt(uint8_t* block, const InstancedPropertyEntry& entry, uint32_t j)
{
    return block + entry.offset + size_t(j) * entry.stride;
}

// The explicit draw's array fill: the block's array elements while it has them, then one value.
void FillPlainFromBlock(const InstancedPropertyEntry& entry, WriteLoop loop, uint8_t* block, uint32_t start, uint32_t count,
    const PropertySheet* fallback, const PropertySheet* propertyBlock)
{
    int32_t index = -1;
    uint32_t offset = 0;
    uint32_t fromBlock = 0;
    // Only a hit in the block itself is used here. It also proves that propertyBlock is not null,
    // because a null sheet never matches.
    if (FindInstancedPropertyValue(entry, propertyBlock, fallback, index, offset) == kInstancedValueInSource)
    {
        const uint32_t length = uint32_t(PropertySheet::GetElementCount(propertyBlock->GetDescriptionAt(index)));
        const size_t elementSize = PropertySheet::kElementSizes[SectionOfShape(GetEntryShape(entry))];
        // With start 2, count 5 and an array of 4 elements, end is 4 and fromBlock is 2: instances
        // 0 and 1 take elements 2 and 3, and instances 2 to 4 take the fallback value. When start
        // is at or past the length, every instance takes the fallback.
        const uint32_t end = std::min(start + count, length);
        if (end > start)
        {
            fromBlock = end - start;
            // Elements are stepped by the size the sheet stores them with, which may be larger
            // than the floats the entry reads. The bounds test below therefore counts whole
            // elements up to the last one and only the entry's floats for that one.
            const size_t first = offset + start * elementSize;
            // Every value read lies inside the sheet's values, or the instances get zeros.
            const bool inside = first + (fromBlock - 1) * elementSize + entry.elementCount * sizeof(float) <= propertyBlock->GetValueByteCount();
            if (inside)
                loop(InstanceAt(block, entry, 0), entry.stride, propertyBlock->GetValues().data() + first, uint32_t(elementSize), fromBlock);
            else
                loop(InstanceAt(block, entry, 0), entry.stride, reinterpret_cast<const uint8_t*>(kZeroValue), 0, fromBlock);
        }
    }
    // The fallback is searched afresh because index and offset may describe the property block.
    // Stride 0 then repeats its single value over the remaining instances.
    if (fromBlock < count)
        loop(InstanceAt(block, entry, fromBlock), entry.stride, FallbackOrZero(entry, fallback), 0, count - fromBlock);
}

// When InvertAffine reports failure the identity is written, so the shader never receives a
// half-computed or uninitialised matrix.
void InverseOf(const Matrix4x4f& m, float out[16])
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertAffine(m, inverse))
        inverse = Matrix4x4f::identity;
    std::memcpy(out, inverse.m_Data, sizeof(float) * 16);
}

void FlipFactors(const SpriteDrawData& sprite, float out[2])
{
    // Gives 1 for an unflipped axis and -1 for any nonzero flag, ready to be multiplied with a
    // coordinate.
    out[0] = 1.0f - 2.0f * float(sprite.flipX != 0 ? 1 : 0);
    out[1] = 1.0f - 2.0f * float(sprite.flipY != 0 ? 1 : 0);
}

// The cast is unchecked, so the node's userData must be null or point to sprite data. Null gives
// opaque white without flipping, which leaves a multiplied colour unchanged.
const SpriteDrawData& SpriteDataOf(const RenderNode& node)
{
    static const SpriteDrawData kWhite = {{1, 1, 1, 1}, 0, 0};
    return node.userData != nullptr ? *static_cast<const SpriteDrawData*>(node.userData) : kWhite;
}

// One built-in value of a node, as floats.
void BuiltinValueOfNode(uint8_t kind, const RenderNode& node, float out[32])
{
    // Each case fills only the leading floats its kind needs, for example 1 for the fade and 6 for
    // colour and flip. The rest of out stays uninitialised, so the element count must match the
    // kind, which IsNodeBuiltin ensures.
    switch (kind)
    {
    case kInstancedLODFade: out[0] = QuantizeInstancedLODFade(node.lodFade); break;
    case kInstancedSpriteFlip: FlipFactors(SpriteDataOf(node), out); break;
    case kInstancedSpriteRendererColor: std::memcpy(out, SpriteDataOf(node).color, sizeof(float) * 4); break;
    case kInstancedSpriteColorAndFlip:
        std::memcpy(out, SpriteDataOf(node).color, sizeof(float) * 4);
        FlipFactors(SpriteDataOf(node), out + 4);
        break;
    case kInstancedObjectToWorld: std::memcpy(out, node.worldMatrix.m_Data, sizeof(float) * 16); break;
    case kInstancedWorldToObject: InverseOf(node.worldMatrix, out); break;
    case kInstancedObjectToWorldAndInverse:
        std::memcpy(out, node.worldMatrix.m_Data, sizeof(float) * 16);
        // The inverse follows the 16 floats of the matrix, the same order as the array fill uses.
        InverseOf(node.worldMatrix, out + 16);
        break;
    default: break;
    }
}

// The built-in kinds a node fill writes, with the element counts it writes them with.
bool IsNodeBuiltin(uint8_t type, uint8_t kind, uint32_t n)
{
    // The counts are part of the test because BuiltinValueOfNode writes a fixed number of floats
    // per kind. A sprite colour entry with 3 elements is rejected here and ends in a warning.
    const bool sprite = (kind == kInstancedSpriteFlip && n == 2) || (kind == kInstancedSpriteRendererColor && n == 4)
        || (kind == kInstancedSpriteColorAndFlip && n == 6);
    if (type == kInstancedDataHalf)
        return sprite;
    if (type != kInstancedDataFloat)
        return false;
    return sprite || (kind == kInstancedLODFade && n == 1) || ((kind == kInstancedObjectToWorld || kind == kInstancedWorldToObject) && n == 16)
        || (kind == kInstancedObjectToWorldAndInverse && n == 32);
}
bool IsSpriteKind(uint8_t kind)
{
    return kind == kInstancedSpriteFlip || kind == kInstancedSpriteRendererColor || kind == kInstancedSpriteColorAndFlip;
}

// Per-renderer values, looked up again only where the property layout changes.
void FillCustomFromNodes(const InstancedPropertyEntry& entry, WriteLoop loop, uint8_t* block, uint32_t start, uint32_t count,
    const PropertySheet* fallback, const InstanceNodeSource& source)
{
    uint32_t j = 0;
    while (j < count)
    {
        // The first node of a run stands for all of it. With layout hashes A, A, B, A there are
        // three runs and three lookups, since only neighbours are joined.
        const RenderNode& first = source.queue->GetNode(uint32_t(source.instances[start + j].nodeIndex));
        int32_t index = -1;
        uint32_t offset = 0;
        const InstancedValueSource found = FindInstancedPropertyValue(entry, first.customProperties, fallback, index, offset);
        const uint8_t* shared = found == kInstancedValueInFallback ? ValueBytes(fallback, offset, entry.elementCount)
                                                                   : reinterpret_cast<const uint8_t*>(kZeroValue);
        const uint32_t key = first.customPropertiesLayoutHash;
        uint32_t runEnd = j + 1;
        // Joining by hash relies on equal hashes meaning the same properties at the same offsets;
        // the values themselves may differ from node to node.
        while (runEnd < count && source.queue->GetNode(uint32_t(source.instances[start + runEnd].nodeIndex)).customPropertiesLayoutHash == key)
            ++runEnd;
        if (found == kInstancedValueInSource)
        {
            for (uint32_t k = j; k < runEnd; ++k)
            {
                const RenderNode& node = source.queue->GetNode(uint32_t(source.instances[start + k].nodeIndex));
                // The offset is reused from the first node, but the sheet is each node's own.
                // ValueBytes checks it every time, so a missing or shorter sheet yields zeros
                // instead of a read past its end.
                loop(InstanceAt(block, entry, k), entry.stride, ValueBytes(node.customProperties, offset, entry.elementCount), 0, 1);
            }
        }
        else
        {
            // The property was not in the run's own sheets, so one fallback or zero value is the
            // same for all of them and a single loop call covers the run.
            loop(InstanceAt(block, entry, j), entry.stride, shared, 0, runEnd - j);
        }
        j = runEnd;
    }
}
}

// Values at or below zero only change sign, so -0.3 gives 0.3. Positive values are rounded down to
// sixteenths and capped at 15: 0.5 becomes 8 and gives 0.5, while 1.0 becomes 16, is capped and
// gives 0.9375. The cap keeps a full fade below 1.
float QuantizeInstancedLODFade(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    return std::min(std::floor(fade * 16.0f), 15.0f) * 0.0625f;
}

// The source sheet wins over the fallback. The result tells which sheet outIndex and
// outValueOffset belong to, and they must not be used when it is kInstancedValueNowhere.
InstancedValueSource FindInstancedPropertyValue(const InstancedPropertyEntry& entry, const PropertySheet* source, const PropertySheet* fallback,
    int32_t& outIndex, uint32_t& outValueOffset)
{
    if (FindInSheet(entry, source, outIndex, outValueOffset))
        return kInstancedValueInSource;
    return FindFallbackPropertyValue(entry, fallback, outIndex, outValueOffset);
}

InstancedValueSource FindFallbackPropertyValue(const InstancedPropertyEntry& entry, const PropertySheet* fallback, int32_t& outIndex,
    uint32_t& outValueOffset)
{
    return FindInSheet(entry, fallback, outIndex, outValueOffset) ? kInstancedValueInFallback : kInstancedValueNowhere;
}

// Guards the cast in SpriteDataOf. The warning carries the renderer's instance ID so that the log
// entry can be traced to the object.
bool CheckSpriteRendererNode(const RenderNode& node)
{
    if ((node.rendererType & kRendererTypeIndexMask) == kRendererTypeSprite)
        return true;
    ReportLogEntry("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.", 0,
        __FILE__, __LINE__, kLogModeWarning, node.rendererInstanceID);
    return false;
}

void FillInstanceDataFromArrays(const dynamic_array<InstancedPropertyEntry>& entries, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const PropertySheet* fallback, const InstanceArraySource& source)
{
    for (const InstancedPropertyEntry& entry : entries)
    {
        const uint8_t kind = GetEntryKind(entry);
        // The combined matrix entry replaces its parts; the sprite parts are filled one by one.
        if (kind == kInstancedSpriteColorAndFlip || (IsEntryMerged(entry) && kind != kInstancedSpriteFlip && kind != kInstancedSpriteRendererColor))
            continue;
        uint8_t* block = blocks[entry.buffer];
        // Tested before the type checks, so an entry without a block or an empty draw is skipped
        // without any warning.
        if (block == nullptr || count == 0)
            continue;
        const uint8_t type = GetEntryDataType(entry);
        const uint32_t n = entry.elementCount;
        // Only float matrices with the exact count are computed from the matrix array. Any other
        // entry goes on to be looked up by name in the property block and the fallback.
        const bool transform = type == kInstancedDataFloat
            && ((n == 16 && (kind == kInstancedObjectToWorld || kind == kInstancedWorldToObject)) || (n == 32 && kind == kInstancedObjectToWorldAndInverse));
        if (transform)
        {
            for (uint32_t j = 0; j < count; ++j)
            {
                // Without a matrix array every instance gets the identity. The start offset
                // applies to the source only; the destination index begins at 0.
                const Matrix4x4f& m = source.matrices != nullptr ? source.matrices[start + j] : Matrix4x4f::identity;
                uint8_t* out = InstanceAt(block, entry, j);
                float inverse[16];
                // The two conditions cover three kinds: object-to-world takes only the first copy,
                // world-to-object only the inverse, and the combined kind both.
                if (kind != kInstancedWorldToObject)
                    std::memcpy(out, m.m_Data, sizeof(inverse));
                if (kind != kInstancedObjectToWorld)
                {
                    InverseOf(m, inverse);
                    // For the combined kind the inverse lands 64 bytes into the slot, behind the
                    // matrix; alone it starts at the slot's first byte.
                    std::memcpy(out + (kind == kInstancedWorldToObject ? 0 : sizeof(inverse)), inverse, sizeof(inverse));
                }
            }
            continue;
        }
        // PlainLoop would refuse 32 elements as well, but the warning would then blame the data
        // type, which does support that count.
        if (n == 32 && (type == kInstancedDataFloat || type == kInstancedDataHalf))
        {
            WarnUnhandled(entry);
            continue;
        }
        WriteLoop loop = PlainLoop(type, n);
        if (loop == nullptr)
        {
            WarnUnsupported(entry);
            continue;
        }
        FillPlainFromBlock(entry, loop, block, start, count, fallback, source.propertyBlock);
    }
}

void FillInstanceDataFromRenderNodes(const dynamic_array<InstancedPropertyEntry>& entries, uint8_t* const* blocks, uint32_t start,
    uint32_t count, const PropertySheet* fallback, const InstanceNodeSource& source)
{
    if (count == 0 || source.queue == nullptr || source.instances == nullptr)
        return;
    for (const InstancedPropertyEntry& entry : entries)
    {
        // Here merged entries are skipped without exception, sprite parts included, because the
        // combined sprite entry is itself written from the node.
        if (IsEntryMerged(entry))
            continue;
        uint8_t* block = blocks[entry.buffer];
        if (block == nullptr)
            continue;
        const uint8_t kind = GetEntryKind(entry);
        const uint8_t type = GetEntryDataType(entry);
        const uint32_t n = entry.elementCount;
        if (IsNodeBuiltin(type, kind, n))
        {
            const RenderNodeQueue& queue = *source.queue;
            // The batch is judged by its first instance. If that is not a sprite renderer, the
            // entry stays unwritten for all instances and one warning is logged instead of one per
            // node.
            if (IsSpriteKind(kind) && !CheckSpriteRendererNode(queue.GetNode(uint32_t(source.instances[start].nodeIndex))))
                continue;
            // No null test is needed: every pair of type and count that IsNodeBuiltin accepts has
            // a loop.
            WriteLoop loop = AnyLoop(type, n);
            for (uint32_t j = 0; j < count; ++j)
            {
                float value[32];
                BuiltinValueOfNode(kind, queue.GetNode(uint32_t(source.instances[start + j].nodeIndex)), value);
                loop(InstanceAt(block, entry, j), entry.stride, reinterpret_cast<const uint8_t*>(value), 0, 1);
            }
            continue;
        }
        // Custom properties are the only remaining kind with a source in the nodes. Other kinds
        // get a null loop even for a valid type and count, which leads to the warnings below.
        WriteLoop loop = kind == kInstancedCustom ? PlainLoop(type, n) : nullptr;
        if (loop != nullptr)
        {
            FillCustomFromNodes(entry, loop, block, start, count, fallback, source);
            continue;
        }
        // A count the type supports but a kind without a node value (e.g. half matrices of a built-in).
        if ((type == kInstancedDataFloat || type == kInstancedDataHalf) && AnyLoop(type, n) != nullptr)
            WarnUnhandled(entry);
        else if (type == kInstancedDataInt && n >= 1 && n <= 4)
            WarnUnhandled(entry);
        else
            WarnUnsupported(entry);
    }
}

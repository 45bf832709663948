// Batches, draw calls and geometry instructions from the sorted elements, and the vertex and index
// writer.
#include "Modules/UI/UIBatchGeometry.h"

#include "Modules/UI/CanvasBatchData.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

namespace
{
// The sheets are keyed by the index of each name, so filling a draw call's sheet passes integers
// and not strings.
FastPropertyName s_MainTex("_MainTex");
FastPropertyName s_MainTexTexelSize("_MainTex_TexelSize");
FastPropertyName s_AlphaTex("_AlphaTex");
FastPropertyName s_TextureSampleAdd("_TextureSampleAdd");
FastPropertyName s_UseClipRect("_UseClipRect");
FastPropertyName s_ClipRect("_ClipRect");

constexpr int32_t kTextureDimension2D = 2;

// Passes a value through a byte, so the result is a multiple of 1/255 within [0, 1]. The canvas
// colours that BuildBatchesJob passes are already such multiples.
float Quantize(float value)
{
    return float(UnitFloatToByteClamped(value)) / 255.0f;
}

// Gamma to linear of every byte value, in byte units (0 to 255), so that the writer converts
// colours by lookup.
struct GammaByteTable
{
    // Kept as floats and not rounded to bytes, so that a looked-up colour is rounded only once,
    // after it is multiplied by the instruction's colour.
    float values[256];
    GammaByteTable()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = GammaToLinearSpace(float(i) / 255.0f) * 255.0f;
    }
};

// A colour channel in byte units times a factor, rounded half up; clamped to [0, 255], NaN 0.
inline uint8_t ScaledByteClamped(float value)
{
    // Written as a negated comparison because a comparison with NaN is false: NaN takes this
    // branch along with zero and negative values.
    if (!(value > 0.0f))
        return 0;
    // Tested before the cast, since converting a float beyond the range of int32_t is undefined.
    // Below it, 100.5 becomes 101 and 254.6 becomes 255.
    if (value >= 255.0f)
        return 255;
    return uint8_t(int32_t(value + 0.5f));
}
// The table is built on the first call. Initialization of a function's static is synchronized by
// the language, so jobs on several threads may make that first call together.
const GammaByteTable& GetGammaByteTable()
{
    static const GammaByteTable table;
    return table;
}

// Takes the whole state from one element, the first of its draw call, so UIElementsBatchCompatible
// has to keep apart elements that need different values here. The sheet must not be shared, as it
// is cleared and rewritten in place; TakeDrawCall sees to that.
void FillDrawCallSheet(PropertySheet& sheet, const UIRenderElement& d)
{
    sheet.Clear(true);
    sheet.Reserve(6);
    sheet.SetTextureProperty(s_MainTex.index, uint32_t(d.textureID), kTextureDimension2D, 0);
    sheet.SetVector(s_MainTexTexelSize.index, d.texelSize);
    sheet.SetTextureProperty(s_AlphaTex.index, uint32_t(d.alphaTextureID), kTextureDimension2D, 0);
    // An alpha-only texture gets (1, 1, 1, 0), which adds to the sampled colour and leaves its
    // alpha alone; other textures get zeros.
    const float sampleAdd[4] = {d.isAlphaOnlyTexture ? 1.0f : 0.0f, d.isAlphaOnlyTexture ? 1.0f : 0.0f, d.isAlphaOnlyTexture ? 1.0f : 0.0f, 0.0f};
    sheet.SetVector(s_TextureSampleAdd.index, sampleAdd);
    sheet.SetFloat(s_UseClipRect.index, d.hasRectClipping ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite limits exclude nothing, so the vector also holds a harmless value when the element
    // has no clipping.
    float clip[4] = {-inf, -inf, inf, inf};
    if (d.hasRectClipping)
    {
        // The element stores a corner and a size, the property two corners: (10, 20, 100, 50)
        // becomes (10, 20, 110, 70).
        clip[0] = d.clipRect[0];
        clip[1] = d.clipRect[1];
        clip[2] = d.clipRect[0] + d.clipRect[2];
        clip[3] = d.clipRect[1] + d.clipRect[3];
    }
    sheet.SetVector(s_ClipRect.index, clip);
}

// The record at the used count, with a sheet that nobody else holds.
CanvasDrawCall& TakeDrawCall(CanvasBatchData& data)
{
    // Records beyond the used count are taken again before new ones are made. Appending may move
    // the vector's storage, so a returned reference holds only until the next call.
    if (data.usedDrawCalls >= int32_t(data.drawCalls.size()))
    {
        CanvasDrawCall fresh = {};
        fresh.properties = nullptr;
        fresh.range.topology = -1;
        data.drawCalls.push_back(fresh);
    }
    CanvasDrawCall& call = data.drawCalls[size_t(data.usedDrawCalls++)];
    // A count of 1 is the record's own reference; anything above it means another holder still
    // reads the sheet.
    if (call.properties != nullptr && call.properties->GetRefCount() > 1)
    {
        // A draw still in flight holds it: it is never modified, the record moves on.
        call.properties->Release();
        call.properties = nullptr;
    }
    if (call.properties == nullptr)
        call.properties = PropertySheet::CreateStandalone(kMemShader);
    return call;
}

// The colour and the canvas colour are each brought to linear before they are multiplied. Alpha is
// not converted, and the group alpha enters only there: canvas 1, element 0.5 and group 0.5 give
// 0.25.
void SetInstructionColor(UIGeometryInstruction& instruction, const float canvas[4], const UIRenderElement& x, bool isLinear)
{
    // Only the canvas colour is rounded to byte steps; the element's keeps its full precision and
    // may lie outside [0, 1], which later sends the instruction down the clamping path.
    float c[4] = {Quantize(canvas[0]), Quantize(canvas[1]), Quantize(canvas[2]), Quantize(canvas[3])};
    float e[3] = {x.color[0], x.color[1], x.color[2]};
    if (isLinear)
    {
        for (int i = 0; i < 3; ++i)
        {
            c[i] = GammaToLinearSpace(c[i]);
            e[i] = GammaToLinearSpace(e[i]);
        }
    }
    instruction.color[0] = c[0] * e[0];
    instruction.color[1] = c[1] * e[1];
    instruction.color[2] = c[2] * e[2];
    instruction.color[3] = c[3] * x.color[3] * x.groupAlpha;
}

// The zeroed counts keep the instruction out of the geometry, but its mesh is kept because
// WriteBatchGeometryJob drops one reference for each instruction, drawn or not.
void MarkSkipped(UIGeometryInstruction& instruction, SharedMeshData* mesh)
{
    std::memset(static_cast<void*>(&instruction), 0, sizeof(instruction));
    instruction.mesh = mesh;
    instruction.isValid = 0;
}
}

// Cuts the sorted list into runs. A nested canvas gets a batch of its own; other neighbours with
// one material share a batch, which holds one draw call for each compatible stretch that fits the
// vertex limit. Materials A, A, B thus give two batches. The instruction array needs count slots,
// since each element fills the slot at its own position.
void BuildBatches(CanvasBatchData& data, const UIRenderElement* sorted, UIGeometryInstruction* instructions, int32_t count,
    const float canvasColor[4], bool isLinear)
{
    UIBounds bounds = UIBounds::Empty();
    // Both totals run across all draw calls of the canvas and count only what is drawn.
    // WriteUIGeometry repeats the same sums, and the two have to agree for the ranges to point at
    // the right output.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    int32_t cursor = 0;
    int32_t e = 0;
    while (e < count)
    {
        CanvasBatch& batch = data.batches.push_back(CanvasBatch{kCanvasBatchDraw, 0, 0, 0});
        // The nested canvas still uses up an instruction, with a null mesh, so that cursor stays
        // level with the element index.
        if (sorted[e].isNestedCanvas)
        {
            batch.kind = kCanvasBatchNestedCanvas;
            MarkSkipped(instructions[cursor], nullptr);
            ++cursor;
            ++e;
            continue;
        }
        batch.materialID = sorted[e].materialID;
        // Draw calls are taken in order, so this first position and the count stored at the end
        // describe the batch's whole span.
        batch.firstDrawCall = data.usedDrawCalls;
        int32_t drawCallCount = 0;
        do
        {
            // Both the sheet and the compatibility test below use this first element, so later
            // ones are compared with it and not with their direct neighbour.
            const UIRenderElement& d = sorted[e];
            CanvasDrawCall& call = TakeDrawCall(data);
            if (call.properties != nullptr)
                FillDrawCallSheet(*call.properties, d);
            call.range.topology = kPrimitiveTriangles;
            call.range.firstVertex = 0;
            // The written indices are 16 bits wide, two bytes each: after 36 indices the next draw
            // call starts at byte 72.
            call.range.firstIndexByte = uint32_t(indexTotal * 2);
            call.range.baseVertex = uint32_t(vertexTotal);
            call.range.instanceCount = 0;
            call.range.reserved = 0;
            int32_t drawCallVertices = 0;
            int32_t x = e;
            // Each pass over this loop consumes at least one element. Oversized elements are
            // skipped before the limit test, so that test can only fail once the draw call already
            // holds vertices; without that order an oversized element would start new draw calls
            // forever.
            for (;;)
            {
                const UIRenderElement& element = sorted[x];
                UIGeometryInstruction& instruction = instructions[cursor];
                const int32_t vertexCount = int32_t(element.subMesh.vertexCount);
                // A skipped element does not end the draw call. If all of its elements are
                // skipped, the draw call stays in the batch with zero vertices and indices.
                if (!element.isValid)
                    MarkSkipped(instruction, element.mesh);
                else if (element.subMesh.vertexCount > uint32_t(kMaxUIDrawCallVertices))
                {
                    // Cannot be drawn with 16-bit indices relative to a draw call: skipped, and
                    // its mesh reference still goes with the instruction.
                    MarkSkipped(instruction, element.mesh);
                }
                else if (drawCallVertices + vertexCount > kMaxUIDrawCallVertices)
                    break; // x starts the next draw call
                else
                {
                    instruction.mesh = element.mesh;
                    instruction.firstVertex = int32_t(element.subMesh.firstVertex);
                    instruction.vertexCount = vertexCount;
                    instruction.firstIndexByte = int32_t(element.subMesh.firstByte);
                    instruction.indexCount = int32_t(element.subMesh.indexCount);
                    instruction.baseVertex = int32_t(element.subMesh.baseVertex);
                    instruction.transform = element.transform;
                    // Lets the index writer make its indices relative to the draw call without
                    // looking up the draw call itself.
                    instruction.drawCallBaseVertex = int32_t(call.range.baseVertex);
                    instruction.isValid = 1;
                    SetInstructionColor(instruction, canvasColor, element, isLinear);
                    vertexTotal += vertexCount;
                    drawCallVertices += vertexCount;
                    indexTotal += int64_t(element.subMesh.indexCount);
                    // Skipped elements do not widen the bounds, which stay empty when nothing is
                    // drawn.
                    bounds.Encapsulate(element.bounds);
                }
                ++cursor;
                ++x;
                if (x >= count || sorted[x].isNestedCanvas || !UIElementsBatchCompatible(d, sorted[x]))
                    break;
            }
            // Counts are differences from the totals at the draw call's start: a base of 100 and a
            // total of 140 give 40 vertices.
            call.range.vertexCount = uint32_t(vertexTotal - int64_t(call.range.baseVertex));
            call.range.indexCount = uint32_t(indexTotal - int64_t(call.range.firstIndexByte / 2));
            ++drawCallCount;
            // The element that stopped the inner loop opens the next draw call, in this batch if
            // its material is the same, else in a new one.
            e = x;
        } while (e < count && !sorted[e].isNestedCanvas && sorted[e].materialID == batch.materialID);
        // The reference may have moved while draw calls were appended.
        data.batches[data.batches.size() - 1].drawCallCount = drawCallCount;
    }
    data.bounds = bounds;
}

// Takes over the sorted elements and its own arguments and frees both. The context and the
// instructions outlive it: WriteBatchGeometryJob reads them, drops the mesh references and frees
// them.
void BuildBatchesJob(void* argsData)
{
    BuildBatchesArgs* args = static_cast<BuildBatchesArgs*>(argsData);
    UIBatchBuildContext& context = *args->context;
    const int32_t count = context.elementCount;
    // Null tells the geometry job that there is nothing to write; it stays so for an empty canvas
    // and after a failed allocation.
    context.instructions = nullptr;
    if (count > 0)
    {
        context.instructions = static_cast<UIGeometryInstruction*>(
            KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(UIGeometryInstruction), 16));
        // Without memory for the instructions no batches are built, and the elements go to
        // AbandonUIElements before their array is freed below.
        if (context.instructions != nullptr)
        {
            const float color[4] = {args->color[0] / 255.0f, args->color[1] / 255.0f, args->color[2] / 255.0f, args->color[3] / 255.0f};
            BuildBatches(*args->batchData, context.sortedElements, context.instructions, count, color, args->isLinear != 0);
        }
        else
            AbandonUIElements(context, context.sortedElements);
    }
    KAVRI_FREE(kMemTempJobAlloc, context.sortedElements);
    context.sortedElements = nullptr;
    KAVRI_FREE(kMemTempJobAlloc, args);
}

namespace
{
// Where one source channel of a mesh lies: its first element and the step between vertices.
struct SourceChannel
{
    // Null when the mesh lacks the channel; the stride, in bytes, is then 0.
    const uint8_t* data;
    uint32_t stride;
    uint8_t format;
    uint8_t dimension;
};

SourceChannel GetSourceChannel(const VertexData& vertices, int channel)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    // The pointer is asked for only when the channel has a dimension, since a dimension of 0 marks
    // it as absent.
    const uint8_t* data = info.dimension != 0 ? vertices.GetChannelPointer(channel) : nullptr;
    return SourceChannel{data, data != nullptr ? vertices.GetChannelStride(channel) : 0, info.format, info.dimension};
}

// A float channel of at least the given dimension, or none.
const uint8_t* FloatChannel(const SourceChannel& channel, int dimension)
{
    return channel.data != nullptr && channel.format == kVertexFormatFloat && channel.dimension >= dimension ? channel.data : nullptr;
}

// The matrix is stored by columns, with the translation at 12 to 14. The bottom row is not read
// and there is no division by w. WriteCompactVertices spells out the same sums in the same order,
// so a change here has to be made there too.
inline void TransformPoint(const Matrix4x4f& m, const float* p, float* out)
{
    out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
}

// Leaves out the translation and does not normalize, so the result takes on the matrix's scale:
// under a scale of 2, (0, 0, -1) becomes (0, 0, -2).
inline void TransformDirection(const Matrix4x4f& m, const float* d, float* out)
{
    out[0] = m[0] * d[0] + m[4] * d[1] + m[8] * d[2];
    out[1] = m[1] * d[0] + m[5] * d[1] + m[9] * d[2];
    out[2] = m[2] * d[0] + m[6] * d[1] + m[10] * d[2];
}

// White stands for a mesh without a usable colour channel; the other two say how the channel's
// four components are stored.
enum SourceColorKind
{
    kSourceColorWhite,
    kSourceColorBytes,
    kSourceColorFloats,
};

// A mesh's source channels as the writer reads them, described once per mesh: consecutive
// instructions of one mesh (its submeshes, shared glyph quads) reuse the description.
struct MeshSource
{
    // Identifies the described mesh. It starts null, so the first drawn instruction fills the
    // description. The pointers below lead into that mesh's vertex data and hold only while its
    // reference does.
    const SharedMeshData* mesh = nullptr;
    SourceChannel position, normal, color, tangent, texcoords[4];
    // These are null when the channel is missing or is not of floats with enough components; the
    // writer then puts in a default.
    const uint8_t* positions = nullptr;
    const uint8_t* normals = nullptr;
    const uint8_t* tangents = nullptr;
    const uint8_t* uv[4] = {nullptr, nullptr, nullptr, nullptr};
    SourceColorKind colorKind = kSourceColorWhite;
};

// Sets each field anew, so nothing of a previously described mesh remains.
void DescribeMeshSource(const SharedMeshData& mesh, MeshSource& source)
{
    const VertexData& vertices = mesh.vertexData;
    source.mesh = &mesh;
    source.position = GetSourceChannel(vertices, kShaderChannelVertex);
    source.normal = GetSourceChannel(vertices, kShaderChannelNormal);
    source.color = GetSourceChannel(vertices, kShaderChannelColor);
    source.tangent = GetSourceChannel(vertices, kShaderChannelTangent);
    for (int i = 0; i < 4; ++i)
        source.texcoords[i] = GetSourceChannel(vertices, kShaderChannelTexCoord0 + i);
    source.positions = FloatChannel(source.position, 3);
    source.normals = FloatChannel(source.normal, 3);
    source.tangents = FloatChannel(source.tangent, 4);
    // The dimension is a minimum: a coordinate set with three or four components passes, and the
    // writer copies its first two.
    for (int i = 0; i < 4; ++i)
        source.uv[i] = FloatChannel(source.texcoords[i], 2);
    const SourceChannel& color = source.color;
    source.colorKind = kSourceColorWhite;
    // Colours need exactly four components. With three, for instance, the mesh is treated as
    // white.
    if (color.data != nullptr && color.dimension == 4 && (color.format == kVertexFormatColor || color.format == kVertexFormatUNorm8))
        source.colorKind = kSourceColorBytes;
    else if (color.data != nullptr && color.dimension == 4 && color.format == kVertexFormatFloat)
        source.colorKind = kSourceColorFloats;
}

// NaN fails these comparisons too, so such a colour goes to the general path, whose rounding
// clamps.
bool IsUnitColor(const float* k)
{
    return k[0] >= 0.0f && k[0] <= 1.0f && k[1] >= 0.0f && k[1] <= 1.0f && k[2] >= 0.0f && k[2] <= 1.0f && k[3] >= 0.0f && k[3] <= 1.0f;
}

// The common layout (position, colour bytes, one texture coordinate set; 24 bytes) from a mesh
// with all three and an instruction colour inside [0, 1]: a colour byte times it stays inside
// [0, 255], so the rounding needs no clamp, and the bytes equal the general path's.
template<bool kLinear>
void WriteCompactVertices(const UIGeometryInstruction& instruction, const MeshSource& source, uint8_t* out)
{
    // The rows in locals: the output is float memory too, so the compiler would reload the matrix
    // after every store.
    const Matrix4x4f& matrix = instruction.transform;
    const float m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m4 = matrix[4], m5 = matrix[5], m6 = matrix[6];
    const float m8 = matrix[8], m9 = matrix[9], m10 = matrix[10], m12 = matrix[12], m13 = matrix[13], m14 = matrix[14];
    const float k[4] = {instruction.color[0], instruction.color[1], instruction.color[2], instruction.color[3]};
#if defined(__SSE2__)
    const __m128 factor = _mm_loadu_ps(k);
    const __m128 half = _mm_set1_ps(0.5f);
#endif
    const float* gamma = GetGammaByteTable().values;
    const uint32_t first = uint32_t(instruction.firstVertex);
    // The source pointers start at the submesh's first vertex and each moves on by its own stride,
    // since the channels need not be interleaved alike.
    const uint8_t* positions = source.positions + size_t(first) * source.position.stride;
    const uint8_t* colors = source.color.data + size_t(first) * source.color.stride;
    const uint8_t* uvs = source.uv[0] + size_t(first) * source.texcoords[0].stride;
    for (int32_t v = 0; v < instruction.vertexCount; ++v)
    {
        // A vertex is 12 bytes of position, 4 of colour and 8 of texture coordinates, so the
        // colour sits at float 3 and the coordinates at float 4.
        float* dst = reinterpret_cast<float*>(out + size_t(v) * 24);
        const float* p = reinterpret_cast<const float*>(positions);
        const float x = m0 * p[0] + m4 * p[1] + m8 * p[2] + m12;
        const float y = m1 * p[0] + m5 * p[1] + m9 * p[2] + m13;
        const float z = m2 * p[0] + m6 * p[1] + m10 * p[2] + m14;
        dst[0] = x;
        dst[1] = y;
        dst[2] = z;
#if defined(__SSE2__)
        // The four channels at once, with the scalar path's operations in the same order.
        __m128 c;
        // Alpha is read directly and not through the table, since it is not gamma encoded.
        if (kLinear)
            c = _mm_setr_ps(gamma[colors[0]], gamma[colors[1]], gamma[colors[2]], float(colors[3]));
        else
        {
            int32_t word;
            std::memcpy(&word, colors, 4);
            const __m128i zero = _mm_setzero_si128();
            // Interleaving with zero widens the four bytes to 16 and then to 32 bits, from which
            // they convert to floats.
            c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
        }
        // Adding a half and truncating rounds half up, as the scalar branch does: 201 * 0.5 =
        // 100.5 becomes 101. A rounding conversion would give 100, as it sends halves to the even
        // number.
        const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, factor), half));
        // Narrows 32 bits to 16 and then to 8, leaving the four channels in order in the lowest 32
        // bits. The values already lie in 0 to 255, so the saturation alters none.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
        const int32_t word = _mm_cvtsi128_si32(packed);
        std::memcpy(dst + 3, &word, 4);
#else
        const float c[4] = {kLinear ? gamma[colors[0]] : float(colors[0]), kLinear ? gamma[colors[1]] : float(colors[1]),
            kLinear ? gamma[colors[2]] : float(colors[2]), float(colors[3])};
        // Gathered in a local and stored once: byte stores into the output would be re-read.
        const uint8_t bytes[4] = {uint8_t(int32_t(c[0] * k[0] + 0.5f)), uint8_t(int32_t(c[1] * k[1] + 0.5f)), uint8_t(int32_t(c[2] * k[2] + 0.5f)),
            uint8_t(int32_t(c[3] * k[3] + 0.5f))};
        std::memcpy(dst + 3, bytes, 4);
#endif
        std::memcpy(dst + 4, uvs, 8);
        positions += source.position.stride;
        colors += source.color.stride;
        uvs += source.texcoords[0].stride;
    }
}

void WriteInstructionVertices(const UIGeometryInstruction& instruction, const MeshSource& source, int32_t channelFlags, int32_t stride, bool isLinear,
    uint8_t* out)
{
    // The compact writer assumes the 24-byte layout and does no clamping or null checks, so
    // everything it relies on is tested here. Other cases fall through to the general path.
    if (channelFlags == 0 && stride == 24 && source.positions != nullptr && source.colorKind == kSourceColorBytes && source.uv[0] != nullptr &&
        IsUnitColor(instruction.color))
    {
        if (isLinear)
            WriteCompactVertices<true>(instruction, source, out);
        else
            WriteCompactVertices<false>(instruction, source, out);
        return;
    }
    const SourceChannel& position = source.position;
    const SourceChannel& normal = source.normal;
    const SourceChannel& color = source.color;
    const SourceChannel& tangent = source.tangent;
    const SourceChannel* texcoords = source.texcoords;
    const uint8_t* positions = source.positions;
    const uint8_t* normals = source.normals;
    const uint8_t* tangents = source.tangents;
    const uint8_t* const* uv = source.uv;
    const SourceColorKind colorKind = source.colorKind;
    const bool hasNormal = (channelFlags & kAdditionalShaderChannelsNormal) != 0;
    const bool hasTangent = (channelFlags & kAdditionalShaderChannelsTangent) != 0;
    const bool hasUV[4] = {true, (channelFlags & kAdditionalShaderChannelsTexCoord1) != 0, (channelFlags & kAdditionalShaderChannelsTexCoord2) != 0,
        (channelFlags & kAdditionalShaderChannelsTexCoord3) != 0};
    const Matrix4x4f& m = instruction.transform;
    const float* k = instruction.color;
    const float* gamma = GetGammaByteTable().values;
    // A vertex of a mesh without usable positions is placed at the transform's translation.
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    static const float kDefaultNormal[3] = {0.0f, 0.0f, -1.0f};
    static const float kDefaultTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    float defaultNormal[3];
    // The defaults are the same for the whole instruction, so they are transformed once here and
    // copied for each vertex.
    TransformDirection(m, kDefaultNormal, defaultNormal);
    float defaultTangent[4];
    TransformDirection(m, kDefaultTangent, defaultTangent);
    // The fourth component is a sign and not part of the direction, so the matrix does not touch
    // it.
    defaultTangent[3] = kDefaultTangent[3];
    // White times the instruction colour, for meshes without a usable colour channel.
    uint8_t white[4] = {UnitFloatToByteClamped(k[0]), UnitFloatToByteClamped(k[1]), UnitFloatToByteClamped(k[2]), UnitFloatToByteClamped(k[3])};

    const uint32_t first = uint32_t(instruction.firstVertex);
    for (int32_t v = 0; v < instruction.vertexCount; ++v)
    {
        const uint32_t s = first + uint32_t(v);
        // The channels follow in the order position, normal, colour, texture coordinates 0 to 3,
        // tangent, and the stride must be the sum of those requested. With all of them that is 12
        // + 12 + 4 + 32 + 16 = 76 bytes.
        float* dst = reinterpret_cast<float*>(out + size_t(v) * size_t(stride));
        TransformPoint(m, positions != nullptr ? reinterpret_cast<const float*>(positions + size_t(s) * position.stride) : kZero, dst);
        dst += 3;
        if (hasNormal)
        {
            if (normals != nullptr)
                TransformDirection(m, reinterpret_cast<const float*>(normals + size_t(s) * normal.stride), dst);
            else
                std::memcpy(dst, defaultNormal, 12);
            dst += 3;
        }
        uint8_t* bytes = reinterpret_cast<uint8_t*>(dst);
        // Needs no gamma step even in linear, where white is still 1 and the instruction's colour
        // has been converted already.
        if (colorKind == kSourceColorWhite)
            std::memcpy(bytes, white, 4);
        else
        {
            // The source colour in byte units (linear through the table), times the factor.
            uint8_t q[4];
            if (colorKind == kSourceColorBytes)
                std::memcpy(q, color.data + size_t(s) * color.stride, 4);
            else
            {
                const float* src = reinterpret_cast<const float*>(color.data + size_t(s) * color.stride);
                // Float colours are reduced to bytes first, so that both kinds go through the same
                // table and rounding.
                for (int i = 0; i < 4; ++i)
                    q[i] = UnitFloatToByteClamped(src[i]);
            }
            for (int i = 0; i < 4; ++i)
            {
                const float c = (isLinear && i < 3) ? gamma[q[i]] : float(q[i]);
                bytes[i] = ScaledByteClamped(c * k[i]);
            }
        }
        dst += 1;
        for (int i = 0; i < 4; ++i)
        {
            // A set that was not requested takes up no space, unlike a requested one that the mesh
            // lacks, which is written as zeros.
            if (!hasUV[i])
                continue;
            if (uv[i] != nullptr)
                std::memcpy(dst, uv[i] + size_t(s) * texcoords[i].stride, 8);
            else
                std::memset(dst, 0, 8);
            dst += 2;
        }
        if (hasTangent)
        {
            if (tangents != nullptr)
            {
                const float* src = reinterpret_cast<const float*>(tangents + size_t(s) * tangent.stride);
                TransformDirection(m, src, dst);
                dst[3] = src[3];
            }
            else
                std::memcpy(dst, defaultTangent, 16);
        }
    }
}

// An index outside the submesh's vertices would reach another draw call's (or no) vertices: it
// names the submesh's first vertex instead.
template<typename SourceIndex>
void CopyRelativeIndices(const uint8_t* source, int32_t count, int32_t base, uint32_t vertexCount, int32_t offset, uint16_t* out)
{
    for (int32_t i = 0; i < count; ++i)
    {
        SourceIndex value;
        // Copied bytewise because the submesh's byte offset does not promise alignment for the
        // index type.
        std::memcpy(&value, source + size_t(i) * sizeof(SourceIndex), sizeof(SourceIndex));
        // With a submesh starting at vertex 100 and a base of -100, index 102 becomes 2. Index 99
        // becomes -1, which as an unsigned number is huge, so the one comparison below catches
        // values on either side.
        uint32_t relative = uint32_t(int32_t(value) + base);
        if (relative >= vertexCount)
            relative = 0;
        out[i] = uint16_t(int32_t(relative) + offset);
    }
}

void WriteInstructionIndices(const UIGeometryInstruction& instruction, int32_t runningVertex, uint16_t* out)
{
    const SharedMeshData& mesh = *instruction.mesh;
    const uint8_t* source = mesh.indexBuffer.data() + instruction.firstIndexByte;
    // Where this instruction's vertices start within its draw call: if the draw call begins at
    // vertex 1000 and 1040 vertices are written so far, 40 is added to each index.
    const int32_t offset = runningVertex - instruction.drawCallBaseVertex;
    // Turns a stored index, which counts from the submesh's base vertex, into one that counts from
    // its first vertex.
    const int32_t base = instruction.baseVertex - instruction.firstVertex;
    const uint32_t vertexCount = uint32_t(instruction.vertexCount);
    if (mesh.indexFormat == kMeshIndexFormat32)
        CopyRelativeIndices<uint32_t>(source, instruction.indexCount, base, vertexCount, offset, out);
    else
        CopyRelativeIndices<uint16_t>(source, instruction.indexCount, base, vertexCount, offset, out);
}
}

// Packs the valid instructions back to back in their order, which is what the ranges made by
// BuildBatches expect. The capacities count vertices and indices, not bytes.
void WriteUIGeometry(const UIGeometryInstruction* instructions, int32_t count, int32_t channelFlags, int32_t stride, bool isLinear,
    void* vertices, uint32_t vertexCapacity, void* indices, uint32_t indexCapacity)
{
    if (vertices == nullptr || indices == nullptr)
        return;
    int64_t runningVertex = 0;
    int64_t runningIndex = 0;
    MeshSource source;
    for (int32_t i = 0; i < count; ++i)
    {
        const UIGeometryInstruction& instruction = instructions[i];
        if (!instruction.isValid || instruction.mesh == nullptr)
            continue;
        // Both limits are checked before either buffer is touched. Writing stops here altogether,
        // because a later, smaller instruction would land at a place that its draw call's range
        // does not name.
        if (runningVertex + instruction.vertexCount > int64_t(vertexCapacity) || runningIndex + instruction.indexCount > int64_t(indexCapacity))
            break; // the buffers were sized for less: nothing is written past them
        // Compares addresses only, so instructions that alternate between two meshes describe them
        // again each time.
        if (source.mesh != instruction.mesh)
            DescribeMeshSource(*instruction.mesh, source);
        WriteInstructionVertices(instruction, source, channelFlags, stride, isLinear, static_cast<uint8_t*>(vertices) + size_t(runningVertex) * size_t(stride));
        WriteInstructionIndices(instruction, int32_t(runningVertex), static_cast<uint16_t*>(indices) + runningIndex);
        runningVertex += instruction.vertexCount;
        runningIndex += instruction.indexCount;
    }
}

// Takes over the job data and the context with its instructions, and frees all of them; the caller
// must not use the job pointer afterwards.
void WriteBatchGeometryJob(void* data)
{
    UIGeometryJobData* job = static_cast<UIGeometryJobData*>(data);
    // The wait comes before the context is read, as its instructions have to be complete by then.
    if (job->fence.group != nullptr)
        WaitForJobFence(job->fence);
    UIBatchBuildContext* context = job->context;
    if (context != nullptr)
    {
        // Without instructions the element count means nothing here, so the loops below must see
        // zero.
        const int32_t count = context->instructions != nullptr ? context->elementCount : 0;
        // Guards the division by the stride. The mesh references and the memory below are released
        // even when nothing is written.
        if (job->stride > 0)
        {
            // Byte sizes become whole counts, rounded down: 2410 bytes at a stride of 24 hold 100
            // vertices.
            WriteUIGeometry(context->instructions, count, job->channelFlags, job->stride, job->isLinear != 0, job->output.vertices,
                job->output.vertexSize / uint32_t(job->stride), job->output.indices, job->output.indexSize / 2);
        }
        // The references go only after the writing, which reads the vertex and index data straight
        // from these meshes.
        for (int32_t i = 0; i < count; ++i)
            ReleaseSharedMeshData(context->instructions[i].mesh);
        KAVRI_FREE(kMemTempJobAlloc, context->instructions);
        KAVRI_FREE(kMemTempJobAlloc, context);
        job->context = nullptr;
    }
    KAVRI_FREE(kMemTempJobAlloc, job);
}

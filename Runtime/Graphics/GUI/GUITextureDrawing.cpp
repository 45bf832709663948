// GUI texture drawing: the quad and the nine-slice grid into the device's dynamic geometry, the
// GUI matrix's pixel snapping, and the shared GUI materials.
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const uint16_t kGUIQuadIndices[kGUIQuadIndexCount] = {0, 2, 1, 1, 2, 3};

namespace
{
    StaticVertexFormat s_GUIVertexFormat;
    const bool s_GUIVertexFormatRegistered = (StaticVertexFormat::Register(s_GUIVertexFormat, kGUIVertexChannelMask), true);

    FastPropertyName s_MainTexName("_MainTex");
    FastPropertyName s_MainTexScaleOffsetName("_MainTex_ST");
    FastPropertyName s_MainTexTexelSizeName("_MainTex_TexelSize");
    FastPropertyName s_MainTexHDRName("_MainTex_HDR");
    FastPropertyName s_RectName("_Rect");
    FastPropertyName s_BorderWidthsName("_BorderWidths");
    FastPropertyName s_CornerRadiusesName("_CornerRadiuses");

    GUIMatrixState s_MatrixState = {Matrix4x4f::identity, Matrix4x4f::identity, true};

    // Kept as references: a material destroyed with the object system is simply made again.
    PPtr<Material> s_TextureMaterial;
    PPtr<Shader> s_TextureShader;
    PPtr<Material> s_RoundedRectMaterial;
    PPtr<Shader> s_RoundedRectShader;

    // What the references above resolved to, trusted while no object has left the instance id
    // map since: an id names one object for its whole life, so only a removal makes a kept
    // pointer stale. Both materials are kept together, or neither (textureMaterial null).
    struct KeptGUIMaterials
    {
        uint32_t removals = 0;
        Material* textureMaterial = nullptr;
        Material* roundedRectMaterial = nullptr;
    };
    KeptGUIMaterials s_KeptMaterials;

    // The shader of the last material drawn, by its shader id, under the same rule. Only a shader
    // found under the id is kept: the error shader standing in for a missing one gives way as
    // soon as the id loads.
    struct KeptShader
    {
        uint32_t removals = 0;
        int32_t shaderID = 0;
        Shader* shader = nullptr;
    };
    KeptShader s_KeptShader;

    // The GUI format's declaration for the channels a pass reads, as the format's look-up last
    // answered it: the same channels and device defaults under the same declaration generation
    // get the same answer (null included: the look-up keeps null answers as well).
    struct KeptDeclaration
    {
        bool valid = false;
        const VertexFormat* format = nullptr;
        uint32_t generation = 0;
        uint32_t channels = 0;
        uint32_t defaults = 0;
        VertexDeclaration* declaration = nullptr;
    };
    KeptDeclaration s_KeptDeclaration;

    VertexDeclaration* GUIDeclaration(uint32_t channels)
    {
        VertexFormat* format = s_GUIVertexFormat.format;
        if (format == nullptr)
            return nullptr;
        const uint32_t generation = format->GetDeclarationGeneration();
        const uint32_t defaults = GetVertexDeclarationDefaultChannelMask();
        const KeptDeclaration& kept = s_KeptDeclaration;
        if (kept.valid && kept.format == format && kept.generation == generation && kept.channels == channels
            && kept.defaults == defaults)
            return kept.declaration;
        VertexDeclaration* declaration = format->LookUpDeclaration(channels, nullptr, 0);
        s_KeptDeclaration = KeptDeclaration{};
        if (generation != 0 && format->GetDeclarationGeneration() == generation)
            s_KeptDeclaration = KeptDeclaration{true, format, generation, channels, defaults, declaration};
        return declaration;
    }

    TexturePropertyNameSet MainTexNames()
    {
        TexturePropertyNameSet names;
        names.name = s_MainTexName.index;
        names.scaleOffset = s_MainTexScaleOffsetName.index;
        names.texelSize = s_MainTexTexelSizeName.index;
        names.hdrDecode = s_MainTexHDRName.index;
        return names;
    }

    bool IsPowerOfTwoOrZero(int32_t n) { return (uint32_t(n) & (uint32_t(n) - 1u)) == 0; }

    // Maps (x, y, 1) through the first two rows of the matrix, without perspective division.
    Vector2f MapPoint(const Matrix4x4f& m, const Vector2f& p)
    {
        return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) + m.Get(0, 3),
            m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) + m.Get(1, 3));
    }

    // The material, made first when it is gone.
    Material* MakeMaterial(PPtr<Material>& material, PPtr<Shader>& shader, const char* shaderName)
    {
        if (Material* existing = material.Get())
            return existing;
        ScriptMapper* mapper = GetScriptMapperOrNull();
        Shader* found = mapper != nullptr ? mapper->LookUpShader(EngineString(shaderName, kMemTempAlloc)) : nullptr;
        Material* made = Material::CreateMaterial(found, Material::kHideAndDontSave);
        material = PPtr<Material>(made != nullptr ? made->GetInstanceID() : 0);
        Shader* used = made != nullptr ? made->GetShader() : nullptr;
        shader = PPtr<Shader>(used != nullptr ? used->GetInstanceID() : 0);
        return made;
    }

    // Both GUI materials made, and the texture material as found on the way.
    Material* EnsureGUIMaterialsForTexture()
    {
        // Read before resolving: a removal on the way leaves what is kept stale, not trusted.
        const uint32_t removals = GetInstanceIDMapRemovalCount();
        if (s_KeptMaterials.textureMaterial != nullptr && s_KeptMaterials.removals == removals)
            return s_KeptMaterials.textureMaterial;
        Material* textureMaterial = MakeMaterial(s_TextureMaterial, s_TextureShader, "Hidden/Internal-GUITexture");
        Material* roundedRectMaterial = MakeMaterial(s_RoundedRectMaterial, s_RoundedRectShader, "Hidden/Internal-GUIRoundedRect");
        s_KeptMaterials = KeptGUIMaterials{};
        if (textureMaterial != nullptr && roundedRectMaterial != nullptr)
            s_KeptMaterials = KeptGUIMaterials{removals, textureMaterial, roundedRectMaterial};
        return textureMaterial;
    }

    // Material::GetShader's answer.
    Shader* ShaderOf(const Material& material)
    {
        const int32_t shaderID = material.GetShaderInstanceID();
        const uint32_t removals = GetInstanceIDMapRemovalCount();
        if (s_KeptShader.shader != nullptr && s_KeptShader.shaderID == shaderID && s_KeptShader.removals == removals)
            return s_KeptShader.shader;
        Shader* shader = material.GetShader();
        const bool found = shader != nullptr && shaderID != 0 && shader->GetInstanceID() == shaderID;
        s_KeptShader = found ? KeptShader{removals, shaderID, shader} : KeptShader{};
        return shader;
    }

    // Where the last sheet given rounded-rect values holds them (value offsets) while its layout
    // stamp stands: all three were found as arrays of at least four there, so SetFloatArray4 would
    // only copy.
    struct KeptRoundedRectEntries
    {
        const PropertySheet* sheet = nullptr;
        uint64_t layoutStamp = 0;
        uint32_t rect = 0;
        uint32_t cornerRadiuses = 0;
        uint32_t borderWidths = 0;
    };
    KeptRoundedRectEntries s_KeptRoundedRectEntries;

    uint32_t ValueOffsetOf(const PropertySheet& sheet, int entry) { return sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask; }

    // An array of at least four floats made or written by an array setter, else -1.
    int ArrayEntryOfFour(const PropertySheet& sheet, int32_t name)
    {
        const int entry = sheet.FindEntry(name, kPropertyKindFloat);
        if (entry < 0 || PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry)) < 4 || !sheet.WasSetAsArray(name, kPropertyKindFloat))
            return -1;
        return entry;
    }

    // SetArrayProperty of four floats, inline for the common case of a name already written as an
    // array of at least four: then it only copies the values (no note to add, nothing to cap).
    void SetFloatArray4(PropertySheet& sheet, int32_t name, const float values[4])
    {
        const int entry = ArrayEntryOfFour(sheet, name);
        if (entry < 0)
        {
            sheet.SetArrayProperty(name, kPropertyKindFloat, values, 4);
            return;
        }
        std::memcpy(sheet.GetValueAt(entry), values, 4 * sizeof(float));
    }

    // The last unpadded "_MainTex" binding and what it left in the sheet: the same facts under the
    // same colour space write the same slot and vectors, so while the layout stamp stands and the
    // texture value reads as it was left, copying the vectors again is the whole binding. Kept only
    // when the dimension check passed: a mismatch reports on every binding.
    struct KeptMainTextureBinding
    {
        const PropertySheet* sheet = nullptr;
        uint64_t layoutStamp = 0;
        int32_t colorSpace = 0;
        TextureBindingFacts facts;
        uint32_t valueOffset = 0;
        TexturePropertyValue value;
        // Value offsets of the three vectors.
        uint32_t texelSize = 0;
        uint32_t hdrDecode = 0;
        uint32_t scaleOffset = 0;
        float texelSizeValue[4] = {};
        float hdrDecodeValue[4] = {};
        float scaleOffsetValue[4] = {};
    };
    KeptMainTextureBinding s_KeptMainTexture;

    // The facts with their padding cleared first, so that equal facts compare equal as bytes.
    bool QueryComparableFacts(const Texture& texture, TextureBindingFacts& facts)
    {
        std::memset(static_cast<void*>(&facts), 0, sizeof(facts));
        new (&facts) TextureBindingFacts;
        return QueryTextureBindingFacts(texture, facts);
    }

    bool RebindKeptMainTexture(PropertySheet& sheet, const TextureBindingFacts& facts)
    {
        const KeptMainTextureBinding& kept = s_KeptMainTexture;
        if (kept.sheet != &sheet || kept.layoutStamp != sheet.GetLayoutStamp() || kept.colorSpace != GetActiveColorSpace()
            || std::memcmp(&kept.facts, &facts, sizeof(facts)) != 0
            || std::memcmp(sheet.GetValues().data() + kept.valueOffset, &kept.value, sizeof(kept.value)) != 0)
            return false;
        // The texture value is already what SetTexture writes; its vectors in SetTexture's order.
        uint8_t* values = sheet.GetValueBytesForWriting();
        std::memcpy(values + kept.texelSize, kept.texelSizeValue, sizeof(kept.texelSizeValue));
        std::memcpy(values + kept.hdrDecode, kept.hdrDecodeValue, sizeof(kept.hdrDecodeValue));
        std::memcpy(values + kept.scaleOffset, kept.scaleOffsetValue, sizeof(kept.scaleOffsetValue));
        return true;
    }

    void KeepMainTextureBinding(const PropertySheet& sheet, const TextureBindingFacts& facts, uint32_t valueOffset)
    {
        s_KeptMainTexture.sheet = nullptr;
        const TexturePropertyValue value = sheet.GetTextureValueAt(valueOffset);
        const TextureSlot& slot = value.slot;
        const bool checked = (slot.textureID == 0 && slot.dimension == 0) || slot.expectedDimension == kTexDimAny
            || slot.expectedDimension == slot.dimension;
        const int32_t vectors = sheet.GetSectionEnd(kPropertyKindVector) - sheet.GetSectionBegin(kPropertyKindVector);
        const int32_t indices[3] = {value.texelSizeIndex, value.hdrDecodeIndex, value.scaleOffsetIndex};
        if (!checked)
            return;
        for (int32_t index : indices)
            if (index < 0 || index >= vectors)
                return;
        KeptMainTextureBinding& kept = s_KeptMainTexture;
        kept.layoutStamp = sheet.GetLayoutStamp();
        kept.colorSpace = GetActiveColorSpace();
        std::memcpy(static_cast<void*>(&kept.facts), &facts, sizeof(facts));
        kept.valueOffset = valueOffset;
        kept.value = value;
        const int32_t begin = sheet.GetSectionBegin(kPropertyKindVector);
        kept.texelSize = ValueOffsetOf(sheet, begin + value.texelSizeIndex);
        kept.hdrDecode = ValueOffsetOf(sheet, begin + value.hdrDecodeIndex);
        kept.scaleOffset = ValueOffsetOf(sheet, begin + value.scaleOffsetIndex);
        const uint8_t* values = sheet.GetValues().data();
        std::memcpy(kept.texelSizeValue, values + kept.texelSize, sizeof(kept.texelSizeValue));
        std::memcpy(kept.hdrDecodeValue, values + kept.hdrDecode, sizeof(kept.hdrDecodeValue));
        std::memcpy(kept.scaleOffsetValue, values + kept.scaleOffset, sizeof(kept.scaleOffsetValue));
        kept.sheet = &sheet;
    }

#if defined(__SSE2__)
    // SnapToPixel of four values at once: truncation, one less where that rounded up. From 2^23
    // on every float is whole, and NaN stays NaN: those are kept as they are, as floor keeps them.
    __m128 SnapToPixel4(__m128 value)
    {
        const __m128 shifted = _mm_add_ps(value, _mm_set1_ps(0.5f));
        const __m128 magnitude = _mm_and_ps(shifted, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
        const __m128 whole = _mm_cmpnlt_ps(magnitude, _mm_set1_ps(8388608.0f));
        const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(shifted));
        const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, shifted), _mm_set1_ps(1.0f)));
        return _mm_or_ps(_mm_and_ps(whole, shifted), _mm_andnot_ps(whole, floored));
    }
#endif

    // AlignRectToDevicePixels, its four snaps at once under the identity GUI matrix.
    Rectf AlignRect(const Rectf& rect)
    {
#if defined(__SSE2__)
        if (s_MatrixState.isIdentity)
        {
            float snapped[4];
            _mm_storeu_ps(snapped, SnapToPixel4(_mm_setr_ps(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height)));
            return Rectf(snapped[0], snapped[1], snapped[2] - snapped[0], snapped[3] - snapped[1]);
        }
#endif
        return AlignRectToDevicePixels(rect);
    }

    // AlignPointToDevicePixels of the points (x0, y0) and (x1, y1), likewise at once.
    void AlignTwoPoints(const float points[4], float aligned[4])
    {
#if defined(__SSE2__)
        if (s_MatrixState.isIdentity)
        {
            _mm_storeu_ps(aligned, SnapToPixel4(_mm_loadu_ps(points)));
            return;
        }
#endif
        const Vector2f first = AlignPointToDevicePixels(Vector2f(points[0], points[1]));
        const Vector2f second = AlignPointToDevicePixels(Vector2f(points[2], points[3]));
        aligned[0] = first.x, aligned[1] = first.y, aligned[2] = second.x, aligned[3] = second.y;
    }

    void WriteVertex(GUIVertex* vertices, int index, float x, float y, float u, float v, ColorRGBA32 color)
    {
        const GUIVertex vertex = {x, y, 0.0f, color, u, v};
        std::memcpy(vertices + index, &vertex, sizeof(vertex));
    }

    // The four grid lines of each axis.
    struct GridLines
    {
        float x[4], y[4], u[4], v[4];
    };

#if defined(__SSE2__)
    // A row of four vertices as its six vectors, passed by value to stay in registers.
    void StoreGridRow(GUIVertex* vertices, __m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 r4, __m128 r5)
    {
        float* out = reinterpret_cast<float*>(vertices);
        _mm_storeu_ps(out, r0);
        _mm_storeu_ps(out + 4, r1);
        _mm_storeu_ps(out + 8, r2);
        _mm_storeu_ps(out + 12, r3);
        _mm_storeu_ps(out + 16, r4);
        _mm_storeu_ps(out + 20, r5);
    }
#endif

    // The grid's sixteen vertices, row r column c taking the column's x and u and the row's y and v,
    void WriteGridRows(const GridLines& lines, ColorRGBA32 color, GUIVertex* vertices)
    {
#if defined(__SSE2__)
        // A row of four vertices is six vectors. What the columns give is the same in every row;
        // the row's y and v go into lanes left zero there. Only bits move: every float is stored
        // as it came, NaN and negative zero included.
        static_assert(sizeof(GUIVertex) * 4 == 6 * sizeof(__m128), "a grid row is six vectors");
        float colorBits;
        std::memcpy(&colorBits, &color, sizeof(colorBits));
        const __m128 c0 = _mm_setr_ps(lines.x[0], 0.0f, 0.0f, colorBits);
        const __m128 c1 = _mm_setr_ps(lines.u[0], 0.0f, lines.x[1], 0.0f);
        const __m128 c2 = _mm_setr_ps(0.0f, colorBits, lines.u[1], 0.0f);
        const __m128 c3 = _mm_setr_ps(lines.x[2], 0.0f, 0.0f, colorBits);
        const __m128 c4 = _mm_setr_ps(lines.u[2], 0.0f, lines.x[3], 0.0f);
        const __m128 c5 = _mm_setr_ps(0.0f, colorBits, lines.u[3], 0.0f);
        for (int r = 0; r < 4; ++r)
        {
            // The row's y and v in lane 0 over zeros, shuffled to the lanes they fill.
            const __m128 y = _mm_load_ss(&lines.y[r]);
            const __m128 v = _mm_load_ss(&lines.v[r]);
            const __m128 yOnly = _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 0, 1));
            const __m128 vThenY = _mm_shuffle_ps(v, y, _MM_SHUFFLE(0, 1, 0, 1));
            const __m128 vOnly = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 1, 1));
            const __m128 r0 = _mm_or_ps(c0, yOnly), r1 = _mm_or_ps(c1, vThenY), r2 = _mm_or_ps(c2, vOnly);
            const __m128 r3 = _mm_or_ps(c3, yOnly), r4 = _mm_or_ps(c4, vThenY), r5 = _mm_or_ps(c5, vOnly);
            StoreGridRow(vertices + 4 * r, r0, r1, r2, r3, r4, r5);
        }
#else
        // One row of four kept and copied per grid row: only y and v change from row to row.
        GUIVertex row[4];
        for (int column = 0; column < 4; ++column)
            row[column] = GUIVertex{lines.x[column], 0.0f, 0.0f, color, lines.u[column], 0.0f};
        for (int r = 0; r < 4; ++r)
        {
            for (GUIVertex& vertex : row)
                vertex.y = lines.y[r], vertex.v = lines.v[r];
            std::memcpy(vertices + 4 * r, row, sizeof(row));
        }
#endif
    }

#if defined(__SSE2__)
    // The nine-slice's grid lines under the identity GUI matrix, four values at a time: each one by
    // the operations of WriteGrid's one-at-a-time form, in its order, so every bit is the same (a
    // whole border is subtracted as its negation added, the same bits even beside a NaN). Borders:
    // left, right, top, bottom.
    void NineSliceLinesUnderIdentity(const Rectf& screenRect, const Rectf& sourceRect, const int32_t borders[4], float borderScale,
        float texelX, float texelY, float uScale, float vScale, GridLines& lines)
    {
        const int32_t sign = int32_t(0x80000000u);
        const __m128 negateMiddle = _mm_castsi128_ps(_mm_setr_epi32(0, sign, sign, 0));
        // AlignRect's snaps; then x + width and y + height of the aligned rect, as WriteGrid adds them.
        const __m128 snapped = SnapToPixel4(_mm_setr_ps(screenRect.x, screenRect.y, screenRect.x + screenRect.width, screenRect.y + screenRect.height));
        const __m128 start = _mm_movelh_ps(snapped, snapped);
        const __m128 size = _mm_sub_ps(snapped, start);
        const __m128 end = _mm_add_ps(start, _mm_movehl_ps(size, size));
        // (x0, y0, x3, y3): the lower edge on screen is the larger y.
        const __m128 pairs = _mm_unpacklo_ps(snapped, end);
        const __m128 edges = _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 1, 3, 0));
        // (left, bottom, right, top) as floats.
        const __m128 sides = _mm_cvtepi32_ps(_mm_setr_epi32(borders[0], borders[3], borders[1], borders[2]));
        // (x1, y1, x2, y2): x0 + left, y0 - bottom, x3 - right, y3 + top, snapped.
        const __m128 inner = SnapToPixel4(_mm_add_ps(edges, _mm_xor_ps(sides, negateMiddle)));
        // (u0, v0, u3, v3), then (u1, v1, u2, v2): u0 + left, v0 + bottom, u3 - right, v3 - top in
        // border scale texels.
        const __m128 uv = _mm_mul_ps(_mm_setr_ps(sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height),
            _mm_setr_ps(uScale, vScale, uScale, vScale));
        const __m128 moved = _mm_mul_ps(_mm_mul_ps(sides, _mm_setr_ps(texelX, texelY, texelX, texelY)), _mm_set1_ps(borderScale));
        // Subtracted, not added negated: the moves may be NaN, whose sign a subtraction keeps.
        const __m128 innerUV = _mm_shuffle_ps(_mm_add_ps(uv, moved), _mm_sub_ps(uv, moved), _MM_SHUFFLE(3, 2, 1, 0));
        // Lines 0 and 3 from the outer values, 1 and 2 from the inner ones.
        const __m128 xyLow = _mm_unpacklo_ps(edges, inner), xyHigh = _mm_unpackhi_ps(edges, inner);
        const __m128 uvLow = _mm_unpacklo_ps(uv, innerUV), uvHigh = _mm_unpackhi_ps(uv, innerUV);
        _mm_storeu_ps(lines.x, _mm_shuffle_ps(xyLow, xyHigh, _MM_SHUFFLE(0, 1, 1, 0)));
        _mm_storeu_ps(lines.y, _mm_shuffle_ps(xyLow, xyHigh, _MM_SHUFFLE(2, 3, 3, 2)));
        _mm_storeu_ps(lines.u, _mm_shuffle_ps(uvLow, uvHigh, _MM_SHUFFLE(0, 1, 1, 0)));
        _mm_storeu_ps(lines.v, _mm_shuffle_ps(uvLow, uvHigh, _MM_SHUFFLE(2, 3, 3, 2)));
    }
#endif

    // Everything the vertices are worked out from under the identity GUI matrix, as 32-bit words
    // compared bit for bit: the same words give the same vertex bytes.
    struct GridInputs
    {
        Rectf screenRect;
        Rectf sourceRect;
        int32_t borders[4];
        float borderScale;
        float texelX, texelY;
        int32_t width, height;
        ColorRGBA32 color;
    };
    static_assert(sizeof(GridInputs) == 18 * sizeof(uint32_t), "grid inputs are compared as whole words");

    bool SameGridInputs(const GridInputs& a, const GridInputs& b) { return std::memcmp(&a, &b, sizeof(GridInputs)) == 0; }

    // What the last draw under the identity GUI matrix was worked out from, and its vertices once
    // the same inputs came twice in a row: GUI code draws the same rect with the same texture frame
    // frame after frame, while a list of buttons draws a new rect every call and keeps nothing.
    struct KeptGrid
    {
        bool hasInputs = false;
        bool hasVertices = false;
        GridInputs inputs;
        GUIVertex vertices[kGUINineSliceVertexCount];
    };
    KeptGrid s_KeptGrid;
}

// Each of the nine cells (rows and columns 0..2 of the grid) as two triangles.
const uint16_t kGUINineSliceIndices[kGUINineSliceIndexCount] = {
#define ROW(i) uint16_t(i), uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 5)
    ROW(0), ROW(1), ROW(2), ROW(4), ROW(5), ROW(6), ROW(8), ROW(9), ROW(10)
#undef ROW
};

void DrawGUIChunk(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, int32_t channels)
{
    buffer.DrawChunk(chunk, uint32_t(channels), kGUIVertexChannelMask, GUIDeclaration(uint32_t(channels)), nullptr, 0);
}

const GUIMatrixState& GetGUIMatrixState() { return s_MatrixState; }

void SetGUIMatrix(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_MatrixState.matrix = matrix;
    s_MatrixState.inverse = inverse;
    s_MatrixState.isIdentity = matrix.IsIdentity(1e-5f);
}

void ResetGUIMatrixState() { s_MatrixState = GUIMatrixState{Matrix4x4f::identity, Matrix4x4f::identity, true}; }

float SnapToPixel(float value) { return std::floor(value + 0.5f); }

Vector2f AlignPointToDevicePixels(const Vector2f& point)
{
    if (s_MatrixState.isIdentity)
        return Vector2f(SnapToPixel(point.x), SnapToPixel(point.y));
    const Vector2f device = MapPoint(s_MatrixState.matrix, point);
    return MapPoint(s_MatrixState.inverse, Vector2f(SnapToPixel(device.x), SnapToPixel(device.y)));
}

Rectf AlignRectToDevicePixels(const Rectf& rect)
{
    if (s_MatrixState.isIdentity)
    {
        const float x = SnapToPixel(rect.x), y = SnapToPixel(rect.y);
        return Rectf(x, y, SnapToPixel(rect.x + rect.width) - x, SnapToPixel(rect.y + rect.height) - y);
    }
    const Vector2f a = AlignPointToDevicePixels(Vector2f(rect.x, rect.y));
    const Vector2f b = AlignPointToDevicePixels(Vector2f(rect.x + rect.width, rect.y + rect.height));
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

ColorRGBA32 GUIColorToRGBA32(const ColorRGBAf& color)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        // NaN fails both comparisons and is taken as 0.
        const float c = color[i] > 0.0f ? std::min(color[i], 1.0f) : 0.0f;
        bytes[i] = uint8_t(c * 255.0f + 0.5f);
    }
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void EnsureGUIMaterials()
{
    EnsureGUIMaterialsForTexture();
}

int32_t CreateGUITextureMaterialInstance()
{
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString("Hidden/Internal-GUITexture", kMemTempAlloc)) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, Material::kHideAndDontSave) : nullptr;
    return material != nullptr ? material->GetInstanceID() : 0;
}

int32_t SetGUITextureMaterialPass(int32_t materialID, Texture* texture)
{
    Object* object = FindOrLoadPPtrTarget(materialID);
    if (object == nullptr || !object->Is<Material>())
        return 0;
    Material* material = static_cast<Material*>(object);
    material->SetTexture(s_MainTexName.index, texture);
    Shader* shader = material->GetShader();
    const int32_t channels = material->SetPass(0, &GetDefaultPassContext(), shader != nullptr ? shader->GetSelectedSubShaderIndex() : 0, true);
    return channels >= 0 ? channels : 0;
}

Material* GetGUITextureMaterial() { return s_TextureMaterial.Get(); }
Shader* GetGUITextureShader() { return s_TextureShader.Get(); }
Material* GetGUIRoundedRectMaterial() { return s_RoundedRectMaterial.Get(); }
Shader* GetGUIRoundedRectShader() { return s_RoundedRectShader.Get(); }

void ForgetGUIMaterials()
{
    s_KeptMaterials = KeptGUIMaterials{};
    s_TextureMaterial = PPtr<Material>(0);
    s_TextureShader = PPtr<Shader>(0);
    s_RoundedRectMaterial = PPtr<Material>(0);
    s_RoundedRectShader = PPtr<Shader>(0);
}

int32_t GetGUIMainTexName() { return s_MainTexName.index; }
int32_t GetGUIRectName() { return s_RectName.index; }
int32_t GetGUIBorderWidthsName() { return s_BorderWidthsName.index; }
int32_t GetGUICornerRadiusesName() { return s_CornerRadiusesName.index; }

void BindGUIMainTexture(PropertySheet& sheet, Texture* texture)
{
    BindGUIMainTexture(sheet, texture, texture != nullptr ? texture->GetWidth() : 0, texture != nullptr ? texture->GetHeight() : 0);
}

// BindGUIMainTexture through the sheet's setters; the kept binding is made again after an unpadded
// binding of a texture with a colour buffer. Out of line: the kept binding is the common answer.
__attribute__((noinline)) static void BindMainTextureThroughSetters(PropertySheet& sheet, Texture* texture, int32_t widthForPadding,
    int32_t heightForPadding, const TextureBindingFacts* keepFacts)
{
    const TexturePropertyNameSet names = MainTexNames();
    // The entry SetTexture found or made is the one to finish.
    const uint32_t valueOffset = sheet.SetTexture(names, texture);
    if (texture == nullptr)
        return;
    const float offset[2] = {0.0f, 0.0f};
    const bool padded = (!IsPowerOfTwoOrZero(widthForPadding) || !IsPowerOfTwoOrZero(heightForPadding)) && texture->GetDimension() == 2
        && !DeviceSupportsNPOT(texture->HasMipMap()) && texture->GetLightmapFormat() != 6;
    if (!padded)
    {
        // SetTextureScaleOffset with (1, 1) and (0, 0), which snapping leaves as they are, at the
        // entry found already.
        const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        sheet.SetScaleOffsetAt(valueOffset, names, identity);
        if (keepFacts != nullptr)
            KeepMainTextureBinding(sheet, *keepFacts, valueOffset);
        return;
    }
    const int32_t limit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int32_t shift = std::clamp(limit, 0, 31);
    // The device holds the image padded: the data size is the device texture's.
    const int32_t deviceWidth = texture->GetDataWidth() >> shift;
    const int32_t deviceHeight = texture->GetDataHeight() >> shift;
    const float scale[2] = {deviceWidth < 1 ? 1.0f : float(texture->GetWidth() >> shift) / float(deviceWidth),
        deviceHeight < 1 ? 1.0f : float(texture->GetHeight() >> shift) / float(deviceHeight)};
    sheet.SetTextureWithScaleOffset(names, texture, scale, offset);
}

void BindGUIMainTexture(PropertySheet& sheet, Texture* texture, int32_t widthForPadding, int32_t heightForPadding)
{
    // Power-of-two sizes are never padded, whatever the device; a memoryless colour buffer binds
    // no texture, through the setters.
    TextureBindingFacts facts;
    if (texture != nullptr && IsPowerOfTwoOrZero(widthForPadding) && IsPowerOfTwoOrZero(heightForPadding)
        && QueryComparableFacts(*texture, facts) && !facts.colorMemoryless)
    {
        if (!RebindKeptMainTexture(sheet, facts))
            BindMainTextureThroughSetters(sheet, texture, widthForPadding, heightForPadding, &facts);
        return;
    }
    BindMainTextureThroughSetters(sheet, texture, widthForPadding, heightForPadding, nullptr);
}

void SetRoundedRectProperties(PropertySheet& sheet, const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses)
{
    const float rectValue[4] = {rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f)};

    const float largest = std::min(rect.height * 0.5f, rect.width * 0.5f);
    float radii[4];
    for (int i = 0; i < 4; ++i)
        radii[i] = cornerRadiuses[i] < 0.0f ? 0.0f : std::min(largest, cornerRadiuses[i]);

    float borders[4];
    if (borderWidths == Vector4f::zero)
    {
        borders[0] = rect.width, borders[1] = rect.height, borders[2] = rect.width, borders[3] = rect.height;
    }
    else
    {
        // Widths pair with the horizontal sides (left, right), heights with top and bottom.
        const float sides[4] = {rect.width, rect.height, rect.width, rect.height};
        for (int i = 0; i < 4; ++i)
            borders[i] = borderWidths[i] < 0.0f ? 0.0f : std::min(sides[i] - radii[i], borderWidths[i]);
    }

    KeptRoundedRectEntries& kept = s_KeptRoundedRectEntries;
    if (kept.sheet == &sheet && kept.layoutStamp == sheet.GetLayoutStamp())
    {
        uint8_t* values = sheet.GetValueBytesForWriting();
        std::memcpy(values + kept.rect, rectValue, sizeof(rectValue));
        std::memcpy(values + kept.cornerRadiuses, radii, sizeof(radii));
        std::memcpy(values + kept.borderWidths, borders, sizeof(borders));
        return;
    }
    SetFloatArray4(sheet, s_RectName.index, rectValue);
    SetFloatArray4(sheet, s_CornerRadiusesName.index, radii);
    SetFloatArray4(sheet, s_BorderWidthsName.index, borders);
    kept = KeptRoundedRectEntries{};
    const int entries[3] = {ArrayEntryOfFour(sheet, s_RectName.index), ArrayEntryOfFour(sheet, s_CornerRadiusesName.index),
        ArrayEntryOfFour(sheet, s_BorderWidthsName.index)};
    if (entries[0] >= 0 && entries[1] >= 0 && entries[2] >= 0)
        kept = KeptRoundedRectEntries{&sheet, sheet.GetLayoutStamp(), ValueOffsetOf(sheet, entries[0]), ValueOffsetOf(sheet, entries[1]),
            ValueOffsetOf(sheet, entries[2])};
}

// The quad's four vertices or the grid's sixteen, worked out from the draw's rects and borders.
static void WriteGrid(GUIVertex* vertices, const Rectf& screenRect, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color, float texelX, float texelY, int32_t width, int32_t height)
{
    const float uScale = float(width) * texelX;
    const float vScale = float(height) * texelY;
#if defined(__SSE2__)
    if (s_MatrixState.isIdentity && (leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0))
    {
        const int32_t borders[4] = {leftBorder, rightBorder, topBorder, bottomBorder};
        GridLines lines;
        NineSliceLinesUnderIdentity(screenRect, sourceRect, borders, borderScale, texelX, texelY, uScale, vScale, lines);
        WriteGridRows(lines, color, vertices);
        return;
    }
#endif
    const Rectf aligned = AlignRect(screenRect);

    // Columns and rows A..D; row A is the lower edge on screen (the larger y).
    GridLines lines;
    lines.x[0] = aligned.x;
    lines.x[3] = aligned.x + aligned.width;
    lines.y[0] = aligned.y + aligned.height;
    lines.y[3] = aligned.y;
    lines.u[0] = sourceRect.x * uScale;
    lines.u[3] = (sourceRect.x + sourceRect.width) * uScale;
    lines.v[0] = sourceRect.y * vScale;
    lines.v[3] = (sourceRect.y + sourceRect.height) * vScale;

    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        WriteVertex(vertices, 0, lines.x[0], lines.y[0], lines.u[0], lines.v[0], color);
        WriteVertex(vertices, 1, lines.x[3], lines.y[0], lines.u[3], lines.v[0], color);
        WriteVertex(vertices, 2, lines.x[0], lines.y[3], lines.u[0], lines.v[3], color);
        WriteVertex(vertices, 3, lines.x[3], lines.y[3], lines.u[3], lines.v[3], color);
    }
    else
    {
        // Positions move by the borders in GUI units; texture coordinates by border scale texels.
        const float inner[4] = {lines.x[0] + float(leftBorder), lines.y[0] - float(bottomBorder), lines.x[3] - float(rightBorder),
            lines.y[3] + float(topBorder)};
        float snapped[4];
        AlignTwoPoints(inner, snapped);
        lines.x[1] = snapped[0], lines.y[1] = snapped[1];
        lines.x[2] = snapped[2], lines.y[2] = snapped[3];
        lines.u[1] = lines.u[0] + float(leftBorder) * texelX * borderScale;
        lines.u[2] = lines.u[3] - float(rightBorder) * texelX * borderScale;
        lines.v[1] = lines.v[0] + float(bottomBorder) * texelY * borderScale;
        lines.v[2] = lines.v[3] - float(topBorder) * texelY * borderScale;
        WriteGridRows(lines, color, vertices);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color, const Vector4f& borderWidths,
    const Vector4f& cornerRadiuses, Material* material, int32_t pass)
{
    Material* const textureMaterial = EnsureGUIMaterialsForTexture();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;

    // The chunk first: the grid is worked out after the call, not kept across it.
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    const bool nineSlice = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const uint32_t vertexCount = nineSlice ? kGUINineSliceVertexCount : 4;
    const uint32_t indexCount = nineSlice ? kGUINineSliceIndexCount : kGUIQuadIndexCount;
    if (!buffer->RequestChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk) || chunk.vertices == nullptr
        || chunk.indices == nullptr)
        return;

    float texelX = 1.0f, texelY = 1.0f;
    texture->GetTexelSize(texelX, texelY);
    const int32_t width = texture->GetWidth(), height = texture->GetHeight();
    GUIVertex* vertices = static_cast<GUIVertex*>(chunk.vertices);
    const GridInputs inputs = {screenRect, sourceRect, {leftBorder, rightBorder, topBorder, bottomBorder}, borderScale, texelX, texelY,
        width, height, color};
    const bool keep = s_MatrixState.isIdentity;
    const bool repeated = keep && s_KeptGrid.hasInputs && SameGridInputs(inputs, s_KeptGrid.inputs);
    if (!repeated || !s_KeptGrid.hasVertices)
    {
        // Into the chunk, or, for a repeated draw, where it is kept and copied from below: the chunk
        // may be device memory, which is not read back.
        WriteGrid(repeated ? s_KeptGrid.vertices : vertices, screenRect, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder,
            borderScale, color, texelX, texelY, width, height);
        s_KeptGrid.hasInputs = keep;
        s_KeptGrid.hasVertices = repeated;
        s_KeptGrid.inputs = inputs;
    }
    if (repeated && nineSlice)
        std::memcpy(vertices, s_KeptGrid.vertices, kGUINineSliceVertexCount * sizeof(GUIVertex));
    else if (repeated)
        std::memcpy(vertices, s_KeptGrid.vertices, 4 * sizeof(GUIVertex));
    if (nineSlice)
        std::memcpy(chunk.indices, kGUINineSliceIndices, sizeof(kGUINineSliceIndices));
    else
        std::memcpy(chunk.indices, kGUIQuadIndices, sizeof(kGUIQuadIndices));
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);

    if (material == nullptr)
        material = textureMaterial;
    if (material == nullptr)
        return;
    // Copy on write: a state block shared with other materials is split off before it changes.
    PropertySheet& sheet = material->GetPropertySheetForWriting();
    // The size asked for the grid: BindGUIMainTexture(sheet, texture) would ask again.
    BindGUIMainTexture(sheet, texture, width, height);
    SetRoundedRectProperties(sheet, screenRect, borderWidths, cornerRadiuses);

    // Resolved once for the count and every pass, as GetPassCount and SetPass would each resolve it.
    Shader* const shader = ShaderOf(*material);
    const int32_t passCount = GetShaderPassCount(shader);
    if (pass >= passCount)
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, material->GetName(),
            passCount).c_str());
        return;
    }
    for (int32_t i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        const int32_t channels = material->SetPassOfShader(shader, i, &GetDefaultPassContext(), 0, false);
        if (channels != -1)
            DrawGUIChunk(*buffer, chunk, channels);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, borderScale, color, Vector4f::zero,
        Vector4f::zero, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, borderScale, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, 0, 0, 0, 0, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, color, material, pass);
}

// The OpenGL translation tables and the per-format usage masks.
#include "Runtime/GfxDevice/opengles/GLEnumTranslation.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
// Ascending order by key is what the binary search in GetSamplerTypeDimension depends on.
void SortByKey(dynamic_array<GLTargetDimension>& rows)
{
    std::sort(rows.begin(), rows.end(), [](const GLTargetDimension& a, const GLTargetDimension& b) { return a.key < b.key; });
}

// Both ends are included.
bool InRange(int32_t level, int32_t low, int32_t high) { return level >= low && level <= high; }

// One pair of the reverse lookup. Despite the name, it holds uncompressed formats as well.
struct CompressedReverse
{
    GLenum internalFormat;
    int32_t format;
};
}

GLEnumTranslation::GLEnumTranslation()
    : drawFramebufferTarget(GL_FRAMEBUFFER),
      readFramebufferTarget(GL_FRAMEBUFFER),
      extraTextureTargets{dynamic_array<GLenum>(kMemGfxDevice), dynamic_array<GLenum>(kMemGfxDevice),
          dynamic_array<GLenum>(kMemGfxDevice), dynamic_array<GLenum>(kMemGfxDevice), dynamic_array<GLenum>(kMemGfxDevice),
          dynamic_array<GLenum>(kMemGfxDevice)},
      textureTargetDimensions(kMemGfxDevice),
      samplerTypeDimensions(kMemGfxDevice)
{
    // A row left at zero has no GL format assigned. Until FillGLEnumTranslation runs, that is true
    // of the whole table.
    std::memset(formats, 0, sizeof(formats));
    std::memset(vertexFormats, 0, sizeof(vertexFormats));
    std::memset(labelTypes, 0, sizeof(labelTypes));
}

// Turns the detected capabilities into lookup rows, so caps.glCaps has to be complete before the
// call. It may be called again: the format rows are zeroed, the sampler list is cleared and both
// framebuffer targets are set anew. It does not touch extraTextureTargets.
void FillGLEnumTranslation(GLEnumTranslation& t, const GraphicsCaps& caps)
{
    const GraphicsCapsGL& gl = caps.glCaps;
    const int32_t level = gl.glLevel;
    const bool es2 = level == kGLContextLevelES20;
    const bool desktop = IsGLContextLevelDesktop(level);
    // Put into the flags of each row whose internal format may be used with immutable texture
    // storage.
    const uint32_t storage = gl.hasTextureStorage ? kGLFormatImmutable : 0;
    // ES 2.0 texture uploads expect unsized internal formats, whereas texture storage takes sized
    // ones. This flag picks the unsized names in the choices below.
    const bool es2NoStorage = es2 && !gl.hasTextureStorage;

    const GLenum srgbRgbInternal = es2NoStorage ? GL_SRGB_EXT : GL_SRGB8;
    const GLenum srgbRgbaInternal = es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    // The upload format becomes an sRGB one just in the ES 2.0 case without storage, and then only
    // with hasSRGBReadWrite. Everywhere else sRGB is a matter of the internal format, and the
    // upload format stays plain RGB or RGBA.
    const GLenum srgbRgbFormat = (es2NoStorage && caps.hasSRGBReadWrite) ? GL_SRGB_EXT : GL_RGB;
    const GLenum srgbRgbaFormat = (es2NoStorage && caps.hasSRGBReadWrite) ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    const GLenum halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    GLenum alphaInternal, alphaFormat, bgraFormat, bgraInternal;
    uint32_t alphaImmutable;
    // With texture swizzle, alpha data goes into a red channel and BGRA data is uploaded as RGBA,
    // leaving the channel order to the swizzle. Without it, GL must know the alpha and BGRA
    // formats itself.
    if (gl.hasTextureSwizzle)
    {
        alphaInternal = GL_R8;
        alphaFormat = GL_RED;
        alphaImmutable = storage;
        bgraFormat = GL_RGBA;
        bgraInternal = es2NoStorage ? GL_RGBA : GL_RGBA8;
    }
    else
    {
        alphaInternal = GL_ALPHA;
        alphaFormat = GL_ALPHA;
        // GL_ALPHA is unsized and texture storage does not accept it, so this row stays mutable
        // even when storage is available.
        alphaImmutable = 0;
        bgraFormat = GL_BGRA_EXT;
        // Desktop stores BGRA data as RGBA8 and reorders on upload. ES needs a BGRA internal
        // format, sized when storage is used and unsized otherwise.
        bgraInternal = desktop ? GL_RGBA8 : (gl.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    }
    // The depth choices form a chain in which each falls back on the one before. With neither
    // 24-bit depth nor packed depth-stencil, and without the NV format, the depth-stencil row ends
    // up as GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT and GL_UNSIGNED_SHORT, so it has no stencil.
    const GLenum depth16Internal = gl.hasNvDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    const GLenum depth24Internal = gl.hasDepth24 ? GL_DEPTH_COMPONENT24 : depth16Internal;
    // The type has to fall back together with the internal format, or the pair would not match.
    const GLenum depth24Type = gl.hasDepth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const GLenum dsInternal = gl.hasPackedDepthStencil ? GL_DEPTH24_STENCIL8 : depth24Internal;
    const GLenum dsFormat = gl.hasPackedDepthStencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    const GLenum dsType = gl.hasPackedDepthStencil ? GL_UNSIGNED_INT_24_8 : depth24Type;
    // On Vivante drivers the S3TC rows lose the immutable flag, even when texture storage exists.
    const uint32_t s3tc = gl.isVivanteDriver ? 0 : storage;
    const uint32_t etc = storage;
    // ETC2 decoders also read ETC1 data, so above ES 2.0 the ETC1 format can use the ETC2
    // enumerant.
    const GLenum etcRgbInternal = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;

    auto row = [&](int index, GLenum internalFormat, GLenum format, GLenum type, uint32_t flags) {
        t.formats[index] = GLFormatRow{internalFormat, format, type, flags};
    };
    auto plain = [&](int index, GLenum internalFormat, GLenum format, GLenum type) { row(index, internalFormat, format, type, storage); };
    // Compressed uploads take no format or type, so both are zero here.
    auto compressed = [&](int index, GLenum internalFormat, uint32_t flags) { row(index, internalFormat, 0, 0, flags); };

    // Rows not written below, such as 0, 58, 78 to 83 and 140, stay zero.
    std::memset(t.formats, 0, sizeof(t.formats));
    plain(1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE);
    plain(2, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE);
    plain(3, srgbRgbInternal, srgbRgbFormat, GL_UNSIGNED_BYTE);
    plain(4, srgbRgbaInternal, srgbRgbaFormat, GL_UNSIGNED_BYTE);
    // 5-44: the 8, 16 and 32-bit integer and normalised families, 1 to 4 channels each.
    static const GLenum kFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    // GL requires the _INTEGER upload formats for unnormalised integer textures; the plain ones
    // are for normalised and float data.
    static const GLenum kIntegerFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    // Four consecutive rows, with one to four channels, that share a type. A type of 0 means the
    // half-float type, which depends on the level and so cannot be written into a static table
    // that is built once.
    struct Family
    {
        int first;
        GLenum internal[4];
        bool integer;
        GLenum type;
    };
    static const Family kFamilies[] = {
        {5, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, false, GL_UNSIGNED_BYTE},
        {9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, false, GL_BYTE},
        {13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, true, GL_UNSIGNED_BYTE},
        {17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, true, GL_BYTE},
        {21, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, false, GL_UNSIGNED_SHORT},
        {25, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, false, GL_SHORT},
        {29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, true, GL_UNSIGNED_SHORT},
        {33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, true, GL_SHORT},
        {37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, true, GL_UNSIGNED_INT},
        {41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, true, GL_INT},
        {45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, false, 0},
        {49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, false, GL_FLOAT},
    };
    // The row number is first plus channel count minus one. The family starting at 21 with c = 3
    // gives row 24: GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT. The last family ends at row 52.
    for (const Family& family : kFamilies)
        for (int c = 0; c < 4; ++c)
            plain(family.first + c, family.internal[c], family.integer ? kIntegerFormats[c] : kFormats[c],
                family.type != 0 ? family.type : halfType);
    plain(53, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    plain(54, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    plain(55, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    plain(56, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    plain(57, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    plain(59, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    plain(60, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV);
    // Written with row instead of plain because its immutable flag can differ from that of the
    // other formats.
    row(61, alphaInternal, alphaFormat, GL_UNSIGNED_BYTE, alphaImmutable);
    plain(62, GL_R16, GL_RED, GL_UNSIGNED_SHORT);
    plain(63, srgbRgbInternal, srgbRgbFormat, GL_UNSIGNED_BYTE);
    plain(64, srgbRgbaInternal, bgraFormat, GL_UNSIGNED_BYTE);
    plain(65, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    plain(66, bgraInternal, bgraFormat, GL_UNSIGNED_BYTE);
    plain(67, GL_RGB16_SNORM, GL_RGB, GL_BYTE);
    plain(68, GL_RGBA16_SNORM, GL_RGBA, GL_BYTE);
    plain(69, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE);
    plain(70, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE);
    plain(71, GL_RGB32I, GL_RGB_INTEGER, GL_BYTE);
    plain(72, GL_RGBA32I, GL_RGBA_INTEGER, GL_BYTE);
    plain(73, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    plain(74, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    plain(75, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    plain(76, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    plain(77, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    plain(84, srgbRgbInternal, GL_RGBA, GL_UNSIGNED_BYTE);
    plain(85, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    plain(86, GL_RGBA32F, GL_RGBA, GL_FLOAT);
    plain(87, depth16Internal, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    // Rows 87 to 89 use the fallbacks chosen above, so they hold a usable format even on a driver
    // without 24-bit depth. Whether the format counts as supported is decided separately in
    // FillGLFormatUsage.
    plain(88, depth24Internal, GL_DEPTH_COMPONENT, depth24Type);
    plain(89, dsInternal, dsFormat, dsType);
    plain(90, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    plain(91, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
    plain(92, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);
    // The S3TC rows alternate between the sRGB form on odd numbers and the linear form on even
    // ones.
    compressed(93, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, s3tc);
    compressed(94, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, s3tc);
    compressed(95, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, s3tc);
    compressed(96, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, s3tc);
    compressed(97, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, s3tc);
    compressed(98, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, s3tc);
    // The position sets the row: the first element goes to 99 and GL_ATC_RGB_AMD, at index 16,
    // goes to 115. Inserting an element would shift every later format.
    static const GLenum kStorageCompressed[] = {
        GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM,
        GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT,
        GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        GL_ATC_RGB_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
    };
    for (int i = 0; i < int(sizeof(kStorageCompressed) / sizeof(kStorageCompressed[0])); ++i)
        compressed(99 + i, kStorageCompressed[i], storage);
    // The first element is a filler. Row 117 gets the level-dependent ETC1 choice, and the loop
    // starts at 1 so the filler is not written.
    static const GLenum kEtc[] = {
        0, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,
    };
    compressed(117, etcRgbInternal, etc);
    for (int i = 1; i < 11; ++i)
        compressed(117 + i, kEtc[i], etc);
    static const GLenum kAstc[] = {
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
        GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR,
        GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
    };
    for (int i = 0; i < 12; ++i)
        compressed(128 + i, kAstc[i], storage);
    // These four rows get an RGBA4 description instead of zeros. FillGLFormatUsage gives them no S
    // bit.
    for (int i = 141; i <= 144; ++i)
        plain(i, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);

    // Cleared first so that a second call does not add every sampler twice.
    t.samplerTypeDimensions.clear();
    // Cube maps count as 4, 2D arrays as 5, cube arrays as 6 and buffers as 7. The list is grouped
    // by dimension and not by key, so it has to be sorted before it can be searched.
    static const GLTargetDimension kSamplers[] = {
        {GL_SAMPLER_2D, 2}, {GL_SAMPLER_2D_SHADOW, 2}, {GL_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_2D, 2},
        {GL_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_UNSIGNED_INT_SAMPLER_2D, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_SAMPLER_3D, 3}, {GL_INT_SAMPLER_3D, 3}, {GL_UNSIGNED_INT_SAMPLER_3D, 3}, {GL_SAMPLER_CUBE, 4},
        {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_INT_SAMPLER_CUBE, 4}, {GL_UNSIGNED_INT_SAMPLER_CUBE, 4}, {GL_SAMPLER_2D_ARRAY, 5},
        {GL_SAMPLER_CUBE_MAP_ARRAY, 6}, {GL_SAMPLER_BUFFER, 7}, {GL_INT_SAMPLER_BUFFER, 7}, {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
    };
    for (const GLTargetDimension& sampler : kSamplers)
        t.samplerTypeDimensions.push_back(sampler);
    SortByKey(t.samplerTypeDimensions);
    // No rows are added to this list here; whatever it already holds is put in key order.
    SortByKey(t.textureTargetDimensions);

    // The position is the vertex format number. The array is not static because its second row
    // depends on the level's half-float type.
    const GLVertexFormatRow vertex[13] = {
        {GL_FLOAT, 0}, {halfType, 0}, {GL_UNSIGNED_BYTE, 2}, {GL_UNSIGNED_BYTE, 2}, {GL_BYTE, 2}, {GL_UNSIGNED_SHORT, 2},
        {GL_SHORT, 2}, {GL_UNSIGNED_BYTE, 1}, {GL_BYTE, 1}, {GL_UNSIGNED_SHORT, 1}, {GL_SHORT, 1}, {GL_UNSIGNED_INT, 1},
        {GL_INT, 1},
    };
    std::memcpy(t.vertexFormats, vertex, sizeof(vertex));
    // The first five are enumerants of the EXT label extension, which names these object kinds
    // itself and uses core enumerants for the rest.
    const GLenum labels[10] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
        GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    std::memcpy(t.labelTypes, labels, sizeof(labels));
    // Without separate read and draw bindings, both targets name the single framebuffer binding,
    // so binding one also replaces the other.
    if (gl.hasSeparateReadDrawFramebuffers)
    {
        t.drawFramebufferTarget = GL_DRAW_FRAMEBUFFER;
        t.readFramebufferTarget = GL_READ_FRAMEBUFFER;
    }
    else
    {
        t.drawFramebufferTarget = GL_FRAMEBUFFER;
        t.readFramebufferTarget = GL_FRAMEBUFFER;
    }
}

// Goes from a GL internal format back to a format number, without using the filled translation
// table. It is not an exact inverse: several GL formats may share a number, and one GL format may
// be used by several rows. Row 117 can hold GL_ETC1_RGB8_OES, yet that enumerant comes back as
// 119, and GL_R16 gives 21 although row 62 uses it too.
int32_t GetGraphicsFormatFromGLInternalFormat(GLenum internalFormat)
{
    static const CompressedReverse kRows[] = {
        {GL_ALPHA, 61}, {GL_ALPHA8, 61}, {GL_ALPHA16, 62}, {GL_RGB8, 7}, {GL_RGB16, 23}, {GL_RGBA4, 55}, {GL_RGB5_A1, 54},
        {GL_RGB10_A2, 56}, {GL_RGBA16, 24}, {GL_DEPTH_COMPONENT16, 87}, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 87},
        {GL_DEPTH_COMPONENT24, 88}, {GL_R8, 5}, {GL_R16, 21}, {GL_RG8, 6}, {GL_RG16, 22}, {GL_R16F, 45}, {GL_R32F, 49},
        {GL_RG16F, 46}, {GL_RG32F, 50}, {GL_RGBA32F, 52}, {GL_RGB32F, 51}, {GL_RGBA16F, 48}, {GL_RGB16F, 47},
        {GL_DEPTH24_STENCIL8, 89}, {GL_R11F_G11F_B10F, 60}, {GL_RGB9_E5, 59}, {GL_SRGB8, 3}, {GL_SRGB_ALPHA_EXT, 4},
        {GL_SRGB8_ALPHA8, 4}, {GL_RGB565, 53}, {GL_BGRA8_EXT, 66},
        {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 93}, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 94}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 95},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 96}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 97}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 98},
        {GL_COMPRESSED_RED_RGTC1, 99}, {GL_COMPRESSED_SIGNED_RED_RGTC1, 100}, {GL_COMPRESSED_RG_RGTC2, 101},
        {GL_COMPRESSED_SIGNED_RG_RGTC2, 102}, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 103}, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 104},
        {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 105}, {GL_COMPRESSED_RGBA_BPTC_UNORM, 106}, {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 107},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 108}, {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 109}, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 110},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 111}, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 112},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 113}, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 114}, {GL_ATC_RGB_AMD, 115},
        {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 116}, {GL_ETC1_RGB8_OES, 119}, {GL_COMPRESSED_RGB8_ETC2, 119},
        {GL_COMPRESSED_SRGB8_ETC2, 118}, {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 120},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 121}, {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 122},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 123}, {GL_COMPRESSED_R11_EAC, 124}, {GL_COMPRESSED_SIGNED_R11_EAC, 125},
        {GL_COMPRESSED_RG11_EAC, 126}, {GL_COMPRESSED_SIGNED_RG11_EAC, 127},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 128}, {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 129},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 130}, {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 131},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 132}, {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 133},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 134}, {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 135},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 136}, {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 137},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 138}, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 139},
    };
    for (const CompressedReverse& row : kRows)
        if (row.internalFormat == internalFormat)
            return row.format;
    // GL_RGBA8 is not listed and gets its number, 8, from here. An unknown format gets 8 as well,
    // so the caller cannot tell the two apart.
    return 8;
}

// Gives -1 for a sampler type that is not listed, and for every type while the translation has not
// been filled.
int32_t GetSamplerTypeDimension(const GLEnumTranslation& translation, GLenum samplerType)
{
    const dynamic_array<GLTargetDimension>& rows = translation.samplerTypeDimensions;
    const GLTargetDimension* found = std::lower_bound(rows.begin(), rows.end(), samplerType,
        [](const GLTargetDimension& row, GLenum key) { return row.key < key; });
    // The search stops at the first key that is not smaller, which may be the end or a different
    // sampler type, so both cases are checked before the row is used.
    return found != rows.end() && found->key == samplerType ? found->dimension : -1;
}

// First works out what the level, the extensions and the driver allow, then writes one mask per
// format, using the same numbers as the rows of FillGLEnumTranslation. The other fields of caps
// read here, such as shaderCaps, rendererString and the depth and swizzle flags, must be set
// beforehand.
void FillGLFormatUsage(GraphicsCaps& caps, const CallLayerGLES& layer)
{
    const GraphicsCapsGL& gl = caps.glCaps;
    const int32_t level = gl.glLevel;
    const bool desktop = IsGLContextLevelDesktop(level);
    const bool es2 = level == 1;
    const bool es3 = InRange(level, 2, 4);
    const bool es = es2 || es3;
    const bool clamped = gl.clampedToCoreLevel;
    auto has = [&](const char* name) { return layer.HasExtension(name); };
    // Unlike has, this answers false for any extension when the context is clamped to its core
    // level. Choose between the two with care, since has still sees the extensions then.
    auto cext = [&](const char* name) { return !clamped && layer.HasExtension(name); };
    // ALL is 2 + 8 + 16 = 26 and leaves LS out, so LS has to be added separately to each format
    // that may have it.
    constexpr uint32_t S = 2, LS = 4, B = 8, R = 16, ALL = S | B | R;
    const bool compute = (caps.shaderCaps & kShaderRequireCompute) != 0;
    // Some formats get LS wherever compute is available and others on desktop only; these two
    // values keep the cases apart. Both are 0 without compute.
    const uint32_t lsAny = compute ? LS : 0;
    const uint32_t lsDesktop = compute && desktop ? LS : 0;

    const bool srgb = desktop || es3 || has("GL_EXT_sRGB");
    // In several of these tests the extension matters on ES 2.0 only, because later levels have
    // the feature in core.
    const bool rg = es2 ? has("GL_EXT_texture_rg") : true;
    const bool norm16Sample = es3 ? has("GL_EXT_texture_norm16") : true;
    const bool norm16Render = desktop || (es && has("GL_EXT_texture_norm16"));
    const bool snormRender = desktop || (es && has("GL_EXT_render_snorm"));
    const bool rev2101010 = es2 ? has("GL_EXT_texture_type_2_10_10_10_REV") : true;
    const bool floatSample = es2 ? (!clamped && has("GL_OES_texture_float")) : true;
    const bool halfSample = es2 ? (!clamped && has("GL_OES_texture_half_float")) : true;
    const bool packedSample = es2 ? (!clamped && (has("GL_APPLE_texture_packed_float") || has("GL_NV_packed_float"))) : true;
    const bool colorBufferFloat = has("GL_EXT_color_buffer_float");
    const bool floatBlend = has("GL_EXT_float_blend");
    const bool floatRenderRG = desktop || (!clamped && colorBufferFloat);
    // Kept apart from the one- and two-channel flag because the WebGL extension is accepted for
    // RGBA32F alone.
    const bool floatRenderRGBA = desktop || (!clamped && (has("WEBGL_color_buffer_float") || colorBufferFloat));
    bool halfRenderRG;
    // The branch order matters: desktop wins, and a clamped ES context is refused before any
    // extension is considered. With the float colour buffer extension, Adreno renderers whose
    // model number starts with 3 are excluded, so "Adreno (TM) 330" gets false and "Adreno (TM)
    // 530" gets true.
    if (desktop)
        halfRenderRG = true;
    else if (clamped)
        halfRenderRG = false;
    else if (colorBufferFloat)
        halfRenderRG = !(gl.isAdreno && std::strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
    else
        halfRenderRG = has("GL_EXT_color_buffer_half_float") && (!es2 || (has("GL_EXT_texture_rg") && has("GL_OES_texture_half_float")));
    // The four-channel form has no Adreno exclusion and does not ask for the RG texture extension.
    const bool halfRenderRGBA = desktop || (!clamped && (colorBufferFloat || has("GL_EXT_color_buffer_half_float")));
    const bool rgb9e5Render = !clamped && (es3 || has("GL_APPLE_texture_packed_float")) && has("GL_APPLE_color_buffer_packed_float");
    bool r11g11b10Render;
    // Clamping is tested before the level, so it turns the format off even at levels 4 to 12,
    // which otherwise have it without any extension.
    if (clamped)
        r11g11b10Render = false;
    else if (InRange(level, 4, 12))
        r11g11b10Render = true;
    else if (level == 2 || level == 3)
        r11g11b10Render = colorBufferFloat || has("GL_APPLE_color_buffer_packed_float");
    else
        r11g11b10Render = has("GL_NV_packed_float") || (has("GL_APPLE_texture_packed_float") && has("GL_APPLE_color_buffer_packed_float"));
    // Swizzle is enough by itself, because the translation then uploads BGRA data as RGBA and
    // needs no BGRA support from the driver.
    const bool bgraSample = gl.hasTextureSwizzle || desktop || has("GL_APPLE_texture_format_BGRA8888") ||
        has("GL_EXT_texture_format_BGRA8888") || has("GL_IMG_texture_format_BGRA8888");
    const bool s3tc = desktop || (!clamped && (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") || has("WEBKIT_WEBGL_compressed_texture_s3tc")));
    // This says only that sRGB variants are possible; GL_EXT_sRGB by itself does not bring S3TC.
    // The masks below therefore require this flag and s3tc together.
    const bool s3tcSrgb = desktop || (!clamped && (has("GL_EXT_sRGB") || has("GL_NV_sRGB_formats") || gl.isIntel || has("WEBGL_compressed_texture_s3tc_srgb")));
    const bool rgtc = desktop || (!clamped && (has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc")));
    // Levels 9 to 12 are core 4.2 and later, where BPTC needs no extension.
    const bool bptc = InRange(level, 9, 12) || cext("GL_ARB_texture_compression_bptc");
    const bool pvrtc = !clamped && (has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc"));
    const bool pvrtcSrgb = cext("GL_EXT_pvrtc_sRGB");
    const bool atc = !clamped && (has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc") || has("WEBGL_compressed_texture_atc"));
    // Level 4 may use ASTC even when clamped, as the Android extension pack includes it. The
    // extension still has to be reported.
    const bool astc = (!clamped || level == 4) && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
    bool etc2;
    // The AMD test comes first and so overrides the levels that would otherwise have ETC2.
    if (gl.isAmd)
        etc2 = false;
    else if (level == 2 || level == 3 || level == 4 || InRange(level, 10, 12))
        etc2 = true;
    else
        etc2 = !clamped && (has("GL_ARB_ES3_compatibility") || has("WEBGL_compressed_texture_es3"));
    const bool etc1Ext = !clamped && (has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1"));
    // ETC2 support implies ETC1, since its decoders read ETC1 data. On AMD, where etc2 is false,
    // just the ETC1 extension counts.
    const bool etc1 = gl.isAmd ? etc1Ext : (etc2 || etc1Ext);

    uint32_t* u = caps.formatUsage;
    // The size is taken from the array in caps, because sizeof on the pointer u would give the
    // size of a pointer. Formats not mentioned below keep the mask 0, meaning no use at all.
    std::memset(u, 0, sizeof(caps.formatUsage));
    auto when = [](bool condition, uint32_t bits) { return condition ? bits : 0u; };
    u[1] = when(has("GL_EXT_texture_sRGB_R8"), S);
    u[2] = when(has("GL_EXT_texture_sRGB_RG8"), S);
    u[3] = u[4] = when(srgb, ALL);
    u[5] = u[6] = when(rg, ALL) | lsDesktop;
    u[7] = ALL;
    u[8] = ALL | lsAny;
    // On desktop with compute this gives 2 + 8 + 16 + 4 = 30. On ES 3.1 without the snorm
    // extension it gives 2.
    u[9] = u[10] = when(!es2, S) | when(snormRender, B | R) | lsDesktop;
    // The three-channel form gets B and R on desktop only; the snorm extension does not add them.
    u[11] = when(!es2, S) | when(desktop, B | R);
    u[12] = when(!es2, S) | when(snormRender, B | R) | lsAny;
    // The integer formats fall into three groups. These get LS on desktop only, so ES 3.1 with
    // compute gives 26 and desktop with compute 30.
    for (int i : {13, 14, 17, 18, 29, 30, 33, 34, 38, 42})
        u[i] = lsDesktop | when(!es2, ALL);
    // The three-channel integer formats, which get no LS at any level.
    for (int i : {15, 19, 31, 35, 39, 43})
        u[i] = when(!es2, ALL);
    // The four-channel integer formats and the single-channel 32-bit ones, which get LS on ES as
    // well.
    for (int i : {16, 20, 32, 36, 37, 40, 41, 44})
        u[i] = lsAny | when(!es2, ALL);
    u[21] = u[22] = u[24] = when(norm16Sample, S) | when(norm16Render, B | R) | lsDesktop;
    u[23] = u[27] = when(norm16Sample, S) | when(desktop, B | R);
    u[25] = u[26] = u[28] = when(norm16Sample, S) | when(snormRender, B | R) | lsDesktop;
    u[45] = u[46] = when(halfSample && rg, S) | when(halfRenderRG, B | R) | lsDesktop;
    u[47] = when(halfSample, S) | when(desktop, B | R);
    u[48] = when(halfSample, S) | when(halfRenderRGBA, B | R) | lsAny;
    // R and B are granted separately because blending into 32-bit float targets needs its own
    // extension on ES. ES 3.0 without compute but with the float colour buffer extension gives 2 +
    // 16 = 18, and adding GL_EXT_float_blend makes it 26.
    u[49] = when(floatSample && rg, S) | when(floatRenderRG, R) | when(floatRenderRG && (desktop || floatBlend), B) | lsAny;
    u[50] = when(floatSample && rg, S) | when(floatRenderRG, R) | when(floatRenderRG && (desktop || floatBlend), B) | lsDesktop;
    u[51] = when(floatSample, S) | when(desktop, R | B);
    u[52] = when(floatSample, S) | when(floatRenderRGBA, R) | when(floatRenderRGBA && (desktop || floatBlend), B) | lsAny;
    u[53] = u[54] = u[55] = ALL;
    u[56] = u[57] = when(rev2101010, ALL) | lsDesktop;
    u[59] = when(packedSample, S) | when(rgb9e5Render, B | R);
    u[60] = when(packedSample, S) | when(r11g11b10Render, B | R) | lsDesktop;
    // With swizzle, alpha data sits in a GL_R8 texture, so the red format must exist too.
    // Otherwise just ES 2.0 gets it, through GL_ALPHA.
    u[61] = when((rg && gl.hasTextureSwizzle) || es2, S);
    u[62] = when(norm16Sample && gl.hasTextureSwizzle, S);
    u[63] = u[65] = when(gl.hasTextureSwizzle, S);
    u[64] = u[66] = when(bgraSample, S);
    for (int i : {67, 68, 69, 70, 71, 72, 73, 74, 76, 77})
        u[i] = when(!es2, S);
    u[87] = ALL;
    // The translation row falls back to 16-bit depth without hasDepth24, but the mask stays 0, so
    // the format is reported as unsupported instead of being quietly replaced. Row 89 does the
    // same for packed depth-stencil.
    u[88] = when(gl.hasDepth24, ALL);
    u[89] = when(gl.hasPackedDepthStencil, ALL);
    u[90] = u[91] = u[92] = when(!es2, ALL);
    u[93] = u[95] = u[97] = when(s3tcSrgb && s3tc, S);
    u[94] = u[96] = u[98] = when(s3tc, S);
    for (int i = 99; i <= 102; ++i)
        u[i] = when(rgtc, S);
    for (int i = 103; i <= 106; ++i)
        u[i] = when(bptc, S);
    // Follows the order of kStorageCompressed: odd numbers are the sRGB PVRTC forms and the even
    // ones below are linear, each with its own extension test.
    for (int i : {107, 109, 111, 113})
        u[i] = when(pvrtcSrgb, S);
    for (int i : {108, 110, 112, 114})
        u[i] = when(pvrtc, S);
    u[115] = u[116] = when(atc, S);
    // The ETC1 format has its own flag, so on AMD it can be usable while 118 to 127 are not.
    u[117] = when(etc1, S);
    for (int i = 118; i <= 127; ++i)
        u[i] = when(etc2, S);
    for (int i = 128; i <= 139; ++i)
        u[i] = when(astc, S);
    // Set without any test, unlike the next two, which follow the depth and shadow-map render
    // texture flags.
    u[141] = u[142] = B | R;
    u[143] = when(gl.supportsDepthRenderTextures, R);
    u[144] = when(gl.supportsShadowMapRenderTextures, R);
}

GLenum TranslateGLCompareFunction(int32_t function)
{
    // Both 0 and 8 give GL_ALWAYS, and so does any value outside the table, so an invalid
    // comparison lets everything pass.
    static const GLenum kTable[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= 0 && function < 9 ? kTable[function] : GL_ALWAYS;
}

GLenum TranslateGLStencilOperation(int32_t operation)
{
    // An unknown operation leaves the stencil value unchanged.
    static const GLenum kTable[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return operation >= 0 && operation < 8 ? kTable[operation] : GL_KEEP;
}

GLenum TranslateGLBlendFactor(int32_t factor)
{
    // The order is the engine's own and not GL's numbering: 5 is GL_SRC_ALPHA, while its
    // complement is at 10. Values out of range give GL_ONE.
    static const GLenum kTable[11] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
    return factor >= 0 && factor < 11 ? kTable[factor] : GL_ONE;
}

GLenum TranslateGLBlendOperation(int32_t operation)
{
    // Three kinds share this table. Entries 0 to 4 are ordinary blend equations, 5 to 20 are logic
    // operations, which GL takes through glLogicOp and not as a blend equation, and 21 to 35 are
    // the advanced KHR equations, which need their extension. The caller has to tell them apart by
    // the operation number before using the result.
    static const GLenum kTable[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX, GL_CLEAR,
        GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT, GL_AND, GL_NAND, GL_OR, GL_NOR, GL_XOR, GL_EQUIV,
        GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED, GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR,
        GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR,
        GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    return operation >= 0 && operation < 36 ? kTable[operation] : GL_FUNC_ADD;
}

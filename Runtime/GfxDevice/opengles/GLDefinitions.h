// The GL types, enumerants and function types of the OpenGL device: the desktop core header,
// plus the few ES and vendor enumerants and entry-point types it lacks. Nothing links GL; the
// entry points are found by name at run time (GLEntryPoints.h).
#pragma once

#include <GL/glcorearb.h>

#ifndef GL_SRGB_EXT
// Each guard lets a value from the core header win and supplies the number when that header lacks
// the name. Where one guard covers several names, the tested name decides for the whole group.
#define GL_SRGB_EXT 0x8C40
#endif
#ifndef GL_SRGB_ALPHA_EXT
#define GL_SRGB_ALPHA_EXT 0x8C42
#endif
#ifndef GL_HALF_FLOAT_OES
// This number differs from the core GL_HALF_FLOAT, so code that picks a half-float type must
// choose between the two by context level.
#define GL_HALF_FLOAT_OES 0x8D61
#endif
#ifndef GL_BGRA_EXT
// It has the same number as the core GL_BGRA; just the name differs.
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_DEPTH_COMPONENT16_NONLINEAR_NV
#define GL_DEPTH_COMPONENT16_NONLINEAR_NV 0x8E2C
#endif
#ifndef GL_ETC1_RGB8_OES
#define GL_ETC1_RGB8_OES 0x8D64
#endif
#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif
#ifndef GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT
#define GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT 0x8A54
#define GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT 0x8A55
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT 0x8A56
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT 0x8A57
#endif
#ifndef GL_ATC_RGB_AMD
#define GL_ATC_RGB_AMD 0x8C92
#define GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD 0x87EE
#endif
#ifndef GL_MAX_SAMPLES_IMG
#define GL_MAX_SAMPLES_IMG 0x9135
#endif
#ifndef GL_TEXTURE_FREE_MEMORY_ATI
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#endif
#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif
#ifndef GL_COMPRESSED_SRGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_SRGB_S3TC_DXT1_EXT 0x8C4C
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
// This is the limit to query. The neighbouring number 0x84FE, defined further down, is the
// parameter set on a texture.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_ALPHA8
// The core profile dropped alpha-only formats. These two serve the reverse lookup from a GL
// internal format to a format number.
#define GL_ALPHA8 0x803C
#define GL_ALPHA16 0x803E
#endif
#ifndef GL_RED_BITS
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#endif
#ifndef GL_ALPHA_BITS
#define GL_ALPHA_BITS 0x0D55
#define GL_DEPTH_BITS 0x0D56
#define GL_STENCIL_BITS 0x0D57
#endif
#ifndef GL_COVERAGE_SAMPLES_NV
// The guard tests the second name of the pair, so both must stay together in this block.
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif
#ifndef GL_SCALED_RESOLVE_NICEST_EXT
#define GL_SCALED_RESOLVE_FASTEST_EXT 0x90BA
#define GL_SCALED_RESOLVE_NICEST_EXT 0x90BB
#endif
#ifndef GLX_RENDERER_VIDEO_MEMORY_MESA
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif

// Entry points only ES or vendor extensions have, with their calling forms.
typedef void(APIENTRYP PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEPROC)(GLenum target, GLenum attachment, GLenum textarget,
    GLuint texture, GLint level, GLsizei samples);
typedef void(APIENTRYP PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERPROC)(void);
// The loader fills this type from either the ARB or the EXT name, so the signature has to suit
// both. A true commit gives the region memory and a false one releases it.
typedef void(APIENTRYP PFNGLTEXPAGECOMMITMENTPROC)(GLenum target, GLint level, GLint xoffset, GLint yoffset,
    GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLboolean commit);
// The KHR and NV barriers share this form, which lets one table entry hold either.
typedef void(APIENTRYP PFNGLBLENDBARRIERPROC)(void);
typedef void(APIENTRYP PFNGLFRAMEBUFFERTEXTUREMULTISAMPLEMULTIVIEWOVRPROC)(GLenum target, GLenum attachment,
    GLuint texture, GLint level, GLsizei samples, GLint baseViewIndex, GLsizei numViews);
typedef unsigned char(APIENTRYP PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC)(int attribute, unsigned int* value);

// GLEnumTranslation: the engine's enumerations as GL enumerations, filled once per call layer
// right after capability detection (several rows follow the detected capabilities), and the
// per-format usage masks of GraphicsCaps that the same detection computes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

#include <cstdint>

struct GraphicsCaps;
class CallLayerGLES;

struct GLFormatRow
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t flags; // kGLFormatImmutable
};
enum : uint32_t
{
    kGLFormatImmutable = 1,
};

struct GLVertexFormatRow
{
    GLenum type;
    uint32_t flags; // 1 integer attribute, 2 normalised
};

struct GLTargetDimension
{
    GLenum key;
    int32_t dimension;
};

struct GLEnumTranslation
{
    GLEnumTranslation();

    GLenum drawFramebufferTarget;
    GLenum readFramebufferTarget;
    dynamic_array<GLenum> extraTextureTargets[6];
    dynamic_array<GLTargetDimension> textureTargetDimensions;
    dynamic_array<GLTargetDimension> samplerTypeDimensions;
    GLFormatRow formats[146];
    GLVertexFormatRow vertexFormats[13];
    GLenum labelTypes[10];
};

// Fills every table from the settled capability record, in the order formats, sampler types,
// vertex formats, label types, framebuffer targets.
void FillGLEnumTranslation(GLEnumTranslation& translation, const GraphicsCaps& caps);
// The engine graphics format of a GL internal format made outside the engine (8 for unknown ones).
int32_t GetGraphicsFormatFromGLInternalFormat(GLenum internalFormat);
// -1 for types that are not samplers.
int32_t GetSamplerTypeDimension(const GLEnumTranslation& translation, GLenum samplerType);
inline bool IsMultisampleSamplerType(GLenum samplerType) { return samplerType == GL_SAMPLER_2D_MULTISAMPLE; }

// The usage masks (formatUsage) from the context's level and extensions.
void FillGLFormatUsage(GraphicsCaps& caps, const CallLayerGLES& layer);

// State conversions.
GLenum TranslateGLCompareFunction(int32_t function);
GLenum TranslateGLStencilOperation(int32_t operation);
GLenum TranslateGLBlendFactor(int32_t factor);
GLenum TranslateGLBlendOperation(int32_t operation);

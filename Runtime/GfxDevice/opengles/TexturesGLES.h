// GL texture records and texture operations of the OpenGL device: the record a TextureID maps to
// in the process-wide TextureIDMap, the call layer's texture operations (storage, level and region
// uploads, samplers, swizzles, deletes that unbind, target discovery for native names), sparse
// textures with their table, and the whole-texture and sub-image uploads the device runs.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include <cstdint>

// One GL texture behind a TextureID. Lives in the TextureIDMap; copies (aliases) are separate
// records naming the same GL texture.
struct alignas(16) TextureRecordGLES
{
    GLuint name = 0;
    uint64_t writeSerial = 0;
    GLenum target = GL_TEXTURE_2D;
    int32_t format = 8;
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;
    int32_t mipCount = 1;
    uint32_t glInternalFormat = 0;
    GLuint viewName = 0;
};

// Lock-free lookup; the record must not be kept across a frame boundary.
TextureRecordGLES* FindTextureRecordGLES(TextureID id);
// Inserts a fresh record for an id without one (under the map's mutex) and answers the id's record.
TextureRecordGLES* FindOrCreateTextureRecordGLES(TextureID id);
// Inserts {id, record} unless the id is present; answers the record the map holds for the id
// afterwards (the given one is freed when the id was present).
TextureRecordGLES* InsertTextureRecordGLES(TextureID id, TextureRecordGLES* record);
// Removes and frees the id's record (the GL texture is the caller's).
void EraseTextureRecordGLES(TextureID id);
// After a lost context: every record forgets its GL names, which died with the context and may
// name other objects in the new one; deleting such a record touches no GL object.
void ForgetAllTextureNamesGLES();

GLenum GetGLTextureTargetOfDimension(int32_t dimension);
// 2 for GL_TEXTURE_2D and GL_TEXTURE_2D_MULTISAMPLE and so on; the extra targets of the
// translation record; -1 for others.
int32_t GetTextureDimensionOfGLTarget(const CallLayerGLES& layer, GLenum target);

// Byte size of one level in a graphics format (whole blocks).
int64_t GetGraphicsFormatLevelSize(int32_t format, int32_t width, int32_t height, int32_t depth);

// ---- Operations of the call layer ----
GLuint GenTextureGLES(CallLayerGLES& layer);
// Allocates storage for every level in use; answers the level count allocated (the mip count,
// less the levels smaller than one block).
int32_t AllocateTextureStorageGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t format, int32_t mipCount,
    int32_t width, int32_t height, int32_t depth, int32_t samples);
GLuint CreateTextureGLES(CallLayerGLES& layer, GLenum target, int32_t format, int32_t mipCount, int32_t samples, int32_t width,
    int32_t height, int32_t depth, int32_t* levelsOut = nullptr);
void UploadTextureLevelGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t faceOrLayer, int32_t format, int32_t level,
    int32_t width, int32_t height, int32_t depth, int32_t dataSize, const void* data);
void UpdateTextureRegionGLES(CallLayerGLES& layer, GLuint name, GLenum target, int32_t format, int32_t level, int32_t x, int32_t y,
    int32_t z, int32_t width, int32_t height, int32_t depth, int32_t dataSize, const void* data);
void GenerateMipmapsGLES(CallLayerGLES& layer, GLuint name, GLenum target);
// Makes the texture read the buffer's storage in the format (a texture buffer), on the active
// unit, whose binding is restored.
void AttachTextureBufferGLES(CallLayerGLES& layer, GLuint name, int32_t format, GLuint buffer);
void CopyTextureGLES(CallLayerGLES& layer, GLuint sourceName, GLenum sourceTarget, GLuint destinationName, GLenum destinationTarget,
    int32_t sourceLevel, int32_t sourceSlice, int32_t destinationLevel, int32_t destinationSlice, int32_t sliceCount,
    int32_t mipCount, int32_t width, int32_t height, int32_t depth);
// Unbinds the texture from every unit that holds it, deletes it and sets the name to -1.
void DeleteTextureGLES(CallLayerGLES& layer, GLuint& name, GLenum target);

struct TextureSamplerStateGLES
{
    int32_t filter;   // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU, wrapV, wrapW; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t anisotropy;
    float mipBias;
    bool hasMips;
    int32_t compareMode; // 0 compare, 1 no compare, other values leave it
};
// The minification filter of a filter index: without mips the trilinear index is GL_LINEAR.
GLenum GetGLMinFilter(int32_t filter, bool hasMips);
GLenum GetGLMagFilter(int32_t filter);
void ApplySamplerStateGLES(CallLayerGLES& layer, GLenum target, const TextureSamplerStateGLES& state, int32_t sRGBDecode);
void SetTextureSwizzleGLES(CallLayerGLES& layer, GLenum target, const uint32_t swizzle[4]);
// depthCompare: a depth texture sampled through it compares (less or equal) instead of reading.
GLuint CreateSamplerGLES(CallLayerGLES& layer, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy,
    bool depthCompare = false);
void DeleteSamplerGLES(CallLayerGLES& layer, GLuint& sampler);

// Sparse storage under the tile-size rule; false (with an error) for a size off the tile grid.
bool CreateSparseTextureGLES(CallLayerGLES& layer, GLenum target, int32_t format, int32_t mipCount, int32_t width, int32_t height,
    int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels);
void CommitSparsePageGLES(CallLayerGLES& layer, GLenum target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
    int32_t height, int32_t depth, bool commit);

// The GL target of a texture name the engine did not make, found once per dimension.
GLenum QueryTextureTargetGLES(CallLayerGLES& layer, int32_t dimension, GLuint name);
void ResetTextureTargetDiscoveryGLES();

// Registers a GL texture made outside the engine (a native plug-in's) under the surface's texture
// id, or under a new id when there is no surface or it has none; 0 for GL name 0.
TextureID WrapNativeTextureGLES(RenderSurfaceBase* surface, GLuint name);

// ---- Device uploads ----
// Allocates and fills a whole texture (every face and level) bound on unit 0, decompressing a
// compressed format the device cannot sample.
void UploadTextureImageGLES(CallLayerGLES& layer, TextureRecordGLES& record, int32_t format, const uint8_t* pixels, int32_t faceStride,
    int32_t width, int32_t height, int32_t depth, int32_t mipCount);
void UploadTextureSubImage2DGLES(CallLayerGLES& layer, GLuint name, int32_t level, const uint8_t* pixels, int32_t format, int32_t x,
    int32_t y, int32_t width, int32_t height);

// ---- Sparse textures of the device ----
struct SparseTextureSize
{
    int32_t tileWidth;
    int32_t tileHeight;
};
SparseTextureSize QueryTextureAllocationGLES(CallLayerGLES& layer, TextureID id, int32_t width, int32_t height, int32_t format,
    int32_t mipCount);
void UpdateTextureDataGLES(CallLayerGLES& layer, TextureID id, int32_t tileX, int32_t tileY, int32_t level, const uint8_t* pixels,
    int32_t dataSize);
void ForgetSparseTextureGLES(TextureID id);
bool HasSparseTextureGLES(TextureID id);
// The sparse-texture table is made at start-up and destroyed at clean-up (registration 120).
void CreateSparseTextureTable();
void DestroySparseTextureTable();

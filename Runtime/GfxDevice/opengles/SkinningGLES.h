// Transform-feedback skinning: a generated vertex program reads the source vertices, the bone
// indices and weights and the bone matrices, and writes skinned positions, normals and tangents
// into the destination buffer through transform feedback with rasterization discarded. Used only
// where the capabilities report GPU skinning (the OpenGL query leaves it off).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class CallLayerGLES;
struct DataBufferGLES;
class Matrix4x4f;
typedef unsigned int GLuint;
typedef int GLint;

// Where the bone matrices live, each bone as the first three rows of its matrix (12 floats).
class SkinBoneStorageGLES
{
public:
    enum Kind : int32_t
    {
        kUniformArray = 0,
        kUniformBuffer = 1,
        kTexture = 2,
    };
    explicit SkinBoneStorageGLES(int32_t kind) : m_Kind(kind) {}
    virtual ~SkinBoneStorageGLES() {}
    virtual float* GetWritePointer(uint32_t floatCount) = 0;
    virtual void Upload(uint32_t boneCount) = 0;
    virtual void Bind(CallLayerGLES& api, GLint location) = 0;
    virtual void Unbind(CallLayerGLES& api) = 0;
    virtual bool CanHold(uint32_t boneCount) const = 0;
    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

// One per skinned renderer.
class SkinBoneBufferGLES
{
public:
    virtual uint32_t GetBoneCount() const { return m_BoneCount; }
    virtual ~SkinBoneBufferGLES();

    uint32_t m_BoneCount = 0;
    SkinBoneStorageGLES* m_Storage = nullptr;
};

// The storage kind chosen for a rounded bone count.
int32_t ChooseSkinBoneStorageKind(uint32_t boneCount);
// The generated vertex text for a program key's parts.
EngineString MakeSkinningVertexText(int32_t level, uint32_t boneCount, int32_t kind, int32_t bonesPerVertex, uint32_t channelMask);

struct SkinningJobGLES
{
    VertexStreamSource source;
    GfxBuffer* skinBuffer;
    SkinBoneBufferGLES* boneBuffer;
    GfxBuffer* destination;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelMask;
};

// A generated program of the cache: its key is channel mask + kind x 2^19 + bones per vertex x 2^16
// + bone count x 2^25.
struct SkinningProgramGLES
{
    GLuint program;
    GLuint vertexShader;
    GLint bonesLocation;
};

// The program cache and the job queue are process-wide maps, made at start-up under the GfxDevice
// label (registrations 121 and 122) and torn down at clean-up; reached on first use before that.
void CreateSkinningProgramCache();
void DestroySkinningProgramCache();
void CreateSkinningJobQueue();
void DestroySkinningJobQueue();
size_t GetSkinningQueuedJobCount();

class SkinningGLES
{
public:
    explicit SkinningGLES(CallLayerGLES& api) : m_Api(api) {}
    ~SkinningGLES();
    SkinningGLES(const SkinningGLES&) = delete;
    SkinningGLES& operator=(const SkinningGLES&) = delete;

    // count column-major 4x4 matrices; the bone count is rounded up to a multiple of 8.
    void UpdateBonePoses(SkinBoneBufferGLES& buffer, const Matrix4x4f* matrices, uint32_t count);
    // Queues the job; with flush, draws every queued job.
    void Skin(const SkinningJobGLES& job, bool flush);
    // Deletes every cached program and the shared fragment shader.
    void ReleasePrograms();
    // The context is gone with the programs: their names are dropped without GL calls, since a
    // new context may already use the same names for other objects.
    void ForgetPrograms();
    size_t GetProgramCount() const;

private:
    const SkinningProgramGLES* FindOrCreateProgram(const SkinningJobGLES& job);
    void Flush();

    CallLayerGLES& m_Api;
    GLuint m_FragmentShader = 0;
};

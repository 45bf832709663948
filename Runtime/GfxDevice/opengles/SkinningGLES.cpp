// Transform-feedback skinning: bone storage, generated programs, the job queue and its flush.
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>
#include <map>

namespace
{
// Skins vertices on the GPU by running a generated vertex shader and capturing its output into a
// destination buffer with transform feedback. Bone matrices are first packed into storage chosen
// by bone count: a uniform array, a uniform buffer or textures. Queuing a job finds or builds the
// program matching its storage kind, bone count, bones per vertex and channels, and a flush then
// draws the queued jobs and empties the queue. The program cache and the queue are file-wide, and
// jobs point into the cache, so the two are cleared together. Bones must be updated before a job
// is queued, as a job without bone storage is dropped.
constexpr uint32_t kChannelNormal = 0x2;

// Holds a copy of the job and a pointer into the program map. Map nodes do not move when others
// are inserted, so the pointer stays good until that map is cleared or destroyed.
struct QueuedSkinningJob
{
    SkinningJobGLES job;
    const SkinningProgramGLES* program;
};

// Map nodes come from a pool of their own under the GfxDevice label; anything larger than a block
// falls back to the heap under the same label.
constexpr int kSkinningNodeBlockSize = 128;
constexpr int kSkinningNodeBubbleSize = 4096;

template <typename Map>
struct SkinningMapHolder
{
    typedef typename Map::allocator_type Allocator;
    explicit SkinningMapHolder(const char* name)
        : pool(kMemGfxDevice, false, name, kSkinningNodeBlockSize, kSkinningNodeBubbleSize), map(Allocator(&pool))
    {
    }
    // Declared before the map so that it is built first and destroyed last: the map's nodes live
    // in the pool and are handed back to it when the map goes.
    MemoryPool pool;
    Map map;
};

typedef std::map<uint64_t, SkinningProgramGLES, std::less<uint64_t>, MemoryPoolAllocator<std::pair<const uint64_t, SkinningProgramGLES>>>
    SkinningProgramMap;
// Jobs of one program keep their insertion order, so a flush draws them grouped by program.
typedef std::multimap<GLuint, QueuedSkinningJob, std::less<GLuint>, MemoryPoolAllocator<std::pair<const GLuint, QueuedSkinningJob>>>
    SkinningJobMap;

SkinningMapHolder<SkinningProgramMap>* s_SkinningPrograms = nullptr;
SkinningMapHolder<SkinningJobMap>* s_SkinningJobs = nullptr;

// Creates the cache on first use, so callers do not depend on the start-up callbacks having run.
// The reference is good only until the cache is destroyed.
SkinningProgramMap& SkinningPrograms()
{
    if (s_SkinningPrograms == nullptr)
        CreateSkinningProgramCache();
    return s_SkinningPrograms->map;
}

// Works like the program accessor: a queue destroyed at clean-up is simply made again by the next
// caller.
SkinningJobMap& SkinningJobs()
{
    if (s_SkinningJobs == nullptr)
        CreateSkinningJobQueue();
    return s_SkinningJobs->map;
}

// These four only adapt the create and destroy functions to the callback signature with its unused
// argument.
void CreateSkinningProgramCacheCallback(void*) { CreateSkinningProgramCache(); }
void DestroySkinningProgramCacheCallback(void*) { DestroySkinningProgramCache(); }
void CreateSkinningJobQueueCallback(void*) { CreateSkinningJobQueue(); }
void DestroySkinningJobQueueCallback(void*) { DestroySkinningJobQueue(); }
RegisterRuntimeInitializeAndCleanup s_SkinningProgramCacheRegistration(CreateSkinningProgramCacheCallback, DestroySkinningProgramCacheCallback, 0);
RegisterRuntimeInitializeAndCleanup s_SkinningJobQueueRegistration(CreateSkinningJobQueueCallback, DestroySkinningJobQueueCallback, 0);
constexpr uint32_t kChannelTangent = 0x80;

// Four components make one vec4, ten vec4s are held back and each bone takes three. With 4096
// components that is (1024 - 10) / 3 = 338. A very small limit would go negative and is raised to
// zero, so no bone count fits.
uint32_t UniformArrayLimit() { return uint32_t(std::max(((GetGraphicsCaps().glCaps.maxUniformComponents / 4) - 10) / 3, 0)); }

// Keeps the matrices in CPU memory and sends them at bind time. Uniform values belong to the
// program in use, so there is nothing to upload earlier.
class SkinBoneUniformArray : public SkinBoneStorageGLES
{
public:
    SkinBoneUniformArray() : SkinBoneStorageGLES(kUniformArray) {}
    float* GetWritePointer(uint32_t floatCount) override
    {
        // Sized exactly, not just grown, because the bind derives its vec4 count from the array: 8
        // bones are 96 floats and so 24 vec4s.
        m_Values.resize_uninitialized(floatCount);
        return m_Values.data();
    }
    void Upload(uint32_t) override {}
    // Writes to the current program, so the job's program must already be in use.
    void Bind(CallLayerGLES& api, GLint location) override { api.gl.glUniform4fv(location, GLsizei(m_Values.size() / 4), m_Values.data()); }
    void Unbind(CallLayerGLES&) override {}
    // The comparison is strict: with a limit of 338, bone counts up to 337 fit. The storage choice
    // uses the same test and the two must stay in step.
    bool CanHold(uint32_t boneCount) const override { return boneCount < UniformArrayLimit(); }

private:
    dynamic_array<float> m_Values{kMemGfxDevice};
};

class SkinBoneUniformBuffer : public SkinBoneStorageGLES
{
public:
    SkinBoneUniformBuffer() : SkinBoneStorageGLES(kUniformBuffer) {}
    ~SkinBoneUniformBuffer() override
    {
        if (m_Buffer != nullptr)
            ReleaseDataBuffer(m_Buffer);
    }
    float* GetWritePointer(uint32_t floatCount) override
    {
        // A buffer the GPU may still read is never mapped: it goes back to the pool.
        if (m_Buffer != nullptr && (m_Buffer->IsInFlight() || m_Buffer->size < floatCount * 4))
        {
            ReleaseDataBuffer(m_Buffer);
            m_Buffer = nullptr;
        }
        if (m_Buffer == nullptr)
            m_Buffer = AcquireDataBuffer(GetBufferManagerGLES(), floatCount * 4, kGLBufferUsageGPUWritten, false);
        // The old contents are discarded, so an update has to write all the bones again. The
        // result may be null, which the caller tests before writing.
        return static_cast<float*>(m_Buffer->Map(0, floatCount * 4, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    }
    void Upload(uint32_t) override
    {
        if (m_Buffer == nullptr)
            return;
        // GL does not allow a draw to read a buffer that is still mapped this way, so the mapping
        // ends before the buffer is used.
        m_Buffer->Unmap();
        m_Buffer->RecordUse();
    }
    void Bind(CallLayerGLES& api, GLint) override
    {
        // Binding point 0 is the one each program's bone block is tied to when it is built, so the
        // location is not needed here.
        if (m_Buffer != nullptr)
            api.BindBufferBase(kGLBufferUniform, 0, m_Buffer->buffer);
    }
    void Unbind(CallLayerGLES&) override
    {
        // Noted again after the draw, so the next update sees the buffer as in flight for as long
        // as this draw may read it.
        if (m_Buffer != nullptr)
            m_Buffer->RecordUse();
    }
    bool CanHold(uint32_t boneCount) const override
    {
        const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
        // A bone takes three vec4s, 48 bytes. A block of 16384 bytes therefore holds 341 bones.
        return gl.hasUniformBuffers && boneCount <= uint32_t(gl.maxUniformBlockSize / 48);
    }

private:
    DataBufferGLES* m_Buffer = nullptr;
};

// A ring of three 3 x bones RGBA32F textures, so that an update never waits for the previous draw.
class SkinBoneTexture : public SkinBoneStorageGLES
{
public:
    // Only the names are made here. The recorded heights start at zero, so a texture gets its
    // storage on the first upload that reaches it.
    explicit SkinBoneTexture(CallLayerGLES& api) : SkinBoneStorageGLES(kTexture), m_Api(api) { api.gl.glGenTextures(3, m_Textures); }
    ~SkinBoneTexture() override { m_Api.gl.glDeleteTextures(3, m_Textures); }
    float* GetWritePointer(uint32_t floatCount) override
    {
        // The array only grows and may be longer than the current update, so the bone count is
        // kept separately: 96 floats are 8 bones.
        if (m_Values.size() < floatCount)
            m_Values.resize_uninitialized(floatCount);
        m_BoneCount = floatCount / 12;
        return m_Values.data();
    }
    void Upload(uint32_t) override
    {
        const GLuint texture = m_Textures[m_Ring];
        // The binding is changed with direct GL calls that the layer does not see, so the texture
        // it believes bound is remembered and put back at the end.
        const GLuint previous = m_Api.GetBoundTexture(m_Api.GetActiveUnit());
        m_Api.gl.glBindTexture(GL_TEXTURE_2D, texture);
        if (m_BoneCount > m_Heights[m_Ring])
        {
            m_Api.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, GLsizei(m_BoneCount), 0, GL_RGBA, GL_FLOAT, nullptr);
            // Only level 0 exists, and the default minifying filter would need mipmaps. Nearest
            // filtering also suits the shader, which wants exact matrix rows and not blends of
            // neighbouring bones.
            m_Api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            m_Api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_Api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            m_Heights[m_Ring] = m_BoneCount;
        }
        // One texture row per bone, with the three vec4s of its matrix as the three texels across.
        m_Api.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, GLsizei(m_BoneCount), GL_RGBA, GL_FLOAT, m_Values.data());
        m_Api.gl.glBindTexture(GL_TEXTURE_2D, previous);
    }
    void Bind(CallLayerGLES& api, GLint) override
    {
        // Unit 0 is what the program's sampler is set to. It also has to stay active until the
        // unbind, which clears the texture on the active unit.
        api.SetActiveUnit(0);
        api.BindTexture(0, m_Textures[m_Ring], GL_TEXTURE_2D);
    }
    void Unbind(CallLayerGLES& api) override
    {
        api.BindTextureOnActiveUnit(0, GL_TEXTURE_2D);
        m_Ring = (m_Ring + 1) % 3;
    }
    // Bones are stacked along the height, so the texture size limit is the limit on bones.
    bool CanHold(uint32_t boneCount) const override { return boneCount <= uint32_t(GetGraphicsCaps().maxTextureSize); }

private:
    CallLayerGLES& m_Api;
    dynamic_array<float> m_Values{kMemGfxDevice};
    GLuint m_Textures[3] = {};
    uint32_t m_Heights[3] = {};
    uint32_t m_Ring = 0;
    uint32_t m_BoneCount = 0;
};
}

void CreateSkinningProgramCache()
{
    // The existing cache is kept, so the start-up callback and the first use can both call this in
    // either order.
    if (s_SkinningPrograms == nullptr)
        s_SkinningPrograms = KAVRI_NEW(SkinningMapHolder<SkinningProgramMap>, kMemGfxDevice)("Transform feedback programs");
}

// The programs' GL names die with the context; a cache still holding some at clean-up drops them.
void DestroySkinningProgramCache()
{
    KAVRI_DELETE(s_SkinningPrograms, kMemGfxDevice);
    s_SkinningPrograms = nullptr;
}

void CreateSkinningJobQueue()
{
    if (s_SkinningJobs == nullptr)
        s_SkinningJobs = KAVRI_NEW(SkinningMapHolder<SkinningJobMap>, kMemGfxDevice)("Transform feedback skinning jobs");
}

void DestroySkinningJobQueue()
{
    // Jobs still queued are dropped without being drawn.
    KAVRI_DELETE(s_SkinningJobs, kMemGfxDevice);
    s_SkinningJobs = nullptr;
}

// Asks the pointer directly, so that counting does not create an empty queue.
size_t GetSkinningQueuedJobCount() { return s_SkinningJobs != nullptr ? s_SkinningJobs->map.size() : 0; }

SkinBoneBufferGLES::~SkinBoneBufferGLES() { KAVRI_DELETE(m_Storage, kMemGfxDevice); }

// Tries the uniform array first, then the uniform buffer, then textures for everything left. With
// an array limit of 338 and blocks of 65536 bytes, 336 bones use the array, 344 the buffer (up to
// 1365 fit) and 1368 the textures.
int32_t ChooseSkinBoneStorageKind(uint32_t boneCount)
{
    const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    if (boneCount < UniformArrayLimit())
        return SkinBoneStorageGLES::kUniformArray;
    if (gl.hasUniformBuffers && boneCount <= uint32_t(gl.maxUniformBlockSize / 48))
        return SkinBoneStorageGLES::kUniformBuffer;
    return SkinBoneStorageGLES::kTexture;
}

void SkinningGLES::UpdateBonePoses(SkinBoneBufferGLES& buffer, const Matrix4x4f* matrices, uint32_t count)
{
    // Rounds up to a multiple of eight: 1 becomes 8, 33 becomes 40, 40 stays. The count is part of
    // the program key and of the shader text, so meshes with nearly equal bone counts share one
    // program.
    const uint32_t rounded = (count + 7) & ~7u;
    // Storage is replaced only when the new count no longer fits. After shrinking, a larger kind
    // stays in use although a smaller one would do.
    if (rounded != buffer.m_BoneCount && buffer.m_Storage != nullptr && !buffer.m_Storage->CanHold(rounded))
    {
        KAVRI_DELETE(buffer.m_Storage, kMemGfxDevice);
        buffer.m_Storage = nullptr;
    }
    buffer.m_BoneCount = rounded;
    if (buffer.m_Storage == nullptr)
    {
        switch (ChooseSkinBoneStorageKind(rounded))
        {
            case SkinBoneStorageGLES::kUniformArray: buffer.m_Storage = KAVRI_NEW(SkinBoneUniformArray, kMemGfxDevice)(); break;
            case SkinBoneStorageGLES::kUniformBuffer: buffer.m_Storage = KAVRI_NEW(SkinBoneUniformBuffer, kMemGfxDevice)(); break;
            // The texture storage keeps the call layer, because it has to delete its textures when
            // it is destroyed.
            default: buffer.m_Storage = KAVRI_NEW(SkinBoneTexture, kMemGfxDevice)(m_Api); break;
        }
    }
    float* out = buffer.m_Storage->GetWritePointer(rounded * 12);
    // Mapping a buffer can fail, and then there is nothing to fill or upload.
    if (out == nullptr)
        return;
    // Each group of four becomes one vec4 for the shader: elements 0, 4, 8 and 12 first, so that
    // 12, 13 and 14 end the three groups. Elements 3, 7, 11 and 15 are left out, and the shader
    // puts 0, 0, 0, 1 in their place.
    static const int kRows[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    // Fills only the bones given. The ones added by rounding are not written, so vertex bone
    // indices must stay below the count passed in.
    for (uint32_t bone = 0; bone < count; ++bone)
        for (int i = 0; i < 12; ++i)
            out[bone * 12 + uint32_t(i)] = matrices[bone].m_Data[kRows[i]];
    buffer.m_Storage->Upload(count);
}

// Builds the source from its arguments alone. Apart from the context level, each of them is part
// of the cache key, so a new argument that changes the text must be added to the key too.
EngineString MakeSkinningVertexText(int32_t level, uint32_t boneCount, int32_t kind, int32_t bonesPerVertex, uint32_t channelMask)
{
    const bool es = IsGLContextLevelES(level);
    const bool normal = (channelMask & kChannelNormal) != 0;
    const bool tangent = (channelMask & kChannelTangent) != 0;
    const char* precision = es ? " highp " : " ";
    EngineString text(es ? "#version 300 es\n\n" : "#version 150\n\n");
    // Version 150 has no attribute locations in the shader text, so the extension is enabled for
    // the layout qualifiers below.
    if (!es)
        text += "#extension GL_ARB_explicit_attrib_location : enable\n";
    // The half texel moves a lookup to the middle of a bone's row. Over eight rows, bone 3 reads
    // at 3 / 8 + 1 / 16 = 0.4375, the centre of row 3.
    text += Format("const int max_bone_count = %u;\nconst%sfloat max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                   "const%sfloat half_texel = 0.5 * max_bone_count_inv; \nlayout(location=%d) in vec3 in_vertex;\n",
        boneCount, precision, precision, 0);
    // Locations are handed out without gaps in the order position, normal, indices, weights,
    // tangent, the ascending channel order of the flush. With a normal and weights the tangent is
    // at 4; without either it is at 2.
    int location = 1;
    if (normal)
        text += Format("layout(location=%d) in vec3 in_normal;\n", location++);
    text += Format("layout(location=%d) in %s in_boneIndices;\n", location++, bonesPerVertex == 1 ? "int" : bonesPerVertex == 2 ? "ivec2" : "ivec4");
    if (bonesPerVertex > 1)
        text += Format("layout(location=%d) in %s in_boneWeights;\n", location++, bonesPerVertex == 2 ? "vec2" : "vec4");
    if (tangent)
        text += Format("layout(location=%d) in vec4 in_tangent;\n", location++);
    text += "out vec3 out_pos;\n";
    if (normal)
        text += "out vec3 out_normal;\n";
    if (tangent)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    // The three variants differ only in where the vec4s come from, and each leaves the mat4
    // parenthesis open. The texture variant reads at 0.166, 0.5 and 0.833, the centres of three
    // texels.
    if (kind == SkinBoneStorageGLES::kUniformArray)
        text += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (kind == SkinBoneStorageGLES::kUniformBuffer)
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], "
                "Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        text += "uniform sampler2D bones;\n#define GET_MATRIX(idx) mat4("
                "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    // Closes the macro with the constant fourth vec4 shared by all variants.
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 1)
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    else
    {
        // The first weight is applied without a test, since it gives the matrix its starting
        // value.
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        static const char* const kComponents = "yzw";
        // Further bones are added only when their weight is above zero, which spares their matrix
        // reads. Weight 1 uses component y, weight 2 z and weight 3 w. The weights are not
        // normalised here, so they should already add up to one.
        for (int weight = 1; weight < bonesPerVertex; ++weight)
            text += Format("\tif(in_boneWeights[%d] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.%c) * in_boneWeights[%d] ;\n ",
                weight, kComponents[weight - 1], weight);
    }
    // The stored rows were passed as the mat4's columns, so the vector stands on the left: each
    // output component is the dot product of the position with one stored row.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of zero keeps the translation out of directions. The tangent is treated the same way,
    // and its own w is passed through unchanged.
    if (normal)
        text += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangent)
        text += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

SkinningGLES::~SkinningGLES() { ReleasePrograms(); }

// Deletes the GL objects and empties both maps, so the context must be current. The maps are
// file-wide, so this drops everything cached and not just what this object asked for.
void SkinningGLES::ReleasePrograms()
{
    DeleteShader(m_Api, &m_FragmentShader);
    // The delete leaves the all-ones value behind, but the program builder takes zero to mean that
    // the shader has still to be made.
    m_FragmentShader = 0;
    if (s_SkinningPrograms != nullptr)
    {
        for (auto& entry : s_SkinningPrograms->map)
        {
            DeleteProgram(m_Api, &entry.second.program);
            DeleteShader(m_Api, &entry.second.vertexShader);
        }
        s_SkinningPrograms->map.clear();
    }
    // Queued jobs point at the programs just removed, so they cannot outlive them.
    if (s_SkinningJobs != nullptr)
        s_SkinningJobs->map.clear();
}

// The counterpart of the release for names that are no longer valid: it makes no GL calls and only
// empties the same state, so everything is built afresh on next use.
void SkinningGLES::ForgetPrograms()
{
    m_FragmentShader = 0;
    if (s_SkinningPrograms != nullptr)
        s_SkinningPrograms->map.clear();
    if (s_SkinningJobs != nullptr)
        s_SkinningJobs->map.clear();
}

size_t SkinningGLES::GetProgramCount() const { return s_SkinningPrograms != nullptr ? s_SkinningPrograms->map.size() : 0; }

const SkinningProgramGLES* SkinningGLES::FindOrCreateProgram(const SkinningJobGLES& job)
{
    const int32_t kind = job.boneBuffer->m_Storage->GetKind();
    const uint32_t boneCount = job.boneBuffer->GetBoneCount();
    // Packs the variant into one number: channel bits below bit 16, bones per vertex (1, 2 or 4)
    // in bits 16 to 18, the storage kind from bit 19 and the bone count from bit 25. The fields
    // stay apart while the mask is below 65536 and the kind below 64. A wider field would let two
    // variants share a program.
    const uint64_t key = uint64_t(job.channelMask) + uint64_t(kind) * (1ull << 19) + uint64_t(job.bonesPerVertex) * (1ull << 16) +
        uint64_t(boneCount) * (1ull << 25);
    SkinningProgramMap& programs = SkinningPrograms();
    const auto found = programs.find(key);
    if (found != programs.end())
        return &found->second;
    const int32_t level = GetGraphicsCaps().glCaps.glLevel;
    const bool es = IsGLContextLevelES(level);
    // One fragment shader serves all the programs. Rasterisation is off during a flush, so its
    // colour is never seen.
    if (m_FragmentShader == 0)
    {
        EngineString fragment(es ? "#version 300 es\n\nprecision lowp float;\n" : "#version 150\n\n");
        fragment += "out vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
        m_FragmentShader = CompileShader(m_Api, kGLShaderFragment, fragment.c_str());
        if (!CheckShaderCompiled(m_Api, &m_FragmentShader, 0))
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            // The check left the all-ones value, which would pass for an existing shader. Zero
            // makes the next job try again.
            m_FragmentShader = 0;
            return nullptr;
        }
    }
    const EngineString vertex = MakeSkinningVertexText(level, boneCount, kind, job.bonesPerVertex, job.channelMask);
    GLuint vertexShader = CompileShader(m_Api, kGLShaderVertex, vertex.c_str());
    if (!CheckShaderCompiled(m_Api, &vertexShader, 0))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        // Failures are not cached, so a later job of the same variant compiles again and reports
        // again.
        return nullptr;
    }
    GLuint program = CreateProgramWithShaders(m_Api, vertexShader, 0, 0, 0, m_FragmentShader);
    const char* varyings[3];
    GLsizei varyingCount = 0;
    // The capture order is the vertex layout of the destination: position, normal, tangent,
    // tightly interleaved. With all three a vertex takes 12 + 12 + 16 = 40 bytes.
    if ((job.channelMask & 1) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((job.channelMask & kChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((job.channelMask & kChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // The list of captured outputs takes effect at link time, so it must be set before linking.
    m_Api.gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    LinkProgram(m_Api, program);
    if (!CheckProgramLinked(m_Api, &program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        // The failed check has already deleted the program. The vertex shader is not in the cache
        // yet, so it is deleted here or lost.
        DeleteShader(m_Api, &vertexShader);
        return nullptr;
    }
    GLint location = -1;
    if (kind == SkinBoneStorageGLES::kUniformBuffer)
    {
        // The block index is kept in the location field, though the uniform buffer's bind does not
        // read it; the binding point set next is what counts.
        location = GLint(m_Api.gl.glGetUniformBlockIndex(program, "MtxBlock"));
        m_Api.gl.glUniformBlockBinding(program, GLuint(location), 0);
    }
    else
    {
        location = m_Api.gl.glGetUniformLocation(program, "bones");
        if (kind == SkinBoneStorageGLES::kTexture)
        {
            // A uniform is set on the program in use, so the program is bound first. The sampler's
            // unit never changes and is stored in the program, so once is enough.
            m_Api.UseProgram(program, false);
            m_Api.gl.glUniform1i(location, 0);
        }
    }
    return &programs.emplace(key, SkinningProgramGLES{program, vertexShader, location}).first->second;
}

void SkinningGLES::Skin(const SkinningJobGLES& job, bool flush)
{
    // A job without bone storage or a destination is dropped silently, and so is one whose program
    // cannot be built, but a requested flush still runs for the others. The queue holds plain
    // pointers, so the bone buffer and the vertex buffers must live until the flush.
    if (job.boneBuffer != nullptr && job.boneBuffer->m_Storage != nullptr && job.destination != nullptr)
        if (const SkinningProgramGLES* program = FindOrCreateProgram(job))
            SkinningJobs().emplace(program->program, QueuedSkinningJob{job, program});
    if (flush)
        Flush();
}

void SkinningGLES::Flush()
{
    // Only the captured vertices are wanted, so rasterisation is switched off around the whole
    // loop and on again after it.
    m_Api.Enable(kGLCapRasterizerDiscard);
    SkinningJobMap& jobs = SkinningJobs();
    for (auto& entry : jobs)
    {
        const SkinningJobGLES& job = entry.second.job;
        DataBufferGLES* destination = static_cast<BufferGLES*>(job.destination)->GetDataBuffer();
        // Skips this job alone; it still leaves the queue with the rest.
        if (destination == nullptr)
            continue;
        // The destination needs real storage before it can receive captured vertices.
        if (!destination->allocated)
            destination->EnsureSize(job.destination->GetBufferSize());
        m_Api.BindBufferBase(kGLBufferTransformFeedback, 0, destination->buffer);
        // Must come before the bones are bound, because the uniform array writes into the current
        // program.
        m_Api.UseProgram(entry.second.program->program, false);
        // The generated shader writes no clip distances, so any left enabled by earlier drawing
        // are turned off.
        m_Api.SetClipDistances(0);
        job.boneBuffer->m_Storage->Bind(m_Api, entry.second.program->bonesLocation);

        const bool normal = (job.channelMask & kChannelNormal) != 0;
        GLVertexDeclaration declaration;
        std::memset(declaration.channels, 0, sizeof(declaration.channels));
        declaration.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        // Described even when the source has no normal. The mask below decides which channels are
        // read, so an unused description does no harm.
        declaration.channels[1] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
        // In the skin stream the weights come before the indices: two bones have 8 bytes of
        // weights, four have 16, and a single bone has no weights at all.
        const uint8_t indexOffset = job.bonesPerVertex == 1 ? 0 : job.bonesPerVertex == 2 ? 8 : 16;
        declaration.channels[4] = ChannelInfo{1, indexOffset, kVertexFormatSInt32, uint8_t(job.bonesPerVertex)};
        declaration.channels[5] = ChannelInfo{1, 0, kVertexFormatFloat, uint8_t(job.bonesPerVertex)};
        // The tangent follows the normal when there is one, at byte 24, and otherwise comes
        // straight after the position at byte 12.
        declaration.channels[7] = ChannelInfo{0, uint8_t(normal ? 24 : 12), kVertexFormatFloat, 4};
        // Position and bone indices are always read. With channel mask 0x83 and four bones this
        // gives 0x82 | 0x11 = 0x93, and the weights make it 0xB3.
        uint32_t mask = (job.channelMask & (kChannelNormal | kChannelTangent)) | 0x11;
        if (job.bonesPerVertex > 1)
            mask |= 0x20;
        // Weights and indices take four bytes each per bone, so the stride is 16 for two bones and
        // 32 for four; a lone index takes 4.
        const uint32_t skinStride = job.bonesPerVertex == 1 ? 4 : job.bonesPerVertex == 2 ? 16 : 32;
        const VertexStreamSource streams[2] = {job.source, VertexStreamSource{job.skinBuffer, skinStride}};
        BindVertexInput(m_Api, mask, declaration, streams, 0, 2, nullptr);
        m_Api.DrawWithTransformFeedback(5, job.vertexCount);
        // Has to follow the draw, since the storage uses this call to note that the GPU may still
        // be reading it.
        job.boneBuffer->m_Storage->Unbind(m_Api);
        // Noted after the draw writes the destination, so that its use covers this job.
        destination->RecordUse();
    }
    jobs.clear();
    m_Api.Disable(kGLCapRasterizerDiscard);
    // Contexts without uniform buffers have no such binding point to clear.
    if (GetGraphicsCaps().glCaps.maxUniformBufferBindings > 0)
        m_Api.BindBufferBase(kGLBufferUniform, 0, 0);
    // Releases the last destination from the feedback binding, so it can be used as an ordinary
    // vertex buffer.
    m_Api.BindBufferBase(kGLBufferTransformFeedback, 0, 0);
}

// Null tells the caller that GPU skinning is unavailable, and the update and skin calls below
// ignore a null buffer. The new object has no bone storage until its first update.
void* GfxDeviceGLES::CreateSkinBoneBuffer()
{
    if (!GetGraphicsCaps().hasGPUSkinning)
        return nullptr;
    return KAVRI_NEW(SkinBoneBufferGLES, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteSkinBoneBuffer(void* boneBuffer)
{
    KAVRI_DELETE(static_cast<SkinBoneBufferGLES*>(boneBuffer), kMemGfxDevice);
}

SkinningGLES& GfxDeviceGLES::GetSkinning()
{
    if (m_Skinning == nullptr)
        m_Skinning = KAVRI_NEW(SkinningGLES, kMemGfxDevice)(m_Api);
    return *m_Skinning;
}

// Destroying the object releases the cached programs through GL, so this belongs before the
// context goes. A later request makes a new one.
void GfxDeviceGLES::ReleaseSkinning()
{
    KAVRI_DELETE(m_Skinning, kMemGfxDevice);
    m_Skinning = nullptr;
}

void GfxDeviceGLES::UpdateSkinBonePoses(void* boneBuffer, const Matrix4x4f* matrices, uint32_t count)
{
    if (boneBuffer != nullptr && matrices != nullptr)
        GetSkinning().UpdateBonePoses(*static_cast<SkinBoneBufferGLES*>(boneBuffer), matrices, count);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, void* boneBuffer, GfxBuffer* destination,
    int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool flush)
{
    // Only one, two and four bones have a shader and stream layout; three is refused. A refused
    // call also ignores its flush request, so jobs queued earlier keep waiting.
    if (boneBuffer == nullptr || (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4))
        return;
    GetSkinning().Skin(SkinningJobGLES{source, skinBuffer, static_cast<SkinBoneBufferGLES*>(boneBuffer), destination, vertexCount,
                           bonesPerVertex, channelMask},
        flush);
}

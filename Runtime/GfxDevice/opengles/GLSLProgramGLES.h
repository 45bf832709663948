// GLSLProgramGLES: the OpenGL device's GPU program. It compiles the prepared stage texts, links
// them with the vertex inputs bound to the engine's channels, reflects the parameters and keeps
// what draws need (stages present, geometry input topology, tessellation output vertices, clip
// distances). Instanced shaders get one GL program per instancing array size, made on demand.
// Programs are always compiled from source.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLSLReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLSourceGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLUniformsGLES.h"
#include "Runtime/Shaders/GpuProgram.h"

class CallLayerGLES;
class GfxDevice;

// The program kind word of GLSL programs.
inline constexpr int32_t kGpuProgramKindGLSL = 6;
// Creation flag: keep the uniform-index table, so that instanced variants map their uniforms.
inline constexpr uint32_t kGLSLCreateKeepUniformIndexTable = 4;

// What the creator passes in and gets back.
struct GLSLProgramCreateInfo
{
    // For messages; null is "<unknown>".
    const char* shaderName = nullptr;
    ShaderPropertyNameSet* usage = nullptr;
    uint32_t flags = 0;
    // The set reflection fills; null: the program's own.
    GpuProgramParameters* parameters = nullptr;
    // The device that hears of each constant buffer (UpdateConstantBuffer); may be null.
    GfxDevice* device = nullptr;
    // Out: the vertex channels the program reads.
    uint32_t channelMask = 0;
};

struct GLSLProgramVariant
{
    int32_t arraySize;
    GLuint program;
    uint32_t lastStamp;
    dynamic_array<int32_t> uniformLocations{kMemGfxDevice};
    int32_t builtinLocations[GpuProgramParameters::kBuiltinMatrixSlots];
};

class GLSLProgramGLES : public GpuProgram
{
public:
    GLSLProgramGLES(CallLayerGLES& api, const EngineString& source, GLSLProgramCreateInfo& info);
    ~GLSLProgramGLES() override;

    // True when the current variant changed (an existing one selected or a new one made).
    bool SelectInstancingVariant(int32_t arraySize);
    void SetDebugName(const char* name);

    size_t GetVariantCount() const { return m_Variants.size(); }
    const GLSLProgramVariant& GetVariant(size_t index) const { return *m_Variants[index]; }
    GLSLProgramVariant* GetCurrentVariant() { return m_Variants.empty() ? nullptr : m_Variants[m_Current]; }
    GLuint GetGLProgram() const { return m_Variants.empty() ? 0 : m_Variants[m_Current]->program; }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    GLSLUniformCache& GetUniformCache() { return m_UniformCache; }
    bool HasStage(int stage) const { return m_StagePresent[stage]; }
    bool HasTessellation() const { return m_StagePresent[kGLSLStageHull] || m_StagePresent[kGLSLStageDomain]; }
    int32_t GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int32_t GetTessellationOutputVertices() const { return m_TessellationOutputVertices; }
    uint32_t GetClipDistances() const { return m_Split.clipDistances; }
    bool HasStoredStageTexts() const { return m_Split.hasDirective; }

private:
    bool CreateFromSource(const EngineString& source, uint32_t& channelMask);
    bool CompileAndLink(GLuint& program, const EngineString texts[kGLSLStageCount], uint32_t& channelMask);
    GLuint PrepareFragmentShader(const EngineString& text, bool retry);
    void MapUniforms(GLSLProgramVariant& variant);
    void ReleaseVariants();

    CallLayerGLES& m_Api;
    GLSLDriverFacts m_Facts;
    dynamic_array<GLSLProgramVariant*> m_Variants{kMemGfxDevice};
    size_t m_Current = 0;
    GLSLSplitSource m_Split;
    GLSLUniformIndexTable* m_IndexTable = nullptr;
    GpuProgramParameters m_OwnParameters;
    GpuProgramParameters* m_Parameters;
    EngineString m_DebugName;
    bool m_StagePresent[kGLSLStageCount] = {};
    int32_t m_GeometryInputTopology = 0;
    int32_t m_TessellationOutputVertices = 0;
    GLSLUniformCache m_UniformCache;
};

// Makes the variant for the array size current (when the program has variants), uses its GL
// program, uploads the cached values changed since that variant was last applied, and stamps it.
void ApplyGLSLProgram(CallLayerGLES& api, GLSLProgramGLES& program, uint32_t stamp, int32_t arraySize);

// GLSL program objects: creation from source, instanced variants, application for drawing.
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>

namespace
{
// Builds GL programs from one shader source and makes them current for drawing. The constructor
// splits the source, compiles and links the first variant, and reflects it into the parameter set.
// SelectInstancingVariant finds the program for another array size or builds it from the stored
// stage texts, and ApplyGLSLProgram calls it before binding and uploading uniforms. Variants are
// ordered by array size, and m_Current is the index of the one in use. A failed first build leaves
// no variants, and ApplyGLSLProgram then does nothing.
constexpr GLuint kNoName = 0xFFFFFFFFu;

// Patch vertices are set only for tessellation programs, while the clip distances are passed on
// every bind, even when 0, so that a program does not inherit those of the one before it.
void BindProgram(CallLayerGLES& api, GLuint program, bool tessellation, int32_t outputVertices, uint32_t clipDistances)
{
    api.UseProgram(program, tessellation);
    if (tessellation)
        api.SetPatchVertices(outputVertices);
    api.SetClipDistances(clipDistances);
}

// Callback for BindAttributeLocations. The user pointer is the layer and program pair on
// CompileAndLink's stack, so it is valid only during that call.
void BindAttribute(void* user, int32_t location, const char* name)
{
    const auto* binding = static_cast<const std::pair<CallLayerGLES*, GLuint>*>(user);
    binding->first->gl.glBindAttribLocation(binding->second, GLuint(location), name);
}

// The caller owns the result and hands it to m_Variants, from which ReleaseVariants deletes it.
// Built-in locations start at -1, which GL ignores in uniform calls, so a slot that is never
// mapped does no harm.
GLSLProgramVariant* NewVariant(int32_t arraySize, GLuint program)
{
    GLSLProgramVariant* variant = KAVRI_NEW(GLSLProgramVariant, kMemGfxDevice)();
    variant->arraySize = arraySize;
    variant->program = program;
    variant->lastStamp = 0;
    std::fill(std::begin(variant->builtinLocations), std::end(variant->builtinLocations), -1);
    return variant;
}

const char* NameOrUnknown(const char* name) { return name != nullptr ? name : "<unknown>"; }
}

GLSLProgramGLES::GLSLProgramGLES(CallLayerGLES& api, const EngineString& source, GLSLProgramCreateInfo& info)
    : m_Api(api), m_Facts(GetGLSLDriverFacts(api.GetCaps())), m_Parameters(info.parameters != nullptr ? info.parameters : &m_OwnParameters)
{
    m_Implementation = kGpuProgramKindGLSL;
    for (int32_t& position : m_Split.directivePositions)
        position = -1;
    m_Split.hasDirective = false;
    m_Split.clipDistances = 0;
    if (source.empty())
        return;
    // Set before the build and cleared only at the very end, so each early return below leaves the
    // program marked unsupported.
    m_NotSupported = true;
    uint32_t channelMask = 0;
    if (!CreateFromSource(source, channelMask))
    {
        ReleaseVariants();
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", NameOrUnknown(info.shaderName));
        return;
    }
    info.channelMask = channelMask;
    GLSLProgramVariant& variant = *m_Variants[0];
    BindProgram(m_Api, variant.program, HasTessellation(), m_TessellationOutputVertices, 0);
    if ((info.flags & kGLSLCreateKeepUniformIndexTable) != 0)
        m_IndexTable = KAVRI_NEW(GLSLUniformIndexTable, kMemGfxDevice)();
    ReflectGLSLProgram(m_Api, variant.program, *m_Parameters, info.usage, m_IndexTable, 0);
    m_UniformCache.Build(*m_Parameters);
    const dynamic_array<GpuProgramParameters::ValueParameter>& values = m_Parameters->GetValues();
    // Entry k holds the location of value k in the parameter set, so this list depends on the
    // order of GetValues.
    variant.uniformLocations.resize_uninitialized(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        variant.uniformLocations[k] = values[k].index;
    for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlots; ++slot)
        variant.builtinLocations[slot] = m_Parameters->GetBuiltinMatrix(slot).index;
    if (info.device != nullptr)
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_Parameters->GetConstantBuffers())
            info.device->UpdateConstantBuffer(buffer.nameId, buffer.size, nullptr, 0);
    // With 16 units, 16 textures pass and 17 stop here. The linked variant is kept, but the
    // program stays unsupported.
    if (int32_t(m_Parameters->GetTextures().size()) > m_Api.GetCaps().maxTexUnits)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", NameOrUnknown(info.shaderName));
        return;
    }
    m_NotSupported = false;
}

// The index table belongs to the program. A parameter set passed in through the create info does
// not, and is left alone.
GLSLProgramGLES::~GLSLProgramGLES()
{
    ReleaseVariants();
    KAVRI_DELETE(m_IndexTable, kMemGfxDevice);
}

void GLSLProgramGLES::ReleaseVariants()
{
    for (GLSLProgramVariant* variant : m_Variants)
    {
        DeleteProgram(m_Api, &variant->program);
        KAVRI_DELETE(variant, kMemGfxDevice);
    }
    m_Variants.clear();
    m_Current = 0;
}

bool GLSLProgramGLES::CreateFromSource(const EngineString& source, uint32_t& channelMask)
{
    SplitGLSLProgramSource(source, m_Facts, m_Split);
    // The first variant has array size 0 and is stored before compiling, so that the constructor's
    // ReleaseVariants also cleans up after a failure.
    m_Variants.push_back(NewVariant(0, 0));
    GLSLProgramVariant& variant = *m_Variants[0];
    if (!CompileAndLink(variant.program, m_Split.stages, channelMask))
        return false;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
        m_StagePresent[stage] = !m_Split.stages[stage].empty();
    // GL knows this count only after a successful link. BindProgram later passes it on as the
    // patch size.
    if (m_StagePresent[kGLSLStageHull])
        m_Api.gl.glGetProgramiv(variant.program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_TessellationOutputVertices);
    if (m_StagePresent[kGLSLStageGeometry])
    {
        GLint input = 0;
        m_Api.gl.glGetProgramiv(variant.program, GL_GEOMETRY_INPUT_TYPE, &input);
        // Adjacency inputs have no case here, so a geometry shader that uses them fails the whole
        // creation.
        switch (input)
        {
            case GL_POINTS: m_GeometryInputTopology = 5; break;
            case GL_LINES: m_GeometryInputTopology = 3; break;
            case GL_LINE_STRIP: m_GeometryInputTopology = 4; break;
            case GL_TRIANGLES: m_GeometryInputTopology = 0; break;
            case GL_TRIANGLE_STRIP: m_GeometryInputTopology = 1; break;
            default:
                ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                return false;
        }
    }
    return true;
}

GLuint GLSLProgramGLES::PrepareFragmentShader(const EngineString& text, bool retry)
{
    const EngineString prepared = PrepareFragmentText(text, m_Facts, retry);
    return CompileShader(m_Api, kGLShaderFragment, prepared.c_str());
}

bool GLSLProgramGLES::CompileAndLink(GLuint& program, const EngineString sourceTexts[kGLSLStageCount], uint32_t& channelMask)
{
    // The rewrites work on copies, so the split texts stay as they were and can serve for further
    // variants.
    EngineString texts[kGLSLStageCount];
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
        texts[stage] = sourceTexts[stage];
    if (!ApplyGLSLStageRewrites(m_Facts, texts))
        return false;
    // Indexed by stage, so the order must match the kGLSLStage constants.
    static const int32_t kKinds[kGLSLStageCount] = {kGLShaderVertex, kGLShaderFragment, kGLShaderGeometry, kGLShaderTessControl, kGLShaderTessEvaluation};
    GLuint shaders[kGLSLStageCount] = {};
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
        if (!texts[stage].empty())
            shaders[stage] = stage == kGLSLStageFragment ? PrepareFragmentShader(texts[stage], false)
                                                         : CompileShader(m_Api, kKinds[stage], texts[stage].c_str());
    // A failing stage does not end the loop, so the remaining stages are still checked.
    bool compiled = true;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        if (shaders[stage] == 0)
            continue;
        if (CheckShaderCompiled(m_Api, &shaders[stage], 0))
            continue;
        // Only the fragment stage gets a second attempt, prepared again from the same text with
        // the retry flag set.
        if (stage == kGLSLStageFragment && m_Facts.cubeLodWorkaround)
        {
            shaders[stage] = PrepareFragmentShader(texts[stage], true);
            if (CheckShaderCompiled(m_Api, &shaders[stage], 0))
                continue;
        }
        compiled = false;
    }
    const auto deleteShaders = [&]() {
        for (GLuint& shader : shaders)
            if (shader != 0)
                DeleteShader(m_Api, &shader);
    };
    if (!compiled)
    {
        deleteShaders();
        return false;
    }
    program = CreateProgramWithShaders(m_Api, shaders[kGLSLStageVertex], shaders[kGLSLStageHull], shaders[kGLSLStageDomain],
        shaders[kGLSLStageGeometry], shaders[kGLSLStageFragment]);
    // GL applies attribute bindings at the next link, so they must be made between creating the
    // program and linking it.
    std::pair<CallLayerGLES*, GLuint> binding(&m_Api, program);
    if (!BindAttributeLocations(texts[kGLSLStageVertex], m_Facts.maxVertexAttributes, &BindAttribute, &binding, channelMask))
    {
        DeleteProgram(m_Api, &program);
        deleteShaders();
        return false;
    }
    LinkProgram(m_Api, program);
    if (!m_Facts.keepShadersAttached)
        DetachShaders(m_Api, program, shaders, kGLSLStageCount);
    const bool linked = CheckProgramLinked(m_Api, &program);
    // GL keeps a deleted shader alive while it is attached to a program, so this also holds when
    // keepShadersAttached skipped the detach.
    deleteShaders();
    return linked;
}

void GLSLProgramGLES::MapUniforms(GLSLProgramVariant& variant)
{
    if (m_IndexTable == nullptr)
    {
        // Without the table only the blocks can be bound.
        if (m_Api.GetCaps().glCaps.hasUniformBuffers)
        {
            GLint blockCount = 0;
            m_Api.gl.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
            // Block i goes to binding point i, so three blocks use 0, 1 and 2. Bindings belong to
            // each program object and start at 0, so every new program needs this.
            for (GLint i = 0; i < blockCount; ++i)
                m_Api.gl.glUniformBlockBinding(variant.program, GLuint(i), GLuint(i));
        }
        return;
    }
    ApplyUniformIndexTable(m_Api, variant.program, m_Variants[0]->program, *m_IndexTable, variant.uniformLocations, variant.builtinLocations);
}

// False means m_Current did not move: the size was already current, the source has no directive,
// or the build failed. A draw then goes on with the variant used before.
bool GLSLProgramGLES::SelectInstancingVariant(int32_t arraySize)
{
    if (m_Variants.empty() || m_Variants[m_Current]->arraySize == arraySize)
        return false;
    // With sizes 0, 8 and 32, asking for 8 finds index 1, while asking for 16 gives index 2, where
    // the new variant goes in to make 0, 8, 16, 32. The search relies on this order.
    const auto position = std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize,
        [](const GLSLProgramVariant* variant, int32_t size) { return variant->arraySize < size; });
    const size_t index = size_t(position - m_Variants.begin());
    if (position != m_Variants.end() && (*position)->arraySize == arraySize)
    {
        m_Current = index;
        return true;
    }
    if (!m_Split.hasDirective)
        return false;
    EngineString texts[kGLSLStageCount];
    MakeInstancedStageTexts(m_Split, arraySize, texts);
    GLuint program = 0;
    // Filled by the build but not passed on; the creator gets only the mask of the first variant.
    uint32_t channelMask = 0;
    if (!CompileAndLink(program, texts, channelMask))
    {
        DeleteProgram(m_Api, &program);
        return false;
    }
    GLSLProgramVariant* variant = NewVariant(arraySize, program);
    // Inserting shifts the later entries, so m_Current has to be set again. The variants are held
    // by pointer and do not move themselves.
    m_Variants.insert(m_Variants.begin() + std::ptrdiff_t(index), variant);
    m_Current = index;
    BindProgram(m_Api, program, HasTessellation(), m_TessellationOutputVertices, m_Split.clipDistances);
    // MapUniforms needs the variant in its place, as it uses the first entry's program as the
    // reference for the index table.
    MapUniforms(*variant);
    if (!m_DebugName.empty())
        m_Api.SetObjectLabel(2, program, m_DebugName.c_str());
    return true;
}

void GLSLProgramGLES::SetDebugName(const char* name)
{
    if (name == nullptr)
        return;
    // Only a source with the directive can gain variants later, so only then is the name kept for
    // labelling them.
    if (m_Split.hasDirective)
        m_DebugName = EngineString(name);
    for (GLSLProgramVariant* variant : m_Variants)
        if (variant->program != 0 && variant->program != kNoName)
            m_Api.SetObjectLabel(2, variant->program, name);
}

void ApplyGLSLProgram(CallLayerGLES& api, GLSLProgramGLES& program, uint32_t stamp, int32_t arraySize)
{
    if (program.GetVariantCount() == 0)
        return;
    program.SelectInstancingVariant(arraySize);
    GLSLProgramVariant& variant = *program.GetCurrentVariant();
    BindProgram(api, variant.program, program.HasTessellation(), program.GetTessellationOutputVertices(), program.GetClipDistances());
    // Uniform values live in each GL program, so each variant has its own stamp. If one was last
    // applied at 5 and a value changed at 7 while another was in use, the first still receives it
    // on its return.
    UploadChangedUniforms(api, program.GetUniformCache(), variant.lastStamp, program.GetParameters(), variant.uniformLocations);
    variant.lastStamp = stamp;
}

// RuntimeShader: construction from the parsed form (subshaders, passes, use-pass sharing, grab
// passes, default values), fallbacks and dependencies, the support test, and the selection of
// subshaders by level of detail, render pipeline and rendering path.
#include "Runtime/Shaders/Asset/RuntimeShader.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <cstring>

namespace
{
    // The sizes are compared first, so memcmp reads no further than either string. The comparison
    // is case-sensitive.
    bool SameBytes(const EngineString& a, const EngineString& b)
    {
        return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
    }

    // Without an installed lookup function the result is null, which callers treat the same as a
    // shader that was not found.
    Shader* FindShader(const EngineString& name, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced)
    {
        const ShaderMaterialsProvider& materials = GetShaderMaterialsProvider();
        return materials.findShaderByName != nullptr ? materials.findShaderByName(name, referencedShaders, restrictToReferenced) : nullptr;
    }

    void DestroySubShader(SubShader* subShader)
    {
        KAVRI_DELETE(subShader, kMemShader);
    }

    SubShader* NewSubShader()
    {
        return new (KavriMallocAligned(sizeof(SubShader), kMemShader, 16, __FILE__, __LINE__)) SubShader();
    }

    ShaderPass* NewShaderPass(int32_t type)
    {
        return KAVRI_NEW(ShaderPass, kMemShader)(type);
    }

    constexpr uint32_t kDefaultPropertyColor = PropertySheet::kFlagColor;
}

RuntimeShader::RuntimeShader()
    : m_SelectedSubShader(0)
    , m_RenderQueue(2000)
    , m_MaximumLOD(-1)
    , m_IgnoreProjector(false)
    , m_DisableBatching(0)
    , m_HasLightingPathPasses(false)
    , m_StatePropertyNames(kMemDynamicArray)
    , m_DefaultProperties(nullptr)
    , m_Name(kMemString)
    , m_CustomEditorName(kMemString)
    , m_FallbackName(kMemString)
{
    // -1 marks a rendering path that has no subshader; UpdateSelection fills these in.
    for (int32_t& path : m_PathSubShader)
        path = -1;
}

RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    // This moves unsupported subshaders from one list to the other, so each pointer sits in just
    // one of them and the two loops destroy it once.
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_RemovedSubShaders)
        DestroySubShader(subShader);
    for (SubShader* subShader : m_SubShaders)
        DestroySubShader(subShader);
}

void RuntimeShader::SetMaximumLOD(int32_t lod, Shader* shader)
{
    // An unchanged limit costs nothing. Setting -1 hands the choice back to the global limit.
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    UpdateSelection(shader);
}

int32_t RuntimeShader::GetSubShaderQueue(int32_t index) const
{
    // A subshader's own queue wins; -1 means it has none and takes the queue UpdateSelection
    // stored for the whole shader. The index is not checked.
    const int32_t own = m_SubShaders[size_t(index)]->GetRenderQueue();
    return own != -1 ? own : m_RenderQueue;
}

// Chooses one subshader per rendering path and one overall, then takes the queue, projector and
// batching settings from the overall choice. It has to run again whenever the limit, the global
// pipeline or the list of subshaders changes.
void RuntimeShader::UpdateSelection(Shader* shader)
{
    m_HasLightingPathPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->UpdateFlags(shader);
        m_HasLightingPathPasses = m_HasLightingPathPasses || subShader->HasLightingPathPasses();
    }
    m_SelectedSubShader = -1;
    // With a limit of 200, a subshader of level 300 is passed over and one of level 200 or less
    // may be used. The shader's own limit replaces the global one, even when it is higher.
    const int32_t lodLimit = m_MaximumLOD != -1 ? m_MaximumLOD : Shader::GetGlobalMaximumLOD();
    const EngineString& pipeline = Shader::GetGlobalRenderPipeline();
    for (int32_t path = 0; path < kRenderPathCount; ++path)
    {
        m_PathSubShader[path] = -1;
        for (size_t j = 0; j < m_SubShaders.size(); ++j)
        {
            const SubShader& subShader = *m_SubShaders[j];
            if (subShader.GetPassCount() <= 0 || subShader.GetLOD() > lodLimit)
                continue;
            // A subshader without the pipeline tag suits any pipeline; one with the tag must match
            // the global name byte for byte.
            const ShaderTagID required = subShader.GetTag(kShaderTagRenderPipeline);
            if (required != kShaderTagIDNone && !SameBytes(GetShaderTagName(required), pipeline))
                continue;
            // The overall choice is the first subshader that passes the tests above, whether or
            // not it supports the current path. Once set, later paths leave it alone.
            if (m_SelectedSubShader == -1)
                m_SelectedSubShader = int32_t(j);
            // Each path has one bit, so path 2 tests the value 4. The first match in list order
            // wins, which is why the order of subshaders matters.
            if ((subShader.GetPathMask() & (1 << path)) != 0)
            {
                m_PathSubShader[path] = int32_t(j);
                break;
            }
        }
        // A later path never uses a subshader after one an earlier path chose (vertex-lit
        // lightmapped is not compared with vertex-lit).
        if (path >= 2 && m_PathSubShader[path] != -1)
            for (int32_t m = 0; m < path; ++m)
                if (m_PathSubShader[m] != -1 && m_PathSubShader[path] > m_PathSubShader[m])
                {
                    // If path 1 chose subshader 0 and path 2 found subshader 1, path 2 is set back
                    // to -1. Had path 1 chosen subshader 1 and path 2 subshader 0, both would
                    // stand.
                    m_PathSubShader[path] = -1;
                    break;
                }
    }
    // When nothing fits, the first subshader is taken anyway, so the index is valid for any list
    // that is not empty.
    if (m_SelectedSubShader == -1)
        m_SelectedSubShader = 0;
    if (m_SubShaders.empty())
        return;
    const SubShader& selected = *m_SubShaders[size_t(m_SelectedSubShader)];
    // Set back to the default first, so a queue left from an earlier selection does not stay when
    // the new subshader has no queue tag.
    m_RenderQueue = 2000;
    const ShaderTagID queue = selected.GetTag(kShaderTagQueue);
    if (queue != kShaderTagIDNone)
    {
        const EngineString text = GetShaderTagName(queue);
        if (!ParseRenderQueue(text, m_RenderQueue))
            ReportUndefinedRenderQueue(shader, text);
    }
    m_IgnoreProjector = selected.GetTag(kShaderTagIgnoreProjector) == kShaderTagTrue;
    const ShaderTagID batching = selected.GetTag(kShaderTagDisableBatching);
    // 1 turns batching off, 2 stands for the LOD fading tag, and a missing or different value
    // gives 0.
    m_DisableBatching = batching == kShaderTagTrue ? 1 : batching == kShaderTagLodFading ? 2 : 0;
}

int32_t RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Walking backwards keeps the indices right while erasing: removing index 1 of three only
    // shifts index 2, which has been visited already.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_Name))
        {
            // The subshader is parked rather than destroyed, so pointers to it stay valid until
            // DeleteUnsupportedSubShaders or the destructor runs.
            m_RemovedSubShaders.push_back(m_SubShaders[i]);
            m_SubShaders.erase(m_SubShaders.begin() + std::ptrdiff_t(i));
        }
    return int32_t(m_SubShaders.size());
}

void RuntimeShader::DeleteUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_RemovedSubShaders)
        DestroySubShader(subShader);
    // The list must be emptied after the deletes, or the destructor would destroy the same
    // subshaders again.
    m_RemovedSubShaders.clear();
}

// Adds the fallback's subshaders behind the shader's own, so the selection, which goes in list
// order, prefers the shader's own where both fit. A fallback that cannot be used is only logged,
// and the shader keeps what it has.
void RuntimeShader::AppendFallback(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindShader(m_FallbackName, referencedShaders, restrictToReferenced);
    if (fallback == nullptr)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", parsedForm.m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    RuntimeShader* fallbackForm = fallback->GetRuntimeShader();
    if (fallbackForm == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", parsedForm.m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    m_SubShaders.reserve(m_SubShaders.size() + fallbackForm->m_SubShaders.size());
    // Clones are added because each RuntimeShader destroys the subshaders in its list; sharing the
    // pointers would destroy them twice.
    for (const SubShader* subShader : fallbackForm->m_SubShaders)
        m_SubShaders.push_back(subShader->Clone());
}

void RuntimeShader::ResolveDependencies(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced)
{
    // A missing dependency is only reported; its entry stays and the build goes on.
    for (const Dependency& dependency : m_Dependencies)
        if (FindShader(dependency.to, referencedShaders, restrictToReferenced) == nullptr)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", parsedForm.m_Name.c_str(), dependency.from.c_str(), dependency.to.c_str());
    // Unsupported subshaders go first, so property names are collected only from passes that
    // remain, including those cloned from the fallback.
    DeleteUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().CollectPropertyNames(m_DefaultProperties, m_StatePropertyNames);
}

// Searches every subshader in order, not just the selected one. The index counts within the
// subshader where the pass was found, and it is 0 on failure too, so callers must test the
// returned pointer.
ShaderPass* RuntimeShader::FindShadowCasterPass(int32_t* outPassIndex) const
{
    for (const SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            if (subShader->GetPass(i)->GetTag(kShaderTagLightMode) == kShaderTagShadowCaster)
            {
                *outPassIndex = i;
                return subShader->GetPass(i);
            }
    *outPassIndex = 0;
    return nullptr;
}

ShaderTagID RuntimeShader::GetTagValue(ShaderTagID tag, bool selectedOnly) const
{
    if (selectedOnly)
    {
        // The selected index can be 0 while the list is empty, hence the check against the size.
        if (m_SelectedSubShader < 0 || size_t(m_SelectedSubShader) >= m_SubShaders.size())
            return kShaderTagIDNone;
        return m_SubShaders[size_t(m_SelectedSubShader)]->GetTag(tag);
    }
    for (const SubShader* subShader : m_SubShaders)
    {
        // The first subshader that carries the tag decides; later ones with another value are not
        // looked at.
        const auto found = subShader->GetTags().find(tag);
        if (found != subShader->GetTags().end())
            return found->second;
    }
    return kShaderTagIDNone;
}

PropertySheet* RuntimeShader::CreatePropertySheet(MemLabel label) const
{
    // The new sheet starts as a copy of the default values when there are any, and otherwise
    // empty. It is not stored here, so it belongs to the caller.
    void* memory = KavriMallocAligned(sizeof(PropertySheet), label, 16, __FILE__, __LINE__);
    if (m_DefaultProperties == nullptr)
        return new (memory) PropertySheet(label);
    return new (memory) PropertySheet(label, *m_DefaultProperties);
}

void RuntimeShader::CacheDeviceStatesForAllPasses(int32_t key, const PropertySheet* local, const PropertySheet* global)
{
    // Passes of all subshaders are covered, not only those of the current selection.
    for (SubShader* subShader : m_SubShaders)
        for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().CacheDeviceStates(key, local, global);
}

void RuntimeShader::AddDependency(const EngineString& from, const EngineString& to)
{
    m_Dependencies.push_back(Dependency{from, to});
}

const EngineString* RuntimeShader::FindDependency(const char* roleName) const
{
    // Role names are compared by length and bytes, and the first of several equal ones wins. The
    // returned pointer leads into m_Dependencies, so adding a dependency may invalidate it.
    const size_t length = std::strlen(roleName);
    for (const Dependency& dependency : m_Dependencies)
        if (dependency.from.size() == length && std::memcmp(dependency.from.c_str(), roleName, length) == 0)
            return &dependency.to;
    return nullptr;
}

ShaderPass* BuildGrabPass(const SerializedPass& serialized)
{
    ShaderPass* pass = NewShaderPass(kShaderPassGrab);
    pass->SetName(serialized.m_Name);
    pass->GetTags() = serialized.m_Tags.tags;
    // Without a texture name the pass keeps the value it was constructed with.
    if (!serialized.m_TextureName.empty())
        pass->SetGrabTextureName(FastPropertyName(serialized.m_TextureName.c_str()).index);
    return pass;
}

ShaderPass* BuildShaderPass(const SerializedPass& serialized, Shader* shader)
{
    const SerializedShaderState& state = serialized.m_State;
    const auto lightMode = state.m_Tags.tags.find(kShaderTagLightMode);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A deferred pass is turned down before anything is allocated. BuildSubShader then leaves out
    // just this pass and keeps the subshader.
    if (!caps.hasDeferredShading && lightMode != state.m_Tags.tags.end() && lightMode->second == kPassTypeTagIDs[kPassDeferred])
        return nullptr;
    ShaderPass* pass = NewShaderPass(kShaderPassNormal);
    pass->GetState().Build(state, &pass->GetPropertyNames());
    pass->GetTags() = state.m_Tags.tags;
    // This must follow the copy of the tags, because it overwrites any light mode the pass
    // declared.
    if (state.lighting)
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->SetHasInstancingVariant(serialized.m_HasInstancingVariant);
    pass->SetName(state.m_Name);
    for (int32_t stage = 0; stage < kShaderProgramSlotCount; ++stage)
    {
        // One bit per stage: a mask of 3 builds the programs of stages 0 and 1 and skips the rest.
        if ((serialized.m_ProgramMask & (1u << stage)) == 0)
            continue;
        ShaderProgram* program = ShaderProgram::CreateFromSerialized(stage, serialized.m_Programs[stage].m_SubPrograms, state.gpuProgramID,
            &pass->GetPropertyNames(), shader);
        pass->GetState().SetProgram(stage, program);
        // The local reference is given up only after the pass state has received the program.
        program->Release();
    }
    // Variants are sorted out once all stages are in place.
    pass->GetState().RemoveUnsupportedVariants();
    return pass;
}

// Turns the stored passes into a new subshader, which the caller owns. It returns null when a
// use-pass adds nothing, but a subshader whose passes were all turned down comes back empty, and
// UpdateSelection passes over it.
SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced, Shader* shader)
{
    SubShader* subShader = NewSubShader();
    for (const SerializedPass& serializedPass : serialized.m_Passes)
    {
        if (serializedPass.m_Type == kSerializedPassNormal)
        {
            if (ShaderPass* pass = BuildShaderPass(serializedPass, shader))
                subShader->AddPass(pass);
        }
        else if (serializedPass.m_Type == kSerializedPassGrab)
            subShader->AddPass(BuildGrabPass(serializedPass));
        else if (serializedPass.m_Type == kSerializedPassUse)
        {
            // "Shader/Name/PASS": the text before the last slash names the shader.
            const EngineString& reference = serializedPass.m_UseName;
            const char* text = reference.c_str();
            // "Kavri/Missing/BASE" splits at its last slash into the shader "Kavri/Missing" and
            // the pass "BASE".
            const char* slash = std::strrchr(text, '/');
            int32_t added = 0;
            // A reference with no slash, with nothing before the last slash, or with a shader name
            // longer than 255 bytes adds no pass, so the whole subshader is dropped below.
            if (slash != nullptr && slash != text && size_t(slash - text) <= 255)
            {
                const EngineString shaderName(text, size_t(slash - text));
                const EngineString passName(slash + 1);
                Shader* source = FindShader(shaderName, referencedShaders, restrictToReferenced);
                RuntimeShader* form = source != nullptr ? source->GetRuntimeShader() : nullptr;
                if (form != nullptr && form->GetSubShaderCount() > 0)
                {
                    const SubShader& first = form->GetSubShader(0);
                    for (int32_t i = 0; i < first.GetPassCount(); ++i)
                        if (SameBytes(first.GetPass(i)->GetName(), passName))
                        {
                            // The pass is shared with its source shader, not copied, hence the
                            // added reference. The loop does not stop here, so every pass of that
                            // name in the first subshader is taken.
                            subShader->AddPass(first.GetPass(i)->AddRef());
                            ++added;
                        }
                }
            }
            if (added == 0)
            {
                // Passes added before the failed one go with the subshader; a partly resolved one
                // is not kept.
                DestroySubShader(subShader);
                return nullptr;
            }
        }
    }
    subShader->GetTags() = serialized.m_Tags.tags;
    subShader->SetLOD(serialized.m_LOD);
    return subShader;
}

// Builds in a fixed order: names and dependencies, default values, own subshaders, fallback, then
// the support test. The result may have no subshaders at all, which ConstructRuntimeShader checks.
RuntimeShader* BuildRuntimeShader(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced, Shader* shader)
{
    // An unrestricted build starts with an empty list; a restricted one needs the list as passed
    // in, since the lookups receive it.
    if (!restrictToReferenced)
        referencedShaders.clear();
    RuntimeShader* runtime = KAVRI_NEW(RuntimeShader, kMemShader)();
    // A shader never falls back to itself.
    if (!SameBytes(parsedForm.m_FallbackName, parsedForm.m_Name))
        runtime->m_FallbackName = parsedForm.m_FallbackName;
    runtime->m_Name = parsedForm.m_Name;
    runtime->m_CustomEditorName = parsedForm.m_CustomEditorName;
    runtime->m_Dependencies.reserve(parsedForm.m_Dependencies.size());
    for (const SerializedShaderDependency& dependency : parsedForm.m_Dependencies)
        runtime->AddDependency(dependency.from, dependency.to);

    PropertySheet* defaults = PropertySheet::CreateStandalone(kMemShader);
    // The runtime shader takes over the reference from the creation, and its destructor releases
    // it.
    runtime->m_DefaultProperties = defaults;
    for (const SerializedProperty& property : parsedForm.m_PropInfo.m_Props)
    {
        const int32_t name = FastPropertyName(property.m_Name.c_str()).index;
        // Colour properties get the colour flag in every case, while vectors and floats get it
        // only when the property is marked as gamma.
        const uint32_t gammaColor = (property.m_Flags & kSerializedPropertyFlagGamma) != 0 ? kDefaultPropertyColor : 0;
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
                defaults->SetVector(name, property.m_DefValue, kDefaultPropertyColor);
                break;
            case kSerializedPropertyVector:
                defaults->SetVector(name, property.m_DefValue, gammaColor);
                break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                // Floats and ranges use only the first component of the stored default.
                defaults->SetFloat(name, property.m_DefValue[0], gammaColor);
                break;
            case kSerializedPropertyTexture:
            {
                TexturePropertyNameSet names;
                names.name = name;
                ShaderDefaultTextureDesc description;
                // The description borrows the characters of the parsed form's string, which
                // outlives this call.
                description.defaultName = property.m_DefTexture.m_DefaultName.c_str();
                description.dimension = property.m_DefTexture.m_TexDim;
                defaults->AddTextureProperty(names, &description);
                break;
            }
            default:
                break;
        }
    }

    // Subshaders that could not be built leave no gap, so with the first of three dropped, parsed
    // index 2 becomes index 1 here.
    runtime->m_SubShaders.reserve(parsedForm.m_SubShaders.size());
    for (const SerializedSubShader& serialized : parsedForm.m_SubShaders)
        if (SubShader* subShader = BuildSubShader(serialized, referencedShaders, restrictToReferenced, shader))
            runtime->m_SubShaders.push_back(subShader);
    // The fallback has to be added before ResolveDependencies, whose support test then covers its
    // subshaders too. Neither step selects anything, so the paths stay at -1 until UpdateSelection
    // runs.
    runtime->AppendFallback(parsedForm, referencedShaders, restrictToReferenced);
    runtime->ResolveDependencies(parsedForm, referencedShaders, restrictToReferenced);
    return runtime;
}

namespace
{
    RuntimeShader* ConstructRuntimeShader(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced, Shader* shader)
    {
        RuntimeShader* runtime = BuildRuntimeShader(parsedForm, referencedShaders, restrictToReferenced, shader);
        // One remaining subshader, own or from the fallback, is enough. With none, the object is
        // destroyed and the caller gets null.
        if (runtime->GetSubShaderCount() > 0)
            return runtime;
        // The flag silences only the message; the result is null either way.
        if (!parsedForm.m_DisableNoSubshadersMessage)
        {
            PrintConsole("ERROR: Shader ");
            PrintConsole("%s", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        DestroyRuntimeShader(runtime);
        return nullptr;
    }
    CreateRuntimeShaderFunction s_CreateRuntimeShader = ConstructRuntimeShader;
}

void SetCreateRuntimeShaderFunctionForTests(CreateRuntimeShaderFunction function)
{
    // Null puts the normal construction back, so the pointer can be called without a test.
    s_CreateRuntimeShader = function != nullptr ? function : ConstructRuntimeShader;
}

RuntimeShader* CreateRuntimeShader(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader)
{
    // A baked shader is built in restricted mode, so its lookups are told to stay within the given
    // dependencies.
    return s_CreateRuntimeShader(parsedForm, dependencies, shaderIsBaked, shader);
}

void DestroyRuntimeShader(RuntimeShader* runtimeShader)
{
    // Null is accepted, so callers can pass the result of a failed creation.
    if (runtimeShader != nullptr)
        KAVRI_DELETE(runtimeShader, kMemShader);
}

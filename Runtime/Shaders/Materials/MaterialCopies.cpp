// Material copies, per-renderer instances, the built-in materials and the class's registration
// callbacks (the fallback material, the global shader pass state and the shader asset's seam).
#include "Runtime/Shaders/Materials/Material.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // These pointers are caches, not owners: CleanupClass sets them to null without destroying the
    // materials, so the next request makes new ones.
    Material* s_FallbackMaterial = nullptr;
    Material* s_StandardMaterial = nullptr;
    Material* s_StencilWriteMaterial = nullptr;
    // CleanupClass leaves this function and the provider below in place; passing null to their
    // setters removes them.
    RenderPipelineDefaultMaterialFunction s_PipelineDefaultMaterial = nullptr;
    const ProceduralMaterialProvider* s_ProceduralMaterials = nullptr;

    // A procedural source is cloned by its own class; any other gives a plain run-time material.
    Material* NewInstanceOf(Material& source)
    {
        // Both the provider and its function may be absent, and then even a procedural source gets
        // a plain material. Once the function is called its answer is final: a null clone is
        // passed on, and InstantiateForRenderer returns null as well.
        if (source.GetType()->IsDerivedFrom(&kTypeRecordProceduralMaterial) && s_ProceduralMaterials != nullptr
            && s_ProceduralMaterials->cloneForRenderer != nullptr)
            return s_ProceduralMaterials->cloneForRenderer(source);
        return Material::CreateRuntimeMaterial(0);
    }

    void CreateFallbackMaterial()
    {
        // Two paths lead here, the graphics-initialised callback and GetFallbackMaterial. The
        // check lets whichever comes first create the material and makes the other do nothing.
        if (s_FallbackMaterial != nullptr)
            return;
        s_FallbackMaterial = Material::CreateRuntimeMaterial(Material::kHideAndDontSave);
    }

    // The cache is taken by reference so that each built-in material fills its own static slot.
    Material* BuiltinMaterial(Material*& cache, const char* shaderName)
    {
        if (cache != nullptr)
            return cache;
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapperOrNull())
            shader = mapper->LookUpShader(EngineString(shaderName, kMemTempAlloc));
        // Reached both when there is no script mapper and when the mapper does not know the name.
        // The material made with the error shader is cached like any other, so later calls return
        // it without another lookup until CleanupClass empties the slot.
        if (shader == nullptr)
            shader = GetBuiltinErrorShader();
        cache = Material::CreateMaterial(shader, Material::kHideAndDontSave);
        return cache;
    }

    // What the data side of the shaders asks of the materials.
    void InvalidateMaterialsUsing(Shader* shader)
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        CollectObjectsOfType(&kTypeRecordMaterial, materials);
        for (Object* object : materials)
        {
            Material& material = *static_cast<Material*>(object);
            const MaterialStateBlock* block = material.PeekStateBlock();
            // The test uses the shader recorded in the block, not the material's m_Shader, because
            // the block is what holds values built from that shader. A material without a block
            // has nothing to drop.
            if (block == nullptr || block->shader != shader)
                continue;
            material.ClearPropertySheet();
        }
    }

    Shader* FindShaderForDependency(const EngineString& name, dynamic_array<PPtr<Shader>>& shaders, bool searchListOnly)
    {
        return FindDependencyShader(name, shaders, searchListOnly);
    }

    // The entries are matched to the provider's fields by position, so their order must follow the
    // struct's declaration.
    const ShaderMaterialsProvider kMaterialsProvider = {OnShaderReplaced, InvalidateMaterialsUsing, FindShaderForDependency};

    int32_t DefaultMaterialForPrimitives()
    {
        // The material is looked up at every call instead of an id being stored, so a change of
        // the pipeline's default takes effect at once. Id 0 stands for no material.
        Material* material = GetBuiltinDefaultMaterial();
        return material != nullptr ? material->GetInstanceID() : 0;
    }

    void SetPrimitiveDefaultMaterial(int32_t (*function)())
    {
        // The current provider is copied and only one function replaced, which keeps the other
        // entries as they were. CleanupClass uses the same path with null to remove the function.
        PrimitiveProvider primitives = GetPrimitiveProvider();
        primitives.getDefaultMaterialForPrimitives = function;
        SetPrimitiveProvider(&primitives);
    }
}

void Material::InitializeClass()
{
    SetShaderMaterialsProvider(&kMaterialsProvider);
    SetPrimitiveDefaultMaterial(DefaultMaterialForPrimitives);
    FixedCallbackList<>& graphicsInitialized = GetEngineEventCallbacks().initializedEngineGraphics;
    // The check keeps a repeated InitializeClass from adding the callback twice.
    if (!graphicsInitialized.IsRegistered(CreateFallbackMaterial))
        graphicsInitialized.Register(CreateFallbackMaterial);
}

void Material::CleanupClass()
{
    // Every live material gives up its runtime sheet: the shaders it was built from go away.
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordMaterial, materials);
    for (Object* object : materials)
        static_cast<Material*>(object)->ClearPropertySheet();
    // Taken off the list so that a later graphics initialisation does not create a fallback
    // material after the class was cleaned up.
    GetEngineEventCallbacks().initializedEngineGraphics.Unregister(CreateFallbackMaterial);
    s_FallbackMaterial = nullptr;
    s_StandardMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
    SetShaderMaterialsProvider(nullptr);
    SetPrimitiveDefaultMaterial(nullptr);
}

Material* GetStandardMaterial()
{
    return BuiltinMaterial(s_StandardMaterial, "Standard");
}

Material* GetStencilWriteMaterial()
{
    return BuiltinMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

Material* GetFallbackMaterial()
{
    // Made when the engine's graphics are initialised; asked for before that, it is made now.
    CreateFallbackMaterial();
    return s_FallbackMaterial;
}

void SetRenderPipelineDefaultMaterialFunction(RenderPipelineDefaultMaterialFunction function)
{
    s_PipelineDefaultMaterial = function;
}

void SetProceduralMaterialProvider(const ProceduralMaterialProvider* provider)
{
    s_ProceduralMaterials = provider;
}

Material* GetBuiltinDefaultMaterial()
{
    // Not cached: the pipeline asset may change between frames.
    if (s_PipelineDefaultMaterial != nullptr)
        if (Material* fromPipeline = s_PipelineDefaultMaterial())
            return fromPipeline;
    return GetStandardMaterial();
}

// The copy gets its sheet by a rebuild from its own shader and saved values, whereas
// InstantiateForRenderer duplicates the source's whole state block. The order matters: shader
// first, then saved values, then the rebuild that reads both, and the settings last.
Material* Material::CreateCopy(Material& source, uint32_t hideFlags)
{
    Material* material = CreateRuntimeMaterial(hideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->CreateStateBlockIfNeeded();
    // The shader is written straight into the block on the next line, so the block must belong to
    // this material alone by then.
    material->EnsureUniqueState();
    material->m_State->shader = ResolveShader(source.m_Shader.GetInstanceID());
    CopySavedProperties(*material, source);
    material->RebuildPropertySheet();
    material->CopySettingsFrom(source);
    return material;
}

Material* Material::InstantiateForRenderer(Material* material, int32_t rendererInstanceID)
{
    Material* source = material != nullptr ? material : GetBuiltinDefaultMaterial();
    if (source == nullptr)
        return nullptr;
    // A renderer that asks again with its own instance gets that instance back, so copies do not
    // pile up. With a material owned by renderer 42, a request for 42 returns it and a request for
    // 43 makes a new one. Id 0 never matches, so it makes a new instance each time.
    if (source->m_OwnerRendererID == rendererInstanceID && rendererInstanceID != 0)
        return source;
    // Built before the block is copied, so that the instance receives the finished sheet.
    source->BuildSheetIfNeeded();
    Material* instance = NewInstanceOf(*source);
    if (instance == nullptr)
        return nullptr;
    // "Rock" becomes "Rock (Instance)"; an instance taken over by another renderer gets the suffix
    // a second time.
    instance->SetName(Format("%s (Instance)", source->GetName()).c_str());
    instance->m_Shader = source->m_Shader;
    instance->m_OwnerRendererID = rendererInstanceID;
    if (source->m_State != nullptr)
    {
        MaterialStateBlock* copy = MaterialStateBlock::CreateCopy(*source->m_State);
        if (copy != nullptr)
        {
            // The instance may already hold a block, and its reference has to be given back before
            // the pointer is overwritten. When the copy could not be allocated, this older block
            // stays in use.
            if (instance->m_State != nullptr)
                instance->m_State->Release();
            instance->m_State = copy;
            // The block's copy constructor carries over the source's ownerID, so the new owner's
            // id must be written here.
            copy->ownerID = instance->GetInstanceID();
        }
    }
    instance->CopySettingsFrom(*source);
    instance->m_SavedProperties = source->m_SavedProperties;
    return instance;
}

void Material::CopySettingsFrom(Material& source)
{
    BuildSheetIfNeeded();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    // Without a source block there are no keywords, tags or disabled passes to take, and with the
    // same block, as when a material is copied onto itself, they are already here. The plain
    // settings above have been copied in either case.
    if (source.m_State == nullptr || source.m_State == m_State)
        return;
    m_State->keywords = source.m_State->keywords;
    // Cached pass states were recorded under the previous keyword mask, which ApplyPass merges
    // into the context, so they must not outlive the change.
    m_State->InvalidatePassCache();
    m_State->tagOverrides = source.m_State->tagOverrides;
    m_State->disabledPasses = source.m_State->disabledPasses;
    // The block carries its own instancing flag beside m_EnableInstancingVariants; both are copied
    // so that they agree.
    m_State->SetFlag(MaterialStateBlock::kInstancingVariants, source.m_State->HasFlag(MaterialStateBlock::kInstancingVariants));
}

// Takes values and settings but not the shader: m_Shader and the block's shader stay as they are.
void Material::CopyPropertiesFrom(Material& source)
{
    if (&source != this)
        m_SavedProperties = source.m_SavedProperties;
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    source.BuildSheetIfNeeded();
    // Skipped when both materials hold the same block, where the sheet would be copied onto
    // itself.
    if (source.m_State != nullptr && source.m_State != m_State)
        m_State->sheet.CopyFrom(source.m_State->sheet);
    m_State->InvalidatePassCache();
    // Must come before CopySettingsFrom, which starts with BuildSheetIfNeeded: the mark tells it
    // that the sheet just copied is already complete.
    m_State->SetFlag(MaterialStateBlock::kSheetBuilt, true);
    CopySettingsFrom(source);
    // Values and keywords have both changed by now, so whatever was derived from the old ones has
    // to be computed again.
    m_State->SetFlag(MaterialStateBlock::kDerivedStateStale, true);
}

// Merges instead of replacing: the source wins where both have an entry, and entries only the
// destination has remain. Floats {1: 0.5, 2: 3} merged with a source of {2: 7} give {1: 0.5, 2:
// 7}.
void Material::CopySavedProperties(Material& destination, const Material& source)
{
    for (const auto& entry : source.m_SavedProperties.m_TexEnvs)
        destination.m_SavedProperties.m_TexEnvs[entry.first] = entry.second;
    for (const auto& entry : source.m_SavedProperties.m_Floats)
        destination.m_SavedProperties.m_Floats[entry.first] = entry.second;
    for (const auto& entry : source.m_SavedProperties.m_Colors)
        destination.m_SavedProperties.m_Colors[entry.first] = entry.second;
}

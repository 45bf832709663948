// Material: construction and lifecycle, the copy-on-write state block, building the runtime sheet,
// property access, the checksum, keywords, passes and tags.
#include "Runtime/Shaders/Materials/Material.h"

#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // Registers the class hooks during static initialization, so that ProduceObject can create
    // materials through Produce.
    const bool s_MaterialFunctions = SetEngineClassFunctions(kTypeRecordMaterial, Material::Produce, sizeof(Material),
        Material::InitializeClass, nullptr, Material::CleanupClass);

    const Matrix4x4f kIdentityMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

    // Wraps a bare property name in the record that the sheet's texture setters take; its other
    // members keep their defaults.
    TexturePropertyNameSet NameRecord(int32_t name)
    {
        TexturePropertyNameSet names;
        names.name = name;
        return names;
    }

    // A target of another type counts as missing, so callers get either a real texture or null and
    // the cast below can't go wrong.
    Texture* ResolveTexture(int32_t instanceID)
    {
        Object* object = FindOrLoadPPtrTarget(instanceID);
        return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }

    // The scale and offset of a texture entry of a sheet, (1, 1, 0, 0) without its vector.
    void TextureScaleOffsetAt(const PropertySheet& sheet, int entry, float out[4])
    {
        // The identity values go in first, so that both early outs below leave a usable result.
        out[0] = 1.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
        out[3] = 0.0f;
        const TexturePropertyValue value = sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
        if (value.scaleOffsetIndex < 0)
            return;
        // The stored index counts from the start of the vector section, not of the sheet: with the
        // section starting at entry 5, index 2 means entry 7. The check below rejects an index
        // beyond the section.
        const int vector = sheet.GetSectionBegin(kPropertyKindVector) + value.scaleOffsetIndex;
        if (vector < sheet.GetSectionEnd(kPropertyKindVector))
            sheet.GetVectorAt(vector, out);
    }

    // Returns a pointer into the map, or null when the name has no saved entry. The setters
    // therefore update saved values but don't add any. Write through the pointer before calling
    // PrepareSheetForWrite, because a rebuild there can insert into the same map and move its
    // entries.
    template<class T>
    T* FindSaved(SortedFlatMap<int32_t, T>& map, int32_t name)
    {
        auto* entry = map.find(name);
        return entry != map.end() ? const_cast<T*>(&entry->second) : nullptr;
    }
}

// Gives the shader the ID refers to, or null, with no fallback. GetShader is the variant that
// substitutes the built-in error shader.
Shader* ResolveShader(int32_t instanceID)
{
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

// Memory comes from the aligned allocator, so the object is built with placement new; a failed
// allocation returns null instead of running the constructor.
Object* Material::Produce(MemLabel label, ObjectCreationMode mode)
{
    void* memory = KavriMallocAligned(sizeof(Material), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Material(label, mode) : nullptr;
}

const TypeRecord* Material::GetTypeRecord()
{
    return &kTypeRecordMaterial;
}

// The state block starts out null and is created on first need, so methods that use it must either
// create it or test for null. A render queue of -1 means the shader decides.
Material::Material(MemLabel label, ObjectCreationMode)
    : NamedObject(label)
    , m_CustomRenderQueue(-1)
    , m_OwnerRendererID(0)
    , m_ShaderKeywords(kMemString)
    , m_EnableInstancingVariants(false)
    , m_DoubleSidedGI(false)
    , m_LightmapFlags(4)
    , m_State(nullptr)
{
}

// CleanupBeforeDestroy normally has released the block and cleared the pointer by now; the test
// covers a material destroyed without that step.
Material::~Material()
{
    if (m_State != nullptr)
        m_State->Release();
    m_State = nullptr;
}

// Reset gives the fields and the block their starting values before OnLoaded derives keywords,
// flags and sheet from them. The hide flags come last.
Material* Material::CreateRuntimeMaterial(uint32_t hideFlags)
{
    Material* material = static_cast<Material*>(ProduceObject(&kTypeRecordMaterial, &kTypeRecordMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->OnLoaded();
    material->SetHideFlags(hideFlags);
    return material;
}

// CreateRuntimeMaterial has already run a build with no shader assigned, so the sheet must be
// rebuilt once m_Shader is set. A null shader is allowed: the name is then empty and the reference
// is 0.
Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateRuntimeMaterial(hideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->EnsureUniqueState();
    material->m_Shader = PPtr<Shader>(shader != nullptr ? shader->GetInstanceID() : 0);
    if (material->m_State != nullptr)
        material->m_State->shader = shader;
    material->RebuildPropertySheet();
    return material;
}

// ---------------------------------------------------------------------------------------------
// State block

void Material::CreateStateBlockIfNeeded()
{
    if (m_State == nullptr)
        m_State = MaterialStateBlock::Create(kMemMaterial);
}

// The copy-on-write step: call it before changing anything in the block. With a count of 1 the
// material is the sole owner and nothing happens. With a count of 2, the material moves to a copy
// and the other holder keeps the old block unchanged. Because m_State can change here, pointers
// and references into the block must be taken afterwards.
void Material::EnsureUniqueState()
{
    if (m_State == nullptr || m_State->GetRefCount() == 1)
        return;
    MaterialStateBlock* copy = MaterialStateBlock::CreateCopy(*m_State);
    if (copy == nullptr)
        return;
    m_State->Release();
    m_State = copy;
}

// Returns the block with an added reference that the caller must release. While it is held, later
// writes to the material go to a copy, so the holder keeps a steady snapshot.
MaterialStateBlock* Material::AcquireStateBlock()
{
    BuildSheetIfNeeded();
    // Still needed after the build, which returns early without creating a block when there are no
    // shader defaults.
    CreateStateBlockIfNeeded();
    if (m_State->HasFlag(MaterialStateBlock::kDerivedStateStale))
        UpdateDerivedState();
    m_State->AddRef();
    return m_State;
}

// The variant that does no work: it returns null unless the sheet is built and the derived state
// is fresh. A non-null result carries a reference to release, as with AcquireStateBlock.
MaterialStateBlock* Material::TryAcquireStateBlock()
{
    if (m_State == nullptr || !m_State->HasFlag(MaterialStateBlock::kSheetBuilt) || m_State->HasFlag(MaterialStateBlock::kDerivedStateStale))
        return nullptr;
    m_State->AddRef();
    return m_State;
}

// Stricter than TryAcquireStateBlock, as the block must also know its shader. It takes no
// reference and changes nothing.
bool Material::IsStateBlockCurrent() const
{
    return m_State != nullptr && m_State->HasFlag(MaterialStateBlock::kSheetBuilt) && m_State->shader != nullptr &&
        !m_State->HasFlag(MaterialStateBlock::kDerivedStateStale);
}

// A block without a shader counts as unbuilt even when its flag is set. The block can still be
// null afterwards, if there were no shader defaults to build from.
void Material::BuildSheetIfNeeded()
{
    if (m_State == nullptr || !m_State->HasFlag(MaterialStateBlock::kSheetBuilt) || m_State->shader == nullptr)
        RebuildPropertySheet();
}

// Layers the sheet: shader defaults first, saved values on top. With a default of 0.5 and a saved
// 0.8 the sheet ends up with 0.8; with nothing saved, 0.5 goes into both the sheet and the saved
// values. Matrices, arrays and buffers have no saved copy, so nothing reapplies them here.
void Material::RebuildPropertySheet()
{
    Shader* shader = GetShader();
    const PropertySheet* defaults = GetShaderDefaultProperties(shader);
    // Without defaults the existing block and its sheet stay as they are.
    if (defaults == nullptr)
        return;
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    m_State->sheet.CopyFrom(*defaults);
    m_State->InvalidatePassCache();
    AddMissingSavedProperties(*defaults);
    ApplySavedProperties();
    // Must be set before UpdateDerivedState, which stops early with zero hashes on an unbuilt
    // sheet.
    m_State->SetFlag(MaterialStateBlock::kSheetBuilt, true);
    m_State->shader = shader;
    m_State->ownerID = GetInstanceID();
    UpdateDerivedState();
}

// Gives the saved maps an entry for the shader's floats, plain vectors and textures that lack one.
// Values already saved are kept. The setters depend on this, since they only update entries that
// exist. Returns whether anything was added.
bool Material::AddMissingSavedProperties(const PropertySheet& defaults)
{
    bool added = false;
    // The |= evaluates its right side in each round, so entries are still added after the first
    // success; a short-circuiting || would skip them.
    for (int entry = defaults.GetSectionBegin(kPropertyKindFloat); entry < defaults.GetSectionEnd(kPropertyKindFloat); ++entry)
        added |= m_SavedProperties.m_Floats.emplace(defaults.GetNameAt(entry), defaults.GetFloatAt(entry));
    for (int entry = defaults.GetSectionBegin(kPropertyKindVector); entry < defaults.GetSectionEnd(kPropertyKindVector); ++entry)
    {
        // Auxiliary vectors stay out of the saved colours. The scale and offset of a texture are
        // saved with its texture entry further down.
        if ((defaults.GetDescriptionAt(entry) & PropertySheet::kAuxiliaryBit) != 0)
            continue;
        ColorRGBAf value;
        defaults.GetVectorAt(entry, &value.r);
        added |= m_SavedProperties.m_Colors.emplace(defaults.GetNameAt(entry), value);
    }
    for (int entry = defaults.GetSectionBegin(kPropertyKindTexture); entry < defaults.GetSectionEnd(kPropertyKindTexture); ++entry)
    {
        const int32_t name = defaults.GetNameAt(entry);
        if (m_SavedProperties.m_TexEnvs.find(name) != m_SavedProperties.m_TexEnvs.end())
            continue;
        float scaleOffset[4];
        TextureScaleOffsetAt(defaults, entry, scaleOffset);
        // Only the scale and offset come from the shader's defaults; the texture reference keeps
        // its initial value.
        MaterialTexEnv texEnv;
        texEnv.m_Scale = Vector2f(scaleOffset[0], scaleOffset[1]);
        texEnv.m_Offset = Vector2f(scaleOffset[2], scaleOffset[3]);
        m_SavedProperties.m_TexEnvs.emplace(name, texEnv);
        added = true;
    }
    return added;
}

// Saved names that the sheet lacks are skipped but remain in the maps, so values set for one
// shader come back when the material returns to it. Callers must hold an unshared block, because
// the sheet is written directly.
void Material::ApplySavedProperties()
{
    PropertySheet& sheet = m_State->sheet;
    for (const auto& entry : m_SavedProperties.m_Floats)
        if (sheet.FindEntry(entry.first, kPropertyKindFloat) >= 0)
            sheet.SetFloat(entry.first, entry.second);
    for (const auto& entry : m_SavedProperties.m_Colors)
        if (sheet.FindEntry(entry.first, kPropertyKindVector) >= 0)
            sheet.SetVector(entry.first, &entry.second.r);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        if (sheet.FindEntry(entry.first, kPropertyKindTexture) >= 0)
        {
            const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
            const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
            sheet.SetTextureWithScaleOffset(NameRecord(entry.first), ResolveTexture(entry.second.m_Texture), scale, offset);
        }
}

// Recomputes what depends on property values: the render state hash and the device states the
// passes keep for it.
void Material::UpdateDerivedState()
{
    if (m_State == nullptr)
        return;
    EnsureUniqueState();
    // Cleared before the early return below, so a material without a runnable shader isn't
    // recomputed on each acquire. Its hashes stay 0.
    m_State->SetFlag(MaterialStateBlock::kDerivedStateStale, false);
    m_State->variantHash = 0;
    m_State->renderStateHash = 0;
    Shader* shader = ResolveShader(m_Shader.GetInstanceID());
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr || !m_State->HasFlag(MaterialStateBlock::kSheetBuilt))
        return;
    // The passes hold device states for the values of the properties their render states read.
    const PropertySheet* global = &GetDefaultPassContext().properties;
    // ApplyPass later hands this same hash to the pass, so it must be computed from the same
    // sheets that the device states are cached with.
    m_State->renderStateHash = ComputeStatePropertiesHash(form->GetStatePropertyNames(), &m_State->sheet, global);
    form->CacheDeviceStatesForAllPasses(int32_t(m_State->renderStateHash), &m_State->sheet, global);
}

// Setters call this after writing to the sheet. The derived state is only marked stale, and only
// when the shader's render state reads the property; the recompute waits for the next acquire or
// pass. Ten changes to a blend property thus cost one update, and changes to an unrelated colour
// cost none.
void Material::NotePropertyChanged(int32_t name)
{
    Shader* shader = ResolveShader(m_Shader.GetInstanceID());
    if (shader == nullptr || m_State == nullptr || !m_State->HasFlag(MaterialStateBlock::kSheetBuilt))
        return;
    EnsureUniqueState();
    m_State->shader = shader;
    if (ShaderStateReadsProperty(shader, name))
        m_State->SetFlag(MaterialStateBlock::kDerivedStateStale, true);
}

// Empties the sheet and marks it unbuilt, so the next access that needs it rebuilds it from the
// shader defaults and saved values. The saved values are not touched.
void Material::ClearPropertySheet()
{
    if (m_State == nullptr)
        return;
    EnsureUniqueState();
    m_State->sheet.Clear(false);
    m_State->InvalidatePassCache();
    m_State->SetFlag(MaterialStateBlock::kSheetBuilt, false);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Material::Reset()
{
    NamedObject::Reset();
    CreateStateBlockIfNeeded();
    ClearPropertySheet();
    // Saved values must be gone before ApplyShaderChange rebuilds the sheet, or the rebuild would
    // put them back over the defaults.
    m_SavedProperties.Clear();
    EnsureUniqueState();
    Shader* shader = ResolveShader(m_Shader.GetInstanceID());
    m_State->shader = shader;
    // With neither an own shader nor the error shader there is nothing to build a sheet from.
    if (shader == nullptr && GetBuiltinErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyShaderChange();
}

void Material::OnLoaded()
{
    NamedObject::OnLoaded();
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    // m_ShaderKeywords is the text form of the keywords and the block holds the mask derived from
    // it, so loading has to parse the text again.
    m_State->keywords.FromString(m_ShaderKeywords);
    // Marks any earlier sheet as unbuilt, so that even if the rebuild below finds no defaults,
    // values from before the load aren't taken for current ones.
    ClearPropertySheet();
    m_State->SetFlag(MaterialStateBlock::kInstancingVariants, m_EnableInstancingVariants);
    RebuildPropertySheet();
}

void Material::CleanupBeforeDestroy()
{
    if (m_State != nullptr)
    {
        // Holders of other references see an unbuilt sheet from now on.
        m_State->SetFlag(MaterialStateBlock::kSheetBuilt, false);
        m_State->Release();
        // Cleared so that the destructor doesn't release the same reference again.
        m_State = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = NamedObject::GetRuntimeMemorySize();
    // Counts capacity rather than size for the names and descriptions, as reserved memory is held
    // too. An unbuilt sheet adds nothing.
    if (m_State != nullptr && m_State->HasFlag(MaterialStateBlock::kSheetBuilt))
        size += m_State->sheet.GetValueByteCount() + m_State->sheet.GetNames().capacity() * sizeof(int32_t)
            + m_State->sheet.GetDescriptions().capacity() * sizeof(uint32_t) + 96;
    return size;
}

// Reports the shader and the textures of the saved entries, including entries the current shader
// doesn't use, so those textures stay loaded for a switch back.
void Material::FlagReachableReferences(ReachabilityState* state) const
{
    MarkInstanceIDReachable(m_Shader.GetInstanceID(), state);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        MarkInstanceIDReachable(entry.second.m_Texture, state);
}

// ---------------------------------------------------------------------------------------------
// Shader and settings

Shader* Material::GetShader() const
{
    // Can still return null when the error shader isn't available either, so callers have to cope
    // with that.
    Shader* shader = ResolveShader(m_Shader.GetInstanceID());
    return shader != nullptr ? shader : GetBuiltinErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader != nullptr ? shader->GetInstanceID() : 0);
    ApplyShaderChange();
}

// Shared by SetShader and Reset. Overrides chosen for the previous shader are dropped, while saved
// properties and keywords carry over to the new one.
void Material::ApplyShaderChange()
{
    m_CustomRenderQueue = -1;
    // A tag value of 0 removes the override, so the render type comes from the new shader again.
    SetOverrideTag(GetShaderTagID(EngineString("RenderType", kMemTempAlloc)), 0);
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    m_State->keywords.FromString(m_ShaderKeywords);
    // Cached passes belong to the previous shader and must not be found for the new one.
    m_State->InvalidatePassCache();
    RebuildPropertySheet();
}

// Any custom value from 0 up wins, so 0 is a real queue and not a sign for unset.
int32_t Material::GetRenderQueue() const
{
    return m_CustomRenderQueue >= 0 ? m_CustomRenderQueue : GetShaderRenderQueue(GetShader());
}

void Material::SetEnableInstancingVariants(bool enable)
{
    // Stored twice: the field is what OnLoaded copies into the block, and the block's flag is what
    // travels with the shared state.
    m_EnableInstancingVariants = enable;
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    m_State->SetFlag(MaterialStateBlock::kInstancingVariants, enable);
    m_State->InvalidatePassCache();
}

// ---------------------------------------------------------------------------------------------
// Property access

bool Material::HasProperty(int32_t name)
{
    // Built first, because an unbuilt sheet would deny properties that the shader does have.
    BuildSheetIfNeeded();
    return m_State != nullptr && m_State->sheet.HasProperty(name);
}

// The common entry for sheet writes. The order matters: build or create the block, make it
// unshared, then drop recorded passes that used the old values. Use the returned reference at
// once, since a later call can replace the block it points into.
PropertySheet& Material::PrepareSheetForWrite()
{
    BuildSheetIfNeeded();
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    m_State->InvalidatePassCacheIfRecorded();
    return m_State->sheet;
}

// The pattern of the setters: update the saved value, write the sheet, then note the change. The
// saved entry goes first because preparing the sheet may rebuild it and insert into the saved
// maps.
void Material::SetFloat(int32_t name, float value)
{
    if (float* saved = FindSaved(m_SavedProperties.m_Floats, name))
        *saved = value;
    PrepareSheetForWrite().SetFloat(name, value);
    NotePropertyChanged(name);
}

void Material::SetVector(int32_t name, const float value[4])
{
    if (ColorRGBAf* saved = FindSaved(m_SavedProperties.m_Colors, name))
        *saved = ColorRGBAf(value[0], value[1], value[2], value[3]);
    PrepareSheetForWrite().SetVector(name, value);
    NotePropertyChanged(name);
}

// Leaves the saved colour alone, so the value doesn't enter ComputeStateChecksum and a rebuild of
// the sheet puts the saved value back. This suits values that are set again for each draw.
void Material::SetVectorUnsaved(int32_t name, const float value[4])
{
    PrepareSheetForWrite().SetVector(name, value);
    NotePropertyChanged(name);
}

void Material::SetColorComponent(int32_t name, int component, float value)
{
    // Components outside 0 to 3 are ignored without a message, before either the saved colour or
    // the sheet is indexed.
    if (component < 0 || component > 3)
        return;
    if (ColorRGBAf* saved = FindSaved(m_SavedProperties.m_Colors, name))
        (*saved)[component] = value;
    PropertySheet& sheet = PrepareSheetForWrite();
    const float zero[4] = {0, 0, 0, 0};
    sheet.SetVectorComponent(name, component, value, zero);
    NotePropertyChanged(name);
}

// There is no saved map for matrices, arrays or buffers, so the value lives only in the sheet and
// has to be set again after a rebuild.
void Material::SetMatrix(int32_t name, const Matrix4x4f& value)
{
    PrepareSheetForWrite().SetMatrix(name, value.m_Data);
    NotePropertyChanged(name);
}

void Material::SetFloatArray(int32_t name, const float* values, int count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kPropertyKindFloat, values, count);
    NotePropertyChanged(name);
}

void Material::SetVectorArray(int32_t name, const float* values, int count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kPropertyKindVector, values, count);
    NotePropertyChanged(name);
}

void Material::SetMatrixArray(int32_t name, const Matrix4x4f* values, int count)
{
    PrepareSheetForWrite().SetArrayProperty(name, kPropertyKindMatrix, values, count);
    NotePropertyChanged(name);
}

void Material::SetBuffer(int32_t name, uint32_t buffer)
{
    PrepareSheetForWrite().SetBuffer(name, buffer);
    NotePropertyChanged(name);
}

void Material::SetTexture(int32_t name, Texture* texture)
{
    // The saved entry holds an instance ID rather than a pointer, with 0 for no texture. It is
    // updated even without a runnable shader, so a later build picks the texture up.
    if (MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    // Without a runnable shader the sheet is left alone: it would be rebuilt from nothing.
    if (GetMaterialRuntimeForm(ResolveShader(m_Shader.GetInstanceID())) != nullptr)
        PrepareSheetForWrite().SetTexture(NameRecord(name), texture);
    NotePropertyChanged(name);
}

void Material::SetRenderTextureSecondary(int32_t name, RenderTexture* renderTexture)
{
    if (MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        saved->m_Texture = renderTexture != nullptr ? renderTexture->GetInstanceID() : 0;
    // The sheet is written only for a render texture that has a depth texture; the saved entry
    // above records the render texture in any case.
    if (renderTexture != nullptr && renderTexture->GetDepthTextureID() != 0 && GetMaterialRuntimeForm(ResolveShader(m_Shader.GetInstanceID())) != nullptr)
        PrepareSheetForWrite().SetRenderTextureSecondary(NameRecord(name), renderTexture);
    NotePropertyChanged(name);
}

void Material::SetTextureScaleOffset(int32_t name, const Vector2f& scale, const Vector2f& offset)
{
    if (MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
    {
        saved->m_Scale = scale;
        saved->m_Offset = offset;
    }
    const float scaleValues[2] = {scale.x, scale.y};
    const float offsetValues[2] = {offset.x, offset.y};
    PrepareSheetForWrite().SetTextureScaleOffset(NameRecord(name), scaleValues, offsetValues);
    NotePropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
    {
        // Components 0 and 1 are the scale, 2 and 3 the offset. Component 3 picks m_Offset, and 3
        // % 2 = 1 picks its y.
        Vector2f& pair = component < 2 ? saved->m_Scale : saved->m_Offset;
        pair[component % 2] = value;
    }
    PrepareSheetForWrite().SetTextureScaleOffsetComponent(NameRecord(name), component, value);
    NotePropertyChanged(name);
}

// Stays silent when the material's own shader is missing or unsupported, since its properties
// can't be expected to exist then. The message needs exactly one %s, for the property name.
void Material::ReportMissing(const char* message, int32_t name) const
{
    Shader* shader = ResolveShader(m_Shader.GetInstanceID());
    if (shader == nullptr || !shader->IsSupported())
        return;
    FastPropertyName property;
    property.index = name;
    ErrorStringObject(Format(message, property.GetName()).c_str(), GetInstanceID());
}

// A missing property is reported and read as 0, so callers get a defined value either way.
float Material::GetFloat(int32_t name)
{
    BuildSheetIfNeeded();
    const int entry = m_State != nullptr ? m_State->sheet.FindEntry(name, kPropertyKindFloat) : -1;
    if (entry >= 0)
        return m_State->sheet.GetFloatAt(entry);
    ReportMissing("Material doesn't have a float or range property '%s'", name);
    return 0.0f;
}

void Material::GetVector(int32_t name, float out[4])
{
    BuildSheetIfNeeded();
    const int entry = m_State != nullptr ? m_State->sheet.FindEntry(name, kPropertyKindVector) : -1;
    if (entry >= 0)
    {
        m_State->sheet.GetVectorAt(entry, out);
        return;
    }
    // Filled on a miss too, so the caller's array isn't left uninitialized.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    ReportMissing("Material doesn't have a color property '%s'", name);
}

// The reference points into the sheet, or to a shared identity matrix on a miss. Copy the value
// before changing the material, because a write can change the sheet or replace its block.
const Matrix4x4f& Material::GetMatrix(int32_t name)
{
    BuildSheetIfNeeded();
    const int entry = m_State != nullptr ? m_State->sheet.FindEntry(name, kPropertyKindMatrix) : -1;
    if (entry >= 0)
        return *reinterpret_cast<const Matrix4x4f*>(m_State->sheet.GetValueAt(entry));
    ReportMissing("Material doesn't have a matrix property '%s'", name);
    return kIdentityMatrix;
}

// Answers from the saved entries, not from the sheet. The build before the lookup matters because
// it adds saved entries for the shader's textures.
Texture* Material::GetTexture(int32_t name)
{
    BuildSheetIfNeeded();
    if (const MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
        return ResolveTexture(saved->m_Texture);
    ReportMissing("Material doesn't have a texture property '%s'", name);
    return nullptr;
}

// Tries the sheet first, then the saved entry, which covers names the current shader lacks. If
// both miss, the result is scale 1 and offset 0, along with a report.
void Material::GetTextureScaleAndOffset(int32_t name, float out[4])
{
    BuildSheetIfNeeded();
    const int entry = m_State != nullptr ? m_State->sheet.FindEntry(name, kPropertyKindTexture) : -1;
    if (entry >= 0)
    {
        TextureScaleOffsetAt(m_State->sheet, entry, out);
        return;
    }
    if (const MaterialTexEnv* saved = FindSaved(m_SavedProperties.m_TexEnvs, name))
    {
        out[0] = saved->m_Scale.x;
        out[1] = saved->m_Scale.y;
        out[2] = saved->m_Offset.x;
        out[3] = saved->m_Offset.y;
        return;
    }
    out[0] = out[1] = 1.0f;
    out[2] = out[3] = 0.0f;
    ReportMissing("Material doesn't have a texture property '%s'", name);
}

// Covers the shader ID, keywords and saved properties. Values held only in the sheet, tag
// overrides, disabled passes and the render queue don't affect it. The maps are sorted by name, so
// the order in which properties were set makes no difference.
uint32_t Material::ComputeStateChecksum() const
{
    uint32_t crc = CRC32Init();
    const int32_t shaderID = m_Shader.GetInstanceID();
    crc = CRC32Update(crc, &shaderID, sizeof(shaderID));
    // Without a block a default set is hashed, so the same number of bytes goes in either way.
    ShaderKeywordSet keywords;
    if (m_State != nullptr)
        keywords = m_State->keywords;
    crc = CRC32Update(crc, keywords.words, sizeof(keywords.words));
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        const float values[4] = {entry.second.m_Scale.x, entry.second.m_Scale.y, entry.second.m_Offset.x, entry.second.m_Offset.y};
        // The name is hashed along with the values, so moving a value from one property to another
        // changes the result.
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, values, sizeof(values));
        crc = CRC32Update(crc, &entry.second.m_Texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        // Sixteen bytes starting at r: the four floats of the colour.
        crc = CRC32Update(crc, &entry.second.r, 16);
    }
    return CRC32Finish(crc);
}

// ---------------------------------------------------------------------------------------------
// Keywords

void Material::KeywordMaskChanged()
{
    // Keeps the text in step with the mask. OnLoaded and ApplyShaderChange rebuild the mask from
    // this text, so a keyword missing here would be lost at the next shader change. Callers must
    // have created the block.
    ShaderKeywordSet::ToString(m_State->keywords, m_ShaderKeywords);
    EnsureUniqueState();
    m_State->InvalidatePassCache();
    m_State->SetFlag(MaterialStateBlock::kDerivedStateStale, true);
}

// The block is made unshared before its mask changes, so other holders keep their keywords. A
// keyword that is already on returns early and keeps the pass cache.
void Material::EnableKeyword(const EngineString& name)
{
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    const uint32_t index = GetOrCreateShaderKeyword(name.c_str());
    if (m_State->keywords.IsEnabled(index))
        return;
    m_State->keywords.Enable(index);
    KeywordMaskChanged();
}

void Material::DisableKeyword(const EngineString& name)
{
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    const uint32_t index = GetOrCreateShaderKeyword(name.c_str());
    // Already off: nothing changes and the cached passes remain valid.
    if (!m_State->keywords.IsEnabled(index))
        return;
    m_State->keywords.Disable(index);
    KeywordMaskChanged();
}

bool Material::IsKeywordEnabled(const EngineString& name)
{
    const uint32_t index = GetOrCreateShaderKeyword(name.c_str());
    return m_State != nullptr && m_State->keywords.IsEnabled(index);
}

void Material::GetShaderKeywords(dynamic_array<EngineString>& names) const
{
    // Cleared first, so a material without a block yields an empty list instead of the caller's
    // old names.
    names.clear();
    if (m_State != nullptr)
        ShaderKeywordSet::GetNames(m_State->keywords, names);
}

// Replaces the whole set: keywords not in the list are turned off. The names go through the same
// text form that m_ShaderKeywords uses.
void Material::SetShaderKeywords(const dynamic_array<EngineString>& names)
{
    EngineString text(kMemTempAlloc);
    KeywordNamesToString(names, text);
    ShaderKeywordSet mask;
    mask.FromString(text);
    SetKeywordMask(mask);
}

void Material::SetKeywordMask(const ShaderKeywordSet& mask)
{
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    // An equal mask skips the text update, the cache drop and the derived state refresh.
    if (m_State->keywords == mask)
        return;
    m_State->keywords = mask;
    KeywordMaskChanged();
}

// ---------------------------------------------------------------------------------------------
// Passes, tags and disabled passes

int32_t Material::GetPassCount() const
{
    // Counts the passes of the error shader when the own shader is missing, which matches the
    // shader SetPass uses.
    return GetShaderPassCount(GetShader());
}

int32_t Material::SetPass(int32_t passIndex, ShaderPassContext* state, int32_t subShaderIndex, bool flag)
{
    return SetPassOfShader(GetShader(), passIndex, state, subShaderIndex, flag);
}

// Returns -1 with an error when the pass doesn't exist or no context is given. The shader is a
// parameter, so it need not be the one the material refers to.
int32_t Material::SetPassOfShader(Shader* shader, int32_t passIndex, ShaderPassContext* state, int32_t subShaderIndex, bool flag)
{
    ShaderPass* pass = GetShaderPass(shader, subShaderIndex, passIndex);
    if (pass == nullptr || state == nullptr)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (%d) has only %d valid passes.", passIndex, GetName(),
            subShaderIndex, GetShaderPassCountOfSubShader(shader, subShaderIndex)).c_str());
        return -1;
    }
    return ApplyPass(pass, state, shader, passIndex, flag);
}

// The material's keywords join the context's only for the duration of the apply. With A on in the
// context and B on in the material, the pass sees A and B, and the context is left with A alone.
int32_t Material::ApplyPass(ShaderPass* pass, ShaderPassContext* state, Shader* shader, int32_t passIndex, bool flag)
{
    // Needed before the union below, which reads the block's keywords; the build that follows may
    // return without creating a block.
    CreateStateBlockIfNeeded();
    const ShaderKeywordSet saved = state->keywords;
    state->keywords.Union(m_State->keywords);
    BuildSheetIfNeeded();
    if (m_State->HasFlag(MaterialStateBlock::kDerivedStateStale))
        UpdateDerivedState();
    // The block that holds the rebuilt sheet is the one applied. Without the pass cache there is
    // nothing to look up or record, so the pass applies itself, straight from the variants the
    // thread remembers for these keywords when it has them.
    int32_t result = -1;
    if (flag)
        result = ApplyPassWithCache(*m_State, state, shader, pass, passIndex, flag, nullptr, nullptr, nullptr);
    else if (!pass->ApplyWithRememberedVariants(int32_t(m_State->renderStateHash), &m_State->sheet, *state, result))
        result = pass->Apply(int32_t(m_State->renderStateHash), &m_State->sheet, state, shader, passIndex, nullptr, nullptr, nullptr);
    // Each path must reach this line, so don't add an early return above it, or the material's
    // keywords would leak into later draws.
    state->keywords = saved;
    return result;
}

// Returns an empty string on failure, not null, so the result can be printed or compared directly.
const char* Material::GetPassName(int32_t pass) const
{
    Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' has no shader.", pass, GetName()).c_str());
        return "";
    }
    if (const char* name = GetShaderPassName(shader, pass))
        return name;
    ErrorString(Format("Trying to access pass %d, but material '%s' has only %d passes.", pass, GetName(), GetShaderPassCount(shader)).c_str());
    return "";
}

// Compares exactly, including case, and returns the first match. A name that isn't found gives -1
// without an error; only a missing shader is reported.
int32_t Material::FindPass(const char* name) const
{
    Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ErrorString(Format("Trying to find pass %s, but material '%s' has no shader.", name, GetName()).c_str());
        return -1;
    }
    const int32_t count = GetShaderPassCount(shader);
    for (int32_t pass = 0; pass < count; ++pass)
        if (std::strcmp(GetShaderPassName(shader, pass), name) == 0)
            return pass;
    return -1;
}

void Material::SetOverrideTag(const EngineString& tag, const EngineString& value)
{
    SetOverrideTag(GetShaderTagID(tag), GetShaderTagID(value));
}

// The overrides are kept sorted by tag for the binary search. With tags 3, 7 and 12, a search for
// 9 stops at 12, and inserting there keeps the order. A value of 0 or less removes the override.
void Material::SetOverrideTag(int32_t tag, int32_t value)
{
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    dynamic_array<MaterialStateBlock::TagOverride>& tags = m_State->tagOverrides;
    auto it = std::lower_bound(tags.begin(), tags.end(), tag, [](const MaterialStateBlock::TagOverride& entry, int32_t key) { return entry.tag < key; });
    const bool found = it != tags.end() && it->tag == tag;
    if (value <= 0)
    {
        if (found)
            tags.erase(it);
        return;
    }
    if (found)
        it->value = value;
    else
        tags.insert(it, MaterialStateBlock::TagOverride{tag, value});
}

// An override on the material wins over the shader's tag. The lookup uses the own shader, not the
// error shader, so a material without one gets the default value unless it has an override.
EngineString Material::GetTag(const EngineString& tag, bool searchAllSubShaders, const EngineString& defaultValue)
{
    const int32_t tagID = GetShaderTagID(tag);
    int32_t value = 0;
    const MaterialStateBlock::TagOverride* entry = m_State != nullptr ? m_State->FindTagOverride(tagID) : nullptr;
    if (entry != nullptr && entry->value >= 1)
        value = entry->value;
    else
        value = FindShaderTagValue(ResolveShader(m_Shader.GetInstanceID()), tagID, searchAllSubShaders);
    if (value < 1)
        return defaultValue;
    return GetShaderTagName(value);
}

void Material::SetShaderPassEnabled(const EngineString& passName, bool enabled)
{
    const int32_t id = GetShaderTagID(passName);
    CreateStateBlockIfNeeded();
    EnsureUniqueState();
    dynamic_array<int32_t>& disabled = m_State->disabledPasses;
    if (enabled)
    {
        for (size_t i = 0; i < disabled.size();)
        {
            if (disabled[i] == id)
            {
                // Order doesn't matter here, so the last element fills the gap. The index stays
                // put because the moved element must be checked too: removing 4 from 4, 9, 4 gives
                // 4, 9 and then 9.
                disabled[i] = disabled.back();
                disabled.pop_back();
            }
            else
                ++i;
        }
        return;
    }
    // Disabling a pass twice stores it once.
    if (std::find(disabled.begin(), disabled.end(), id) == disabled.end())
        disabled.push_back(id);
}

// The list holds only disabled passes, so an unknown name, or a material without a block, counts
// as enabled.
bool Material::GetShaderPassEnabled(const EngineString& passName) const
{
    if (m_State == nullptr)
        return true;
    const int32_t id = GetShaderTagID(passName);
    return std::find(m_State->disabledPasses.begin(), m_State->disabledPasses.end(), id) == m_State->disabledPasses.end();
}

// ---------------------------------------------------------------------------------------------
// Engine-wide operations

void OnShaderReplaced(Shader* shader)
{
    // Visits the materials of all shaders, not only users of the replaced one, and drops their
    // cached passes. Only the block's shader pointer is swapped; the material's own reference
    // stays as it is.
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordMaterial, materials);
    Shader* replacement = GetCachedErrorShader();
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        // Must come before the peek: it ensures the block written below isn't shared, and it may
        // replace the block.
        material.EnsureUniqueState();
        MaterialStateBlock* block = const_cast<MaterialStateBlock*>(material.PeekStateBlock());
        if (block == nullptr)
            continue;
        if (block->shader == shader)
            block->shader = replacement;
        block->InvalidatePassCache();
    }
}

namespace
{
// Scripts call material.SetPass and draw on the main thread only.
LastScriptPass s_LastScriptPass;
}

const LastScriptPass& GetLastScriptPass()
{
    return s_LastScriptPass;
}

// Overwrites the whole record, so the material and its channels stay a matching pair.
void SetLastScriptPass(int32_t materialID, int32_t channels)
{
    s_LastScriptPass = LastScriptPass{materialID, channels};
}

void ResetLastScriptPass()
{
    // Puts back the default record, so a later read doesn't return the previous material.
    s_LastScriptPass = LastScriptPass{};
}

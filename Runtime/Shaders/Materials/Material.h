// Material: the asset binding a Shader to saved property values and keywords. Rendering reads the
// runtime sheet, built lazily from the shader's defaults with the saved values applied, which lives
// in a copy-on-write MaterialStateBlock together with the keyword mask, tag overrides and disabled
// passes. Every change first makes the block unique to the material.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class Shader;
class ShaderPass;
class RenderTexture;
class Texture;
struct ShaderPassContext;
struct ReachabilityState;

// A saved texture property: scale, offset and the texture as an instance id.
struct MaterialTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    int32_t m_Texture = 0;
};

// The stored property values, each map ordered by property name id.
struct MaterialSavedProperties
{
    SortedFlatMap<int32_t, MaterialTexEnv> m_TexEnvs{kMemMaterial};
    SortedFlatMap<int32_t, float> m_Floats{kMemMaterial};
    SortedFlatMap<int32_t, ColorRGBAf> m_Colors{kMemMaterial};

    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }
};

class Material : public NamedObject
{
public:
    static constexpr uint32_t kHideAndDontSave = 61;

    Material(MemLabel label, ObjectCreationMode mode);
    ~Material() override;

    static Object* Produce(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;
    bool HasCustomTransfer() const override { return true; }
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A run-time material (next run-time id, reset and loaded) with the hide flags, no shader.
    static Material* CreateRuntimeMaterial(uint32_t hideFlags);
    // A run-time material for the shader (null: none), named after it.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);

    // Shader and settings.
    Shader* GetShader() const;
    void SetShader(Shader* shader);
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    int32_t GetRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    void SetEnableInstancingVariants(bool enable);
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool doubleSided) { m_DoubleSidedGI = doubleSided; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }

    // Properties by property name id.
    bool HasProperty(int32_t name);
    void SetFloat(int32_t name, float value);
    void SetVector(int32_t name, const float value[4]);
    void SetVectorUnsaved(int32_t name, const float value[4]);
    void SetColorComponent(int32_t name, int component, float value);
    void SetMatrix(int32_t name, const Matrix4x4f& value);
    void SetFloatArray(int32_t name, const float* values, int count);
    void SetVectorArray(int32_t name, const float* values, int count);
    void SetMatrixArray(int32_t name, const Matrix4x4f* values, int count);
    void SetBuffer(int32_t name, uint32_t buffer);
    void SetTexture(int32_t name, Texture* texture);
    // Binds the render texture's second texture (its depth) under the name; the saved entry
    // keeps the render texture. A render texture without a second texture leaves the sheet alone.
    void SetRenderTextureSecondary(int32_t name, RenderTexture* renderTexture);
    void SetTextureScaleOffset(int32_t name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(int32_t name, int component, float value);
    float GetFloat(int32_t name);
    void GetVector(int32_t name, float out[4]);
    const Matrix4x4f& GetMatrix(int32_t name);
    Texture* GetTexture(int32_t name);
    void GetTextureScaleAndOffset(int32_t name, float out[4]);
    uint32_t ComputeStateChecksum() const;

    // The block with current sheet and derived state and one more reference, which the caller
    // releases; the Try form gives null unless both are current already.
    MaterialStateBlock* AcquireStateBlock();
    MaterialStateBlock* TryAcquireStateBlock();
    // Whether AcquireStateBlock would do no more than add a reference to the block held now: the
    // sheet built for a shader and the derived state current.
    bool IsStateBlockCurrent() const;
    // The block as it is (null before the first need); for reading and tests.
    const MaterialStateBlock* PeekStateBlock() const { return m_State; }
    void RebuildPropertySheet();
    void EnsureUniqueState();
    // For callers that write several values straight into the runtime sheet (not the saved
    // properties): the sheet built, the block unique to this material and its pass cache dropped.
    PropertySheet& GetPropertySheetForWriting() { return PrepareSheetForWrite(); }
    void UpdateDerivedState();
    void ClearPropertySheet();
    void FlagReachableReferences(ReachabilityState* state) const;

    // Keywords.
    void EnableKeyword(const EngineString& name);
    void DisableKeyword(const EngineString& name);
    bool IsKeywordEnabled(const EngineString& name);
    void GetShaderKeywords(dynamic_array<EngineString>& names) const;
    void SetShaderKeywords(const dynamic_array<EngineString>& names);
    void SetKeywordMask(const ShaderKeywordSet& mask);
    const EngineString& GetShaderKeywordsString() const { return m_ShaderKeywords; }
    void ApplyShaderChange();

    // Passes, tags and disabled passes.
    int32_t GetPassCount() const;
    // Applies pass passIndex of the subshader; an index outside either range is refused (-1,
    // reported), never indexed. flag allows the pass state cache.
    int32_t SetPass(int32_t passIndex, ShaderPassContext* state, int32_t subShaderIndex, bool flag);
    // The same with the shader GetShader answers, resolved once by a caller that applies several passes.
    int32_t SetPassOfShader(Shader* shader, int32_t passIndex, ShaderPassContext* state, int32_t subShaderIndex, bool flag);
    // The result of the application; -1: the pass has no program to apply.
    int32_t ApplyPass(ShaderPass* pass, ShaderPassContext* state, Shader* shader, int32_t passIndex, bool flag);
    const char* GetPassName(int32_t pass) const;
    int32_t FindPass(const char* name) const;
    void SetOverrideTag(const EngineString& tag, const EngineString& value);
    void SetOverrideTag(int32_t tag, int32_t value);
    EngineString GetTag(const EngineString& tag, bool searchAllSubShaders, const EngineString& defaultValue);
    void SetShaderPassEnabled(const EngineString& passName, bool enabled);
    bool GetShaderPassEnabled(const EngineString& passName) const;

    // Copies, instances and built-in materials.
    static Material* CreateCopy(Material& source, uint32_t hideFlags);
    static Material* InstantiateForRenderer(Material* material, int32_t rendererInstanceID);
    void CopyPropertiesFrom(Material& source);
    void CopySettingsFrom(Material& source);
    static void CopySavedProperties(Material& destination, const Material& source);

    MaterialSavedProperties& GetSavedProperties() { return m_SavedProperties; }
    const MaterialSavedProperties& GetSavedProperties() const { return m_SavedProperties; }
    // Adds an entry for every default property the saved maps lack; whether any was added.
    bool AddMissingSavedProperties(const PropertySheet& defaults);

private:
    void CreateStateBlockIfNeeded();
    void BuildSheetIfNeeded();
    void ApplySavedProperties();
    void NotePropertyChanged(int32_t name);
    // Steps shared by the setters: the sheet built, the block unique, its cache dropped.
    PropertySheet& PrepareSheetForWrite();
    void ReportMissing(const char* message, int32_t name) const;
    void KeywordMaskChanged();

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    int32_t m_OwnerRendererID;
    MaterialSavedProperties m_SavedProperties;
    EngineString m_ShaderKeywords;
    bool m_EnableInstancingVariants;
    bool m_DoubleSidedGI;
    uint32_t m_LightmapFlags;
    MaterialStateBlock* m_State;
};

// The shader of an id, checked against the Shader class; null otherwise.
Shader* ResolveShader(int32_t instanceID);

// Every live material drops the shader from its block (the cached error shader replaces it) and
// its pass state cache.
void OnShaderReplaced(Shader* shader);

// The built-in materials (hide flags 61), created on first use and forgotten at class cleanup.
Material* GetBuiltinDefaultMaterial();
Material* GetStandardMaterial();
Material* GetStencilWriteMaterial();
Material* GetFallbackMaterial();

// The active render pipeline's own default material (null when it has none), asked before
// "Standard". The render-pipeline seam above installs it; null removes it.
typedef Material* (*RenderPipelineDefaultMaterialFunction)();
void SetRenderPipelineDefaultMaterialFunction(RenderPipelineDefaultMaterialFunction function);

// What per-renderer instances ask of the procedural materials, which install it: the copy of one
// of their own materials (null when it cannot be made), which the material code then names and
// gives the source's shader, state and saved values as any instance. Without it a procedural
// source's instance is a plain material.
struct ProceduralMaterialProvider
{
    Material* (*cloneForRenderer)(Material& source);
};
void SetProceduralMaterialProvider(const ProceduralMaterialProvider* provider);

// The pass a script last applied with material.SetPass: the material's instance id (0: none yet)
// and the channels that application returned (-1: it failed). Scripts' immediate draws use it.
struct LastScriptPass
{
    int32_t materialID = 0;
    int32_t channels = -1;
};
const LastScriptPass& GetLastScriptPass();
void SetLastScriptPass(int32_t materialID, int32_t channels);
void ResetLastScriptPass();

// ShaderPass: one pass of a runtime shader (a normal pass with its render state and programs, or
// a grab pass), shared by reference between the subshaders that hold it; Apply makes the device
// ready to draw with it.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/SerializedShaderState.h"

#include <cstdint>

class PropertySheet;
class Shader;
struct GrabPassSource;
struct ShaderPassContext;

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    kShaderPassUse = 1,
    kShaderPassGrab = 2,
};

enum ShaderPassFlags : int32_t
{
    kPassFlagSoftVegetation = 1,
    kPassFlagOnlyDirectional = 2,
};

typedef SortedFlatMap<ShaderTagID, ShaderTagID> ShaderTagMap;

class ShaderPass
{
public:
    explicit ShaderPass(int32_t type);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    // Reference counts belong to the thread that builds and destroys shaders.
    ShaderPass* AddRef();
    // The last reference destroys the pass (label Shader).
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Returns the vertex variant's input channel mask, or -1 (no vertex variant, a grab pass).
    // passIndex is not used; grabSource, when given, says what a grab pass copies.
    int32_t Apply(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext* passState, Shader* shader,
        int32_t passIndex, const GrabPassSource* grabSource, PassPrograms* out, const RenderStateOverride* overrides);
    // Apply of a normal pass (no grab source, programs or overrides asked for) when the calling
    // thread remembers the variants for the context's keywords: true with the result. False, having
    // done nothing, when Apply has to choose.
    bool ApplyWithRememberedVariants(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext& context, int32_t& result);
    // Prints why not (a normal pass without vertex or fragment program).
    bool IsSupported(const EngineString& shaderName);
    // Pass type from the LIGHTMODE tag, flags from REQUIREOPTIONS and PASSFLAGS.
    void UpdateTypeAndFlags();

    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    int32_t GetType() const { return m_Type; }
    int32_t GetPassFlags() const { return m_PassFlags; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    // The tag's value, or kShaderTagIDNone.
    ShaderTagID GetTag(ShaderTagID tag) const;
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int32_t name) { m_GrabTextureName = name; }
    ShaderPropertyNameSet& GetPropertyNames() { return m_PropertyNames; }
    bool GetHasInstancingVariant() const { return m_HasInstancingVariant; }
    void SetHasInstancingVariant(bool value) { m_HasInstancingVariant = value; }
    // Counts from 1 over the process's life: what keeps apart a pass and a later one made at the
    // address a destroyed pass had, for those that remember passes by address.
    uint32_t GetSerial() const { return m_Serial; }

    // Only Release destroys a pass (through the engine's delete).
    ~ShaderPass();

private:

    ShaderState m_State;
    EngineString m_Name;
    int32_t m_Type;
    int32_t m_RefCount;
    int32_t m_PassFlags;
    ShaderTagMap m_Tags;
    int32_t m_GrabTextureName;
    ShaderPropertyNameSet m_PropertyNames;
    bool m_HasInstancingVariant;
    uint32_t m_Serial;
};

// The material layer's key for a pass's parameter data: the pass, the keywords and the values its
// variants read from the local sheet.
uint32_t ComputePassParametersHash(const ShaderPass* pass, const ShaderKeywordSet& keywords, const PropertySheet* localProperties, Shader* shader);
// The key of a material's prepared device states: the floats of the ids (0 for none).
uint32_t ComputeStatePropertiesHash(const dynamic_array<int32_t>& ids, const PropertySheet* localProperties, const PropertySheet* globalProperties);

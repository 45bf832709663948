// GpuProgramParameters: the description of everything one compiled GPU program variant reads
// from outside (loose values, constant buffers with values and struct members, textures,
// random-write targets, buffers, samplers and the per-draw built-in matrices), built by add
// operations and finalised by MakeReady; and what a program stage offers the device when it
// prepares the stage's values.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstdint>
#include <vector>

class GpuProgram;
class PropertySheet;

// Value types of program parameters, the numbering of the serialized parameter records.
enum ShaderValueType : int32_t
{
    kShaderValueFloat = 0,
    kShaderValueInt = 1,
    kShaderValueBool = 2,
    kShaderValueUInt = 5,
};

// The ordinary property names a pass reads: sorted ids without duplicates, shared by all variants
// of the pass (possibly built on several loading threads).
class ShaderPropertyNameSet
{
public:
    // Tagged built-in ids are never entered; -1 is.
    void Insert(int32_t id);
    bool Contains(int32_t id);
    dynamic_array<int32_t> CopyIds();

private:
    dynamic_array<int32_t> m_Ids{kMemDynamicArray};
    ReadWriteLock m_Lock;
};

// Where one value that did not come from the material's own sheet lies in a prepared buffer, so a
// consumer executing later can overwrite it with the then current global or built-in value.
struct ValuePatch
{
    uint32_t offset;
    // Texture patches of a built-in texture: its built-in index with bits 30 and 31 set.
    int32_t name;
    int32_t location;
    // Texture patches: the texture unit; otherwise 0.
    int32_t extra;
    int16_t sampler;
    uint16_t available;
    uint16_t count;
    // Texture patches: the sampler takes multisampled textures.
    uint8_t multisampled = 0;
};

struct ValuePatchList
{
    dynamic_array<ValuePatch> floatPatches{kMemShader};
    dynamic_array<ValuePatch> vectorPatches{kMemShader};
    dynamic_array<ValuePatch> matrixPatches{kMemShader};
    dynamic_array<ValuePatch> texturePatches{kMemShader};
    dynamic_array<ValuePatch> bufferPatches{kMemShader};
    int32_t floatElementTotal = 0;
    int32_t vectorElementTotal = 0;
    int32_t matrixElementTotal = 0;
    int32_t texturePatchCount = 0;
    int32_t bufferPatchCount = 0;
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameId;
        int32_t index;
        // 0 is a plain value (one element).
        int32_t arraySize;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
        // Bit 0: a matrix; bit 1: a matrix laid out as consecutive vectors (device reflection).
        uint8_t flags;
    };
    struct StructMember
    {
        int32_t nameId;
        int32_t index;
        int32_t type;
        uint8_t rows;
        uint8_t columns;
    };
    struct StructParameter
    {
        int32_t nameId;
        int32_t index;
        int32_t arraySize;
        int32_t structSize;
        dynamic_array<StructMember> members{kMemDynamicArray};
    };
    struct ConstantBuffer
    {
        int32_t nameId = -1;
        dynamic_array<ValueParameter> values{kMemDynamicArray};
        std::vector<StructParameter> structs;
        int32_t size = 0;
        int32_t bindIndex = -1;
        // 0 ordinary, 1 instancing buffer, 2 built-in per-draw buffer.
        int32_t kind = 0;
        int32_t scalarCount = 0;
        int32_t vectorCount = 0;
        int32_t matrixCount = 0;
    };
    struct TextureParameter
    {
        int32_t nameId;
        int32_t index;
        int32_t samplerIndex;
        uint8_t multisampled;
        // 1 accepts any dimension.
        int32_t dimension;
    };
    struct UAVParameter
    {
        int32_t nameId;
        int32_t index;
        int32_t originalIndex;
    };
    struct BufferParameter
    {
        int32_t nameId;
        int32_t index;
        // Owned by the device that built the parameters (-1 from serialized data).
        int32_t deviceWords[2];
    };
    struct SamplerParameter
    {
        int32_t bindPoint;
        uint32_t sampler;
    };
    struct ImageBinding
    {
        int32_t nameId;
        int32_t binding;
    };
    struct BuiltinMatrixParameter
    {
        int32_t index = -1;
        int16_t rows = 0;
        int16_t columns = 0;
        int32_t constantBufferNameId = 0;
        int32_t constantBufferSize = 0;
        uint8_t flag = 0;
    };
    struct BuiltinMatrixLocation
    {
        int32_t index = -1;
        int32_t constantBufferNameId = 0;
        int32_t constantBufferSize = 0;
    };
    static constexpr int kBuiltinMatrixSlots = 6;
    static constexpr int kFurtherBuiltinLocations = 4;

    GpuProgramParameters() = default;
    virtual ~GpuProgramParameters() {}
    // A copy travels with each program creation (GpuProgramCreationData).
    GpuProgramParameters(const GpuProgramParameters&) = default;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = default;

    // Each appends one record and enters the name into the pass's set (which may be null).
    // constantBufferIndex -1: outside any constant buffer; structIndex -1: no struct member.
    void AddVectorParam(const char* name, int index, int arraySize, int type, uint8_t dimension, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names);
    void AddMatrixParamWithFlags(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, uint8_t flags, ShaderPropertyNameSet* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, uint8_t multisampled, int dimension, ShaderPropertyNameSet* names);
    void AddUAVParam(const char* name, int index, int originalIndex, ShaderPropertyNameSet* names);
    void AddBufferParam(const char* name, int index, ShaderPropertyNameSet* names, int word1, int word2);

    // Sorts the value lists by rows, columns and matrix bit, counts scalars, vectors and
    // matrices, and computes the prepared size. Once, after the last add.
    void MakeReady();

    // Appends this program's prepared values to out: value sections (loose values, then one per
    // constant buffer, each ended by {0xFFFF, 0}), textures, buffers and samplers, every value
    // resolved through the local sheet, the global sheet, the device's built-in block and the
    // defaults. With patches, every value not taken from the local sheet is recorded (offsets
    // plus baseOffset); outUsedDefaultTexture tells whether a texture fell to its default (false
    // without patches). Reserves the prepared size first, so appends do not move out's data.
    virtual void PrepareValues(const PropertySheet* local, const PropertySheet* global, dynamic_array<uint8_t>& out,
        uint32_t baseOffset = 0, ValuePatchList* patches = nullptr, bool* outUsedDefaultTexture = nullptr) const;
    // Only what the sheet holds: absent values, textures and buffers are left out, arrays are
    // written as long as the sheet's, and no samplers.
    void PrepareValuesFromSheet(const PropertySheet* sheet, dynamic_array<uint8_t>& out) const;

    int32_t GetScalarCount() const { return m_ScalarCount; }
    int32_t GetVectorCount() const { return m_VectorCount; }
    int32_t GetMatrixCount() const { return m_MatrixCount; }
    int32_t GetPreparedSize() const { return m_PreparedSize; }
    const dynamic_array<ValueParameter>& GetValues() const { return m_Values; }
    const std::vector<TextureParameter>& GetTextures() const { return m_Textures; }
    const std::vector<UAVParameter>& GetUAVs() const { return m_UAVs; }
    const dynamic_array<BufferParameter>& GetBuffers() const { return m_Buffers; }
    dynamic_array<SamplerParameter>& GetSamplers() { return m_Samplers; }
    std::vector<ConstantBuffer>& GetConstantBuffers() { return m_ConstantBuffers; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    dynamic_array<ImageBinding>& GetImageBindings() { return m_ImageBindings; }
    std::vector<int32_t>& GetCounterBufferBindings() { return m_CounterBufferBindings; }
    const BuiltinMatrixParameter& GetBuiltinMatrix(int slot) const { return m_BuiltinMatrices[slot]; }
    const BuiltinMatrixLocation& GetFurtherBuiltinLocation(int slot, int i) const { return m_FurtherBuiltinLocations[slot][i]; }

private:
    void AddValue(const ValueParameter& value, int constantBufferIndex);

    int32_t m_ScalarCount = 0;
    int32_t m_VectorCount = 0;
    int32_t m_MatrixCount = 0;
    int32_t m_PreparedSize = 0;
    dynamic_array<ValueParameter> m_Values{kMemDynamicArray};
    std::vector<TextureParameter> m_Textures;
    std::vector<UAVParameter> m_UAVs;
    dynamic_array<BufferParameter> m_Buffers{kMemDynamicArray};
    dynamic_array<SamplerParameter> m_Samplers{kMemDynamicArray};
    std::vector<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<ImageBinding> m_ImageBindings{kMemDynamicArray};
    std::vector<int32_t> m_CounterBufferBindings;
    BuiltinMatrixParameter m_BuiltinMatrices[kBuiltinMatrixSlots];
    BuiltinMatrixLocation m_FurtherBuiltinLocations[kBuiltinMatrixSlots][kFurtherBuiltinLocations];
};

// The context of one value section of the full form.
struct PrepareValuesContext
{
    const PropertySheet* local;
    const PropertySheet* global;
    ValuePatchList* patches;
    uint32_t baseOffset;
};
void PrepareValueSection(const dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t scalars, int32_t vectors, int32_t matrices,
    dynamic_array<uint8_t>& out, const PrepareValuesContext& context);
void PrepareValueSectionFromSheet(const dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t scalars, int32_t vectors, int32_t matrices,
    dynamic_array<uint8_t>& out, const PropertySheet* sheet);

// One shader stage of a pass: its program and the parameters that program reads.
struct GpuProgramStageEntry
{
    GpuProgram* program;
    const GpuProgramParameters* parameters;
};

inline constexpr int kShaderStageEntryCount = 6;

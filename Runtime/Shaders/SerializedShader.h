// The parsed form of a shader as data files store it: SerializedShader with its properties,
// subshaders, passes (render state, the five stage programs, the pass's name table) and named
// dependencies. Passes keep their program names consistent with the name table on every read and
// stream write.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SerializedShaderState.h"

#include <cstdint>

struct SerializedPass;

// After a read: names of every parameter of the programs in the mask from their stored indices,
// and each sub-program's keyword set from its keyword indices (registering new keywords).
void ResolveNameIndices(SerializedPass& pass);
// Before a stream write: the name table rebuilt from the names, every stored index set from it,
// and the keyword index lists rebuilt from the keyword sets in ascending keyword order.
void BuildNameIndices(SerializedPass& pass);
// The name's index, inserting it with the next free index when new.
int32_t GetOrAddNameIndex(SortedFlatMap<EngineString, int32_t>& table, const EngineString& name);

struct SerializedTextureProperty
{
    EngineString m_DefaultName{kMemString};
    // 1 = any dimension.
    int32_t m_TexDim = 1;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
    }
};

enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};
// The default value is given in gamma space.
inline constexpr uint32_t kSerializedPropertyFlagGamma = 0x20;

struct SerializedProperty
{
    EngineString m_Name{kMemString};
    EngineString m_Description{kMemString};
    dynamic_array<EngineString> m_Attributes{kMemShader};
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        transfer.Transfer(m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{kMemShader};

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Props, "m_Props");
    }
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

// Program slots by stage: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; 0 is never stored.
inline constexpr int kShaderProgramSlotCount = 6;

struct SerializedPass
{
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    // Bit s: slot s holds a program.
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kShaderProgramSlotCount];
    bool m_HasInstancingVariant = false;
    // For a use pass: the shader's name and the pass's name joined by the last slash.
    EngineString m_UseName{kMemString};
    EngineString m_Name{kMemString};
    // For a grab pass: the texture it fills; empty for the default grab texture.
    EngineString m_TextureName{kMemString};
    SerializedTagMap m_Tags;
    // The names the programs use, each with the index their records store; ordered by bytes.
    SortedFlatMap<EngineString, int32_t> m_NameIndices;

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsWriting())
            BuildNameIndices(*this);
        // Filled for reads too, so that a stored layout without the table keeps it; a stored
        // table replaces the list, and of a name stored twice the first index stays.
        TransferPairList<EngineString, int32_t> names;
        for (const auto& entry : m_NameIndices)
            names.Append(entry.first, entry.second);
        transfer.Transfer(names, "m_NameIndices");
        if constexpr (TransferFunction::IsReading())
        {
            m_NameIndices.clear();
            for (const auto& entry : names)
                m_NameIndices.emplace(entry.key, entry.value);
        }
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_ProgramMask, "m_ProgramMask");
        transfer.Transfer(m_Programs[1], "progVertex");
        transfer.Transfer(m_Programs[2], "progFragment");
        transfer.Transfer(m_Programs[3], "progGeometry");
        transfer.Transfer(m_Programs[4], "progHull");
        transfer.Transfer(m_Programs[5], "progDomain");
        transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Align();
        transfer.Transfer(m_UseName, "m_UseName");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_TextureName, "m_TextureName");
        transfer.Transfer(m_Tags, "m_Tags");
        if constexpr (TransferFunction::IsReading())
            ResolveNameIndices(*this);
    }
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

struct SerializedShaderDependency
{
    EngineString from{kMemString};
    EngineString to{kMemString};

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    EngineString m_Name{kMemString};
    EngineString m_CustomEditorName{kMemString};
    EngineString m_FallbackName{kMemString};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};

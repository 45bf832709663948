// Program variants from their serialized records: which variants this device can use, their
// parameter descriptions checked against the device's limits, and the stage programs of a pass.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/StereoConstantBuffers.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
    // Messages are also written for variants made without a shader, so a fixed text takes the
    // place of the name.
    const char* ShaderNameOf(Shader* shader)
    {
        return shader != nullptr ? shader->GetName() : "<unknown shader>";
    }

    int32_t InstanceIDOf(Shader* shader)
    {
        return shader != nullptr ? shader->GetInstanceID() : 0;
    }

    void ReportWarning(const EngineString& message, Shader* shader)
    {
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, InstanceIDOf(shader));
    }

    // A query result of 0 means the device can use the program type; other results count as a
    // refusal.
    bool CheckGpuProgramType(int32_t type)
    {
        return QueryGpuProgramTypeSupport(type) == 0;
    }

    // Without a backend device the null renderer is assumed.
    int32_t BackendRenderer()
    {
        GfxDevice* device = GetBackendGfxDevice();
        return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    }

    // Sizes are compared first, so memcmp stays inside both strings and a name doesn't match one
    // that merely starts with it.
    bool SameBytes(const EngineString& a, const EngineString& b)
    {
        return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
    }

    // The two indices say where the values belong: -1 and -1 for values outside a buffer, i and -1
    // for those directly in buffer i, and i and j for members of its struct j. Vectors are added
    // before matrices.
    void AddValueParameters(GpuProgramParameters& parameters, const dynamic_array<MatrixParameter>& matrices,
        const dynamic_array<VectorParameter>& vectors, int32_t constantBuffer, int32_t structIndex, ShaderPropertyNameSet* names)
    {
        for (const VectorParameter& vector : vectors)
            parameters.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, uint8_t(vector.m_Dim),
                constantBuffer, structIndex, names);
        for (const MatrixParameter& matrix : matrices)
            parameters.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, uint8_t(matrix.m_RowCount), 4,
                constantBuffer, structIndex, names);
    }

    // 2, 13 and 16 name the devices whose per-draw buffers must have the engine's sizes.
    bool ChecksPerDrawBuffers(int32_t renderer)
    {
        return renderer == 2 || renderer == 13 || renderer == 16;
    }

    // Reported once per shader: "Shader '%s' uses %d <what>, more than the %d supported ...".
    bool ExceedsLimit(int32_t count, int32_t limit, const char* what, Shader* shader)
    {
        // A count equal to the limit still fits. With a limit of 32, 32 passes and 33 is reported.
        // The caller must then destroy the variant itself.
        if (count <= limit)
            return false;
        LogOnce(Format("Shader '%s' uses %d %s, more than the %d supported by the current graphics device.", ShaderNameOf(shader), count, what, limit),
            kLogModeWarning, InstanceIDOf(shader));
        return true;
    }

    // The label has to be the one the variant was allocated with in CreateFromSerialized.
    void DestroyVariant(SubProgram* variant)
    {
        KAVRI_DELETE(variant, kSubProgramLabel);
    }
}

// Returns a new variant owned by the caller, or null if this device can't use the record. A record
// that points into the program blob is replaced by the one read from there, and the function calls
// itself once with it. If the blob gives nothing, the record's own fields are used instead.
SubProgram* SubProgram::CreateFromSerialized(const SerializedSubProgram& record, ShaderPropertyNameSet* passNames, Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tiers 0 to 2 must equal the active tier, while a record with a higher number fits whatever
    // tier is active.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    // Each required bit must be present in the device's caps. Requirements 0b101 against caps
    // 0b001 leave 0b100, so the variant is refused.
    if ((uint32_t(record.m_ShaderRequirements) & ~caps.shaderCaps) != 0)
        return nullptr;
    if (record.m_BlobIndex != kSubProgramNotInBlob)
    {
        // Type 0 passes here because the blob entry may state the real type. If the entry can't be
        // used, the check after this block tests the record's type without that exception.
        if (record.m_GpuProgramType != 0 && !CheckGpuProgramType(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (shader == nullptr || !shader->GetProgramBlobEntry(record.m_BlobIndex, &data, &size))
        {
            // On the null device missing program data is expected, so no warning is given. In both
            // cases control goes on with the record's own fields.
            if (!GetShaderProgramDeviceProvider().isNullDevice())
                ReportWarning(Format("Failed to find expected binary shader data in '%s'.", ShaderNameOf(shader)), shader);
        }
        else
        {
            // The type is peeked at first, so an entry the device can't use is refused before the
            // whole record is read.
            const uint32_t entryType = PeekSubProgramBlobType(data, data + size);
            if (entryType != 0 && !CheckGpuProgramType(int32_t(entryType)))
                return nullptr;
            size_t codeOffset = 0;
            SerializedSubProgram* read = ReadSubProgramBlob(data, data + size, codeOffset);
            if (read == nullptr)
                ReportWarning(Format(kSubProgramBlobLoadFailedMessage, ShaderNameOf(shader)), shader);
            else
            {
                // The read record has no blob index, so this ends there.
                read->m_BlobIndex = kSubProgramNotInBlob;
                SubProgram* result = CreateFromSerialized(*read, passNames, shader);
                // The read record has to live until the nested call has finished with it. It is
                // deleted whether that call gave a variant or null.
                DeleteSubProgramFromBlob(read);
                return result;
            }
        }
    }
    if (!CheckGpuProgramType(record.m_GpuProgramType))
        return nullptr;

    SubProgram* variant = KAVRI_NEW(SubProgram, kSubProgramLabel)();
    variant->SetShaderName(shader != nullptr ? shader->GetName() : "");
    variant->SetGpuProgramType(record.m_GpuProgramType);
    variant->SetCode(record.m_ProgramCode.data(), record.m_ProgramCode.size());
    variant->SetPassPropertyNames(passNames);
    variant->SetKeywords(record.m_KeywordSet);
    variant->SetInputChannelMask(0);
    const int32_t renderer = BackendRenderer();
    // On this renderer support is known only from the program itself, so it is made at once, after
    // type, code and keywords are set. A variant whose program reports no support is destroyed;
    // one without a program is kept.
    if (renderer == 13)
    {
        variant->EnsureGpuProgram();
        GpuProgram* program = variant->GetGpuProgram();
        if (program != nullptr && !program->IsSupported())
        {
            DestroyVariant(variant);
            return nullptr;
        }
    }

    int32_t* targets = variant->GetChannelTargets();
    // Targets 12 to 27 map to 0 to 15, so target 14 is stored as 2. Channels with a source or
    // target outside the ranges are skipped, which also keeps the write inside the array.
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
        if (channel.source >= 0 && channel.source < kGpuProgramChannelTargetCount && channel.target >= 12 && channel.target <= 27)
            targets[channel.source] = channel.target - 12;
    // An empty source map is replaced by 1, so the mask is never zero on a finished variant.
    variant->SetInputChannelMask(record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1);

    GpuProgramParameters& parameters = variant->GetParameters();
    AddValueParameters(parameters, record.m_MatrixParams, record.m_VectorParams, -1, -1, passNames);

    GfxDevice* device = GetGfxDevice();
    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    // Sized before any value is added, so that index i, passed on below, names an existing buffer.
    buffers.resize(record.m_ConstantBuffers.size());
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& source = record.m_ConstantBuffers[i];
        GpuProgramParameters::ConstantBuffer& buffer = buffers[i];
        buffer.nameId = FastPropertyName(source.m_Name.c_str()).index;
        // Stays -1 if no binding has the buffer's name. With several of the same name, the first
        // one wins.
        buffer.bindIndex = -1;
        // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
        buffer.size = (source.m_Size + 15) & ~15;
        for (const BufferBinding& binding : record.m_ConstantBufferBindings)
            if (SameBytes(binding.m_Name, source.m_Name))
            {
                buffer.bindIndex = binding.m_Index;
                break;
            }
        buffer.kind = 0;
        // Compares the first 15 characters only, the length of the prefix, so names that continue
        // after it match too. Kind 1 is settled here before the size check for kind 2 is reached.
        if (std::strncmp(source.m_Name.c_str(), "KavriInstancing", 15) == 0)
            buffer.kind = 1;
        else if (ChecksPerDrawBuffers(renderer))
            if (const StereoConstantBufferInfo* expected = FindCheckedStereoConstantBuffer(buffer.nameId))
            {
                // The rounded size is what is compared. On a mismatch the variant is kept with
                // kind 0 and a warning is logged.
                if (buffer.size == expected->size)
                    buffer.kind = 2;
                else
                    ReportWarning(Format(kStereoConstantBufferSizeWarning, expected->name.GetName(), expected->size, buffer.size, ShaderNameOf(shader)), shader);
            }
        if (device != nullptr)
            device->UpdateConstantBuffer(buffer.nameId, buffer.size, nullptr, 0);
        AddValueParameters(parameters, source.m_MatrixParams, source.m_VectorParams, int32_t(i), -1, passNames);
        // Structs are added after the values above: AddValueParameters may have grown the list.
        std::vector<GpuProgramParameters::StructParameter>& structs = buffers[i].structs;
        structs.resize(source.m_StructParams.size());
        for (size_t j = 0; j < source.m_StructParams.size(); ++j)
        {
            const StructParameter& serializedStruct = source.m_StructParams[j];
            GpuProgramParameters::StructParameter& out = structs[j];
            out.nameId = FastPropertyName(serializedStruct.m_Name.c_str()).index;
            out.index = serializedStruct.m_Index;
            out.structSize = serializedStruct.m_StructSize;
            out.arraySize = serializedStruct.m_ArraySize;
            out.members.reserve(serializedStruct.m_VectorMembers.size() + serializedStruct.m_MatrixMembers.size());
            AddValueParameters(parameters, serializedStruct.m_MatrixMembers, serializedStruct.m_VectorMembers, int32_t(i), int32_t(j), passNames);
        }
    }

    for (const TextureParameter& texture : record.m_TextureParams)
        parameters.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_MultiSampled ? 1 : 0, texture.m_Dim, passNames);
    // Checked after adding, since the count is taken from the parameter set itself. Exceeding the
    // limit refuses the whole variant, not just the extra textures.
    if (ExceedsLimit(int32_t(parameters.GetTextures().size()), caps.maxTexUnits, "texture parameters", shader))
    {
        DestroyVariant(variant);
        return nullptr;
    }
    for (const UAVParameter& uav : record.m_UAVParams)
        parameters.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, passNames);
    if (ExceedsLimit(int32_t(parameters.GetUAVs().size()), caps.maxRandomWriteTargets, "random write textures", shader))
    {
        DestroyVariant(variant);
        return nullptr;
    }
    dynamic_array<GpuProgramParameters::SamplerParameter>& samplers = parameters.GetSamplers();
    samplers.clear();
    for (const SamplerParameter& sampler : record.m_Samplers)
        samplers.push_back(GpuProgramParameters::SamplerParameter{sampler.bindPoint, sampler.sampler});
    for (const BufferBinding& buffer : record.m_BufferParams)
        parameters.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, passNames, -1, -1);
    // Comes last, once all parameters have been added.
    parameters.MakeReady();
    return variant;
}

// Builds the program of one stage from the records this device can use. Refused records are
// skipped, so the program can hold fewer variants than there are records, or none, and is returned
// even then.
ShaderProgram* ShaderProgram::CreateFromSerialized(int32_t stage, const dynamic_array<SerializedSubProgram>& records, int32_t gpuProgramID,
    ShaderPropertyNameSet* passNames, Shader* shader)
{
    ShaderProgram* program = KAVRI_NEW(ShaderProgram, kMemShader)(kMemShader, int32_t(records.size()), stage);
    program->SetGpuProgramID(gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& record : records)
    {
        SubProgram* variant = SubProgram::CreateFromSerialized(record, passNames, shader);
        if (variant == nullptr)
            continue;
        // The first variant's GPU program is made at load; the others when first chosen.
        if (first)
            variant->EnsureGpuProgram();
        first = false;
        program->AddSubProgram(variant);
    }
    return program;
}

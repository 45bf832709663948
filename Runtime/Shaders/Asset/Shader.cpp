// Shader: construction, the stored form with its platform table, loading and rebuilding, the
// built-in error and clear shaders, level-of-detail limits, the global render-pipeline name and
// the deferred drops and re-checks.
#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/AssetBundles/Decompressor.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FileNameValidity.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <climits>
#include <cstring>
#include <new>

namespace
{
    const bool s_ShaderFunctions = SetEngineClassFunctions(kTypeRecordShader, Shader::Produce, sizeof(Shader));

    Shader* s_ErrorShader = nullptr;
    RuntimeShader* s_SharedErrorRuntimeShader = nullptr;
    Shader* s_ClearShader = nullptr;
    int32_t s_GlobalMaximumLOD = INT_MAX;
    bool s_GlobalMaximumLODWasReset = false;

    // The pending lists and their mutex: plain static objects, so that rendering threads may
    // schedule at any time after static initialisation.
    Mutex s_PendingMutex;
    dynamic_array<int32_t> s_PendingRecheck(kMemShader);
    dynamic_array<int32_t> s_PendingDrop(kMemShader);

    void CreateGlobalRenderPipeline(void* userData);
    void DestroyGlobalRenderPipeline(void* userData);
    EngineString* s_GlobalRenderPipeline = nullptr;
    RegisterRuntimeInitializeAndCleanup s_RenderPipelineRegistration(CreateGlobalRenderPipeline, DestroyGlobalRenderPipeline, 0, &s_GlobalRenderPipeline);

    void CreateGlobalRenderPipeline(void* userData)
    {
        EngineString*& slot = *static_cast<EngineString**>(userData);
        if (slot == nullptr)
            slot = KAVRI_NEW(EngineString, kMemShader)(kMemString);
    }

    void DestroyGlobalRenderPipeline(void* userData)
    {
        EngineString*& slot = *static_cast<EngineString**>(userData);
        if (slot != nullptr)
            KAVRI_DELETE(slot, kMemShader);
        slot = nullptr;
        s_PendingMutex.Lock();
        s_PendingRecheck.clear_dealloc();
        s_PendingDrop.clear_dealloc();
        s_PendingMutex.Unlock();
    }

    // Compiler platform by renderer number.
    const int32_t kRendererPlatforms[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 10, 11, 12, 21, 14, 15, 4, 16, 17, 18, 19, 20};

    void ForgetLastSetPass(int32_t instanceID)
    {
        LastSetPassRecord& record = GetLastSetPassRecord();
        if (record.instanceID == instanceID)
            record.passIndex = -1;
    }

    void ReEvaluateAllShaders()
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        CollectObjectsOfType(Shader::GetTypeRecord(), shaders);
        for (Object* object : shaders)
        {
            RuntimeShader* runtimeShader = static_cast<Shader*>(object)->GetRuntimeShader();
            if (runtimeShader != nullptr)
                runtimeShader->UpdateSelection(nullptr);
        }
    }

    uint32_t ReadWord(const uint8_t* at)
    {
        uint32_t value;
        memcpy(&value, at, sizeof(value));
        return value;
    }
}

Object* Shader::Produce(MemLabel label, ObjectCreationMode mode)
{
    void* memory = KavriMallocAligned(sizeof(Shader), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Shader(label, mode) : nullptr;
}

const TypeRecord* Shader::GetTypeRecord()
{
    return &kTypeRecordShader;
}

Shader::Shader(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label)
    , m_RuntimeShader(nullptr)
    , m_ShadowCasterPass(nullptr)
    , m_ShadowCasterPassIndex(0)
    , m_ShaderName(kMemString)
    , m_ProgramBlob(kMemDynamicArray)
    , m_Dependencies(kMemShader)
    , m_ShaderIsBaked(false)
    , m_NeedsRebuild(false)
    , m_ParsedForm(nullptr)
{
    if (s_SharedErrorRuntimeShader == nullptr && !s_GlobalMaximumLODWasReset)
    {
        s_GlobalMaximumLODWasReset = true;
        s_GlobalMaximumLOD = INT_MAX;
    }
    m_RuntimeShader = s_SharedErrorRuntimeShader;
    m_ParsedForm = KAVRI_NEW(SerializedShader, kMemShader)();
    if (mode == kCreateObjectFromNonMainThread)
        return;
    if (m_RuntimeShader != nullptr)
    {
        m_RuntimeShader->UpdateSelection(this);
        FindShadowCasterPass();
    }
}

Shader::~Shader()
{
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (m_RuntimeShader != s_SharedErrorRuntimeShader)
        DestroyRuntimeShader(m_RuntimeShader);
    if (m_ParsedForm != nullptr)
        KAVRI_DELETE(m_ParsedForm, kMemShader);
}

void Shader::CleanupBeforeDestroy()
{
    ForgetLastSetPass(GetInstanceID());
    DestroyOwnRuntimeShader();
    if (m_ParsedForm != nullptr)
    {
        KAVRI_DELETE(m_ParsedForm, kMemShader);
        m_ParsedForm = nullptr;
    }
    GetShaderMaterialsProvider().replaceShaderInMaterials(this);
}

void Shader::DestroyOwnRuntimeShader()
{
    if (m_RuntimeShader != s_SharedErrorRuntimeShader)
    {
        DestroyRuntimeShader(m_RuntimeShader);
        m_RuntimeShader = nullptr;
    }
}

void Shader::UseSharedErrorRuntimeShader()
{
    m_RuntimeShader = s_SharedErrorRuntimeShader;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPassIndex = 0;
    m_ShadowCasterPass = m_RuntimeShader != nullptr ? m_RuntimeShader->FindShadowCasterPass(&m_ShadowCasterPassIndex) : nullptr;
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    // The object name level, written here so that a read fills the object name and not the
    // shader name, which the Shader's SetName assigns.
    EditorExtension::Transfer(transfer);
    EngineString objectName(NamedObject::GetName(), kMemTempAlloc);
    transfer.Transfer(objectName, "m_Name");
    if constexpr (TransferFunction::IsReading())
        NamedObject::SetName(objectName.c_str());
    // Once built the parsed form is gone; a transfer then sees an empty one.
    SerializedShader* parsedForm = m_ParsedForm;
    if (parsedForm == nullptr)
    {
        if constexpr (TransferFunction::IsReading())
            parsedForm = m_ParsedForm = KAVRI_NEW(SerializedShader, kMemShader)();
        else
            parsedForm = KAVRI_NEW(SerializedShader, kMemTempAlloc)();
    }
    transfer.Transfer(*parsedForm, "m_ParsedForm");
    if (parsedForm != m_ParsedForm)
        KAVRI_DELETE(parsedForm, kMemTempAlloc);

    // The platform table exists only while a transfer runs; a written Shader carries no programs.
    dynamic_array<uint32_t> platforms(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
    dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
    dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    if constexpr (TransferFunction::IsReading())
        UnpackPlatformPrograms(platforms, offsets, compressedLengths, decompressedLengths, compressedBlob);

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsWriting())
    {
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
        OnAfterRead();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)

void Shader::UnpackPlatformPrograms(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
    const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
    const dynamic_array<uint8_t>& compressedBlob)
{
    if (platforms.empty())
        return;
    const char* name = m_ParsedForm != nullptr ? m_ParsedForm->m_Name.c_str() : "";
    // The four arrays describe one table: data whose lengths disagree is not trusted at all.
    if (offsets.size() != platforms.size() || compressedLengths.size() != platforms.size() || decompressedLengths.size() != platforms.size())
    {
        ErrorStringObject(Format("Shader '%s' has a corrupt program table (%u platforms, %u offsets, %u compressed and %u decompressed lengths); its programs are not loaded.",
                              name, unsigned(platforms.size()), unsigned(offsets.size()), unsigned(compressedLengths.size()), unsigned(decompressedLengths.size()))
                              .c_str(),
            GetInstanceID());
        return;
    }
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    const int32_t index = FindCompilerPlatformIndex(platforms);
    if (decompressor != nullptr && size_t(index) < decompressedLengths.size())
    {
        if (DecompressPlatformPrograms(decompressor, compressedBlob, m_ProgramBlob, offsets[index], compressedLengths[index], decompressedLengths[index]) == kDecompressProgramsFailed)
            ErrorStringObject(Format("Shader '%s': the programs of shader compiler platform %u could not be decompressed; its programs are not loaded.", name, unsigned(platforms[index])).c_str(),
                GetInstanceID());
    }
    if (decompressor != nullptr)
        KAVRI_DELETE(decompressor, kMemTempAlloc);
}

void Shader::OnAfterRead()
{
    if (m_RuntimeShader == s_SharedErrorRuntimeShader)
    {
        m_RuntimeShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsRebuild = true;
    }
}

void Shader::OnLoaded()
{
    EnsureBuilt();
}

void Shader::EnsureBuilt()
{
    if (!m_NeedsRebuild && m_RuntimeShader != nullptr)
        return;
    RebuildRuntimeShader();
    RefreshSelection();
}

void Shader::RefreshSelection()
{
    if (m_RuntimeShader != nullptr)
    {
        m_RuntimeShader->UpdateSelection(this);
        FindShadowCasterPass();
    }
    else
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
}

void Shader::RebuildRuntimeShader()
{
    m_NeedsRebuild = false;
    if (m_RuntimeShader != s_SharedErrorRuntimeShader)
    {
        ForgetLastSetPass(GetInstanceID());
        DestroyOwnRuntimeShader();
    }
    m_RuntimeShader = nullptr;
    // Nothing to build from once the parsed form has been consumed: the shader keeps what it has.
    if (m_ParsedForm == nullptr)
    {
        UseSharedErrorRuntimeShader();
        return;
    }
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    m_RuntimeShader = CreateRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    KAVRI_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_ProgramBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_RuntimeShader == nullptr)
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_RuntimeShader = s_SharedErrorRuntimeShader;
    }
}

Shader* Shader::GetDependency(const char* name)
{
    if (m_RuntimeShader == nullptr || name == nullptr)
        return nullptr;
    const EngineString* shaderName = m_RuntimeShader->FindDependency(name);
    if (shaderName == nullptr || shaderName->empty())
        return nullptr;
    const ShaderMaterialsProvider& materials = GetShaderMaterialsProvider();
    if (materials.findShaderByName == nullptr)
        return nullptr;
    return materials.findShaderByName(*shaderName, m_Dependencies, m_ShaderIsBaked);
}

bool Shader::IsSupported() const
{
    return m_RuntimeShader != s_SharedErrorRuntimeShader;
}

int32_t Shader::GetSelectedSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetSelectedSubShaderIndex() : -1;
}

ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t* outPassIndex) const
{
    *outPassIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_RuntimeShader->GetSubShader(subShaderIndex);
    if (!subShader.CastsShadows())
        return nullptr;
    if (subShader.GetShadowCasterPass() != -1)
    {
        *outPassIndex = subShader.GetShadowCasterPass();
        return subShader.GetPass(subShader.GetShadowCasterPass());
    }
    *outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

bool Shader::GetProgramBlobEntry(uint32_t index, const uint8_t** outData, uint32_t* outSize) const
{
    *outData = nullptr;
    *outSize = 0;
    const uint64_t blobSize = m_ProgramBlob.size();
    if (blobSize < 4)
        return false;
    const uint8_t* blob = m_ProgramBlob.data();
    const uint32_t count = ReadWord(blob);
    // Every bound in 64 bits: stored counts, offsets and lengths come from data.
    if (index >= count || 4 + 8 * (uint64_t(index) + 1) > blobSize)
        return false;
    const uint32_t offset = ReadWord(blob + 4 + 8 * uint64_t(index));
    const uint32_t length = ReadWord(blob + 8 + 8 * uint64_t(index));
    if (uint64_t(offset) + length > blobSize)
        return false;
    *outData = blob + offset;
    *outSize = length;
    return true;
}

EngineString Shader::GetFileSafeName() const
{
    EngineString name(NamedObject::GetName(), kMemString);
    if (name.empty())
        name = GetName();
    for (size_t i = 0; i < name.size(); ++i)
        if (!IsValidFileNameChar(name[i]))
            name[i] = '-';
    return name;
}

bool IsSafeShaderFileName(const EngineString& name)
{
    if (name.empty() || name[0] == '.' || name == "..")
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F)
            return false;
    return true;
}

int32_t Shader::GetMaximumLOD() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_RuntimeShader != nullptr)
        m_RuntimeShader->SetMaximumLOD(lod, this);
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == s_GlobalMaximumLOD)
        return;
    s_GlobalMaximumLOD = lod;
    ReEvaluateAllShaders();
}

const EngineString& Shader::GetGlobalRenderPipeline()
{
    // Before the runtime initialiser (static initialisers) the name is empty.
    static const EngineString s_Empty;
    return s_GlobalRenderPipeline != nullptr ? *s_GlobalRenderPipeline : s_Empty;
}

void Shader::SetGlobalRenderPipeline(const EngineString& name)
{
    CreateGlobalRenderPipeline(&s_GlobalRenderPipeline);
    if (*s_GlobalRenderPipeline == name)
        return;
    *s_GlobalRenderPipeline = name;
    ReEvaluateAllShaders();
}

Shader* GetBuiltinErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    Object* found = FindBuiltinResource(GetBuiltinResources(), Shader::GetTypeRecord(), EngineString("Internal-ErrorShader.shader"));
    s_ErrorShader = static_cast<Shader*>(found);
    if (s_ErrorShader != nullptr)
        s_SharedErrorRuntimeShader = s_ErrorShader->m_RuntimeShader;
    return s_ErrorShader;
}

void LoadBuiltinErrorShader()
{
    GetBuiltinErrorShader();
}

Shader* GetBuiltinClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = static_cast<Shader*>(FindBuiltinResource(GetBuiltinResources(), Shader::GetTypeRecord(), EngineString("Internal-Clear.shader")));
    return s_ClearShader;
}

Shader* GetCachedErrorShader()
{
    return s_ErrorShader;
}

void ForgetCachedErrorShader(Shader* shader)
{
    if (s_ErrorShader == shader)
        s_ErrorShader = nullptr;
}

RuntimeShader* GetSharedErrorRuntimeShader()
{
    return s_SharedErrorRuntimeShader;
}

void ReleaseErrorRuntimeShader()
{
    DestroyRuntimeShader(s_SharedErrorRuntimeShader);
    s_SharedErrorRuntimeShader = nullptr;
    if (s_ErrorShader != nullptr)
        s_ErrorShader->m_RuntimeShader = nullptr;
}

void ReleaseBuiltinShaders()
{
    ReleaseErrorRuntimeShader();
    s_GlobalMaximumLODWasReset = false;
    s_ClearShader = nullptr;
}

void ScheduleShaderDrop(Shader* shader)
{
    s_PendingMutex.Lock();
    s_PendingDrop.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    s_PendingMutex.Unlock();
}

void ScheduleShaderRecheck(Shader* shader)
{
    s_PendingMutex.Lock();
    s_PendingRecheck.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    s_PendingMutex.Unlock();
}

void ProcessPendingShaderChanges()
{
    s_PendingMutex.Lock();
    if (s_PendingRecheck.empty() && s_PendingDrop.empty())
    {
        s_PendingMutex.Unlock();
        return;
    }
    for (size_t i = 0; i < s_PendingRecheck.size(); ++i)
    {
        const int32_t instanceID = s_PendingRecheck[i];
        if (instanceID == 0)
            continue;
        Shader* shader = PPtr<Shader>(instanceID).Get();
        if (shader == nullptr || shader->m_RuntimeShader == s_SharedErrorRuntimeShader)
            continue;
        const int32_t left = shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCasterPass();
        if (left == 0)
            s_PendingDrop.push_back(instanceID);
    }
    s_PendingRecheck.clear_dealloc();
    for (size_t i = 0; i < s_PendingDrop.size(); ++i)
    {
        const int32_t instanceID = s_PendingDrop[i];
        if (instanceID == 0)
            continue;
        Shader* shader = PPtr<Shader>(instanceID).Get();
        if (shader == nullptr || shader->m_RuntimeShader == s_SharedErrorRuntimeShader)
            continue;
        ForgetLastSetPass(instanceID);
        shader->DestroyOwnRuntimeShader();
        shader->UseSharedErrorRuntimeShader();
    }
    s_PendingDrop.clear_dealloc();
    GetShaderMaterialsProvider().replaceShaderInMaterials(nullptr);
    s_PendingMutex.Unlock();
}

int32_t GetShaderCompilerPlatform(int32_t renderer)
{
    if (renderer < 0 || renderer >= int32_t(sizeof(kRendererPlatforms) / sizeof(kRendererPlatforms[0])))
        return 21;
    return kRendererPlatforms[renderer];
}

int32_t FindCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    GfxDevice* device = GetBackendGfxDevice();
    // Without a device, as on the null device: the first entry, silently.
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return 0;
    const uint32_t wanted = uint32_t(GetShaderCompilerPlatform(device->GetRenderer()));
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return int32_t(i);
    ErrorStringObject(Format("Desired shader compiler platform %u is not available in shader blob", wanted).c_str(), 0);
    return 0;
}

DecompressProgramsResult DecompressPlatformPrograms(Decompressor* decompressor, const dynamic_array<uint8_t>& compressedBlob,
    dynamic_array<uint8_t>& out, uint32_t offset, uint32_t compressedLength, uint32_t decompressedLength)
{
    if (uint64_t(offset) >= compressedBlob.size() || compressedLength == 0 || decompressedLength == 0)
        return kDecompressProgramsSkipped;
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
    {
        out.clear_dealloc();
        return kDecompressProgramsFailed;
    }
    out.resize_uninitialized(decompressedLength);
    if (out.size() != decompressedLength)
    {
        out.clear_dealloc();
        return kDecompressProgramsFailed;
    }
    uint32_t sourceSize = compressedLength;
    uint32_t destinationSize = decompressedLength;
    if (!decompressor->Decompress(compressedBlob.data() + offset, &sourceSize, out.data(), &destinationSize) || destinationSize != decompressedLength)
    {
        out.clear_dealloc();
        return kDecompressProgramsFailed;
    }
    return kDecompressProgramsDone;
}

void InvalidateMaterialsUsingShader(Shader* shader)
{
    if (shader != nullptr)
        GetShaderMaterialsProvider().invalidateMaterialsUsingShader(shader);
}

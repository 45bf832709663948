// Shader: the asset every other subsystem reaches a shader through. It keeps the parsed form and
// the running platform's program blob until its runtime form is built; a shader that cannot run
// uses the shared runtime form of the built-in error shader.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

class Decompressor;
class RuntimeShader;
class ShaderPass;
struct SerializedShader;

class Shader : public NamedObject
{
public:
    Shader(MemLabel label, ObjectCreationMode mode);
    ~Shader() override;

    static Object* Produce(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    const char* GetName() const override { return GetShaderName().c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual const EngineString& GetShaderName() const { return m_ShaderName; }

    // Right after a read: a shader on the shared error form drops it and waits for a rebuild.
    void OnAfterRead();
    void EnsureBuilt();
    void RebuildRuntimeShader();
    void RefreshSelection();

    bool IsSupported() const;
    int32_t GetSelectedSubShaderIndex() const;
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t* outPassIndex) const;
    // Both outs zero first; false for an empty blob, an index past the table or an entry that does
    // not lie inside the blob.
    bool GetProgramBlobEntry(uint32_t index, const uint8_t** outData, uint32_t* outSize) const;
    // The shader filling a named dependency of the runtime form (found by name among the
    // dependencies, only there when the shader is baked); null when there is none.
    Shader* GetDependency(const char* name);
    // The object name (else the shader name) with every character a file name cannot hold as '-'.
    EngineString GetFileSafeName() const;

    int32_t GetMaximumLOD() const;
    void SetMaximumLOD(int32_t lod);
    static int32_t GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int32_t lod);
    static const EngineString& GetGlobalRenderPipeline();
    static void SetGlobalRenderPipeline(const EngineString& name);

    RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    const dynamic_array<uint8_t>& GetProgramBlob() const { return m_ProgramBlob; }
    const dynamic_array<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    bool NeedsRebuild() const { return m_NeedsRebuild; }

private:
    friend void ReleaseBuiltinShaders();
    friend void ReleaseErrorRuntimeShader();
    friend Shader* GetBuiltinErrorShader();
    friend void ProcessPendingShaderChanges();

    // The read transfer's platform table: the running platform's entry, bounded and unpacked.
    void UnpackPlatformPrograms(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
        const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
        const dynamic_array<uint8_t>& compressedBlob);
    void DestroyOwnRuntimeShader();
    void UseSharedErrorRuntimeShader();
    void FindShadowCasterPass();

    RuntimeShader* m_RuntimeShader;
    ShaderPass* m_ShadowCasterPass;
    int32_t m_ShadowCasterPassIndex;
    EngineString m_ShaderName;
    dynamic_array<uint8_t> m_ProgramBlob;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked;
    bool m_NeedsRebuild;
    SerializedShader* m_ParsedForm;
};

// The built-in shaders, found among the built-in resources on first use and cached.
Shader* GetBuiltinErrorShader();
void LoadBuiltinErrorShader();
Shader* GetBuiltinClearShader();
Shader* GetCachedErrorShader();
void ForgetCachedErrorShader(Shader* shader);
// The error shader's runtime form, shared by every shader that cannot run; null until it exists.
RuntimeShader* GetSharedErrorRuntimeShader();
// Engine cleanup: the shared error form is destroyed, the clear shader forgotten and the next start
// resets the global level of detail. The second form only destroys the shared error form.
void ReleaseBuiltinShaders();
void ReleaseErrorRuntimeShader();

// Deferred from rendering (possibly on job threads) to the player loop's shader step.
void ScheduleShaderDrop(Shader* shader);
void ScheduleShaderRecheck(Shader* shader);
void ProcessPendingShaderChanges();

// The shader compiler platform whose programs a device of that renderer number runs.
int32_t GetShaderCompilerPlatform(int32_t renderer);
// Index of the running device's platform in a stored platform list; 0 (reported unless the device
// is the null device) when the list lacks it.
int32_t FindCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms);

enum DecompressProgramsResult
{
    kDecompressProgramsSkipped = 0,
    kDecompressProgramsDone = 1,
    kDecompressProgramsFailed = 2,
};
// Unpacks one platform entry into out (grown to the decompressed length). Skipped, leaving out as
// it was, for an offset outside the blob or a zero length; failed, leaving out empty, when the
// entry runs past the blob or the data does not decompress to its stated length.
DecompressProgramsResult DecompressPlatformPrograms(Decompressor* decompressor, const dynamic_array<uint8_t>& compressedBlob,
    dynamic_array<uint8_t>& out, uint32_t offset, uint32_t compressedLength, uint32_t decompressedLength);

void InvalidateMaterialsUsingShader(Shader* shader);

// What a caller of GetFileSafeName checks before building a path from the result: not empty, not
// "..", no leading '.', no control characters.
bool IsSafeShaderFileName(const EngineString& name);

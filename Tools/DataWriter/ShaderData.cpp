// Shader objects for data files: program blobs, LZ4 platform entries and a small parsed form.
#include "Tools/DataWriter/ShaderData.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"
#include "Tools/DataWriter/VulkanBuiltinShaders.h"
#include "Tools/DataWriter/VulkanFontShaders.h"
#include "Tools/DataWriter/VulkanSpriteShaders.h"
#include "Tools/DataWriter/VulkanParticleShaders.h"
#include "Tools/DataWriter/VulkanUIShaders.h"

#include <cstring>
#include <lz4.h>
#include <lz4hc.h>

// Builds shader objects for data files by pairing a parsed form with one compressed program blob
// per platform. MakeGLSLShaderData leads: it points the parsed form's sub-program records at blob
// entries, then writes entries for each platform, joins them with BuildShaderProgramBlob and
// stores them through ShaderFileData::AddPlatform. The records are shared by the tables, so each
// table must hold two entries per variant in the same order. Vulkan entries are built from named
// modules and added last. The smaller helpers make pieces of parsed forms and GLSL text. The
// vertex body below takes position w as 1, adding the last world matrix column unscaled.
const char kObjectToClipVertexStage[] =
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "}\n";

namespace
{
    // The sub-program blob layout the built-in shaders' entries are written in.
    constexpr uint32_t kBuiltinShaderBlobVersion = 201708220u;

    // Writes the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
    void AppendWord(std::vector<uint8_t>& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }

    // Vulkan program code: the flags word, {offset, size} of the five stages (vertex, fragment,
    // hull, domain, geometry; size 0 for an absent one), then each present stage in SMOL-V. Empty
    // when a module is unknown or does not encode.
    std::vector<uint8_t> BuildVulkanProgramCode(const VulkanPassProgram& program)
    {
        constexpr uint32_t kStageCount = 5;
        std::vector<uint8_t> code;
        // The flags word and ten zero words reserve a 44-byte head. The stage loop fills the first
        // two pairs; hull, domain and geometry keep size 0 and so read as absent.
        AppendWord(code, 0);
        for (uint32_t i = 0; i < 2 * kStageCount; ++i)
            AppendWord(code, 0);
        const char* modules[2] = {program.vertexModule, program.fragmentModule};
        for (uint32_t stage = 0; stage < 2; ++stage)
        {
            // The lookup counts 32-bit words while the encoder takes bytes, hence the factor of 4
            // below. A null module name finds nothing, so a pass needs both its vertex and its
            // fragment module.
            size_t wordCount = 0;
            const uint32_t* words = FindVulkanBuiltinModule(modules[stage], wordCount);
            dynamic_array<uint8_t> encoded(kMemTempAlloc);
            if (words == nullptr || !SmolvEncode(words, wordCount * 4, encoded, 0))
                return {};
            // The offset counts from the start of the code and must be taken before the insert
            // below. If the vertex stage encodes to 100 bytes, its pair is {44, 100} at byte 4,
            // and the fragment pair at byte 12 starts with 144.
            const uint32_t entry[2] = {uint32_t(code.size()), uint32_t(encoded.size())};
            std::memcpy(code.data() + 4 + 8 * stage, entry, sizeof(entry));
            code.insert(code.end(), encoded.begin(), encoded.end());
        }
        return code;
    }

    // The vertex slot's entry: the code, the channels (input location n reads channel n) and the
    // parameter records; no loose parameters, every value sits in a stage's uniform block.
    std::vector<uint8_t> BuildVulkanEntry(const VulkanPassProgram& program, const std::vector<uint8_t>& code, const std::vector<std::string>& keywords)
    {
        SubProgramBlobWriter entry;
        entry.Header(kBuiltinShaderBlobVersion, uint32_t(kShaderGpuProgramSPIRV), keywords);
        entry.Word(uint32_t(code.size())).Bytes(code.data(), code.size());
        // Pairs each set bit of the mask with 12 plus its channel number: mask 0x9 gives (0, 12)
        // and (3, 15).
        std::vector<std::pair<int32_t, int32_t>> channels;
        for (int32_t channel = 0; channel < 32; ++channel)
            if ((program.channelMask >> channel) & 1u)
                channels.emplace_back(channel, 12 + channel);
        entry.Channels(program.channelMask, channels);
        // The extra one counts the record for loose parameters, written next with zeros. The count
        // must match the records that follow, since they are written back to back.
        entry.Word(uint32_t(1 + program.buffers.size()));
        entry.String("").Word(0).Word(0).Word(0);
        for (const VulkanProgramBuffer& buffer : program.buffers)
        {
            // A value with rows 0 is written as a vector, with row count 1 and the matrix flag
            // off; one with rows 4 keeps 4 and sets the flag. The value count written here must
            // equal the parameters the loop writes.
            entry.String(buffer.name).Word(uint32_t(buffer.size)).Word(uint32_t(buffer.values.size()));
            for (const VulkanProgramValue& value : buffer.values)
                entry.Parameter(value.name, kShaderValueFloat, uint32_t(value.rows != 0 ? value.rows : 1), uint32_t(value.columns),
                    value.rows != 0, uint32_t(value.arraySize), uint32_t(value.offset));
            // Closes the buffer's record, in the same place as the last zero word of the loose
            // record above.
            entry.Word(0);
        }
        // One count covers both loops below: two buffers and one texture give 3, buffers first.
        entry.Word(uint32_t(program.buffers.size() + program.textures.size()));
        for (const VulkanProgramBuffer& buffer : program.buffers)
            entry.Binding(buffer.name, 1, buffer.bindingWord, 0);
        // No separate sampler: each texture is a combined image and sampler.
        for (const VulkanProgramTexture& texture : program.textures)
            entry.Binding(texture.name, 0, texture.bindingWord, 0xFFFFFF00u | uint32_t(texture.dimension), true, texture.multisampled ? 1 : 0);
        return entry.bytes;
    }

    // The Vulkan table of MakeGLSLShaderData's entry order; false (nothing added) when a pass has
    // no Vulkan form or its modules cannot be written.
    bool AddVulkanPlatform(ShaderFileData& data, const std::vector<GLSLPassText>& passes)
    {
        // Entries gather here and reach the data only after every pass has succeeded, so a failure
        // halfway leaves no partial table behind.
        std::vector<std::vector<uint8_t>> entries;
        for (const GLSLPassText& text : passes)
        {
            if (text.vulkan == nullptr)
                return false;
            const std::vector<uint8_t> code = BuildVulkanProgramCode(*text.vulkan);
            if (code.empty())
                return false;
            entries.push_back(BuildVulkanEntry(*text.vulkan, code, text.keywords));
            // The vertex entry already carries both stages, so this one has no code, channels,
            // parameter records or bindings. It still has to be present to keep the next pass on
            // an even index.
            SubProgramBlobWriter fragment;
            fragment.Header(kBuiltinShaderBlobVersion, uint32_t(kShaderGpuProgramSPIRV), text.keywords).Code("").Channels(0, {}).Word(0).Word(0);
            entries.push_back(fragment.bytes);
        }
        // With no passes at all there is nothing to write, and no Vulkan table is added.
        if (entries.empty())
            return false;
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(kGfxRendererVulkan)), BuildShaderProgramBlob(entries));
        return true;
    }
}

// Searches the tables in turn and returns the first match, so a name repeated in a later table is
// never reached. The words belong to the table; the caller must not free them.
const uint32_t* FindVulkanBuiltinModule(const char* name, size_t& outWordCount)
{
    // Cleared first, so a failed lookup reports zero words along with the null result.
    outWordCount = 0;
    for (const VulkanBuiltinShader& module : kVulkanBuiltinShaders)
        if (name != nullptr && std::strcmp(module.name, name) == 0)
        {
            outWordCount = module.wordCount;
            return module.words;
        }
    // The user-interface shaders' modules are generated into a table of their own.
    for (const VulkanUIShader& module : kVulkanUIShaders)
        if (name != nullptr && std::strcmp(module.name, name) == 0)
        {
            outWordCount = module.wordCount;
            return module.words;
        }
    // So is the font shader's.
    for (const VulkanFontShader& module : kVulkanFontShaders)
        if (name != nullptr && std::strcmp(module.name, name) == 0)
        {
            outWordCount = module.wordCount;
            return module.words;
        }
    // And the sprite shader's.
    for (const VulkanSpriteShader& module : kVulkanSpriteShaders)
        if (name != nullptr && std::strcmp(module.name, name) == 0)
        {
            outWordCount = module.wordCount;
            return module.words;
        }
    // And the particle shader's.
    for (const VulkanParticleShader& module : kVulkanParticleShaders)
        if (name != nullptr && std::strcmp(module.name, name) == 0)
        {
            outWordCount = module.wordCount;
            return module.words;
        }
    return nullptr;
}

// Offsets count from the start of the blob, past the count word and the table. Entries of 10 and 6
// bytes give offsets 20 and 30 and a blob of 36 bytes. An empty entry still gets its pair, so
// indices stay stable.
std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> blob;
    AppendWord(blob, uint32_t(entries.size()));
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        AppendWord(blob, offset);
        AppendWord(blob, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        blob.insert(blob.end(), entry.begin(), entry.end());
    return blob;
}

// Each body is followed by a line break before its #endif, so the bodies need not end in one
// themselves.
std::string MakeSplitGLSLProgram(const char* vertexBody, const char* fragmentBody)
{
    std::string text = "#ifdef VERTEX\n#version 330\n";
    text += vertexBody;
    text += "\n#endif\n#ifdef FRAGMENT\n#version 330\n";
    text += fragmentBody;
    text += "\n#endif\n";
    return text;
}

// Entry i of the four lists describes one platform together, so they must grow in step.
void ShaderFileData::AddPlatform(uint32_t platform, const std::vector<uint8_t>& programBlob)
{
    // LZ4_compressBound gives the worst-case size, so incompressible input still fits.
    std::vector<char> packed(size_t(LZ4_compressBound(int(programBlob.size()))));
    // The fast compressor hashes differently on 32- and 64-bit builds past 64 KiB of input, so
    // both builds would write different bytes for the same shader; the high-compression one
    // writes the same block format identically everywhere.
    const int packedSize = LZ4_compress_HC(reinterpret_cast<const char*>(programBlob.data()), packed.data(), int(programBlob.size()), int(packed.size()), LZ4HC_CLEVEL_DEFAULT);
    platforms.push_back(platform);
    // Must be read before the packed bytes are appended: if the first platform packs to 300 bytes,
    // the second one's offset is 300.
    offsets.push_back(uint32_t(compressedBlob.size()));
    compressedLengths.push_back(uint32_t(packedSize));
    // An LZ4 block does not store its unpacked size, so a reader needs this to size its buffer.
    decompressedLengths.push_back(uint32_t(programBlob.size()));
    for (int i = 0; i < packedSize; ++i)
        compressedBlob.push_back(uint8_t(packed[size_t(i)]));
}

// The variants are marked as OpenGL core programs, unlike those of MakeGLSLShaderData, which leave
// the type 0. A form made here can be passed on to that method, which replaces the variants.
SerializedShader MakeSimpleParsedShader(const char* name)
{
    SerializedShader shader;
    shader.m_Name = name;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Type = kSerializedPropertyColor;
    // Every component is set to 1, so the default is opaque white.
    for (float& value : color.m_DefValue)
        value = 1.0f;
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader subShader;
    SerializedPass pass;
    // The bit number is the slot number: slots 1 (vertex) and 2 (fragment) give mask 6, matching
    // the loop below. Slot 0 stays unused.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int slot = 1; slot <= 2; ++slot)
    {
        SerializedSubProgram program;
        program.m_BlobIndex = uint32_t(slot - 1);
        program.m_GpuProgramType = kShaderGpuProgramGLCore32;
        pass.m_Programs[slot].m_SubPrograms.push_back(program);
    }
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

SerializedShaderFloatValue MakeShaderValue(float value)
{
    SerializedShaderFloatValue result;
    result.val = value;
    return result;
}

// The dimension matters for textures alone; for other types it is ignored and the default value
// stays as constructed.
SerializedProperty MakeShaderProperty(const char* name, int32_t type, int32_t texDim)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    if (type == kSerializedPropertyTexture)
    {
        property.m_DefTexture.m_DefaultName = "black";
        property.m_DefTexture.m_TexDim = texDim;
    }
    return property;
}

SerializedShaderState MakeOverlayPassState(const char* name)
{
    SerializedShaderState state;
    state.m_Name = name;
    // 8 is the "always" comparison, used again for the stencil tests below.
    state.zTest = MakeShaderValue(8.0f);
    state.zWrite = MakeShaderValue(0.0f);
    state.culling = MakeShaderValue(0.0f);
    // The list holds pointers so that the loop changes the state's own members; a braced list of
    // the objects would hold copies.
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = 8.0f;
    return state;
}

// Both bodies must end in a line break, because #endif follows them directly and a directive has
// to start its own line. The version line is repeated since each stage is compiled as a separate
// shader.
std::string MakeGLSLProgramText(const GLSLPassText& text, bool es)
{
    std::string version = "#version 330\n";
    if (es)
    {
        version = "#version " + std::to_string(text.esVersion) + " es\nprecision highp float;\nprecision highp int;\n";
        // GLSL ES gives these sampler types no default precision, so one must be declared. The
        // multisampled types are named only from the version that has them: 2D from 310, arrays
        // from 320.
        version += "precision highp sampler2DArray;\n";
        if (text.esVersion >= 310)
            version += "precision highp sampler2DMS;\n";
        if (text.esVersion >= 320)
            version += "precision highp sampler2DMSArray;\n";
    }
    std::string program = "#ifdef VERTEX\n" + version + text.vertex + "#endif\n#ifdef FRAGMENT\n" + version + text.fragment + "#endif\n";
    return program;
}

// Wraps each pass text in a list of its own, so passes A and B become {A} and {B}, each with a
// single variant.
ShaderFileData MakeGLSLShaderData(const char* name, SerializedShader parsed, const std::vector<GLSLPassText>& passes)
{
    std::vector<std::vector<GLSLPassText>> passVariants;
    for (const GLSLPassText& text : passes)
        passVariants.push_back({text});
    return MakeGLSLShaderData(name, std::move(parsed), passVariants);
}

ShaderFileData MakeGLSLShaderData(const char* name, SerializedShader parsed, const std::vector<std::vector<GLSLPassText>>& passVariants)
{
    ShaderFileData data;
    data.m_Name = name;
    // Runs on across passes and sub-shaders. A first pass with two variants takes entries 0 to 3,
    // and the next pass starts at 4.
    uint32_t entry = 0;
    size_t passIndex = 0;
    // Keeps the variants in the order their indices were given out. The platform loops below walk
    // this list, which is what makes the indices right in every table.
    std::vector<GLSLPassText> flat;
    for (SerializedSubShader& subShader : parsed.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
        {
            // Programs already in the parsed form are dropped, so its records refer to nothing but
            // the entries written here.
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            for (int slot = 1; slot <= 2; ++slot)
                pass.m_Programs[slot].m_SubPrograms.clear();
            // A pass beyond the end of the list gets no variants, and surplus lists are ignored.
            // The conditional yields a temporary copy, which the const reference keeps alive for
            // the rest of the loop body.
            const std::vector<GLSLPassText>& variants = passIndex < passVariants.size() ? passVariants[passIndex] : std::vector<GLSLPassText>{};
            ++passIndex;
            for (const GLSLPassText& text : variants)
            {
                for (int slot = 1; slot <= 2; ++slot)
                {
                    SerializedSubProgram variant;
                    variant.m_BlobIndex = entry + uint32_t(slot - 1);
                    variant.m_GpuProgramType = 0;
                    // The same keywords go into the blob entry's header below, so the record and
                    // its entry agree.
                    for (const std::string& keyword : text.keywords)
                        variant.m_KeywordSet.Enable(GetOrCreateShaderKeyword(keyword.c_str()));
                    pass.m_Programs[slot].m_SubPrograms.push_back(variant);
                }
                entry += 2;
                flat.push_back(text);
            }
        }
    // Moved only once the loops are done, as they edit the passes in place.
    data.m_ParsedForm = std::move(parsed);
    for (bool es : {false, true})
    {
        const int32_t type = es ? int32_t(kShaderGpuProgramGLES3) : int32_t(kShaderGpuProgramGLCore32);
        const int32_t renderer = es ? int32_t(kGfxRendererOpenGLES3x) : int32_t(kGfxRendererOpenGLCore);
        std::vector<std::vector<uint8_t>> entries;
        for (const GLSLPassText& text : flat)
        {
            // The one-text program in the vertex entry serves both stages, so the fragment entry
            // is written without code.
            SubProgramBlobWriter vertex;
            vertex.Header(kBuiltinShaderBlobVersion, uint32_t(type), text.keywords).Code(MakeGLSLProgramText(text, es)).Channels(0, {}).Word(0).Word(0);
            SubProgramBlobWriter fragment;
            fragment.Header(kBuiltinShaderBlobVersion, uint32_t(type), text.keywords).Code("").Channels(0, {}).Word(0).Word(0);
            entries.push_back(vertex.bytes);
            entries.push_back(fragment.bytes);
        }
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(renderer)), BuildShaderProgramBlob(entries));
    }
    // The result is not needed: when a pass has no Vulkan form, the shader simply keeps its two
    // OpenGL tables.
    AddVulkanPlatform(data, flat);
    return data;
}

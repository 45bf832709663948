// Reflection of linked GLSL programs.
#include "Runtime/GfxDevice/opengles/GLSLReflectionGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GLSLUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
// GL is given this as the full buffer size including the terminator, so a name can hold at most
// 1023 characters and longer ones arrive cut.
constexpr GLsizei kNameBufferSize = 1024;
// Struct arrays longer than this are taken for a corrupt name.
constexpr int kMaxStructArrayIndex = 65535;
// Storage-buffer bindings above this are taken for a corrupt answer.
constexpr GLint kMaxStorageBinding = 1023;

// GL may report any length: the name ends inside the buffer whatever it says.
size_t TerminateName(char* buffer, GLsizei length)
{
    // The clamp leaves room for the terminator: a reported length of 2000 ends the string at index
    // 1023, a negative one at 0. Callers clear the first byte beforehand, so a call that writes
    // nothing yields an empty name.
    const GLsizei bounded = std::clamp<GLsizei>(length, 0, kNameBufferSize - 1);
    buffer[bounded] = 0;
    return std::strlen(buffer);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The length must be that of the text. It is compared first so that the subtraction can't point
// before the start of a short string.
bool EndsWith(const char* text, size_t length, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return length >= n && std::strcmp(text + length - n, suffix) == 0;
}

// One digit of a vectorized matrix name, 0 when it is no digit.
int ReadDimensionDigit(char c)
{
    const char digit[2] = {c, 0};
    return int(std::strtol(digit, nullptr, 10));
}

// Rows pick the line and columns the entry, both from 2 to 4; the caller checks that range, as
// nothing here does. GL names these types columns first, so 2 rows by 3 columns gives
// GL_FLOAT_MAT3x2.
GLenum VectorizedMatrixType(int rows, int columns)
{
    static const GLenum kTypes[3][3] = {
        {GL_FLOAT_MAT2, GL_FLOAT_MAT3x2, GL_FLOAT_MAT4x2},
        {GL_FLOAT_MAT2x3, GL_FLOAT_MAT3, GL_FLOAT_MAT4x3},
        {GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x4, GL_FLOAT_MAT4},
    };
    return kTypes[rows - 2][columns - 2];
}

struct VectorType
{
    GLenum type;
    int32_t baseType;
    uint8_t components;
};
// Each GL type occurs once here and in the matrix table, and the two share none. The lookup loops
// therefore need no break to add a parameter at most once.
constexpr VectorType kVectorTypes[] = {
    {GL_FLOAT, kShaderValueFloat, 1}, {GL_FLOAT_VEC2, kShaderValueFloat, 2}, {GL_FLOAT_VEC3, kShaderValueFloat, 3},
    {GL_FLOAT_VEC4, kShaderValueFloat, 4}, {GL_INT, kShaderValueInt, 1}, {GL_INT_VEC2, kShaderValueInt, 2},
    {GL_INT_VEC3, kShaderValueInt, 3}, {GL_INT_VEC4, kShaderValueInt, 4}, {GL_BOOL, kShaderValueBool, 1},
    {GL_BOOL_VEC2, kShaderValueBool, 2}, {GL_BOOL_VEC3, kShaderValueBool, 3}, {GL_BOOL_VEC4, kShaderValueBool, 4},
    {GL_UNSIGNED_INT, kShaderValueUInt, 1}, {GL_UNSIGNED_INT_VEC2, kShaderValueUInt, 2},
    {GL_UNSIGNED_INT_VEC3, kShaderValueUInt, 3}, {GL_UNSIGNED_INT_VEC4, kShaderValueUInt, 4},
};

// Rows and columns are stored in the reverse of GL's naming order: GL_FLOAT_MAT2x4 has 2 columns
// of 4 rows and is listed as 4, 2.
struct MatrixType
{
    GLenum type;
    uint8_t rows;
    uint8_t columns;
};
constexpr MatrixType kMatrixTypes[] = {
    {GL_FLOAT_MAT2, 2, 2}, {GL_FLOAT_MAT3, 3, 3}, {GL_FLOAT_MAT4, 4, 4}, {GL_FLOAT_MAT2x3, 3, 2}, {GL_FLOAT_MAT2x4, 4, 2},
    {GL_FLOAT_MAT3x2, 2, 3}, {GL_FLOAT_MAT3x4, 4, 3}, {GL_FLOAT_MAT4x2, 2, 4}, {GL_FLOAT_MAT4x3, 3, 4},
};

// Sets bufferImage only when it returns true; otherwise the caller's value stays as it was.
bool IsImageType(GLenum type, bool& bufferImage)
{
    switch (type)
    {
        case GL_IMAGE_BUFFER:
        case GL_INT_IMAGE_BUFFER:
        case GL_UNSIGNED_INT_IMAGE_BUFFER: bufferImage = true; return true;
        case GL_IMAGE_2D:
        case GL_IMAGE_3D:
        case GL_IMAGE_CUBE:
        case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D:
        case GL_INT_IMAGE_3D:
        case GL_INT_IMAGE_CUBE:
        case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D:
        case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: bufferImage = false; return true;
        default: return false;
    }
}

// An atomic counter waiting to be paired with the storage block of the same name. The offset is
// its byte position inside the counter buffer.
struct CounterEntry
{
    int32_t nameID;
    int32_t binding;
    int32_t offset;
};

// One slot per storage binding. The defaults describe a binding that no block uses, and the
// negative name marks such a gap.
struct StorageRow
{
    int32_t nameID = -1;
    int32_t binding = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

GLint GetActiveUniformValue(CallLayerGLES& api, GLuint program, GLuint index, GLenum property)
{
    // GL leaves the output alone when a query fails, so -1 covers both a failure and the answer
    // for a uniform that lies in no block.
    GLint value = -1;
    api.gl.glGetActiveUniformsiv(program, 1, &index, property, &value);
    return value;
}

GLint GetResourceValue(CallLayerGLES& api, GLuint program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = -1;
    api.gl.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

const char* NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name.GetName();
}

void Report(unsigned mode, const EngineString& message, int32_t instanceID)
{
    // File and line passed on are those of this helper for every message, so the text itself has
    // to name the parameter concerned.
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, mode, instanceID);
}
}

// Fills the parameters in a fixed order: uniform blocks and counter buffers first, because the
// uniform loop indexes both lists, then uniforms, then storage blocks, which use up the counters
// the uniform loop collected. Samplers are assigned with glUniform1i, which acts on the program in
// use, so this program must be current. A null table skips the recording of uniform indices. A
// uniform that can't be handled is left out and the loop goes on.
void ReflectGLSLProgram(CallLayerGLES& api, GLuint program, GpuProgramParameters& parameters, ShaderPropertyNameSet* usage,
    GLSLUniformIndexTable* table, int32_t instanceID)
{
    const GraphicsCaps& caps = api.GetCaps();
    const bool uniformBuffers = caps.glCaps.hasUniformBuffers;
    const bool compute = caps.HasShaderCaps(kShaderRequireCompute);
    char name[kNameBufferSize];

    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    if (uniformBuffers)
    {
        GLint blockCount = 0;
        api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        buffers.clear();
        // A negative count would turn into a huge size once converted, hence the lower bound of 0.
        buffers.reserve(size_t(std::max(blockCount, 0)));
        for (GLint i = 0; i < blockCount; ++i)
        {
            // Block i is tied to binding point i, which is why bindIndex below is simply i.
            api.gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
            GLsizei length = 0;
            name[0] = 0;
            api.gl.glGetActiveUniformBlockName(program, GLuint(i), kNameBufferSize, &length, name);
            TerminateName(name, length);
            GLint size = 0;
            api.gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            GpuProgramParameters::ConstantBuffer buffer;
            buffer.nameId = PropertyNameToID(name);
            buffer.size = size;
            buffer.bindIndex = i;
            buffer.kind = std::strncmp(name, "KavriInstancing", 15) == 0 ? 1 : 0;
            // One entry is added per block in GL's order, even if its name came back empty, so a
            // uniform's block index can be used directly as an index into this list.
            buffers.push_back(std::move(buffer));
        }
    }

    std::vector<int32_t>& counterBindings = parameters.GetCounterBufferBindings();
    if (compute)
    {
        GLint counterBufferCount = 0;
        api.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBufferCount);
        counterBindings.clear();
        counterBindings.reserve(size_t(std::max(counterBufferCount, 0)));
        // The position in this list is the atomic counter buffer index that GL reports for a
        // counter uniform, so no entry may be skipped.
        for (GLint i = 0; i < counterBufferCount; ++i)
            counterBindings.push_back(GetResourceValue(api, program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), GL_BUFFER_BINDING));
    }

    std::map<GLint, int32_t> locationToIndex;
    std::vector<CounterEntry> counters;
    int32_t textureUnit = 0;
    GLint uniformCount = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint j = 0; j < uniformCount; ++j)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        api.gl.glGetActiveUniform(program, GLuint(j), kNameBufferSize, &length, &size, &type, name);
        // The length returned here is kept in step with every later cut of the name, because the
        // suffix tests below count back from it.
        size_t nameLength = TerminateName(name, length);
        if (StartsWith(name, "gl_"))
            continue;
        GLint location = api.gl.glGetUniformLocation(program, name);
        GLint blockIndex = -1;
        // Block members and atomic counters have no location. For them the variable carries a byte
        // offset instead, and blockIndex tells which block or, for a counter, which counter buffer
        // the offset belongs to.
        if (location == -1 && uniformBuffers)
        {
            location = GetActiveUniformValue(api, program, GLuint(j), GL_UNIFORM_OFFSET);
            blockIndex = GetActiveUniformValue(api, program, GLuint(j), GL_UNIFORM_BLOCK_INDEX);
            if (blockIndex < 0 && compute)
                blockIndex = GetResourceValue(api, program, GL_UNIFORM, GLuint(j), GL_ATOMIC_COUNTER_BUFFER_INDEX);
        }
        // Only real locations are recorded. Offsets of block members are small numbers too and
        // would collide with them as keys.
        if (table != nullptr && blockIndex == -1 && location != -1)
            locationToIndex[location] = j;

        int32_t structIndex = -1;
        EngineString structName;
        EngineString memberName;
        EngineString error;
        int arrayIndex = 0;
        if (ParseStructUniformName(name, &structName, &memberName, &arrayIndex, &error))
        {
            if (!uniformBuffers)
            {
                Report(kLogModeWarning, Format("GLSL: ignoring struct parameter '%s'.", name), instanceID);
                continue;
            }
            if (blockIndex == -1)
            {
                Report(kLogModeError, Format("GLSL: struct parameter '%s' resides outside of a uniform block.", name), instanceID);
                continue;
            }
            // The first problem found is kept, since later checks run only while the error is
            // empty. The block index has to be proven in range before it is used on the buffer
            // list.
            if (error.empty() && (arrayIndex < 0 || arrayIndex > kMaxStructArrayIndex))
                error = Format("array index of struct parameter '%s' is out of range", name);
            if (error.empty() && (blockIndex < 0 || size_t(blockIndex) >= buffers.size()))
                error = Format("struct parameter '%s' names no uniform block", name);
            if (!error.empty())
            {
                Report(kLogModeError, Format("GLSL: %s. Ignoring.", error.c_str()), instanceID);
                continue;
            }
            GpuProgramParameters::ConstantBuffer& buffer = buffers[size_t(blockIndex)];
            const int32_t structID = PropertyNameToID(structName.c_str());
            int32_t found = -1;
            for (size_t s = 0; s < buffer.structs.size(); ++s)
                if (buffer.structs[s].nameId == structID)
                    found = int32_t(s);
            if (arrayIndex >= 1)
            {
                // Only element 0 declares the members; later elements give the array's length.
                if (found >= 0)
                    buffer.structs[size_t(found)].arraySize = std::max(buffer.structs[size_t(found)].arraySize, arrayIndex + 1);
                else
                    Report(kLogModeError, Format("GLSL: unexpected struct parameter '%s'.", name), instanceID);
                continue;
            }
            // The stride of the array isn't asked for directly. It is the distance between the
            // same member in elements 0 and 1: for "lights[0].color" the name built is
            // "lights[1].color". If that one isn't active the member is rejected.
            EngineString second = structName;
            second.Append("[1].");
            second.Append(memberName);
            const char* secondName = second.c_str();
            GLuint secondIndex = GL_INVALID_INDEX;
            api.gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
            if (secondIndex == GL_INVALID_INDEX)
            {
                Report(kLogModeError, Format("GLSL: Cannot determine the struct size for '%s'.", structName.c_str()), instanceID);
                continue;
            }
            const GLint secondOffset = GetActiveUniformValue(api, program, secondIndex, GL_UNIFORM_OFFSET);
            if (found < 0)
            {
                GpuProgramParameters::StructParameter record;
                record.nameId = structID;
                record.index = location;
                record.arraySize = 1;
                // Any member gives the same stride, so the first one seen is enough: offsets 16
                // and 48 make a struct size of 32.
                record.structSize = secondOffset - location;
                buffer.structs.push_back(std::move(record));
                found = int32_t(buffer.structs.size() - 1);
            }
            GpuProgramParameters::StructParameter& record = buffer.structs[size_t(found)];
            // GL need not list members by rising offset, so the first one seen may not be the
            // lowest. If the record began at 80 and a member turns up at 64, the start moves to 64
            // and members already stored gain 16, which keeps their absolute position.
            if (location < record.index)
            {
                const int32_t shift = record.index - location;
                record.index = location;
                for (GpuProgramParameters::StructMember& member : record.members)
                    member.index += shift;
            }
            structIndex = found;
            // From here on the location is relative to the start of the struct, and the name is
            // the bare member name, so the code below treats it like any other parameter.
            location -= record.index;
            std::snprintf(name, sizeof(name), "%s", memberName.c_str());
            nameLength = std::strlen(name);
        }

        const char* parameterName = name;
        uint8_t matrixFlags = 1;
        if (StartsWith(parameterName, "hlslcc_mtx"))
        {
            // A vectorized matrix is declared as an array of vec4, one per column, so another type
            // under this prefix can't be turned into a matrix.
            if (type != GL_FLOAT_VEC4)
            {
                Report(kLogModeError, EngineString("GLSL: Invalid type in hlslcc vectorized matrix"), instanceID);
                continue;
            }
            // The prefix is 10 characters long, so in "hlslcc_mtx4x3" the digits sit at 10 and 12.
            // The length test keeps both reads inside the name, and a short name gives 0, which
            // the range check refuses.
            const int rows = nameLength > 12 ? ReadDimensionDigit(parameterName[10]) : 0;
            const int columns = nameLength > 12 ? ReadDimensionDigit(parameterName[12]) : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            {
                Report(kLogModeError, EngineString("GLSL: Invalid matrix dimensions in shader!"), instanceID);
                continue;
            }
            type = VectorizedMatrixType(rows, columns);
            // GL counted vec4 columns and the size must count matrices: 4 entries of a 4x4 become
            // 1, and 8 become an array of 2.
            size /= columns;
            parameterName += 13;
            nameLength -= 13;
            // A single matrix still ends in "[0]" because GL saw an array. The suffix is cut so
            // that the array test below takes it for a plain matrix; a true matrix array keeps it.
            if (size == 1 && nameLength > 3 && parameterName[nameLength - 3] == '[')
            {
                // The length no longer counts the 13 skipped characters, so they are added back to
                // reach the bracket in the full buffer.
                name[13 + nameLength - 3] = 0;
                nameLength -= 3;
            }
            matrixFlags = 3;
        }

        bool endsWithIndexZero = false;
        int32_t arraySize = 0;
        if (!IsArrayUniformName(parameterName, int(nameLength), size, &endsWithIndexZero))
        {
            // The 11 characters of this prefix are dropped so that the parameter is entered under
            // the name that follows it.
            if (StartsWith(parameterName, "hlslcc_zcmp"))
            {
                parameterName += 11;
                nameLength -= 11;
            }
        }
        else
        {
            if (!endsWithIndexZero)
            {
                Report(kLogModeError, Format("GLSL: unsupported array parameter '%s'", parameterName), instanceID);
                continue;
            }
            // Casting away const is allowed because the pointer leads into the local name buffer.
            // "weights[0]" becomes "weights" with the array size GL gave, while a non-array keeps
            // 0.
            const_cast<char*>(parameterName)[nameLength - 3] = 0;
            nameLength -= 3;
            arraySize = size;
        }

        bool handled = false;
        for (const VectorType& vector : kVectorTypes)
            if (vector.type == type)
            {
                // The meaning of the location depends on the two indices passed along: a GL
                // location without a block, an offset in the block with one, and an offset in the
                // struct when structIndex isn't -1.
                parameters.AddVectorParam(parameterName, location, arraySize, vector.baseType, vector.components, blockIndex, structIndex, usage);
                handled = true;
            }
        for (const MatrixType& matrix : kMatrixTypes)
            if (matrix.type == type)
            {
                parameters.AddMatrixParamWithFlags(parameterName, location, arraySize, kShaderValueFloat, matrix.rows, matrix.columns,
                    blockIndex, structIndex, matrixFlags, usage);
                handled = true;
            }
        if (handled)
            continue;
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // Without its suffix "particles_counter" has the same name ID as the block
            // "particles", which is how the two are matched later. The length test keeps the
            // remaining name from being empty, and a counter with another name is dropped.
            if (compute && nameLength > 8 && EndsWith(parameterName, nameLength, "_counter"))
            {
                const_cast<char*>(parameterName)[nameLength - 8] = 0;
                // For a counter blockIndex is a counter buffer index, so it is looked up in
                // counterBindings and not in the uniform blocks. An index outside the list gives
                // -1.
                const int32_t binding = blockIndex >= 0 && size_t(blockIndex) < counterBindings.size() ? counterBindings[size_t(blockIndex)] : -1;
                counters.push_back(CounterEntry{PropertyNameToID(parameterName), binding, location});
            }
            continue;
        }
        const int32_t dimension = GetSamplerDimension(type);
        if (dimension != -1)
        {
            // Units are handed out in the order samplers are met, from 0. The sampler list of the
            // table grows in the same step, so its entry k stands for unit k, provided the table
            // came in with that list empty.
            const int32_t unit = textureUnit++;
            api.gl.glUniform1i(location, unit);
            // This dimension is entered as a buffer with the top bit set on its unit, so unit 2 is
            // stored as 0x80000002.
            if (dimension == 7)
                parameters.AddBufferParam(parameterName, int32_t(uint32_t(unit) | 0x80000000u), usage, -1, 0);
            else
                parameters.AddTextureParam(parameterName, unit, -1, IsMultisampleSampler(type) ? 1 : 0, dimension, usage);
            if (table != nullptr)
                table->samplerIndices.push_back(j);
            continue;
        }
        bool bufferImage = false;
        if (IsImageType(type, bufferImage))
        {
            GLint unit = 0;
            // Unlike samplers, images keep the unit the program already holds, so it is read and
            // not assigned. Buffer images get bit 30 set on it: unit 3 becomes 0x40000003.
            api.gl.glGetUniformiv(program, location, &unit);
            if (bufferImage)
                unit = GLint(uint32_t(unit) | 0x40000000u);
            parameters.AddUAVParam(parameterName, unit, unit, usage);
        }
    }

    if (compute)
    {
        GLint blockCount = 0;
        api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
        // Rows are indexed by binding, so buffers are entered in binding order whatever order GL
        // lists the blocks in. Blocks at 3 and 1 give four rows, with gaps at 0 and 2.
        std::vector<StorageRow> rows;
        for (GLint i = 0; i < blockCount; ++i)
        {
            GLsizei length = 0;
            name[0] = 0;
            api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kNameBufferSize, &length, name);
            TerminateName(name, length);
            const GLint binding = GetResourceValue(api, program, GL_SHADER_STORAGE_BLOCK, GLuint(i), GL_BUFFER_BINDING);
            // The upper limit also bounds the resize below to 1024 rows.
            if (binding < 0 || binding > kMaxStorageBinding)
                continue;
            StorageRow row;
            row.nameID = PropertyNameToID(name);
            row.binding = binding;
            row.counterOffset = 0;
            for (size_t c = 0; c < counters.size(); ++c)
                if (counters[c].nameID == row.nameID)
                {
                    row.counterBinding = counters[c].binding;
                    row.counterOffset = counters[c].offset;
                    // A paired counter is removed so that the last loop enters only those that
                    // found no block. The break limits a block to one counter.
                    counters.erase(counters.begin() + std::ptrdiff_t(c));
                    break;
                }
            if (rows.size() < size_t(binding) + 1)
                rows.resize(size_t(binding) + 1);
            rows[size_t(binding)] = row;
        }
        for (const StorageRow& row : rows)
        {
            // A binding no block uses has no name: it is entered with the empty one.
            const char* rowName = row.nameID >= 0 ? NameOf(row.nameID) : "";
            parameters.AddBufferParam(rowName, row.binding, usage, row.counterBinding, row.counterOffset);
        }
        // Counters left without a block are entered with index -1 and their own binding and
        // offset.
        for (const CounterEntry& counter : counters)
            parameters.AddBufferParam(NameOf(counter.nameID), -1, usage, counter.binding, counter.offset);
    }

    parameters.MakeReady();
    if (table != nullptr)
    {
        // The table is built by looking up the location of each finished parameter, so it follows
        // the order of GetValues after MakeReady and not the order in which GL listed the
        // uniforms. An unknown location gives 0.
        const auto indexOf = [&locationToIndex](int32_t location) {
            const auto found = locationToIndex.find(location);
            return found != locationToIndex.end() ? found->second : 0;
        };
        const dynamic_array<GpuProgramParameters::ValueParameter>& values = parameters.GetValues();
        // The new elements hold no defined value until the loop below has written every one.
        table->valueIndices.resize_uninitialized(values.size());
        for (size_t k = 0; k < values.size(); ++k)
            table->valueIndices[k] = indexOf(values[k].index);
        for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlots; ++slot)
        {
            const int32_t location = parameters.GetBuiltinMatrix(slot).index;
            table->builtinIndices[slot] = location >= 0 ? indexOf(location) : -1;
        }
    }
}

// Carries the reflection of one program over to another. The table holds uniform indices of the
// source, and the target may number its locations differently, so each index is turned into a name
// in the source and looked up in the target; a name the target lacks gives -1. The target must be
// the program in use, since the sampler units are set with glUniform1i.
void ApplyUniformIndexTable(CallLayerGLES& api, GLuint target, GLuint source, const GLSLUniformIndexTable& table,
    dynamic_array<int32_t>& locations, int32_t builtinLocations[GpuProgramParameters::kBuiltinMatrixSlots])
{
    if (api.GetCaps().glCaps.hasUniformBuffers)
    {
        GLint blockCount = 0;
        api.gl.glGetProgramiv(target, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        // Block bindings belong to each program, so the target needs the same block i to point i
        // rule that the reflection applied to the source.
        for (GLint i = 0; i < blockCount; ++i)
            api.gl.glUniformBlockBinding(target, GLuint(i), GLuint(i));
    }
    char name[kNameBufferSize];
    const auto locationOf = [&](int32_t index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        api.gl.glGetActiveUniform(source, GLuint(index), kNameBufferSize, &length, &size, &type, name);
        TerminateName(name, length);
        return api.gl.glGetUniformLocation(target, name);
    };
    locations.resize_uninitialized(table.valueIndices.size());
    for (size_t k = 0; k < table.valueIndices.size(); ++k)
        locations[k] = locationOf(table.valueIndices[k]);
    // A slot marked -1 has no uniform behind it and must not reach the lookup, where -1 would
    // become a huge unsigned index.
    for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlots; ++slot)
        builtinLocations[slot] = table.builtinIndices[slot] != -1 ? locationOf(table.builtinIndices[slot]) : -1;
    // The position in the list is the unit, which repeats the assignment made during reflection,
    // so the unit numbers stored in the parameters hold for the target as well.
    for (size_t k = 0; k < table.samplerIndices.size(); ++k)
        api.gl.glUniform1i(locationOf(table.samplerIndices[k]), GLint(k));
}
